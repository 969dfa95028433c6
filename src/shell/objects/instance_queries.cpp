/*
 * Answers place and collision queries over the current room's instances and moves instances
 * according to the answers. A query either walks the target's instances through Scan or searches
 * the collision tree, as Collision_PrepareTarget decides for those that support both, and either
 * way hands its hits to Matches. The place queries really move the caller, test, and rely on
 * SavedPlace to put it back. The movement commands further down are built on FreeAt, which asks
 * those place queries, so each of their probes is a full query.
 */
#include "shell/objects/instance_queries.h"

#include "core/errors/script_error.h"
#include "core/text/number_truncation.h"
#include "net/rollback/rollback_state.h"
#include "rooms/rooms/room.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_table.h"
#include "script/instances/room_instance_lists.h"
#include "shell/game_builtins/game_builtin_support.h"
#include "stdlib/containers/ds_list.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

// Reports the error itself; each caller then picks its own harmless answer, such as true for the
// two queries that ask whether a place is free.
CInstance* SelfInstance(KWObjectBase* self)
{
    if (self != nullptr && self->objectKind == ObjectKind_Instance) return static_cast<CInstance*>(self);
    ScriptError("current self is not an instance");
    return nullptr;
}

// Hands a match to the list, or keeps the first; true when the walk may stop.
struct Matches {
    // With a list, first stays null, so a query that was given a list returns null even when it
    // found something; its caller has to look at the list.
    CDS_List* list = nullptr;
    CInstance* first = nullptr;

    bool Take(CInstance* instance)
    {
        if (list == nullptr) {
            first = instance;
            return true;
        }
        RValue value{};
        // The list receives the bare instance pointer, not an id.
        value.ptr = instance;
        value.kind = ValueKind_Ptr;
        list->Add(&value);
        return false;
    }
};

// Walks what the target names, in list order: the active list, an object's instances with its
// descendants', or one id. Stops when the visit answers true.
template <typename Visit>
void ForEachTargeted(int32_t target, Visit visit)
{
    RoomInstanceLists* room = CurrentRoomInstances();
    if (room == nullptr) return;
    if (target == Target_All) {
        for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
            // Read before the visit, so the walk survives a visit that unlinks the instance.
            CInstance* next = instance->depthNext;
            if (visit(instance)) return;
            instance = next;
        }
    } else if (target >= InstanceIdBase) {
        // The id may belong to a deactivated instance, so the visit has to judge that itself.
        if (CInstance* instance = Instance_FindById(target)) visit(instance);
    } else if (CObjectDef* definition = target >= 0 ? ObjectHash_Find(target) : nullptr) {
        for (auto* node = definition->allInstances.head; node != nullptr;) {
            auto* next = node->next;
            if (visit(node->payload)) return;
            node = next;
        }
    }
}

template <typename Test>
CInstance* Scan(const CInstance* self, int32_t target, bool notMe, CDS_List* list, Test test)
{
    // Excluding the caller while asking for the caller's own id can match nothing, so the walk is
    // spared.
    if (notMe && self != nullptr && target == self->id) return nullptr;
    Matches matches{list};
    ForEachTargeted(target, [&](CInstance* instance) {
        // The cheap conditions come first, so the shape test runs only for active instances other
        // than an excluded caller.
        if ((notMe && instance == self) || !Instance_IsActive(instance) || !test(instance)) return false;
        return matches.Take(instance);
    });
    return matches.first;
}

// The tree holds instances of all objects mixed together, so each candidate is checked against the
// target here, which a scan gets from the list it walks.
bool QueryMatchesTarget(const CInstance* instance, int32_t target)
{
    if (target == Target_All) return true;
    if (target >= InstanceIdBase) return instance->id == target;
    return Instance_IsOfObject(instance, target);
}

// The state of one tree search, handed to its callback.
struct TreeQuery {
    // The callback receives only a context pointer and test is a plain function pointer, which a
    // capturing lambda cannot become. Whatever a test needs therefore travels in these fields; the
    // place queries leave the coordinates at zero because their tests do not read them.
    const CInstance* self;
    int32_t target;
    bool notMe;
    Matches matches;
    bool (*test)(CInstance* candidate, TreeQuery& query);
    float x1, y1, x2, y2;
    bool precise;
};

// Returns true to go on and false to stop. Take answers the other way round, true when one match
// is enough, hence the negation at the end.
bool VisitCandidate(CInstance* candidate, void* context)
{
    auto& query = *static_cast<TreeQuery*>(context);
    if (!Instance_IsActive(candidate) || !QueryMatchesTarget(candidate, query.target)) return true;
    if (query.notMe && candidate == query.self) return true;
    if (!query.test(candidate, query)) return true;
    return !query.matches.Take(candidate);
}

// The pending refreshes are done first; a room that never had an instance has no tree.
bool TreeReady()
{
    CollisionTree_FlushUpdates();
    return CollisionTree != nullptr;
}

// Asks the collision tree when it can answer for the target, else scans.
template <typename Search, typename Test>
CInstance* TreeOrScan(const CInstance* self, int32_t target, bool notMe, CDS_List* list, Search search, Test test)
{
    CObjectDef* definition = nullptr;
    const int32_t way = Collision_PrepareTarget(target, &definition);
    // Nothing the target names can be hit, so neither the tree nor a list is touched.
    if (way == CollisionTarget_None) return nullptr;
    if (way == CollisionTarget_Scan) return Scan(self, target, notMe, list, test);
    // Reached only when the tree is to answer. TreeReady comes first in the condition, so pending
    // updates are flushed even if the caller's own id then ends the query.
    if (!TreeReady() || (notMe && self != nullptr && target == self->id)) return nullptr;
    return search();
}

// The segment, running left to right, against a branch box whose maximum edges count one unit
// larger, so that a segment along a right edge still visits it.
bool SegmentMeetsBranch(float sx, float sy, float ex, float ey, const RTreeRect& box)
{
    // The caller must pass sx <= ex, which Command_CollisionLine ensures by swapping the ends;
    // only the y values may come in either order.
    if (sx >= box.maxX + 1 || ex < box.minX) return false;
    if (std::min(sy, ey) >= box.maxY + 1 || box.minY > std::max(sy, ey)) return false;
    float yA = sy;
    float yB = ey;
    // A vertical segment has no slope and keeps its full height range.
    if (ex > sx) {
        // Cuts the segment to the box's width and looks at the heights there. For a box from 10 to
        // 20 both ways and a segment from (0, 0) to (40, 10), the slope is 0.25, yA becomes 2.5
        // and yB 5; both lie above the box, so the branch is skipped although the bounding ranges
        // touch.
        const float slope = (ey - sy) / (ex - sx);
        if (sx < box.minX) yA = sy + (box.minX - sx) * slope;
        const float xA = std::max(sx, box.minX);
        if (box.maxX < ex) yB = yA + (box.maxX - xA) * slope;
    }
    return !((yA < box.minY && yB < box.minY) || (yA >= box.maxY + 1 && yB >= box.maxY + 1));
}

// The caller's place and box, put back after a test at another place.
struct SavedPlace {
    // Must be made before the caller is moved. Its destructor runs on every return, so an early
    // exit from a query also restores the caller.
    CInstance* instance;
    float x;
    float y;
    SpriteBox box;
    uint32_t dirty;

    explicit SavedPlace(CInstance* self)
        : instance(self), x(self->x), y(self->y), box(self->Box()), dirty(self->flags & InstanceFlag_BoundingBoxDirty)
    {
    }
    // The test may have moved the caller's tree entry to the tested place: it goes back with the box.
    ~SavedPlace()
    {
        // The box of the tested place is read before it is overwritten, because the tree update is
        // told where the entry may stand now.
        const SpriteBox tested = instance->Box();
        // Written directly instead of through SetPosition, since the box and its dirty bit are
        // restored by hand right after.
        instance->x = x;
        instance->y = y;
        instance->boundingBox[0] = box.left;
        instance->boundingBox[1] = box.top;
        instance->boundingBox[2] = box.right;
        instance->boundingBox[3] = box.bottom;
        // Only the dirty bit goes back to its old value; other flags that changed during the test
        // are kept.
        instance->flags = (instance->flags & ~InstanceFlag_BoundingBoxDirty) | dirty;
        if (instance->flags & InstanceFlag_InCollisionTree) CollisionTree_UpdateInstance(instance, tested);
    }
};

// Leaves the box fresh for the tree search that follows. With updateTree the caller's tree entry
// may move along, which SavedPlace undoes.
void MoveForTest(CInstance* self, float x, float y, bool updateTree)
{
    self->SetPosition(x, y);
    if (self->flags & InstanceFlag_BoundingBoxDirty) self->ComputeBoundingBox(updateTree);
}

RTreeRect SearchRect(const CInstance* self) { return CollisionTree_KeyRect(self->Box()); }

// 1000 unit steps when no distance is given, else the distance's; a longer distance goes no further
// than the room can hold: past the room's farthest corner and the instance's own size it meets
// nothing the room places, so a huge distance from a script ends there instead of freezing the
// game. An instance far outside the room walks at most twice the room's diagonal and 1000 more.
int32_t StepCount(const CInstance* self, float maxDistance)
{
    // The distance is rounded to whole steps, so 0.4 gives none, while zero or a negative distance
    // means 1000.
    const int32_t steps = maxDistance <= 0 ? 1000 : ClampToInt32(std::nearbyint(maxDistance));
    const double width = CurrentRoom ? CurrentRoom->width : 0, height = CurrentRoom ? CurrentRoom->height : 0;
    const double farX = std::max(std::fabs(double(self->x)), std::fabs(double(self->x) - width));
    const double farY = std::max(std::fabs(double(self->y)), std::fabs(double(self->y) - height));
    const SpriteBox box = self->Box();
    const double size = std::hypot(double(box.right) - box.left, double(box.bottom) - box.top);
    const double corner = std::min(std::hypot(farX, farY), 2 * std::hypot(width, height) + 1000);
    // In a 3000 by 4000 room, an instance at (0, 0) with a 32 by 24 box has its farthest corner
    // 5000 away and a size of 40, so reach is 5041 and a distance of 6000 walks 5041 steps.
    const double reach = std::ceil(corner + std::min(size, 2 * std::hypot(width, height) + 1000)) + 1;
    // Written as a negation so that a reach that is not a number also lands here. Requests above
    // 1000 get at least 1000 steps, even in a small room.
    if (steps <= 1000 || !(reach >= 1000)) return std::min(steps, 1000);
    return reach < double(steps) ? int32_t(reach) : steps;
}

}  // namespace

CInstance* Command_CollisionPoint(KWObjectBase* self, float x, float y, int32_t target, bool precise, bool notMe,
                                  CDS_List* list)
{
    // This query walks the target's instances and does not ask the tree. The caller matters only
    // for notMe.
    return Scan(AsInstance(self), target, notMe, list,
                [&](CInstance* instance) { return instance->CollidePoint(x, y, precise); });
}

CInstance* Command_CollisionEllipse(KWObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe, CDS_List* list)
{
    return Scan(AsInstance(self), target, notMe, list,
                [&](CInstance* instance) { return instance->CollideEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionRectangle(KWObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe, CDS_List* list)
{
    const CInstance* caller = AsInstance(self);
    // Used when the target has to be scanned; the tree way repeats the same test as a captureless
    // lambda reading from the query.
    auto test = [&](CInstance* instance) { return instance->CollideRectangle(x1, y1, x2, y2, precise); };
    return TreeOrScan(caller, target, notMe, list,
                      [&] {
                          TreeQuery query{caller, target, notMe, {list}, nullptr, x1, y1, x2, y2, precise};
                          query.test = [](CInstance* candidate, TreeQuery& q) {
                              return candidate->CollideRectangle(q.x1, q.y1, q.x2, q.y2, q.precise);
                          };
                          // The tree needs ordered edges: corners given as x 50 and 10 search the
                          // range 10 to 50. The shape test still gets the corners as they were
                          // passed.
                          const RTreeRect area{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
                          CollisionTree->Search(area, VisitCandidate, &query);
                          return query.matches.first;
                      },
                      test);
}

CInstance* Command_CollisionLine(KWObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe, CDS_List* list)
{
    const CInstance* caller = AsInstance(self);
    // Both coordinates are swapped together so the segment stays the same: (30, 5) to (10, 9)
    // becomes (10, 9) to (30, 5).
    if (x1 >= x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    auto test = [&](CInstance* instance) { return instance->CollideLine(x1, y1, x2, y2, precise); };
    return TreeOrScan(caller, target, notMe, list,
                      [&] {
                          TreeQuery query{caller, target, notMe, {list}, nullptr, x1, y1, x2, y2, precise};
                          query.test = [](CInstance* candidate, TreeQuery& q) {
                              return candidate->CollideLine(q.x1, q.y1, q.x2, q.y2, q.precise);
                          };
                          // Prunes branches by the segment itself rather than by its bounding box,
                          // which for a long diagonal would cover many instances far from the
                          // line.
                          CollisionTree->SearchWhere(
                              [&](const RTreeRect& box) { return SegmentMeetsBranch(x1, y1, x2, y2, box); },
                              VisitCandidate, &query);
                          return query.matches.first;
                      },
                      test);
}

// Finds what the caller would touch at (x, y). The caller is moved there, tested and put back
// before the answer is returned, and it does not count as a match itself.
CInstance* Command_InstancePlace(KWObjectBase* selfObject, float x, float y, int32_t target, CDS_List* list)
{
    CInstance* self = SelfInstance(selfObject);
    if (self == nullptr || CurrentRoomInstances() == nullptr) return nullptr;
    CObjectDef* definition = nullptr;
    const int32_t way = Collision_PrepareTarget(target, &definition);
    if (way == CollisionTarget_None) return nullptr;
    if (way == CollisionTarget_Tree) {
        if (!TreeReady()) return nullptr;
        // A stale box is brought up to date at the real place first, tree entry included. The move
        // to the tested place then leaves the tree alone, and SavedPlace records a current box to
        // return to.
        if (self->flags & InstanceFlag_BoundingBoxDirty) self->ComputeBoundingBox(true);
        SavedPlace saved(self);
        MoveForTest(self, x, y, false);
        TreeQuery query{self, target, false, {list}, nullptr, 0, 0, 0, 0, false};
        query.test = [](CInstance* candidate, TreeQuery& q) {
            // The query holds its caller as const, but the collision test takes a plain pointer,
            // hence the cast.
            return candidate != q.self && candidate->CollideInstance(const_cast<CInstance*>(q.self), false);
        };
        CollisionTree->Search(SearchRect(self), VisitCandidate, &query);
        return query.matches.first;
    }
    SavedPlace saved(self);
    self->SetPosition(x, y);
    // When all instances are scanned the list is ignored: nothing is added to it, and the first
    // match is returned instead.
    if (target == Target_All) list = nullptr;
    return Scan(self, target, true, list, [&](CInstance* instance) { return self->CollideInstance(instance, true); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t target, CDS_List* list)
{
    // There is no caller here, so whoever asks can be found as well.
    return Scan(nullptr, target, false, list, [&](CInstance* instance) { return instance->CollidePoint(x, y, true); });
}

bool Command_PlaceMeeting(KWObjectBase* self, int32_t target, float x, float y)
{
    return Command_InstancePlace(self, x, y, target, nullptr) != nullptr;
}

bool Command_PositionMeeting(float x, float y, int32_t target) { return Command_InstancePosition(x, y, target, nullptr) != nullptr; }

// The answer is true whenever there is nothing to hit: no valid caller, no room, a target that
// names nothing, or no tree yet.
bool Command_PlaceEmpty(KWObjectBase* selfObject, float x, float y, int32_t target)
{
    CInstance* self = SelfInstance(selfObject);
    if (self == nullptr || CurrentRoomInstances() == nullptr) return true;
    CObjectDef* definition = nullptr;
    const int32_t way = Collision_PrepareTarget(target, &definition);
    if (way == CollisionTarget_None) return true;
    if (way == CollisionTarget_Tree) {
        if (!TreeReady()) return true;
        SavedPlace saved(self);
        MoveForTest(self, x, y, true);
        // No list is given, so the search stops at the first hit.
        TreeQuery query{self, target, false, {}, nullptr, 0, 0, 0, 0, false};
        query.test = [](CInstance* candidate, TreeQuery& q) {
            return candidate->id != q.self->id && candidate->CollideInstance(const_cast<CInstance*>(q.self), false);
        };
        CollisionTree->Search(SearchRect(self), VisitCandidate, &query);
        return query.matches.first == nullptr;
    }
    SavedPlace saved(self);
    self->SetPosition(x, y);
    bool empty = true;
    // Only an id skips deactivated instances here; the collision test itself excludes destroyed
    // ones and those waiting for a managed destroy.
    ForEachTargeted(target, [&](CInstance* instance) {
        if (target >= InstanceIdBase && !Instance_IsActive(instance)) return false;
        // Overwritten on each visit, which is sound because the walk ends as soon as it turns
        // false; a walk without a hit leaves it true.
        empty = !self->CollideInstance(instance, true);
        return !empty;
    });
    return empty;
}

bool Command_PlaceFree(KWObjectBase* selfObject, float x, float y)
{
    CInstance* self = SelfInstance(selfObject);
    RoomInstanceLists* room = CurrentRoomInstances();
    if (self == nullptr || room == nullptr) return true;
    // Managed instances are outside the tree while a rollback game runs, so the active list is
    // walked instead and each solid instance is tested directly.
    if (RollbackGameActive) {
        SavedPlace saved(self);
        self->SetPosition(x, y);
        for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->depthNext)
            if ((instance->flags & InstanceFlag_Solid) && self->CollideInstance(instance, true)) return false;
        return true;
    }
    if (!TreeReady()) return true;
    SavedPlace saved(self);
    MoveForTest(self, x, y, true);
    // Target_All lets every active candidate through the target check; the test then narrows them
    // to solid instances other than the caller.
    TreeQuery query{self, Target_All, false, {}, nullptr, 0, 0, 0, 0, false};
    query.test = [](CInstance* candidate, TreeQuery& q) {
        return candidate->id != q.self->id && (candidate->flags & InstanceFlag_Solid) &&
               candidate->CollideInstance(const_cast<CInstance*>(q.self), false);
    };
    CollisionTree->Search(SearchRect(self), VisitCandidate, &query);
    return query.matches.first == nullptr;
}

namespace {

template <typename Better>
CInstance* Extreme(float x, float y, int32_t target, float start, Better better)
{
    // An instance id gives null here: only Target_All and object indices can be asked for the
    // nearest or furthest.
    if (CurrentRoomInstances() == nullptr || target >= InstanceIdBase) return nullptr;
    CInstance* best = nullptr;
    float bestDistance = start;
    ForEachTargeted(target, [&](CInstance* instance) {
        if (!Instance_IsActive(instance)) return false;
        const float dx = instance->x - x;
        const float dy = instance->y - y;
        // The squared distance orders instances just as the real one does, so no root is taken.
        const float distance = dx * dx + dy * dy;
        // Both comparisons are strict, so of several instances at the same distance the first in
        // list order is kept.
        if (better(distance, bestDistance)) {
            best = instance;
            bestDistance = distance;
        }
        return false;
    });
    return best;
}

}  // namespace

CInstance* Command_InstanceNearest(float x, float y, int32_t target)
{
    return Extreme(x, y, target, FLT_MAX, [](float d, float best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target)
{
    // Starts below zero so that an instance exactly on the point, at distance 0, can still be the
    // furthest.
    return Extreme(x, y, target, -1.0f, [](float d, float best) { return d > best; });
}

namespace {

// Chooses what counts as an obstacle: all instances, or only the solid ones.
bool FreeAt(CInstance* self, float x, float y, bool againstAll)
{
    return againstAll ? Command_PlaceEmpty(self, x, y, Target_All) : Command_PlaceFree(self, x, y);
}

float Radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

// Feels for the edges of the obstacle in steps of 10 degrees on both sides of the heading and
// mirrors the heading about them. On a flat floor with heading 300, the first free angles are 180
// below and 360 above, giving 360 + 180 + 180 - 300 = 420, which is 60 degrees: the same slant,
// now upwards.
void AdvancedBounce(CInstance* self, bool againstAll, bool contact)
{
    // Rounded to a multiple of 10, so 304 probes around 300 and the result is a multiple of 10
    // too.
    const float a0 = std::nearbyint(self->direction / 10) * 10;
    auto freeTowards = [&](float angle) {
        return FreeAt(self, self->x + std::cos(Radians(angle)) * self->speed,
                      self->y - std::sin(Radians(angle)) * self->speed, againstAll);
    };
    float a1 = a0;
    // 35 probes of 10 degrees reach 350, which tries each direction once without coming back to
    // the start.
    for (int probe = 1; probe <= 35; ++probe) {
        a1 = a0 - 10.0f * float(probe);
        if (freeTowards(a1)) break;
        contact = true;
    }
    float a2 = a0;
    bool found = false;
    for (int probe = 1; probe <= 35 && !found; ++probe) {
        a2 = a0 + 10.0f * float(probe);
        found = freeTowards(a2);
        contact |= !found;
    }
    // Free on both sides at the first probe and not blocked at the start: there is nothing to
    // bounce off, so the direction stays.
    if (found && !contact) return;
    self->SetDirection(a2 + a1 + 180.0f - a0);
}

}  // namespace

void Command_MoveBounce(KWObjectBase* selfObject, bool advanced, bool againstAll)
{
    CInstance* self = SelfInstance(selfObject);
    if (self == nullptr) return;
    bool contact = false;
    // Already inside an obstacle: the instance returns to its previous place first, and the
    // advanced bounce is told that there was contact.
    if (!FreeAt(self, self->x, self->y, againstAll)) {
        self->SetPosition(self->xPrevious, self->yPrevious);
        contact = true;
    }
    if (advanced) {
        AdvancedBounce(self, againstAll, contact);
        return;
    }
    const float h = self->hSpeed;
    const float v = self->vSpeed;
    // All three probes are made before any speed is changed, so they describe the same step.
    const bool hFree = FreeAt(self, self->x + h, self->y, againstAll);
    const bool vFree = FreeAt(self, self->x, self->y + v, againstAll);
    const bool dFree = FreeAt(self, self->x + h, self->y + v, againstAll);
    // A wall on the right with speeds 4 and 3 blocks only the horizontal probe, so the speeds
    // become -4 and 3. In a corner both probes fail and both speeds turn.
    if (!hFree) {
        self->SetHSpeed(-h);
        if (!vFree) self->SetVSpeed(-v);
    } else if (!vFree) {
        // Only the last case is left to the diagonal probe: each axis alone is free but the
        // combined step hits, as on an outer corner, and the instance goes back the way it came.
        self->SetVSpeed(-v);
    } else if (!dFree) {
        self->SetHSpeed(-h);
        self->SetVSpeed(-v);
    }
}

void Command_MoveContact(KWObjectBase* selfObject, float direction, float maxDistance, bool againstAll)
{
    CInstance* self = SelfInstance(selfObject);
    // An instance that is already blocked does not move at all.
    if (self == nullptr || !FreeAt(self, self->x, self->y, againstAll)) return;
    const float dx = std::cos(Radians(direction));
    // Negated because y grows downwards while angles turn counterclockwise.
    const float dy = -std::sin(Radians(direction));
    for (int32_t step = StepCount(self, maxDistance); step > 0; --step) {
        // Tested before the step is taken, so the instance stops at the last free place. Heading 0
        // from x 100 with everything from 105 on blocked, it ends at 104.
        if (!FreeAt(self, self->x + dx, self->y + dy, againstAll)) return;
        self->SetPosition(self->x + dx, self->y + dy);
    }
}

// The counterpart of Command_MoveContact: it acts only when the caller is blocked, and it steps
// first and tests afterwards, ending at the first free place.
void Command_MoveOutside(KWObjectBase* selfObject, float direction, float maxDistance, bool againstAll)
{
    CInstance* self = SelfInstance(selfObject);
    if (self == nullptr || FreeAt(self, self->x, self->y, againstAll)) return;
    const float dx = std::cos(Radians(direction));
    const float dy = -std::sin(Radians(direction));
    // If no free place turns up within the steps, the instance stays where the last step left it
    // and is not moved back.
    for (int32_t step = StepCount(self, maxDistance); step > 0; --step) {
        self->SetPosition(self->x + dx, self->y + dy);
        if (FreeAt(self, self->x, self->y, againstAll)) return;
    }
}

void Command_MoveTowardsPoint(KWObjectBase* selfObject, float x, float y, float speed)
{
    CInstance* self = SelfInstance(selfObject);
    if (self == nullptr) return;
    // The offset to the point serves only as a heading, and SetSpeed must come last to give it the
    // wanted length. A point 30 right and 40 down with speed 5 ends as speeds 3 and 4.
    self->SetHSpeed(x - self->x);
    self->SetVSpeed(y - self->y);
    self->SetSpeed(speed);
}

void Command_MoveSnap(KWObjectBase* selfObject, float hsnap, float vsnap)
{
    CInstance* self = SelfInstance(selfObject);
    if (self == nullptr) return;
    // Rounded in double, so a tiny snap's quotient stays finite.
    const float x = hsnap > 0 ? float(std::nearbyint(double(self->x) / hsnap) * hsnap) : self->x;
    // A snap of zero or less leaves its axis alone. With a snap of 16, 47 gives 2.94, rounds to 3
    // and lands on 48; an exact half goes to the even multiple under the default rounding mode, so
    // 40 lands on 32.
    const float y = vsnap > 0 ? float(std::nearbyint(double(self->y) / vsnap) * vsnap) : self->y;
    self->SetPosition(x, y);
}
