#include "motion/physics/physics_body.h"

#include "motion/physics/physics_world.h"

#include <box2d/box2d.h>

int32_t Box2DBody::Type() const { return int32_t(body->GetType()); }

PhysicsVector Box2DBody::Position() const { return {body->GetPosition().x, body->GetPosition().y}; }

void Box2DBody::SetPosition(PhysicsVector position)
{
    body->SetTransform(b2Vec2(position.x, position.y), body->GetAngle());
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
void Box2DBody::SetFixedRotation(bool fixed) { body->SetFixedRotation(fixed); }
bool Box2DBody::IsEnabled() const { return body->IsEnabled(); }
void Box2DBody::SetEnabled(bool enabled) { body->SetEnabled(enabled); }
bool Box2DBody::IsAwake() const { return body->IsAwake(); }
float Box2DBody::Mass() const { return body->GetMass(); }

float Box2DBody::CentralInertia() const
{
    const b2Vec2 centre = body->GetLocalCenter();
    return body->GetInertia() - body->GetMass() * b2Dot(centre, centre);
}

PhysicsVector Box2DBody::WorldCentre() const { return {body->GetWorldCenter().x, body->GetWorldCenter().y}; }
PhysicsVector Box2DBody::LocalCentre() const { return {body->GetLocalCenter().x, body->GetLocalCenter().y}; }

Box2DPhysicsObject::Box2DPhysicsObject(CPhysicsWorld& world, b2Body* body) : world(world), libraryBody(body)
{
    this->body = &libraryBody;
    previousPosition = libraryBody.Position();
}

Box2DPhysicsObject::~Box2DPhysicsObject() { world.DestroyBody(libraryBody.Library()); }

int32_t Box2DPhysicsObject::AddFixture(b2Fixture* fixture, PhysicsFixtureWords words)
{
    const int32_t id = nextFixtureId++;
    auto held = std::make_unique<PhysicsFixtureWords>(words);
    held->owner = this;
    fixture->GetUserData().pointer = reinterpret_cast<uintptr_t>(held.get());
    fixtures.emplace(id, Entry{fixture, std::move(held)});
    return id;
}

b2Fixture* Box2DPhysicsObject::FindFixture(int32_t id) const
{
    auto found = fixtures.find(id);
    return found != fixtures.end() ? found->second.fixture : nullptr;
}
