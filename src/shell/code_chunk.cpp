// CODE: the bytecode entries, {u32 count, count entry offsets}. The runner runs natively compiled
// code, so the first pass only notes the chunk; the second translates older-format bytecode to the
// current opcodes in place. Newer-format bytecode is used as it stands.
#include "core/bytecode_words.h"
#include "core/console.h"
#include "shell/code_rewrites.h"
#include "shell/data_file_format.h"
#include "shell/game_data.h"
#include "shell/game_data_chunks.h"

namespace {

// An older entry: name, bytecode length, then the bytecode itself.
constexpr uint32_t OldEntryHeaderSize = 8;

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
        const uint64_t end = offset + 4 + Bytecode_OperandSize(word);
        if (end > length) reader.Fail(at, "instruction", "the operand of the word at +%llu runs past the bytecode's %u bytes", (unsigned long long)offset, length);
        CodeRewrites_Claim(reader, at, "instruction");
        LittleEndian_Write<uint32_t>(reader.Image() + at, Translate(word));
        offset = end;
    }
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
    if (DataFileFormat15) return;
    const uint32_t count = reader.Count(reader.Chunk().data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("entry", i);
        TranslateEntry(reader, reader.RecordRef(reader.Chunk().data + 4 + 4 * i, OldEntryHeaderSize, "entry"));
    }
}
