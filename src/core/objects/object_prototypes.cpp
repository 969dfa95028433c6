/*
 * Builds the prototypes that objects of one sort share, and renders structs and methods as text.
 * Each prototype is made the first time it is asked for, stored through its holder and registered
 * as a root; later requests return the stored object. Plain structs and native class instances are
 * then linked to theirs, with a write barrier after the link. The "toString" members placed on
 * these prototypes lead back to the text functions here, which walk the same prototype chain.
 */
#include "core/objects/object_prototypes.h"

#include "core/builtins/builtin_function_table.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/method_call.h"
#include "core/methods/property_accessor.h"
#include "core/methods/script_ref.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/struct_text.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "core/values/value_text.h"

namespace {

// Null until first use. The collector is given the address of each holder, so a holder must
// outlive the call that fills it, as these statics do.
KWObjectBase* objectPrototype;
KWObjectBase* methodPrototype;
KWObjectBase* nativeFunctionPrototype;
KWObjectBase* instancePrototype;

void F_MethodToText(RValue& result, KWObjectBase* self, KWObjectBase*, int32_t, RValue*)
{
    // The kind test guards the downcast: a self that is null or another kind of object yields the
    // plain word "function".
    if (self && self->IsMethod()) {
        Method_ToText(&result, static_cast<CScriptRef*>(self));
    } else {
        RValueSetString(&result, "function");
    }
}

}  // namespace

// A shared prototype: a plain struct without prototype whose "toString" is a native function. The
// holder is filled before "toString" is made, because making a method needs "[[Method]]" itself.
KWObjectBase* Prototype_BuildShared(KWObjectBase** holder, const char* name, BuiltinFn toString)
{
    KWObjectBase* prototype = KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false);
    // Only the pointer is kept, and a root lives on, so the name must be storage that is never
    // freed, such as a literal.
    prototype->className = name;
    *holder = prototype;
    // Rooted before "toString" is made, because that allocates another object while nothing else
    // may refer to this one.
    GcAddRoot(prototype);
    GcRegisterRootHolder(holder);
    if (toString) {
        KWObjectBase::AddObjectMember(prototype, "toString", JS_CreateNativeFunction(toString, 0), MemberFlags_Hidden);
    }
    prototype->getOwnPropertyHook = DefaultGetOwnProperty;
    return prototype;
}

void F_StructToText(RValue& result, KWObjectBase* self, KWObjectBase*, int32_t, RValue*)
{
    ScopedTextBuffer text;
    Struct_ToText(&text.buffer, self);
    RValueSetString(&result, text.buffer.data);
}

// The "[[Object]]" prototype does not pass through here itself, so its own prototype stays null
// and the chain of a plain struct ends there.
void AttachObjectPrototype(KWObjectBase* object)
{
    InstallDefaultPropertyHooks(object);
    object->className = "Object";
    if (!objectPrototype) Prototype_BuildShared(&objectPrototype, "[[Object]]", F_StructToText);
    object->SetPrototype(objectPrototype);
    GcWriteBarrier(object, objectPrototype);
}

KWObjectBase* Method_GetPrototype()
{
    return methodPrototype ? methodPrototype : Prototype_BuildShared(&methodPrototype, "[[Method]]", F_MethodToText);
}

KWObjectBase* NativeFunction_GetPrototype()
{
    if (nativeFunctionPrototype) return nativeFunctionPrototype;
    KWObjectBase* prototype = Prototype_BuildShared(&nativeFunctionPrototype, "[[Method]]", F_MethodToText);
    prototype->objectFlags |= ObjectFlag_Extensible;
    return prototype;
}

// Passing no "toString" leaves this prototype without members when it is built.
KWObjectBase* Instance_GetPrototype()
{
    return instancePrototype ? instancePrototype : Prototype_BuildShared(&instancePrototype, "[[Instance]]", nullptr);
}

void KWObjectBase::InitNativeClass(KWObjectBase** holder, const char* name, const char* prototypeName,
                                   const NativeAccessorEntry* accessors, int32_t count)
{
    InstallDefaultPropertyHooks(this);
    className = name;
    // The accessor table and prototypeName are read only while the holder is empty. Later
    // instances reuse the stored prototype, so a different table passed with the same holder has
    // no effect.
    if (!*holder) {
        KWObjectBase* shared = Prototype_BuildShared(holder, prototypeName, F_StructToText);
        for (int32_t i = 0; i < count; ++i) {
            KWObjectBase* accessor = CreatePropertyAccessor(nullptr, accessors[i].getter, accessors[i].setter);
            // Flags of 0 leave out the MemberFlags_Hidden that "toString" carries.
            KWObjectBase::AddObjectMember(shared, accessors[i].name, accessor, 0);
        }
    }
    SetPrototype(*holder);
    GcWriteBarrier(this, prototype);
}

// Visits set variable slots as well as map members, but not the slot array. The struct's own
// members come first, then those of each prototype in chain order.
void Struct_ToText(TextBuffer* output, KWObjectBase* object)
{
    ValueTextContainer scope(object);
    TextBuffer_Append(output, "{ ");
    for (KWObjectBase* link = object; link; link = link->prototype) {
        if (link != object) TextBuffer_Append(output, ", ");
        // Starts afresh for each link, since the separator between two links has already been
        // written above.
        bool first = true;
        link->ForEachOwnMember([&](int32_t id, RValue* cell) {
            // ForEachOwnMember skips unset variable slots but passes on every live map cell, and a
            // new map cell can still be unset.
            if (cell->kind == ValueKind_Unset || IsHiddenMemberKey(link, id)) return;
            if (!first) TextBuffer_Append(output, ", ");
            first = false;
            // Receives the struct being rendered, not the link that holds the member, even for an
            // inherited one.
            StructText_AppendMember(output, object, id, cell);
        });
    }
    TextBuffer_Append(output, " }");
}
