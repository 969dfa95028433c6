/*
 * Searches the script table, kept as the parallel arrays `scripts` and `scriptNames`, by name, id,
 * compiled function or code index. Name searches run from the end, so the last of equal names
 * wins; the other two return the first match.
 */
#include "script/code/script.h"

#include "script/code/code.h"

#include <cstdio>
#include <cstring>

CScript** scripts = nullptr;
char** scriptNames = nullptr;
int32_t scriptCount = 0;

namespace {

constexpr char ScriptPrefix[] = "vsl_Script_";
constexpr size_t ScriptPrefixLength = sizeof ScriptPrefix - 1;

// Accepts an id or a bare index: 100003 and 3 both give 3.
int32_t IndexOfId(int32_t id) { return id >= ScriptIdBase ? id - ScriptIdBase : id; }

bool NameIs(int32_t index, const char* name) { return scriptNames[index] && std::strcmp(scriptNames[index], name) == 0; }

}  // namespace

// The script owns its code object.
CScript::~CScript() { delete code; }

int32_t Script_Count() { return scriptCount; }

bool Script_IndexValid(int32_t id) { return Script_Get(IndexOfId(id)) != nullptr; }

int32_t Script_FindIndexByFullName(const char* name)
{
    for (int32_t i = scriptCount - 1; i >= 0; --i) {
        if (NameIs(i, name)) return i;
    }
    return -1;
}

int32_t Script_FindByName(const char* name)
{
    char prefixed[1024];
    // `name` must not be null. A prefixed name longer than 1023 bytes is cut.
    std::snprintf(prefixed, sizeof prefixed, "%s%s", ScriptPrefix, name);
    for (int32_t i = scriptCount - 1; i >= 0; --i) {
        // Both spellings are tried at each index, so a bare match at a higher index beats a
        // prefixed one lower down.
        if (NameIs(i, prefixed) || NameIs(i, name)) return i + ScriptIdBase;
    }
    return -1;
}

const char* Script_GetName(int32_t id)
{
    const int32_t index = IndexOfId(id);
    if (!Script_Get(index) || !scriptNames[index]) return "<undefined>";
    const char* name = scriptNames[index];
    // Points into the stored name, past the prefix if there is one; nothing is copied.
    return std::strncmp(name, ScriptPrefix, ScriptPrefixLength) == 0 ? name + ScriptPrefixLength : name;
}

CScript* Script_FindByFunction(CompiledFn function)
{
    for (int32_t i = 0; i < scriptCount; ++i) {
        if (scripts[i] && scripts[i]->compiledEntry && scripts[i]->compiledEntry->function == function) return scripts[i];
    }
    return nullptr;
}

CScript* Script_FindByCodeIndex(int32_t codeIndex)
{
    for (int32_t i = 0; i < scriptCount; ++i) {
        if (scripts[i] && scripts[i]->code && scripts[i]->code->index == codeIndex) return scripts[i];
    }
    return nullptr;
}
