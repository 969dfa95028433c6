// The script table's life: built from the SCPT chunk through the bounded reader, and freed.
#include "script/code/script.h"

#include "core/consoles/console.h"
#include "core/data_image/data_image_reader.h"
#include "core/data_image/game_data.h"
#include "core/memory/memory_manager.h"
#include "script/code/code.h"
#include "script/code/compiled_values.h"
#include "script/code/game_link.h"

namespace {

constexpr uint64_t RecordSize = 8;  // {u32 name offset; u32 code index}

// Deleting an entry left null does nothing. The pointers and the count are reset together, so
// Script_Get answers null for every index afterwards and Script_Init finds nothing to empty.
void FreeTable()
{
    for (int32_t i = 0; i < scriptCount; ++i) {
        delete scripts[i];
        MemoryManager_Free(scriptNames[i]);
    }
    MemoryManager_Free(scripts);
    MemoryManager_Free(scriptNames);
    scripts = nullptr;
    scriptNames = nullptr;
    scriptCount = 0;
}

}  // namespace

void Script_Init()
{
    if (!scripts) return;
    ErrorConsolePrintf("Script_Init called with Script_Main_number %d\n", scriptCount);
    FreeTable();
}

void Script_Load(const DataImageReader& reader)
{
    const uint32_t list = reader.Chunk().data;
    const uint32_t count = reader.Count(list, 4, "count");
    // Widening the count makes the product 64-bit, so a large count cannot wrap the size.
    scripts = static_cast<CScript**>(MM_Alloc(sizeof(CScript*) * uint64_t{count}, true));
    scriptNames = static_cast<char**>(MM_Alloc(sizeof(char*) * uint64_t{count}, true));
    scriptCount = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = reader.U32(list + 4 + 4 * i, "script");
        // The slot is skipped, not closed up: later scripts keep their index, and with it their
        // id.
        if (record == 0) continue;
        CScript* script = new CScript();
        // Stored before its record is read: if a read throws, the table already owns the script
        // and FreeTable deletes it.
        scripts[i] = script;
        script->LoadFromRecord(reader, reader.RecordRef(list + 4 + 4 * i, RecordSize, "script"));
        if (script->name) scriptNames[i] = MemoryManager_StrDup(script->name);
    }
}

void CScript::LoadFromRecord(const DataImageReader& reader, uint32_t record)
{
    name = reader.OptionalText(record, "name");
    delete code;
    code = nullptr;
    compiledEntry = nullptr;
    statics = nullptr;
    codeIndex = 0;
    // In a game with neither bytecode nor compiled code the index stays 0 and the field is not
    // read.
    if (GameData.hasCode || Code_NativeMode()) codeIndex = reader.I32(record + 4, "code index");
}

void Script_Free()
{
    // The counts are printed first, since both are 0 once the frees below have run.
    ErrorConsolePrintf("Script_Free called with %d and global %d\n", scriptCount, Script_GlobalInitCount());
    FreeTable();
    Script_FreeGlobalInitCodes();
    // The function-to-script map would otherwise hand out the freed scripts to the next game.
    CompiledValues_Forget();
}
