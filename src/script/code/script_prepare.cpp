// Preparation at game start: the native functions' prototype is made (a root), then every script
// gets its compiled function or its code object; the first that gets neither stops the game's
// preparation with a compilation error.
#include "script/code/script.h"

#include "core/data_image/game_data.h"
#include "core/errors/script_error.h"
#include "core/objects/global_object.h"
#include "core/objects/object_prototypes.h"
#include "core/runtime/runner_state.h"
#include "core/text/shared_text.h"
#include "script/code/code.h"
#include "script/code/code_execute.h"
#include "script/code/game_link.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t CodeIndexMask = 0x7FFFFFFF;

// The global-initialisation entries' code objects, kept until the scripts are freed.
std::vector<std::unique_ptr<CCode>>& GlobalInitCodes()
{
    static std::vector<std::unique_ptr<CCode>> codes;
    return codes;
}

// Each entry of the global-initialisation list runs once, in list order, on the global struct;
// an entry that ends the game leaves the rest unrun.
void RunGlobalInitialisation()
{
    GlobalInitCodes().clear();
    for (int32_t index : GameData.globalInitCodes) {
        if (PendingRoomCode == RoomCode_End) return;
        GlobalInitCodes().push_back(std::make_unique<CCode>(index, 0));
        Code_Execute(GlobalInitCodes().back().get(), GlobalObject, GlobalObject);
    }
}

void SetPendingText(const char* text) { RValueSetString(&ScriptErrors.pendingText, text); }

const char* PendingText()
{
    const RValue& pending = ScriptErrors.pendingText;
    return RValueKind(&pending) == ValueKind_String && pending.text && pending.text->text ? pending.text->text : "";
}

}  // namespace

// A code index from the data file selects a function of the compiled table only when it lies
// inside the table.
bool CScript::Prepare()
{
    if (Code_NativeMode()) {
        const int32_t index = codeIndex & CodeIndexMask;
        compiledEntry = LinkFunction_Get(index);
        if (compiledEntry) return true;
        char message[128];
        std::snprintf(message, sizeof message, "code index %d out of range (%d functions)", index, CurrentGameLink->functionCount);
        SetPendingText(message);
        return false;
    }
    if (!GameData.hasCode) return false;
    delete code;
    code = new CCode(codeIndex, 0);
    return true;
}

bool Script_Prepare()
{
    NativeFunction_GetPrototype();
    for (int32_t i = 0; i < scriptCount; ++i) {
        if (!scripts[i] || scripts[i]->Prepare()) continue;
        const std::string error =
            std::string("COMPILATION ERROR in Script: ") + (scriptNames[i] ? scriptNames[i] : "") + "\n" + PendingText();
        ScriptErrorText(error.c_str());
        return false;
    }
    RunGlobalInitialisation();
    return true;
}

int32_t Script_GlobalInitCount() { return static_cast<int32_t>(GlobalInitCodes().size()); }

void Script_FreeGlobalInitCodes() { GlobalInitCodes().clear(); }
