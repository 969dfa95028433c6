// The contact records of one frame: one record per pair of fixtures that touched during the
// frame's sub-steps, holding up to eight manifolds (one a sub-step). The library's listener
// pushes, the frame's event dispatch pops. A hash index of the fixture pairs finds a pair's record
// at once however many bodies rest on each other. Invariant: the index holds exactly the pairs of
// records [0, count); it is emptied whenever the stack empties.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

struct PhysicsContactRecord {
    static constexpr int32_t MaxManifolds = 8;
    int32_t manifoldCount = 0;
    // In the order the library reported them; null once forgotten.
    b2Fixture* fixtureA = nullptr;
    b2Fixture* fixtureB = nullptr;
    b2Manifold manifolds[MaxManifolds];
    b2WorldManifold worldManifolds[MaxManifolds];
};

class PhysicsContactStack {
public:
    void Push(b2Contact* contact);
    // The last record, or null when the stack is empty; valid until the next push.
    const PhysicsContactRecord* Pop();
    // Records naming the fixture forget it, so none names a destroyed fixture.
    void ForgetFixture(const b2Fixture* fixture);
    int32_t Count() const { return count; }
    // The records' memory is kept from frame to frame; it grows ten records at a time.
    size_t Capacity() const { return records.size(); }

private:
    struct PairKey {
        const b2Fixture* low;
        const b2Fixture* high;
        bool operator==(const PairKey&) const = default;
    };
    struct PairHash {
        size_t operator()(const PairKey& key) const;
    };
    static PairKey KeyOf(const b2Fixture* a, const b2Fixture* b);

    std::vector<PhysicsContactRecord> records;
    int32_t count = 0;
    std::unordered_map<PairKey, int32_t, PairHash> index;
};

// Records every touching solid contact after each solver step, and a contact with a sensor when
// the overlap begins (sensors are never solved).
class PhysicsContactListener : public b2ContactListener {
public:
    explicit PhysicsContactListener(PhysicsContactStack& stack) : stack(stack) {}
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    PhysicsContactStack& stack;
};

// Fixtures bound by scripts or objects carry 32-bit category and mask words in their user data: a
// shared non-zero group collides when positive and never when negative, otherwise each fixture's
// category must be in the other's mask. Fixtures without words follow the library's own rule.
class PhysicsContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};
