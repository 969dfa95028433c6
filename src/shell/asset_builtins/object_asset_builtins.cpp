// The object builtins: queries and setters of object definitions, re-parenting, adding and
// deleting objects and clearing their events at run time. Setters change the definition only;
// instances keep what they took from it. A missing object gives the query's default and changes
// nothing.
#include "core/builtins/builtin_arguments.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "script/instances/object_table.h"
#include "shell/asset_builtins/resource_builtins.h"
#include "shell/objects/object_lists.h"

namespace {

// Null when the object has no definition. Callers test it themselves or pass it to SetObjectFlag,
// which does.
CObjectDef* ArgObject(const RValue* args, int32_t i) { return ObjectHash_Find(ArgInt32(args, i)); }

double Truth(bool value) { return value ? 1 : 0; }

// Accepts null, so the setters can pass a lookup straight in and a missing object is ignored in
// this one place.
void SetObjectFlag(CObjectDef* definition, uint32_t flag, bool on)
{
    if (definition == nullptr) return;
    // Touches just the given bit. With flags 5 and flag 4, switching off gives 1 and switching on
    // leaves 5.
    definition->flags = on ? definition->flags | flag : definition->flags & ~flag;
}

void F_ObjectExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(Truth(Object_IndexValid(ArgInt32(args, 0))));
}

void F_ObjectGetName(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetString(&result, Object_GetName(ArgInt32(args, 0)));
}

void F_ObjectGetSprite(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CObjectDef* definition = ArgObject(args, 0);
    // A missing object and an object whose sprite field is -1 give the same answer; object_exists
    // tells them apart.
    result = RValue_Real(definition != nullptr ? definition->spriteIndex : -1);
}

void F_ObjectGetSolid(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CObjectDef* definition = ArgObject(args, 0);
    // Masking gives the flag's own bit value, not 1. The && reduces it to a bool first, so scripts
    // see exactly 0 or 1.
    result = RValue_Real(Truth(definition != nullptr && (definition->flags & ObjectFlag_Solid)));
}

void F_ObjectGetVisible(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CObjectDef* definition = ArgObject(args, 0);
    result = RValue_Real(Truth(definition != nullptr && (definition->flags & ObjectFlag_Visible)));
}

void F_ObjectGetPersistent(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CObjectDef* definition = ArgObject(args, 0);
    result = RValue_Real(Truth(definition != nullptr && (definition->flags & ObjectFlag_Persistent)));
}

void F_ObjectGetMask(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CObjectDef* definition = ArgObject(args, 0);
    result = RValue_Real(definition != nullptr ? definition->maskIndex : -1);
}

void F_ObjectGetParent(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CObjectDef* definition = ArgObject(args, 0);
    result = RValue_Real(definition != nullptr ? definition->parentIndex : -1);
}

void F_ObjectGetPhysics(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CObjectDef* definition = ArgObject(args, 0);
    // Physics use is a field of its own and not one of the flag bits, so SetObjectFlag does not
    // reach it.
    result = RValue_Real(Truth(definition != nullptr && definition->usesPhysics));
}

// The object itself is not compared; the walk ends where a parent has no definition.
void F_ObjectIsAncestor(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CObjectDef* definition = ArgObject(args, 0);
    const int32_t ancestor = ArgInt32(args, 1);
    // The descendant comes first. If B is a child of A, then (B, A) gives 1, while (A, B) and (A,
    // A) give 0.
    result = RValue_Real(Truth(definition != nullptr && definition->IsDescendantOf(ancestor)));
}

void F_ObjectSetSprite(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CObjectDef* definition = ArgObject(args, 0);
    const int32_t sprite = ArgInt32(args, 1);
    // The index is stored as given, without a lookup in the sprite table, so -1 can be set as
    // well.
    if (definition != nullptr) definition->spriteIndex = sprite;
}

void F_ObjectSetSolid(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetObjectFlag(ArgObject(args, 0), ObjectFlag_Solid, ArgBool(args, 1));
}

void F_ObjectSetVisible(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetObjectFlag(ArgObject(args, 0), ObjectFlag_Visible, ArgBool(args, 1));
}

void F_ObjectSetPersistent(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetObjectFlag(ArgObject(args, 0), ObjectFlag_Persistent, ArgBool(args, 1));
}

void F_ObjectSetMask(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CObjectDef* definition = ArgObject(args, 0);
    const int32_t mask = ArgInt32(args, 1);
    // The mask has its own field beside the sprite, so changing one leaves the other alone.
    if (definition != nullptr) definition->maskIndex = mask;
}

// The whole hierarchy follows the new parent (children, ancestors' instance lists, inherited and
// widened events), so dispatch and `with` see the change at once; a refused parent changes nothing.
void F_ObjectSetParent(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t object = ArgInt32(args, 0);
    const int32_t parent = ArgInt32(args, 1);
    CObjectDef* definition = ObjectHash_Find(object);
    // An object made its own parent is dropped here without a message. It needs this separate test
    // because the cycle check below does not compare an object with itself.
    if (parent == object || definition == nullptr) return;
    // A negative parent means no parent. There is nothing to look up and no cycle to form, so both
    // checks are skipped.
    if (parent >= 0) {
        const CObjectDef* parentDefinition = ObjectHash_Find(parent);
        if (parentDefinition == nullptr) return ScriptError("Setting a non-existing parent.");
        // Looks upward from the new parent for the object being moved. If B is a child of A and C
        // a child of B, giving A the parent C is refused, since C already descends from A; a loop
        // would leave upward walks without an end.
        if (parentDefinition->IsDescendantOf(object)) return ScriptError("Creating a cycle in the parent relation.");
    }
    // Reached only once all refusals are past, so a rejected call leaves no half-made change.
    Object_SetParent(definition, parent);
    // Must follow the parent change, because the lists are worked out from the hierarchy as it
    // stands at this moment.
    ObjectLists_Rebuild();
}

void F_ObjectAdd(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(Object_Add()); }

void F_ObjectDelete(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t object = ArgInt32(args, 0);
    result = RValue_Real(0);
    // The short circuit keeps Object_Delete from being called with an invalid index. If
    // Object_Delete itself refuses, the script gets the same message and the same 0.
    if (!Object_IndexValid(object) || !Object_Delete(object)) return ScriptError("Trying to delete non-existing object.");
    result = RValue_Real(1);
}

// The event stays in the map; only the per-event object lists are worked out again.
void F_ObjectEventClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CObjectDef* definition = ArgObject(args, 0);
    const int32_t type = ArgInt32(args, 1);
    const int32_t subtype = ArgInt32(args, 2);
    // The rebuild covers more than this one object, so it is skipped when the definition has no
    // event of that type and subtype.
    if (definition != nullptr && definition->FindOwnEvent(type, subtype) != nullptr) ObjectLists_Rebuild();
}

// Takes its four arguments without reading them; the console line is its only effect and no result
// is assigned.
void F_ObjectEventAdd(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    DebugConsolePrintf("object_event_add :: deprecated function\n");
}

// The handlers leave argc unnamed and index args directly, so a row's number must cover the
// highest position read. object_event_clear reads positions 0 to 2 and is listed with 3; raise the
// number when a handler starts to read another argument.
constexpr ResourceBuiltin ObjectAssetRows[] = {
    {"object_exists", F_ObjectExists, 1, false},
    {"object_get_name", F_ObjectGetName, 1, false},
    {"object_get_sprite", F_ObjectGetSprite, 1, false},
    {"object_get_solid", F_ObjectGetSolid, 1, false},
    {"object_get_visible", F_ObjectGetVisible, 1, false},
    {"object_get_persistent", F_ObjectGetPersistent, 1, false},
    {"object_get_mask", F_ObjectGetMask, 1, false},
    {"object_get_parent", F_ObjectGetParent, 1, false},
    {"object_get_physics", F_ObjectGetPhysics, 1, false},
    {"object_is_ancestor", F_ObjectIsAncestor, 2, false},
    {"object_set_sprite", F_ObjectSetSprite, 2, false},
    {"object_set_solid", F_ObjectSetSolid, 2, false},
    {"object_set_visible", F_ObjectSetVisible, 2, false},
    {"object_set_persistent", F_ObjectSetPersistent, 2, false},
    {"object_set_mask", F_ObjectSetMask, 2, false},
    {"object_set_parent", F_ObjectSetParent, 2, false},
    {"object_add", F_ObjectAdd, 0, false},
    {"object_delete", F_ObjectDelete, 1, false},
    {"object_event_clear", F_ObjectEventClear, 3, false},
    {"object_event_add", F_ObjectEventAdd, 4, false},
};

}  // namespace

// The rows sit in the unnamed namespace and cannot be named from outside, so this constant is the
// way to reach them.
const ResourceRows ObjectBuiltins = ObjectAssetRows;
