/*
 * Builds the container in memory: a FORM tag, a length word left zero until AUDO is complete, then
 * patched to exclude the eight header bytes.
 */
#include "datafile/audio_group_file.h"

#include "datafile/chunks.h"

namespace datafile {

std::vector<uint8_t> WriteAudioGroupFile(const std::vector<std::optional<AudioEntry>>& entries)
{
    ImageWriter writer({});
    writer.Bytes({reinterpret_cast<const uint8_t*>("FORM"), 4});
    writer.U32(0);
    writer.BeginChunk("AUDO");
    WriteAudioEntries(writer, entries);
    writer.EndChunk();
    writer.Patch(4, writer.Position() - 8);
    return writer.Finish();
}

}  // namespace datafile
