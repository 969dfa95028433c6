// The encoding of bytecode instruction words, shared by the VM, the data-file loader, the
// builder's checks and the assembler. A word holds the opcode index in bits 24-28, the first type
// in bits 16-19, the second type in bits 20-23, an operator mode in bits 8-11 and a 16-bit
// immediate in bits 0-15; bit 30 marks an operand after the word, whose size follows from the
// first type. Branches and with-blocks hold a signed count of words in bits 0-22.
#pragma once

#include <cstdint>

constexpr uint32_t Bytecode_OperandBit = 1u << 30;

enum BytecodeOpcode : uint32_t {
    Op_Push = 0,
    Op_PushLocal = 1,
    Op_PushGlobal = 2,
    Op_PushBuiltin = 3,
    Op_PushShort = 4,
    Op_Pop = 5,
    Op_Dup = 6,
    Op_Conv = 7,
    Op_Mul = 8,
    Op_Div = 9,
    Op_Rem = 10,
    Op_Mod = 11,
    Op_Add = 12,
    Op_Sub = 13,
    Op_And = 14,
    Op_Or = 15,
    Op_Xor = 16,
    Op_Neg = 17,
    Op_Not = 18,
    Op_Shl = 19,
    Op_Shr = 20,
    Op_Set = 21,
    Op_Branch = 22,
    Op_BranchTrue = 23,
    Op_BranchFalse = 24,
    Op_Call = 25,
    Op_PushEnv = 26,
    Op_PopEnv = 27,
    Op_Return = 28,
    Op_Exit = 29,
    Op_PopNull = 30,
    Op_Break = 31,
    Op_Count = 32,
};

// The top byte each opcode carries in the listing; bits 29 and 31 mean nothing to the VM.
constexpr uint8_t Bytecode_ListingByte[Op_Count] = {
    0xC0, 0xC1, 0xC2, 0xC3, 0x84, 0x45, 0x86, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0xB6, 0xB7, 0xB8, 0xD9, 0xBA, 0xBB, 0x9C, 0x9D, 0x9E, 0xFF,
};

enum BytecodeType : uint32_t {
    Type_Double = 0,
    Type_Float = 1,
    Type_Int32 = 2,
    Type_Int64 = 3,
    Type_Bool = 4,
    Type_Variable = 5,
    Type_String = 6,
    Type_FragmentString = 7,
    Type_Delete = 8,
    Type_Unset = 9,
    Type_Immediate = 15,
};

constexpr uint32_t Bytecode_Opcode(uint32_t word) { return (word >> 24) & 0x1F; }
constexpr uint32_t Bytecode_FirstType(uint32_t word) { return (word >> 16) & 0xF; }
constexpr uint32_t Bytecode_SecondType(uint32_t word) { return (word >> 20) & 0xF; }
constexpr uint32_t Bytecode_Mode(uint32_t word) { return (word >> 8) & 0xF; }
constexpr int32_t Bytecode_Immediate(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }

// The signed word count of a branch or with-block, relative to the instruction itself.
constexpr int32_t Bytecode_BranchWords(uint32_t word)
{
    const uint32_t field = word & 0x7FFFFF;
    return (field & 0x400000) ? static_cast<int32_t>(field) - 0x800000 : static_cast<int32_t>(field);
}
constexpr uint32_t Bytecode_BranchField(int32_t words) { return static_cast<uint32_t>(words) & 0x7FFFFF; }
constexpr int32_t Bytecode_BranchLimit = 0x400000;

// Conversion mode bits, the logical right shift, the struct form of pushenv and the exit form of popenv.
constexpr uint32_t Conv_ToBoolBit = 0x100;
constexpr uint32_t Conv_ToNumberBit = 0x200;
constexpr uint32_t Shr_LogicalBit = 0x8000;
constexpr uint32_t PushEnv_StructBit = 1u << 23;
constexpr uint32_t PopEnv_ExitTypeByte = 0xF0;
constexpr uint32_t Dup_SwapBit = 0x8000;

// Items a break word carries in its immediate. A break word has the whole top byte set; the
// assembler writes the first type 15 so that no operand follows.
constexpr uint32_t Bytecode_BreakWordBase = 0xFF0F0000u;
constexpr uint32_t Bytecode_ArmedBreakWord = 0xFFFF0000u;
enum BreakOperation : int32_t {
    Break_Breakpoint = 0,
    Break_CheckIndex = -1,
    Break_PushArrayFinal = -2,
    Break_PopArrayFinal = -3,
    Break_PushArrayContainer = -4,
    Break_SetOwner = -5,
    Break_IsStaticOk = -6,
    Break_SetStatic = -7,
    Break_SaveArrayReference = -8,
    Break_RestoreArrayReference = -9,
    Break_TestNull = -10,
};
constexpr bool Bytecode_IsBreak(uint32_t word) { return word >= 0xFF000000u; }

// The variable reference word of push, pop and the typed reads.
constexpr uint32_t VarRef_IdMask = 0x07FFFFFF;
constexpr uint32_t VarRef_ReferenceMode = 1u << 28;
constexpr uint32_t VarRef_ImmediateScope = 1u << 29;
constexpr uint32_t VarRef_InstanceScope = 1u << 30;
constexpr uint32_t VarRef_NoIndex = 1u << 31;

// Scopes of a variable access.
enum VariableScope : int32_t {
    Scope_Self = -1,
    Scope_Other = -2,
    Scope_All = -3,
    Scope_Noone = -4,
    Scope_Global = -5,
    Scope_Builtin = -6,
    Scope_Local = -7,
    Scope_LocalOrSelf = -8,
    Scope_StackValue = -9,
    Scope_Container = -10,
    Scope_Argument = -13,
    Scope_None = -14,
    Scope_ArgumentBuiltin = -15,
    Scope_Static = -16,
};

// Operand bytes of current bytecode, by first type: the VM walks with this table.
constexpr uint32_t Bytecode_OperandSize(uint32_t word)
{
    if (!(word & Bytecode_OperandBit)) return 0;
    switch (Bytecode_FirstType(word)) {
    case Type_Double:
    case Type_Int64: return 8;
    case Type_Float:
    case Type_Int32:
    case Type_Bool:
    case Type_Variable:
    case Type_String:
    case Type_FragmentString: return 4;
    default: return 0;
    }
}

// Operand bytes of older-format bytecode before the loader translates it: fragment strings had
// no operand then.
constexpr uint32_t Bytecode_OldOperandSize(uint32_t word)
{
    return Bytecode_FirstType(word) == Type_FragmentString ? 0 : Bytecode_OperandSize(word);
}

// Width of a stack item of each type; 0 for the markers, which push nothing.
constexpr uint32_t Bytecode_ItemSize(uint32_t type)
{
    switch (type) {
    case Type_Double:
    case Type_Int64:
    case Type_String:
    case Type_FragmentString: return 8;
    case Type_Float:
    case Type_Int32:
    case Type_Bool:
    case Type_Immediate: return 4;
    case Type_Variable: return 16;
    default: return 0;
    }
}
