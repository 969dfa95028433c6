/*
 * Runs event code by index, trying the compiled function table first and the bytecode path second.
 * An index outside the compiled table still reaches EventCode_Object, which returns null in native
 * mode, so nothing runs.
 */
#include "script/code/event_code.h"

#include "core/data_image/game_data.h"
#include "script/code/code.h"
#include "script/code/code_execute.h"
#include "script/code/game_link.h"
#include "script/code/script.h"
#include "script/instances/instance.h"

#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<CCode>>& CodeObjects()
{
    static std::vector<std::unique_ptr<CCode>> objects;
    return objects;
}

CCode* CodeObject(int32_t codeIndex)
{
    auto& objects = CodeObjects();
    // Grows the list to the index, leaving unused slots null. The objects sit behind unique_ptr,
    // so growth does not move them and earlier pointers stay valid.
    if (objects.size() <= static_cast<size_t>(codeIndex)) objects.resize(static_cast<size_t>(codeIndex) + 1);
    if (!objects[static_cast<size_t>(codeIndex)]) objects[static_cast<size_t>(codeIndex)] = std::make_unique<CCode>(codeIndex, 0);
    return objects[static_cast<size_t>(codeIndex)].get();
}

// Apart from the compiled games' path, which the event passes take for every instance and which
// then needs no more than the call.
[[gnu::noinline]] void ExecuteBytecode(CInstance* self, CInstance* other, int32_t codeIndex)
{
    if (CCode* code = EventCode_Object(codeIndex)) Code_Execute(code, self, other);
}

}  // namespace

void EventCode_Execute(CInstance* self, CInstance* other, int32_t codeIndex)
{
    if (const LinkFunctionEntry* entry = LinkFunction_Get(codeIndex)) {
        CompiledCode_Run(entry, self, other);
        return;
    }
    ExecuteBytecode(self, other, codeIndex);
}

CCode* EventCode_Object(int32_t codeIndex)
{
    // The negative test must precede the cast, which would turn -1 into a huge index.
    if (codeIndex < 0 || Code_NativeMode() || static_cast<size_t>(codeIndex) >= GameData.codeEntries.size()) return nullptr;
    return CodeObject(codeIndex);
}

void EventCode_FreeCodeObjects() { CodeObjects().clear(); }
