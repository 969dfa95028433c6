// The bytecode listing: one console line per instruction, named by the instruction word's whole
// top byte as the assembler writes it, with its bytes and its operand. Reads never pass the
// block's end: an instruction whose operand runs past it lists the bytes there are and ends the
// listing.
#pragma once

#include <cstdint>

class tagIConsole;
class VMBuffer;

// The size of the operand that follows a word whose opcode byte has bit 0x40, by its first type.
uint32_t InstructionOperandSize(uint32_t type);
// Lists the instruction at `offset` of the block; the offset of the next one (`size` at the end).
int32_t Debug_ListInstruction(const uint8_t* bytes, int32_t size, int32_t offset, tagIConsole* console);
// Lists a whole block from offset 0.
void VM_DisassembleBuffer(const char* name, const VMBuffer* code, tagIConsole* console);
