// How bodies join a world: the collision-category slots derived from the objects' collision
// events, fixtures bound to instances as new bodies or added to existing ones, and the refresh
// that hands later categories to earlier bodies. Instances stay opaque: the shell gives what a
// bind needs of them.
#include "motion/physics/physics_world.h"

#include "core/errors/script_error.h"
#include "motion/physics/physics_body.h"
#include "motion/physics/physics_fixture.h"

#include <box2d/box2d.h>

#include <cmath>
#include <numbers>

namespace {

// Null until SetBodyMaker hands one in; until then PhysicsObject_ResetForRoom does nothing.
void (*BodyMaker)(CInstance*, CRoom*) = nullptr;

// Turned by theta unless it is the origin, which stays exact.
b2Vec2 Rotated(b2Vec2 v, float theta)
{
    if (v.x == 0 && v.y == 0) return v;
    // Standard rotation: (1, 0) turned by pi/2 becomes (0, 1), which lies below the origin on a
    // screen whose y grows downwards.
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    return b2Vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// The library recomputes a body's mass when a fixture of positive density joins it (a new body is
// dynamic exactly then).
bool AddingMassRefused(const b2Body* body, const b2FixtureDef& definition)
{
    // A null body stands for one not made yet. The density test comes first, so a fixture that
    // adds no mass never reaches the mass check.
    return definition.density > 0 &&
           PhysicsBody_MassRefused(body, {.added = definition.shape, .addedDensity = definition.density});
}

}  // namespace

void CPhysicsWorld::SetBodyMaker(void (*make)(CInstance*, CRoom*)) { BodyMaker = make; }

void PhysicsObject_ResetForRoom(CInstance* instance, CRoom* room)
{
    if (BodyMaker != nullptr) BodyMaker(instance, room);
}

// A partner without a slot yet is passed over, and the link is made when a later call finds both.
// Key 7 with partner 9 takes slot 0 (category 1, mask 0); key 9 with partner 7 then takes slot 1
// (category 2), and the masks become 2 and 1.
int32_t CPhysicsWorld::AssignCollisionCategory(int32_t key, const char* keyName, std::span<const int32_t> partners)
{
    if (partners.empty()) return -1;
    int32_t slot = -1;
    for (int32_t i = 0; i < CategorySlots && slot < 0; ++i)
        if (categories[i].object == key) slot = i;
    // Runs only when the key holds no slot, since both loops stop once slot is set. An object of
    // -1 marks a free slot.
    for (int32_t i = 0; i < CategorySlots && slot < 0; ++i) {
        if (categories[i].object != -1) continue;
        // One bit for each slot: slot 5 has category 32. The shift is unsigned so that slot 31 can
        // use the top bit.
        categories[i] = {key, 1u << i, 0};
        slot = i;
    }
    if (slot < 0) {
        ScriptError("Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                    "overheads where possible.",
                    keyName);
        return -1;
    }
    // A key listed among its own partners gets its own bit, so objects sharing the slot collide
    // with each other. This can also widen the mask of a slot whose fixtures exist already; they
    // hold copies, which RefreshFilters brings up to date.
    for (int32_t partner : partners) {
        for (CategorySlot& other : categories) {
            if (other.object != partner) continue;
            categories[slot].mask |= other.category;
            other.mask |= categories[slot].category;
        }
    }
    return slot;
}

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture& fixture, const PhysicsBindTarget& target, int32_t slot,
                                   PhysicsVector offset, bool keepOffset)
{
    // The library allows no new body or fixture during its step, as from within a contact
    // callback.
    if (world->IsLocked()) {
        ScriptErrorText("IsLocked() == false ");
        return -1;
    }
    PhysicsFixtureWords words;
    if (slot >= 0) words = {categories[slot].category, categories[slot].mask, nullptr};
    // Density wins over the kinematic flag; without positive density the body is kinematic or
    // static.
    const b2BodyType type = fixture.density > 0 ? b2_dynamicBody : fixture.kinematic ? b2_kinematicBody : b2_staticBody;
    // The library's positive angle looks clockwise with y downwards, hence the minus. An image
    // angle of 90 gives -pi/2, and an offset of (10, 0) pixels at scale 0.1 becomes (0, -1)
    // metres, straight up on screen.
    const float theta = -target.imageAngle * std::numbers::pi_v<float> / 180.0f;
    const b2Vec2 scaledOffset = Rotated(b2Vec2(offset.x * pixelsToMetres, offset.y * pixelsToMetres), theta);
    b2FixtureDef definition;
    definition.friction = fixture.friction;
    definition.restitution = fixture.restitution;
    definition.density = fixture.density;
    definition.isSensor = fixture.sensor;
    definition.filter.groupIndex = fixture.group;

    if (*target.physicsObject != nullptr) {
        // Every physics object of a world is the library's.
        auto* physics = static_cast<Box2DPhysicsObject*>(*target.physicsObject);
        b2Body* body = physics->Library();
        // Only a body without fixtures takes its type from this one; otherwise the type set
        // earlier stays, whatever the new density.
        if (body->GetFixtureList() == nullptr) body->SetType(type);
        definition.shape = fixture.ShapeAt(scaledOffset);
        if (AddingMassRefused(body, definition)) return -1;
        return physics->AddFixture(body->CreateFixture(&definition), words);
    }

    // The library ends the process over a body of negative or undefined damping.
    if (!(fixture.linearDamping >= 0)) {
        ScriptErrorText("b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f ");
        return -1;
    }
    // Like the test above, written as !(x >= 0) so that a NaN, which fails every comparison, is
    // refused too.
    if (!(fixture.angularDamping >= 0)) {
        ScriptErrorText("b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f ");
        return -1;
    }
    // The offset is applied once: in the body's position when kept, otherwise in the shape.
    definition.shape = fixture.ShapeAt(keepOffset ? b2Vec2(0, 0) : scaledOffset);
    if (AddingMassRefused(nullptr, definition)) return -1;
    // Left in pixels because the position below scales it. With target x 100, offset (10, 0), no
    // rotation and scale 0.1, the body sits at 9 metres.
    const b2Vec2 bodyOffset = keepOffset ? Rotated(b2Vec2(offset.x, offset.y), theta) : b2Vec2(0, 0);
    b2BodyDef bodyDefinition;
    bodyDefinition.type = type;
    bodyDefinition.position.Set((target.x - bodyOffset.x) * pixelsToMetres, (target.y - bodyOffset.y) * pixelsToMetres);
    bodyDefinition.angle = theta;
    bodyDefinition.linearDamping = fixture.linearDamping;
    bodyDefinition.angularDamping = fixture.angularDamping;
    bodyDefinition.awake = fixture.awake;
    // Read back as the instance by CurrentContactInvolves, and handed on by ForEachBodyUserData
    // and RecordUserData.
    bodyDefinition.userData.pointer = reinterpret_cast<uintptr_t>(target.instance);
    b2Body* body = world->CreateBody(&bodyDefinition);
    auto* physics = new Box2DPhysicsObject(*this, body);
    physics->bindingOffset = keepOffset ? offset : PhysicsVector{0, 0};
    // Must be set before RefreshFilters, which finds each fixture's slot through its owner's
    // category.
    physics->category = slot;
    *target.physicsObject = physics;
    const int32_t id = physics->AddFixture(body->CreateFixture(&definition), words);
    // Assigning this body's category may have added bits to the masks of earlier slots, so the
    // fixtures of earlier bodies take them now.
    RefreshFilters();
    return id;
}

void CPhysicsWorld::RefreshFilters()
{
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
            auto* words = reinterpret_cast<PhysicsFixtureWords*>(fixture->GetUserData().pointer);
            // Fixtures with no words, no owner or no slot keep the filter they have.
            if (words == nullptr || words->owner == nullptr || words->owner->category < 0) continue;
            const CategorySlot& slot = categories[words->owner->category];
            if (words->category == slot.category && words->mask == slot.mask) continue;
            words->category = slot.category;
            words->mask = slot.mask;
            // Makes the library judge existing contacts and possible new pairs again; without it,
            // a pair already touching would keep its old answer.
            fixture->Refilter();
        }
    }
}

bool CPhysicsWorld::TestOverlap(const CPhysicsObject* body, const CPhysicsObject* other, PhysicsVector position, float angle)
{
    if (body == nullptr || other == nullptr) return false;
    const b2Body* trial = static_cast<const Box2DPhysicsObject*>(body)->Library();
    const b2Body* placed = static_cast<const Box2DPhysicsObject*>(other)->Library();
    // The trial body itself is not moved; only its shapes are tested at this transform.
    const b2Transform at(b2Vec2(position.x, position.y), b2Rot(angle));
    // Every fixture pair is tried until one overlaps. Categories, groups and sensor flags are not
    // consulted, and a body without fixtures overlaps nothing.
    for (const b2Fixture* a = trial->GetFixtureList(); a != nullptr; a = a->GetNext())
        for (const b2Fixture* b = placed->GetFixtureList(); b != nullptr; b = b->GetNext())
            if (b2TestOverlap(a->GetShape(), 0, b->GetShape(), 0, at, placed->GetTransform())) return true;
    return false;
}
