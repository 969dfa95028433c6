// The runner's one lock type: a recursive mutex, so the owning thread may enter again.
// A CriticalSection can be constant-initialised (constinit) for locks that must exist before
// main and outlive it, such as the memory manager's; the others are made with
// CriticalSectionCreate. The name is for readers of the code only.
#pragma once

#include <pthread.h>

struct CriticalSection {
    pthread_mutex_t mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

CriticalSection* CriticalSectionCreate(const char* name);
bool CriticalSectionInit(CriticalSection** handle, const char* name);
bool CriticalSectionEnter(CriticalSection* section);
void CriticalSectionLeave(CriticalSection* section);
void CriticalSectionDelete(CriticalSection* section);

// Holds a critical section for the guard's scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection* section) : section_(section) { CriticalSectionEnter(section_); }
    ~CriticalSectionLock() { CriticalSectionLeave(section_); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection* section_;
};
