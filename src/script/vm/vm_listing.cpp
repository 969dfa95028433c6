/*
 * Turns bytecode into readable text on a console. VM_DisassembleBuffer walks a block from offset 0
 * and hands each offset to Debug_ListInstruction, which reads one little-endian word, prints its
 * bytes, mnemonic, type suffixes and operand, and returns where the next instruction starts. That
 * returned offset is the walk's only state, so it has to grow at every step. Mnemonic and Suffix
 * pick fixed texts from the word, while OperandText turns the operand into a number, a branch
 * target or a name looked up in the function, variable or string table.
 */
#include "script/vm/vm_listing.h"

#include "core/builtins/builtin_function_table.h"
#include "core/collections/little_endian.h"
#include "core/consoles/console.h"
#include "core/data_image/game_data.h"
#include "core/objects/variable_names.h"
#include "script/code/code.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Keyed by the whole top byte, so one operation can have two entries: 153 and 217 are both call
// and differ only in bit 0x40, which announces an operand. Byte 255 is shared by several
// instructions that the signed low half of the word tells apart: 0xFFFF there is -1, chkindex.
const char* Mnemonic(uint32_t byte, int32_t immediate)
{
    switch (byte) {
    case 5: return "popv";
    case 7: return "conv";
    case 8: return "mul";
    case 9: return "div";
    case 10: return "rem";
    case 11: return "mod";
    case 12: return "add";
    case 13: return "sub";
    case 14: return "and";
    case 15: return "or";
    case 16: return "xor";
    case 17: return "neg";
    case 18: return "not";
    case 19: return "shl";
    case 20: return "shr";
    case 21: return "set";
    case 69: return "pop";
    case 128: return "pushv";
    case 132: return "push.i";
    case 134: return "dup";
    case 153: case 217: return "call";
    case 156: return "ret";
    case 157: return "exit";
    case 158: return "popz";
    case 182: return "b";
    case 183: return "bt";
    case 184: return "bf";
    case 186: return "pushenv";
    case 187: return "popenv";
    case 192: return "push";
    case 193: return "push.l";
    case 194: return "push.g";
    case 195: return "push.b";
    case 255:
        switch (immediate) {
        case -9: return "restorearef";
        case -8: return "savearef";
        case -7: return "setstatic";
        case -6: return "isstaticok";
        case -5: return "setowner";
        case -4: return "pushac";
        case -3: return "popaf";
        case -2: return "pushaf";
        case -1: return "chkindex";
        default: return "break";
        }
    default: return "unknown";
    }
}

const char* Suffix(uint32_t type)
{
    switch (type) {
    case 0: return ".d";
    case 1: return ".f";
    case 2: return ".i";
    case 3: return ".l";
    case 4: return ".b";
    case 5: return ".v";
    case 6: return ".s";
    case 7: return ".ds";
    case 8: return ".~";
    case 9: return ".u";
    case 15: return ".e";
    default: return "";
    }
}

// Spaces until `counted` characters fill a field of `width`.
void Pad(std::string& line, size_t width, size_t counted)
{
    for (; counted < width; ++counted) line += ' ';
}

std::string OperandText(uint32_t word, const uint8_t* operand, uint32_t operandSize, int32_t offset)
{
    const uint32_t byte = word >> 24;
    const uint32_t type = (word >> 16) & 0xF;
    char text[512];
    // With bit 0x20 set, the low 23 bits are a signed distance in words from this instruction's
    // own offset. A field of 0x7FFFFF has the sign bit 0x400000, so it becomes -1, and at offset
    // 16 the target prints as 0x0000000c.
    if (byte & 0x20) {
        const uint32_t field = word & 0x7FFFFF;
        const int32_t words = (field & 0x400000) ? int32_t(field) - 0x800000 : int32_t(field);
        std::snprintf(text, sizeof text, "0x%08x", unsigned(offset + 4 * words));
        return text;
    }
    if (byte == 132) return std::to_string(int16_t(word & 0xFFFF));
    if (operandSize == 0) {
        if ((byte & 0x40) && type == 15) return std::to_string(int16_t(word & 0xFFFF));
        return {};
    }
    switch (type) {
    case 0: std::snprintf(text, sizeof text, "%f", LittleEndian_Read<double>(operand)); return text;
    case 1: std::snprintf(text, sizeof text, "%f", double(LittleEndian_Read<float>(operand))); return text;
    case 2: {
        const int32_t value = LittleEndian_Read<int32_t>(operand);
        // Here the operand indexes the builtin function table; an index outside the table, or an
        // entry without a name, is listed as a plain number.
        if (byte == 217 && value >= 0 && value < 100000 && value < Function_Count()) {
            const char* name = nullptr;
            BuiltinFn function = nullptr;
            int32_t argumentCount = 0;
            Function_GetEntry(value, &name, &function, &argumentCount);
            if (name != nullptr) return name;
        }
        return std::to_string(value);
    }
    case 3: return std::to_string(LittleEndian_Read<int64_t>(operand));
    case 4: return LittleEndian_Read<int32_t>(operand) == 1 ? "true" : "false";
    case 5: {
        const uint32_t value = LittleEndian_Read<uint32_t>(operand);
        // Only with bit 29 set are the low 27 bits taken as a name id: 0x2000000A looks up id 10.
        if ((value & (1u << 29)) == 0) return "$unknown$";
        const char* name = VarName_GetName(int32_t(value & 0x7FFFFFF));
        return std::string("$") + (name ? name : "unknown") + "$";
    }
    case 6: {
        const char* string = GameData_String(LittleEndian_Read<uint32_t>(operand));
        // An empty or missing entry lists as two double quotes.
        return std::string("\"") + (string ? string : "") + "\"";
    }
    case 7: return "\"\"";
    default: return {};
    }
}

}  // namespace

// Sizes in the code, not on the stack: a variable or string operand is a 4-byte reference there,
// whatever its item takes when pushed.
uint32_t InstructionOperandSize(uint32_t type)
{
    switch (type) {
    case 0: case 3: return 8;
    case 1: case 2: case 4: case 5: case 6: return 4;
    default: return 0;
    }
}

int32_t Debug_ListInstruction(const uint8_t* bytes, int32_t size, int32_t offset, tagIConsole* console)
{
    if (offset < 0 || size - offset < 4) return size;
    const uint32_t word = LittleEndian_Read<uint32_t>(bytes + offset);
    const uint32_t byte = word >> 24;
    const uint32_t first = (word >> 16) & 0xF;
    const uint32_t second = (word >> 20) & 0xF;
    uint32_t operandSize = (byte & 0x40) ? InstructionOperandSize(first) : 0;
    // The check above left at least the word itself, so the difference is not negative and the
    // cast is exact. With size 10, offset 0 and an 8-byte operand, 6 bytes remain: 10 bytes are
    // listed and the walk ends.
    const bool cut = uint32_t(size - offset - 4) < operandSize;
    if (cut) operandSize = uint32_t(size - offset - 4);
    char head[64];
    std::snprintf(head, sizeof head, "[%08x] %08x : ", unsigned(offset), unsigned(word));
    std::string line = head;
    size_t counted = 0;
    for (uint32_t i = 0; i < 4 + operandSize; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bytes[offset + int32_t(i)]);
        line += hex;
        counted += 2;
    }
    // Only the hex digits count towards the 25 columns, as the head before them has its own width.
    // The longest instruction, 12 bytes, gives 24 digits and still keeps one space.
    Pad(line, 25, counted);
    const char* mnemonic = Mnemonic(byte, int16_t(word & 0xFFFF));
    line += mnemonic;
    counted = std::strlen(mnemonic);
    if ((byte & 0x80) && !(byte & 0x20)) {
        line += Suffix(first);
        counted += 2;
    } else if (!(byte & 0x80) && !(byte & 0x20)) {
        line += Suffix(first);
        line += Suffix(second);
        counted += 4;
    }
    Pad(line, 10, counted);
    // A cut operand is not decoded, since OperandText reads its full width.
    if (!cut) line += OperandText(word, bytes + offset + 4, operandSize, offset);
    line += '\n';
    console->Output("%s", line.c_str());
    return cut ? size : offset + 4 + int32_t(operandSize);
}

void VM_DisassembleBuffer(const char*, const VMBuffer* code, tagIConsole* console)
{
    if (code == nullptr || code->bytes == nullptr) return;
    // Each call returns either the size or at least offset + 4, so the loop always ends.
    for (int32_t offset = 0; offset < code->size;) offset = Debug_ListInstruction(code->bytes, code->size, offset, console);
}
