// The instruction words of old-format bytecode, as the data-file loader translates them and the
// data-file builder checks them: bit 30 marks an operand after the word, whose size follows from
// the operand kind in bits 16-19.
#pragma once

#include <cstdint>

constexpr uint32_t Bytecode_OperandBit = 1u << 30;

// Bytes of the operand that follows an instruction word.
constexpr uint32_t Bytecode_OperandSize(uint32_t word)
{
    if (!(word & Bytecode_OperandBit)) return 0;
    switch ((word >> 16) & 0xF) {
    case 0:
    case 3: return 8;
    case 1:
    case 2:
    case 4:
    case 5:
    case 6: return 4;
    default: return 0;
    }
}
