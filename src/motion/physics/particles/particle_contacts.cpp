// Particles meeting the library's fixtures. A free particle meets each fixture near its path on its
// own. A rigid group meets them as one body: the contacts of all its members act together on the
// group's velocity and spin, and after the move the group as a whole leaves any fixture a member
// entered, so no contact is averaged away over the group's other members.
#include "motion/physics/particles/particle_system.h"

#include <box2d/b2_distance.h>

#include <algorithm>
#include <cmath>

namespace {

class FixturesNear : public b2QueryCallback {
public:
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (!fixture->IsSensor()) found.push_back(fixture);
        return true;
    }
    std::vector<b2Fixture*> found;
};

// The distance from a point to a fixture's child shape (its skin included) and the nearest point
// of the shape; 0 when the point lies inside.
b2DistanceOutput DistanceTo(const b2Fixture& fixture, int32_t child, const b2Vec2& point)
{
    b2DistanceInput input;
    input.proxyA.Set(fixture.GetShape(), child);
    input.proxyB.Set(&point, 1, 0);
    input.transformA = fixture.GetBody()->GetTransform();
    input.transformB.SetIdentity();
    input.useRadii = true;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    return output;
}

// The fixtures whose boxes overlap the box from `low` to `high` widened by `margin` each way.
void QueryAround(b2World& world, FixturesNear& near, b2Vec2 low, b2Vec2 high, float margin)
{
    b2AABB box;
    box.lowerBound = low - b2Vec2(margin, margin);
    box.upperBound = high + b2Vec2(margin, margin);
    near.found.clear();
    world.QueryAABB(&near, box);
}

// Sweeps of the contact solve of one rigid group: each sweep visits every contact once, and a
// group lying flat on a floor settles its row of contacts well within them.
constexpr int kRigidSweeps = 24;
// Rounds of moving a rigid group out of the fixtures its members entered; two fixtures meeting at
// a corner take two.
constexpr int kLeaveRounds = 4;
// Times a rigid group's contacts are gathered in one step at most, each for a larger reach.
constexpr int kGatherings = 3;

// A rigid group as one body, per unit particle mass: its centre, velocity and spin, and how many
// members and how much inertia carry them.
struct RigidBody {
    b2Vec2 centre{0, 0};
    b2Vec2 velocity{0, 0};
    float angular = 0;
    float count = 0;
    float inertia = 0;
    float farthest = 0;  // the largest member distance from the centre

    // How far any member can move in dt.
    float Reach(float dt) const { return dt * (velocity.Length() + std::fabs(angular) * farthest); }
};

}  // namespace

// A particle outside a shape may close in on it only as far as touching by the step's end (the
// rest of its inward velocity goes, and a dynamic body takes that impulse); one already closer is
// moved out along the shortest way, and one inside leaves by the side its next place is nearest.
// Members of rigid groups meet fixtures with their group (CollideRigidGroups).
void PhysicsParticleSystem::Collide(b2World& world, float dt, const std::vector<int32_t>& groupOf)
{
    const float mass = ParticleMass();
    FixturesNear near;
    for (int32_t i = 0; i < Count(); ++i) {
        if ((flags[size_t(i)] & Wall) || Lost(i) || ((GroupFlagsOf(groupOf[size_t(i)]) & RigidGroup) && Shaped(i))) continue;
        b2Vec2& p = positions[size_t(i)];
        b2Vec2& v = velocities[size_t(i)];
        const b2Vec2 next = p + dt * v;
        QueryAround(world, near, b2Min(p, next), b2Max(p, next), radius);
        for (b2Fixture* fixture : near.found) {
            b2Body* body = fixture->GetBody();
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                const b2DistanceOutput now = DistanceTo(*fixture, child, p);
                b2Vec2 normal = p - now.pointA;
                float distance = now.distance;
                b2Vec2 contact = now.pointA;
                if (distance <= 0 || normal.Normalize() <= 0) {
                    const b2DistanceOutput then = DistanceTo(*fixture, child, p + dt * v);
                    normal = then.pointB - then.pointA;
                    contact = then.pointA;
                    distance = 0;
                    if (normal.Normalize() <= 0) {
                        normal = p - body->GetWorldCenter();
                        if (normal.Normalize() <= 0) normal.Set(0, -1);
                    }
                }
                const float approach = b2Dot(v - body->GetLinearVelocityFromWorldPoint(contact), normal);
                const float allowed = -std::max(0.0f, distance - radius) / dt;
                if (approach < allowed) {
                    const float change = allowed - approach;
                    v += change * normal;
                    if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-mass * change * normal, contact, true);
                }
                if (distance < radius) p += (radius - distance) * normal;
            }
        }
    }
}

// Each rigid group's members that could reach a fixture within the step become contacts of the
// group. The contacts are solved together by sequential impulses on the group's velocity and spin:
// a member outside a shape may close in only as far as touching by the step's end, and an impulse
// never pulls. The members then take the group's new rigid motion, and dynamic bodies the opposite
// impulses. When the solve leaves some member faster than the reach the contacts were gathered
// for, they are gathered again for the larger reach, so a turn set off by one contact cannot carry
// another member through a thin fixture unseen.
std::vector<PhysicsParticleSystem::RigidContact> PhysicsParticleSystem::CollideRigidGroups(b2World& world, float dt)
{
    std::vector<RigidContact> contacts;
    FixturesNear near;
    for (size_t g = 0; g < groups.size(); ++g) {
        const PhysicsParticleGroup& group = *groups[g];
        if (!(group.groupFlags & RigidGroup)) continue;
        RigidBody start;
        for (int32_t i = group.first; i < group.last; ++i) {
            if (!Shaped(i)) continue;
            start.centre += positions[size_t(i)];
            start.velocity += velocities[size_t(i)];
            start.count += 1;
        }
        if (start.count == 0) continue;
        start.centre *= 1 / start.count;
        start.velocity *= 1 / start.count;
        float spin = 0;
        for (int32_t i = group.first; i < group.last; ++i) {
            if (!Shaped(i)) continue;
            const b2Vec2 offset = positions[size_t(i)] - start.centre;
            start.inertia += offset.LengthSquared();
            start.farthest = std::max(start.farthest, offset.Length());
            spin += b2Cross(offset, velocities[size_t(i)] - start.velocity);
        }
        start.angular = start.inertia > 0 ? spin / start.inertia : 0;

        const size_t firstContact = contacts.size();
        RigidBody body = start;
        float reach = start.Reach(dt);
        for (int gathering = 0; gathering < kGatherings; ++gathering) {
            contacts.resize(firstContact);
            for (int32_t i = group.first; i < group.last; ++i) {
                if (!Shaped(i)) continue;
                const b2Vec2 p = positions[size_t(i)];
                QueryAround(world, near, p, p, radius + reach);
                for (b2Fixture* fixture : near.found) {
                    const b2Body* owner = fixture->GetBody();
                    for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                        const b2DistanceOutput now = DistanceTo(*fixture, child, p);
                        b2Vec2 normal = p - now.pointA;
                        b2Vec2 point = now.pointA;
                        if (now.distance <= 0 || normal.Normalize() <= 0) {
                            // Inside: out by the side the group's centre is on.
                            const b2DistanceOutput centre = DistanceTo(*fixture, child, start.centre);
                            normal = start.centre - centre.pointA;
                            point = p;
                            if (centre.distance <= 0 || normal.Normalize() <= 0) {
                                normal = p - owner->GetWorldCenter();
                                if (normal.Normalize() <= 0) normal.Set(0, -1);
                            }
                        }
                        const float gap = now.distance - radius;
                        const float bodyReach = dt * owner->GetLinearVelocityFromWorldPoint(point).Length();
                        if (gap > reach + bodyReach) continue;
                        contacts.push_back({g, i, fixture, child, normal, point, gap, 0});
                    }
                }
            }
            body = start;
            for (int sweep = 0; sweep < kRigidSweeps; ++sweep) {
                for (size_t k = firstContact; k < contacts.size(); ++k) {
                    RigidContact& contact = contacts[k];
                    const b2Vec2 offset = positions[size_t(contact.member)] - body.centre;
                    const b2Vec2 relative = body.velocity + b2Cross(body.angular, offset) -
                                            contact.fixture->GetBody()->GetLinearVelocityFromWorldPoint(contact.point);
                    const float approach = b2Dot(relative, contact.normal);
                    const float allowed = -std::max(0.0f, contact.gap) / dt;
                    const float turn = b2Cross(offset, contact.normal);
                    const float resistance = 1 / body.count + (body.inertia > 0 ? turn * turn / body.inertia : 0);
                    const float total = std::max(0.0f, contact.impulse + (allowed - approach) / resistance);
                    const float change = total - contact.impulse;
                    contact.impulse = total;
                    body.velocity += (change / body.count) * contact.normal;
                    if (body.inertia > 0) body.angular += change * turn / body.inertia;
                }
            }
            const float solved = body.Reach(dt);
            if (solved <= reach || contacts.size() == firstContact) break;
            reach = 2 * solved;
        }

        for (int32_t i = group.first; i < group.last; ++i)
            if (Shaped(i)) velocities[size_t(i)] = body.velocity + b2Cross(body.angular, positions[size_t(i)] - body.centre);
        const float mass = ParticleMass();
        for (size_t k = firstContact; k < contacts.size(); ++k) {
            b2Body* owner = contacts[k].fixture->GetBody();
            if (owner->GetType() == b2_dynamicBody && contacts[k].impulse > 0)
                owner->ApplyLinearImpulse(-(mass * contacts[k].impulse) * contacts[k].normal, contacts[k].point, true);
        }
    }
    return contacts;
}

// After the move, a rigid group that has a member closer to a fixture than its radius moves out as
// a whole by the deepest such overlap, round by round. A member whose centre went inside leaves by
// the way its contact pointed before the move.
void PhysicsParticleSystem::LeaveFixtures(const std::vector<RigidContact>& contacts)
{
    for (size_t k = 0; k < contacts.size();) {
        size_t end = k;
        while (end < contacts.size() && contacts[end].group == contacts[k].group) ++end;
        PhysicsParticleGroup& group = *groups[contacts[k].group];
        for (int round = 0; round < kLeaveRounds; ++round) {
            float deepest = 0;
            b2Vec2 way(0, 0);
            for (size_t c = k; c < end; ++c) {
                const RigidContact& contact = contacts[c];
                const b2Vec2 p = positions[size_t(contact.member)];
                const b2DistanceOutput now = DistanceTo(*contact.fixture, contact.child, p);
                const float depth = radius - now.distance;
                if (depth <= deepest) continue;
                b2Vec2 normal = p - now.pointA;
                if (now.distance <= 0 || normal.Normalize() <= 0) normal = contact.normal;
                deepest = depth;
                way = normal;
            }
            if (deepest <= 0) break;
            const b2Vec2 shift = deepest * way;
            for (int32_t i = group.first; i < group.last; ++i)
                if (Shaped(i)) positions[size_t(i)] += shift;
            group.position += shift;
        }
        k = end;
    }
}
