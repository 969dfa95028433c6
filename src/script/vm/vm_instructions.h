// The instructions as the fast loop reads them: decoded once, next to the dispatch table, each
// with the form the loop runs it in. The common forms run inside the loop while their items are
// plain numbers; every other case, and every other instruction, goes to the table's handler. A
// fused form runs a short run of instructions as one step and names the form of its first
// instruction alone, which the loop falls back to when the items are not plain numbers. Only the
// first instruction of a run is fused: a branch into the middle meets the instructions' own forms.
// A run that leads into an unconditional branch (a loop's last step) takes the branch itself.
#pragma once

#include "script/vm/vm_run.h"

#include <cstdint>
#include <vector>

enum VMForm : uint8_t {
    VMForm_Handler,         // the table's handler
    VMForm_End,             // the slot after the last instruction
    VMForm_PushWord,        // push.i / push.f / push.b
    VMForm_PushWide,        // push.d / push.l
    VMForm_PushImmediate,   // a 16-bit constant pushed as an int32
    VMForm_PushLocal,       // a local without index
    VMForm_PushArgument,    // an argument slot of the running code
    VMForm_PopLocal,        // a value into a local without index
    VMForm_Arithmetic,      // + - * / over doubles and number values
    VMForm_Compare,         // the typed comparisons over doubles and number values
    VMForm_Branch,
    VMForm_BranchTrue,
    VMForm_BranchFalse,
    VMForm_IntToValue,      // conv.i.v
    VMForm_PopValue,        // popz.v
    VMForm_ReturnValue,     // ret.v from a called script
    VMForm_ValueToInt,      // conv.v.i
    VMForm_CallScript,      // a script called by its id
    VMForm_PushLocalElement,  // an element of a local array, the index on the stack
    VMForm_PopLocalElement,   // a value into an element of a local array, the index on top of it
    // Fused: a local or argument `source`, a double constant, and what follows them.
    VMForm_SourceConstArithmetic,     // push source; push.d K; op.d.v
    VMForm_SourceConstAdd,            // push source; push.d K; add.d.v or sub.d.v, the constant kept as the number added
    VMForm_SourceConstCompareBranch,  // push source; push.d K; set.d.v; bt/bf
    VMForm_SourcesCompareBranch,      // push source; push source2; set.v.v; bt/bf
    VMForm_LocalConstArithmeticToLocal,  // push local; push.d K; op.d.v; pop.v.v local
    VMForm_ArithmeticToLocal,         // op.v.v; pop.v.v local
    VMForm_SourcesConstArithmeticToLocal,  // push source; push source2; push.d K; op.d.v; op2.v.v; pop.v.v local
    VMForm_AddScaledToLocal,          // push local; push source2; push.d K; mul.d.v; add.v.v; pop.v.v local — the same local
    VMForm_PushElementAtSource,       // push source; conv.v.i; push.v local index
    VMForm_PopElementAtSource,        // push source; conv.v.i; pop.v.v local index
    VMForm_ElementArithmeticToLocal,  // push source; push source2; conv.v.i; push.v local index; op.v.v; pop.v.v local
    VMForm_ArithmeticToElement,       // push source; push.d K; op.d.v; push source2; conv.v.i; pop.v.v local index
    // push local; push.d K; add.d.v or sub.d.v; pop.v.v local; b top — the same local, where top
    // tests it against a constant or another source and branches (a loop's step and test); the
    // constant is kept as the number added
    VMForm_LoopStep,
    VMForm_ReturnSource,              // push source; ret.v (from a called script)
    VMForm_ArithmeticReturn,          // op.v.v; ret.v (from a called script)
    VMForm_SourceToLocal,             // push source; pop.v.v local
    // push source; pop.v.v local; push.v that local; push.d K; set.d.v; bt/bf — the test reads
    // the value just copied (a script's argument kept in a local, then tested)
    VMForm_SourceToLocalCompareBranch,
    VMForm_Count,
};

enum VMSource : uint8_t {
    VMSource_Local,
    VMSource_Argument,
};

// A whole cache line each: the loop finds an instruction by its number with a shift, and never
// reads one across two lines.
struct alignas(64) VMInstruction {
    uint32_t word = 0;
    uint8_t form = VMForm_Handler;
    uint8_t single = VMForm_Handler;  // the form of the first instruction alone
    uint8_t opcode = 0;               // of the operator
    uint8_t mode = 0;                 // of the operator
    uint8_t holds = 0;                // a comparison's answer by order: bit 0 less, 1 equal, 2 greater
    uint8_t rightWidth = 0;           // item widths of the operator's operands: 8 or 16
    uint8_t leftWidth = 0;
    uint8_t source = VMSource_Local;
    uint8_t source2 = VMSource_Local;
    uint8_t opcode2 = 0;              // the outer operator of a run with two
    uint8_t branchOrders = 0;         // a fused test's orders, bits as in `holds`, at which it branches
    bool jumps = false;               // a fused run that ends by branching to `target`
    bool writesFirst = false;         // a run with two sources writes its first, a local
    bool secondIsFirst = false;       // a run's two sources are one
    bool stepsNext = false;           // a run whose second source is the local the loop step after it steps
    bool loopsBack = false;           // such a run that the step's test leads back to when it goes on
    // The instruction after the fused run, or after this one alone; the fast loop, which knows
    // each form's length, finds it from the run's own position unless the run ends by branching.
    int32_t next = 0;
    int32_t target = 0;               // a branch's instruction
    // A local is named by its id less the block's first slot local (VMLocalRange::first): its
    // slot, where the block's locals have slots.
    int32_t id = 0;                   // local or argument slot of the first source
    int32_t id2 = 0;                  // of the second source (an element's index), or the local written
    int32_t id3 = 0;                  // the local written by a run with two sources
    int32_t array = 0;                // the local array of a fused run with an element
    uint32_t operand = 0;             // a 4-byte operand
    union {
        double constant = 0;          // an 8-byte operand, as the double it holds
        // A script call's memory of where its callee began when it last entered it, which the
        // fast loop checks against where the callee begins now and corrects.
        mutable const VMInstruction* calleeEntry;
    };
    // A loop step's copies of its test's `target` and `next`: the next instruction is then found
    // from the step alone, without first reading the test.
    int32_t testTarget = 0;
    int32_t testNext = 0;
};
static_assert(sizeof(VMInstruction) == 64);

// The local ids a block's instructions read and write in the fast loop, as one range of at most
// VMLocalSlotLimit ids; an empty range when there are none or they lie further apart.
struct VMLocalRange {
    int32_t first = 0;
    int32_t count = 0;
};

// The instructions of a block once its instruction starts, instruction numbers by word and
// handlers are known (the forms follow the handlers chosen); one more slot for the end. `locals`
// receives the range of the local ids they name, from whose first they count their locals.
std::vector<VMInstruction> VMInstructions_Decode(const uint8_t* bytes, const std::vector<int32_t>& offsets, const std::vector<int32_t>& indexOfOffset,
                                                 const std::vector<VMHandler>& handlers, VMLocalRange& locals);
