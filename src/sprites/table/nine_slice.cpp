/*
 * Lets scripts read and write a sprite's nine-slice settings through a table of native accessors,
 * and fits those settings into the garbage collector. A getter finds the array index in its first
 * argument; a setter finds the value first and the index second. Writes that change the geometry
 * only mark the cache dirty, and the next tiled draw rebuilds it. The sprite's proxy passes the
 * collector's marking on to the settings until it is detached.
 */
#include "sprites/table/nine_slice.h"

#include "core/arrays/array_results.h"
#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/values/value_conversion.h"
#include "core/memory/memory_manager.h"
#include "sprites/table/sprite.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr char NotAnArray[] = "trying to index a property which is not an array";

// Shared by all settings objects: each constructor hands its address to InitNativeClass.
KWObjectBase* NineSlicePrototype = nullptr;

// The cast is unchecked, so the accessors must only be called on a CNineSliceData.
CNineSliceData* Settings(KWObjectBase* self) { return static_cast<CNineSliceData*>(self); }

// The index an accessor was called with; ArrayIndex_None for a plain property access.
int32_t IndexOf(const RValue* argument) { return int32_t(argument->i64); }

RValue* Answer(RValue* result, double number)
{
    *result = RValue_Real(number);
    return result;
}

// The member pointer is a template argument, so one body yields a separate function for each inset
// in the accessor table.
template <int32_t CNineSliceData::*Inset>
RValue* GetInset(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (IndexOf(args[0]) != ArrayIndex_None) {
        ScriptError("%s", NotAnArray);
        return result;
    }
    return Answer(result, Settings(self)->*Inset);
}

template <int32_t CNineSliceData::*Inset>
RValue* SetInset(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (IndexOf(args[1]) != ArrayIndex_None) {
        ScriptError("%s", NotAnArray);
        return result;
    }
    Settings(self)->*Inset = RValueToInt32(args[0]);
    // The cache key holds size, sprite and frame but no insets, so without this the old cut would
    // still be drawn.
    Settings(self)->cache.dirty = true;
    return result;
}

RValue* GetEnabled(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (IndexOf(args[0]) != ArrayIndex_None) {
        ScriptError("%s", NotAnArray);
        return result;
    }
    return Answer(result, Settings(self)->enabled ? 1.0 : 0.0);
}

RValue* SetEnabled(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (IndexOf(args[1]) != ArrayIndex_None) {
        ScriptError("%s", NotAnArray);
        return result;
    }
    // The cache stays valid here, because building the geometry never reads this flag.
    Settings(self)->enabled = RValueToBool(args[0]);
    return result;
}

bool ModeIndexValid(int32_t index)
{
    // The unsigned cast catches negatives too: -1 becomes 4294967295 and is refused just like 5.
    if (uint32_t(index) < NineSliceTileModes) return true;
    ScriptError("trying to access index %d from an array with %d elements", index, int32_t(NineSliceTileModes));
    return false;
}

RValue* GetTileModes(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    const int32_t* modes = Settings(self)->tileModes;
    const int32_t index = IndexOf(args[0]);
    if (index == ArrayIndex_None) {
        // The array is filled with the current values, so it does not follow later changes to the
        // settings.
        CreateArray(result, int32_t(NineSliceTileModes), double(modes[0]), double(modes[1]), double(modes[2]),
            double(modes[3]), double(modes[4]));
        return result;
    }
    if (!ModeIndexValid(index)) return result;
    return Answer(result, modes[index]);
}

void SetAllTileModes(CNineSliceData* settings, const RValue* value)
{
    // A value that is no array is ignored without an error, leaving modes and cache as they were.
    if (RValueKind(value) != ValueKind_Array || value->array == nullptr) return;
    const RefDynamicArrayOfRValue* array = value->array;
    // An empty array passes this test even with null elements and gets the size error below
    // instead.
    if (array->length > 0 && array->elements == nullptr) {
        ScriptError("Invalid array passed to tilemode property");
        return;
    }
    if (array->length < int32_t(NineSliceTileModes)) {
        ScriptError("Array passed to tilemode property is too small - should have %d elements",
            int32_t(NineSliceTileModes));
        return;
    }
    // Elements past the fifth are ignored. A mode of 5 or -1 is reported and stored as stretch,
    // and the loop carries on.
    for (uint32_t i = 0; i < NineSliceTileModes; ++i) {
        int32_t mode = RValueToInt32(&array->elements[i]);
        if (uint32_t(mode) > NineSliceTile_Hidden) {
            DebugConsolePrintf("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                mode);
            mode = NineSliceTile_Stretch;
        }
        settings->tileModes[i] = mode;
        settings->cache.dirty = true;
    }
}

RValue* SetTileModes(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    const int32_t index = IndexOf(args[1]);
    if (index == ArrayIndex_None) {
        SetAllTileModes(Settings(self), args[0]);
        return result;
    }
    if (!ModeIndexValid(index)) return result;
    Settings(self)->tileModes[index] = RValueToInt32(args[0]);
    Settings(self)->cache.dirty = true;
    return result;
}

const NativeAccessorEntry Accessors[] = {
    {"left", GetInset<&CNineSliceData::left>, SetInset<&CNineSliceData::left>},
    {"top", GetInset<&CNineSliceData::top>, SetInset<&CNineSliceData::top>},
    {"right", GetInset<&CNineSliceData::right>, SetInset<&CNineSliceData::right>},
    {"bottom", GetInset<&CNineSliceData::bottom>, SetInset<&CNineSliceData::bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileModes, SetTileModes},
};

}  // namespace

CNineSliceData::CNineSliceData()
{
    objectKind = ObjectKind_NineSlice;
    GcRegisterObject(this);
    InitNativeClass(&NineSlicePrototype, "NineSlice", "NineSlicePrototype", Accessors, int32_t(std::size(Accessors)));
}

CNineSliceData::~CNineSliceData()
{
    // Append grows both buffers with MM_Realloc, so they go back to the memory manager, not to
    // delete.
    MemoryManager_Free(cache.positions);
    MemoryManager_Free(cache.textureCoordinates);
}

void CNineSliceData::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

// Unlike Free, this skips PrepareFree and hands the caller's deferral list to FreeMembers.
void CNineSliceData::FreeOnThread(bool keepMap, DeferralList* list)
{
    FreeMembers(keepMap, list);
    delete this;
}

// The cached geometry is not copied: each object frees its own buffers, so sharing the pointers
// would free them twice.
void CNineSliceData::CopySettings(const CNineSliceData& other)
{
    left = other.left, top = other.top, right = other.right, bottom = other.bottom;
    enabled = other.enabled;
    std::copy_n(other.tileModes, NineSliceTileModes, tileModes);
    cache.dirty = true;
}

Sprite_GCProxy::Sprite_GCProxy(CSprite* owner) : sprite(owner)
{
    objectKind = ObjectKind_Container;
    GcRegisterObject(this);
    GcAddRoot(this);
}

bool Sprite_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    const bool marked = KWObjectBase::Mark(bitmap, bitCount);
    // The settings are looked up at each marking, so the sprite can gain or replace them without
    // telling the proxy.
    if (marked && sprite != nullptr && sprite->nineSlice != nullptr) sprite->nineSlice->Mark(bitmap, bitCount);
    return marked;
}

void Sprite_GCProxy::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void Sprite_GCProxy::FreeOnThread(bool keepMap, DeferralList* list)
{
    FreeMembers(keepMap, list);
    delete this;
}

void Sprite_GCProxy::Detach()
{
    // Cleared so that a marking before the proxy is freed no longer reads the sprite, which may be
    // gone by then.
    sprite = nullptr;
    GcRemoveRoot(this);
}
