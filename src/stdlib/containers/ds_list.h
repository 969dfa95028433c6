// CDS_List: the growable ordered array of values behind every ds_list handle, and the list the
// runtime fills directly (collision queries, JSON, extensions). Elements occupy slots 0..count-1;
// slots beyond keep what the last operation left there (real 0 in never-used storage and after a
// delete, undefined after a clear). Elements may carry the nested-container marks; clearing the
// list destroys what they name (ds_nested_destroy.h).
#pragma once

#include "stdlib/containers/ds_gc_proxy.h"

#include <cstdint>

class DsNestedDestroy;

class CDS_List {
public:
    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const RValue* value);
    // 0 <= position <= count; any other position does nothing.
    void Insert(int32_t position, const RValue* value);
    // Grows the list to reach the position; `previous` (may be null) receives the slot's content.
    // A negative position is a script error, and one the list cannot reach is out of memory.
    RValue* Set(int32_t position, const RValue* value, RValue* previous);
    void Replace(int32_t position, const RValue* value);
    void Delete(int32_t position);
    int32_t FindIndex(const RValue* value) const;
    RValue* GetItem(int32_t position);
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    void Clear();
    // A copy of the source, marks included; null clears.
    void Assign(const CDS_List* source);
    void Sort(bool ascending);
    void Shuffle();

    // The text form: a new managed text (null when the text cannot be made), and its reading.
    char* Write() const;
    bool Read(const char* text, bool legacy);

    void MarkValues() const;
    // Walks the elements through a nested-destroy pass, releases them and empties the list.
    void ReleaseElements(DsNestedDestroy* pass);

    int32_t count = 0;
    int32_t capacity = 0;
    RValue* items = nullptr;
    uint32_t stamp = 0;
    DS_GCProxy* proxy = nullptr;

private:
    bool Reserve(int64_t slots);
    bool Store(RValue* slot, const RValue* value);
};

// A new list in the lowest free list handle; -1 when the table cannot grow.
int32_t DsList_Create();
// The list of a valid handle; an invalid one raises the data-structure error and gives null.
CDS_List* DsList_FromIndex(int32_t handle);
// Destroys a valid list with the nested-destroy rule and frees its handle; false for an invalid
// handle (the builtins decide what to report).
bool DsList_Destroy(int32_t handle);
