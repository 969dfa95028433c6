/*
 * Builds code objects and keeps them in one doubly linked list. The constructor takes a compiled
 * function when the game runs native code, else a CODE entry of the loaded image when the index is
 * within the table, else leaves the object without code; in each case it links itself in at the
 * head. Bytecode is not copied: the VMBuffer points into the image, so the destructor deletes only
 * the VMBuffer records. A record in the debug side file adds the line table.
 */
#include "script/code/code.h"

#include "core/collections/little_endian.h"
#include "core/data_image/data_file_format.h"
#include "core/data_image/game_data.h"
#include "core/values/value_copy.h"
#include "script/code/debug_side_file.h"
#include "script/code/game_link.h"

#include <cstring>

CCode* CodeListHead = nullptr;
int32_t CodeListCount = 0;

namespace {

constexpr int32_t IndexMask = 0x7FFFFFFF;
// The argument word packs two values: the low 13 bits are the argument count, the 3 bits above are
// flags. 0x4002 gives count 2 and flags 2.
constexpr int32_t ArgumentCountMask = 0x1FFF;
constexpr int ArgumentFlagsShift = 13;

// Offsets within a CODE entry.
constexpr uint32_t EntryLength = 4;
constexpr uint32_t EntryLocals = 8;
constexpr uint32_t EntryArgumentWord = 10;
constexpr uint32_t EntryBytecodeField = 12;
constexpr uint32_t EntryStartOffset = 16;
constexpr uint32_t OldEntryBytecode = 8;

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

// The bits 0x80000005 give index 5 and flag bit 31. The kind is stored one higher than passed, so
// 2 becomes 3, a constant.
CCode::CCode(int32_t indexWithFlag, uint8_t kindArgument)
    : kind(kindArgument + 1), index(indexWithFlag & IndexMask), flags(indexWithFlag & INT32_MIN)
{
    RValueSetUnset(&constantValue);
    if (Code_NativeMode()) {
        TakeCompiled();
    } else if (static_cast<size_t>(index) < GameData.codeEntries.size()) {
        TakeBytecode();
    } else {
        source = "";
    }
    sourceCopy = source;
    next = CodeListHead;
    if (CodeListHead != nullptr) CodeListHead->previous = this;
    CodeListHead = this;
    ++CodeListCount;
}

CCode::~CCode()
{
    if (!unlisted) {
        (previous != nullptr ? previous->next : CodeListHead) = next;
        if (next != nullptr) next->previous = previous;
        --CodeListCount;
    }
    delete code;
    delete lineTable;
}

// An index outside the table leaves the code object without code, as a missing CODE entry does.
void CCode::TakeCompiled()
{
    source = "";
    compiledEntry = LinkFunction_Get(index);
    if (!compiledEntry) return;
    name = compiledEntry->name;
    startOffset = name && (StartsWith(name, "vsl_Script") || StartsWith(name, "vsl_GlobalScript")) ? 1 : 0;
}

// The loader checked the entry, its name and its bytecode against the image.
void CCode::TakeBytecode()
{
    const uint8_t* entry = GameData.image + GameData.codeEntries[static_cast<size_t>(index)];
    name = reinterpret_cast<const char*>(GameData.image + LittleEndian_Read<uint32_t>(entry));
    code = new VMBuffer();
    code->size = static_cast<int32_t>(LittleEndian_Read<uint32_t>(entry + EntryLength));
    code->locals = LittleEndian_Read<uint16_t>(entry + EntryLocals);
    code->argumentWord = LittleEndian_Read<uint16_t>(entry + EntryArgumentWord);
    if (DataFileFormat15) {
        const int32_t relative = LittleEndian_Read<int32_t>(entry + EntryBytecodeField);
        // The stored offset is signed and counts from its own field: for an entry at 1000 the
        // field is at 1012, and -500 leads to bytecode at 512.
        code->bytes = const_cast<uint8_t*>(entry) + EntryBytecodeField + relative;
        localsCount = code->locals;
        startOffset = static_cast<int32_t>(LittleEndian_Read<uint32_t>(entry + EntryStartOffset));
        argumentCount = code->argumentWord & ArgumentCountMask;
    } else {
        code->bytes = const_cast<uint8_t*>(entry) + OldEntryBytecode;
    }
    flags |= code->argumentWord >> ArgumentFlagsShift;
    source = DebugInfo_SourceForCode(index);
    uint32_t pairs = 0;
    if (const uint8_t* record = DebugInfo_FindForCode(index, &pairs)) {
        lineTable = new VMBuffer();
        lineTable->bytes = const_cast<uint8_t*>(record) + 4;
        lineTable->size = static_cast<int32_t>(pairs * 8);
    }
}
