/*
 * Turns a text listing into bytecode in two passes and can attach the result to a game. The first
 * pass splits each line into tokens, builds an instruction word with its operand bytes and
 * advances a running offset, which labels, source positions and name occurrences all record. The
 * second pass fills in branch distances, since a branch may name a label further down, and
 * concatenates the bytes. String operands first hold a position in the assembled code's own list;
 * AddAssembledCode rewrites them to indexes in the game's string table. Errors are thrown as
 * std::invalid_argument with the line number.
 */
#include "datafile/bytecode_assembler.h"

#include "datafile/chunks.h"
#include "script/code/bytecode_words.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace datafile {

namespace {

// Flags in the top three bits of a listing byte, above the five opcode bits. For example 0xD9 for
// call is 0x80 + 0x40 + 0x19: one type suffix, an operand, opcode 0x19.
constexpr uint8_t ListingOperandBit = 0x40;
constexpr uint8_t ListingBranchBit = 0x20;
constexpr uint8_t ListingOneSuffixBit = 0x80;

// Ties a written name to its opcode and to the byte that goes into the top of the instruction
// word. Several names may share an opcode: push and pushv differ in the operand bit alone.
struct Mnemonic {
    const char* name;
    uint32_t opcode;
    uint8_t listingByte;  // the byte the listing prints; bit 0x40 marks the operand
};

// Names containing a dot are whole mnemonics here, not a name plus a suffix; FindMnemonic tells
// the two apart. The order of the rows does not matter as long as name and suffix count together
// stay unique.
constexpr Mnemonic Mnemonics[] = {
    {"push", Op_Push, 0xC0},        {"pushv", Op_Push, 0x80},       {"push.l", Op_PushLocal, 0xC1},
    {"push.g", Op_PushGlobal, 0xC2}, {"push.b", Op_PushBuiltin, 0xC3}, {"push.i", Op_PushShort, 0x84},
    {"pop", Op_Pop, 0x45},          {"popv", Op_Pop, 0x05},         {"dup", Op_Dup, 0x86},
    {"conv", Op_Conv, 0x07},        {"mul", Op_Mul, 0x08},          {"div", Op_Div, 0x09},
    {"rem", Op_Rem, 0x0A},          {"mod", Op_Mod, 0x0B},          {"add", Op_Add, 0x0C},
    {"sub", Op_Sub, 0x0D},          {"and", Op_And, 0x0E},          {"or", Op_Or, 0x0F},
    {"xor", Op_Xor, 0x10},          {"neg", Op_Neg, 0x11},          {"not", Op_Not, 0x12},
    {"shl", Op_Shl, 0x13},          {"shr", Op_Shr, 0x14},          {"set", Op_Set, 0x15},
    {"b", Op_Branch, 0xB6},         {"bt", Op_BranchTrue, 0xB7},    {"bf", Op_BranchFalse, 0xB8},
    {"call", Op_Call, 0xD9},        {"pushenv", Op_PushEnv, 0xBA},  {"popenv", Op_PopEnv, 0xBB},
    {"ret", Op_Return, 0x9C},       {"exit", Op_Exit, 0x9D},        {"popz", Op_PopNull, 0x9E},
};

// Encode looks here before it tries the mnemonics, so a name added to this table hides a mnemonic
// of the same spelling.
constexpr std::pair<const char*, int32_t> BreakNames[] = {
    {"break", Break_Breakpoint},       {"chkindex", Break_CheckIndex},  {"pushaf", Break_PushArrayFinal},
    {"popaf", Break_PopArrayFinal},    {"pushac", Break_PushArrayContainer}, {"setowner", Break_SetOwner},
    {"isstaticok", Break_IsStaticOk},  {"setstatic", Break_SetStatic},  {"savearef", Break_SaveArrayReference},
    {"restorearef", Break_RestoreArrayReference}, {"testnull", Break_TestNull},
};

constexpr std::pair<const char*, uint32_t> TypeSuffixes[] = {
    {"d", Type_Double}, {"f", Type_Float}, {"i", Type_Int32},   {"l", Type_Int64},
    {"b", Type_Bool},   {"v", Type_Variable}, {"s", Type_String}, {"ds", Type_FragmentString},
    {"~", Type_Delete}, {"u", Type_Unset},  {"e", Type_Immediate},
};

constexpr std::pair<const char*, int32_t> ScopeNames[] = {
    {"self", Scope_Self},         {"other", Scope_Other},     {"all", Scope_All},
    {"noone", Scope_Noone},       {"global", Scope_Global},   {"builtin", Scope_Builtin},
    {"local", Scope_Local},       {"localorself", Scope_LocalOrSelf}, {"stackvalue", Scope_StackValue},
    {"container", Scope_Container}, {"none", Scope_None},     {"argbuiltin", Scope_ArgumentBuiltin},
    {"static", Scope_Static},
};

// The position in this table is the mode number stored in bits 8 to 11 of a set instruction, so
// entries must keep their order. The empty first entry keeps mode 0 out of reach of the text.
constexpr const char* SetModes[] = {"", "lt", "le", "eq", "ne", "ge", "gt", "rlt", "rgt", "rle", "rge", "in", "req", "rne", "seq", "sne"};

// The inverse of the loader's translation of older opcodes (set becomes 0x10 + its mode).
constexpr int32_t OldOpcode[Op_Count] = {
    0, -1, -1, -1, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1, 23, 24, 25, 26, 27, 28, 29, 30, -1, 31,
};

// One encoded instruction, held back until Finish. The word is final unless branchLabel is set, in
// which case its branch field is still zero.
struct Instruction {
    int line = 0;
    uint32_t offset = 0;
    uint32_t word = 0;
    std::vector<uint8_t> operand{};
    std::string branchLabel{};  // resolved once every label is known
};

// Holds the state of one assembly. Offsets, labels and output are never reset, so an object serves
// a single Run.
class Assembler {
public:
    // Every format below the current one gets the same older encoding; the exact number is not
    // kept.
    explicit Assembler(uint8_t format) : older_(format < CurrentBytecodeFormat) {}

    AssembledCode Run(const std::string& text);

private:
    // Being noreturn lets callers such as FindMnemonic end in a failure without a return value.
    // The line number comes from line_, so that must be current before any call.
    [[noreturn]] void Fail(const std::string& message) const
    {
        throw std::invalid_argument("line " + std::to_string(line_) + ": " + message);
    }

    void Line(std::string text);
    void Encode(const std::string& head, std::vector<std::string>& operands);
    const Mnemonic& FindMnemonic(const std::string& head, std::vector<uint32_t>& types);
    void Emit(Instruction instruction);
    void OperandTyped(Instruction& instruction, uint32_t type, const std::string& operand, bool call);
    void OperandVariable(Instruction& instruction, std::vector<std::string>& operands, size_t first);
    int64_t Integer(const std::string& text, int64_t low, int64_t high) const;
    void Finish();

    bool older_;
    int line_ = 0;
    // Start of the instruction being encoded. It moves on in Emit, after the operand helpers have
    // used it to record occurrences.
    uint32_t offset_ = 0;
    std::vector<Instruction> instructions_;
    std::map<std::string, uint32_t> labels_;
    AssembledCode out_;
};

// Splits a line at white space and drops everything from a semicolon on. A token that begins with
// a quote runs to the next quote, so it may hold spaces and semicolons; there are no escapes, and
// the quotes stay on the token so that later steps can tell text from other operands. No token is
// ever empty, which lets the operand code read its first character. A carriage return counts as
// white space, so CRLF text works too.
std::vector<std::string> Tokens(const std::string& text, int line)
{
    std::vector<std::string> tokens;
    size_t at = 0;
    while (at < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        } else if (text[at] == ';') {
            break;
        } else if (text[at] == '"') {
            size_t end = text.find('"', at + 1);
            if (end == std::string::npos) throw std::invalid_argument("line " + std::to_string(line) + ": unterminated string");
            tokens.push_back(text.substr(at, end + 1 - at));
            at = end + 1;
        } else {
            size_t end = at;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != ';') ++end;
            tokens.push_back(text.substr(at, end - at));
            at = end;
        }
    }
    return tokens;
}

// Linear search of a table of name and value pairs. An empty result means the name is unknown,
// which callers use either to fail or to try reading a number instead.
template <typename Table>
auto Lookup(const Table& table, const std::string& name) -> std::optional<decltype(table[0].second)>
{
    for (const auto& [key, value] : table) {
        if (name == key) return value;
    }
    return std::nullopt;
}

// Appends the value low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutU64(std::vector<uint8_t>& bytes, uint64_t value)
{
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Feeds the lines one at a time, counting from 1, and resolves branches after the last one, when
// the label table is complete.
AssembledCode Assembler::Run(const std::string& text)
{
    std::istringstream lines(text);
    std::string lineText;
    while (std::getline(lines, lineText)) {
        ++line_;
        Line(lineText);
    }
    Finish();
    return out_;
}

// Sorts a line into blank, label, pos directive or instruction. Labels and pos emit nothing; they
// mark the offset of whatever instruction comes next.
void Assembler::Line(std::string text)
{
    std::vector<std::string> tokens = Tokens(text, line_);
    if (tokens.empty()) return;
    // A label must stand alone on its line. In "loop: add.v.v" the first token would be taken for
    // an instruction name and rejected.
    if (tokens.size() == 1 && tokens[0].size() > 1 && tokens[0].back() == ':') {
        std::string label = tokens[0].substr(0, tokens[0].size() - 1);
        if (!labels_.emplace(label, offset_).second) Fail("label \"" + label + "\" defined twice");
        return;
    }
    if (tokens[0] == "pos") {
        if (tokens.size() != 2) Fail("pos takes one source position");
        const auto position = static_cast<uint32_t>(Integer(tokens[1], 0, INT32_MAX));
        // Two pos lines with no instruction between them share an offset. The later one replaces
        // the earlier, which keeps the recorded offsets strictly ascending.
        if (!out_.positions.empty() && out_.positions.back().offset == offset_) out_.positions.pop_back();
        out_.positions.push_back({offset_, position});
        return;
    }
    std::string head = tokens[0];
    tokens.erase(tokens.begin());
    Encode(head, tokens);
}

// Splits the head at its dots, finds the mnemonic and appends the suffix types in written order.
// The returned reference points into the static table, so it outlives the call.
const Mnemonic& Assembler::FindMnemonic(const std::string& head, std::vector<uint32_t>& types)
{
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t dot = head.find('.', start);
        parts.push_back(head.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // "push.l" the mnemonic and "push" with the suffix ".l" differ by their suffix count.
    for (size_t nameParts : {size_t{2}, size_t{1}}) {
        if (parts.size() < nameParts) continue;
        std::string name = nameParts == 2 ? parts[0] + "." + parts[1] : parts[0];
        for (const Mnemonic& mnemonic : Mnemonics) {
            if (name != mnemonic.name) continue;
            // A branch flag overrides the one-suffix flag: b is 0xB6, which has both bits set, yet
            // it takes no suffix. With neither bit set, two suffixes are required, as in
            // "add.v.v".
            size_t suffixes = (mnemonic.listingByte & ListingBranchBit) ? 0 : (mnemonic.listingByte & ListingOneSuffixBit) ? 1 : 2;
            if (parts.size() - nameParts != suffixes) continue;
            for (size_t i = nameParts; i < parts.size(); ++i) {
                std::optional<uint32_t> type = Lookup(TypeSuffixes, parts[i]);
                if (!type) Fail("unknown type suffix \"." + parts[i] + "\"");
                types.push_back(*type);
            }
            return mnemonic;
        }
    }
    Fail("unknown instruction \"" + head + "\"");
}

// Parses a whole token as a decimal integer within inclusive bounds. A leading plus sign or
// trailing characters are rejected, and a number too large for 64 bits is reported as not an
// integer.
int64_t Assembler::Integer(const std::string& text, int64_t low, int64_t high) const
{
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) Fail("\"" + text + "\" is not an integer");
    if (value < low || value > high) Fail(text + " lies outside " + std::to_string(low) + " to " + std::to_string(high));
    return value;
}

// Builds the instruction for one line and hands it to Emit. Each case removes its optional words
// first and then checks how many operands remain, so a misspelt or repeated word shows up as a
// wrong operand count.
void Assembler::Encode(const std::string& head, std::vector<std::string>& operands)
{
    Instruction instruction{.line = line_};
    if (std::optional<int32_t> operation = Lookup(BreakNames, head)) {
        if (!operands.empty()) Fail(head + " takes no operand");
        // The mask keeps a negative operation code within the low 16 bits, so its sign bits do not
        // overwrite the base word.
        instruction.word = Bytecode_BreakWordBase | (static_cast<uint32_t>(*operation) & 0xFFFF);
        Emit(std::move(instruction));
        return;
    }
    std::vector<uint32_t> types;
    const Mnemonic& mnemonic = FindMnemonic(head, types);
    uint8_t byte = mnemonic.listingByte;
    // call takes its operand only with a function id; through a value it has none.
    if (mnemonic.opcode == Op_Call && !types.empty() && types[0] != Type_Int32) byte = 0x99;
    // The listing byte fills the top eight bits, the first type starts at bit 16 and the second at
    // bit 20. The cases below add their fields to the bits under these.
    instruction.word = (uint32_t{byte} << 24) | (types.size() > 0 ? types[0] << 16 : 0) | (types.size() > 1 ? types[1] << 20 : 0);
    // Taken from the adjusted byte, so a call through a value counts as having no operand.
    const bool hasOperand = byte & ListingOperandBit;
    // Finds an optional word anywhere among the operands and removes one occurrence of it, so such
    // words may come in any order.
    auto takeWord = [&](const char* name) {
        auto it = std::find(operands.begin(), operands.end(), name);
        if (it == operands.end()) return false;
        operands.erase(it);
        return true;
    };
    auto need = [&](size_t count) {
        if (operands.size() != count) Fail(head + " takes " + std::to_string(count) + " operand(s), not " + std::to_string(operands.size()));
    };
    switch (mnemonic.opcode) {
    case Op_Push:
    case Op_PushLocal:
    case Op_PushGlobal:
    case Op_PushBuiltin:
    case Op_Pop:
        // This form must be caught before the variable case, because it names no variable. Both
        // suffixes are present here, since a pop mnemonic without exactly two would not have
        // matched.
        if (mnemonic.opcode == Op_Pop && types[0] == Type_Immediate) {
            if (!takeWord("swap")) Fail("pop.e takes \"swap\"");
            need(0);
            const uint32_t width = Bytecode_ItemSize(types[1]);
            if (width == 0) Fail("pop.e swaps items of a type with a width");
            // The low bits carry the width in 32-bit words: an 8-byte type stores 2.
            instruction.word |= width / 4;
            break;
        }
        if (!hasOperand) {  // pushv and popv: the scope alone, no index, no id
            need(1);
            std::optional<int32_t> named = Lookup(ScopeNames, operands[0]);
            instruction.word |= static_cast<uint32_t>(named ? *named : Integer(operands[0], 0, INT16_MAX)) & 0xFFFF;
            break;
        }
        // The first type of a pop does not describe a constant, so i is accepted there and still
        // takes a variable reference. For a push, i means an integer constant and goes on to
        // OperandTyped.
        if (types[0] == Type_Variable || (mnemonic.opcode == Op_Pop && types[0] == Type_Int32)) {
            OperandVariable(instruction, operands, 0);
            break;
        }
        if (mnemonic.opcode != Op_Push) Fail(head + " reads a variable: its type must be v");
        need(1);
        OperandTyped(instruction, types[0], operands[0], false);
        break;
    case Op_PushShort:
        need(1);
        // Stored as 16-bit two's complement inside the word, with no operand bytes: -1 becomes
        // 0xFFFF. The mask protects the type and opcode bits from the sign extension.
        instruction.word |= static_cast<uint32_t>(Integer(operands[0], INT16_MIN, INT16_MAX)) & 0xFFFF;
        break;
    case Op_Dup:
        if (takeWord("swap")) {
            need(2);
            // The first number takes bits 0 to 10 and the second bits 11 to 14, hence the limits
            // 0x7FF and 0xF. "swap 1 2" gives 1 + (2 << 11) = 0x1001 besides the swap bit.
            instruction.word |= Dup_SwapBit | static_cast<uint32_t>(Integer(operands[0], 0, 0x7FF)) | static_cast<uint32_t>(Integer(operands[1], 0, 0xF)) << 11;
        } else {
            need(1);
            // The count is stored less one: 1 becomes 0, and 32768 becomes 0x7FFF, which still
            // leaves bit 15 clear.
            instruction.word |= static_cast<uint32_t>(Integer(operands[0], 1, 0x8000) - 1);
        }
        break;
    case Op_Conv:
        if (takeWord("tobool")) instruction.word |= Conv_ToBoolBit;
        if (takeWord("tonumber")) instruction.word |= Conv_ToNumberBit;
        need(0);
        break;
    case Op_Shr:
        if (takeWord("logical")) instruction.word |= Shr_LogicalBit;
        // shr shares the rule words and the final operand check with the other operators.
        [[fallthrough]];
    case Op_Mul:
    case Op_Div:
    case Op_Rem:
    case Op_Mod:
    case Op_Add:
    case Op_Sub:
    case Op_And:
    case Op_Or:
    case Op_Xor:
    case Op_Neg:
    case Op_Not:
    case Op_Shl:
        if (takeWord("rule1")) instruction.word |= 1u << 8;
        if (takeWord("rule2")) instruction.word |= 2u << 8;
        need(0);
        break;
    case Op_Set: {
        need(1);
        // The search starts at the second entry, but the mode is measured from the start of the
        // table, so "eq" yields 3.
        const auto* mode = std::find_if(std::begin(SetModes) + 1, std::end(SetModes), [&](const char* name) { return operands[0] == name; });
        if (mode == std::end(SetModes)) Fail("unknown comparison \"" + operands[0] + "\"");
        instruction.word |= static_cast<uint32_t>(mode - std::begin(SetModes)) << 8;
        break;
    }
    case Op_Branch:
    case Op_BranchTrue:
    case Op_BranchFalse:
        need(1);
        // The target may not be defined yet, so just the name is kept here.
        instruction.branchLabel = operands[0];
        break;
    case Op_PushEnv:
        if (takeWord("struct")) instruction.word |= PushEnv_StructBit;
        need(1);
        instruction.branchLabel = operands[0];
        break;
    case Op_PopEnv:
        // "exit" is taken as the keyword before any label is considered, so popenv cannot target a
        // label of that name. This form sets no branchLabel, and Finish then leaves its word
        // alone.
        if (takeWord("exit")) {
            need(0);
            instruction.word |= PopEnv_ExitTypeByte << 16;
            break;
        }
        need(1);
        instruction.branchLabel = operands[0];
        break;
    case Op_Call:
        if (hasOperand) {
            need(2);
            OperandTyped(instruction, Type_Int32, operands[0], true);
            // The argument count sits in the low 16 bits of the word, while the function goes into
            // the operand after it.
            instruction.word |= static_cast<uint32_t>(Integer(operands[1], 0, 0xFFFF));
        } else {
            need(1);
            instruction.word |= static_cast<uint32_t>(Integer(operands[0], 0, 0xFFFF));
        }
        break;
    default:
        need(0);
        break;
    }
    Emit(std::move(instruction));
}

// Appends the bytes of a constant or function operand, or folds a small immediate into the word.
// It must run before Emit, because the recorded offsets rely on offset_ still being this
// instruction's start.
void Assembler::OperandTyped(Instruction& instruction, uint32_t type, const std::string& operand, bool call)
{
    std::vector<uint8_t>& bytes = instruction.operand;
    // Operand bytes follow directly after the four-byte instruction word.
    const uint32_t operandOffset = offset_ + 4;
    switch (type) {
    case Type_Double:
    case Type_Float: {
        char* end = nullptr;
        const double value = std::strtod(operand.c_str(), &end);
        // strtod stops at the first character it cannot use, so anything but the terminator there
        // means trailing text such as "1.5x".
        if (operand.empty() || *end != '\0') Fail("\"" + operand + "\" is not a number");
        if (type == Type_Double) {
            uint64_t bits;
            std::memcpy(&bits, &value, 8);
            PutU64(bytes, bits);
        } else {
            const float narrowed = static_cast<float>(value);
            uint32_t bits;
            std::memcpy(&bits, &narrowed, 4);
            PutU32(bytes, bits);
        }
        break;
    }
    case Type_Int32:
        if (call && operand[0] != '#') {
            // The loader's chain finds the patched word at the operand in the current format and
            // after the instruction word's offset in the older one.
            out_.functions.push_back({operand, older_ ? offset_ : operandOffset, 0});
            PutU32(bytes, 0);
        } else {
            // For a call the leading # is cut off and the id is written as it stands, without an
            // occurrence.
            PutU32(bytes, static_cast<uint32_t>(Integer(operand.substr(call ? 1 : 0), INT32_MIN, INT32_MAX)));
        }
        break;
    case Type_Int64: PutU64(bytes, static_cast<uint64_t>(Integer(operand, INT64_MIN, INT64_MAX))); break;
    case Type_Bool:
        if (operand != "true" && operand != "false") Fail("a bool is true or false");
        PutU32(bytes, operand == "true" ? 1 : 0);
        break;
    case Type_String:
    case Type_FragmentString:
        if (operand[0] == '#') {
            PutU32(bytes, static_cast<uint32_t>(Integer(operand.substr(1), 0, UINT32_MAX)));
        } else if (type == Type_String && operand.size() >= 2 && operand[0] == '"') {
            // This is a position in out_.strings, not a string-table index. Each literal gets its
            // own entry, even a repeated one, because each has its own operand to patch.
            PutU32(bytes, static_cast<uint32_t>(out_.strings.size()));
            out_.strings.push_back({operand.substr(1, operand.size() - 2), operandOffset, 0});
        } else {
            Fail("a string is \"text\" or #index");
        }
        break;
    case Type_Immediate: instruction.word |= static_cast<uint32_t>(Integer(operand, INT16_MIN, INT16_MAX)) & 0xFFFF; break;
    default: Fail("no constant of this type can be pushed");
    }
    // An immediate has no bytes after the word, so the operand bit from the listing byte must go:
    // "push.e 7" starts from 0xC0 and ends with 0x80 as its top byte.
    if (Bytecode_OperandSize(instruction.word | Bytecode_OperandBit) == 0) instruction.word &= ~(uint32_t{ListingOperandBit} << 24);
}

// Encodes a variable reference: the scope goes into the low half of the word, and the flags, with
// a numeric id if one was written, into a four-byte operand.
void Assembler::OperandVariable(Instruction& instruction, std::vector<std::string>& operands, size_t first)
{
    if (operands.size() <= first) Fail("a variable is needed");
    int32_t scope = 0;
    std::string name;
    size_t next = first + 1;
    if (operands[first] == "arg") {
        if (operands.size() < first + 3) Fail("\"arg\" takes a slot and a level");
        scope = Scope_Argument;
        // Slot and level are packed into one id, with the level in the second byte: "arg 2 1"
        // gives 2 + 256 = 258. Writing it as "#258" sends it down the numeric path below, so it
        // makes no occurrence.
        name = "#" + std::to_string(Integer(operands[first + 1], 0, 255) | Integer(operands[first + 2], 0, 255) << 8);
        next = first + 3;
    } else {
        const std::string& reference = operands[first];
        // The first dot ends the scope, so the name itself may contain further dots.
        const size_t dot = reference.find('.');
        if (dot == std::string::npos) Fail("a variable is scope.name");
        const std::string scopeName = reference.substr(0, dot);
        name = reference.substr(dot + 1);
        if (name.empty()) Fail("a variable needs a name");
        std::optional<int32_t> named = Lookup(ScopeNames, scopeName);
        scope = named ? *named : static_cast<int32_t>(Integer(scopeName, 0, INT16_MAX));
    }
    // By default the scope is in the instruction and there is no array index. "index" and
    // "stackscope" clear these bits, while the other two words set theirs.
    uint32_t reference = VarRef_ImmediateScope | VarRef_NoIndex;
    for (size_t i = next; i < operands.size(); ++i) {
        const std::string& flag = operands[i];
        if (flag == "index") reference &= ~VarRef_NoIndex;
        else if (flag == "stackscope") reference &= ~VarRef_ImmediateScope;
        else if (flag == "ref") reference |= VarRef_ReferenceMode;
        else if (flag == "instance") reference |= VarRef_InstanceScope;
        else Fail("unknown variable flag \"" + flag + "\"");
    }
    operands.resize(first);
    if (name[0] == '#') {
        reference |= static_cast<uint32_t>(Integer(name.substr(1), 0, VarRef_IdMask));
    } else {
        // A variable occurrence records the offset of the instruction word in both encodings,
        // unlike a function, whose offset depends on the format. The id bits in the operand stay
        // zero.
        out_.variables.push_back({name, offset_, scope});
    }
    instruction.word |= static_cast<uint32_t>(scope) & 0xFFFF;
    PutU32(instruction.operand, reference);
}

// Checks the finished instruction, translates it for older formats, gives it its offset and queues
// it. Translation never changes the length, so offsets and branch distances are worked out alike
// for both encodings.
void Assembler::Emit(Instruction instruction)
{
    // The operand's length follows from the first type, so a mismatch here would put every later
    // instruction at the wrong place for a reader of the block.
    if ((instruction.word & Bytecode_OperandBit) && instruction.operand.size() != Bytecode_OperandSize(instruction.word)) {
        Fail("the operand does not match the first type");
    }
    if (older_) {
        const uint32_t opcode = Bytecode_Opcode(instruction.word);
        int32_t old = OldOpcode[opcode];
        if (opcode == Op_Set) {
            // Older opcodes include the comparison itself: lt, mode 1, becomes 0x11 and gt, mode
            // 6, becomes 0x16. The mode bits are then cleared, since the opcode already says it.
            old = 0x10 + static_cast<int32_t>(Bytecode_Mode(instruction.word));
            if (old > 0x16) Fail("older bytecode has only the typed comparisons");
            instruction.word &= ~0xF00u;
        }
        // Catches the entries marked -1, such as push.l and push.i with a suffix, which have no
        // older counterpart.
        if (old < 0) Fail("older bytecode has no such instruction");
        if (Bytecode_FirstType(instruction.word) == Type_FragmentString && (instruction.word & Bytecode_OperandBit)) {
            Fail("older bytecode has no fragment strings");
        }
        // Replaces the five opcode bits and leaves the flags above and the types below as they
        // are.
        instruction.word = (instruction.word & ~(0x1Fu << 24)) | (static_cast<uint32_t>(old) << 24);
    }
    instruction.offset = offset_;
    offset_ += 4 + static_cast<uint32_t>(instruction.operand.size());
    instructions_.push_back(std::move(instruction));
}

// Resolves branches and joins the instructions in order, so each one lands at the offset it was
// given in Emit.
void Assembler::Finish()
{
    for (Instruction& instruction : instructions_) {
        // Restores the line of the instruction, so that a failure names the branch and not the
        // last line of the text.
        line_ = instruction.line;
        if (!instruction.branchLabel.empty()) {
            auto label = labels_.find(instruction.branchLabel);
            if (label == labels_.end()) Fail("undefined label \"" + instruction.branchLabel + "\"");
            // Distances count 32-bit words from the start of the branch itself. A branch at offset
            // 12 to a label at 0 gives (0 - 12) / 4 = -3. The 64-bit subtraction keeps backward
            // branches from wrapping.
            const int64_t words = (int64_t{label->second} - instruction.offset) / 4;
            if (words >= Bytecode_BranchLimit || words < -Bytecode_BranchLimit) Fail("the branch does not fit 23 bits");
            instruction.word |= Bytecode_BranchField(static_cast<int32_t>(words));
        }
        PutU32(out_.bytes, instruction.word);
        out_.bytes.insert(out_.bytes.end(), instruction.operand.begin(), instruction.operand.end());
    }
}

// Overwrites four bytes in place, low byte first. The caller must ensure that at + 4 does not pass
// the end.
void PatchU32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

AssembledCode AssembleBytecode(const std::string& text, uint8_t format)
{
    return Assembler(format).Run(text);
}

uint32_t AddAssembledCode(Game& game, const std::string& name, const std::string& text, CodeEntry entry)
{
    // Assembly comes first, so text that fails to assemble throws before the game is changed.
    // Formats from 15 up all use the current encoding.
    AssembledCode code = AssembleBytecode(text, game.header.formatVersion >= format15 ? CurrentBytecodeFormat : game.header.formatVersion);
    // The index the new block will have once it is appended below; the occurrences need it before
    // then.
    const uint32_t block = static_cast<uint32_t>(game.code.blocks.size());
    for (const AssembledName& constant : code.strings) {
        auto known = std::find(game.strings.begin(), game.strings.end(), constant.name);
        // Insertion may move the table's storage, so the iterator is taken again from the result.
        // Text already present is reused, and equal literals end up sharing one index.
        if (known == game.strings.end()) known = game.strings.insert(game.strings.end(), constant.name);
        PatchU32(code.bytes, constant.offset, static_cast<uint32_t>(known - game.strings.begin()));
    }
    // The variable list is optional in a game and is created just when the code names a variable.
    if (!code.variables.empty() && !game.variables) game.variables = Variables{};
    for (const AssembledName& variable : code.variables) {
        // Variables are matched by name alone. The scope matters when the name is new: the first
        // use then sets the kind of the added variable.
        auto known = std::find_if(game.variables->list.begin(), game.variables->list.end(), [&](const Variable& v) { return v.name == variable.name; });
        if (known == game.variables->list.end()) {
            known = game.variables->list.insert(game.variables->list.end(), Variable{.name = variable.name, .kind = variable.scope});
        }
        known->occurrences.push_back({block, variable.offset});
    }
    for (const AssembledName& function : code.functions) {
        auto known = std::find_if(game.functions.begin(), game.functions.end(), [&](const Function& f) { return f.name == function.name; });
        if (known == game.functions.end()) known = game.functions.insert(game.functions.end(), Function{.name = function.name});
        known->occurrences.push_back({block, function.offset});
    }
    // The bytes are moved away here, so string patching has to be finished by this point.
    game.code.blocks.push_back(std::move(code.bytes));
    entry.name = name;
    entry.block = block;
    game.code.entries.push_back(entry);
    return static_cast<uint32_t>(game.code.entries.size() - 1);
}

}  // namespace datafile
