/*
 * Keeps code objects in a growing table whose slot number is the entry's position; freeing deletes
 * them and restarts numbering at 0.
 */
#include "script/instances/instance_code.h"

#include "script/code/code.h"

#include <vector>

namespace {

std::vector<CCode*>& Slots()
{
    // Never deleted, so the table outlives static destruction.
    static std::vector<CCode*>* slots = new std::vector<CCode*>();
    return *slots;
}

}  // namespace

int32_t Code_RegisterInstanceCode(int32_t codeIndex, int32_t kind)
{
    Slots().push_back(codeIndex == -1 ? nullptr : new CCode(codeIndex, uint8_t(kind)));
    return int32_t(Slots().size() - 1);
}

CCode* Code_GetByIndex(int32_t slot)
{
    if (slot < 0 || size_t(slot) >= Slots().size()) return nullptr;
    return Slots()[size_t(slot)];
}

void Code_FreeInstanceCodes()
{
    for (CCode* code : Slots()) delete code;
    Slots().clear();
}
