#include "rooms/rooms/background.h"

#include "core/memory/memory_manager.h"

#include <cstring>
#include <vector>

namespace {

struct BackgroundTable {
    std::vector<CBackground*> backgrounds;
    std::vector<char*> names;
};

// Made on first use and never freed, so that no static destructor runs after the memory manager.
BackgroundTable& Table()
{
    static BackgroundTable* table = new BackgroundTable();
    return *table;
}

}  // namespace

void Background_SetSlot(int32_t index, CBackground* background, const char* name)
{
    BackgroundTable& table = Table();
    if (size_t(index) >= table.backgrounds.size()) {
        table.backgrounds.resize(size_t(index) + 1, nullptr);
        table.names.resize(size_t(index) + 1, nullptr);
    }
    if (table.backgrounds[size_t(index)] != background) delete table.backgrounds[size_t(index)];
    table.backgrounds[size_t(index)] = background;
    MemoryManager_Free(table.names[size_t(index)]);
    table.names[size_t(index)] = name != nullptr ? MemoryManager_StrDup(name) : nullptr;
}

void Background_FreeAll()
{
    BackgroundTable& table = Table();
    for (CBackground* background : table.backgrounds) delete background;
    for (char* name : table.names) MemoryManager_Free(name);
    table.backgrounds.clear();
    table.names.clear();
}

void Background_Shutdown() { Background_FreeAll(); }

CBackground* Background_GetByIndex(int32_t index)
{
    const BackgroundTable& table = Table();
    return index >= 0 && size_t(index) < table.backgrounds.size() ? table.backgrounds[size_t(index)] : nullptr;
}

bool Background_IndexValid(int32_t index) { return Background_GetByIndex(index) != nullptr; }

const char* Background_GetName(int32_t index)
{
    if (Background_GetByIndex(index) == nullptr || Table().names[size_t(index)] == nullptr) return "<undefined>";
    return Table().names[size_t(index)];
}

int32_t Background_Find(const char* name)
{
    const BackgroundTable& table = Table();
    for (size_t i = 0; i < table.backgrounds.size(); ++i) {
        if (table.backgrounds[i] != nullptr && table.names[i] != nullptr && std::strcmp(table.names[i], name) == 0)
            return int32_t(i);
    }
    return -1;
}
