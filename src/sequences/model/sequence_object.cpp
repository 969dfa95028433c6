/*
 * Keeps the change stamps of sequence objects, their freeing and the shared text and number
 * helpers. MarkChanged stamps an object and moves the global counter; HasChangedSince sees the
 * moved counter, refreshes the object's stamp once and compares it with the caller's.
 */
#include "sequences/model/sequence_object.h"

#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"

#include <cmath>
#include <limits>

int64_t g_SequenceChangeCounter = 1;

CSequenceBaseClass::CSequenceBaseClass()
{
    GcRegisterObject(this);
    validatedStamp = modifiedStamp = g_SequenceChangeCounter++;
}

void CSequenceBaseClass::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void CSequenceBaseClass::FreeOnThread(bool keepMap, DeferralList* list)
{
    // PrepareFree is left out here; for a track it edits the shared curve and track tables.
    FreeMembers(keepMap, list);
    delete this;
}

bool CSequenceBaseClass::HasChangedSince(int64_t stamp)
{
    if (validatedStamp < g_SequenceChangeCounter) {
        UpdateChangeStamp();
        validatedStamp = g_SequenceChangeCounter;
    }
    return stamp < modifiedStamp;
}

int64_t CSequenceBaseClass::MarkChanged()
{
    // The stamp is taken before the counter grows: at 7 the object gets 7 and the counter 8, so
    // whatever was validated at 7 is checked again.
    modifiedStamp = g_SequenceChangeCounter;
    return ++g_SequenceChangeCounter;
}

void CSequenceBaseClass::BecomeScriptClass(SequenceScriptClass& scriptClass)
{
    InitNativeClass(&scriptClass.prototype, scriptClass.name, scriptClass.prototypeName, scriptClass.accessors,
        scriptClass.accessorCount);
}

void SequenceText_Set(char*& field, const char* text)
{
    // Copying before freeing lets text point into the old field.
    char* copy = text != nullptr ? MemoryManager_StrDup(text) : nullptr;
    MemoryManager_Free(field);
    field = copy;
}

void SequenceText_Free(char*& field)
{
    MemoryManager_Free(field);
    field = nullptr;
}

uint32_t SequenceColour_FromNumber(double value)
{
    // Written as a negated test so that NaN fails it too.
    if (!(std::fabs(value) < 9.2e18)) return 0;
    return uint32_t(uint64_t(int64_t(value)));
}

uint32_t SequenceColour_ComponentByte(double component)
{
    const int32_t byte = SequenceFloat_ToInt32(component * 255.0);
    return uint32_t(byte < 0 ? 0 : byte > 255 ? 255 : byte);
}

int32_t SequenceFloat_ToInt32(double value)
{
    if (std::isnan(value)) return 0;
    if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}
