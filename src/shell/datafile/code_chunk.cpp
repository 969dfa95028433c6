// CODE: the bytecode entries, {u32 count, count entry offsets}. The first pass only notes the
// chunk; the second checks every entry, keeps its offset for the code objects, and translates
// older-format bytecode to the current opcodes in place. Newer-format bytecode is used as it stands.
#include "core/consoles/console.h"
#include "core/data_image/data_file_format.h"
#include "core/data_image/game_data.h"
#include "script/code/bytecode_words.h"
#include "shell/datafile/code_rewrites.h"
#include "shell/datafile/game_data_chunks.h"

namespace {

// An older entry: name, bytecode length, then the bytecode itself; code objects also read the
// word at +10 for their flags.
constexpr uint32_t OldEntryHeaderSize = 8;
constexpr uint32_t OldEntryReadSize = 12;
// A newer entry: name, length, locals, argument word, bytecode offset (from its own field), start.
constexpr uint32_t NewEntrySize = 20;
constexpr uint32_t NewEntryBytecodeField = 12;

constexpr uint8_t NewOpcode[32] = {
    0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13,
    0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1f,
};
constexpr uint32_t CompareOpcode = 0x15;


// The opcode in bits 24-28 is translated; bits 29-31 and 0-23 stay, and a comparison takes its
// kind (the old top byte less 0x10) in bits 8-15.
uint32_t Translate(uint32_t word)
{
    const uint32_t opcode = NewOpcode[(word >> 24) & 0x1F];
    uint32_t translated = (word & ~(0x1Fu << 24)) | (opcode << 24);
    if (opcode == CompareOpcode) translated = (translated & ~0xFF00u) | ((((word >> 24) - 0x10) & 0xFF) << 8);
    return translated;
}

void TranslateEntry(const DataImageReader& reader, uint32_t entry)
{
    const uint32_t length = reader.U32(entry + 4, "length");
    const uint32_t bytecode = entry + OldEntryHeaderSize;
    reader.NeedInChunk(bytecode, length, "bytecode");
    for (uint64_t offset = 0; offset < length;) {
        const uint32_t at = bytecode + uint32_t(offset);
        if (length - offset < 4) reader.Fail(at, "instruction", "the word at +%llu runs past the bytecode's %u bytes", (unsigned long long)offset, length);
        const uint32_t word = LittleEndian_Read<uint32_t>(reader.Image() + at);
        const uint64_t end = offset + 4 + Bytecode_OldOperandSize(word);
        if (end > length) reader.Fail(at, "instruction", "the operand of the word at +%llu runs past the bytecode's %u bytes", (unsigned long long)offset, length);
        CodeRewrites_Claim(reader, at, "instruction");
        LittleEndian_Write<uint32_t>(reader.Image() + at, Translate(word));
        offset = end;
    }
}

// The bytecode block lies anywhere in the image; entries may share it.
void CheckNewEntry(const DataImageReader& reader, uint32_t entry)
{
    const uint32_t length = reader.U32(entry + 4, "length");
    const uint32_t field = entry + NewEntryBytecodeField;
    const int64_t bytecode = int64_t{field} + reader.I32(field, "bytecode offset");
    if (bytecode < 0 || bytecode > reader.Size()) {
        reader.Fail(field, "bytecode offset", "leads to %lld, outside the file", (long long)bytecode);
    }
    reader.Need(uint32_t(bytecode), length, "bytecode");
}

}  // namespace

void CODE_LoadHeader(DataImageReader& reader)
{
    DebugConsolePrintf("Code_Load()\n");
    GameData.code = reader.Chunk();
    GameData.hasCode = true;
}

void CODE_Load(DataImageReader& reader)
{
    const uint32_t count = reader.Count(reader.Chunk().data, 4, "count");
    GameData.codeEntries.clear();
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("entry", i);
        const uint32_t entryAt = reader.Chunk().data + 4 + 4 * i;
        const uint32_t entry = reader.RecordRef(entryAt, DataFileFormat15 ? NewEntrySize : OldEntryReadSize, "entry");
        reader.Text(entry, "name");
        if (DataFileFormat15) {
            CheckNewEntry(reader, entry);
        } else {
            TranslateEntry(reader, entry);
        }
        GameData.codeEntries.push_back(entry);
    }
}
