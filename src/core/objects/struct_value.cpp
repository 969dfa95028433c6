/*
 * Lets native code build and read structs held in script values. Struct_Create makes the object,
 * the adders write members by name, and the readers look one up or list the names. Adders and
 * readers reach the object through ObjectOf, whose null answer turns an add into a no-op and a
 * read into an empty result.
 */
#include "core/objects/struct_value.h"

#include "core/objects/kw_object_base.h"
#include "core/objects/object_prototypes.h"
#include "core/objects/struct_text.h"
#include "core/objects/variable_names.h"
#include "core/values/value.h"

namespace {

KWObjectBase* ObjectOf(RValue* value)
{
    return value != nullptr && RValueKind(value) == ValueKind_Object ? value->object : nullptr;
}

}  // namespace

void Struct_Create(RValue* out)
{
    KWObjectBase* object = KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false);
    AttachObjectPrototype(object);
    out->object = object;
    out->flags = 0;
    out->kind = ValueKind_Object;
}

void Struct_AddBool(RValue* object, const char* name, bool value)
{
    if (KWObjectBase* target = ObjectOf(object)) KWObjectBase::AddBoolMember(target, name, value ? 1 : 0, 0);
}

void Struct_AddReal(RValue* object, const char* name, double value)
{
    if (KWObjectBase* target = ObjectOf(object)) KWObjectBase::AddRealMember(target, name, value, 0);
}

// A double holds every int32_t exactly, so the widening loses nothing.
void Struct_AddInt32(RValue* object, const char* name, int32_t value) { Struct_AddReal(object, name, value); }

void Struct_AddInt64(RValue* object, const char* name, int64_t value)
{
    if (KWObjectBase* target = ObjectOf(object)) KWObjectBase::AddInt64Member(target, name, value, 0);
}

void Struct_AddValue(RValue* object, const char* name, const RValue* value)
{
    if (KWObjectBase* target = ObjectOf(object)) KWObjectBase::AddValueMember(target, name, value, 0);
}

void Struct_AddText(RValue* object, const char* name, const char* text)
{
    if (KWObjectBase* target = ObjectOf(object)) KWObjectBase::AddStringMember(target, name, text, 0);
}

RValue* Struct_FindMember(RValue* object, const char* name)
{
    KWObjectBase* target = ObjectOf(object);
    // This lookup does not register the name, so asking for an unknown one leaves the name tables
    // unchanged.
    const int32_t id = name != nullptr ? VarName_FindMemberId(name) : -1;
    if (target == nullptr || id < 0) return nullptr;
    RValue* cell = target->FindMapMember(id);
    // The cell is returned as found: an accessor comes back as itself, its getter not called.
    return cell != nullptr && cell->kind != ValueKind_Unset ? cell : nullptr;
}

int32_t Struct_GetMemberNames(RValue* object, const char** names, int32_t* count)
{
    const int32_t room = names != nullptr && count != nullptr ? *count : 0;
    int32_t total = 0;
    int32_t written = 0;
    KWObjectBase* target = ObjectOf(object);
    if (target != nullptr) {
        target->ForEachOwnMember([&](int32_t id, const RValue* cell) {
            if (RValueKind(cell) == ValueKind_Unset || IsHiddenMemberKey(target, id)) return;
            // Counting goes on once the array is full: with room for 2 and 5 visible members, two
            // names are written, *count becomes 2 and 5 is returned.
            if (written < room) names[written++] = VarName_GetName(id);
            ++total;
        });
    }
    if (count != nullptr) *count = written;
    return total;
}
