// Bodies of instances: made from an object's physics settings when an instance is created,
// copied, carried, restored or changes object, and bound from script fixtures to targets. An
// object's collision category comes from the collision-pair table: objects collide only with the
// objects they have collision events with.
#include "shell/physics/physics_bodies.h"

#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "motion/physics/physics_fixture.h"
#include "motion/physics/physics_world.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "script/variables/with_iterator.h"
#include "shell/objects/object_lists.h"
#include "sprites/table/sprite_table.h"

#include <cmath>
#include <vector>

namespace {

// Gives an empty string, never null, for an unknown or unnamed object, because the result is
// formatted with %s and passed on as a name.
const char* ObjectName(int32_t object)
{
    const CObjectDef* definition = ObjectHash_Find(object);
    return definition != nullptr && definition->name != nullptr ? definition->name : "";
}

// The objects the object has a collision pair with, one entry a pair.
std::vector<int32_t> Partners(int32_t object)
{
    std::vector<int32_t> partners;
    for (uint64_t key : CollisionPairs_Keys()) {
        // The larger index sits in the upper 32 bits and the smaller in the lower. Key (7 << 32) |
        // 3 splits into high 7 and low 3, so Partners(3) gets 7 and Partners(7) gets 3.
        const int32_t high = int32_t(key >> 32);
        const int32_t low = int32_t(uint32_t(key));
        // -2 marks a key that does not name the object at all. A pair of the object with itself
        // yields the object, and a partner of -1 is dropped below.
        const int32_t other = high == object ? low : low == object ? high : -2;
        if (other == -2) continue;
        if (other != -1) partners.push_back(other);
    }
    return partners;
}

// Counts the keys that name the object on either side, a pair with itself once. Unlike Partners it
// also counts pairs whose other side is -1.
int32_t PairCount(int32_t object)
{
    int32_t count = 0;
    for (uint64_t key : CollisionPairs_Keys())
        if (int32_t(key >> 32) == object || int32_t(uint32_t(key)) == object) ++count;
    return count;
}

// An object that only inherits its collisions shares its ancestor's category.
int32_t CategoryKey(int32_t object)
{
    // Climbs the parent chain for as long as the parent is in exactly as many pairs as the object.
    // If object 9 and its parent 4 are each in 2 pairs, and 4's parent 1 is in none, the key is 4.
    const int32_t pairs = PairCount(object);
    int32_t key = object;
    for (const CObjectDef* definition = ObjectHash_Find(key); definition != nullptr;
         definition = ObjectHash_Find(key)) {
        const int32_t parent = definition->parentIndex;
        // The climb also ends at an invalid parent index or an object that is its own parent.
        if (!Object_IndexValid(parent) || parent == key || PairCount(parent) != pairs) break;
        key = parent;
    }
    return key;
}

// The object's settings as a fixture of its own, then bound with the offset kept on the body.
void MakeBody(CInstance* instance, const CObjectDef& object, CPhysicsWorld& world)
{
    if (object.physicsVertices.empty()) {
        DebugConsolePrintf("Physics data with no vertices found, ignoring\n");
        return;
    }
    // The fixture is only a carrier for the settings. It is deleted at the end whether or not a
    // shape was made, so no path after this point may return early.
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    const float scale = world.pixelsToMetres;
    const float xscale = instance->imageXScale;
    const float yscale = instance->imageYScale;
    PhysicsVector offset{0, 0};
    bool made = true;
    // Shape 0 is a circle: vertex 0 is its centre and the x of vertex 1 its radius, hence the need
    // for two vertices.
    if (object.physicsShape == 0) {
        if (object.physicsVertices.size() < 2) {
            ScriptError("Corrupt shape data for %s\n", ObjectName(object.index));
            // A circle cannot be stretched into an ellipse, so the two scales must agree to within
            // 0.0001. Scales of 1 and 1.00005 pass; 1 and -1 do not.
            made = false;
        } else if (std::fabs(xscale - yscale) >= 1e-4f) {
            ScriptError("Image scale for physics object using circle collision should not vary across axes: %s\n",
                        ObjectName(object.index));
            made = false;
        } else {
            const PhysicsVertex centre = object.physicsVertices[0];
            // With a radius of 16 pixels, an image scale of 2 and 0.1 metres a pixel, the
            // fixture's radius is 3.2.
            fixture->SetCircleShape(object.physicsVertices[1].x * xscale * scale);
            // The offset stays in pixels, unlike the radius. The x scale serves both axes because
            // the check above has made them equal.
            offset = {-centre.x * xscale, -centre.y * xscale};
        }
    } else if (object.physicsShape == 1 || object.physicsShape == 2) {
        fixture->SetPolygonShape();
        const size_t count = object.physicsVertices.size();
        // Mirroring on one axis reverses the winding of the points, so they are then read
        // backwards: with x scale -1, y scale 1 and four vertices the order is 3, 2, 1, 0.
        // Mirroring on both axes is a half turn and keeps the order.
        const bool mirrored = xscale * yscale < 0;
        for (size_t i = 0; i < count; ++i) {
            const PhysicsVertex& point = object.physicsVertices[mirrored ? count - 1 - i : i];
            fixture->AddPoint(point.x * xscale * scale, point.y * yscale * scale);
        }
    }
    if (made) {
        fixture->linearDamping = object.physicsLinearDamping;
        fixture->angularDamping = object.physicsAngularDamping;
        fixture->sensor = object.physicsSensor;
        // Box2D holds a fixture's group index in 16 bits, so the setting is narrowed to that
        // width.
        fixture->group = int16_t(object.physicsGroup);
        fixture->density = object.physicsDensity;
        fixture->restitution = object.physicsRestitution;
        fixture->friction = object.physicsFriction;
        fixture->awake = object.physicsAwake;
        fixture->kinematic = object.physicsKinematic;
        // keepOffset is true here and false for binds made by scripts, so only a body made from an
        // object's settings asks the world to keep the offset.
        PhysicsBody_BindFixture(world, *fixture, instance, offset, true);
    }
    PhysicsFixture_Delete(fixture->id);
}

}  // namespace

// The old body goes before any test is made, so an instance that no longer qualifies, for instance
// after changing to an object without physics, ends up with no body.
void PhysicsBody_CreateFromObject(CInstance* instance, CRoom* room)
{
    instance->FreePhysicsObject();
    if (room == nullptr) room = CurrentRoom;
    const CObjectDef* object = ObjectHash_Find(instance->objectIndex);
    if (object == nullptr || !object->usesPhysics || !Sprite_IndexValid(instance->spriteIndex) || room == nullptr ||
        room->physicsWorld == nullptr)
        return;
    MakeBody(instance, *object, *room->physicsWorld);
}

// The name and key may be an ancestor's, but the partners are the object's own. With no partners
// the slot is -1 and the world is not asked for a category.
int32_t PhysicsBody_AssignCategory(CPhysicsWorld& world, int32_t object)
{
    const std::vector<int32_t> partners = Partners(object);
    if (partners.empty()) return -1;
    const int32_t key = CategoryKey(object);
    return world.AssignCollisionCategory(key, ObjectName(key), partners);
}

// The shape is finalised and checked before a category is assigned, so a fixture that is turned
// away takes no slot in the world. The object's name is used only in the reports.
int32_t PhysicsBody_BindFixture(CPhysicsWorld& world, CPhysicsFixture& fixture, CInstance* instance, PhysicsVector offset,
                                bool keepOffset)
{
    const char* name = ObjectName(instance->objectIndex);
    if (!fixture.FinaliseShape(name)) return -1;
    if (!fixture.HasShape()) {
        ScriptError("No fixture shape data present for %s\n", name);
        return -1;
    }
    const int32_t slot = PhysicsBody_AssignCategory(world, instance->objectIndex);
    // The target carries the address of the instance's physics object pointer, not its value,
    // along with the instance's present position and angle.
    const PhysicsBindTarget target{instance, &instance->physicsObject, instance->x, instance->y, instance->imageAngle};
    return world.BindFixture(fixture, target, slot, offset, keepOffset);
}

int32_t Physics_BindFixtureToTarget(int32_t fixtureId, const RValue& target, KWObjectBase* self, PhysicsVector offset)
{
    CPhysicsFixture* fixture = PhysicsFixture_Find(fixtureId);
    if (fixture == nullptr) {
        ScriptErrorText("The physics fixture does not exist");
        return -1;
    }
    if (CurrentRoom == nullptr || CurrentRoom->physicsWorld == nullptr) {
        ScriptErrorText("Cannot bind a fixture if no physics world exists for the current room");
        return -1;
    }
    CPhysicsWorld& world = *CurrentRoom->physicsWorld;
    constexpr uint32_t Unbindable = InstanceFlag_Destroyed | InstanceFlag_ManagedDestroyPending | InstanceFlag_Deactivated;
    int32_t result = -1;
    WithIterator iterator;
    KWObjectBase* visited = self;
    KWObjectBase* other = self;
    if (WithIterator_Begin(&iterator, &visited, &other, &target) > 0) {
        do {
            // In a do-while loop, continue jumps to the condition, so a skipped entry still
            // advances the iterator.
            if (visited == nullptr || visited->objectKind != ObjectKind_Instance) continue;
            auto* instance = static_cast<CInstance*>(visited);
            // Each bind overwrites the result. With three live instances the answer is the third
            // one's, -1 included if that bind fails.
            if (!(instance->flags & Unbindable)) result = PhysicsBody_BindFixture(world, *fixture, instance, offset, false);
        } while (WithIterator_Next(&iterator, &visited));
    }
    // Ends the iteration even when Begin found nothing to visit, so the two calls stay paired.
    WithIterator_End(&iterator, &visited, &other);
    return result;
}
