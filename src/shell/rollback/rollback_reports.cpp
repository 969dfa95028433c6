// The sync test's reports on the debug console: a state's summary with its bytes, and the
// field-by-field comparison of the state saved in the first run of a frame ("orig", "base") with
// the one saved when it was simulated again ("rollback"). Both decode the blobs into detached
// instances, never into the running room. The texts are the console's own, misprints included.
#include "shell/rollback/rollback_session.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/consoles/console.h"
#include "core/methods/script_ref.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/text/shared_text.h"
#include "core/values/value.h"
#include "script/instances/instance.h"
#include "script/instances/object_table.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/model/sequence_object.h"
#include "shell/rollback/rollback_blob.h"
#include "shell/rollback/rollback_input.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

const char* InstanceObjectName(const CInstance* instance) { return Object_GetName(instance->objectIndex); }

// An unnamed id gives an empty string, because Members appends the result to a std::string, where
// a null pointer is undefined behaviour.
const char* VariableName(int32_t id)
{
    const char* name = VarName_GetName(id);
    return name != nullptr ? name : "";
}

// Unset cells are left out, so an unset member and a missing one compare alike. Sorting by id
// lines the two states up even if their objects yield members in different orders. The pointers
// lead to the cells themselves, whose addresses Value uses to recognise what it has visited.
std::vector<std::pair<int32_t, const RValue*>> SetMembers(const KWObjectBase* object)
{
    std::vector<std::pair<int32_t, const RValue*>> members;
    object->ForEachOwnMember([&](int32_t id, const RValue* cell) {
        if (RValueKind(cell) != ValueKind_Unset) members.emplace_back(id, cell);
    });
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return members;
}

// A bool's payload truncated to an integer; a payload no integer holds (from a damaged state)
// reads as the nearest one, NaN as 0.
int64_t Truncated(double value)
{
    // std::clamp passes NaN through, and casting NaN to an integer is undefined, so it is caught
    // first.
    if (std::isnan(value)) return 0;
    return int64_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

// Members live in an instance's variable slots or in the member map. A recycled object keeps its
// emptied map, so an empty map counts as none.
bool HasMemberMap(const KWObjectBase* object)
{
    return object->variableCount > 0 || (object->memberMap != nullptr && object->memberMap->count != 0);
}

// A NaN on either side counts as a difference, even when both sides hold one, so such a field is
// reported each time it is compared.
bool FloatsDiffer(float a, float b) { return a != b || std::isnan(a) || std::isnan(b); }

// Compares one pair of instances, with a new object for each pair. Members, Value, Arrays and
// Objects call each other to follow nested data and extend the path as they go: member hp of a
// struct held in stats is printed as varMap.stats.varMap.hp. The visited set lasts for the whole
// walk, which is what ends it on cyclic data.
class Comparison {
public:
    Comparison(int32_t position, const CInstance* first) : position_(position), name_(InstanceObjectName(first)) {}

    void Float(const char* field, float a, float b)
    {
        if (FloatsDiffer(a, b)) DebugConsolePrintf("Instance %d (%s) diff in %s: %f %f\n", position_, name_, field, a, b);
    }
    void Int(const char* field, int64_t a, int64_t b)
    {
        if (a != b) DebugConsolePrintf("Instance %d (%s) diff in %s: %d %d\n", position_, name_, field, int(a), int(b));
    }
    void Word(const char* field, uint32_t a, uint32_t b)
    {
        if (a != b) DebugConsolePrintf("Instance %d (%s) diff in %s: %u %u\n", position_, name_, field, a, b);
    }

    // Pairs members by their place in the sorted lists, not by looking up ids. With ids 3, 5, 9
    // against 3, 9, the two 3s are compared, 5 against 9 is reported as differing ids, and the
    // unequal count is reported at the end. A member present on one side only shifts the pairs
    // behind it, so later id mismatches may follow from the first.
    void Members(const KWObjectBase* a, const KWObjectBase* b, const std::string& path)
    {
        const auto first = SetMembers(a);
        const auto second = SetMembers(b);
        if (first.empty()) return;
        const size_t pairs = std::min(first.size(), second.size());
        for (size_t i = 0; i < pairs; ++i) {
            const std::string member = path + "." + VariableName(first[i].first);
            if (first[i].first != second[i].first) {
                DebugConsolePrintf("Instance %d (%s) diff in variable ids %s: %d %d\n", position_, name_, member.c_str(),
                                   first[i].first, second[i].first);
                continue;
            }
            Value(first[i].second, second[i].second, member);
        }
        if (first.size() != second.size())
            DebugConsolePrintf("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n",
                               position_, unsigned(pairs), unsigned(pairs));
    }

    void Value(const RValue* a, const RValue* b, const std::string& path)
    {
        const uint32_t kindA = RValueKind(a), kindB = RValueKind(b);
        if (kindA != kindB)
            DebugConsolePrintf("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", position_, name_, path.c_str(),
                               int(a->kind), int(b->kind));
        // Both cells are marked before any return, even when the kinds differ, so the marks of the
        // two sides stay in step. A pair seen on both sides has been met before, which ends
        // cycles: a struct with a member that refers to the struct itself reaches that member's
        // cell a second time and stops.
        const bool seenA = !seen_.insert(a).second, seenB = !seen_.insert(b).second;
        if (seenA && seenB) return;
        // Seen on one side only means that the states share data differently. If x and y hold one
        // array in the first state but two equal copies in the second, the first element reached
        // through y is already seen in the first state and new in the second.
        if (seenA != seenB) {
            DebugConsolePrintf("Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n",
                               position_, name_, unsigned(seenA), unsigned(seenB));
            return;
        }
        // The payload is read according to the kind, so differing kinds leave nothing to compare.
        if (kindA != kindB) return;
        switch (kindA) {
        case ValueKind_Number:
            // Compared at float precision, so doubles that differ only in their last digits match:
            // 0.1 + 0.2 and 0.3 round to the same float.
            if (FloatsDiffer(float(a->real), float(b->real)))
                DebugConsolePrintf("Instance %d (%s) diff in %s: %f %f\n", position_, name_, path.c_str(), float(a->real),
                                   float(b->real));
            return;
        case ValueKind_String: {
            // A missing text reads as empty, so the two match and strcmp gets no null pointer.
            const char* textA = RValueStringText(a) != nullptr ? RValueStringText(a) : "";
            const char* textB = RValueStringText(b) != nullptr ? RValueStringText(b) : "";
            if (std::strcmp(textA, textB) != 0)
                DebugConsolePrintf("Instance %d (%s) diff in %s: %s %s\n", position_, name_, path.c_str(), textA, textB);
            return;
        }
        case ValueKind_Array: Arrays(a->array, b->array, path); return;
        case ValueKind_Ptr:
        case ValueKind_Int64:
        case ValueKind_Ref:
            // These three kinds are compared by their 64-bit payload, not by whatever it refers
            // to.
            if (a->i64 != b->i64)
                DebugConsolePrintf("Instance %d (%s) diff in %s: %" PRIu64 " %" PRIu64 "\n", position_, name_, path.c_str(),
                                   uint64_t(a->i64), uint64_t(b->i64));
            return;
        case ValueKind_Undefined:
        case ValueKind_Null: return;
        case ValueKind_Int32: Int(path.c_str(), a->i32, b->i32); return;
        // Only the whole part of the payload counts: 0.5 and 0 both truncate to 0 and match.
        case ValueKind_Bool: Int(path.c_str(), Truncated(a->real), Truncated(b->real)); return;
        case ValueKind_Object: Objects(a->object, b->object, path); return;
        default: DebugConsolePrintf("Type unknown\n"); return;
        }
    }

private:
    // Two null arrays match. Elements are compared only when the lengths agree, which also keeps
    // the index within both arrays.
    void Arrays(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b, const std::string& path)
    {
        if ((a == nullptr) != (b == nullptr)) {
            DebugConsolePrintf("Instance %d (%s) diff in %s arrays: %d %d\n", position_, name_, path.c_str(),
                               int(a != nullptr), int(b != nullptr));
            return;
        }
        if (a == nullptr) return;
        if (a->length != b->length) {
            DebugConsolePrintf("Instance %d (%s) diff in %s array lengths: %d %d\n", position_, name_, path.c_str(),
                               a->length, b->length);
            return;
        }
        for (int32_t i = 0; i < a->length; ++i)
            Value(&a->elements[i], &b->elements[i], path + "[" + std::to_string(i) + "]");
    }

    // Null and kind are settled first, because the casts below rely on both objects being of a's
    // kind. The cases with fields of their own end in break and not in return, so that members
    // stored on such an object are compared as well.
    void Objects(const KWObjectBase* a, const KWObjectBase* b, const std::string& path)
    {
        if ((a == nullptr) != (b == nullptr)) {
            DebugConsolePrintf("Instance %d (%s) diff in %s ojbs: %d %d\n", position_, name_, path.c_str(), int(a != nullptr),
                               int(b != nullptr));
            return;
        }
        if (a == nullptr) return;
        if (a->objectKind != b->objectKind) {
            DebugConsolePrintf("Instance %d (%s) diff in %s kind: %u %u\n", position_, name_, path.c_str(),
                               unsigned(a->objectKind), unsigned(b->objectKind));
            return;
        }
        switch (a->objectKind) {
        // A reference to an instance is not followed. CompareInstances takes the decoded instances
        // pair by pair, and following references would mix other instances' differences into this
        // one's lines.
        case ObjectKind_Instance: return;
        case ObjectKind_Method:
            BoundSelves(static_cast<const CScriptRef*>(a), static_cast<const CScriptRef*>(b), path);
            break;
        case ObjectKind_AnimCurve: Curves(static_cast<const CAnimCurve*>(a), static_cast<const CAnimCurve*>(b), path); break;
        case ObjectKind_AnimCurveChannel:
            Channels(static_cast<const CAnimCurveChannel*>(a), static_cast<const CAnimCurveChannel*>(b), path);
            break;
        case ObjectKind_CurvePoint: Points(static_cast<const CCurvePoint*>(a), static_cast<const CCurvePoint*>(b), path); break;
        default: break;
        }
        if (HasMemberMap(a) && HasMemberMap(b)) Members(a, b, path + ".varMap");
        else if (HasMemberMap(a) != HasMemberMap(b))
            DebugConsolePrintf("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", position_, name_, path.c_str(),
                               unsigned(HasMemberMap(a)), unsigned(HasMemberMap(b)));
    }

    // What method_get_self answers: an instance's id, another object as it is, else undefined.
    // Kept for the whole report, so that the visited set never meets a reused address.
    const RValue* BoundSelfOf(const CScriptRef* method)
    {
        const RValue& self = method->boundSelf;
        RValue& kept = selves_.emplace_back(RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined});
        if (RValueKind(&self) != ValueKind_Object || self.object == nullptr) return &kept;
        // The id stands in for the instance as a plain number, so Value compares which instance is
        // bound and not its contents.
        if (self.object->objectKind == ObjectKind_Instance) kept = RValue_Real(static_cast<const CInstance*>(self.object)->id);
        else kept = self;
        return &kept;
    }

    // Each call makes new cells for the selves, so a loop through a method is ended by the
    // ordinary cells on the way. If struct s has a member m that is a method bound to s, the walk
    // goes from m to s and back to the cell of m, which is already in seen_.
    void BoundSelves(const CScriptRef* a, const CScriptRef* b, const std::string& path)
    {
        const RValue* selfA = BoundSelfOf(a);
        Value(selfA, BoundSelfOf(b), path);
    }

    // The counts must agree before the loop, since one index serves both channel lists. Channels
    // are handed on directly and not through Objects, so their fields are compared but not members
    // stored on them.
    void Curves(const CAnimCurve* a, const CAnimCurve* b, const std::string& path)
    {
        Text((path + ".name").c_str(), a->name, b->name);
        Int((path + ".channelCount").c_str(), a->channelCount, b->channelCount);
        Int((path + ".isAsset").c_str(), a->isAsset, b->isAsset);
        if (a->channelCount != b->channelCount) return;
        for (int32_t i = 0; i < a->channelCount; ++i)
            Channels(a->channels[i], b->channels[i], path + ".channels[" + std::to_string(i) + "]");
    }

    // Serves a channel inside a curve as well as one that a value holds directly. A differing
    // pointCount ends the comparison after it is reported, as the points are paired by index.
    void Channels(const CAnimCurveChannel* a, const CAnimCurveChannel* b, const std::string& path)
    {
        Text((path + ".name").c_str(), a->name, b->name);
        Int((path + ".curveType").c_str(), a->curveType, b->curveType);
        Int((path + ".iterations").c_str(), a->iterations, b->iterations);
        Int((path + ".pointCount").c_str(), a->pointCount, b->pointCount);
        if (a->pointCount != b->pointCount) return;
        for (int32_t i = 0; i < a->pointCount; ++i)
            Points(a->points[i], b->points[i], path + ".points[" + std::to_string(i) + "]");
    }

    void Points(const CCurvePoint* a, const CCurvePoint* b, const std::string& path)
    {
        // Ties each printed suffix to its field through a pointer to member, so both sides are
        // read from the same field; a further float to compare needs only an entry here.
        const std::pair<const char*, float CCurvePoint::*> floats[] = {
            {".posx", &CCurvePoint::posx},           {".value", &CCurvePoint::value},
            {".inHandleX", &CCurvePoint::inHandleX}, {".inHandleY", &CCurvePoint::inHandleY},
            {".outHandleX", &CCurvePoint::outHandleX}, {".outHandleY", &CCurvePoint::outHandleY},
        };
        for (const auto& [field, member] : floats) Float((path + field).c_str(), a->*member, b->*member);
    }

    void Text(const char* field, const char* a, const char* b)
    {
        a = a != nullptr ? a : "";
        b = b != nullptr ? b : "";
        if (std::strcmp(a, b) != 0) DebugConsolePrintf("Instance %d (%s) diff in %s: %s %s\n", position_, name_, field, a, b);
    }

    // The index of the pair in both instance lists, printed to tell apart instances of the same
    // object.
    int32_t position_;
    // Comes from the first state's instance, so the lines carry that name even when the object
    // indices differ.
    const char* name_;
    std::unordered_set<const RValue*> seen_;
    // A deque keeps its elements in place while it grows at the end, which a vector does not. That
    // matters because seen_ stores the addresses of these cells, and BoundSelves still holds the
    // first pointer while the second cell is added.
    std::deque<RValue> selves_;
};

// Compares the built-in fields in a fixed order and the members last. It does not stop at a
// difference, so one cause can print several lines: an instance that moved may show up in i_x and
// again in its bounding box.
void CompareInstances(int32_t position, const CInstance* a, const CInstance* b)
{
    Comparison c(position, a);
    c.Word("m_Instflags", a->flags, b->flags);
    c.Int("i_objectindex", a->objectIndex, b->objectIndex);
    c.Int("i_spriteindex", a->spriteIndex, b->spriteIndex);
    c.Float("i_imageindex", a->imageIndex, b->imageIndex);
    c.Float("i_imagespeed", a->imageSpeed, b->imageSpeed);
    c.Float("i_imagescalex", a->imageXScale, b->imageXScale);
    c.Float("i_imagescaley", a->imageYScale, b->imageYScale);
    c.Float("i_imageangle", a->imageAngle, b->imageAngle);
    c.Float("i_imagealpha", a->imageAlpha, b->imageAlpha);
    c.Word("i_imageblend", a->imageBlend, b->imageBlend);
    c.Int("i_maskindex", a->maskIndex, b->maskIndex);
    c.Float("i_depth", a->depth, b->depth);
    const std::pair<const char*, float CInstance::*> floats[] = {
        {"i_x", &CInstance::x},
        {"i_y", &CInstance::y},
        {"i_xstart", &CInstance::xStart},
        {"i_ystart", &CInstance::yStart},
        {"i_xprevious", &CInstance::xPrevious},
        {"i_yprevious", &CInstance::yPrevious},
        {"i_direction", &CInstance::direction},
        {"i_speed", &CInstance::speed},
        {"i_friction", &CInstance::friction},
        {"i_gravitydir", &CInstance::gravityDirection},
        {"i_gravity", &CInstance::gravity},
        {"i_hspeed", &CInstance::hSpeed},
        {"i_vspeed", &CInstance::vSpeed},
    };
    for (const auto& [field, member] : floats) c.Float(field, a->*member, b->*member);
    // The box is stored as left, top, right, bottom, so right is index 2 and top is index 1.
    c.Float("i_bbox.left", a->boundingBox[0], b->boundingBox[0]);
    c.Float("i_bbox.right", a->boundingBox[2], b->boundingBox[2]);
    c.Float("i_bbox.top", a->boundingBox[1], b->boundingBox[1]);
    c.Float("i_bbox.bottom", a->boundingBox[3], b->boundingBox[3]);
    // This bit is also part of m_Instflags above, so a change in it prints two lines.
    c.Int("persistent", (a->flags & InstanceFlag_Persistent) != 0, (b->flags & InstanceFlag_Persistent) != 0);
    // The lines carry no alarm number; they appear in alarm order, one for each alarm that
    // differs.
    for (int i = 0; i < 12; ++i) c.Int("timer[]", a->alarms[i], b->alarms[i]);
    const CInstancePathAndTimeline* pathA = a->pathAndTimeline;
    const CInstancePathAndTimeline* pathB = b->pathAndTimeline;
    // The block is optional: with two present the fields are compared, with one present only its
    // existence is reported, and two absent ones match.
    if (pathA != nullptr && pathB != nullptr) {
        c.Int("pPath->i_pathindex", pathA->pathIndex, pathB->pathIndex);
        c.Float("pPath->i_pathposition", pathA->pathPosition, pathB->pathPosition);
        c.Float("pPath->i_pathpositionprevious", pathA->pathPositionPrevious, pathB->pathPositionPrevious);
        c.Float("pPath->i_pathspeed", pathA->pathSpeed, pathB->pathSpeed);
        c.Float("pPath->i_pathscale", pathA->pathScale, pathB->pathScale);
        c.Float("pPath->i_pathorientation", pathA->pathOrientation, pathB->pathOrientation);
        c.Int("pPath->i_pathend", pathA->pathEndAction, pathB->pathEndAction);
        c.Float("pPath->i_pathxstart", pathA->pathXStart, pathB->pathXStart);
        c.Float("pPath->i_pathystart", pathA->pathYStart, pathB->pathYStart);
        c.Int("pPath->i_timelineindex", pathA->timelineIndex, pathB->timelineIndex);
        c.Float("pPath->i_timelineprevposition", pathA->timelinePositionPrevious, pathB->timelinePositionPrevious);
        c.Float("pPath->i_timelineposition", pathA->timelinePosition, pathB->timelinePosition);
        c.Float("pPath->i_timelinespeed", pathA->timelineSpeed, pathB->timelineSpeed);
    } else if ((pathA != nullptr) != (pathB != nullptr)) {
        DebugConsolePrintf("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", position, int(pathA != nullptr),
                           int(pathB != nullptr));
    }
    c.Int("m_nMouseOver", a->mouseOverState, b->mouseOverState);
    if (HasMemberMap(a) && HasMemberMap(b)) c.Members(a, b, "varMap");
    else if (HasMemberMap(a) != HasMemberMap(b))
        DebugConsolePrintf("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", position,
                           unsigned(HasMemberMap(a)), unsigned(HasMemberMap(b)));
}

// The decoder needs the length of the input part, which covers all players: 2 players with 2 bytes
// each give 4. The number comes from the live buffer, so a state has to be read under the same
// input setup it was saved with.
int32_t InputBytes() { return int32_t(RollbackInput_LastFrame().size()); }

// A blob that does not decode prints no summary, though Rollback_LogGameState still dumps its
// bytes. The instances are printed before the tail is checked, so they appear even when the input
// and random sections cannot.
void PrintStateSummary(const uint8_t* state, int32_t size)
{
    RollbackDecodedState decoded;
    if (!RollbackBlob_Decode(state, size, InputBytes(), decoded)) return;
    DebugConsolePrintf("** state summary **\n");
    DebugConsolePrintf("current frame: %" PRIu64 ", current room: %d\n", decoded.header.frame, decoded.header.room);
    DebugConsolePrintf("size: %d bytes\n\n", size);
    DebugConsolePrintf("number of instances: %d\n", int32_t(decoded.instances.size()));
    for (const CInstance* instance : decoded.instances)
        DebugConsolePrintf("- %s, x: %4f, y: %4f\n", InstanceObjectName(instance), instance->x, instance->y);
    DebugConsolePrintf("\n");
    if (!decoded.tailWhole) return;
    std::string line = "\ninput data:\n";
    char hex[8];
    for (uint8_t byte : decoded.inputs) {
        std::snprintf(hex, sizeof hex, "%02x ", byte);
        line += hex;
    }
    DebugConsolePrintf("%s\n", line.c_str());
    DebugConsolePrintf("random state:\n");
    DebugConsolePrintf("seed: %d\n", int32_t(decoded.random.seed));
    DebugConsolePrintf("index: %d\n", int32_t(decoded.random.index));
    line = "state: ";
    for (uint32_t word : decoded.random.state) {
        std::snprintf(hex, sizeof hex, "%04x ", word);
        line += hex;
    }
    DebugConsolePrintf("%s\n", line.c_str());
}

}  // namespace

void Rollback_LogGameState(const uint8_t* state, int32_t size)
{
    DebugConsolePrintf("--------------------------\n");
    PrintStateSummary(state, size);
    DebugConsolePrintf("\n");
    std::string line;
    char hex[8];
    for (int32_t i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, "%02x ", state[i]);
        line += hex;
        // A row is printed after every 32 bytes, and the last call prints the remainder: 70 bytes
        // give two full rows and one of 6, while 64 bytes leave an empty line before the closing
        // rule.
        if ((i + 1) % 32 == 0) {
            DebugConsolePrintf("%s\n", line.c_str());
            line.clear();
        }
    }
    DebugConsolePrintf("%s\n--------------------------\n", line.c_str());
}

// Goes from coarse to fine: first differing byte, frame number, length, then the instances field
// by field. The byte position and the lengths need no decoding, so they are reported even for
// blobs that cannot be read.
void Rollback_DiffGameStates(const uint8_t* first, int32_t firstSize, const uint8_t* second, int32_t secondSize)
{
    DebugConsolePrintf("============= Diff =============\n");
    const int32_t shorter = std::min(firstSize, secondSize);
    // Counts the equal bytes at the start. When one state is the beginning of the other it stops
    // at the shorter length, so 100 bytes against 120 with the same first 100 give position 100.
    int32_t at = 0;
    while (at < shorter && first[at] == second[at]) ++at;
    DebugConsolePrintf("Diff at byte position %d\n", at);
    RollbackDecodedState a, b;
    const bool readA = RollbackBlob_Decode(first, firstSize, InputBytes(), a);
    const bool readB = RollbackBlob_Decode(second, secondSize, InputBytes(), b);
    if (readA && readB && a.header.frame != b.header.frame)
        DebugConsolePrintf("Diff in current frame: base: %" PRIu64 " rollback: %" PRIu64 "\n", a.header.frame, b.header.frame);
    if (firstSize != secondSize) DebugConsolePrintf("Diff in state len: base: %d rollback: %d\n", firstSize, secondSize);
    // Both lists must have been read to their end, since a list cut short would look like a
    // difference in the number of instances.
    const bool wholeA = readA && a.instancesWhole, wholeB = readB && b.instancesWhole;
    if (!wholeA) DebugConsolePrintf("Couldn't deserialize orig instances\n");
    if (!wholeB) DebugConsolePrintf("Couldn't deserialize rollback instances\n");
    if (wholeA && wholeB) {
        // Instances are paired by list index. With unequal counts the pairs behind an extra
        // instance would be unrelated, so only the counts are printed.
        if (a.instances.size() != b.instances.size()) {
            DebugConsolePrintf("Diff in number of instances: %d != %d\n", int32_t(a.instances.size()),
                               int32_t(b.instances.size()));
        } else {
            for (size_t i = 0; i < a.instances.size(); ++i) CompareInstances(int32_t(i), a.instances[i], b.instances[i]);
        }
    }
    DebugConsolePrintf("=========== End Diff ===========\n");
}
