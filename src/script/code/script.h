// The script table: every named, globally callable function of the game, addressed by index or
// by function id (100000 plus the index). The loader builds it from the SCPT chunk (Script_Init,
// then Script_Load), game preparation gives each script its code (Script_Prepare), and shutdown
// frees it (Script_Free). Main thread only. A script's `name` points into the data file image;
// the lookups by name read the table's own copies, `scriptNames`.
#pragma once

#include "core/methods/compiled_function.h"

#include <cstdint>

struct BuiltinFunctionEntry;
class CCode;
class CInstance;
class DataImageReader;
class KWObjectBase;
struct RValue;

// Where the last read of a record's variable on an object's first listed instance found its cell:
// good for that object while the instance lists keep `version` (ObjectInstanceListsVersion) and
// the record its id (binding a record forgets the site).
struct ObjectVariableSite {
    uint64_t version = 0;
    int32_t object = -1;
    const CInstance* instance = nullptr;
    const RValue* cell = nullptr;
};

// A name the compiled game refers to; the runner writes the id when it loads the game, and the
// compiled code reads ids only from these records. A builtin's record also holds its table entry
// (CompiledBuiltin_Bind), valid while the table's layout is the one it was bound in.
struct LinkRecord {
    const char* name;
    int32_t id;
    uint32_t builtinLayout = 0;  // the table's layout when builtin was bound; 0: unbound
    const BuiltinFunctionEntry* builtin = nullptr;
    mutable ObjectVariableSite lastObjectRead{};  // filled by ObjectVariableCell through the record
};

struct LinkFunctionEntry {
    const char* name;  // the full name
    CompiledFn function;
    LinkRecord* record;  // the function's name and id; may be null
};

class CScript {
public:
    virtual ~CScript();

    // Takes a SCPT record `record` of the reader's image: its name and code index.
    void LoadFromRecord(const DataImageReader& reader, uint32_t record);
    // Gives the script its compiled function or its code object. False, with the reason as the
    // pending error text, when it has none.
    bool Prepare();

    CCode* code = nullptr;  // the bytecode of a game run on the VM
    LinkFunctionEntry* compiledEntry = nullptr;  // the compiled function of a compiled game
    KWObjectBase* statics = nullptr;
    int32_t codeIndex = 0;  // the top bit is a marker, masked off where the index selects code
    const char* name = nullptr;
};

constexpr int32_t ScriptIdBase = 100000;

// The table itself: scriptCount entries, each null (a record offset of 0) or a script.
extern CScript** scripts;
extern char** scriptNames;
extern int32_t scriptCount;

// Empties the table.
void Script_Init();
// Builds the table from the SCPT chunk {u32 count; count record offsets}, each record {u32 name
// offset; u32 code index}. A bad chunk throws the reader's DataFileError.
void Script_Load(const DataImageReader& reader);
// Prepares every script; the first that cannot be prepared is reported as a compilation error.
// Then runs the global-initialisation entries once each, in list order, on the global struct.
bool Script_Prepare();
int32_t Script_GlobalInitCount();
void Script_FreeGlobalInitCodes();
// Shutdown: frees every script and the table.
void Script_Free();

// Inline, since every script call asks it; a negative index is past the count as unsigned, so one
// compare answers both.
inline CScript* Script_Get(int32_t index) { return static_cast<uint32_t>(index) >= static_cast<uint32_t>(scriptCount) ? nullptr : scripts[static_cast<uint32_t>(index)]; }
int32_t Script_Count();

// Ids of 100000 and above are taken back to indices first.
bool Script_IndexValid(int32_t id);

// The highest index whose stored name equals the text exactly, or -1.
int32_t Script_FindIndexByFullName(const char* name);
// The id (index + 100000) of the highest script named "vsl_Script_<name>" or `name`, or -1.
int32_t Script_FindByName(const char* name);
// The stored name without its "vsl_Script_" prefix, or "<undefined>".
const char* Script_GetName(int32_t id);
// The first script whose compiled entry holds `function`, or null.
CScript* Script_FindByFunction(CompiledFn function);
// The first script whose code object has code index `codeIndex`, or null.
CScript* Script_FindByCodeIndex(int32_t codeIndex);
