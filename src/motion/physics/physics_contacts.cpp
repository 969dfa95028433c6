/*
 * Gathers the contacts the library reports into one record per fixture pair and decides which
 * fixtures may collide. The listener callbacks feed Push, which extends a pair's live record or
 * starts a new one, and Pop hands records back last first. Slots are reused rather than freed, so
 * the live count, not the vector's size, tells which records are valid.
 */
#include "motion/physics/physics_contacts.h"

#include "core/consoles/console.h"
#include "motion/physics/physics_body.h"

#include <functional>

size_t PhysicsContactStack::PairHash::operator()(const PairKey& key) const
{
    const size_t low = std::hash<const void*>{}(key.low);
    return low ^ (std::hash<const void*>{}(key.high) + 0x9E3779B97F4A7C15ull + (low << 6) + (low >> 2));
}

PhysicsContactStack::PairKey PhysicsContactStack::KeyOf(const b2Fixture* a, const b2Fixture* b)
{
    // Sorting the two pointers gives (a, b) and (b, a) the same key. std::less orders unrelated
    // pointers, which a plain < does not guarantee.
    return std::less<const b2Fixture*>{}(a, b) ? PairKey{a, b} : PairKey{b, a};
}

void PhysicsContactStack::Push(b2Contact* contact)
{
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    const PairKey key = KeyOf(a, b);
    // Popping leaves index entries behind until the stack is empty, so a hit counts only if its
    // slot is live and still holds this pair; the slot may have been refilled by another.
    auto found = index.find(key);
    // A record whose fixtures were forgotten no longer stands for the pair.
    if (found != index.end() && found->second < count && KeyOf(records[found->second].fixtureA, records[found->second].fixtureB) == key) {
        PhysicsContactRecord& record = records[found->second];
        if (record.manifoldCount >= PhysicsContactRecord::MaxManifolds) {
            DebugConsolePrintf("WARNING: Too many manifolds in collision\n");
            return;
        }
        record.manifolds[record.manifoldCount] = *contact->GetManifold();
        record.worldManifolds[record.manifoldCount] = world;
        ++record.manifoldCount;
        return;
    }
    if (size_t(count) == records.size()) records.resize(records.size() + 10);
    PhysicsContactRecord& record = records[count];
    record.manifoldCount = 1;
    record.fixtureA = a;
    record.fixtureB = b;
    record.manifolds[0] = *contact->GetManifold();
    record.worldManifolds[0] = world;
    index.insert_or_assign(key, count);
    ++count;
}

const PhysicsContactRecord* PhysicsContactStack::Pop()
{
    if (count < 1) return nullptr;
    --count;
    if (count == 0) index.clear();
    // The slot stays in the vector, so the pointer remains usable until a push overwrites or
    // reallocates it.
    return &records[count];
}

void PhysicsContactStack::ForgetFixture(const b2Fixture* fixture)
{
    // The records stay on the stack with a null fixture, so whoever pops them must expect null.
    for (int32_t i = 0; i < count; ++i) {
        if (records[i].fixtureA == fixture) records[i].fixtureA = nullptr;
        if (records[i].fixtureB == fixture) records[i].fixtureB = nullptr;
    }
}

void PhysicsContactListener::BeginContact(b2Contact* contact)
{
    // Solid contacts are left to PostSolve; pushing them here too would store an extra manifold.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) stack.Push(contact);
}

void PhysicsContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { stack.Push(contact); }

bool PhysicsContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const auto* a = reinterpret_cast<const PhysicsFixtureWords*>(fixtureA->GetUserData().pointer);
    const auto* b = reinterpret_cast<const PhysicsFixtureWords*>(fixtureB->GetUserData().pointer);
    if (a == nullptr || b == nullptr) return b2ContactFilter::ShouldCollide(fixtureA, fixtureB);
    const int16_t group = fixtureA->GetFilterData().groupIndex;
    if (group != 0 && group == fixtureB->GetFilterData().groupIndex) return group > 0;
    // Both directions must match: category 4 with mask 2 meets category 2 with mask 6, but not
    // category 2 with mask 2, since 4 & 2 is 0.
    return (a->category & b->mask) != 0 && (b->category & a->mask) != 0;
}
