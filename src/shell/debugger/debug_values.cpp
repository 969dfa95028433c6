/*
 * Turns live game state into reply bytes. Debug_WriteValue is the base that the other encoders
 * build on, and the member lists reserve a count, walk the members and patch in how many were
 * written. Layouts are positional, so a part that does not apply is sent as zeros, a zero count or
 * an unset or undefined value rather than dropped. Struct accessors and the bounding box are
 * handled differently on the dialog thread, which must neither run game code nor touch the
 * collision tree. DebugVariableLimit decides whether an instance variable goes by id or by name.
 */
#include "shell/debugger/debug_values.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/data_image/game_header.h"
#include "core/methods/property_accessor.h"
#include "core/objects/global_object.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "net/debugger/debug_packet.h"
#include "net/debugger/debugger_link.h"
#include "script/code/code.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/room_instance_lists.h"
#include "script/vm/vm_debugger_code.h"
#include "script/vm/vm_run.h"
#include "stdlib/containers/ds_handles.h"

#include <cstring>

// Until the game data reply moves it, variables from VariableId_InstanceBase on go by name, as no
// table of their names has been sent.
int32_t DebugVariableLimit = VariableId_InstanceBase;

namespace {

// How a number is put on the wire. Each format takes four bytes, so a table's block has a fixed
// size: the 20 fields of kMotion make 80 bytes.
enum class Field { F32, U32, S32 };

struct InstanceField {
    const char* name;
    Field format;
    // The array index handed to the getter. The tables below leave it at -1, as the direct read of
    // "layer" does.
    int32_t index = -1;
};

// The record's builtin variables, read through their getters, in the record's order.
constexpr InstanceField kMotion[] = {
    {"x", Field::F32}, {"y", Field::F32}, {"direction", Field::F32}, {"friction", Field::F32},
    {"gravity", Field::F32}, {"gravity_direction", Field::F32}, {"hspeed", Field::F32}, {"vspeed", Field::F32},
    {"speed", Field::F32}, {"xprevious", Field::F32}, {"yprevious", Field::F32},
    {"sprite_index", Field::U32}, {"image_alpha", Field::F32}, {"image_angle", Field::F32},
    {"image_blend", Field::U32}, {"image_index", Field::F32}, {"image_number", Field::U32},
    {"image_speed", Field::F32}, {"image_xscale", Field::F32}, {"image_yscale", Field::F32},
};
// Sent after the twelve alarms. The tables are separate because other data lies between their
// blocks, and the order of their rows is the wire order.
constexpr InstanceField kPathAndPlace[] = {
    {"path_index", Field::U32}, {"path_position", Field::F32}, {"path_positionprevious", Field::F32},
    {"path_endaction", Field::U32}, {"path_scale", Field::F32}, {"path_speed", Field::F32},
    {"path_orientation", Field::F32}, {"xstart", Field::F32}, {"ystart", Field::F32},
    {"persistent", Field::U32}, {"depth", Field::F32}, {"visible", Field::U32}, {"mask_index", Field::S32},
    {"solid", Field::U32},
};
constexpr InstanceField kSprite[] = {
    {"sprite_width", Field::F32}, {"sprite_height", Field::F32},
    {"sprite_xoffset", Field::F32}, {"sprite_yoffset", Field::F32},
};
// Sent as 18 zeros for an instance without a physics object, so the timeline block that follows
// keeps its place.
constexpr InstanceField kPhysics[] = {
    {"phy_active", Field::U32}, {"phy_fixed_rotation", Field::U32}, {"phy_angular_velocity", Field::F32},
    {"phy_linear_velocity_x", Field::F32}, {"phy_linear_velocity_y", Field::F32}, {"phy_speed_x", Field::F32},
    {"phy_speed_y", Field::F32}, {"phy_position_x", Field::F32}, {"phy_position_y", Field::F32},
    {"phy_rotation", Field::F32}, {"phy_bullet", Field::U32}, {"phy_com_x", Field::F32}, {"phy_com_y", Field::F32},
    {"phy_dynamic", Field::U32}, {"phy_kinematic", Field::U32}, {"phy_inertia", Field::F32},
    {"phy_mass", Field::F32}, {"phy_sleeping", Field::U32},
};
constexpr InstanceField kTimeline[] = {
    {"timeline_index", Field::U32}, {"timeline_running", Field::U32}, {"timeline_speed", Field::F32},
    {"timeline_position", Field::F32}, {"timeline_loop", Field::U32},
};

// Whole numbers pass through int64 because converting a negative double straight to an unsigned
// type is undefined. A path_index of -1 thus goes out as 0xFFFFFFFF.
void WriteNumber(DebugReply& out, Field format, double number)
{
    switch (format) {
    case Field::F32: out.F32(float(number)); return;
    case Field::U32: out.U32(uint32_t(int64_t(number))); return;
    case Field::S32: out.S32(int32_t(int64_t(number))); return;
    }
}

// A builtin's value as its getter answers it; 0 for a builtin the runner does not have.
double ReadBuiltin(CInstance* instance, const char* name, int32_t index)
{
    const int32_t id = Variable_FindBuiltin(name);
    RValue value{};
    if (id < 0 || !Variable_GetBuiltinDirect(instance, id, index, &value)) return 0;
    const double number = Debug_NumberOf(value);
    // The number is taken first, then whatever the getter left in the value, such as a counted
    // string, is released.
    RValueFree(&value);
    return number;
}

template <size_t N>
void WriteFields(DebugReply& out, CInstance* instance, const InstanceField (&fields)[N], bool zeros)
{
    // With `zeros` set no getter is called at all; the formats alone decide what is written.
    for (const InstanceField& field : fields)
        WriteNumber(out, field.format, zeros ? 0.0 : ReadBuiltin(instance, field.name, field.index));
}

// Members of a locals object or instance by id, in member-map order.
template <typename Write>
void WriteMembers(DebugReply& out, const KWObjectBase* object, Write write)
{
    // The callback must write nothing when it returns false: the count covers the members it
    // accepted, and stray bytes would shift what follows.
    const size_t countAt = out.ReserveU32();
    uint32_t count = 0;
    object->ForEachOwnMember([&](int32_t id, RValue* cell) {
        if (RValueKind(cell) == ValueKind_Unset) return;
        if (write(id, *cell)) ++count;
    });
    out.PatchU32(countAt, count);
}

// Slot cells from variable `first` on, listed as WriteMembers lists a locals object's slots.
void WriteSlotLocals(DebugReply& out, const RValue* cells, int32_t first, int32_t count)
{
    const size_t countAt = out.ReserveU32();
    uint32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (RValueKind(&cells[i]) == ValueKind_Unset) continue;
        // The id is rebuilt from the slot's position: with first 20, the cell at index 3 goes out
        // as variable 23.
        out.S32(first + i);
        Debug_WriteValue(out, cells[i]);
        ++written;
    }
    out.PatchU32(countAt, written);
}

// A struct member as a read through the struct gives it: an accessor answers through its getter,
// run as the debugger's code (undefined when it fails), since the game may be held anywhere in it.
// Other values read as they are stored. From the dialog thread, which must not run code, an
// accessor is sent as it is stored.
void WriteMemberAsRead(DebugReply& out, KWObjectBase* object, RValue* cell)
{
    if (!IsPropertyAccessor(cell) || Debugger_InDialogThread()) return Debug_WriteValue(out, *cell);
    RValue value{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    const bool ran = VM_RunDebuggerCode([&] {
        // The getter gets the struct that was asked about, not the prototype on which the cell was
        // found, so an inherited accessor reads that struct's own members.
        Array_GetValue(&value, cell, object, ArrayIndex_None, false, false);
        return true;
    });
    if (!ran) {
        // A getter that failed may have left a partial result. It is released and replaced by
        // undefined, so the free at the end has nothing left to release.
        RValueFree(&value);
        value.kind = ValueKind_Undefined;
    }
    Debug_WriteValue(out, value);
    RValueFree(&value);
}

bool IsMethodPrototype(const KWObjectBase* object)
{
    return object->className != nullptr && std::strcmp(object->className, "[[Method]]") == 0;
}

}  // namespace

double Debug_NumberOf(const RValue& value)
{
    switch (RValueKind(&value)) {
    case ValueKind_Number:
    case ValueKind_Bool: return value.real;
    case ValueKind_Int32: return value.i32;
    case ValueKind_Int64: return double(value.i64);
    // The low 32 bits are read as a signed index and the upper ones dropped: 0x0000000100000007
    // gives 7, and a low word of 0xFFFFFFFF gives -1.
    case ValueKind_Ref: return int32_t(uint32_t(value.i64));
    default: return 0;
    }
}

void Debug_WriteValue(DebugReply& out, const RValue& value)
{
    out.U32(value.kind);
    // The top four bits of the kind word are sent but do not affect the layout. Kinds without a
    // case, such as undefined and unset, consist of the kind word alone.
    switch (value.kind & 0x0FFFFFFF) {
    case ValueKind_Number:
    case ValueKind_Bool: out.F64(value.real); return;
    case ValueKind_String: {
        const char* text = RValueStringText(&value);
        out.String(text != nullptr ? text : "<null>");
        return;
    }
    case ValueKind_Array:
    case ValueKind_Ptr:
    case ValueKind_Int64:
    case ValueKind_Ref: out.U64(uint64_t(value.i64)); return;
    case ValueKind_Object:
        // The address identifies the object in a later struct or array query, which looks it up
        // again before using it.
        out.U64(reinterpret_cast<uint64_t>(value.object));
        out.S32(value.object != nullptr ? value.object->objectKind : 0);
        return;
    case ValueKind_Int32: out.S32(value.i32); return;
    default: return;
    }
}

// Writes the fixed blocks first and the variable-length member list last. The blocks carry no
// names or tags, so adding, removing or moving one changes the meaning of everything behind it.
void Debug_WriteInstance(DebugReply& out, CInstance* instance)
{
    out.U32(uint32_t(instance->id));
    out.U32(uint32_t(instance->objectIndex));
    WriteFields(out, instance, kMotion, false);
    for (int32_t alarm = 0; alarm < 12; ++alarm) out.U32(uint32_t(instance->GetAlarm(alarm)));
    WriteFields(out, instance, kPathAndPlace, false);
    // The dialog thread leaves an out-of-date box as it stands: the collision tree is the main
    // thread's.
    if ((instance->flags & InstanceFlag_BoundingBoxDirty) != 0 && !Debugger_InDialogThread())
        instance->ComputeBoundingBox(true);
    // The four edges go out in this order, which is not the order in which the box stores them.
    for (int32_t edge : {1, 3, 0, 2}) out.F32(instance->boundingBox[edge]);
    WriteFields(out, instance, kSprite, false);
    WriteFields(out, instance, kPhysics, instance->physicsObject == nullptr);
    WriteFields(out, instance, kTimeline, false);
    // The record is four bytes longer under the new runtime, so a reader must know which runtime
    // it is talking to.
    if (NewRuntime) out.F32(float(ReadBuiltin(instance, "layer", -1)));
    // A value is sent whether or not there is a sequence. It borrows the instance's pointer and
    // takes no reference, so it must not be freed here.
    RValue sequence{};
    sequence.kind = ValueKind_Undefined;
    if (instance->sequenceInstance != nullptr) {
        sequence.kind = ValueKind_Object;
        sequence.object = instance->sequenceInstance;
    }
    Debug_WriteValue(out, sequence);
    WriteMembers(out, instance, [&](int32_t id, const RValue& value) {
        if (id < DebugVariableLimit) {
            out.S32(id);
        } else {
            // The -1 tells the reader that a name follows instead of an id known from the game
            // data reply.
            out.S32(-1);
            out.String(VarName_GetName(id));
        }
        Debug_WriteValue(out, value);
        return true;
    });
}

void Debug_WriteGlobals(DebugReply& out)
{
    if (GlobalObject == nullptr) {
        out.U32(0);
        return;
    }
    WriteMembers(out, GlobalObject, [&](int32_t id, const RValue& value) {
        // Both refusals come before the first byte is written, as WriteMembers requires.
        if (id < VariableId_InstanceBase) return false;
        if (RValueKind(&value) == ValueKind_Object &&
            (value.object == nullptr || value.object->objectKind == ObjectKind_Method ||
             value.object->objectKind == ObjectKind_Container))
            return false;
        out.S32(id - VariableId_InstanceBase);
        Debug_WriteValue(out, value);
        return true;
    });
}

void Debug_WriteLocals(DebugReply& out, const VMExec* run)
{
    Debug_WriteLevelLocals(out, run->locals, run->slotCells, run->buffer);
}

void Debug_WriteLevelLocals(DebugReply& out, const KWObjectBase* locals, const RValue* slotCells, const VMBuffer* code)
{
    // A locals object takes precedence over the slot cells. The bytecode is needed as well, since
    // it alone tells which variable the first cell is and how many cells there are.
    if (locals == nullptr && slotCells != nullptr && code != nullptr) {
        WriteSlotLocals(out, slotCells, code->firstSlotLocal, code->localSlotCount);
        return;
    }
    if (locals == nullptr) {
        out.U32(0);
        return;
    }
    WriteMembers(out, locals, [&](int32_t id, const RValue& value) {
        out.S32(id);
        Debug_WriteValue(out, value);
        return true;
    });
}

void Debug_WriteStruct(DebugReply& out, KWObjectBase* object)
{
    const size_t countAt = out.ReserveU32();
    uint32_t count = 0;
    for (KWObjectBase* at = object; at != nullptr; at = at->prototype) {
        // The object asked about is listed even when it has no prototype; further up, a level
        // without one is the root and is skipped. A method prototype is skipped too, but the walk
        // goes on past it.
        if ((at != object && at->prototype == nullptr) || IsMethodPrototype(at)) continue;
        at->ForEachOwnMember([&](int32_t id, RValue* cell) {
            if (RValueKind(cell) == ValueKind_Unset) return;
            // A name set on two levels is sent once for each, the nearer level first.
            out.String(VarName_GetName(id));
            WriteMemberAsRead(out, object, cell);
            ++count;
        });
    }
    out.PatchU32(countAt, count);
}

void Debug_WriteInstanceList(DebugReply& out)
{
    const size_t countAt = out.ReserveU32();
    uint32_t count = 0;
    // With no running room the reserved count is patched to 0.
    if (RoomInstanceLists* lists = CurrentRoomInstances()) {
        for (CInstance* instance = lists->activeInstances.first; instance != nullptr; instance = instance->depthNext) {
            out.U32(uint32_t(instance->id));
            out.U32(uint32_t(instance->objectIndex));
            ++count;
        }
    }
    out.PatchU32(countAt, count);
}

void Debug_WriteDsCounts(DebugReply& out)
{
    constexpr int32_t kOrder[] = {DsKind_List, DsKind_Stack, DsKind_Map, DsKind_Queue, DsKind_Priority, DsKind_Grid};
    // One lock spans all six reads, so the counts belong to the same moment. The array above fixes
    // the order on the wire, whatever the values of the kinds.
    DsMutexLock lock;
    for (int32_t kind : kOrder) out.U32(uint32_t(DsTable_Of(kind).used));
}

void Debug_WriteSelf(DebugReply& out, KWObjectBase* object)
{
    if (object != nullptr && object->objectKind == ObjectKind_Instance) {
        out.U32(uint32_t(static_cast<CInstance*>(object)->id));
        return;
    }
    // This word tells the reader that a whole value follows instead of an instance id.
    out.U32(0xFFFFFFFF);
    RValue value{};
    value.kind = ValueKind_Unset;
    if (object != nullptr) {
        value.kind = ValueKind_Object;
        value.object = object;
    }
    Debug_WriteValue(out, value);
}
