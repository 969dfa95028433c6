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
#include <span>
#include <vector>

class CInstance;
class CRoom;
class b2World;
class b2Body;
struct PhysicsContactRecord;
class PhysicsContactStack;
class PhysicsContactListener;
class PhysicsContactFilter;
class CPhysicsFixture;
class CPhysicsJoint;
class PhysicsParticleSystem;
class CPhysicsDebugRender;
struct PhysicsParticleGroup;
struct PhysicsParticleGroupDef;
class b2Joint;
struct b2JointDef;

// What a bind needs of the instance, which stays opaque here.
struct PhysicsBindTarget {
    CInstance* instance;             // the body's user data
    CPhysicsObject** physicsObject;  // the instance's physics-object pointer
    float x, y;                      // pixels
    float imageAngle;                // degrees, counter-clockwise on screen
};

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

    // The category slot of an object whose collisions are keyed by `key` (itself or the ancestor
    // it inherits them from) and which collides with `partners`: the key's slot, else a new one;
    // masks are set both ways with every partner's slot. -1 (reported, with keyName) when all
    // 32 slots are taken.
    static constexpr int32_t CategorySlots = 32;
    int32_t AssignCollisionCategory(int32_t key, const char* keyName, std::span<const int32_t> partners);
    struct CategorySlot {
        int32_t object = -1;
        uint32_t category = 0;
        uint32_t mask = 0;
    };
    const CategorySlot& Category(int32_t slot) const { return categories[slot]; }

    // Binds the finalised fixture to the target with the category slot (or -1): a new body, or
    // one more fixture on the existing one. The offset is in pixels; with keepOffset the body
    // sits that far from the instance and the instance follows it there. Answers the fixture id
    // on the body, or -1 when the world is stepping.
    int32_t BindFixture(CPhysicsFixture& fixture, const PhysicsBindTarget& target, int32_t slot, PhysicsVector offset,
                        bool keepOffset);

    // The joint makers: bodies of this world, anchors and lengths in pixels, angles in degrees.
    // Each wakes both bodies and answers the new joint's id, or -1 (with the library check's text)
    // for a call the library would end the process over.
    int32_t CreateDistanceJoint(b2Body* a, b2Body* b, PhysicsVector anchorA, PhysicsVector anchorB, bool collide);
    int32_t CreateRopeJoint(b2Body* a, b2Body* b, PhysicsVector anchorA, PhysicsVector anchorB, float maxLength,
                            bool collide);
    int32_t CreateRevoluteJoint(b2Body* a, b2Body* b, PhysicsVector anchor, float lowerAngle, float upperAngle,
                                bool enableLimit, float maxMotorTorque, float motorSpeed, bool enableMotor, bool collide);
    int32_t CreatePrismaticJoint(b2Body* a, b2Body* b, PhysicsVector anchor, PhysicsVector axis, float lower, float upper,
                                 bool enableLimit, float maxMotorForce, float motorSpeed, bool enableMotor, bool collide);
    // The local anchors are metres on each body, unscaled.
    int32_t CreatePulleyJoint(b2Body* a, b2Body* b, PhysicsVector groundA, PhysicsVector groundB, PhysicsVector localA,
                              PhysicsVector localB, float ratio, bool collide);
    // -1 without a report unless both joints are revolute or prismatic.
    int32_t CreateGearJoint(b2Body* a, b2Body* b, const CPhysicsJoint& jointA, const CPhysicsJoint& jointB, float ratio);
    int32_t CreateWeldJoint(b2Body* a, b2Body* b, PhysicsVector anchor, float referenceAngle, float frequency,
                            float dampingRatio, bool collide);
    int32_t CreateWheelJoint(b2Body* a, b2Body* b, PhysicsVector anchor, PhysicsVector axis, bool enableMotor,
                             float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio, bool collide);
    int32_t CreateFrictionJoint(b2Body* a, b2Body* b, PhysicsVector anchor, float maxForce, float maxTorque, bool collide);
    // False for an id the table does not hold or a joint of another world. Gear joints coupling
    // the joint go first, since the library leaves them holding what it frees.
    bool DeleteJoint(int32_t id);

    // Whether a fixture of `body` placed at position (metres) and angle (radians) would overlap
    // a fixture of `other` where it is; false unless both have a body.
    static bool TestOverlap(const CPhysicsObject* body, const CPhysicsObject* other, PhysicsVector position, float angle);

    // The world's particles, stepped after each library sub-step.
    PhysicsParticleSystem& Particles() { return *particles; }
    // Particles inside a circle or box (centre and sizes in metres, no rotation) or a polygon of
    // the first eight points (metres) become zombies; a polygon of fewer than three points, or one
    // the library could not make, holds none.
    void DeleteParticlesInCircle(PhysicsVector centre, float radius);
    void DeleteParticlesInBox(PhysicsVector centre, float halfWidth, float halfHeight);
    void DeleteParticlesInPolygon(const std::vector<PhysicsVector>& points);
    // The definition the next group is made from; it and its shape stay for later groups.
    PhysicsParticleGroupDef& GroupDefinition() { return *groupDefinition; }
    // The group shape in metres: a circle, a box, or a polygon of up
    // to eight points added one by one.
    void GroupSetCircle(float radius);
    void GroupSetBox(float halfWidth, float halfHeight);
    void GroupSetPolygon();
    void GroupAddPoint(float x, float y);
    // The new group's slot (the first free one, else a new one), or -1 when no shape fills with
    // a particle or the polygon is one the library would refuse (reported with its check).
    int32_t GroupEnd();
    // The group in the slot; null outside the table or for a free slot.
    PhysicsParticleGroup* Group(int32_t slot) const;
    int32_t GroupSlots() const { return int32_t(groupSlots.size()); }
    // The second group's particles join the first; its slot is freed. Nothing unless both hold
    // groups; refused with the group's error when the joined group would keep a shape its
    // particles lie too far apart to keep (a member at the world's far edge).
    void JoinParticleGroups(int32_t keep, int32_t merged);
    // The group's particles go at the next step and its slot is freed.
    void DeleteParticleGroup(int32_t slot);

    // The whole world through the library's debug drawing, in pixels; script flag bits 1 shapes,
    // 2 joints, 4 centres of mass, 8 bounding boxes, 64 pairs.
    void DrawDebug(uint32_t flags);

    // The shell's maker of a body from an instance's object settings (null room: the current
    // room's), called for restored, carried, created and changed instances.
    static void SetBodyMaker(void (*make)(CInstance* instance, CRoom* room));

    b2World& Library() { return *world; }

    float pixelsToMetres;
    int32_t updateRate;
    int32_t iterations = 10;
    bool paused = false;

private:
    bool CurrentContactInvolves(const CInstance* instance) const;
    void RefreshFilters();
    // Checks common to every joint: a world not stepping and two distinct bodies, both woken.
    bool JointAllowed(b2Body* a, b2Body* b);
    CPhysicsJoint& AddJoint(const b2JointDef& definition, int32_t kind);
    // With the spring of this frequency and damping ratio; answers the id.
    int32_t AddSpringJoint(const b2JointDef& definition, int32_t kind, float frequency, float dampingRatio);
    void DestroyJoint(b2Joint* joint);
    // Every gear joint coupling the joint (when given) or a joint attached to the body goes.
    void DeleteGearsOn(const b2Joint* joint, const b2Body* body);
    // The table's records of the body's joints go; the library frees the joints with the body.
    void ForgetJointsOf(b2Body* body);

    std::unique_ptr<b2World> world;
    std::unique_ptr<PhysicsContactStack> contacts;
    std::unique_ptr<PhysicsContactListener> listener;
    std::unique_ptr<PhysicsContactFilter> filter;
    CategorySlot categories[CategorySlots];
    std::unique_ptr<PhysicsParticleSystem> particles;
    std::unique_ptr<CPhysicsDebugRender> debugRender;
    std::unique_ptr<PhysicsParticleGroupDef> groupDefinition;
    int32_t groupShapeKind = 0;  // 0 none, 1 circle, 2 polygon (boxes included)
    float groupCircleRadius = 0;
    std::vector<PhysicsVector> groupPoints;
    std::vector<PhysicsParticleGroup*> groupSlots;
    const PhysicsContactRecord* currentContact = nullptr;
    bool subStepCapReported = false;
};

// The world's frame step and the release of an instance's body (defined by the shell, which owns
// instances and events).
void PhysicsWorld_Step(CPhysicsWorld* world, double gameSpeed, bool pathsExist);
// The instance's body goes and, when its object has physics settings and the room (null: the
// current room) a world, a new one is made through the shell's body maker.
void PhysicsObject_ResetForRoom(CInstance* instance, CRoom* room);
void PhysicsObject_Destroy(CInstance* instance);
