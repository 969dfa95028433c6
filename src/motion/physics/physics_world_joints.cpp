// The joints of a world: the run-wide joint table, the nine joint makers over the library's
// definitions, and deletion, which takes the gear joints coupling a joint or a body first, since
// the library leaves a gear joint holding the joints and bodies it frees.
#include "motion/physics/physics_world.h"

#include "core/errors/script_error.h"
#include "motion/physics/physics_fixture.h"
#include "motion/physics/physics_joint.h"

#include <box2d/box2d.h>

#include <memory>
#include <numbers>
#include <unordered_map>
#include <vector>

namespace {

// Never destroyed: the records' memory is the memory manager's, which may be gone at exit.
auto& Joints = *new std::unordered_map<int32_t, std::unique_ptr<CPhysicsJoint>>();
// Counts up across all worlds and is not wound back when a joint goes, so the id of a deleted
// joint finds nothing instead of a newer joint.
int32_t NextJointId = 1;

// Whether the gear would be left holding freed memory once the joint, or the body with its joints,
// is destroyed. Either argument may be null and is then not matched.
bool GearNames(b2GearJoint* gear, const b2Joint* joint, const b2Body* body)
{
    if (joint != nullptr && (gear->GetJoint1() == joint || gear->GetJoint2() == joint)) return true;
    if (body == nullptr) return false;
    // A gear acts on the bodies of both coupled joints, up to four, while only two count as its
    // own. Destroying any of them frees a coupled joint, so all are compared.
    for (b2Joint* coupled : {gear->GetJoint1(), gear->GetJoint2()})
        if (coupled->GetBodyA() == body || coupled->GetBodyB() == body) return true;
    return gear->GetBodyA() == body || gear->GetBodyB() == body;
}

// For makers that answer an id; functions answering bool return the result of Physics_RefuseCheck
// directly.
int32_t Refused(const char* check)
{
    Physics_RefuseCheck(check);
    return -1;
}

}  // namespace

// The table keeps ownership. The pointer holds until PhysicsJoint_Forget erases the record; other
// joints coming and going do not move it.
CPhysicsJoint* PhysicsJoint_Find(int32_t id)
{
    auto found = Joints.find(id);
    return found != Joints.end() ? found->second.get() : nullptr;
}

// Both bodies must be non-null. The refusals come before the waking, so a refused call leaves
// sleeping bodies asleep. They are woken because the library does not solve joints between
// sleeping bodies, and the new joint would have no effect until something else woke them.
bool CPhysicsWorld::JointAllowed(b2Body* a, b2Body* b)
{
    if (world->IsLocked()) return Physics_RefuseCheck("IsLocked() == false");
    if (a == b) return Physics_RefuseCheck("def->bodyA != def->bodyB");
    a->SetAwake(true);
    b->SetAwake(true);
    return true;
}

// Callers pass JointAllowed first, since the library makes no joint during a step. The library
// owns the joint and the table owns the record; each points to the other, so both links must be
// dropped together.
CPhysicsJoint& CPhysicsWorld::AddJoint(const b2JointDef& definition, int32_t kind)
{
    // The library copies what it needs from the definition, so the makers can pass a local one.
    b2Joint* joint = world->CreateJoint(&definition);
    const int32_t id = NextJointId++;
    auto& record = Joints[id];
    record = std::make_unique<CPhysicsJoint>(*this, joint, id, kind);
    joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record.get());
    return *record;
}

int32_t CPhysicsWorld::AddSpringJoint(const b2JointDef& definition, int32_t kind, float frequency, float dampingRatio)
{
    CPhysicsJoint& joint = AddJoint(definition, kind);
    // Stored before ApplySpring, which takes no arguments and works from the record.
    joint.frequency = frequency;
    joint.dampingRatio = dampingRatio;
    joint.ApplySpring();
    return joint.id;
}

// The joint's link is cleared while the record still exists, so the library's joint never points
// at a freed record. The caller's pointer is dead afterwards.
void PhysicsJoint_Forget(CPhysicsJoint* record)
{
    record->joint->GetUserData().pointer = 0;
    Joints.erase(record->id);
}

void CPhysicsWorld::DestroyJoint(b2Joint* joint)
{
    // Must come before the library frees the joint, because forgetting writes to the joint's user
    // data.
    if (CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint)) PhysicsJoint_Forget(record);
    world->DestroyJoint(joint);
}

// The gears are gathered first and destroyed afterwards, since destroying one unlinks and frees
// the very node the walk stands on. One pass is enough: CreateGearJoint couples only revolute and
// prismatic joints, so no gear hangs on another gear.
void CPhysicsWorld::DeleteGearsOn(const b2Joint* joint, const b2Body* body)
{
    std::vector<b2Joint*> gears;
    for (b2Joint* candidate = world->GetJointList(); candidate != nullptr; candidate = candidate->GetNext())
        if (candidate != joint && candidate->GetType() == e_gearJoint &&
            GearNames(static_cast<b2GearJoint*>(candidate), joint, body))
            gears.push_back(candidate);
    for (b2Joint* gear : gears) DestroyJoint(gear);
}

// Runs before the library destroys the body. Gears are destroyed outright, because one may hold
// the body only through a coupled joint and would outlive it. The remaining joints lose just their
// records; their edges stay linked, so the walk can go on.
void CPhysicsWorld::ForgetJointsOf(b2Body* body)
{
    DeleteGearsOn(nullptr, body);
    for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
        if (CPhysicsJoint* record = PhysicsJoint_FindByJoint(edge->joint)) PhysicsJoint_Forget(record);
}

bool CPhysicsWorld::DeleteJoint(int32_t id)
{
    CPhysicsJoint* record = PhysicsJoint_Find(id);
    // Ids are shared by all worlds, so a record found may belong to another one; that is answered
    // without a report.
    if (record == nullptr || &record->world != this) return false;
    if (world->IsLocked()) return Physics_RefuseCheck("IsLocked() == false");
    // The joint itself is skipped there, so the record is still alive for the next line, which
    // then frees it.
    DeleteGearsOn(record->joint, nullptr);
    DestroyJoint(record->joint);
    return true;
}

namespace {

// For points, not directions: (100, 50) pixels at scale 0.1 is (10, 5) metres.
b2Vec2 Metres(PhysicsVector pixels, float scale) { return b2Vec2(pixels.x * scale, pixels.y * scale); }

}  // namespace

int32_t CPhysicsWorld::CreateDistanceJoint(b2Body* a, b2Body* b, PhysicsVector anchorA, PhysicsVector anchorB, bool collide)
{
    if (!JointAllowed(a, b)) return -1;
    b2DistanceJointDef definition;
    // Takes the joint's length from the distance between the anchors now: (0, 0) and (100, 0)
    // pixels at scale 0.1 give 10 metres.
    definition.Initialize(a, b, Metres(anchorA, pixelsToMetres), Metres(anchorB, pixelsToMetres));
    definition.collideConnected = collide;
    return AddJoint(definition, CPhysicsJoint::Distance).id;
}

int32_t CPhysicsWorld::CreateRopeJoint(b2Body* a, b2Body* b, PhysicsVector anchorA, PhysicsVector anchorB, float maxLength,
                                       bool collide)
{
    if (!JointAllowed(a, b)) return -1;
    // A distance joint free up to its longest length, with no spring.
    b2DistanceJointDef definition;
    // Filled in by hand because Initialize would fix the length at the anchors' present distance.
    // The anchors therefore have to be turned into each body's own coordinates here.
    definition.bodyA = a;
    definition.bodyB = b;
    definition.localAnchorA = a->GetLocalPoint(Metres(anchorA, pixelsToMetres));
    definition.localAnchorB = b->GetLocalPoint(Metres(anchorB, pixelsToMetres));
    definition.minLength = 0;
    // A longest length of 50 pixels at scale 0.1 lets the ends be anything up to 5 metres apart.
    definition.maxLength = maxLength * pixelsToMetres;
    definition.length = definition.maxLength;
    definition.collideConnected = collide;
    return AddJoint(definition, CPhysicsJoint::Rope).id;
}

int32_t CPhysicsWorld::CreateRevoluteJoint(b2Body* a, b2Body* b, PhysicsVector anchor, float lowerAngle, float upperAngle,
                                           bool enableLimit, float maxMotorTorque, float motorSpeed, bool enableMotor,
                                           bool collide)
{
    if (!JointAllowed(a, b)) return -1;
    b2RevoluteJointDef definition;
    definition.Initialize(a, b, Metres(anchor, pixelsToMetres));
    // The limits keep their sign, so an upper angle of 90 is +pi/2 in the library's direction,
    // unlike the weld joint's angle, which is negated. The motor speed below is passed
    // unconverted; the library takes it in radians a second.
    definition.lowerAngle = lowerAngle * std::numbers::pi_v<float> / 180.0f;
    definition.upperAngle = upperAngle * std::numbers::pi_v<float> / 180.0f;
    definition.enableLimit = enableLimit;
    definition.maxMotorTorque = maxMotorTorque;
    definition.motorSpeed = motorSpeed;
    definition.enableMotor = enableMotor;
    definition.collideConnected = collide;
    return AddJoint(definition, CPhysicsJoint::Revolute).id;
}

int32_t CPhysicsWorld::CreatePrismaticJoint(b2Body* a, b2Body* b, PhysicsVector anchor, PhysicsVector axis, float lower,
                                            float upper, bool enableLimit, float maxMotorForce, float motorSpeed,
                                            bool enableMotor, bool collide)
{
    // Equal limits pass and a NaN does not. Tested before JointAllowed, so a refusal here wakes
    // nothing.
    if (!(lower <= upper)) return Refused("m_lowerTranslation <= m_upperTranslation");
    if (!JointAllowed(a, b)) return -1;
    b2PrismaticJointDef definition;
    // The axis is a direction, so it is not scaled to metres.
    definition.Initialize(a, b, Metres(anchor, pixelsToMetres), b2Vec2(axis.x, axis.y));
    // Limits are distances along the axis: -50 to 100 pixels at scale 0.1 is -5 to 10 metres.
    definition.lowerTranslation = lower * pixelsToMetres;
    definition.upperTranslation = upper * pixelsToMetres;
    definition.enableLimit = enableLimit;
    definition.maxMotorForce = maxMotorForce;
    definition.motorSpeed = motorSpeed;
    definition.enableMotor = enableMotor;
    definition.collideConnected = collide;
    return AddJoint(definition, CPhysicsJoint::Prismatic).id;
}

int32_t CPhysicsWorld::CreatePulleyJoint(b2Body* a, b2Body* b, PhysicsVector groundA, PhysicsVector groundB,
                                         PhysicsVector localA, PhysicsVector localB, float ratio, bool collide)
{
    // Initialize asserts the same condition, so it has to be tested before the definition is
    // filled.
    if (!(ratio > b2_epsilon)) return Refused("ratio > b2_epsilon");
    if (!JointAllowed(a, b)) return -1;
    b2PulleyJointDef definition;
    // Initialize wants world points, so the local anchors go through each body's transform;
    // already in metres, they skip the scale. The rope lengths come from the bodies' present
    // places: 3 and 4 metres at ratio 2 keep 3 + 2 * 4 = 11 constant.
    definition.Initialize(a, b, Metres(groundA, pixelsToMetres), Metres(groundB, pixelsToMetres),
                          a->GetWorldPoint(b2Vec2(localA.x, localA.y)), b->GetWorldPoint(b2Vec2(localB.x, localB.y)), ratio);
    definition.collideConnected = collide;
    return AddJoint(definition, CPhysicsJoint::Pulley).id;
}

int32_t CPhysicsWorld::CreateGearJoint(b2Body* a, b2Body* b, const CPhysicsJoint& jointA, const CPhysicsJoint& jointB,
                                       float ratio)
{
    const auto couplable = [](const CPhysicsJoint& joint) {
        return joint.kind == CPhysicsJoint::Revolute || joint.kind == CPhysicsJoint::Prismatic;
    };
    if (!couplable(jointA) || !couplable(jointB)) return -1;
    // A gear across two worlds would hold a joint that the other world can free without looking
    // here for gears.
    if (&jointA.world != this || &jointB.world != this) return -1;
    if (!b2IsValid(ratio)) return Refused("b2IsValid(ratio)");
    if (!JointAllowed(a, b)) return -1;
    b2GearJointDef definition;
    definition.bodyA = a;
    definition.bodyB = b;
    // The gear only borrows both joints, which is why DeleteJoint and DestroyBody remove gears
    // before what they couple.
    definition.joint1 = jointA.joint;
    definition.joint2 = jointB.joint;
    definition.ratio = ratio;
    definition.collideConnected = false;
    return AddJoint(definition, CPhysicsJoint::Gear).id;
}

int32_t CPhysicsWorld::CreateWeldJoint(b2Body* a, b2Body* b, PhysicsVector anchor, float referenceAngle, float frequency,
                                       float dampingRatio, bool collide)
{
    if (!JointAllowed(a, b)) return -1;
    b2WeldJointDef definition;
    definition.Initialize(a, b, Metres(anchor, pixelsToMetres));
    // Set after Initialize, which writes the bodies' present angle difference into this field.
    // Degrees counter-clockwise become the library's radians: 90 gives -pi/2.
    definition.referenceAngle = -referenceAngle * std::numbers::pi_v<float> / 180.0f;
    definition.collideConnected = collide;
    return AddSpringJoint(definition, CPhysicsJoint::Weld, frequency, dampingRatio);
}

int32_t CPhysicsWorld::CreateWheelJoint(b2Body* a, b2Body* b, PhysicsVector anchor, PhysicsVector axis, bool enableMotor,
                                        float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                                        bool collide)
{
    if (!JointAllowed(a, b)) return -1;
    b2WheelJointDef definition;
    // The anchor is a point and is scaled; the axis is a direction and is not.
    definition.Initialize(a, b, Metres(anchor, pixelsToMetres), b2Vec2(axis.x, axis.y));
    definition.enableMotor = enableMotor;
    definition.maxMotorTorque = maxMotorTorque;
    definition.motorSpeed = motorSpeed;
    definition.collideConnected = collide;
    return AddSpringJoint(definition, CPhysicsJoint::Wheel, frequency, dampingRatio);
}

int32_t CPhysicsWorld::CreateFrictionJoint(b2Body* a, b2Body* b, PhysicsVector anchor, float maxForce, float maxTorque,
                                           bool collide)
{
    if (!JointAllowed(a, b)) return -1;
    b2FrictionJointDef definition;
    // One world point gives both local anchors, so the joint starts with no offset between them.
    // The force and torque limits below are passed unscaled.
    definition.Initialize(a, b, Metres(anchor, pixelsToMetres));
    definition.maxForce = maxForce;
    definition.maxTorque = maxTorque;
    definition.collideConnected = collide;
    return AddJoint(definition, CPhysicsJoint::Friction).id;
}
