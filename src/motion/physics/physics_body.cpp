/*
 * Wraps a Box2D body for reading and writing, keeps its fixtures under integer ids, and predicts
 * when a mass recomputation would trip a library assertion. Box2DPhysicsObject holds the wrapper
 * by value and reaches the library body through it, while each fixture's user data points into the
 * object's own map. Density changes, fixture removal and freeing the rotation first go through
 * PhysicsBody_MassRefused, which repeats the library's mass sums without touching the body, so a
 * refused change leaves it as it was.
 */
#include "motion/physics/physics_body.h"

#include "core/errors/script_error.h"
#include "motion/physics/physics_contacts.h"
#include "motion/physics/physics_world.h"

#include <box2d/box2d.h>

int32_t Box2DBody::Type() const { return int32_t(body->GetType()); }

PhysicsVector Box2DBody::Position() const { return {body->GetPosition().x, body->GetPosition().y}; }

void Box2DBody::SetPosition(PhysicsVector position)
{
    body->SetTransform(b2Vec2(position.x, position.y), body->GetAngle());
    // SetTransform alone does not wake a sleeping body, which would then stay asleep at its new
    // place.
    body->SetAwake(true);
}

float Box2DBody::Angle() const { return body->GetAngle(); }

void Box2DBody::SetAngle(float radians)
{
    body->SetTransform(body->GetPosition(), radians);
    body->SetAwake(true);
}

PhysicsVector Box2DBody::LinearVelocity() const { return {body->GetLinearVelocity().x, body->GetLinearVelocity().y}; }

void Box2DBody::SetLinearVelocity(PhysicsVector velocity)
{
    const bool moving = velocity.x != 0 || velocity.y != 0;
    // The type must change first, because the library ignores a velocity given to a static body.
    if (moving && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
    body->SetAwake(true);
}

float Box2DBody::AngularVelocity() const { return body->GetAngularVelocity(); }

void Box2DBody::SetAngularVelocity(float radiansPerSecond)
{
    if (body->GetType() != b2_staticBody) body->SetAngularVelocity(radiansPerSecond);
    body->SetAwake(true);
}

float Box2DBody::LinearDamping() const { return body->GetLinearDamping(); }
void Box2DBody::SetLinearDamping(float damping) { body->SetLinearDamping(damping); }
float Box2DBody::AngularDamping() const { return body->GetAngularDamping(); }
void Box2DBody::SetAngularDamping(float damping) { body->SetAngularDamping(damping); }
bool Box2DBody::IsBullet() const { return body->IsBullet(); }
void Box2DBody::SetBullet(bool bullet) { body->SetBullet(bullet); }
bool Box2DBody::IsFixedRotation() const { return body->IsFixedRotation(); }
void Box2DBody::SetFixedRotation(bool fixed)
{
    // Only the step from fixed to free needs the check: the library then recomputes the mass and
    // needs a positive central inertia, which it does not ask of a body that cannot turn.
    if (!fixed && body->IsFixedRotation() && PhysicsBody_MassRefused(body, {.freesRotation = true})) return;
    body->SetFixedRotation(fixed);
}
bool Box2DBody::IsEnabled() const { return body->IsEnabled(); }
void Box2DBody::SetEnabled(bool enabled) { body->SetEnabled(enabled); }
bool Box2DBody::IsAwake() const { return body->IsAwake(); }
float Box2DBody::Mass() const { return body->GetMass(); }

float Box2DBody::CentralInertia() const
{
    // The library reports inertia about the body's origin, so the parallel axis theorem moves it
    // to the centre of mass: inertia 20, mass 2 and centre (3, 0) give 20 - 2 * 9 = 2.
    const b2Vec2 centre = body->GetLocalCenter();
    return body->GetInertia() - body->GetMass() * b2Dot(centre, centre);
}

PhysicsVector Box2DBody::WorldCentre() const { return {body->GetWorldCenter().x, body->GetWorldCenter().y}; }
PhysicsVector Box2DBody::LocalCentre() const { return {body->GetLocalCenter().x, body->GetLocalCenter().y}; }

Box2DPhysicsObject::Box2DPhysicsObject(CPhysicsWorld& world, b2Body* body) : world(world), libraryBody(body)
{
    // The inherited pointer refers to a member of this same object, which stays valid because the
    // class cannot be copied. The parameter hides the inherited name, hence the explicit this.
    this->body = &libraryBody;
    previousPosition = libraryBody.Position();
}

// Runs before the members are destroyed, so the words that the fixtures' user data points to still
// exist while the world destroys the body.
Box2DPhysicsObject::~Box2DPhysicsObject() { world.DestroyBody(libraryBody.Library()); }

int32_t Box2DPhysicsObject::AddFixture(b2Fixture* fixture, PhysicsFixtureWords words)
{
    const int32_t id = nextFixtureId++;
    auto held = std::make_unique<PhysicsFixtureWords>(words);
    held->owner = this;
    // The words live on the heap, so this address stays right when the unique_ptr moves into the
    // map.
    fixture->GetUserData().pointer = reinterpret_cast<uintptr_t>(held.get());
    fixtures.emplace(id, Entry{fixture, std::move(held)});
    return id;
}

b2Fixture* Box2DPhysicsObject::FindFixture(int32_t id) const
{
    auto found = fixtures.find(id);
    return found != fixtures.end() ? found->second.fixture : nullptr;
}

namespace {

b2Vec2 Vec(PhysicsVector v) { return b2Vec2(v.x, v.y); }

}  // namespace

void Box2DPhysicsObject::ApplyForce(PhysicsVector point, PhysicsVector force, bool local)
{
    b2Body* body = Library();
    // A local force is only rotated, while a local point is rotated and translated. For a body at
    // (5, 0) turned by 90 degrees, force (1, 0) becomes (0, 1) and point (1, 0) becomes (5, 1).
    if (local) body->ApplyForce(body->GetWorldVector(Vec(force)), body->GetWorldPoint(Vec(point)), true);
    else body->ApplyForce(Vec(force), Vec(point), true);
}

void Box2DPhysicsObject::ApplyImpulse(PhysicsVector point, PhysicsVector impulse, bool local)
{
    b2Body* body = Library();
    if (local) body->ApplyLinearImpulse(body->GetWorldVector(Vec(impulse)), body->GetWorldPoint(Vec(point)), true);
    else body->ApplyLinearImpulse(Vec(impulse), Vec(point), true);
}

void Box2DPhysicsObject::ApplyAngularImpulse(float impulse) { Library()->ApplyAngularImpulse(impulse, true); }

void Box2DPhysicsObject::ApplyTorque(float torque) { Library()->ApplyTorque(torque, true); }

void Box2DPhysicsObject::SetMassProperties(float mass, PhysicsVector centre, float inertia)
{
    b2Body* body = Library();
    if (body->GetWorld()->IsLocked()) {
        ScriptErrorText("m_world->IsLocked() == false ");
        return;
    }
    const b2MassData data{mass, Vec(centre), inertia};
    // The library takes a mass of 0 or below as 1.
    const float used = mass > 0 ? mass : 1;
    // Mirrors the library's own condition, so a zero inertia or a fixed rotation passes unchecked.
    // With mass 2 and centre (3, 0), inertia 18 leaves 0 and is refused, while 20 leaves 2 and is
    // accepted.
    if (body->GetType() == b2_dynamicBody && inertia > 0 && !body->IsFixedRotation() &&
        !(inertia - used * b2Dot(data.center, data.center) > 0)) {
        ScriptErrorText("m_I > 0.0f ");
        return;
    }
    body->SetMassData(&data);
}

float Box2DPhysicsObject::GetDensity(int32_t id) const
{
    const b2Fixture* fixture = FindFixture(id);
    return fixture != nullptr ? fixture->GetDensity() : 0;
}

float Box2DPhysicsObject::GetFriction(int32_t id) const
{
    const b2Fixture* fixture = FindFixture(id);
    return fixture != nullptr ? fixture->GetFriction() : 0;
}

float Box2DPhysicsObject::GetRestitution(int32_t id) const
{
    const b2Fixture* fixture = FindFixture(id);
    return fixture != nullptr ? fixture->GetRestitution() : 0;
}

void Box2DPhysicsObject::SetDensity(int32_t id, float density)
{
    b2Fixture* fixture = FindFixture(id);
    if (fixture == nullptr) return;
    // Checked before the fixture is touched, so a refusal keeps both the old density and the old
    // mass.
    if (PhysicsBody_MassRefused(Library(), {.changed = fixture, .density = density})) return;
    fixture->SetDensity(density);
    // Setting a fixture's density does not update the body's mass until this call.
    Library()->ResetMassData();
}

void Box2DPhysicsObject::SetFriction(int32_t id, float friction)
{
    if (b2Fixture* fixture = FindFixture(id)) fixture->SetFriction(friction);
}

void Box2DPhysicsObject::SetRestitution(int32_t id, float restitution)
{
    if (b2Fixture* fixture = FindFixture(id)) fixture->SetRestitution(restitution);
}

// Also returns false, with the fixture kept, when the world is locked or the remaining fixtures'
// mass would be refused.
bool Box2DPhysicsObject::RemoveFixture(int32_t id)
{
    auto found = fixtures.find(id);
    if (found == fixtures.end()) return false;
    b2Fixture* fixture = found->second.fixture;
    if (Library()->GetWorld()->IsLocked()) {
        ScriptErrorText("m_world->IsLocked() == false ");
        return false;
    }
    if (PhysicsBody_MassRefused(Library(), {.removed = fixture})) return false;
    // The order matters: contact records drop the pointer while the fixture still exists, and the
    // map entry goes last because it owns the words the fixture's user data points to.
    world.Contacts().ForgetFixture(fixture);
    Library()->DestroyFixture(fixture);
    fixtures.erase(found);
    return true;
}

namespace {

// Shoelace formula, with the modulo joining the last vertex to the first. The square (0,0), (1,0),
// (1,1), (0,1) sums to 2 and gives 1; clockwise vertices give a negative area.
float PolygonArea(const b2PolygonShape& polygon)
{
    float twice = 0;
    for (int32_t i = 0; i < polygon.m_count; ++i)
        twice += b2Cross(polygon.m_vertices[i], polygon.m_vertices[(i + 1) % polygon.m_count]);
    return 0.5f * twice;
}

}  // namespace

// Returns true when the change must not be made, having already reported the reason, so callers
// just stop. It only computes; applying the change is left to the caller.
bool PhysicsBody_MassRefused(const b2Body* body, const PhysicsMassChange& change)
{
    if (body != nullptr && body->GetWorld()->IsLocked()) {
        ScriptErrorText("m_world->IsLocked() == false ");
        return true;
    }
    // The library checks a new density in an inline assert that is compiled into our code and ends
    // the process where asserts are kept, whatever the body's type.
    if (change.changed != nullptr && !(b2IsValid(change.density) && change.density >= 0)) {
        ScriptErrorText("b2IsValid(density) && density >= 0.0f ");
        return true;
    }
    // Comes after the density check, which applies to bodies of every type.
    if (body != nullptr && body->GetType() != b2_dynamicBody) return false;
    float mass = 0;
    float inertia = 0;
    b2Vec2 centre(0, 0);
    // Adds a fixture's share as the library does; false when the library would refuse its shape.
    const auto add = [&](const b2Shape& shape, float density) {
        // The library skips fixtures of zero density, so even a degenerate polygon is acceptable
        // here.
        if (density == 0) return true;
        if (shape.GetType() == b2Shape::e_polygon &&
            !(PolygonArea(static_cast<const b2PolygonShape&>(shape)) > b2_epsilon)) {
            ScriptErrorText("area > b2_epsilon ");
            return false;
        }
        b2MassData data;
        shape.ComputeMass(&data, density);
        mass += data.mass;
        // Sums centres weighted by mass; the division by the total mass follows once all shares
        // are in.
        centre += data.mass * data.center;
        inertia += data.I;
        return true;
    };
    if (body != nullptr) {
        for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
            if (fixture == change.removed) continue;
            const float density = fixture == change.changed ? change.density : fixture->GetDensity();
            if (!add(*fixture->GetShape(), density)) return true;
        }
    }
    if (change.added != nullptr && !add(*change.added, change.addedDensity)) return true;
    if (mass > 0) centre *= 1.0f / mass;
    const bool fixedRotation = body != nullptr && body->IsFixedRotation() && !change.freesRotation;
    // The summed inertia is about the body's origin. Far from it, float rounding can eat the
    // central part: a unit box of mass 1 centred at (10000, 0) has 1/6 about its centre, which is
    // lost beside 100000000, leaving 0 and a refusal.
    if (inertia > 0 && !fixedRotation && !(inertia - mass * b2Dot(centre, centre) > 0)) {
        ScriptErrorText("m_I > 0.0f ");
        return true;
    }
    return false;
}
