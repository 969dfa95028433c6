/*
 * Stores code indices as a count and one word each; the check looks at the count, not at the index
 * values.
 */
#include "datafile/chunks.h"

namespace datafile {

void WriteCodeIndexList(ImageWriter& writer, const std::vector<uint32_t>& codeIndices)
{
    writer.U32(static_cast<uint32_t>(codeIndices.size()));
    for (uint32_t codeIndex : codeIndices) writer.U32(codeIndex);
}

void CheckCodeIndexList(ImageChecker& checker, const ChunkView& chunk)
{
    checker.Count(chunk.data, 4, "count");
}

}  // namespace datafile
