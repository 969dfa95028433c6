#include "platform/system/critical_section.h"

#include <cstdlib>
#include <new>

// Sections live in the C heap, not the memory manager, because the manager itself needs one.
CriticalSection* CriticalSectionCreate(const char*)
{
    void* block = std::malloc(sizeof(CriticalSection));
    return block ? new (block) CriticalSection() : nullptr;
}

bool CriticalSectionInit(CriticalSection** handle, const char* name)
{
    *handle = CriticalSectionCreate(name);
    return *handle != nullptr;
}

bool CriticalSectionEnter(CriticalSection* section)
{
    pthread_mutex_lock(&section->mutex);
    return true;
}

void CriticalSectionLeave(CriticalSection* section)
{
    pthread_mutex_unlock(&section->mutex);
}

void CriticalSectionDelete(CriticalSection* section)
{
    if (!section) return;
    pthread_mutex_destroy(&section->mutex);
    std::free(section);
}
