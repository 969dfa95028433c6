// CPhysicsWorld: a room's physics world over the Box2D library, made by the room that uses one and
// destroyed with it. It owns the library world, its contact listener and the frame's contact
// records; instances stay opaque here (the user data of a body). The instance steps of a frame
// (paths, synchronisation, collision events) are the shell's PhysicsWorld_Step. Main thread only.
// Invariant: between frames the contact stack is empty and no contact is current.
#pragma once

#include "motion/physics/physics_object.h"

#include <cstdint>
#include <functional>
#include <memory>

class CInstance;
class CRoom;
class b2World;
class b2Body;
struct PhysicsContactRecord;
class PhysicsContactStack;
class PhysicsContactListener;

class CPhysicsWorld {
public:
    CPhysicsWorld(float pixelsToMetres, int32_t updateRate);
    virtual ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // The contact whose collision event runs, when it involves the instance: its number of
    // points, point i's position in room units and its unit normal (false without a point i).
    virtual int32_t GetCollisionPointCount(const CInstance* instance) const;
    virtual bool GetCollisionPoint(const CInstance* instance, int32_t point, PhysicsVector* position) const;
    virtual bool GetCollisionNormal(const CInstance* instance, int32_t point, PhysicsVector* normal) const;

    // Update speed, iterations, scale and gravity of the other world; no body, joint or category.
    void CopyFrom(const CPhysicsWorld& source);
    // Metres per second squared; any value but (0, 0) wakes every dynamic body.
    void SetGravity(float x, float y);
    PhysicsVector Gravity() const;

    // The library sub-steps of one frame at fps frames a second, then the forces are cleared.
    // More than MaxSubSteps a frame are not run (one console line the first time). Answers the
    // number of sub-steps run.
    static constexpr int32_t MaxSubSteps = 64;
    int32_t Simulate(int32_t fps);

    // Calls visit with the user data of every body that has one, in the library's body order;
    // visit may destroy the body it is given.
    void ForEachBodyUserData(const std::function<void(void* userData)>& visit);

    // The frame's contact records, last recorded first; null when none is left. A popped record
    // stays valid until the next sub-step. Its two bodies' user data (null for a fixture that
    // was forgotten) come from RecordUserData.
    const PhysicsContactRecord* PopContact();
    bool RecordUserData(const PhysicsContactRecord* record, void** userDataA, void** userDataB) const;
    void SetCurrentContact(const PhysicsContactRecord* record) { currentContact = record; }
    PhysicsContactStack& Contacts() { return *contacts; }

    // Forgets the body's fixtures in the frame's records, then destroys it; the physics object
    // that owns the body calls this.
    void DestroyBody(b2Body* body);
    // How a world's teardown releases the physics object of a body's user data (the instance's
    // owner hands it in at start-up); every body with user data is released, so no physics object
    // outlives its world whichever room is current.
    static void SetBodyRelease(void (*release)(void* userData));

    b2World& Library() { return *world; }

    float pixelsToMetres;
    int32_t updateRate;
    int32_t iterations = 10;
    bool paused = false;

private:
    bool CurrentContactInvolves(const CInstance* instance) const;

    std::unique_ptr<b2World> world;
    std::unique_ptr<PhysicsContactStack> contacts;
    std::unique_ptr<PhysicsContactListener> listener;
    const PhysicsContactRecord* currentContact = nullptr;
    bool subStepCapReported = false;
};

// The world's frame step and the release of an instance's body (defined by the shell, which owns
// instances and events), and the new body of a restored or carried instance.
void PhysicsWorld_Step(CPhysicsWorld* world, double gameSpeed, bool pathsExist);
void PhysicsObject_ResetForRoom(CInstance* instance, CRoom* room);
void PhysicsObject_Destroy(CInstance* instance);
