// The frame step of a room's physics world, in place of the instances' own motion: path-driven
// bodies follow their instances, the library simulates, instances take their bodies' places and
// angles, and the frame's contacts become collision events. Collision events run only after every
// sub-step, never inside the library, so their code may make and destroy bodies.
#include "shell/physics/physics_step.h"

#include "motion/physics/physics_world.h"
#include "rooms/rooms/room.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "shell/events/event_dispatch.h"
#include "shell/physics/physics_bodies.h"

#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t GoneFlags = InstanceFlag_Destroyed | InstanceFlag_ManagedDestroyPending;

// Static and kinematic bodies go where their instances' paths take them; dynamic ones are the
// simulation's. Paused worlds still do this.
void MovePathBodies(const CPhysicsWorld& world)
{
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->depthNext;
        if (instance->pathAndTimeline != nullptr) {
            if (instance->AdvancePath()) PerformEventSafe(instance, instance, EventType_Other, OtherEvent_PathEnd);
            CPhysicsObject* physics = instance->physicsObject;
            if (physics != nullptr && physics->body != nullptr && physics->body->Type() != PhysicsBody::Dynamic)
                physics->body->SetPosition({instance->x * world.pixelsToMetres, instance->y * world.pixelsToMetres});
        }
        instance = next;
    }
}

// Bodies of destroyed instances go before the step; the others remember where they start from.
void PrepareBodies(CPhysicsWorld& world)
{
    world.ForEachBodyUserData([](void* data) {
        CInstance* instance = static_cast<CInstance*>(data);
        if (instance->physicsObject == nullptr) return;
        if (instance->flags & InstanceFlag_Destroyed)
            PhysicsObject_Destroy(instance);
        else if (instance->physicsObject->body != nullptr)
            instance->physicsObject->previousPosition = instance->physicsObject->body->Position();
    });
}

// Every body with an instance, asleep or not: the position is written directly, so the frame
// pays no setter work per body, and the collision tree takes the moved box later.
void SynchroniseInstances(CPhysicsWorld& world)
{
    const float scale = world.pixelsToMetres;
    world.ForEachBodyUserData([scale](void* data) {
        CInstance* instance = static_cast<CInstance*>(data);
        if (instance->physicsObject == nullptr || instance->physicsObject->body == nullptr) return;
        const PhysicsBody& body = *instance->physicsObject->body;
        const float angle = body.Angle();
        PhysicsVector offset = instance->physicsObject->bindingOffset;
        if (offset.x != 0 || offset.y != 0) {
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            offset = {offset.x * c - offset.y * s, offset.x * s + offset.y * c};
        }
        const PhysicsVector position = body.Position();
        instance->x = position.x / scale + offset.x;
        instance->y = position.y / scale + offset.y;
        instance->SetImageAngle(-angle * 180.0f / std::numbers::pi_v<float>);
        instance->flags |= InstanceFlag_BoundingBoxDirty;
        CollisionTree_QueueInstance(instance);
    });
}

// Last recorded first; an instance destroyed by an earlier event of the frame takes no more.
void DispatchCollisions(CPhysicsWorld& world)
{
    while (const PhysicsContactRecord* record = world.PopContact()) {
        void* dataA = nullptr;
        void* dataB = nullptr;
        if (!world.RecordUserData(record, &dataA, &dataB)) continue;
        CInstance* a = static_cast<CInstance*>(dataA);
        CInstance* b = static_cast<CInstance*>(dataB);
        world.SetCurrentContact(record);
        if (a != nullptr && b != nullptr && !(a->flags & GoneFlags) && !(b->flags & GoneFlags)) {
            PerformEventSafe(a, b, EventType_Collision, b->objectIndex);
            PerformEventSafe(b, a, EventType_Collision, a->objectIndex);
        }
        world.SetCurrentContact(nullptr);
    }
}

}  // namespace

void PhysicsWorld_Step(CPhysicsWorld* world, double gameSpeed, bool pathsExist)
{
    const int32_t fps = gameSpeed >= 1 && gameSpeed < 2147483647.0 ? int32_t(gameSpeed) : 0;
    if (fps <= 0) return;
    if (pathsExist) MovePathBodies(*world);
    if (world->paused) return;
    PrepareBodies(*world);
    world->Simulate(fps);
    SynchroniseInstances(*world);
    DispatchCollisions(*world);
}

void PhysicsObject_Destroy(CInstance* instance) { instance->FreePhysicsObject(); }

void PhysicsBodies_Install()
{
    CPhysicsWorld::SetBodyRelease([](void* data) { static_cast<CInstance*>(data)->FreePhysicsObject(); });
    CPhysicsWorld::SetBodyMaker(PhysicsBody_CreateFromObject);
}
