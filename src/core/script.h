// The script table: every named, globally callable function of the game, addressed by index or
// by function id (100000 plus the index). The data-file loader fills it at start-up; it is read
// on the main thread while the game runs.
#pragma once

#include <cstdint>

class CCode;
class KWObjectBase;
struct RValue;

// The native signature of compiled scripts and methods.
using CompiledFn = RValue* (*)(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);

// A name the compiled game refers to; the runner writes the id when it loads the game, and the
// compiled code reads ids only from these records.
struct LinkRecord {
    const char* name;
    int32_t id;
};

struct LinkFunctionEntry {
    const char* name;  // the full name
    CompiledFn function;
    LinkRecord* record;  // the function's name and id; may be null
};

class CScript {
public:
    virtual ~CScript() = default;

    CCode* code = nullptr;  // the bytecode of a game run on the VM
    LinkFunctionEntry* compiledEntry = nullptr;  // the compiled function of a compiled game
    KWObjectBase* statics = nullptr;
    int32_t codeIndex = 0;
    const char* name = nullptr;
};

constexpr int32_t ScriptIdBase = 100000;

// The table itself: scriptCount entries, each null or a script.
extern CScript** scripts;
extern int32_t scriptCount;

CScript* Script_Get(int32_t index);
int32_t Script_Count();

// Ids of 100000 and above are taken back to indices first.
bool Script_IndexValid(int32_t id);

// The highest index whose stored name equals the text exactly, or -1.
int32_t Script_FindIndexByFullName(const char* name);
