#include "motion/physics/physics_world.h"

#include "core/consoles/console.h"
#include "motion/physics/physics_contacts.h"
#include "motion/physics/physics_debug_render.h"
#include "motion/physics/physics_joint.h"
#include "motion/physics/particles/particle_system.h"

#include <box2d/box2d.h>

CPhysicsWorld::CPhysicsWorld(float scale, int32_t rate)
    : pixelsToMetres(scale),
      updateRate(rate),
      world(std::make_unique<b2World>(b2Vec2(0, 10))),
      contacts(std::make_unique<PhysicsContactStack>()),
      listener(std::make_unique<PhysicsContactListener>(*contacts)),
      filter(std::make_unique<PhysicsContactFilter>()),
      particles(std::make_unique<PhysicsParticleSystem>()),
      debugRender(std::make_unique<CPhysicsDebugRender>(pixelsToMetres)),
      groupDefinition(std::make_unique<PhysicsParticleGroupDef>())
{
    world->SetContactListener(listener.get());
    world->SetContactFilter(filter.get());
    world->SetDebugDraw(debugRender.get());
    // Forces applied by scripts act over every sub-step of the frame; the frame clears them.
    world->SetAutoClearForces(false);
}

namespace {

void (*BodyRelease)(void* userData) = nullptr;

}  // namespace

void CPhysicsWorld::SetBodyRelease(void (*release)(void*)) { BodyRelease = release; }

CPhysicsWorld::~CPhysicsWorld()
{
    particles->Clear();
    groupSlots.clear();
    world->SetContactListener(nullptr);
    world->SetContactFilter(nullptr);
    world->SetDebugDraw(nullptr);
    if (BodyRelease != nullptr) ForEachBodyUserData(BodyRelease);
    // The joints left go from the table; the library frees them with its world.
    for (b2Joint* joint = world->GetJointList(); joint != nullptr; joint = joint->GetNext())
        if (CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint)) PhysicsJoint_Forget(record);
}

void CPhysicsWorld::DestroyBody(b2Body* body)
{
    ForgetJointsOf(body);
    for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        contacts->ForgetFixture(fixture);
    body->GetWorld()->DestroyBody(body);
}

void CPhysicsWorld::CopyFrom(const CPhysicsWorld& source)
{
    updateRate = source.updateRate;
    iterations = source.iterations;
    pixelsToMetres = source.pixelsToMetres;
    world->SetGravity(source.world->GetGravity());
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    world->SetGravity(b2Vec2(x, y));
    if (x == 0 && y == 0) return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody) body->SetAwake(true);
}

PhysicsVector CPhysicsWorld::Gravity() const
{
    const b2Vec2 gravity = world->GetGravity();
    return {gravity.x, gravity.y};
}

int32_t CPhysicsWorld::Simulate(int32_t fps)
{
    int32_t steps = 0;
    if (fps > 0 && updateRate > 0) {
        float remaining = float(updateRate) / float(fps);
        const float dt = 1.0f / float(updateRate);
        while (remaining > 0) {
            if (steps == MaxSubSteps) {
                if (!subStepCapReported)
                    DebugConsolePrintf("Physics world: update speed %d at %d frames a second runs only %d steps a frame\n",
                                       updateRate, fps, MaxSubSteps);
                subStepCapReported = true;
                break;
            }
            const float step = remaining > 1 ? dt : remaining * dt;
            particles->TakeStepStarts(*world);
            world->Step(step, iterations, iterations);
            particles->Step(*world, step, dt);
            remaining -= 1;
            ++steps;
        }
    }
    world->ClearForces();
    return steps;
}

void CPhysicsWorld::ForEachBodyUserData(const std::function<void(void*)>& visit)
{
    for (b2Body* body = world->GetBodyList(); body != nullptr;) {
        b2Body* next = body->GetNext();
        if (void* data = reinterpret_cast<void*>(body->GetUserData().pointer)) visit(data);
        body = next;
    }
}

const PhysicsContactRecord* CPhysicsWorld::PopContact() { return contacts->Pop(); }

bool CPhysicsWorld::RecordUserData(const PhysicsContactRecord* record, void** userDataA, void** userDataB) const
{
    if (record->fixtureA == nullptr || record->fixtureB == nullptr) return false;
    *userDataA = reinterpret_cast<void*>(record->fixtureA->GetBody()->GetUserData().pointer);
    *userDataB = reinterpret_cast<void*>(record->fixtureB->GetBody()->GetUserData().pointer);
    return true;
}

bool CPhysicsWorld::CurrentContactInvolves(const CInstance* instance) const
{
    if (currentContact == nullptr) return false;
    for (b2Fixture* fixture : {currentContact->fixtureA, currentContact->fixtureB})
        if (fixture != nullptr && reinterpret_cast<const CInstance*>(fixture->GetBody()->GetUserData().pointer) == instance)
            return true;
    return false;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const
{
    if (!CurrentContactInvolves(instance)) return 0;
    int32_t points = 0;
    for (int32_t i = 0; i < currentContact->manifoldCount; ++i) points += currentContact->manifolds[i].pointCount;
    return points;
}

namespace {

// The manifold holding point n of the record's points counted in manifold order, and the point's
// index within it; false past the last point.
bool FindPoint(const PhysicsContactRecord& record, int32_t n, int32_t* manifold, int32_t* point)
{
    if (n < 0) return false;
    int32_t before = 0;
    for (int32_t i = 0; i < record.manifoldCount; ++i) {
        const int32_t total = before + record.manifolds[i].pointCount;
        if (total > n) {
            *manifold = i;
            *point = n - before;
            return true;
        }
        before = total;
    }
    return false;
}

}  // namespace

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t n, PhysicsVector* position) const
{
    int32_t manifold = 0;
    int32_t point = 0;
    if (!CurrentContactInvolves(instance) || !FindPoint(*currentContact, n, &manifold, &point)) return false;
    const b2Vec2 at = currentContact->worldManifolds[manifold].points[point];
    *position = {at.x / pixelsToMetres, at.y / pixelsToMetres};
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t n, PhysicsVector* normal) const
{
    int32_t manifold = 0;
    int32_t point = 0;
    if (!CurrentContactInvolves(instance) || !FindPoint(*currentContact, n, &manifold, &point)) return false;
    const b2Vec2 direction = currentContact->worldManifolds[manifold].normal;
    *normal = {direction.x, direction.y};
    return true;
}


void CPhysicsWorld::DrawDebug(uint32_t flags) { PhysicsDebug_DrawWorld(*world, *debugRender, flags); }
