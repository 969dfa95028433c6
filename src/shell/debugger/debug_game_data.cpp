/*
 * Builds one reply of tagged sections in a fixed order. Debug_SendGameData first makes the code
 * objects that would otherwise appear later, then walks the code list, the objects, the scripts,
 * the names, the rooms and the timelines. A section whose entries can be skipped reserves its
 * count and patches it after the walk; the others send the count first and give each slot an
 * entry, so that an entry's position is its index. Code is named throughout by its masked index
 * and its bytecode address. WriteFunctions also leaves DebugVariableLimit behind for the instance
 * records.
 */
#include "shell/debugger/debug_game_data.h"

#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/objects/variable_names.h"
#include "net/debugger/debug_packet.h"
#include "rooms/rooms/room.h"
#include "script/code/code.h"
#include "script/code/event_code.h"
#include "script/code/script.h"
#include "script/instances/instance_code.h"
#include "script/instances/object_table.h"
#include "sequences/timelines/timeline.h"
#include "sequences/timelines/timeline_names.h"
#include "sequences/timelines/timeline_table.h"
#include "shell/debugger/debug_values.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kTagVersion = 0x5645525F;
constexpr uint32_t kTagCode = 0x434F4445;
constexpr uint32_t kTagObjects = 0x4F424A5F;
constexpr uint32_t kTagScripts = 0x53435254;
constexpr uint32_t kTagFunctions = 0x46554E43;
constexpr uint32_t kTagRoomCode = 0x43434F44;
constexpr uint32_t kTagTimelines = 0x544D4C4E;
constexpr uint32_t kGameDataVersion = 17;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr int32_t kEventTypes = 15;
// Each object sends this many event lists, for types 0 to 14, with no type number in front: the
// list's position is the type. An event of a higher type would not be sent.
constexpr uint32_t kIndexMask = 0x7FFFFFFF;

const char* OrNull(const char* text) { return text != nullptr ? text : "<null>"; }

// Where breakpoints in the code go: its bytecode (0 for compiled code).
uint64_t AddressOf(const CCode* code)
{
    return code != nullptr && code->code != nullptr ? reinterpret_cast<uint64_t>(code->code->bytes) : 0;
}

// The top bit is cleared, so 0x80000005 goes out as 5 and no real index can be mistaken for kNone.
uint32_t CodeIndexOf(const CCode* code) { return code != nullptr ? uint32_t(code->index) & kIndexMask : kNone; }

void WriteCodeList(DebugReply& out)
{
    out.U32(kTagCode);
    // The count goes out before the walk, so CodeListCount must equal the number of nodes linked
    // from CodeListHead, or the entries no longer match it.
    out.U32(uint32_t(CodeListCount));
    for (const CCode* code = CodeListHead; code != nullptr; code = code->next) {
        out.U32(CodeIndexOf(code));
        out.String(OrNull(code->name));
    }
    DebugConsolePrintf("%d code buffers added (%d)\n", int(CodeListCount), int(out.Size()));
}

uint32_t ObjectFlags(const CObjectDef& object)
{
    constexpr uint32_t kSent = ObjectFlag_Solid | ObjectFlag_Visible | ObjectFlag_Persistent | ObjectFlag_Managed;
    return object.flags & kSent;
}

// Sends the object's own events, grouped by type. With two events of type 3 and no others, it
// writes three zero counts, a count of 2 with two records, then eleven zero counts.
void WriteEvents(DebugReply& out, CObjectDef& object)
{
    std::vector<std::pair<uint64_t, const CEvent*>> own;
    object.events.ForEachLive([&](EventMap::Entry& entry) {
        // An entry in this map that belongs to another object is left out here.
        if (entry.value != nullptr && entry.value->owner == object.index) own.emplace_back(entry.key, entry.value);
    });
    // Sorting by key makes the order within a type independent of the order in which the map
    // yields its entries.
    std::sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int32_t type = 0; type < kEventTypes; ++type) {
        const size_t countAt = out.ReserveU32();
        uint32_t count = 0;
        for (const auto& [key, event] : own) {
            if (EventKeyType(key) != uint32_t(type)) continue;
            // The code object may be null; the record is still written, with address 0 and the
            // name "<null>", so the count stays right.
            const CCode* code = EventCode_Object(event->codeIndex);
            out.U32(EventKeySubtype(key));
            out.U32(uint32_t(event->codeIndex));
            out.U64(AddressOf(code));
            out.String(OrNull(code != nullptr ? code->name : nullptr));
            ++count;
        }
        out.PatchU32(countAt, count);
    }
}

void WriteObjects(DebugReply& out)
{
    out.U32(kTagObjects);
    const size_t countAt = out.ReserveU32();
    uint32_t count = 0;
    for (int32_t index = 0; index < ObjectsByIndexCount; ++index) {
        CObjectDef* object = ObjectsByIndex[index];
        // Empty slots send nothing, which is why the count is patched and each record carries its
        // own index.
        if (object == nullptr) continue;
        out.U32(uint32_t(object->index));
        out.U32(ObjectFlags(*object));
        out.U32(uint32_t(object->spriteIndex));
        out.U32(uint32_t(object->maskIndex));
        out.U32(uint32_t(object->depth));
        out.U32(uint32_t(object->parentIndex));
        out.String(OrNull(object->name));
        WriteEvents(out, *object);
        ++count;
    }
    out.PatchU32(countAt, count);
}

void WriteScripts(DebugReply& out)
{
    out.U32(kTagScripts);
    // A negative count would go out as a huge unsigned number, while the loop below would send no
    // entry.
    out.U32(uint32_t(std::max(scriptCount, 0)));
    for (int32_t index = 0; index < scriptCount; ++index) {
        const CScript* script = scripts[index];
        // Before the scripts are prepared, the code object of the script's entry stands in: it
        // reads the same bytecode.
        const CCode* code = script == nullptr       ? nullptr
                            : script->code != nullptr ? script->code
                                                      : EventCode_Object(script->codeIndex & int32_t(kIndexMask));
        // An entry without bytecode is shorter: kNone and the name, with no addresses between
        // them. Empty slots and compiled scripts both end here.
        if (code == nullptr || code->code == nullptr) {
            out.U32(kNone);
        } else {
            out.U32(uint32_t(script->codeIndex) & kIndexMask);
            out.U64(AddressOf(code));
            // The end address is one past the last byte: bytecode at 0x1000 of size 0x40 sends
            // 0x1000 and 0x1040.
            out.U64(AddressOf(code) + uint64_t(code->code->size));
        }
        out.String(OrNull(script != nullptr ? script->name : nullptr));
    }
}

void WriteFunctions(DebugReply& out)
{
    out.U32(kTagFunctions);
    const int32_t builtins = Function_Count();
    out.U32(uint32_t(builtins));
    for (int32_t index = 0; index < builtins; ++index) out.String(OrNull(BuiltinFunctions.entries[index].name));
    const VariableIdRange names = VarName_DeclaredInstanceIds();
    out.S32(int32_t(names.count));
    for (uint32_t i = 0; i < names.count; ++i) {
        out.S32(names.first + int32_t(i));
        out.String(VarName_GetName(names.first + int32_t(i)));
    }
    // The limit must match the names just sent. With first 100000 and 250 names it becomes 100250,
    // so instance records send 100249 as an id and 100250 by name.
    DebugVariableLimit = names.first + int32_t(names.count);
}

void WriteRoomCode(DebugReply& out)
{
    out.U32(kTagRoomCode);
    const int32_t rooms = Room_Count();
    out.U32(uint32_t(rooms));
    for (int32_t index = 0; index < rooms; ++index) {
        const CRoom* room = Room_GetByIndex(index);
        out.String(OrNull(room != nullptr ? room->name : nullptr));
        const CCode* creation = room != nullptr ? room->creationCode : nullptr;
        if (creation == nullptr) {
            // No address follows kNone here. An empty room slot sends "<null>", kNone and a zero
            // count, which keeps later rooms at their index.
            out.U32(kNone);
        } else {
            out.U32(CodeIndexOf(creation));
            out.U64(AddressOf(creation));
        }
        const size_t countAt = out.ReserveU32();
        uint32_t count = 0;
        const auto* records = room != nullptr ? room->instanceRecords : nullptr;
        for (int64_t i = 0; records != nullptr && i < records->count; ++i) {
            const RoomInstanceRecord* record = records->records[i];
            const CCode* code = record != nullptr ? Code_GetByIndex(record->creationCode) : nullptr;
            // Instances without creation code are skipped; the record's instance id tells which
            // instance each entry belongs to.
            if (code == nullptr) continue;
            out.U32(CodeIndexOf(code));
            out.U64(AddressOf(code));
            out.String(OrNull(code->name));
            out.U32(uint32_t(record->id));
            ++count;
        }
        out.PatchU32(countAt, count);
    }
}

// A moment's code: an event's code object, or the script it calls.
const CCode* MomentCode(int64_t action)
{
    // The low bit chooses the kind and the rest is the number. Action 12 is even, so it gives code
    // index 6 - 1 = 5; an odd action holds a script id, from which ScriptIdBase is taken to get
    // the script's index.
    if ((action & 1) == 0) return EventCode_Object(int32_t((action >> 1) - 1));
    const CScript* script = Script_Get(int32_t(action >> 1) - ScriptIdBase);
    return script != nullptr ? script->code : nullptr;
}

void WriteTimelines(DebugReply& out)
{
    out.U32(kTagTimelines);
    const int32_t slots = TimeLine_GetCount();
    out.U32(uint32_t(slots));
    for (int32_t index = 0; index < slots; ++index) {
        const CTimeLine* timeline = TimeLine_Get(index);
        out.String(OrNull(timeline != nullptr ? TimeLine_GetName(index) : nullptr));
        const int32_t moments = timeline != nullptr ? timeline->GetItemCount() : 0;
        out.U32(uint32_t(moments));
        for (int32_t moment = 0; moment < moments; ++moment) {
            const CCode* code = MomentCode(timeline->GetEvent(moment));
            out.U32(uint32_t(timeline->GetTime(moment)));
            // A moment's record has one size: unlike a script's or a room's, its address follows
            // even after kNone, as 0.
            out.U32(code != nullptr ? CodeIndexOf(code) : kNone);
            out.U64(AddressOf(code));
        }
    }
}

// Every event's code object is made now rather than at its first run, and so is the stand-in of
// every script not prepared yet, so that the code list holds them and breakpoints in their code
// are taken.
void MakeEventCodeObjects()
{
    // EventCode_Object is called here for its effect of making the object; the result is dropped.
    // Scripts that already have code are passed over.
    for (int32_t index = 0; index < scriptCount; ++index) {
        if (scripts[index] != nullptr && scripts[index]->code == nullptr)
            EventCode_Object(scripts[index]->codeIndex & int32_t(kIndexMask));
    }
    for (int32_t index = 0; index < ObjectsByIndexCount; ++index) {
        if (CObjectDef* object = ObjectsByIndex[index])
            object->events.ForEachLive([](EventMap::Entry& entry) {
                if (entry.value != nullptr) EventCode_Object(entry.value->codeIndex);
            });
    }
}

}  // namespace

void Debug_SendGameData(DebugReply& out)
{
    out.U32(kTagVersion);
    out.U32(kGameDataVersion);
    out.U32(0);
    // This must come before WriteCodeList, which takes the count and walks the list as they stand
    // at that moment.
    MakeEventCodeObjects();
    WriteCodeList(out);
    WriteObjects(out);
    WriteScripts(out);
    WriteFunctions(out);
    WriteRoomCode(out);
    WriteTimelines(out);
}
