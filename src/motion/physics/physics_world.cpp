#include "motion/physics/physics_world.h"

#include "core/consoles/console.h"
#include "motion/physics/physics_contacts.h"
#include "motion/physics/physics_debug_render.h"
#include "motion/physics/physics_joint.h"
#include "motion/physics/particles/particle_system.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <tuple>
#include <vector>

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

// The impulses the library's contacts carry into its next step, each point's known by its id.
struct CarriedImpulse {
    const b2Fixture* fixtureA;
    int32_t childA;
    const b2Fixture* fixtureB;
    int32_t childB;
    uint32_t point;
    float normal;
    float tangent;

    auto Key() const { return std::make_tuple(fixtureA, childA, fixtureB, childB, point); }
};

std::vector<CarriedImpulse> CarriedImpulses(b2World& world)
{
    std::vector<CarriedImpulse> carried;
    for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext()) {
        const b2Manifold& manifold = *contact->GetManifold();
        for (int32_t k = 0; k < manifold.pointCount; ++k) {
            const b2ManifoldPoint& point = manifold.points[k];
            carried.push_back({contact->GetFixtureA(), contact->GetChildIndexA(), contact->GetFixtureB(), contact->GetChildIndexB(),
                               point.id.key, point.normalImpulse, point.tangentImpulse});
        }
    }
    std::sort(carried.begin(), carried.end(), [](const CarriedImpulse& x, const CarriedImpulse& y) { return x.Key() < y.Key(); });
    return carried;
}

// The library starts a step from the impulses of the step before, scaled by the two steps'
// lengths: after a frame's short last sub-step, by many times. A contact met in that short step
// had stopped a closing body by its whole impulse, which the next step then started from many
// times over, throwing a heavy box that had landed on a light one back off it faster than it came.
// After a short step, the contacts carry the impulses of the whole step before it instead, scaled
// back by `share` so that the library's scaling gives them as they were; a contact that short step
// made starts from none.
void CarryWholeStepImpulses(b2World& world, const std::vector<CarriedImpulse>& before, float share)
{
    for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext()) {
        b2Manifold& manifold = *contact->GetManifold();
        for (int32_t k = 0; k < manifold.pointCount; ++k) {
            b2ManifoldPoint& point = manifold.points[k];
            const CarriedImpulse now{contact->GetFixtureA(), contact->GetChildIndexA(), contact->GetFixtureB(), contact->GetChildIndexB(),
                                     point.id.key, 0, 0};
            const auto found = std::lower_bound(before.begin(), before.end(), now,
                                                [](const CarriedImpulse& x, const CarriedImpulse& y) { return x.Key() < y.Key(); });
            const bool kept = found != before.end() && found->Key() == now.Key();
            point.normalImpulse = kept ? share * found->normal : 0.0f;
            point.tangentImpulse = kept ? share * found->tangent : 0.0f;
        }
    }
}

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
            const bool shortStep = step < dt;
            const std::vector<CarriedImpulse> carried = shortStep ? CarriedImpulses(*world) : std::vector<CarriedImpulse>();
            particles->TakeStepStarts(*world);
            world->Step(step, iterations, iterations);
            particles->Step(*world, step, dt);
            if (shortStep) CarryWholeStepImpulses(*world, carried, step / dt);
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
