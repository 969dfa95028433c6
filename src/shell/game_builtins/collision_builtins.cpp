// The collision queries against a point, rectangle, circle, ellipse or line, the place and
// position queries, each with its _list form, position_meeting and position_empty.
#include "shell/game_builtins/collision_list.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "script/instances/collision_tree.h"
#include "shell/game_builtins/game_builtin_support.h"
#include "shell/objects/instance_queries.h"
#include "stdlib/containers/ds_list.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The distance stays squared, since the sort only compares and needs no root.
struct DistanceRecord {
    int32_t id;
    float squaredDistance;
};

// NaN distances go last, and equal ones keep the order in which they were found.
bool Closer(const DistanceRecord& a, const DistanceRecord& b)
{
    // Every comparison with NaN is false, which would make it equal to all distances and break the
    // strict weak ordering that std::stable_sort requires. These tests make the NaNs one group
    // behind all numbers.
    if (std::isnan(a.squaredDistance)) return false;
    return std::isnan(b.squaredDistance) || a.squaredDistance < b.squaredDistance;
}

// The temporary list holds bare instance pointers, unlike the user's list, which receives instance
// references.
CInstance* FoundAt(CDS_List& found, int32_t i) { return static_cast<CInstance*>(found.items[i].ptr); }

// The _list forms: the query fills a temporary list, whose count is the result.
template <typename Query>
void DeliverList(RValue& result, int32_t handle, bool ordered, float x, float y, Query query)
{
    CDS_List* user = DsList_FromIndex(handle);
    // Without a list behind the handle the query does not run and the result is left as it came
    // in.
    if (user == nullptr) return;
    CDS_List found;
    query(&found);
    CollisionList_Deliver(user, found, ordered, x, y);
    // Counts this query's finds, not the user's list, to which they are appended. Three finds
    // delivered to a list of two items give 3, and the list then holds five.
    result = RValue_Real(found.Size());
}

float F(const RValue* args, int i) { return ArgFloat(args, i); }
int32_t I(const RValue* args, int i) { return ArgInt32(args, i); }
bool B(const RValue* args, int i) { return ArgBool(args, i); }

void F_CollisionPoint(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    // With no list passed, the command's return value is the answer.
    result = InstanceResult(Command_CollisionPoint(self, F(args, 0), F(args, 1), I(args, 2), B(args, 3), B(args, 4),
                                                   nullptr));
}

void F_CollisionPointList(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    // The arguments are read once up front, so the query and the distance ordering work from the
    // same point.
    const float x = F(args, 0), y = F(args, 1);
    const int32_t target = I(args, 2);
    const bool precise = B(args, 3), notMe = B(args, 4);
    DeliverList(result, I(args, 5), B(args, 6), x, y,
                [&](CDS_List* list) { Command_CollisionPoint(self, x, y, target, precise, notMe, list); });
}

void F_CollisionRectangle(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    result = InstanceResult(Command_CollisionRectangle(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                                       I(args, 4), B(args, 5), B(args, 6), nullptr));
}

void F_CollisionRectangleList(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    const int32_t target = I(args, 4);
    const bool precise = B(args, 5), notMe = B(args, 6);
    // Distances are measured from the middle of the rectangle: corners 0, 0 and 100, 40 give the
    // point 50, 20.
    DeliverList(result, I(args, 7), B(args, 8), (x1 + x2) / 2, (y1 + y2) / 2, [&](CDS_List* list) {
        Command_CollisionRectangle(self, x1, y1, x2, y2, target, precise, notMe, list);
    });
}

void F_CollisionCircle(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
    // A circle is passed as the ellipse that fills its bounding box: centre 50, 50 with radius 10
    // becomes the box from 40, 40 to 60, 60.
    result = InstanceResult(
        Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, I(args, 3), B(args, 4), B(args, 5), nullptr));
}

void F_CollisionCircleList(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
    const int32_t target = I(args, 3);
    const bool precise = B(args, 4), notMe = B(args, 5);
    // Ordered by distance from the circle's own centre, which needs no working out from the box.
    DeliverList(result, I(args, 6), B(args, 7), x, y, [&](CDS_List* list) {
        Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, target, precise, notMe, list);
    });
}

void F_CollisionEllipse(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    result = InstanceResult(Command_CollisionEllipse(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4),
                                                     B(args, 5), B(args, 6), nullptr));
}

void F_CollisionEllipseList(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    const int32_t target = I(args, 4);
    const bool precise = B(args, 5), notMe = B(args, 6);
    // The ellipse is given by its box, so the ordering point is the middle of that box.
    DeliverList(result, I(args, 7), B(args, 8), (x1 + x2) / 2, (y1 + y2) / 2, [&](CDS_List* list) {
        Command_CollisionEllipse(self, x1, y1, x2, y2, target, precise, notMe, list);
    });
}

void F_CollisionLine(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    result = InstanceResult(Command_CollisionLine(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4),
                                                  B(args, 5), B(args, 6), nullptr));
}

void F_CollisionLineList(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
    const int32_t target = I(args, 4);
    const bool precise = B(args, 5), notMe = B(args, 6);
    // Distances are measured from the line's first point, not its middle, so swapping the two ends
    // can change the order of the list.
    DeliverList(result, I(args, 7), B(args, 8), x1, y1, [&](CDS_List* list) {
        Command_CollisionLine(self, x1, y1, x2, y2, target, precise, notMe, list);
    });
}

void F_InstancePlace(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    result = InstanceResult(Command_InstancePlace(self, F(args, 0), F(args, 1), I(args, 2), nullptr));
}

void F_InstancePlaceList(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const float x = F(args, 0), y = F(args, 1);
    const int32_t target = I(args, 2);
    DeliverList(result, I(args, 3), B(args, 4), x, y,
                [&](CDS_List* list) { Command_InstancePlace(self, x, y, target, list); });
}

void F_InstancePosition(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The query depends only on the point and the target, so the calling instance is not handed
    // on.
    result = InstanceResult(Command_InstancePosition(F(args, 0), F(args, 1), I(args, 2), nullptr));
}

void F_InstancePositionList(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const float x = F(args, 0), y = F(args, 1);
    const int32_t target = I(args, 2);
    DeliverList(result, I(args, 3), B(args, 4), x, y,
                [&](CDS_List* list) { Command_InstancePosition(x, y, target, list); });
}

// Carries the question into the tree search and the answer back out, through the search's untyped
// context pointer.
struct PointQuery {
    float x, y;
    int32_t target;
    bool found;
};

bool MatchesTarget(const CInstance* instance, int32_t target)
{
    if (target == Target_All) return true;
    // Numbers from InstanceIdBase up name a single instance; lower ones name an object, which
    // Instance_IsOfObject decides.
    if (target >= InstanceIdBase) return instance->id == target;
    return Instance_IsOfObject(instance, target);
}

// Tests the mask at the exact point, whatever box the tree was searched with; false stops the search.
bool PositionMeeting_Visit(CInstance* instance, void* context)
{
    auto& query = *static_cast<PointQuery*>(context);
    // The search goes by boxes alone, so instances that are not live, are of another kind or miss
    // the target are passed over here, before the costlier mask test.
    if (!IsLive(instance) || instance->objectKind != ObjectKind_Instance || !MatchesTarget(instance, query.target)) {
        return true;
    }
    if (!instance->CollidePoint(query.x, query.y, true)) return true;
    // One hit settles the question, so the search ends with the first.
    query.found = true;
    return false;
}

bool PositionMeeting(float x, float y, int32_t target)
{
    CObjectDef* definition = nullptr;
    // The target decides the route: no possible match answers false at once, a scan target goes to
    // the command that does without this tree search, and the rest use the tree.
    const int32_t route = Collision_PrepareTarget(target, &definition);
    if (route == CollisionTarget_None) return false;
    if (route == CollisionTarget_Scan) return Command_PositionMeeting(x, y, target);
    // Waiting box updates must reach the tree before the search, or instances that have moved
    // would be looked for in their old places.
    CollisionTree_FlushUpdates();
    if (CollisionTree == nullptr) return false;
    // With pixel-rounded boxes the search point drops its fraction towards zero, 10.7 to 10 and
    // -3.5 to -3. The query itself keeps the unrounded point for the mask test.
    const float qx = Instance_PixelRoundedBoxes() ? std::trunc(x) : x;
    const float qy = Instance_PixelRoundedBoxes() ? std::trunc(y) : y;
    PointQuery query{x, y, target, false};
    // The search box has no width or height, so it finds the boxes that hold this one point.
    CollisionTree->Search(RTreeRect{qx, qy, qx, qy}, PositionMeeting_Visit, &query);
    return query.found;
}

void F_PositionMeeting(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    const float x = F(args, 0), y = F(args, 1);
    // Self and other mean something only to the calling script, so they are resolved before the
    // target is matched against instances.
    const int32_t target = ResolveSelfOrOther(I(args, 2), self, other);
    // The answer is of boolean kind, whereas position_empty gives a plain real.
    result = RValue{.real = PositionMeeting(x, y, target) ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool};
}

void F_PositionEmpty(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Asks about every instance and turns the answer round: a hit gives 0, no hit gives 1.
    result = RValue_Real(Command_PositionMeeting(F(args, 0), F(args, 1), Target_All) ? 0 : 1);
}

}  // namespace

void CollisionList_Deliver(CDS_List* user, CDS_List& found, bool ordered, float x, float y)
{
    // Unordered finds go over in the order in which the query met them.
    if (!ordered) {
        for (int32_t i = 0; i < found.Size(); ++i) {
            const RValue reference = RValue_InstanceRef(FoundAt(found, i)->id);
            user->Add(&reference);
        }
        return;
    }
    std::vector<DistanceRecord> records;
    records.reserve(found.Size());
    for (int32_t i = 0; i < found.Size(); ++i) {
        const CInstance* instance = FoundAt(found, i);
        // Measured to the instance's own x and y, not to the nearest edge of its mask. An instance
        // 3 across and 4 down from the point gets 25.
        const float dx = instance->x - x, dy = instance->y - y;
        records.push_back({instance->id, dx * dx + dy * dy});
    }
    // The records hold ids instead of pointers, so the references can be made straight from the
    // sorted order.
    std::stable_sort(records.begin(), records.end(), Closer);
    for (const DistanceRecord& record : records) {
        const RValue reference = RValue_InstanceRef(record.id);
        user->Add(&reference);
    }
}

void CollisionBuiltins_Register()
{
    // The last number is the count of arguments that the function reads: collision_point reads 0
    // to 4, so 5. A _list form adds two, the list handle and the ordered flag.
    Builtin_Register("collision_point", F_CollisionPoint, 5);
    Builtin_Register("collision_point_list", F_CollisionPointList, 7);
    Builtin_Register("collision_rectangle", F_CollisionRectangle, 7);
    Builtin_Register("collision_rectangle_list", F_CollisionRectangleList, 9);
    Builtin_Register("collision_circle", F_CollisionCircle, 6);
    Builtin_Register("collision_circle_list", F_CollisionCircleList, 8);
    Builtin_Register("collision_ellipse", F_CollisionEllipse, 7);
    Builtin_Register("collision_ellipse_list", F_CollisionEllipseList, 9);
    Builtin_Register("collision_line", F_CollisionLine, 7);
    Builtin_Register("collision_line_list", F_CollisionLineList, 9);
    Builtin_Register("instance_place", F_InstancePlace, 3);
    Builtin_Register("instance_place_list", F_InstancePlaceList, 5);
    Builtin_Register("instance_position", F_InstancePosition, 3);
    Builtin_Register("instance_position_list", F_InstancePositionList, 5);
    Builtin_Register("position_meeting", F_PositionMeeting, 3);
    Builtin_Register("position_empty", F_PositionEmpty, 2);
}
