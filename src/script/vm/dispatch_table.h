// The dispatch tables of bytecode blocks: one handler per instruction and, per 4-byte word, the
// number of the instruction that starts there (-1 inside an operand). Building a table checks the
// block, which comes from outside (the data file, the debugger's fragments): every instruction
// and operand ends inside the block, and every branch and with-block target is an instruction
// start. The tables belong to a cache keyed by block, shared by every buffer over that block, and
// are freed together with the data image. Main thread only.
#pragma once

#include "script/code/code.h"
#include "script/vm/stack_shapes.h"
#include "script/vm/vm_instructions.h"
#include "script/vm/vm_run.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct DispatchTable {
    std::vector<VMHandler> handlers;     // one per instruction, then a null slot
    std::vector<int32_t> indexOfOffset;  // one per word, then the null slot's number at the end
    std::vector<int32_t> offsets;        // where each instruction starts, then the block's size
    std::vector<VMInstruction> instructions;  // decoded for the fast loop, then the end slot
    VMLocalRange locals;                 // the local ids the decoded instructions name
    bool changesSelf = false;            // a with block opens or closes, which changes self and other
    std::string error;                   // why the block was refused; empty when it was accepted
    // The verified stack of each instruction's call level: the shape it starts with and the part
    // of it the instruction leaves untouched; -1 where no verified entry leads.
    StackShapes shapes;
    std::vector<int32_t> entryShape;
    std::vector<int32_t> floorShape;
    std::map<int32_t, std::string> entries;  // entry offsets checked, with why when refused
};

// The table of a block, built on first use. A refused block gives a table whose `error` says why.
const DispatchTable& DispatchTable_Get(const uint8_t* bytes, int32_t size);

// Checks and builds without the cache; the check a fuzz target drives.
DispatchTable DispatchTable_Build(const uint8_t* bytes, int32_t size);

// Whether `offset` is an instruction start of a buffer whose table is built (the end counts).
bool DispatchTable_IsInstructionStart(const VMBuffer& buffer, int32_t offset);

// Checks the item types of the code a run or call entering a built buffer at `offset` can reach
// (once per offset); null when it may run, else why not.
const char* DispatchTable_VerifyEntry(VMBuffer& buffer, int32_t offset);

// Frees the table of one block, which is about to go (a debugger's fragment): another block at
// its address must never find it.
void DispatchTable_Forget(const uint8_t* bytes, int32_t size);
// Frees every table; buffers notice through the generation and build again.
void DispatchTable_Clear();
extern uint32_t DispatchTableGeneration;

// Whether a buffer's table is built and current and its code checked from `offset`: a call
// that finds this needs no other check.
inline bool DispatchTable_Ready(const VMBuffer& buffer, int32_t offset)
{
    return buffer.handlers != nullptr && buffer.tableGeneration == DispatchTableGeneration && buffer.checkedEntry == offset;
}
