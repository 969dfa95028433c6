// CCode: one piece of runnable game code (a script, an object event, a timeline moment, room
// creation code, a global-initialisation entry). It points at a function of the compiled table,
// or owns a VMBuffer over one entry of the data file's CODE chunk, or holds a constant. Every
// code object with an index is linked into the global code list, newest first, until destroyed.
// Made and destroyed on the main thread at load, preparation and shutdown.
#pragma once

#include "core/values/value.h"
#include "script/vm/vm_run.h"

#include <cstdint>

class KWObjectBase;
struct LinkFunctionEntry;

// The bytecode of one code entry, inside the loaded data file image, which it never frees: a
// buffer may outlive the image it was made from (a second load frees the first image before the
// script table is rebuilt), so it must not guess ownership from the address.
class VMBuffer {
public:
    virtual ~VMBuffer() = default;

    int32_t size = 0;  // bytes of bytecode
    int32_t locals = 0;
    int32_t argumentWord = 0;
    uint8_t* bytes = nullptr;
    // The dispatch table, shared through the cache that owns it; null until built, and stale once
    // the cache's generation has moved on.
    const VMHandler* handlers = nullptr;
    const int32_t* indexOfOffset = nullptr;
    const int32_t* instructionOffsets = nullptr;  // where each instruction starts, then `size`
    const VMInstruction* instructions = nullptr;  // decoded for the fast loop
    // The local ids the decoded instructions name, kept in variable slots of the code's locals
    // (0 slots when they are too far apart); other locals stay in the member map.
    int32_t firstSlotLocal = 0;
    int32_t localSlotCount = 0;
    bool changesSelf = false;   // a with block opens or closes in it, which changes self and other
    int32_t checkedEntry = -1;  // the entry offset whose code passed the type check, -1 for none
    uint32_t tableGeneration = 0;

    // Builds (or takes from the cache) the table; null when the bytecode is refused, with the
    // reason.
    const char* BuildDispatchTable();
    void ReleaseDispatchTable();
};

class CCode {
public:
    // The index's top bit becomes flag bit 31. A compiled game takes the function table's entry
    // `index`; a bytecode game the CODE entry `index`. An index with neither gives a code object
    // with no code and a null name, which runs nothing.
    CCode(int32_t indexWithFlag, uint8_t kind);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    // The global list, newest first, linked both ways so that a code object leaves it in constant
    // time: the data file's code objects are freed oldest first.
    CCode* next = nullptr;
    CCode* previous = nullptr;
    int32_t kind = 0;                  // 1 and 2 runnable code, 3 a constant
    const char* source = nullptr;      // the source text; empty for the compiled and missing forms
    RValue constantValue{};
    VMBuffer* code = nullptr;
    VMBuffer* lineTable = nullptr;     // the source-line table of the debug side file, when read
    const char* sourceCopy = nullptr;  // the text the interpreter reads, the same as `source`
    const char* name = nullptr;
    int32_t index = 0;
    LinkFunctionEntry* compiledEntry = nullptr;
    bool unlisted = false;             // the destructor leaves the global list alone
    int32_t startOffset = 0;           // bytecode: where execution starts; compiled: 1 for scripts
    int32_t localsCount = 0;
    int32_t argumentCount = 0;
    // Bit 0 is tested before a method call, bit 1 keeps a method's locals alive, bit 2 runs
    // without a locals object, bit 31 marks a constructor.
    int32_t flags = 0;
    KWObjectBase* staticStruct = nullptr;
    // Noted by the VM's first call that finds the bytecode's table built and its entry checked:
    // calls enter at once, at instruction `readyEntry`, while the dispatch tables keep this
    // generation (0: not noted).
    uint32_t readyGeneration = 0;
    int32_t readyEntry = 0;
    // The same generation when the code keeps no locals object, opens no with block and is no
    // constructor, so that such a call may also take a frame without locals, self or other; 0
    // otherwise.
    uint32_t readyWithoutLocalsGeneration = 0;

private:
    void TakeCompiled();
    void TakeBytecode();
};

// The global list of code objects, newest first.
extern CCode* CodeListHead;
extern int32_t CodeListCount;
