// FUNC: the names of the functions the bytecode calls and the chains of words that receive their
// function ids. The newer format counts its records and follows them with a code-locals section
// that nothing reads.
#include "core/builtins/builtin_function_table.h"
#include "core/data_image/data_file_format.h"
#include "script/code/function_lookup.h"
#include "shell/datafile/code_rewrites.h"
#include "shell/datafile/game_data_chunks.h"

namespace {

constexpr uint32_t RecordSize = 12;

uint32_t PatchFunction(uint32_t, int32_t id) { return uint32_t(id); }

// The newer format patches the word at the occurrence, the older one the word after it; both
// move on by the whole old word.
constexpr OccurrenceChain Chain = {0, 0xFFFFFFFF, PatchFunction};
constexpr OccurrenceChain OldChain = {4, 0xFFFFFFFF, PatchFunction};

void Bind(DataImageReader& reader, uint32_t index, uint32_t record, const OccurrenceChain& chain)
{
    reader.SetRecord("function", index);
    const char* name = reader.Text(record, "name");
    int32_t id;
    if (!Function_Find(name, &id)) throw DataFileError{std::string("Error on load\nUnable to find function ") + name};
    CodeRewrites_PatchChain(reader, chain, reader.U32(record + 4, "occurrence count"),
                            reader.U32(record + 8, "first occurrence"), id);
}

}  // namespace

void FUNC_Load(DataImageReader& reader)
{
    const DataChunk& chunk = reader.Chunk();
    if (DataFileFormat15) {
        const uint32_t count = reader.Count(chunk.data, RecordSize, "count");
        for (uint32_t i = 0; i < count; ++i) Bind(reader, i, chunk.data + 4 + RecordSize * i, Chain);
    } else {
        for (uint32_t i = 0; i < chunk.length / RecordSize; ++i) Bind(reader, i, chunk.data + RecordSize * i, OldChain);
    }
}
