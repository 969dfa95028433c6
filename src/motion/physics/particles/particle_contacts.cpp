// Particles meeting the library's fixtures, and the contacts solved on bodies. A free particle meets
// each fixture near its path on its own. A rigid group is one body: the contacts of all its members
// (with fixtures, wall particles, other groups' particles and other rigid groups) act together on
// the group's velocity and spin at the contact points, so no push is averaged away over the
// group's other members; after the move the group as a whole leaves any fixture a member entered,
// coming no closer to another rigid group as it leaves a dynamic body (the body gives way
// instead, or the group pushes the other ahead), and its barrier lines pushing ahead of them the
// particles they would sweep over.
// A free particle that touches wall particles or rigid groups, or a dynamic body's fixture, is a
// body of its own in the same solve, with its contacts with fixtures: whatever presses it against
// a fixture is answered by that fixture, and a dynamic body pressing it is one of the solve's bodies
// too, with its contacts, hinges and welds with the library's other bodies, so what holds the body
// up holds what it presses. Each contact starts from the impulse it needed last step to carry what
// presses on it, so a tall pile holds its weight; a free particle's push out of an overlap is
// answered after, and is not kept, each contact pushing no harder than it alone would need, so a
// step keeps no more than its contacts carried, and a particle held between members on opposite
// sides is not pushed both ways harder step after step. A second solve in a step, after the
// barrier lines' holds, starts from none and only pushes.
// Two rigid groups' overlap deeper than a pile's is opened by the bodies' shifts, a second set of
// sweeps over the same contacts whose motion moves the particles in the step and is then dropped;
// so is a particle's overlap with a dynamic body, the body moving by its shift at once (the
// library moves it only in its next step), so a body the library moved onto a particle held
// between it and another body or a fixture moves off it within the step.
// The step meets free particles, and then rigid groups, with fixtures once more after the solve
// and the barrier lines (Step), so nothing that changed a velocity carries a particle into one;
// after the move, a free particle a dynamic body's move brought inside it goes ahead of the body,
// or the body steps back to it (KeepOutOfBodies), and last a free particle left deep in a dynamic
// body's skin eases out of it (EaseOutOfBodies).
#include "motion/physics/particles/particle_system.h"

#include "motion/physics/fixture_distance.h"
#include "motion/physics/particles/particle_neighbours.h"

#include <box2d/b2_distance.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>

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

// The fixtures whose boxes overlap the box from `low` to `high` widened by `margin` each way.
void QueryAround(b2World& world, FixturesNear& near, b2Vec2 low, b2Vec2 high, float margin)
{
    b2AABB box;
    box.lowerBound = low - b2Vec2(margin, margin);
    box.upperBound = high + b2Vec2(margin, margin);
    near.found.clear();
    world.QueryAABB(&near, box);
}

// Sweeps of the contact solve: each sweep visits every contact once. A group lying flat on a floor,
// or two groups stacked on it, settle their rows of contacts within the least; a tall pile, or a
// group landing on one, take more.
constexpr int kLeastSweeps = 8;
// At most this many sweeps: a pile or a shove that has not settled its contacts by then goes on
// from the impulses it reached next step. A solve of at most kFewBodies bodies may go on up to
// kMostFewSweeps, as far as kSweptContacts contact visits allow: a heavy group pressing a light
// one against a fixture passes its push on by about the light one's share of their mass a sweep,
// so it settles only after some times their mass ratio in sweeps, which a shove of few bodies can
// afford. A pile's many bodies settle over steps from the impulses they start with.
constexpr int kMostSweeps = 48;
constexpr size_t kFewBodies = 8;
constexpr size_t kSweptContacts = 500'000;
constexpr int kMostFewSweeps = 1000;
// The solve ends when a sweep corrects no pair's speed by more than this share of a diameter a
// step; with each contact starting from last step's impulse, a pile at rest needs the least sweeps.
constexpr float kSettled = 5e-5f;
// Rounds of a free particle meeting the fixtures near its path (Collide); a change of its speed
// toward a fixture by less than kTurnedSpeed radii a step ends them.
constexpr int kCollideRounds = 6;
constexpr float kTurnedSpeed = 1e-4f;
// Rounds of moving a rigid group out of the fixtures its members entered; two fixtures meeting at
// a corner take two.
constexpr int kLeaveRounds = 4;
// The most wall particles and rigid members (heaps of one set counted once) a cell a diameter wide
// holds before they count as a crowd: packed without overlapping, it holds at most four.
constexpr size_t kCrowdedCell = 8;
// Times the contacts are gathered in one step at most, each for a larger reach.
constexpr int kGatherings = 3;
// How deep, in radii, a rigid group's solved motion may still carry a member into a fixture
// (StopAtFixtures): the group leaves so shallow an overlap after the move, and a pile's groups
// resting on a floor, their contacts not quite settled, keep the solve's motion.
constexpr float kStopDepth = 0.1f;
// A dynamic body lighter than this many particle masses, or turning more easily than that mass a
// metre out, counts as that light and hard to turn in the contact solve: however dense the
// particles (up to float's largest mass), the reciprocals of its mass and inertia stay finite, and
// it moves with what presses it as it would anyway.
constexpr float kLightestBody = 1e-12f;
// The share of an overlap between particles that a contact undoes per whole sub-step.
constexpr float kPushOut = 0.25f;
// The overlap, as a share of a diameter, that contacts leave be: a resting contact's impulse is
// then its load alone, with no push apart in it for the next step to start from again.
constexpr float kSlop = 0.005f;
// Contacts are gathered this share of a diameter beyond how far their bodies can move in the step,
// so a contact that opens by a hair is still there, with its impulse, when it closes again.
constexpr float kMargin = 0.02f;

// An overlap between two rigid groups' members opens through their velocities as far as this
// share of a diameter, as deep as a pile's groups sink into one another, and beyond it through
// their shifts, which move them in the step and are not kept: groups made on one spot, each
// pushed out by all its neighbours at once, would otherwise keep the sum of those pushes as speed
// and fly apart the faster the more of them crowd there.
constexpr float kOpenedInVelocity = 0.02f;
// An overlap between two rigid groups' members deeper than this share of a diameter shifts them
// apart as one this deep would, so a crowd opens over some steps. (A free particle's deep overlap
// with a group opens at the full rate: it is one of many pressed out of the group's way.)
constexpr float kMostCorrected = 0.2f;
// The share by which the carried sweeps may raise the bodies' energy, where no contact drives or
// pushes apart, before they go again from none (SolveCarried): the rounding of many sweeps' sums.
constexpr double kEnergySlack = 1e-3;

// The bias of a contact whose gap (negative: an overlap) is given: closing no further than touching
// by the step's end, or opening a share of an overlap deeper than the slop per whole sub-step
// (`whole`), counting at most `deepest` of it.
float ContactBias(float gap, float dt, float whole, float diameter, float deepest = INFINITY)
{
    if (gap >= 0) return -gap / dt;
    const float slop = kSlop * diameter;
    return gap < -slop ? kPushOut * (std::min(-gap, deepest) - slop) / whole : 0.0f;
}

// A moving body's turn over a step is followed in pieces of at most this many radians, so that a
// point of it far from its centre is not taken along the chord of its arc: at 10 m from the
// centre a piece's chord lies at most 1.25 cm inside the arc.
constexpr float kArcPiece = 0.05f;
// The most pieces a step's turn is followed in: a turn past them is followed more coarsely.
constexpr int kMostArcPieces = 64;

// Where the body stood when the library's step began: as taken then (`start`), or, for a body
// not taken, where it stands less its motion over the step, the library moving it at the
// velocities it leaves it with. A body the library stopped within its step (a fast one meeting a
// still fixture) leaves it with the velocity it stopped at, not the one it came at.
PhysicsParticleSystem::StepStart StartOfStep(const b2Body& body, float dt, const PhysicsParticleSystem::StepStart* start)
{
    if (start != nullptr) return *start;
    return {body.GetWorldCenter() - dt * body.GetLinearVelocity(), body.GetAngle() - dt * body.GetAngularVelocity()};
}

// Where the body stands a share of the way through its last step, from where it stood at the
// step's start, its centre and angle moving evenly.
b2Transform PlaceInStep(const b2Body& body, const PhysicsParticleSystem::StepStart& from, float share)
{
    b2Transform place;
    place.q.Set(from.angle + share * (body.GetAngle() - from.angle));
    place.p = from.centre + share * (body.GetWorldCenter() - from.centre) - b2Mul(place.q, body.GetLocalCenter());
    return place;
}

// The skin round a shape that its ray casts leave out: all but a circle's, whose casts meet its
// whole radius.
float CastSkin(const b2Shape& shape) { return shape.GetType() == b2Shape::e_circle ? 0.0f : shape.m_radius; }

// Whether the fixture's child, moving with its body over the body's last step of dt, passed over
// the point p, which stood still meanwhile; if so, where it met p on the shape (less the skin its
// casts leave out, CastSkin) and the shape's way out there, both in the body's frame.
bool PassedOver(const b2Fixture& fixture, int32_t child, b2Vec2 p, float dt, const PhysicsParticleSystem::StepStart* start, b2Vec2* met,
                b2Vec2* out)
{
    const b2Body& body = *fixture.GetBody();
    if (body.GetType() == b2_staticBody) return false;
    const PhysicsParticleSystem::StepStart begun = StartOfStep(body, dt, start);
    if (body.GetAngle() == begun.angle && body.GetWorldCenter() == begun.centre) return false;
    const float turn = std::fabs(body.GetAngle() - begun.angle);
    const int pieces = std::isfinite(turn) ? std::clamp(int(std::ceil(turn / kArcPiece)), 1, kMostArcPieces) : 1;
    const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
    b2Vec2 from = b2MulT(PlaceInStep(body, begun, 0), p);
    for (int k = 1; k <= pieces; ++k) {
        const b2Vec2 to = b2MulT(PlaceInStep(body, begun, float(k) / float(pieces)), p);
        // A point the body brought into its skin met it as well: the ray goes on through the skin.
        const float length = (to - from).Length();
        const b2RayCastInput ray{from, to, 1 + 2 * CastSkin(*fixture.GetShape()) / length};
        b2RayCastOutput hit;
        if (length > 0 && fixture.GetShape()->RayCast(&hit, ray, identity, child)) {
            *met = from + hit.fraction * (to - from);
            *out = hit.normal;
            return true;
        }
        from = to;
    }
    return false;
}

// How deep, in radii, a free particle may lie in a dynamic body's skin at the step's end where the
// body's move brought it (KeepOutOfBodies): a resting contact's overlap, well short of it, is left be.
constexpr float kBuriedDepth = 0.1f;

// The distance from a point to the child shape, both in the shape's own frame, skin included, and
// the shape's nearest point.
b2DistanceOutput DistanceInFrame(const b2Shape& shape, int32_t child, b2Vec2 point)
{
    return DistanceToShape(shape, child, b2Transform(b2Vec2(0, 0), b2Rot(0)), point);
}

// The box of every dynamic body's fixtures as the library holds them; none without a dynamic body.
std::optional<b2AABB> DynamicBodiesBox(const b2World& world)
{
    std::optional<b2AABB> bodies;
    for (const b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext()) {
        if (body->GetType() != b2_dynamicBody) continue;
        for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                if (!bodies) bodies = fixture->GetAABB(child);
                bodies->Combine(fixture->GetAABB(child));
            }
    }
    return bodies;
}

// Whether the fixture's child came onto the particle over the step: the particle lay clear of it
// (closer to its skin by no more than kBuriedDepth radii) at `was` where the body stood when the
// library's step began, and lies deeper now at `now`; if so, where on the shape's skin the
// particle's way through the body's frame first came that close, and the shape's way out there,
// both in the body's frame. The way met is the side the particle lay on, whatever face now lies
// nearest.
bool CameOnto(const b2Fixture& fixture, int32_t child, b2Vec2 was, b2Vec2 now, float radius, float dt,
              const PhysicsParticleSystem::StepStart* start, b2Vec2* met, b2Vec2* out)
{
    const b2Body& body = *fixture.GetBody();
    const b2Shape& shape = *fixture.GetShape();
    const float deep = (1 - kBuriedDepth) * radius;
    const b2Vec2 from = b2MulT(PlaceInStep(body, StartOfStep(body, dt, start), 0), was);
    const b2Vec2 to = b2MulT(body.GetTransform(), now);
    if (!(DistanceInFrame(shape, child, from).distance >= deep) || !(DistanceInFrame(shape, child, to).distance < deep)) return false;
    // The particle's centre, cast as a disc a little smaller than that reach, meets the shape
    // where it first comes that close.
    b2ShapeCastInput cast;
    cast.proxyA.Set(&shape, child);
    cast.proxyB.Set(&from, 1, 0.99f * deep);
    cast.transformA.SetIdentity();
    cast.transformB.SetIdentity();
    cast.translationB = to - from;
    b2ShapeCastOutput hit;
    const b2Vec2 at = b2ShapeCast(&hit, &cast) && hit.lambda >= 0 ? from + std::min(hit.lambda, 1.0f) * (to - from) : from;
    const b2DistanceOutput nearest = DistanceInFrame(shape, child, at);
    *out = at - nearest.pointA;
    if (!(out->Normalize() > 0)) return false;
    *met = nearest.pointA;
    return true;
}

// Steps of halving that find where a move comes closest to a still fixture (ShareBeforeStill): the
// place is then known to a 65,536th of the move.
constexpr int kTouchHalvings = 16;
// How close, in radii, a move that carries or pushes a particle may bring it to a still fixture's
// skin: so near, its way out is still plain, and the fixture sets it touching after.
constexpr float kStillKept = 0.5f;
// How close, in radii, a move that takes a rigid group out of a dynamic body able to give way may
// bring a member to a still fixture's skin: nothing after it sets a group touching, and its solved
// motion may carry a member only this deep (kStopDepth); the body gives way by the rest, or, where
// it may not, the group and the body share it (WedgedShare).
constexpr float kRigidStillKept = 1 - kStopDepth;
// Steps of halving that find how deep a rigid group wedged between a still fixture and a dynamic
// body that may not give way goes into the fixture (WedgedShare): to a 256th of the span between
// kRigidStillKept and kStillKept.
constexpr int kWedgeHalvings = 8;
// How much closer than it lay already, in radii, such a move may bring a particle lying closer
// still, so that the rounding of the distances measured does not hold back one carried along.
constexpr float kTouchSlack = 1e-3f;

// The wall particles by cells a diameter wide, for the moves that may not cross them
// (ShareBeforeStill). One too far out for the cells to number is met by every move, and a move
// over more cells than there are wall particles meets every one.
class WallCells {
public:
    WallCells(const std::vector<b2Vec2>& positions, const std::vector<uint32_t>& flags, float size) : size(size)
    {
        for (size_t i = 0; i < positions.size(); ++i) {
            if (!(flags[i] & PhysicsParticleSystem::Wall)) continue;
            const b2Vec2 p = positions[i];
            all.push_back(p);
            if (Numbered(p.x) && Numbered(p.y)) {
                byCell.emplace_back(Key(Cell(p.x), Cell(p.y)), p);
            } else {
                far.push_back(p);
            }
        }
        std::sort(byCell.begin(), byCell.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    // Calls visit(place) for every wall particle that may lie in the box from `low` to `high`.
    template <typename Visit>
    void Around(b2Vec2 low, b2Vec2 high, const Visit& visit) const
    {
        if (all.empty()) return;
        const bool numbered = Numbered(low.x) && Numbered(low.y) && Numbered(high.x) && Numbered(high.y);
        if (!numbered || (double(Cell(high.x)) - double(Cell(low.x)) + 1) * (double(Cell(high.y)) - double(Cell(low.y)) + 1) > double(all.size())) {
            for (b2Vec2 p : all) visit(p);
            return;
        }
        for (b2Vec2 p : far) visit(p);
        for (int64_t x = Cell(low.x); x <= Cell(high.x); ++x) {
            for (int64_t y = Cell(low.y); y <= Cell(high.y); ++y) {
                const uint64_t key = Key(x, y);
                auto at = std::lower_bound(byCell.begin(), byCell.end(), key, [](const auto& entry, uint64_t k) { return entry.first < k; });
                for (; at != byCell.end() && at->first == key; ++at) visit(at->second);
            }
        }
    }

private:
    bool Numbered(float coordinate) const { return std::fabs(coordinate / size) < 2147483648.0f; }
    int64_t Cell(float coordinate) const { return int64_t(std::floor(coordinate / size)); }
    static uint64_t Key(int64_t x, int64_t y) { return uint64_t(uint32_t(x)) << 32 | uint32_t(y); }

    float size;
    std::vector<std::pair<uint64_t, b2Vec2>> byCell;  // sorted by cell
    std::vector<b2Vec2> far;
    std::vector<b2Vec2> all;
};

// The share of a move of a particle's centre from `from` to `to` it may make before the wall
// particles: only as far as it comes `kept` radii from one's edge (or as near as it lay, when it
// lay nearer), as ShareBeforeStill finds.
float ShareBeforeWalls(const WallCells& walls, b2Vec2 from, b2Vec2 to, float radius, float kept)
{
    const b2Vec2 way = to - from;
    float share = 1;
    const b2Vec2 pad(3 * radius, 3 * radius);
    walls.Around(b2Min(from, to) - pad, b2Max(from, to) + pad, [&](b2Vec2 wall) {
        // How near the centre comes to the wall particle's edge, as to a fixture's skin; the move
        // stops where the centres first come closer than `reach`, the root of
        // |offset + s way|^2 = reach^2 as it enters.
        const b2Vec2 offset = from - wall;
        const float nearest = std::min(kept, (offset.Length() - radius) / radius - kTouchSlack) * radius;
        if (!(nearest > 0)) return;
        const float reach = radius + nearest;
        const float a = way.LengthSquared(), b = b2Dot(way, offset), c = offset.LengthSquared() - reach * reach;
        const float discriminant = b * b - a * c;
        if (b >= 0 || !(discriminant > 0)) return;
        share = std::min(share, std::max(0.0f, (-b - std::sqrt(discriminant)) / a));
    });
    return share;
}

// The share of a move of a particle's centre from `from` to `to` it may make: never through a
// still fixture or a wall particle, and only as far as it comes kStillKept radii from one (or as
// near as it lay, when it lay nearer). A moving body that passes over a particle lying against a
// still fixture or a wall row, or comes closer to either than a diameter, has no room to carry it
// past: it presses the particle against what is still, not through it nor into a fixture's skin,
// where the way out is lost, and the contact solve answers the body. Along a straight move the
// distance to a convex shape falls and then rises, so the place it first comes that close is
// found by halving; a wall particle is a disc, met where the move enters it. A dynamic body
// carrying the particle (`carrier`) has no room to carry it into another dynamic body either.
// `kept`: how near, in radii, the move may bring the particle to what stops it, in place of
// kStillKept. `crossed`: a child shape (of `crossedFixture`) the move may pass through, as a rigid
// group leaves one that cut it by the way that takes all its members clear.
float ShareBeforeStill(b2World& world, const WallCells& walls, b2Vec2 from, b2Vec2 to, float radius, const b2Body* carrier = nullptr,
                       float kept = kStillKept, const b2Fixture* crossedFixture = nullptr, int32_t crossed = -1)
{
    const b2Vec2 way = to - from;
    if (way.LengthSquared() == 0) return 1;
    FixturesNear near;
    QueryAround(world, near, b2Min(from, to), b2Max(from, to), radius);
    float share = 1;
    for (b2Fixture* fixture : near.found) {
        const b2Body* body = fixture->GetBody();
        if (body->GetType() != b2_staticBody && (carrier == nullptr || body == carrier || body->GetType() != b2_dynamicBody)) continue;
        for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
            if (fixture == crossedFixture && child == crossed) continue;
            const float nearest = std::min(kept, DistanceToFixture(*fixture, child, from).distance / radius - kTouchSlack) * radius;
            const b2RayCastInput ray{from, to, share};
            b2RayCastOutput hit;
            float high = share;
            if (fixture->RayCast(&hit, ray, child)) {
                high = hit.fraction;
            } else if (DistanceToFixture(*fixture, child, from + share * way).distance >= nearest) {
                continue;
            }
            float low = 0;
            if (nearest > 0) {
                for (int k = 0; k < kTouchHalvings; ++k) {
                    const float middle = 0.5f * (low + high);
                    if (DistanceToFixture(*fixture, child, from + middle * way).distance >= nearest) {
                        low = middle;
                    } else {
                        high = middle;
                    }
                }
            }
            share = low;
        }
    }
    return std::min(share, ShareBeforeWalls(walls, from, to, radius, kept));
}

// The share of `shift` that particles at `members`, moved as a whole, may make before still
// fixtures and wall particles (ShareBeforeStill, with its `kept` and `crossed`), from `from` on.
float GroupShareBeforeStill(b2World& world, const WallCells& walls, const std::vector<b2Vec2>& members, b2Vec2 from, b2Vec2 shift,
                            float radius, float kept = kStillKept, const b2Fixture* crossedFixture = nullptr, int32_t crossed = -1)
{
    float share = 1;
    for (b2Vec2 p : members)
        share = std::min(share, ShareBeforeStill(world, walls, p + from, p + from + shift, radius, nullptr, kept, crossedFixture, crossed));
    return share;
}

// How far a rigid group's members at `members` may move as a whole toward `shift` before still
// fixtures and wall particles (ShareBeforeStill): a still fixture the move meets cuts it short
// only along its own normal, the rest sliding along its side, as far as that may go again. A
// paddle turning a group pressed against a room's wall carries it up along the wall, not into
// the paddle. Nothing after the carry sets a group touching, and a group the carrier keeps
// pressing cannot leave the fixture for it, so the move brings a member no deeper than the
// group's solved motion may (kRigidStillKept).
b2Vec2 MoveBeforeStill(b2World& world, const WallCells& walls, const std::vector<b2Vec2>& members, b2Vec2 shift, float radius)
{
    const float share = GroupShareBeforeStill(world, walls, members, b2Vec2(0, 0), shift, radius, kRigidStillKept);
    const b2Vec2 moved = share * shift;
    b2Vec2 rest = shift - moved;
    if (share >= 1 || rest.LengthSquared() == 0) return moved;
    const float near = (kRigidStillKept + 2 * kTouchSlack) * radius;
    FixturesNear found;
    for (b2Vec2 member : members) {
        const b2Vec2 p = member + moved;
        QueryAround(world, found, p, p, radius + near);
        for (const b2Fixture* fixture : found.found) {
            if (fixture->GetBody()->GetType() != b2_staticBody) continue;
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                const b2DistanceOutput to = DistanceToFixture(*fixture, child, p);
                b2Vec2 normal = p - to.pointA;
                if (to.distance > radius + near || to.distance <= 0 || normal.Normalize() <= 0) continue;
                const float into = b2Dot(rest, normal);
                if (into < 0) rest -= into * normal;
            }
        }
    }
    return moved + GroupShareBeforeStill(world, walls, members, moved, rest, radius, kRigidStillKept) * rest;
}

// The share of a rigid group's move out of a dynamic body that may not give way (it would come
// onto a free particle), where still fixtures stand behind the group: as far as leaves the group
// as deep in them as in the body, no shallower in them than kRigidStillKept allows and no deeper
// than kStillKept. `length`: how deep the whole move takes the group out of the body; `share`:
// what the still fixtures leave of the move where it may bring a member `kept` radii from their
// skin. Going out of the body as far as the fixtures let it, the group would be taken out of
// them by the next round, back into the body, and end wherever the rounds end, as deep as
// either allows; stopping short of them, it would stay in the body by all they hold back.
float WedgedShare(float length, float radius, const std::function<float(float)>& share)
{
    float firm = kRigidStillKept, loose = kStillKept;
    for (int k = 0; k < kWedgeHalvings; ++k) {
        const float middle = 0.5f * (firm + loose);
        if ((1 - middle) * radius < (1 - share(middle)) * length) {
            firm = middle;
        } else {
            loose = middle;
        }
    }
    return share(loose);
}

// How far the body's fixtures reach from its centre, by the library's boxes of them.
float Farthest(const b2Body& body)
{
    const b2Vec2 centre = body.GetWorldCenter();
    float farthest = 0;
    for (const b2Fixture* fixture = body.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
        for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
            const b2AABB& box = fixture->GetAABB(child);
            const b2Vec2 corner = b2Max(b2Abs(box.lowerBound - centre), b2Abs(box.upperBound - centre));
            farthest = std::max(farthest, corner.Length());
        }
    }
    return farthest;
}

// How near the fixture's child can come to p over a step of dt, where what stands at p moves up
// to `moves`: no nearer than the child's farthest reach from the body's centre allows, wherever
// the centre and what stands at p move, however the body turns. A turning body's point comes on
// along its arc, not along its velocity there, which may point at p as it swings past.
float NearestComing(const b2Fixture& fixture, int32_t child, b2Vec2 p, float moves, float dt)
{
    const b2Body& body = *fixture.GetBody();
    b2AABB box;
    fixture.GetShape()->ComputeAABB(&box, b2Transform(b2Vec2(0, 0), b2Rot(0)), child);
    const b2Vec2 local = body.GetLocalCenter();
    const float reach = b2Max(b2Abs(box.lowerBound - local), b2Abs(box.upperBound - local)).Length();
    return (body.GetWorldCenter() - p).Length() - reach - dt * body.GetLinearVelocity().Length() - moves;
}

// How fast the fixture's child, moving at `given` at its point nearest p, comes on toward p along
// `normal` over a step of dt from `distance` away: no faster than a turning body's arc brings it
// (NearestComing), where what stands at p moves up to `moves`.
float ComingSpeed(const b2Fixture& fixture, int32_t child, b2Vec2 p, b2Vec2 given, b2Vec2 normal, float distance, float moves, float dt)
{
    const float most = std::max(0.0f, distance - NearestComing(fixture, child, p, moves, dt)) / dt;
    return std::min(std::max(0.0f, b2Dot(given, normal)), most);
}

// How far the arc any turning body's fixtures sweep over a step of dt bulges past the boxes the
// library keeps of them, which hold the fixtures where the step began and where it ended but not
// between: a point r from the body's centre turning by an angle a passes r (1 - cos(a / 2))
// outside the chord of its arc.
float TurnBulge(b2World& world, float dt)
{
    float most = 0;
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext()) {
        const float turn = std::fabs(dt * body->GetAngularVelocity());
        if (body->GetType() == b2_staticBody || !(turn > 0)) continue;
        most = std::max(most, Farthest(*body) * (1 - std::cos(0.5f * std::min(turn, b2_pi))));
    }
    return most;
}

// For a point inside a polygon, the face it lies least deep behind: its normal, the point of the
// skin's outside the point leaves by, and the point's distance from it (negative); false for a
// shape of another kind.
bool LeastDeepFace(const b2Fixture& fixture, b2Vec2 p, b2Vec2* normal, b2Vec2* point, float* distance)
{
    if (fixture.GetShape()->GetType() != b2Shape::e_polygon) return false;
    const auto& polygon = static_cast<const b2PolygonShape&>(*fixture.GetShape());
    const b2Transform& place = fixture.GetBody()->GetTransform();
    const b2Vec2 local = b2MulT(place, p);
    int32_t face = 0;
    float least = -INFINITY;
    for (int32_t k = 0; k < polygon.m_count; ++k) {
        const float behind = b2Dot(polygon.m_normals[k], local - polygon.m_vertices[k]);
        if (behind > least) {
            least = behind;
            face = k;
        }
    }
    *normal = b2Mul(place.q, polygon.m_normals[face]);
    *distance = least - polygon.m_radius;
    *point = p - *distance * *normal;
    return true;
}

// Whether the particle meets body `a` before body `b` (Collide): dynamic bodies first, then
// kinematic ones, static ones last, so that it ends clear of the firmest of those pressing it.
bool MetFirst(const b2Body& a, const b2Body& b)
{
    const auto firmness = [](const b2Body& body) { return body.GetType() == b2_dynamicBody ? 0 : body.GetType() == b2_kinematicBody ? 1 : 2; };
    return firmness(a) < firmness(b);
}

}  // namespace

// Where a particle deep inside a fixture leaves it from, away from the body's centre: its own place,
// or an elastic or spring group's centre for one of its members, so that the group leaves by one
// side. Members leaving each by its own side would stay stretched across the fixture, pulled toward
// one another through it, until one slid round an end and the stretch let go at once.
b2Vec2 PhysicsParticleSystem::WayOutFrom(int32_t i) const
{
    if (!(flags[size_t(i)] & (Elastic | Spring))) return positions[size_t(i)];
    for (const auto& group : groups)
        if (i >= group->first && i < group->last) return GroupCentre(*group);
    return positions[size_t(i)];
}

std::vector<int32_t> PhysicsParticleSystem::FreeParticles(const std::vector<int32_t>& groupOf) const
{
    std::vector<int32_t> found;
    for (int32_t i = 0; i < Count(); ++i)
        if (!(flags[size_t(i)] & Wall) && !Lost(i) && !RigidMember(i, groupOf[size_t(i)])) found.push_back(i);
    return found;
}

// A moving fixture first meets the particle along its own last step, turn and all (PassedOver): one
// that passed over the particle, which stood still while the library moved the body, carries it to
// the side it met it on (in the first meeting of the step only, while each body's velocity is still
// the one the library moved it at). Then a particle outside a shape may close in on it only as far as
// touching by the step's end (the rest of its inward velocity goes, and first what the solve's
// shift out of an overlap carries it in by), a body coming on at its
// velocity at its nearest point no faster than a turning one's arc brings it (NearestComing); one
// already closer is moved out along the shortest way, and one inside leaves by the side its next
// place is nearest, or, lying deep, away from the body's centre (WayOutFrom). The fixtures are looked for around the particle's path widened by how far a
// turning body's arc bulges past the library's boxes of it (TurnBulge).
// Dynamic bodies come first, kinematic ones next and static ones last (MetFirst), so a particle
// pressed between a body and a firmer one ends clear of the firmer (the contact solve then
// answers the dynamic body). What one
// fixture takes from a velocity can turn it into another (a fast particle glancing off a floor
// into a wall, one wedged in a corner), and what one moves the particle out of shifts its path (a
// body that stepped onto it), so the fixtures near the new path are met again, round after round,
// until none changes the velocity or the place; one still turned after the last round, pressed
// between fixtures it cannot clear, stops: every body stands still until the library's next step,
// and one that comes on then carries the particle along its step (PassedOver), where going with it
// now would take the particle into another that waits. A dynamic body that passed over a particle
// it has no room to carry steps back to it (StepBack). A dynamic body is met here for the place
// alone when `pressed` is given, and its velocity left to the contact solve, where what holds the
// body up answers it; after the solve it is met as a moving fixture, and takes no impulse.
// Members of rigid groups meet fixtures with their group (SolveContacts).
void PhysicsParticleSystem::Collide(b2World& world, float dt, const std::vector<int32_t>& which, std::vector<int32_t>* pressed)
{
    FixturesNear near;
    const float reach = radius + TurnBulge(world, dt);
    std::optional<WallCells> walls;
    const auto still = [&]() -> const WallCells& {
        if (!walls) walls.emplace(positions, flags, 2 * radius);
        return *walls;
    };
    for (int32_t i : which) {
        b2Vec2& p = positions[size_t(i)];
        b2Vec2& v = velocities[size_t(i)];
        // A shift the solve gave it out of an overlap moves it in the step as its velocity does.
        b2Vec2& shift = shifts[size_t(i)];
        const float moves = dt * (v + shift).Length();
        bool nearDynamic = false;
        bool carried = false;
        bool turned = true;
        bool moved = false;
        for (int round = 0; round < kCollideRounds && (turned || moved); ++round) {
            turned = false;
            moved = false;
            const b2Vec2 next = p + dt * (v + shift);
            QueryAround(world, near, b2Min(p, next), b2Max(p, next), reach);
            std::stable_sort(near.found.begin(), near.found.end(),
                             [](const b2Fixture* a, const b2Fixture* b) { return MetFirst(*a->GetBody(), *b->GetBody()); });
            for (b2Fixture* fixture : near.found) {
                b2Body* body = fixture->GetBody();
                const bool dynamic = body->GetType() == b2_dynamicBody;
                nearDynamic = nearDynamic || dynamic;
                for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                    b2Vec2 met, out;
                    if (round == 0 && pressed != nullptr && PassedOver(*fixture, child, p, dt, StartOf(body), &met, &out)) {
                        const b2Vec2 carried = b2Mul(body->GetTransform(), met + (radius + CastSkin(*fixture->GetShape())) * out);
                        const b2Vec2 reached = p + ShareBeforeStill(world, still(), p, carried, radius, dynamic ? body : nullptr) * (carried - p);
                        if (dynamic) StepBack(*body, carried - reached, b2Mul(body->GetTransform().q, out), dt);
                        p = reached;
                        moved = true;
                    }
                    const b2DistanceOutput now = DistanceToFixture(*fixture, child, p);
                    b2Vec2 normal = p - now.pointA;
                    float distance = now.distance;
                    b2Vec2 contact = now.pointA;
                    if (distance <= 0 || normal.Normalize() <= 0) {
                        const b2DistanceOutput then = DistanceToFixture(*fixture, child, p + dt * (v + shift));
                        normal = then.pointB - then.pointA;
                        contact = then.pointA;
                        distance = 0;
                        if (normal.Normalize() <= 0) {
                            normal = WayOutFrom(i) - body->GetWorldCenter();
                            if (normal.Normalize() <= 0) normal.Set(0, -1);
                        }
                    }
                    const b2Vec2 bodyVelocity = body->GetLinearVelocityFromWorldPoint(contact);
                    // The body moved before this step and stands still until the next: one
                    // coming on carries the particle with it, one drawing away waits for it.
                    const float comes = ComingSpeed(*fixture, child, p, bodyVelocity, normal, distance, moves, dt);
                    const float inward = std::min(0.0f, b2Dot(shift, normal));
                    const float approach = b2Dot(v, normal) + inward - comes;
                    const float allowed = -std::max(0.0f, distance - radius) / dt;
                    if (approach < allowed && !(dynamic && pressed != nullptr)) {
                        // What the shift carries in, the shift gives up first: a velocity
                        // undoing it would be kept.
                        const float change = allowed - approach;
                        const float unshift = std::min(change, -inward);
                        shift += unshift * normal;
                        v += (change - unshift) * normal;
                        turned = turned || change > kTurnedSpeed * radius / dt;
                        carried = carried || b2Dot(bodyVelocity, normal) > 0;
                    }
                    if (distance < radius) {
                        const b2Vec2 out = (radius - distance) * normal;
                        p += body->GetType() == b2_staticBody ? out : ShareBeforeStill(world, still(), p, p + out, radius) * out;
                        moved = moved || radius - distance > kTurnedSpeed * radius;
                    }
                }
            }
        }
        if (turned) {
            v.SetZero();
            shift.SetZero();
        }
        // After the solve, a moving fixture's carry meets no wall particle (nor still fixture)
        // ahead in the solve again: the particle goes no further than they let it, pressed
        // against them, and the fixture passes over it in its next step (PassedOver).
        if (carried && pressed == nullptr) v *= ShareBeforeStill(world, still(), p, p + dt * v, radius);
        if (pressed != nullptr && nearDynamic) pressed->push_back(i);
    }
}

std::vector<PhysicsParticleSystem::ContactBody> PhysicsParticleSystem::RigidBodies(std::vector<int32_t>& bodyOf) const
{
    std::vector<ContactBody> bodies;
    for (size_t g = 0; g < groups.size(); ++g) {
        const PhysicsParticleGroup& group = *groups[g];
        if (!(group.groupFlags & RigidGroup)) continue;
        ContactBody body;
        body.group = int32_t(g);
        body.count = 0;
        // Plain sums while they stay within float's range; past it (a group near float's edge),
        // of the offsets from the first member's place and velocity.
        b2Vec2 origin(0, 0), pace(0, 0), offsets(0, 0), speeds(0, 0);
        for (int32_t i = group.first; i < group.last; ++i) {
            if (!Shaped(i)) continue;
            if (body.count == 0) {
                origin = positions[size_t(i)];
                pace = velocities[size_t(i)];
            }
            body.centre += positions[size_t(i)];
            body.velocity += velocities[size_t(i)];
            offsets += positions[size_t(i)] - origin;
            speeds += velocities[size_t(i)] - pace;
            body.count += 1;
        }
        if (body.count == 0) continue;
        body.centre = body.centre.IsValid() ? (1 / body.count) * body.centre : origin + (1 / body.count) * offsets;
        body.velocity = body.velocity.IsValid() ? (1 / body.count) * body.velocity : pace + (1 / body.count) * speeds;
        float spin = 0;
        for (int32_t i = group.first; i < group.last; ++i) {
            if (!Shaped(i)) continue;
            const b2Vec2 offset = positions[size_t(i)] - body.centre;
            body.inertia += offset.LengthSquared();
            body.farthest = std::max(body.farthest, offset.Length());
            spin += b2Cross(offset, velocities[size_t(i)] - body.velocity);
            bodyOf[size_t(i)] = int32_t(bodies.size());
        }
        // A group too wide for float to hold its inertia moves without turning.
        if (!std::isfinite(body.inertia) || !std::isfinite(spin)) body.inertia = 0;
        body.angular = body.inertia > 0 ? spin / body.inertia : 0;
        bodies.push_back(body);
    }
    return bodies;
}

int32_t PhysicsParticleSystem::BodyOfOne(int32_t p, float reach, std::vector<ContactBody>& bodies, std::vector<int32_t>& bodyOf) const
{
    if (bodyOf[size_t(p)] >= 0) return bodyOf[size_t(p)];
    ContactBody single;
    single.particle = p;
    single.centre = positions[size_t(p)];
    single.velocity = velocities[size_t(p)];
    single.reach = reach;
    bodyOf[size_t(p)] = int32_t(bodies.size());
    bodies.push_back(single);
    return bodyOf[size_t(p)];
}

// The body's members (a rigid group's, or its one particle) that could reach a fixture within the
// step: a member outside a shape may close in only as far as touching by the step's end; one
// inside leaves by the side the body's centre is on. A dynamic body's fixture brings the library's
// body into the solve (once: `library` lists those already in), pushed back by the contact; the
// two leave an overlap by their shifts, wholly within the step and kept by neither as speed, so a
// body the library moved onto a particle that something else holds moves off it at once, rather
// than being thrown back, and the particle lies outside both at the step's end.
void PhysicsParticleSystem::GatherFixtureContacts(b2World& world, size_t index, float dt, const LibraryReach& moved,
                                                  std::vector<ContactBody>& bodies, LibraryBodies& library, std::vector<Contact>& contacts,
                                                  std::vector<RigidContact>& touching) const
{
    // A copy: the library's bodies join `bodies` as they are met.
    const ContactBody body = bodies[index];
    const bool rigid = body.group >= 0;
    const int32_t first = rigid ? groups[size_t(body.group)]->first : body.particle;
    const int32_t last = rigid ? groups[size_t(body.group)]->last : body.particle + 1;
    const float unit = ParticleMass();
    float farthest = 0;
    for (const auto& [owner, reach] : moved) farthest = std::max(farthest, reach);
    FixturesNear near;
    for (int32_t i = first; i < last; ++i) {
        if (rigid && !Shaped(i)) continue;
        const b2Vec2 p = positions[size_t(i)];
        QueryAround(world, near, p, p, radius + body.reach + farthest);
        for (b2Fixture* fixture : near.found) {
            b2Body* owner = fixture->GetBody();
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                const b2DistanceOutput now = DistanceToFixture(*fixture, child, p);
                b2Vec2 normal = p - now.pointA;
                b2Vec2 point = now.pointA;
                float distance = now.distance;
                const bool dynamic = owner->GetType() == b2_dynamicBody && unit > 0;
                // A particle held inside a dynamic body (one that came onto it) is as deep in it as
                // it lies behind the nearest face, which the body leaves it by.
                const bool held = now.distance <= 0 && dynamic && !rigid && LeastDeepFace(*fixture, p, &normal, &point, &distance);
                if (!held && (now.distance <= 0 || normal.Normalize() <= 0)) {
                    const b2DistanceOutput centre = DistanceToFixture(*fixture, child, body.centre);
                    normal = body.centre - centre.pointA;
                    point = p;
                    if (centre.distance <= 0 || normal.Normalize() <= 0) {
                        normal = p - owner->GetWorldCenter();
                        if (normal.Normalize() <= 0) normal.Set(0, -1);
                    }
                }
                const float gap = distance - radius;
                const b2Vec2 given = owner->GetLinearVelocityFromWorldPoint(point);
                const auto solved = dynamic ? moved.find(owner) : moved.end();
                const float shoved = solved != moved.end() ? solved->second : 0.0f;
                const float comes = std::max(dt * given.Length(), shoved);
                if (gap > body.reach + comes + kMargin * 2 * radius) continue;
                // A turning body's point swinging past a member beyond its reach makes no contact,
                // though its velocity there points at the member.
                if (NearestComing(*fixture, child, p, body.reach + shoved, dt) > radius + kMargin * 2 * radius) continue;
                Contact contact;
                contact.a = int32_t(index);
                contact.armA = p - body.centre;
                contact.normal = normal;
                contact.key = {i, child, fixture};
                if (dynamic) {
                    contact.b = LibraryBody(owner, unit, dt, bodies, library, contacts);
                    bodies[index].metLibrary = true;
                    contact.armB = point - bodies[size_t(contact.b)].centre;
                    contact.bias = -std::max(0.0f, gap) / dt;
                    contact.shiftBias = -gap / dt;
                } else {
                    contact.given = given;
                    contact.bias = -std::max(0.0f, gap) / dt;
                    contact.shiftBias = contact.bias;
                }
                contacts.push_back(contact);
                if (rigid) touching.push_back({size_t(body.group), i, fixture, child, normal, point});
            }
        }
    }
}

int32_t PhysicsParticleSystem::LibraryBody(b2Body* owner, float unit, float dt, std::vector<ContactBody>& bodies, LibraryBodies& library,
                                           std::vector<Contact>& contacts) const
{
    if (const auto found = library.find(owner); found != library.end()) return found->second;
    const size_t first = bodies.size();
    JoinLibraryBody(owner, unit, bodies, library);
    // What the body touches joins with it, and what those touch, each once: a body's contacts with
    // one that joined before it were made by that one.
    for (size_t k = first; k < bodies.size(); ++k) GatherLibraryContacts(k, unit, dt, bodies, library, contacts);
    return int32_t(first);
}

int32_t PhysicsParticleSystem::JoinLibraryBody(b2Body* owner, float unit, std::vector<ContactBody>& bodies, LibraryBodies& library)
{
    ContactBody body;
    body.library = owner;
    body.centre = owner->GetWorldCenter();
    body.velocity = owner->GetLinearVelocity();
    body.angular = owner->GetAngularVelocity();
    body.count = std::max(owner->GetMass() / unit, kLightestBody);
    // The library gives the inertia about the body's origin; the solve turns bodies about their centres.
    const float inertia = owner->GetInertia() - owner->GetMass() * owner->GetLocalCenter().LengthSquared();
    body.inertia = inertia > 0 ? std::max(inertia / unit, kLightestBody) : 0.0f;
    PivotOnHinge(body);
    library.emplace(owner, int32_t(bodies.size()));
    bodies.push_back(body);
    return int32_t(bodies.size()) - 1;
}

// A body on one hinge to a still or kinematic body can only turn about the hinge's anchor. Solved
// as a free body held there by the hinge's contacts, a light paddle on a hub that many particles
// strike at once kept, when the sweeps ended, a slide its hinge had not yet undone, and holding the
// anchor afterwards left that slide as a turn, many times what the strikes could give it: its tips
// then threw particles off faster than anything in the scene moved. So such a body is solved as
// turning about its anchor alone, with its inertia about that point, and its centre's velocity
// follows from its turn.
void PhysicsParticleSystem::PivotOnHinge(ContactBody& body)
{
    b2JointEdge* edge = body.library->GetJointList();
    if (edge == nullptr || edge->next != nullptr || edge->joint->GetType() != e_revoluteJoint || edge->other->GetType() == b2_dynamicBody) return;
    b2Joint& joint = *edge->joint;
    const b2Vec2 anchor = joint.GetBodyA() == body.library ? joint.GetAnchorA() : joint.GetAnchorB();
    body.inertia += body.count * (body.centre - anchor).LengthSquared();
    if (!(body.inertia > 0)) return;
    body.centre = anchor;
    body.velocity = edge->other->GetLinearVelocityFromWorldPoint(anchor);
    body.pivoted = true;
}

// The library body's contacts with the library's other bodies, as they stand now, and its hinges
// and welds to them: a still or kinematic body moves as given, a dynamic one joins the solve. Each
// contact may close in only as far as touching by the step's end and pushes no overlap apart, nor
// a joint's drift, which the library's own step undoes; it starts from nothing, the library's step
// having held the body's weight already, and is not kept.
void PhysicsParticleSystem::GatherLibraryContacts(size_t index, float unit, float dt, std::vector<ContactBody>& bodies,
                                                  LibraryBodies& library, std::vector<Contact>& contacts) const
{
    b2Body* owner = bodies[index].library;
    // The solve's body for the other body (-1: it moves as given), or false when the other joined
    // the solve before this one and made their contacts itself.
    const auto partner = [&](b2Body* other, int32_t* b) {
        *b = -1;
        if (other->GetType() != b2_dynamicBody) return true;
        const auto found = library.find(other);
        if (found != library.end() && size_t(found->second) < index) return false;
        *b = found != library.end() ? found->second : JoinLibraryBody(other, unit, bodies, library);
        return true;
    };
    const auto add = [&](int32_t b, b2Body* other, b2Vec2 point, b2Vec2 normal, float bias) {
        Contact contact;
        contact.a = int32_t(index);
        contact.b = b;
        contact.armA = point - bodies[index].centre;
        if (b >= 0) {
            contact.armB = point - bodies[size_t(b)].centre;
        } else {
            contact.given = other->GetLinearVelocityFromWorldPoint(point);
        }
        contact.normal = normal;
        contact.bias = bias;
        contact.shiftBias = bias;
        contacts.push_back(contact);
    };
    // A hinge or a weld pins the body's anchor to the other body's: two contacts facing each other
    // along each axis hold it both ways.
    for (b2JointEdge* edge = owner->GetJointList(); edge != nullptr; edge = edge->next) {
        b2Joint& joint = *edge->joint;
        int32_t b = -1;
        if ((joint.GetType() != e_revoluteJoint && joint.GetType() != e_weldJoint) || !partner(edge->other, &b)) continue;
        const b2Vec2 anchor = joint.GetBodyA() == owner ? joint.GetAnchorA() : joint.GetAnchorB();
        for (const b2Vec2 normal : {b2Vec2(1, 0), b2Vec2(-1, 0), b2Vec2(0, 1), b2Vec2(0, -1)}) {
            add(b, edge->other, anchor, normal, 0);
            contacts.back().hinge = joint.GetType() == e_revoluteJoint;
        }
    }
    for (b2ContactEdge* edge = owner->GetContactList(); edge != nullptr; edge = edge->next) {
        b2Contact& met = *edge->contact;
        b2Fixture* fixtureA = met.GetFixtureA();
        b2Fixture* fixtureB = met.GetFixtureB();
        if (!met.IsEnabled() || fixtureA->IsSensor() || fixtureB->IsSensor()) continue;
        b2Body* other = edge->other;
        int32_t b = -1;
        if (!partner(other, &b)) continue;
        // The points the library would push at now, or, for a pair its broad phase holds close
        // but apart, their nearest points.
        const b2Transform& placeA = fixtureA->GetBody()->GetTransform();
        const b2Transform& placeB = fixtureB->GetBody()->GetTransform();
        b2Manifold manifold;
        met.Evaluate(&manifold, placeA, placeB);
        b2WorldManifold world;
        world.Initialize(&manifold, placeA, fixtureA->GetShape()->m_radius, placeB, fixtureB->GetShape()->m_radius);
        if (manifold.pointCount == 0) {
            b2DistanceInput input;
            input.proxyA.Set(fixtureA->GetShape(), met.GetChildIndexA());
            input.proxyB.Set(fixtureB->GetShape(), met.GetChildIndexB());
            input.transformA = placeA;
            input.transformB = placeB;
            input.useRadii = true;
            b2SimplexCache cache;
            cache.count = 0;
            b2DistanceOutput nearest;
            b2Distance(&nearest, &cache, &input);
            world.normal = nearest.pointB - nearest.pointA;
            if (world.normal.Normalize() <= 0) continue;
            world.points[0] = 0.5f * (nearest.pointA + nearest.pointB);
            world.separations[0] = nearest.distance;
            manifold.pointCount = 1;
        }
        // The library's normal points from A to B; a contact's points toward its body a.
        const b2Vec2 normal = fixtureA->GetBody() == owner ? -world.normal : world.normal;
        for (int32_t k = 0; k < manifold.pointCount; ++k) add(b, other, world.points[k], normal, -std::max(0.0f, world.separations[k]) / dt);
    }
}

// Free particles that a dynamic body presses (bodies of one with a contact with one) meet each
// other in the sweeps from the holds up, closing in no further than touching: the rows of a layer
// between a box and what holds it up hold the box up through every row, not only through those
// that touch the box or the floor, which no other contact joins. The other sweeps leave them be,
// the particles' own pushes keeping them apart as a fluid's.
void PhysicsParticleSystem::GatherPressedPairs(const std::vector<ContactBody>& bodies, const std::vector<int32_t>& bodyOf, size_t rigidCount,
                                               const std::vector<float>& reach, float dt, std::vector<Contact>& contacts) const
{
    std::vector<int32_t> pressed;
    float most = 0;
    for (size_t k = rigidCount; k < bodies.size(); ++k) {
        if (bodies[k].particle < 0 || !bodies[k].metLibrary) continue;
        pressed.push_back(bodies[k].particle);
        most = std::max(most, reach[size_t(bodies[k].particle)]);
    }
    if (pressed.size() < 2) return;
    std::sort(pressed.begin(), pressed.end());
    const float diameter = 2 * radius;
    for (const auto& [p, q] : NeighbourPairs(pressed, diameter * (1 + kMargin) + 2 * most)) {
        b2Vec2 normal = positions[size_t(p)] - positions[size_t(q)];
        const float distance = normal.Normalize();
        if (!(distance > 0) || !(distance < diameter * (1 + kMargin) + reach[size_t(p)] + reach[size_t(q)])) continue;
        Contact contact;
        contact.a = bodyOf[size_t(p)];
        contact.b = bodyOf[size_t(q)];
        contact.key = {p, q, nullptr};
        contact.normal = normal;
        contact.bias = -std::max(0.0f, distance - diameter) / dt;
        contact.shiftBias = contact.bias;
        contact.settleOnly = true;
        contacts.push_back(contact);
    }
}

// Pairs of a moving particle (a rigid group's member or a free particle) and a wall particle or
// another rigid group's member that could meet within the step: closer than a diameter plus how
// far each can move. Of the wall particles, and of each rigid group's members, heaped closer than
// HeapedApart tells apart, one stands for the heap. Those sit on a grid of cells a diameter wide;
// every other particle looks through the cells its reach covers, or through them all when its
// reach covers more cells than they number. A cell holding more than kCrowdedCell of them (one-
// particle rigid groups, or wall particles, heaped on a spot) is a crowd: its particles are met
// nearest first, at most kMostNeighbours of them for each moving particle, as particles meet
// particles, so however many crowd a spot the contacts stay linear in them. A pair of rigid
// members is made once, by the lower numbered where it meets the other, else by the higher. A
// free particle becomes a body of its own at its first contact.
void PhysicsParticleSystem::GatherParticleContacts(std::vector<ContactBody>& bodies, std::vector<int32_t>& bodyOf, size_t rigidCount,
                                                   const std::vector<float>& reach, float dt, std::vector<Contact>& contacts) const
{
    const auto rigid = [&](int32_t i) { return bodyOf[size_t(i)] >= 0 && size_t(bodyOf[size_t(i)]) < rigidCount; };
    std::vector<int32_t> hard;
    float most = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        if (Lost(i) || !((flags[size_t(i)] & Wall) || rigid(i))) continue;
        hard.push_back(i);
        most = std::max(most, reach[size_t(i)]);
    }
    const float diameter = 2 * radius;
    hard = HeapedApart(hard, bodyOf, kHeapCell);
    if (hard.empty()) return;
    std::unordered_map<int64_t, std::vector<int32_t>> cells;
    for (int32_t i : hard) {
        int64_t x = 0, y = 0;
        if (CellNumber(positions[size_t(i)].x, diameter, &x) && CellNumber(positions[size_t(i)].y, diameter, &y))
            cells[CellKey(x, y)].push_back(i);
    }
    // The crowded cells' particles leave the cells for the crowd, met nearest first.
    std::vector<int32_t> crowd, loose;
    for (auto& [key, members] : cells) {
        if (members.size() <= kCrowdedCell) continue;
        crowd.insert(crowd.end(), members.begin(), members.end());
        members.clear();
    }
    std::sort(crowd.begin(), crowd.end());
    for (int32_t i : hard)
        if (!std::binary_search(crowd.begin(), crowd.end(), i)) loose.push_back(i);
    const bool crowded = !crowd.empty();
    std::vector<b2Vec2> crowdAt;
    for (int32_t i : crowd) crowdAt.push_back(positions[size_t(i)]);
    const NearestPoints search(crowdAt, diameter * (1 + kMargin) + 2 * most);
    // Each moving particle's nearest in the crowd, as runs of one list.
    std::vector<int32_t> nearest;
    std::vector<size_t> runs(crowded ? size_t(Count()) + 1 : 0, 0);
    std::vector<int32_t> found;
    const auto moving = [&](int32_t p) { return !Lost(p) && (!(flags[size_t(p)] & Wall) || rigid(p)); };
    for (int32_t p = 0; crowded && p < Count(); ++p) {
        int64_t cell = 0;
        if (moving(p) && CellNumber(positions[size_t(p)].x, diameter, &cell) && CellNumber(positions[size_t(p)].y, diameter, &cell)) {
            const auto self = std::lower_bound(crowd.begin(), crowd.end(), p);
            if (self != crowd.end() && *self == p) {
                search.Nearest(int32_t(self - crowd.begin()), kMostNeighbours, found);
            } else {
                search.NearestTo(positions[size_t(p)], kMostNeighbours, found);
            }
            for (int32_t k : found) nearest.push_back(crowd[size_t(k)]);
        }
        runs[size_t(p) + 1] = nearest.size();
    }
    const auto keeps = [&](int32_t p, int32_t q) {
        const auto first = nearest.begin() + std::ptrdiff_t(runs[size_t(p)]), last = nearest.begin() + std::ptrdiff_t(runs[size_t(p) + 1]);
        return std::find(first, last, q) != last;
    };
    // Whether q, a rigid member, makes the pair with p itself: every loose particle within reach
    // it meets, of the crowd those it keeps.
    const auto meetsFrom = [&](int32_t q, int32_t p) { return !crowded || !std::binary_search(crowd.begin(), crowd.end(), p) || keeps(q, p); };
    const auto meet = [&](int32_t p, int32_t q) {
        if (q == p) return;
        const bool rigidQ = rigid(q);
        if (rigid(p) && rigidQ && (bodyOf[size_t(p)] == bodyOf[size_t(q)] || (q < p && meetsFrom(q, p)))) return;
        b2Vec2 normal = positions[size_t(p)] - positions[size_t(q)];
        const float distance = normal.Normalize();
        if (!(distance < diameter * (1 + kMargin) + reach[size_t(p)] + reach[size_t(q)])) return;
        // Members on one spot go apart each its own way, as a heap's particles do: one way for all
        // would set each body off faster than the last, along a line.
        if (distance <= 0) {
            normal = SpiralPlace(p) - SpiralPlace(q);
            if (normal.Normalize() <= 0) normal.Set(0, -1);
        }
        Contact contact;
        contact.a = BodyOfOne(p, reach[size_t(p)], bodies, bodyOf);
        contact.b = rigidQ ? bodyOf[size_t(q)] : -1;
        contact.key = {p, q, nullptr};
        contact.armA = positions[size_t(p)] - bodies[size_t(contact.a)].centre;
        if (rigidQ) contact.armB = positions[size_t(q)] - bodies[size_t(contact.b)].centre;
        contact.normal = normal;
        const float gap = distance - diameter;
        // Two rigid groups' overlap deeper than a pile's is undone by their shifts, kept out of
        // their velocities.
        if (rigidQ && rigid(p)) {
            const float opened = kOpenedInVelocity * diameter;
            contact.bias = ContactBias(gap, dt, wholeStep, diameter, opened);
            contact.shiftBias = -gap > opened ? kPushOut * (std::min(-gap, kMostCorrected * diameter) - opened) / wholeStep : 0.0f;
        } else {
            contact.bias = ContactBias(gap, dt, wholeStep, diameter);
            contact.shiftBias = -std::max(0.0f, gap) / dt;
        }
        contacts.push_back(contact);
    };
    for (int32_t p = 0; p < Count(); ++p) {
        if (!moving(p)) continue;
        const float half = diameter * (1 + kMargin) + reach[size_t(p)] + most;
        const b2Vec2 at = positions[size_t(p)];
        int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!CellNumber(at.x - half, diameter, &x0) || !CellNumber(at.y - half, diameter, &y0) ||
            !CellNumber(at.x + half, diameter, &x1) || !CellNumber(at.y + half, diameter, &y1) ||
            double(x1 - x0 + 1) * double(y1 - y0 + 1) > double(loose.size())) {
            for (int32_t q : loose) meet(p, q);
        } else {
            for (int64_t y = y0; y <= y1; ++y) {
                for (int64_t x = x0; x <= x1; ++x) {
                    auto cell = cells.find(CellKey(x, y));
                    if (cell == cells.end()) continue;
                    for (int32_t q : cell->second) meet(p, q);
                }
            }
        }
        if (crowded)
            for (size_t n = runs[size_t(p)]; n < runs[size_t(p) + 1]; ++n) meet(p, nearest[n]);
    }
}

// A load carried over a short step is the step's share of one carried over a whole one.
void PhysicsParticleSystem::WarmStart(std::vector<Contact>& contacts, float dt) const
{
    if (lastImpulses.empty() || !(lastImpulseStep > 0)) return;
    const float scale = dt / lastImpulseStep;
    for (Contact& contact : contacts) {
        auto found = std::lower_bound(lastImpulses.begin(), lastImpulses.end(), contact.key,
                                      [](const auto& kept, const ContactKey& key) { return kept.first < key; });
        if (found != lastImpulses.end() && found->first == contact.key) contact.impulse = scale * found->second;
    }
}

void PhysicsParticleSystem::KeepImpulses(const std::vector<Contact>& contacts, float most, float dt)
{
    lastImpulses.clear();
    lastImpulseStep = dt;
    for (const Contact& contact : contacts)
        if (contact.impulse > 0 && contact.key.particle >= 0) lastImpulses.emplace_back(contact.key, std::min(contact.impulse, most));
    std::sort(lastImpulses.begin(), lastImpulses.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
}

float PhysicsParticleSystem::MostKeptImpulse() const
{
    float most = 0;
    for (const auto& kept : lastImpulses) most = std::max(most, kept.second);
    return most;
}

// Sequential impulses over the contacts, each contact's impulse applied first as it starts, sweep
// after sweep until no sweep changes a pair's speed along its normal by kSettled of a diameter a
// step or more. The bodies' velocities answer each contact's bias; then their shifts, from none,
// answer its shiftBias, what moves outside a contact (b < 0) shifting not at all.
void PhysicsParticleSystem::Solve(std::vector<ContactBody>& bodies, std::vector<Contact>& contacts) const
{
    for (const Contact& contact : contacts)
        if (contact.impulse > 0) Push(bodies, contact, contact.impulse, &ContactBody::velocity, &ContactBody::angular);
    Sweeps(bodies, contacts, &ContactBody::velocity, &ContactBody::angular, &Contact::bias, &Contact::impulse, true);
}

// A heavy body pressing light ones onto what holds them passes its push on by about their share
// of its mass a sweep, so the sweeps may end with it still closing in on them, and them on what
// holds them: a dynamic body of the library pressed through particles onto its floor would carry
// them through. So, last, sweeps from the holds up (HoldLevels): the contacts one number of
// contacts from a hold are swept together until they settle, then those one further, and so on; a
// contact between bodies of two numbers moves only the farther one, so nothing closes in on what
// holds it up, and nothing above on it. The sweeps only push apart, and keep no impulse.
void PhysicsParticleSystem::SettleFromHolds(std::vector<ContactBody>& bodies, const std::vector<Contact>& contacts, float dt,
                                            b2Vec2 ContactBody::*linear, float ContactBody::*angular, float Contact::*bias, bool given) const
{
    if (std::none_of(bodies.begin(), bodies.end(), [](const ContactBody& body) { return body.library != nullptr; })) return;
    // A free particle pushes a body of the library through its centre: a layer's rows pushing
    // one unevenly would turn a light box fast enough to swing its far parts through them. Such a
    // contact meets the body's turn as it was before the sweeps: the turn its push leaves alone,
    // met as other contacts change it, would be pushed against by its centre ever again, and the
    // sweeps would grow it without end.
    std::vector<float> turnBefore(bodies.size());
    for (size_t k = 0; k < bodies.size(); ++k) turnBefore[k] = bodies[k].*angular;
    const auto motionAt = [&](const ContactBody& body, b2Vec2 arm, bool throughCentre) {
        const float turn = throughCentre ? turnBefore[size_t(&body - bodies.data())] : body.*angular;
        return body.*linear + b2Cross(turn, arm);
    };
    // A contact with what moves as given, gathered across a gap, that the motion solved so far
    // closes past touching holds too: a heavy body pressing a particle at it would otherwise
    // carry the particle through it, the carried sweeps passing the push on too slowly to stop it.
    std::vector<uint8_t> closed(contacts.size(), 0);
    for (size_t k = 0; k < contacts.size(); ++k) {
        const Contact& contact = contacts[k];
        if (contact.b >= 0) continue;
        const b2Vec2 other = given ? contact.given : b2Vec2(0, 0);
        closed[k] = contact.*bias - b2Dot(motionAt(bodies[size_t(contact.a)], contact.armA, false) - other, contact.normal) > kMargin * 2 * radius / dt;
    }
    const std::vector<int32_t> level = HoldLevels(bodies.size(), contacts, closed, dt);
    const auto lower = [&](const Contact& contact) {
        return contact.b < 0 ? level[size_t(contact.a)] : std::min(level[size_t(contact.a)], level[size_t(contact.b)]);
    };
    std::vector<size_t> order;
    for (size_t k = 0; k < contacts.size(); ++k)
        if (lower(contacts[k]) != kUnheld) order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return lower(contacts[x]) < lower(contacts[y]); });
    const auto move = [&](ContactBody& body, b2Vec2 push, float turn) {
        body.*linear += body.Along(1) * push;
        if (body.inertia > 0) body.*angular += turn / body.inertia;
    };
    const auto settle = [&](const Contact& contact) {
        ContactBody& a = bodies[size_t(contact.a)];
        ContactBody* b = contact.b >= 0 ? &bodies[size_t(contact.b)] : nullptr;
        const bool movesA = b == nullptr || level[size_t(contact.a)] >= level[size_t(contact.b)];
        const bool movesB = b != nullptr && level[size_t(contact.b)] >= level[size_t(contact.a)];
        const bool particle = a.particle >= 0 || (b != nullptr && b->particle >= 0);
        const bool throughA = particle && a.library != nullptr;
        const bool throughB = particle && b != nullptr && b->library != nullptr;
        const b2Vec2 other = b != nullptr ? motionAt(*b, contact.armB, throughB) : given ? contact.given : b2Vec2(0, 0);
        float alongA = b2Dot(motionAt(a, contact.armA, throughA), contact.normal);
        float alongB = b2Dot(other, contact.normal);
        // A pressed particle's pair only holds the one above up: the lower one's own push out of an
        // overlap, passed up a layer's every row, would throw what lies on the layer off it.
        if (contact.settleOnly && given) {
            if (!movesA) alongA = std::max(alongA, 0.0f);
            if (!movesB) alongB = std::min(alongB, 0.0f);
        }
        // A free particle's push out of an overlap was answered on its own in the carried sweeps:
        // here its contact only holds. Pushed again from the holds up, each push as large as the
        // overlap asks, a particle pressed between two members of a rigid group, or a group made
        // inside a water group, would have the sweeps push each way in turn, faster each time,
        // and fling the group and what it presses. One lying in a rigid group's member does not
        // even hold: the group, held, would take none of its pushes back, and one made inside a
        // group, pushed from every side at once, would take whichever push came last, sweep after
        // sweep.
        if (FreeInGroup(a, b) && contact.*bias > 0) return 0.0f;
        const float asked = particle && given ? std::min(contact.*bias, 0.0f) : contact.*bias;
        const float closing = asked - (alongA - alongB);
        if (!(closing > 0)) return 0.0f;
        const float turnA = throughA ? 0.0f : b2Cross(contact.armA, contact.normal);
        const float turnB = throughB ? 0.0f : b2Cross(contact.armB, contact.normal);
        const float share = (movesA ? a.Resistance(turnA) : 0) + (movesB ? b->Resistance(turnB) : 0);
        if (!(share > 0)) return 0.0f;
        const float change = closing / share;
        if (movesA) move(a, change * contact.normal, change * turnA);
        if (movesB) move(*b, -change * contact.normal, -change * turnB);
        return closing;
    };
    const float settled = kSettled * 2 * radius / wholeStep;
    for (size_t first = 0; first < order.size();) {
        size_t last = first;
        while (last < order.size() && lower(contacts[order[last]]) == lower(contacts[order[first]])) ++last;
        for (int sweep = 0; sweep < kMostSweeps; ++sweep) {
            float largest = 0;
            for (size_t k = first; k < last; ++k) largest = std::max(largest, settle(contacts[order[k]]));
            if (largest < settled) break;
        }
        first = last;
    }
}

// Each body's number of contacts from a hold: 0 for one touching what moves as given, one more
// for each contact on the way from there, kUnheld for one no chain of contacts holds. Only
// contacts closed to within kMargin of a diameter hold: one gathered across a gap, a fixture under
// a thin body, holds nothing up yet, unless the motion solved so far closes it (`closed`). A body hinged to what moves as given at one point alone may
// still turn about it, and is held only by hinges at two points or more: a light paddle on a hub
// that particles spun would otherwise send the particles at its far end off at its rim's speed,
// as if it were as heavy as the world. The pairs of pressed particles count only after every other
// contact, for the bodies those leave unheld: a layer's rows hold up what lies on them, but hold
// nothing that something else holds. Last, contacts across a gap number the bodies still unheld
// that face one the pairs hold, or one so numbered, above every held body: the sweeps may stop a
// box on a layer that such a body was solved to follow on, and it then closes in on the box by no
// more than the gap, while against any other body it still gives way as an unheld one.
std::vector<int32_t> PhysicsParticleSystem::HoldLevels(size_t count, const std::vector<Contact>& contacts, const std::vector<uint8_t>& closed,
                                                      float dt) const
{
    std::vector<int32_t> level(count, kUnheld);
    std::vector<std::vector<int32_t>> touches(count), pairs(count);
    std::vector<int32_t> reached;
    const float touching = -kMargin * 2 * radius / dt;
    std::vector<b2Vec2> hingedAt(count, b2Vec2(NAN, NAN));
    for (size_t k = 0; k < contacts.size(); ++k) {
        const Contact& contact = contacts[k];
        if (contact.bias < touching && !closed[k]) continue;
        if (contact.hinge && contact.b < 0) {
            b2Vec2& first = hingedAt[size_t(contact.a)];
            if (!first.IsValid()) first = contact.armA;
            if (first == contact.armA) continue;
        }
        if (contact.b >= 0) {
            std::vector<std::vector<int32_t>>& joins = contact.settleOnly ? pairs : touches;
            joins[size_t(contact.a)].push_back(contact.b);
            joins[size_t(contact.b)].push_back(contact.a);
        } else if (level[size_t(contact.a)] != 0) {
            level[size_t(contact.a)] = 0;
            reached.push_back(contact.a);
        }
    }
    // Each body reached from the one before it is numbered one more, and above `least`.
    const auto spread = [&](size_t from, int32_t least) {
        for (size_t k = from; k < reached.size(); ++k) {
            for (int32_t other : touches[size_t(reached[k])]) {
                if (level[size_t(other)] != kUnheld) continue;
                level[size_t(other)] = std::max(level[size_t(reached[k])], least) + 1;
                reached.push_back(other);
            }
        }
    };
    spread(0, -1);
    const size_t held = reached.size();
    for (size_t k = 0; k < count; ++k) touches[k].insert(touches[k].end(), pairs[k].begin(), pairs[k].end());
    spread(0, -1);
    int32_t top = -1;
    for (int32_t k : reached) top = std::max(top, level[size_t(k)]);
    for (const Contact& contact : contacts) {
        if (contact.bias >= touching || contact.b < 0) continue;
        touches[size_t(contact.a)].push_back(contact.b);
        touches[size_t(contact.b)].push_back(contact.a);
    }
    spread(held, top);
    return level;
}

// A free particle's pushes out of overlaps are answered once every contact carries its load: the
// sweeps go on to each contact's whole bias on top of the carried impulse, a push staying one the
// contact alone would need, so pushes on one particle opposite ways cancel. A contact of rigid
// groups alone (with each other or a fixture) carries its whole bias, so a pile of groups settles
// on the impulses it carries; but where that leaves the bodies with more energy than they came
// with and every contact's push and given speed could add alone, the contacts between rigid
// groups go again with their pushes answered apart as a free particle's are: a member squeezed up
// out of a row that fills a box from side to side, its pushes apart along normals nearly level,
// would keep many times any one push as speed, and fling what rests on it.
void PhysicsParticleSystem::SolveCarried(std::vector<ContactBody>& bodies, std::vector<Contact>& contacts) const
{
    const double startEnergy = MotionEnergy(bodies);
    const std::vector<BodyMotion> start = Motions(bodies);
    std::vector<float> started(contacts.size());
    for (size_t k = 0; k < contacts.size(); ++k) started[k] = contacts[k].impulse;
    SolveCarried(bodies, contacts, false);
    if (MotionEnergy(bodies) <= startEnergy + (1 + kEnergySlack) * PushEnergy(bodies, contacts)) return;
    Restore(bodies, start);
    for (size_t k = 0; k < contacts.size(); ++k) contacts[k].impulse = started[k];
    SolveCarried(bodies, contacts, true);
}

std::vector<PhysicsParticleSystem::BodyMotion> PhysicsParticleSystem::Motions(const std::vector<ContactBody>& bodies)
{
    std::vector<BodyMotion> motions(bodies.size());
    for (size_t k = 0; k < bodies.size(); ++k) motions[k] = {bodies[k].velocity, bodies[k].angular};
    return motions;
}

void PhysicsParticleSystem::Restore(std::vector<ContactBody>& bodies, const std::vector<BodyMotion>& motions)
{
    for (size_t k = 0; k < bodies.size(); ++k) {
        bodies[k].velocity = motions[k].velocity;
        bodies[k].angular = motions[k].angular;
    }
}

// Each contact's push apart and the speed it gives, as the contact alone would give them to its
// bodies from rest.
double PhysicsParticleSystem::PushEnergy(const std::vector<ContactBody>& bodies, const std::vector<Contact>& contacts)
{
    double energy = 0;
    for (const Contact& contact : contacts) {
        const ContactBody& a = bodies[size_t(contact.a)];
        float share = a.Resistance(b2Cross(contact.armA, contact.normal));
        if (contact.b >= 0) share += bodies[size_t(contact.b)].Resistance(b2Cross(contact.armB, contact.normal));
        const double speed = double(std::max(0.0f, contact.bias)) + double(contact.given.Length());
        if (share > 0 && speed > 0) energy += 0.5 * speed * speed / double(share);
    }
    return energy;
}

void PhysicsParticleSystem::SolveCarried(std::vector<ContactBody>& bodies, std::vector<Contact>& contacts, bool splitGroups) const
{
    bool pushes = false;
    for (Contact& contact : contacts) {
        const bool split = bodies[size_t(contact.a)].particle >= 0 || (contact.b >= 0 && bodies[size_t(contact.b)].particle >= 0) ||
                           (splitGroups && contact.b >= 0 && bodies[size_t(contact.a)].group >= 0 && bodies[size_t(contact.b)].group >= 0);
        contact.hold = split ? std::min(contact.bias, 0.0f) : contact.bias;
        contact.pushImpulse = 0;
        pushes = pushes || contact.hold < contact.bias;
    }
    const double beforeEnergy = MotionEnergy(bodies);
    const std::vector<BodyMotion> before = Motions(bodies);
    bool warm = false;
    for (const Contact& contact : contacts) {
        if (contact.impulse > 0) Push(bodies, contact, contact.impulse, &ContactBody::velocity, &ContactBody::angular);
        warm = warm || contact.impulse > 0;
    }
    Sweeps(bodies, contacts, &ContactBody::velocity, &ContactBody::angular, &Contact::hold, &Contact::impulse, true);
    // Contacts that only stop what closes in on something at rest settle on the nearest motion
    // to the bodies' own that closes in on nothing; rest is such a motion, so the settled answer
    // has no more energy than the bodies came with. More tells of a warm start the sweeps could
    // not undo within their number: they go again from no impulses.
    if (warm && !Driven(contacts) && MotionEnergy(bodies) > (1 + kEnergySlack) * beforeEnergy) {
        Restore(bodies, before);
        for (Contact& contact : contacts) contact.impulse = 0;
        Sweeps(bodies, contacts, &ContactBody::velocity, &ContactBody::angular, &Contact::hold, &Contact::impulse, true);
    }
    if (pushes)
        Sweeps(bodies, contacts, &ContactBody::velocity, &ContactBody::angular, &Contact::bias, &Contact::pushImpulse, true, true);
}

double PhysicsParticleSystem::MotionEnergy(const std::vector<ContactBody>& bodies)
{
    double energy = 0;
    for (const ContactBody& body : bodies) energy += body.Energy();
    return energy;
}

bool PhysicsParticleSystem::Driven(const std::vector<Contact>& contacts)
{
    return std::any_of(contacts.begin(), contacts.end(),
                       [](const Contact& contact) { return contact.hold > 0 || contact.given.LengthSquared() > 0; });
}

void PhysicsParticleSystem::SolveShifts(std::vector<ContactBody>& bodies, std::vector<Contact>& contacts, float dt) const
{
    bool any = false;
    for (const Contact& contact : contacts) any = any || contact.shiftBias > 0;
    if (!any) return;
    // A dynamic body of the library shifts without turning: a turn would swing its far parts into
    // particles no contact was gathered for. One a joint holds shifts not at all, as if it were
    // as heavy as the world: its joint holds it in place, and the library's next step would pull
    // it back through whatever the shift had moved it over.
    for (ContactBody& body : bodies) {
        if (body.library == nullptr) continue;
        body.inertia = 0;
        if (body.library->GetJointList() != nullptr) body.count = INFINITY;
    }
    Sweeps(bodies, contacts, &ContactBody::shift, &ContactBody::turnShift, &Contact::shiftBias, &Contact::shiftImpulse, false);
    // A light particle between heavy bodies passes a shift on by its share of their mass a sweep:
    // the sweeps from the holds up leave none of them closing in on what holds it.
    SettleFromHolds(bodies, contacts, dt, &ContactBody::shift, &ContactBody::turnShift, &Contact::shiftBias, false);
}

void PhysicsParticleSystem::Push(std::vector<ContactBody>& bodies, const Contact& contact, float change, b2Vec2 ContactBody::*linear,
                                 float ContactBody::*angular)
{
    ContactBody& a = bodies[size_t(contact.a)];
    a.*linear += a.Along(change) * contact.normal;
    if (a.inertia > 0) a.*angular += change * b2Cross(contact.armA, contact.normal) / a.inertia;
    if (contact.b < 0) return;
    ContactBody& b = bodies[size_t(contact.b)];
    b.*linear -= b.Along(change) * contact.normal;
    if (b.inertia > 0) b.*angular -= change * b2Cross(contact.armB, contact.normal) / b.inertia;
}

void PhysicsParticleSystem::Sweeps(std::vector<ContactBody>& bodies, std::vector<Contact>& contacts, b2Vec2 ContactBody::*linear,
                                   float ContactBody::*angular, float Contact::*bias, float Contact::*impulse, bool given, bool alone) const
{
    const float settled = kSettled * 2 * radius / wholeStep;
    const auto motionAt = [&](const ContactBody& body, b2Vec2 arm) { return body.*linear + b2Cross(body.*angular, arm); };
    const size_t few = std::clamp(kSweptContacts / std::max<size_t>(1, contacts.size()), size_t(kMostSweeps), size_t(kMostFewSweeps));
    const int most = bodies.size() <= kFewBodies ? int(few) : kMostSweeps;
    for (int sweep = 0; sweep < most; ++sweep) {
        float largest = 0;
        for (Contact& contact : contacts) {
            if (contact.settleOnly) continue;
            const ContactBody& a = bodies[size_t(contact.a)];
            const ContactBody* b = contact.b >= 0 ? &bodies[size_t(contact.b)] : nullptr;
            const b2Vec2 other = b != nullptr ? motionAt(*b, contact.armB) : given ? contact.given : b2Vec2(0, 0);
            const float apart = b2Dot(motionAt(a, contact.armA) - other, contact.normal);
            const float turnA = b2Cross(contact.armA, contact.normal);
            const float turnB = b2Cross(contact.armB, contact.normal);
            const float share = a.Resistance(turnA) + (b != nullptr ? b->Resistance(turnB) : 0);
            // Nothing that moves: a joint's hold on a body that does not shift.
            if (!(share > 0)) continue;
            // On top of the carried impulse, the sum never pulls, and a push goes no further than the
            // contact alone would need.
            const float least = alone ? -contact.impulse : 0.0f;
            const float most = alone && contact.*bias > 0 ? std::max(least, contact.*bias / share) : INFINITY;
            const float total = std::clamp(contact.*impulse + (contact.*bias - apart) / share, least, most);
            const float change = total - contact.*impulse;
            contact.*impulse = total;
            largest = std::max(largest, std::fabs(change) * share);
            Push(bodies, contact, change, linear, angular);
        }
        if (sweep + 1 >= kLeastSweeps && largest < settled) break;
    }
}

void PhysicsParticleSystem::TakeBodyMotion(const std::vector<ContactBody>& bodies)
{
    for (const ContactBody& body : bodies) {
        if (body.library != nullptr) {
            // Set only when a contact pushed it, so a body the particles leave alone may sleep.
            const b2Vec2 velocity = body.LibraryVelocity();
            if ((!body.pivoted && !(velocity == body.library->GetLinearVelocity())) || body.angular != body.library->GetAngularVelocity()) {
                body.library->SetLinearVelocity(velocity);
                body.library->SetAngularVelocity(body.angular);
            }
            continue;
        }
        if (body.group < 0) {
            velocities[size_t(body.particle)] = body.velocity;
            continue;
        }
        const PhysicsParticleGroup& group = *groups[size_t(body.group)];
        for (int32_t i = group.first; i < group.last; ++i)
            if (Shaped(i)) velocities[size_t(i)] = body.VelocityAt(positions[size_t(i)] - body.centre);
    }
}

void PhysicsParticleSystem::TakeShifts(const std::vector<ContactBody>& bodies, float dt)
{
    for (const ContactBody& body : bodies) {
        // The library's body moves by its shift now: the library moves it by its velocity only in
        // its next step, after the particles' move.
        if (body.library != nullptr) {
            if (body.shift.LengthSquared() > 0) {
                body.library->SetTransform(body.library->GetPosition() + dt * body.shift, body.library->GetAngle());
                shiftedBodies.push_back(body.library);
            }
            continue;
        }
        // A particle a dynamic body presses moves by its shift at once, so that it meets that body
        // again (Collide) where the shift took it.
        if (body.group < 0 && body.metLibrary) {
            positions[size_t(body.particle)] += dt * body.shift;
            continue;
        }
        if (body.group < 0) {
            shifts[size_t(body.particle)] = body.shift;
            continue;
        }
        const PhysicsParticleGroup& group = *groups[size_t(body.group)];
        for (int32_t i = group.first; i < group.last; ++i)
            if (Shaped(i)) shifts[size_t(i)] = body.ShiftAt(positions[size_t(i)] - body.centre);
    }
}

// Every rigid group is a body, with the contacts its members could make within the step with
// fixtures and particles; free particles that meet wall particles, rigid groups or (`pressed`) a
// dynamic body's fixture are bodies of one with their contacts with fixtures, and the dynamic
// bodies they or rigid groups meet are bodies too. The contacts are solved together, so a group
// resting on another that rests on the floor is held by both, and a particle pressed onto a
// fixture holds what presses it. When the solve moves some body (its velocity and its shift
// together) farther than the reach its contacts were gathered for, they are gathered again for the
// larger reach, so a turn or push set off by one contact, or a particle shifted out of a group made
// inside a box, cannot carry a member or the particle through a thin fixture or row, or a slab
// under a layer, unseen; a dynamic body of the library that the solve (its velocity, or its shift out of the particles) moves farther than its
// contacts were gathered for brings the free particles within that reach into the solve, so a box
// shoved or shifted onto a layer's inner rows, which no contact met, meets them. The library's
// bodies then take their solved motion. No contact keeps for the next step more than any contact of the solve
// could carry: all its bodies stopped and sent off at the fastest speed one has plus the fastest
// a contact gives or asks for, with a step's fall (what a body squeezed between two fixtures
// closing on it faster than it can leave would otherwise raise without end).
std::vector<PhysicsParticleSystem::RigidContact> PhysicsParticleSystem::SolveContacts(b2World& world, float dt,
                                                                                      const std::vector<int32_t>& pressed, bool again)
{
    std::vector<int32_t> bodyOf(size_t(Count()), -1);
    std::vector<ContactBody> start = RigidBodies(bodyOf);
    const size_t rigidCount = start.size();
    std::vector<float> reach(size_t(Count()), 0.0f);
    for (ContactBody& body : start) body.reach = body.Reach(dt);
    for (int32_t i = 0; i < Count(); ++i) {
        if (bodyOf[size_t(i)] >= 0) {
            reach[size_t(i)] = start[size_t(bodyOf[size_t(i)])].reach;
        } else if (!(flags[size_t(i)] & Wall) && !Lost(i)) {
            reach[size_t(i)] = dt * velocities[size_t(i)].Length();
        }
    }
    std::vector<ContactBody> bodies;
    std::vector<Contact> contacts;
    std::vector<RigidContact> touching;
    LibraryBodies library;
    LibraryReach moved;
    std::vector<int32_t> joined;
    const float fall = dt * gravityScale * world.GetGravity().Length();
    float carried = 0;
    for (int gathering = 0; gathering < kGatherings; ++gathering) {
        for (size_t k = rigidCount; k < bodies.size(); ++k)
            if (bodies[k].particle >= 0) bodyOf[size_t(bodies[k].particle)] = -1;
        bodies = start;
        contacts.clear();
        touching.clear();
        library.clear();
        for (size_t k = 0; k < rigidCount; ++k) GatherFixtureContacts(world, k, dt, moved, bodies, library, contacts, touching);
        GatherParticleContacts(bodies, bodyOf, rigidCount, reach, dt, contacts);
        for (int32_t p : pressed) BodyOfOne(p, reach[size_t(p)], bodies, bodyOf);
        for (int32_t p : joined) BodyOfOne(p, reach[size_t(p)], bodies, bodyOf);
        const size_t madeBodies = bodies.size();
        for (size_t k = rigidCount; k < madeBodies; ++k)
            if (bodies[k].particle >= 0) GatherFixtureContacts(world, k, dt, moved, bodies, library, contacts, touching);
        GatherPressedPairs(bodies, bodyOf, rigidCount, reach, dt, contacts);
        float mass = 0, fastest = 0, asked = 0;
        for (const ContactBody& body : bodies) {
            mass += body.count;
            fastest = std::max(fastest, body.velocity.Length() + std::fabs(body.angular) * body.farthest);
        }
        for (const Contact& contact : contacts) asked = std::max(asked, contact.given.Length() + std::max(0.0f, contact.bias));
        carried = mass * (fastest + asked + fall);
        if (!again) WarmStart(contacts, dt);
        SolveCarried(bodies, contacts);
        SettleFromHolds(bodies, contacts, dt, &ContactBody::velocity, &ContactBody::angular, &Contact::bias, true);
        SolveShifts(bodies, contacts, dt);
        bool grown = LibraryBodiesOutran(bodies, bodyOf, dt, moved, reach, joined);
        for (size_t k = 0; k < bodies.size(); ++k) {
            if (bodies[k].library != nullptr) continue;
            const float solved = bodies[k].SolvedReach(dt);
            if (solved <= bodies[k].reach) continue;
            grown = true;
            if (k < rigidCount) {
                start[k].reach = 2 * solved;
                const PhysicsParticleGroup& group = *groups[size_t(start[k].group)];
                for (int32_t i = group.first; i < group.last; ++i)
                    if (bodyOf[size_t(i)] == int32_t(k)) reach[size_t(i)] = 2 * solved;
            } else {
                reach[size_t(bodies[k].particle)] = 2 * solved;
            }
        }
        if (!grown || contacts.empty()) break;
    }
    TakeBodyMotion(bodies);
    TakeShifts(bodies, dt);
    if (!again) KeepImpulses(contacts, carried, dt);
    return touching;
}

bool PhysicsParticleSystem::LibraryBodiesOutran(const std::vector<ContactBody>& bodies, const std::vector<int32_t>& bodyOf, float dt,
                                                LibraryReach& moved, std::vector<float>& reach, std::vector<int32_t>& joined) const
{
    bool outran = false;
    for (const ContactBody& body : bodies) {
        if (body.library == nullptr) continue;
        const b2Body& owner = *body.library;
        const float farthest = Farthest(owner);
        const float solved = dt * (body.LibraryVelocity().Length() + body.shift.Length()) + TurnMove(dt * body.angular, farthest);
        const auto known = moved.find(&owner);
        const float gathered = std::max(dt * owner.GetLinearVelocity().Length() + TurnMove(dt * owner.GetAngularVelocity(), farthest),
                                        known != moved.end() ? known->second : 0.0f);
        if (solved <= gathered + kMargin * 2 * radius) continue;
        outran = true;
        moved[&owner] = 2 * solved;
        for (int32_t i = 0; i < Count(); ++i) {
            if ((flags[size_t(i)] & Wall) || Lost(i) || (bodyOf[size_t(i)] >= 0 && bodies[size_t(bodyOf[size_t(i)])].group >= 0)) continue;
            const b2Vec2 p = positions[size_t(i)];
            const float within = radius + 2 * solved;
            for (const b2Fixture* fixture = owner.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
                if (fixture->IsSensor()) continue;
                for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                    const b2AABB& box = fixture->GetAABB(child);
                    if (p.x < box.lowerBound.x - within || p.x > box.upperBound.x + within || p.y < box.lowerBound.y - within ||
                        p.y > box.upperBound.y + within || DistanceToFixture(*fixture, child, p).distance > within)
                        continue;
                    reach[size_t(i)] = std::max(reach[size_t(i)], 2 * solved);
                    joined.push_back(i);
                }
            }
        }
    }
    std::sort(joined.begin(), joined.end());
    joined.erase(std::unique(joined.begin(), joined.end()), joined.end());
    return outran;
}

// A dynamic body that passed over a particle it has no room to carry past what holds it (a still
// fixture, a wall particle, another dynamic body) is stopped at the particle where it was carried
// to: the body steps back along its way out there by as far as the particle fell short, no
// farther than its centre came in the step; a body held by a joint stays where the joint holds it
// (one turning about a hinge, or in place, passes over particles by its turn, which a step back
// would not undo). The library moved it there before the step, and the contact solve answers its
// speed. Left in, it would be pushed out through whichever of its faces lay nearest, not the one
// it met the particle with, so a box passing through most of a layer in a step would hold the
// layer inside.
void PhysicsParticleSystem::StepBack(b2Body& body, b2Vec2 shortfall, b2Vec2 out, float dt)
{
    if (body.GetJointList() != nullptr) return;
    const float back = std::min(b2Dot(shortfall, out), (body.GetWorldCenter() - StartOfStep(body, dt, StartOf(&body)).centre).Length());
    if (!(back > 0)) return;
    body.SetTransform(body.GetPosition() - back * out, body.GetAngle());
    shiftedBodies.push_back(&body);
}

// A dynamic body whose part at `at` came onto a particle by its turn more than its centre's move
// turns back about its centre, toward the angle it began the step at and no farther, until that
// part has gone back along -way by `back`; a body held by a joint stays where the joint holds it.
void PhysicsParticleSystem::TurnBack(b2Body& body, b2Vec2 at, b2Vec2 way, float back, float dt)
{
    if (!(back > 0) || body.GetJointList() != nullptr) return;
    const b2Vec2 centre = body.GetWorldCenter();
    const float rate = b2Dot(b2Cross(1.0f, at - centre), way);
    const float turned = body.GetAngle() - StartOfStep(body, dt, StartOf(&body)).angle;
    if (!(rate * turned > 0)) return;
    const float turn = -std::min(back / std::abs(rate), std::abs(turned)) * (turned > 0 ? 1.0f : -1.0f);
    const b2Rot by(turn);
    body.SetTransform(centre + b2Mul(by, body.GetPosition() - centre), body.GetAngle() + turn);
    shiftedBodies.push_back(&body);
}

void PhysicsParticleSystem::StopAtWallParticles(const std::vector<int32_t>& which, float dt)
{
    std::optional<WallCells> walls;
    for (int32_t i : which) {
        const b2Vec2 p = positions[size_t(i)];
        const b2Vec2 move = dt * (velocities[size_t(i)] + shifts[size_t(i)]);
        if (move.LengthSquared() == 0) continue;
        if (!walls) walls.emplace(positions, flags, 2 * radius);
        const float share = ShareBeforeWalls(*walls, p, p + move, radius, kStillKept);
        if (share >= 1) continue;
        velocities[size_t(i)] *= share;
        shifts[size_t(i)] *= share;
    }
}

// At the step's end, a free particle that a dynamic body's move (the library's, or the solve's
// shift of it) brought inside it lies ahead of the body on the side it met it on, as far as a
// still fixture, a wall particle or another dynamic body lets it go, touching each at most; what
// it could not go, the body steps back (StepBack) as far as its part at the particle came toward
// it in the step (its centre never past where it began, the rest turning back where its turn
// brought that part on: TurnBack), and then the dynamic bodies the particle touches ahead, as far
// as each came toward it, the particle going on by as much. Neither then closes in on the other: the particle
// takes the body's speed along the way out, or a body stopped at it the particle's. However fast
// the body came, then, no particle it passed into ends inside it, unless what holds the particle
// ahead was there before the step. A body stepped back may come onto particles behind it, so the
// particles are met again, round after round.
void PhysicsParticleSystem::KeepOutOfBodies(b2World& world, const std::vector<int32_t>& free, const std::vector<b2Vec2>& begun, float dt)
{
    // Only a particle within a radius of the box of every dynamic body's fixtures, which the
    // library's boxes hold where each body began and ended its step, can lie inside one now, or
    // after one stepped back.
    const std::optional<b2AABB> bodies = DynamicBodiesBox(world);
    if (!bodies) return;
    const b2Vec2 lowest = bodies->lowerBound - b2Vec2(radius, radius), highest = bodies->upperBound + b2Vec2(radius, radius);
    FixturesNear near, ahead;
    std::optional<WallCells> walls;
    // How far the body's part now at p came along `way` over the step.
    const auto came = [&](const b2Body& body, b2Vec2 p, b2Vec2 way) {
        const b2Transform start = PlaceInStep(body, StartOfStep(body, dt, StartOf(&body)), 0);
        return b2Dot(p - b2Mul(start, b2MulT(body.GetTransform(), p)), way);
    };
    // The body's part at `at` goes back along -way by up to `back`: the body steps back, its
    // centre going no farther along it than where it began the step, and turns back by the rest;
    // it then no longer closes in on a particle moving at v. How far the part went. A box squeezed
    // between two layers, stepped back for each in turn, would otherwise pass where it began, back
    // and forth, onto the other.
    const auto stepBack = [&](b2Body& body, b2Vec2 at, b2Vec2 way, float back, b2Vec2 v) {
        if (!(back > 0)) return 0.0f;
        const b2Vec2 local = b2MulT(body.GetTransform(), at);
        const float slide = std::min(back, b2Dot(body.GetWorldCenter() - StartOfStep(body, dt, StartOf(&body)).centre, way));
        if (slide > 0) {
            const b2Vec2 was = body.GetPosition();
            StepBack(body, slide * way, way, dt);
            // The rigid groups behind the body are pushed ahead of its step, or stop it.
            if (const b2Vec2 stepped = body.GetPosition() - was; stepped.LengthSquared() > 0) {
                body.SetTransform(was, body.GetAngle());
                body.SetTransform(was + ShoveGroupsFromBody(world, body, stepped) * stepped, body.GetAngle());
            }
        }
        const auto gone = [&] { return b2Dot(at - b2Mul(body.GetTransform(), local), way); };
        TurnBack(body, b2Mul(body.GetTransform(), local), way, back - gone(), dt);
        const float closing = b2Dot(body.GetLinearVelocityFromWorldPoint(at) - v, way);
        if (closing > 0) body.SetLinearVelocity(body.GetLinearVelocity() - closing * way);
        return gone();
    };
    // The dynamic bodies but `body` that the particle at p touches ahead along `way` step back as
    // far as each came toward it, up to `rest`; how far the particle may then go on.
    const auto makeRoom = [&](const b2Body* body, b2Vec2 p, b2Vec2 v, b2Vec2 way, float rest) {
        QueryAround(world, ahead, p, p, radius);
        float room = rest;
        for (b2Fixture* fixture : ahead.found) {
            b2Body* other = fixture->GetBody();
            if (other == body || other->GetType() != b2_dynamicBody) continue;
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                const b2DistanceOutput touch = DistanceToFixture(*fixture, child, p);
                if (touch.distance > (1 + kTouchSlack) * radius || !(b2Dot(touch.pointA - p, way) > 0)) continue;
                room = std::min(room, stepBack(*other, touch.pointA, -way, std::min(rest, came(*other, touch.pointA, -way)), v));
            }
        }
        return std::max(0.0f, room);
    };
    for (int round = 0; round < kLeaveRounds; ++round) {
        bool moved = false;
        for (int32_t i : free) {
            b2Vec2& p = positions[size_t(i)];
            b2Vec2& v = velocities[size_t(i)];
            if (Lost(i) || p.x < lowest.x || p.y < lowest.y || p.x > highest.x || p.y > highest.y) continue;
            QueryAround(world, near, p, p, radius);
            for (b2Fixture* fixture : near.found) {
                b2Body* body = fixture->GetBody();
                if (body->GetType() != b2_dynamicBody) continue;
                for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                    b2Vec2 met, out;
                    if (!CameOnto(*fixture, child, begun[size_t(i)], p, radius, dt, StartOf(body), &met, &out)) continue;
                    if (!walls) walls.emplace(positions, flags, 2 * radius);
                    const b2Vec2 carried = b2Mul(body->GetTransform(), met + radius * out);
                    const float share = ShareBeforeStill(world, *walls, p, carried, radius, body, 1);
                    b2Vec2 reached = p + share * (carried - p);
                    const b2Vec2 way = b2Mul(body->GetTransform().q, out);
                    const float need = b2Dot(carried - reached, way);
                    const float rest = need - stepBack(*body, p, way, std::min(need, came(*body, p, way)), v);
                    if (rest > kTouchSlack * radius) {
                        const b2Vec2 further = reached + makeRoom(body, reached, v, way, rest) * way;
                        reached += ShareBeforeStill(world, *walls, reached, further, radius, body, 1) * (further - reached);
                    }
                    if (share == 1) v += std::max(0.0f, b2Dot(body->GetLinearVelocityFromWorldPoint(reached) - v, way)) * way;
                    p = reached;
                    moved = true;
                }
            }
        }
        if (!moved) return;
    }
}

// At the step's very end, a free particle still lying deeper than kBuriedDepth radii in a dynamic
// body's skin, its centre outside the shape (one the body was already in when the step began, which
// KeepOutOfBodies leaves be, or one a body stepped back onto after the particle's last round),
// leaves the body it lies deepest in by the nearest way out, until it lies that deep; no nearer to
// a still fixture or a wall particle than a resting contact lies (ShareBeforeStill), and, squeezed
// between the body and another moving one, only until it lies as deep in each, each body no joint
// holds then stepping away from it to a resting contact's depth, as far as it buries no other
// particle (RoomAway), and no longer closing in on it. A body stepped away may come onto particles
// behind it, so the particles are met again, round after round. A particle set clear takes the
// body's speed along the way out, as one KeepOutOfBodies set ahead of a body does.
void PhysicsParticleSystem::EaseOutOfBodies(b2World& world, const std::vector<int32_t>& free)
{
    const std::optional<b2AABB> bodies = DynamicBodiesBox(world);
    if (!bodies) return;
    const b2Vec2 lowest = bodies->lowerBound - b2Vec2(radius, radius), highest = bodies->upperBound + b2Vec2(radius, radius);
    FixturesNear near;
    std::optional<WallCells> walls;
    for (int round = 0; round < kLeaveRounds; ++round) {
        bool stepped = false;
        for (int32_t i : free) {
            const b2Vec2 p = positions[size_t(i)];
            if (Lost(i) || p.x < lowest.x || p.y < lowest.y || p.x > highest.x || p.y > highest.y) continue;
            QueryAround(world, near, p, p, 2 * radius);
            const auto stillShare = [&](b2Vec2 from, b2Vec2 to) {
                if (!walls) walls.emplace(positions, flags, 2 * radius);
                return ShareBeforeStill(world, *walls, from, to, radius, nullptr, 1 - kBuriedDepth);
            };
            stepped = EaseOutOfBody(i, near.found, stillShare) || stepped;
        }
        if (!stepped) return;
    }
}

bool PhysicsParticleSystem::EaseOutOfBody(int32_t i, const std::vector<b2Fixture*>& near, const std::function<float(b2Vec2, b2Vec2)>& stillShare)
{
    const float clear = (1 - kBuriedDepth) * radius;
    // The child of a dynamic body (of any moving one, unless `dynamicOnly`), but `but`'s, that a
    // particle at q lies deepest in, its centre outside it, with its distance; none when the
    // particle lies no deeper than `within` in any.
    struct Deepest {
        b2Fixture* fixture = nullptr;
        int32_t child = -1;
        b2DistanceOutput in{};
    };
    const auto deepestAt = [&](b2Vec2 q, const b2Body* but, bool dynamicOnly, float within) {
        Deepest found;
        found.in.distance = within;
        for (b2Fixture* fixture : near) {
            const b2Body* body = fixture->GetBody();
            if (body == but || body->GetType() == b2_staticBody || (dynamicOnly && body->GetType() != b2_dynamicBody)) continue;
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                const b2DistanceOutput touch = DistanceToFixture(*fixture, child, q);
                if (touch.distance > 0 && touch.distance < found.in.distance) found = {fixture, child, touch};
            }
        }
        return found;
    };
    b2Vec2& p = positions[size_t(i)];
    const Deepest deepest = deepestAt(p, nullptr, true, clear);
    if (deepest.fixture == nullptr) return false;
    b2Vec2 way = p - deepest.in.pointA;
    if (!(way.Normalize() > 0)) return false;
    const float need = clear - deepest.in.distance;
    const float most = need * stillShare(p, p + need * way);
    // Whether, at s along the way, the particle lies deeper in the body than in any other moving one.
    const auto deeperIn = [&](float s) {
        const b2Vec2 q = p + s * way;
        const Deepest other = deepestAt(q, deepest.fixture->GetBody(), false, INFINITY);
        return other.fixture == nullptr || DistanceToFixture(*deepest.fixture, deepest.child, q).distance < other.in.distance;
    };
    if (deeperIn(most)) {
        p += most * way;
        b2Vec2& v = velocities[size_t(i)];
        if (most == need) v += std::max(0.0f, b2Dot(deepest.fixture->GetBody()->GetLinearVelocityFromWorldPoint(p) - v, way)) * way;
        return false;
    }
    float low = 0, high = most;
    for (int k = 0; k < kTouchHalvings; ++k) {
        const float middle = 0.5f * (low + high);
        (deeperIn(middle) ? low : high) = middle;
    }
    p += low * way;
    const Deepest first = deepestAt(p, nullptr, true, clear);
    if (first.fixture == nullptr) return false;
    bool stepped = false;
    for (const Deepest& squeezing : {first, deepestAt(p, first.fixture->GetBody(), true, clear)}) {
        if (squeezing.fixture == nullptr) continue;
        b2Body& body = *squeezing.fixture->GetBody();
        b2Vec2 out = p - squeezing.in.pointA;
        if (body.GetJointList() != nullptr || !(out.Normalize() > 0)) continue;
        const float away = RoomAway(body, out, clear - squeezing.in.distance, i);
        if (!(away > 0)) continue;
        body.SetTransform(body.GetPosition() - away * out, body.GetAngle());
        const float closing = b2Dot(body.GetLinearVelocityFromWorldPoint(p) - velocities[size_t(i)], out);
        if (closing > 0) body.SetLinearVelocity(body.GetLinearVelocity() - closing * out);
        stepped = true;
    }
    return stepped;
}

// How far, up to `step`, the body may step along -out before a particle but `but` (not a wall
// particle) lies deeper in its skin than it lay, or than a resting contact lies (kBuriedDepth):
// a body stepping away from a squeezed particle buries no other in it.
float PhysicsParticleSystem::RoomAway(const b2Body& body, b2Vec2 out, float step, int32_t but) const
{
    struct Near {
        const b2Shape* shape;
        int32_t child;
        b2Vec2 p;
        float kept;
    };
    std::vector<Near> near;
    const float kept = (1 - kBuriedDepth) * radius;
    const b2Vec2 reach(radius + step, radius + step);
    for (const b2Fixture* fixture = body.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
        if (fixture->IsSensor()) continue;
        for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
            b2AABB box;
            fixture->GetShape()->ComputeAABB(&box, body.GetTransform(), child);
            const b2Vec2 low = box.lowerBound - reach, high = box.upperBound + reach;
            for (int32_t k = 0; k < Count(); ++k) {
                const b2Vec2 p = positions[size_t(k)];
                if (k == but || (flags[size_t(k)] & Wall) || Lost(k) || p.x < low.x || p.y < low.y || p.x > high.x || p.y > high.y) continue;
                const float now = DistanceToFixture(*fixture, child, p).distance;
                if (now > 0) near.push_back({fixture->GetShape(), child, p, std::min(now - kTouchSlack * radius, kept)});
            }
        }
    }
    const auto clear = [&](float share) {
        b2Transform place = body.GetTransform();
        place.p -= share * out;
        return std::all_of(near.begin(), near.end(),
                           [&](const Near& one) { return DistanceToShape(*one.shape, one.child, place, one.p).distance >= one.kept; });
    };
    if (clear(step)) return step;
    float low = 0, high = step;
    for (int k = 0; k < kTouchHalvings; ++k) {
        const float middle = 0.5f * (low + high);
        (clear(middle) ? low : high) = middle;
    }
    return low;
}

void PhysicsParticleSystem::TakeStepStarts(const b2World& world)
{
    stepStarts.clear();
    for (const b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && body->GetJointList() == nullptr) stepStarts[body] = {body->GetWorldCenter(), body->GetAngle()};
}

const PhysicsParticleSystem::StepStart* PhysicsParticleSystem::StartOf(const b2Body* body) const
{
    const auto found = stepStarts.find(body);
    return found != stepStarts.end() ? &found->second : nullptr;
}

bool PhysicsParticleSystem::NearShiftedBody(b2Vec2 p) const
{
    for (const b2Body* body : shiftedBodies) {
        for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                const b2AABB& box = fixture->GetAABB(child);
                if (p.x > box.lowerBound.x - radius && p.x < box.upperBound.x + radius && p.y > box.lowerBound.y - radius &&
                    p.y < box.upperBound.y + radius)
                    return true;
            }
        }
    }
    return false;
}

namespace {

// How far a disc of `radius` at p must move along the unit vector `way` to lie clear of the
// fixture's child: a disc cast back along it from beyond the shape's far side meets it there. Not
// finite when the shape is too far for the cast to measure.
float DepthAlong(const b2Fixture& fixture, int32_t child, b2Vec2 p, b2Vec2 way, float radius)
{
    const b2AABB& box = fixture.GetAABB(child);
    const float reach = b2Max(b2Abs(box.lowerBound - p), b2Abs(box.upperBound - p)).Length() + 2 * radius;
    if (!std::isfinite(reach)) return INFINITY;
    b2ShapeCastInput cast;
    cast.proxyA.Set(fixture.GetShape(), child);
    cast.transformA = fixture.GetBody()->GetTransform();
    const b2Vec2 from = p + reach * way;
    cast.proxyB.Set(&from, 1, radius);
    cast.transformB.SetIdentity();
    cast.translationB = -reach * way;
    b2ShapeCastOutput hit;
    if (!b2ShapeCast(&hit, &cast)) return 0;
    return reach * (1 - hit.lambda) + b2_linearSlop;
}

// The share, up to 1, of the fixture's child's move by `move` that a point at p, standing still,
// allows before the child comes nearer to it than `least`: along a straight move the distance to
// a convex shape falls and then rises, so the place is found by halving, as ShareBeforeStill does.
float ShareBeforeNear(const b2Fixture& fixture, int32_t child, b2Vec2 p, b2Vec2 move, float least)
{
    const b2Vec2 to = p - move;
    const b2RayCastInput ray{p, to, 1};
    b2RayCastOutput hit;
    float high = 1;
    if (fixture.RayCast(&hit, ray, child)) {
        high = hit.fraction;
    } else if (DistanceToFixture(fixture, child, to).distance >= least) {
        return 1;
    }
    float low = 0;
    for (int k = 0; k < kTouchHalvings; ++k) {
        const float middle = 0.5f * (low + high);
        if (DistanceToFixture(fixture, child, p - middle * move).distance >= least) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

// Ways out of one fixture closer than this cosine are tried as one.
constexpr float kSameWay = 0.99f;
// How deep, in radii, members of a rigid group may rest in a still fixture that passes between
// them, as deep on each side: a thin box or edge the group was made across, which it cannot leave
// but through it. Deeper, the group leaves through it.
constexpr float kThreadedDepth = 0.5f;

}  // namespace

float PhysicsParticleSystem::WayOut(const PhysicsParticleGroup& group, const RigidContact& worst,
                                    const std::vector<std::pair<const RigidContact*, b2Vec2>>& in, const std::function<float(b2Vec2)>& room,
                                    b2Vec2* way) const
{
    float least = INFINITY;
    bool bestWhole = false;
    b2Vec2 best = *way;
    std::vector<b2Vec2> tried;
    std::vector<b2Vec2> ways;
    for (const auto& [candidate, normal] : in)
        if (candidate->fixture == worst.fixture && candidate->child == worst.child) ways.insert(ways.end(), {normal, -normal});
    for (const b2Vec2 normal : ways) {
        if (std::any_of(tried.begin(), tried.end(), [&](b2Vec2 other) { return b2Dot(other, normal) > kSameWay; })) continue;
        tried.push_back(normal);
        float most = 0;
        for (int32_t i = group.first; i < group.last; ++i)
            if (Shaped(i)) most = std::max(most, DepthAlong(*worst.fixture, worst.child, positions[size_t(i)], normal, radius));
        const bool whole = std::isfinite(most) && room(most * normal) >= 1;
        if (whole != bestWhole ? whole : most < least) least = most, best = normal, bestWhole = whole;
    }
    if (!std::isfinite(least)) return radius;
    *way = best;
    return least;
}

b2Vec2 PhysicsParticleSystem::CutShift(const PhysicsParticleGroup& group, const RigidContact& worst, float deepest, b2Vec2 way,
                                      const std::vector<std::pair<const RigidContact*, b2Vec2>>& in,
                                      const std::function<float(b2Vec2)>& room) const
{
    float across = 0;
    for (const auto& [contact, normal] : in)
        if (contact->fixture == worst.fixture && contact->child == worst.child && b2Dot(normal, way) < 0)
            across = std::max(across, radius - DistanceToFixture(*contact->fixture, contact->child, positions[size_t(contact->member)]).distance);
    const bool still = worst.fixture->GetBody()->GetType() == b2_staticBody;
    if (still && deepest < radius && 0.5f * (deepest + across) <= kThreadedDepth * radius) return 0.5f * (deepest - across) * way;
    return WayOut(group, worst, in, room, &way) * way;
}

// After the move, a rigid group that has a member closer to a fixture than its radius moves out as
// a whole by the deepest such overlap, round by round, as far as every member may go before a
// still fixture or a wall particle (ShareBeforeStill). A member whose centre went inside leaves by
// the way its contact pointed before the move. A group a fixture has cut into (a member's centre
// inside, or members in it from opposite sides, or a round undoing the last) leaves it along the
// one way that takes every member clear (WayOut; from a fixture that gives no way, one the still
// fixtures leave open before a shorter one into them), not member by member back and forth, its
// members on the far side going through it, though it is still, unless another rigid group or a
// moving body stands in the way (RoomToMove); a still fixture that passes between its members
// shallowly enough (kThreadedDepth) keeps it there, as deep on each side (CutShift): no way out
// of it is plain but through it. A group leaving a still fixture that cut it goes no closer to
// another rigid group than it lies, by a way that has room where one does (a row beside a box
// would otherwise take a group made in the box, leaving it by its shortest way, into the row).
// Leaving a dynamic body, the group goes no closer to another rigid group than it lies, another
// dynamic body in its way giving way as the group would push it and another rigid group pushed
// ahead as far as it may go itself (ShovingRoomToMove), and the body it leaves takes the rest of
// the move; one no joint holds takes
// as well what would bring the group deeper into a still fixture than the stop depth
// (kRigidStillKept), as far as it can give way: a group pressed against a wall by a box would
// otherwise leave the box for the wall, round after round. Where it can give none, the group
// stops as deep in the wall as in the box (WedgedShare). The rounds done, a group that met only
// still fixtures, and dynamic bodies that could give no way, goes back to where it lay least deep
// of the places they took it: one wedged between two would otherwise end in whichever it left
// first.
void PhysicsParticleSystem::LeaveFixtures(b2World& world, const std::vector<RigidContact>& contacts)
{
    std::optional<WallCells> walls;
    std::vector<int32_t> groupOf;
    Obstacles obstacles;
    for (size_t k = 0; k < contacts.size();) {
        size_t end = k;
        while (end < contacts.size() && contacts[end].group == contacts[k].group) ++end;
        PhysicsParticleGroup& group = *groups[contacts[k].group];
        // The last round's deepest contact and way out: a group leaving a fixture one way and then
        // the other has members on both sides of it.
        const RigidContact* last = nullptr;
        b2Vec2 lastWay(0, 0);
        // How far the rounds have moved the group, and where it lay least deep: one wedged
        // between still fixtures, or between them and dynamic bodies that could not give way
        // (`stood`), leaving each for the other in turn, ends where it lay least deep (where
        // another moving body took part, it or the group's push may have moved since).
        b2Vec2 moved(0, 0), leastAt(0, 0);
        float least = INFINITY;
        bool firm = true;
        std::vector<const b2Body*> moving, stood;
        for (int round = 0;; ++round) {
            float deepest = 0;
            b2Vec2 way(0, 0);
            b2Body* left = nullptr;
            const RigidContact* worst = nullptr;
            std::vector<std::pair<const RigidContact*, b2Vec2>> in;
            for (size_t c = k; c < end; ++c) {
                const RigidContact& contact = contacts[c];
                const b2Vec2 p = positions[size_t(contact.member)];
                const b2DistanceOutput now = DistanceToFixture(*contact.fixture, contact.child, p);
                const float depth = radius - now.distance;
                if (depth <= 0) continue;
                b2Vec2 normal = p - now.pointA;
                if (now.distance <= 0 || normal.Normalize() <= 0) normal = contact.normal;
                in.emplace_back(&contact, normal);
                if (contact.fixture->GetBody()->GetType() != b2_staticBody) moving.push_back(contact.fixture->GetBody());
                if (depth <= deepest) continue;
                deepest = depth;
                way = normal;
                worst = &contact;
            }
            if (deepest < least) least = deepest, leastAt = moved;
            if (deepest <= 0 || round == kLeaveRounds) break;
            left = worst->fixture->GetBody();
            // A member whose centre went inside lies deeper than its radius, and a thin fixture
            // may have cut the group, its members inside from both sides: then the group leaves
            // along the way that takes every member out.
            const auto opposes = [&](const RigidContact& contact, b2Vec2 other) {
                return contact.fixture == worst->fixture && contact.child == worst->child && b2Dot(other, way) < 0;
            };
            const bool cut = deepest >= radius || (last != nullptr && opposes(*last, lastWay)) ||
                             std::any_of(in.begin(), in.end(), [&](const auto& entry) { return opposes(*entry.first, entry.second); });
            last = worst;
            lastWay = way;
            if (!walls) walls.emplace(positions, flags, 2 * radius);
            const std::vector<b2Vec2> places = ShapedPlaces(group);
            const auto stillShare = [&](b2Vec2 shift, float kept, const b2Fixture* through) {
                return GroupShareBeforeStill(world, *walls, places, b2Vec2(0, 0), shift, radius, kept, through, worst->child);
            };
            const bool dynamic = left->GetType() == b2_dynamicBody;
            const bool held = dynamic && left->GetJointList() != nullptr;
            const bool through = cut && left->GetType() == b2_staticBody;
            const bool unyielding = left->GetType() == b2_kinematicBody || (held && cut);
            if ((dynamic || through || unyielding) && groupOf.empty()) {
                groupOf = GroupNumbers();
                obstacles = FindObstacles(groupOf);
            }
            // A body that can give way takes what the still fixtures leave of the move, the group
            // stopping where its solved motion may carry a member; where it may not (it would
            // come onto a free particle), the group goes into the still fixtures as deep as it
            // stays in the body (WedgedShare), and the next step's solve opens what is left by
            // its shifts. From one that cannot give way, a group
            // it cut into leaves by a way they leave open where there is one, and a group goes as
            // near them as a particle a fixture carries. A group a still fixture has cut has
            // members on its far side, which go into it or through it, where no other rigid group
            // or moving body stands in the way: where one does, the group leaves only as far as
            // the fixture lets those members go, and no closer to another rigid group than a move
            // as a whole may bring it (RoomToMove): of the ways out it takes one that has room for
            // it among the other groups too.
            const bool yields = dynamic && !held;
            const float kept = yields ? kRigidStillKept : kStillKept;
            const b2Fixture* passed = through ? worst->fixture : nullptr;
            const auto rigidRoom = [&](b2Vec2 move) {
                return RoomToMove(world, int32_t(contacts[k].group), move, nullptr, obstacles, groupOf, true);
            };
            // Leaving a body a joint holds that cut it, the group passes through that body, and
            // the groups tangled with it (made inside it) leave with it or are opened by the solve.
            const bool hinged = held && cut;
            const auto hingedRoom = [&](b2Vec2 move) {
                return RoomToMove(world, int32_t(contacts[k].group), move, left, obstacles, groupOf, true, nullptr, nullptr,
                                  TangledGroups(int32_t(contacts[k].group), obstacles, groupOf));
            };
            const auto room = [&](b2Vec2 move) {
                if (yields) return 1.0f;
                const float share = stillShare(move, kept, passed);
                if (hinged) return std::min(share, hingedRoom(move));
                return through ? std::min(share, rigidRoom(move)) : share;
            };
            b2Vec2 shift = cut ? CutShift(group, *worst, deepest, way, in, room) : deepest * way;
            float share = stillShare(shift, kept, passed);
            if (through && share * rigidRoom(share * shift) < 1) share = std::min(stillShare(shift, kept, nullptr), rigidRoom(shift));
            // A kinematic body, or one a joint holds, gives no way at all: a group it has not cut
            // that it presses against a still fixture stops as deep in the fixture as in the
            // body, as against a dynamic body that may not give way.
            const bool pressedFirmly = !yields && !cut && left->GetType() != b2_staticBody;
            const bool wedged = (yields && share < 1 && !GiveWay(*left, (share - 1) * shift, groupOf, int32_t(contacts[k].group))) ||
                                (pressedFirmly && stillShare(shift, kRigidStillKept, nullptr) < 1);
            if (wedged) share = WedgedShare(shift.Length(), radius, [&](float kept) { return stillShare(shift, kept, nullptr); });
            shift *= share;
            // Its barrier lines take the particles they meet ahead of them. A dynamic body the
            // group cannot leave for another rigid group or such a particle in the way gives way
            // itself by the rest, as the library would push it, unless that brings it onto a
            // free particle (GiveWay). One a joint holds gives no way: a group it has cut into
            // leaves it as it leaves a kinematic one, whatever group lies in the way, the solve's
            // shifts then opening the two.
            const b2Vec2 wanted = shift;
            if (dynamic && !(held && cut)) {
                const auto pushedShare = [&](const PhysicsParticleGroup& other, b2Vec2 move) {
                    return GroupShareBeforeStill(world, *walls, ShapedPlaces(other), b2Vec2(0, 0), move, radius, kRigidStillKept);
                };
                shift *= ShovingRoomToMove(world, int32_t(contacts[k].group), shift, left, obstacles, groupOf, pushedShare);
            }
            // Leaving a body that gives no way by a way the still fixtures leave open, the group
            // goes no farther into another moving body than touching it, a dynamic one giving way
            // as the group would push it (the other rigid groups stay the solve's): leaving a
            // kinematic box's corner, a group would otherwise go deep into a box that could not
            // give way.
            if (unyielding) shift *= PushingRoomToMove(world, int32_t(contacts[k].group), shift, left, Obstacles{}, groupOf, true);
            shift *= PushAheadOfLines(world, group, shift);
            if (dynamic && !held && !(wanted == shift)) GiveWay(*left, shift - wanted, groupOf, int32_t(contacts[k].group));
            MoveGroup(group, shift, groupOf.empty() ? nullptr : &obstacles);
            moved += shift;
            if (wedged && wanted == shift) {
                stood.push_back(left);
            } else {
                firm = firm && left->GetType() == b2_staticBody;
            }
        }
        firm = firm && std::all_of(moving.begin(), moving.end(), [&](const b2Body* body) {
            return std::find(stood.begin(), stood.end(), body) != stood.end();
        });
        if (firm && !(leastAt == moved)) MoveGroup(group, leastAt - moved, groupOf.empty() ? nullptr : &obstacles);
        k = end;
    }
}

// As Collide carries a free particle a moving fixture passed over, the fixture carries a rigid
// group: the group moves as a whole by the farthest any member it passed over must go to lie
// touching the side the fixture met that member on, as far as every member may go before a still
// fixture or a wall particle (ShareBeforeStill) and before another rigid group or another moving
// body's fixture, a dynamic body in its way giving way as the group would push it
// (PushingRoomToMove); what it could not go, the carrying body passes into, and the solve
// answers. A group it touches the carried one comes no closer to: a pair of members touching to
// within float's rounding lies within reach, and letting it be would let the carry take one deep
// into the other. The solve then finds the members on that side and holds them there, and the fixtures
// are looked for as far as a turning body's arc bulges.
void PhysicsParticleSystem::CarryRigidGroups(b2World& world, float dt)
{
    const float reach = radius + TurnBulge(world, dt);
    FixturesNear near;
    std::optional<WallCells> walls;
    std::vector<int32_t> groupOf;
    Obstacles obstacles;
    for (size_t g = 0; g < groups.size(); ++g) {
        PhysicsParticleGroup& group = *groups[g];
        if (!(group.groupFlags & RigidGroup)) continue;
        b2Vec2 shift(0, 0);
        const b2Body* carrier = nullptr;
        for (int32_t i = group.first; i < group.last; ++i) {
            if (!Shaped(i)) continue;
            const b2Vec2 p = positions[size_t(i)];
            QueryAround(world, near, p, p, reach);
            for (const b2Fixture* fixture : near.found) {
                for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                    b2Vec2 met, out;
                    if (!PassedOver(*fixture, child, p, dt, StartOf(fixture->GetBody()), &met, &out)) continue;
                    const b2Vec2 need = b2Mul(fixture->GetBody()->GetTransform(), met + (radius + CastSkin(*fixture->GetShape())) * out) - p;
                    if (need.LengthSquared() <= shift.LengthSquared()) continue;
                    shift = need;
                    carrier = fixture->GetBody();
                }
            }
        }
        if (shift.LengthSquared() == 0) continue;
        if (!walls) walls.emplace(positions, flags, 2 * radius);
        shift = MoveBeforeStill(world, *walls, ShapedPlaces(group), shift, radius);
        if (groupOf.empty()) {
            groupOf = GroupNumbers();
            obstacles = FindObstacles(groupOf);
        }
        shift *= PushingRoomToMove(world, int32_t(g), shift, carrier, obstacles, groupOf, true);
        MoveGroup(group, shift, &obstacles);
    }
}

PhysicsParticleSystem::Obstacles PhysicsParticleSystem::FindObstacles(const std::vector<int32_t>& groupOf) const
{
    return FindObstacles(groupOf, positions);
}

PhysicsParticleSystem::Obstacles PhysicsParticleSystem::FindObstacles(const std::vector<int32_t>& groupOf, const std::vector<b2Vec2>& at) const
{
    Obstacles found;
    for (int32_t i = 0; i < Count(); ++i) {
        if (!RigidMember(i, groupOf[size_t(i)])) continue;
        int64_t x = 0, y = 0;
        if (CellNumber(at[size_t(i)].x, 2 * radius, &x) && CellNumber(at[size_t(i)].y, 2 * radius, &y)) {
            found.cells[CellKey(x, y)].push_back(i);
        } else {
            found.loose.push_back(i);
        }
        ++found.count;
    }
    return found;
}

float PhysicsParticleSystem::PushAheadOfLines(b2World& world, const PhysicsParticleGroup& group, b2Vec2 shift)
{
    std::vector<int32_t> barriers;
    b2Vec2 low(INFINITY, INFINITY), high(-INFINITY, -INFINITY);
    for (int32_t i = group.first; i < group.last; ++i) {
        if (!Shaped(i) || !(flags[size_t(i)] & Barrier)) continue;
        barriers.push_back(i);
        low = b2Min(low, b2Min(positions[size_t(i)], positions[size_t(i)] + shift));
        high = b2Max(high, b2Max(positions[size_t(i)], positions[size_t(i)] + shift));
    }
    if (barriers.size() < 2 || shift.LengthSquared() == 0 || !shift.IsValid()) return 1;
    const Pairs lines = NeighbourPairs(barriers, 3 * radius, true);
    const std::vector<int32_t> groupOf = GroupNumbers();
    std::optional<WallCells> walls;
    const float keep = 0.01f * radius;
    // The pushes that keep each particle on its side of the lines moved by `move`, and the share of
    // the move the lines may make before one meets what they cannot push.
    std::vector<std::pair<int32_t, b2Vec2>> pushes;
    const auto meet = [&](b2Vec2 move) {
        pushes.clear();
        float share = 1;
        for (int32_t q = 0; q < Count(); ++q) {
            const b2Vec2 p = positions[size_t(q)];
            if ((q >= group.first && q < group.last) || Lost(q) || (flags[size_t(q)] & Wall) || p.x < low.x - radius || p.y < low.y - radius ||
                p.x > high.x + radius || p.y > high.y + radius)
                continue;
            b2Vec2 push(0, 0);
            float first = 1;
            for (auto [a, b] : lines) {
                const b2Vec2 along = positions[size_t(b)] - positions[size_t(a)];
                b2Vec2 normal(-along.y, along.x);
                if (normal.Normalize() <= 0) continue;
                const float before = b2Dot(p - positions[size_t(a)], normal);
                if (before == 0) continue;
                const float side = before < 0 ? -1.0f : 1.0f;
                const float distance = side * before;
                const float target = std::min(distance, keep);
                const float after = distance - side * b2Dot(move, normal);
                if (after >= target) continue;
                const float meeting = (distance - target) / (distance - after);
                // Past the line's ends, the particle goes round it.
                const float at = b2Dot(p - positions[size_t(a)] - meeting * move, along) / along.LengthSquared();
                if (!(at >= 0 && at <= 1)) continue;
                push += (target - after) * side * normal;
                first = std::min(first, meeting);
            }
            if (push.LengthSquared() == 0) continue;
            if (RigidMember(q, groupOf[size_t(q)])) {
                share = std::min(share, first);
                continue;
            }
            if (!walls) walls.emplace(positions, flags, 2 * radius);
            if (ShareBeforeStill(world, *walls, p, p + push, radius) < 1) {
                share = std::min(share, first);
                continue;
            }
            pushes.emplace_back(q, push);
        }
        return share;
    };
    float share = meet(shift);
    if (share < 1) share *= meet(share * shift);
    for (auto [q, push] : pushes) positions[size_t(q)] += push;
    return share;
}

bool PhysicsParticleSystem::GiveWay(b2Body& body, b2Vec2 move, const std::vector<int32_t>& groupOf, int32_t asking) const
{
    if (body.GetJointList() != nullptr || BodyRoomBeforeGroups(body, move, asking, groupOf) < 1) return false;
    const float reach = radius + move.Length();
    // The free particles near the body, and how far each lies from it.
    std::vector<std::pair<int32_t, float>> near;
    const auto nearest = [&](b2Vec2 p) {
        float least = INFINITY;
        for (const b2Fixture* fixture = body.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
                least = std::min(least, DistanceToFixture(*fixture, child, p).distance);
        return least;
    };
    for (int32_t i = 0; i < Count(); ++i) {
        if ((flags[size_t(i)] & Wall) || Lost(i) || RigidMember(i, groupOf[size_t(i)])) continue;
        const b2Vec2 p = positions[size_t(i)];
        for (const b2Fixture* fixture = body.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
            bool close = false;
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount() && !close; ++child) {
                const b2AABB& box = fixture->GetAABB(child);
                close = p.x > box.lowerBound.x - reach && p.x < box.upperBound.x + reach && p.y > box.lowerBound.y - reach &&
                        p.y < box.upperBound.y + reach;
            }
            if (!close) continue;
            near.emplace_back(i, nearest(p));
            break;
        }
    }
    // A move longer than a diameter may pass over a particle clear of the body at both ends: the
    // particle, cast back along it, meets the body.
    const auto passes = [&](b2Vec2 p) {
        b2ShapeCastInput cast;
        cast.proxyB.Set(&p, 1, radius);
        cast.transformA = body.GetTransform();
        cast.transformB.SetIdentity();
        cast.translationB = -move;
        for (const b2Fixture* fixture = body.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                cast.proxyA.Set(fixture->GetShape(), child);
                b2ShapeCastOutput hit;
                if (b2ShapeCast(&hit, &cast) && hit.lambda < 1) return true;
            }
        }
        return false;
    };
    for (auto [i, before] : near)
        if (before >= radius && passes(positions[size_t(i)])) return false;
    const b2Vec2 was = body.GetPosition();
    body.SetTransform(was + move, body.GetAngle());
    for (auto [i, before] : near) {
        const float after = nearest(positions[size_t(i)]);
        if (after < radius && after < before) {
            body.SetTransform(was, body.GetAngle());
            return false;
        }
    }
    return true;
}

float PhysicsParticleSystem::BodyRoomBeforeGroups(const b2Body& body, b2Vec2 move, int32_t except, const std::vector<int32_t>& groupOf,
                                                  std::vector<std::pair<int32_t, float>>* met) const
{
    float share = 1;
    if (move.LengthSquared() == 0) return share;
    const float reach = radius + move.Length();
    for (int32_t i = 0; i < Count(); ++i) {
        const int32_t group = groupOf[size_t(i)];
        if (group == except || !RigidMember(i, group)) continue;
        const b2Vec2 p = positions[size_t(i)];
        float first = 1;
        for (const b2Fixture* fixture = body.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
            if (fixture->IsSensor()) continue;
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                const b2AABB& box = fixture->GetAABB(child);
                if (p.x < box.lowerBound.x - reach || p.x > box.upperBound.x + reach || p.y < box.lowerBound.y - reach ||
                    p.y > box.upperBound.y + reach)
                    continue;
                // A member deeper in it than the stop depth (made inside it, or cut by it) is the
                // group's to leave; one less deep comes no deeper than that, or than it lies.
                const float before = DistanceToFixture(*fixture, child, p).distance;
                if (before < (1 - kStopDepth - kTouchSlack) * radius) continue;
                const float least = std::min(before, (1 - kStopDepth) * radius);
                first = std::min(first, ShareBeforeNear(*fixture, child, p, move, least));
            }
        }
        if (first >= 1) continue;
        share = std::min(share, first);
        if (met == nullptr) continue;
        const auto entry = std::find_if(met->begin(), met->end(), [&](const auto& known) { return known.first == group; });
        if (entry == met->end()) {
            met->emplace_back(group, first);
        } else {
            entry->second = std::min(entry->second, first);
        }
    }
    return share;
}

float PhysicsParticleSystem::ShoveGroupsFromBody(b2World& world, const b2Body& body, b2Vec2 move)
{
    const std::vector<int32_t> groupOf = GroupNumbers();
    std::vector<std::pair<int32_t, float>> met;
    if (BodyRoomBeforeGroups(body, move, -1, groupOf, &met) >= 1) return 1;
    Obstacles obstacles = FindObstacles(groupOf);
    const WallCells walls(positions, flags, 2 * radius);
    float share = 1;
    for (const auto& [number, first] : met) {
        PhysicsParticleGroup& group = *groups[size_t(number)];
        const b2Vec2 rest = (1 - first) * move;
        const float still = GroupShareBeforeStill(world, walls, ShapedPlaces(group), b2Vec2(0, 0), rest, radius, kRigidStillKept);
        share = std::min(share, first + (1 - first) * PushGroupAhead(world, number, rest, still, &body, obstacles, groupOf, {}));
    }
    return share;
}

std::vector<b2Vec2> PhysicsParticleSystem::ShapedPlaces(const PhysicsParticleGroup& group) const
{
    std::vector<b2Vec2> places;
    for (int32_t i = group.first; i < group.last; ++i)
        if (Shaped(i)) places.push_back(positions[size_t(i)]);
    return places;
}

void PhysicsParticleSystem::MoveGroup(PhysicsParticleGroup& group, b2Vec2 shift, Obstacles* obstacles)
{
    const auto members = [&](int32_t i) -> std::vector<int32_t>& {
        int64_t x = 0, y = 0;
        if (CellNumber(positions[size_t(i)].x, 2 * radius, &x) && CellNumber(positions[size_t(i)].y, 2 * radius, &y))
            return obstacles->cells[CellKey(x, y)];
        return obstacles->loose;
    };
    for (int32_t i = group.first; i < group.last; ++i) {
        if (!Shaped(i)) continue;
        if (obstacles != nullptr) std::erase(members(i), i);
        positions[size_t(i)] += shift;
        if (obstacles != nullptr) members(i).push_back(i);
    }
    group.position += shift;
}

namespace {

// Members of two rigid groups lying closer than this share of a diameter (groups made inside one
// another, or heaped on one spot) open by the solve's shifts; a move as a whole lets them be.
constexpr float kLetBe = 0.5f;

// The share of the move `step`, up to `most`, at which a particle at p comes within `reach` of
// one at q, or `most` when it does not. A pair already within reach is let be, or (`closer`) may
// come no closer, 0 when the move closes it, unless it lies within kLetBe of the reach. In
// double, so that a pair as far apart as float goes measures its distance.
float MeetingShare(b2Vec2 p, b2Vec2 q, b2Vec2 step, float reach, float most, bool closer)
{
    const double x = double(p.x) - q.x, y = double(p.y) - q.y;
    const double along = x * step.x + y * step.y;
    const double clear = x * x + y * y - double(reach) * reach;
    if (!(along < 0)) return most;
    if (!(clear >= 0)) return closer && x * x + y * y >= double(kLetBe * reach) * (kLetBe * reach) ? 0.0f : most;
    const double a = double(step.x) * step.x + double(step.y) * step.y;
    const double square = along * along - a * clear;
    if (!(square >= 0)) return most;
    return float(std::clamp((-along - std::sqrt(square)) / a, 0.0, double(most)));
}

}  // namespace

std::vector<int32_t> PhysicsParticleSystem::TangledGroups(int32_t number, const Obstacles& obstacles, const std::vector<int32_t>& groupOf) const
{
    const PhysicsParticleGroup& group = *groups[size_t(number)];
    const float deep = kLetBe * 2 * radius;
    std::vector<int32_t> tangled;
    const auto meet = [&](b2Vec2 p, int32_t q) {
        const int32_t other = groupOf[size_t(q)];
        if (other == number || (p - positions[size_t(q)]).LengthSquared() >= deep * deep) return;
        if (std::find(tangled.begin(), tangled.end(), other) == tangled.end()) tangled.push_back(other);
    };
    for (int32_t i = group.first; i < group.last; ++i) {
        if (!Shaped(i)) continue;
        const b2Vec2 p = positions[size_t(i)];
        int64_t x = 0, y = 0;
        if (CellNumber(p.x, 2 * radius, &x) && CellNumber(p.y, 2 * radius, &y)) {
            for (int64_t cy = y - 1; cy <= y + 1; ++cy)
                for (int64_t cx = x - 1; cx <= x + 1; ++cx)
                    if (const auto cell = obstacles.cells.find(CellKey(cx, cy)); cell != obstacles.cells.end())
                        for (int32_t q : cell->second) meet(p, q);
        } else {
            for (const auto& [key, cell] : obstacles.cells)
                for (int32_t q : cell) meet(p, q);
        }
        for (int32_t q : obstacles.loose) meet(p, q);
    }
    return tangled;
}

float PhysicsParticleSystem::RoomToMove(b2World& world, int32_t number, b2Vec2 move, const b2Body* mover, const Obstacles& obstacles,
                                        const std::vector<int32_t>& groupOf, bool closer, b2Body** stopper, int32_t* blocker,
                                        const std::vector<int32_t>& alongside) const
{
    if (blocker != nullptr) *blocker = -1;
    if (!move.IsValid()) return 0;
    const PhysicsParticleGroup& group = *groups[size_t(number)];
    const float diameter = 2 * radius;
    std::vector<b2Vec2> members;
    b2Vec2 low(INFINITY, INFINITY), high(-INFINITY, -INFINITY);
    for (int32_t i = group.first; i < group.last; ++i) {
        if (!Shaped(i)) continue;
        const b2Vec2 p = positions[size_t(i)];
        members.push_back(p);
        low = b2Min(low, b2Min(p, p + move));
        high = b2Max(high, b2Max(p, p + move));
    }
    if (members.empty()) return 0;
    float share = 1;
    const auto meet = [&](int32_t q) {
        const int32_t other = groupOf[size_t(q)];
        if (other == number || std::find(alongside.begin(), alongside.end(), other) != alongside.end()) return;
        for (b2Vec2 p : members) {
            const float was = share;
            share = MeetingShare(p, positions[size_t(q)], move, diameter, share, closer);
            if (share < was && blocker != nullptr) *blocker = other;
        }
    };
    // The cells the members' paths cover, or every cell when they cover more cells than there are
    // obstacles.
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (CellNumber(low.x - diameter, diameter, &x0) && CellNumber(low.y - diameter, diameter, &y0) &&
        CellNumber(high.x + diameter, diameter, &x1) && CellNumber(high.y + diameter, diameter, &y1) &&
        double(x1 - x0 + 1) * double(y1 - y0 + 1) <= double(obstacles.count)) {
        for (int64_t y = y0; y <= y1; ++y) {
            for (int64_t x = x0; x <= x1; ++x) {
                const auto cell = obstacles.cells.find(CellKey(x, y));
                if (cell != obstacles.cells.end())
                    for (int32_t q : cell->second) meet(q);
            }
        }
    } else {
        for (const auto& [key, cell] : obstacles.cells)
            for (int32_t q : cell) meet(q);
    }
    for (int32_t q : obstacles.loose) meet(q);
    FixturesNear near;
    QueryAround(world, near, low, high, radius);
    for (b2Fixture* fixture : near.found) {
        if (fixture->GetBody() == mover || fixture->GetBody()->GetType() == b2_staticBody) continue;
        for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
            const b2AABB& box = fixture->GetAABB(child);
            if (box.upperBound.x < low.x - radius || box.upperBound.y < low.y - radius || box.lowerBound.x > high.x + radius ||
                box.lowerBound.y > high.y + radius)
                continue;
            b2ShapeCastInput cast;
            cast.proxyA.Set(fixture->GetShape(), child);
            cast.transformA = fixture->GetBody()->GetTransform();
            cast.transformB.SetIdentity();
            cast.translationB = share * move;
            for (b2Vec2 p : members) {
                // A member already touching the fixture is the solve's: the cast meets only those
                // clear of it.
                cast.proxyB.Set(&p, 1, radius);
                b2ShapeCastOutput hit;
                if (b2ShapeCast(&hit, &cast) && hit.lambda >= 0) {
                    share *= hit.lambda;
                    cast.translationB = share * move;
                    if (stopper != nullptr) *stopper = fixture->GetBody()->GetType() == b2_dynamicBody ? fixture->GetBody() : nullptr;
                    if (blocker != nullptr) *blocker = -1;
                }
            }
        }
    }
    return share;
}

float PhysicsParticleSystem::PushingRoomToMove(b2World& world, int32_t number, b2Vec2 move, const b2Body* mover, const Obstacles& obstacles,
                                               const std::vector<int32_t>& groupOf, bool closer, int32_t* blocker,
                                               const std::vector<int32_t>& alongside) const
{
    b2Body* stopper = nullptr;
    const float share = RoomToMove(world, number, move, mover, obstacles, groupOf, closer, &stopper, blocker, alongside);
    if (stopper == nullptr || share >= 1 || !GiveWay(*stopper, (1 - share) * move, groupOf, number)) return share;
    return RoomToMove(world, number, move, mover, obstacles, groupOf, closer, nullptr, blocker, alongside);
}

float PhysicsParticleSystem::PushGroupAhead(b2World& world, int32_t number, b2Vec2 move, float still, const b2Body* mover,
                                            Obstacles& obstacles, const std::vector<int32_t>& groupOf, const std::vector<int32_t>& alongside)
{
    PhysicsParticleGroup& group = *groups[size_t(number)];
    float room = still;
    if (room > 0) room *= PushingRoomToMove(world, number, room * move, mover, obstacles, groupOf, true, nullptr, alongside);
    if (room > 0) room *= PushAheadOfLines(world, group, room * move);
    if (room > 0) MoveGroup(group, room * move, &obstacles);
    return room;
}

float PhysicsParticleSystem::ShovingRoomToMove(b2World& world, int32_t number, b2Vec2 move, const b2Body* mover, Obstacles& obstacles,
                                               const std::vector<int32_t>& groupOf,
                                               const std::function<float(const PhysicsParticleGroup&, b2Vec2)>& stillShare)
{
    // This group and those it pushed, which move along, and the share of the move the pushed
    // groups' own moves leave it.
    std::vector<int32_t> moving{number};
    float most = 1;
    for (int push = 0;; ++push) {
        int32_t blocker = -1;
        const float share = std::min(most, PushingRoomToMove(world, number, move, mover, obstacles, groupOf, true, &blocker, moving));
        if (share >= most || blocker < 0 || push == kLeaveRounds) return share;
        const b2Vec2 rest = (1 - share) * move;
        const float still = stillShare(*groups[size_t(blocker)], rest);
        const float room = PushGroupAhead(world, blocker, rest, still, mover, obstacles, groupOf, moving);
        moving.push_back(blocker);
        most = std::min(most, share + (1 - share) * room);
    }
}

// The contact solve answers each fixture contact only as far as its sweeps settle, and only the
// contacts gathered for the reach it expected: a solve of many bodies that ends unsettled, or a
// shove that sends a group faster than that reach, may leave a group moving into a fixture, or
// through a thin one, within the step. So, as free particles meet the fixtures again (Collide),
// each rigid group's solved motion meets the still and moving fixtures near its members' paths:
// a member may close in on one only as far as touching by the step's end, the group taking the
// change at that member, round after round until no member is turned; a group still turned
// after the last round stops with the fixture that turns it. Dynamic bodies stay with the solve,
// which they answer in turn.
bool PhysicsParticleSystem::StopAtFixtures(b2World& world, float dt)
{
    bool pushed = false;
    std::vector<int32_t> bodyOf(size_t(Count()), -1);
    std::vector<ContactBody> bodies = RigidBodies(bodyOf);
    FixturesNear near;
    for (ContactBody& body : bodies) {
        const b2Vec2 reach(body.farthest + radius, body.farthest + radius);
        const b2Vec2 velocity = body.velocity;
        const float angular = body.angular;
        bool turned = true;
        b2Vec2 carrier(0, 0);
        for (int round = 0; round < kCollideRounds && turned; ++round) {
            const b2Vec2 next = body.centre + dt * body.velocity;
            QueryAround(world, near, b2Min(body.centre, next) - reach, b2Max(body.centre, next) + reach,
                        dt * std::fabs(body.angular) * body.farthest);
            near.found.erase(std::remove_if(near.found.begin(), near.found.end(),
                                            [](const b2Fixture* fixture) { return fixture->GetBody()->GetType() == b2_dynamicBody; }),
                             near.found.end());
            turned = TurnFromFixtures(near.found, dt, body, carrier, pushed);
        }
        if (body.velocity == velocity && body.angular == angular && body.shift == b2Vec2(0, 0) && body.turnShift == 0) continue;
        const PhysicsParticleGroup& group = *groups[size_t(body.group)];
        if (turned) {
            body.velocity = carrier;
            body.angular = 0;
            KeepCarrierBeforeStill(world, group, dt, body);
        }
        for (int32_t i = group.first; i < group.last; ++i) {
            if (!Shaped(i)) continue;
            velocities[size_t(i)] = body.VelocityAt(positions[size_t(i)] - body.centre);
            shifts[size_t(i)] += body.ShiftAt(positions[size_t(i)] - body.centre);
        }
    }
    return pushed;
}

void PhysicsParticleSystem::KeepCarrierBeforeStill(b2World& world, const PhysicsParticleGroup& group, float dt, ContactBody& body) const
{
    if (body.velocity.LengthSquared() == 0) return;
    const WallCells walls(positions, flags, 2 * radius);
    const std::vector<b2Vec2> places = ShapedPlaces(group);
    std::vector<b2Vec2> shifted;
    for (b2Vec2 p : places) shifted.push_back(p + body.ShiftAt(p - body.centre));
    body.velocity *= GroupShareBeforeStill(world, walls, shifted, b2Vec2(0, 0), dt * body.velocity, radius, kRigidStillKept);
}

bool PhysicsParticleSystem::FollowBehindBodies(b2World& world, float dt)
{
    bool followed = false;
    std::vector<int32_t> bodyOf(size_t(Count()), -1);
    std::vector<ContactBody> bodies = RigidBodies(bodyOf);
    FixturesNear near;
    // Where the particles end the step, and the rigid groups' members there, once a group is held.
    std::vector<b2Vec2> ends;
    std::vector<int32_t> groupOf;
    Obstacles obstacles;
    for (ContactBody& body : bodies) {
        const b2Vec2 reach(body.farthest + radius, body.farthest + radius);
        const b2Vec2 next = body.centre + dt * body.velocity;
        QueryAround(world, near, b2Min(body.centre, next) - reach, b2Max(body.centre, next) + reach,
                    dt * std::fabs(body.angular) * body.farthest);
        const PhysicsParticleGroup& group = *groups[size_t(body.group)];
        // The hold, first as one move of the whole group; where that cannot settle (a turning
        // group's members closing in on fixtures on both sides), as its move and turn, still
        // fixtures met last, so that the group ends clear of the firmest.
        b2Vec2 back(0, 0);
        float turnBack = 0;
        if (HoldBehind(near.found, dt, body, false, back, turnBack) && body.inertia > 0) {
            std::stable_sort(near.found.begin(), near.found.end(),
                             [](const b2Fixture* a, const b2Fixture* b) { return MetFirst(*a->GetBody(), *b->GetBody()); });
            HoldBehind(near.found, dt, body, true, back, turnBack);
        }
        const auto backAt = [&](b2Vec2 arm) { return back + b2Cross(turnBack, arm); };
        if (back.LengthSquared() == 0 && turnBack == 0) continue;
        // Nor may the hold bring it, at the step's end, closer to another rigid group than the
        // move as a whole may (RoomToMove).
        if (ends.empty()) {
            ends = StepEnds(dt);
            groupOf = GroupNumbers();
            obstacles = FindObstacles(groupOf, ends);
        }
        const float diameter = 2 * radius;
        float share = 1;
        for (int32_t i = group.first; i < group.last; ++i) {
            if (!Shaped(i)) continue;
            const b2Vec2 p = ends[size_t(i)];
            const b2Vec2 move = dt * backAt(positions[size_t(i)] - body.centre);
            const auto meet = [&](int32_t q) {
                if (groupOf[size_t(q)] != body.group) share = MeetingShare(p, ends[size_t(q)], move, diameter, share, true);
            };
            int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            const b2Vec2 low = b2Min(p, p + move) - b2Vec2(2 * diameter, 2 * diameter), high = b2Max(p, p + move) + b2Vec2(2 * diameter, 2 * diameter);
            if (CellNumber(low.x, diameter, &x0) && CellNumber(low.y, diameter, &y0) && CellNumber(high.x, diameter, &x1) &&
                CellNumber(high.y, diameter, &y1)) {
                for (int64_t y = y0; y <= y1; ++y)
                    for (int64_t x = x0; x <= x1; ++x)
                        if (const auto cell = obstacles.cells.find(CellKey(x, y)); cell != obstacles.cells.end())
                            for (int32_t q : cell->second) meet(q);
            } else {
                for (const auto& [key, cell] : obstacles.cells)
                    for (int32_t q : cell) meet(q);
            }
            for (int32_t q : obstacles.loose) meet(q);
        }
        if (!(share > 0)) continue;
        followed = true;
        for (int32_t i = group.first; i < group.last; ++i) {
            if (!Shaped(i)) continue;
            const b2Vec2 hold = backAt(positions[size_t(i)] - body.centre);
            shifts[size_t(i)] += share * hold;
            ends[size_t(i)] += share * (dt * hold);
        }
    }
    return followed;
}

bool PhysicsParticleSystem::HoldBehind(const std::vector<b2Fixture*>& near, float dt, const ContactBody& body, bool turning, b2Vec2& back,
                                       float& turnBack) const
{
    back.SetZero();
    turnBack = 0;
    const PhysicsParticleGroup& group = *groups[size_t(body.group)];
    bool held = true;
    for (int round = 0; round < kCollideRounds && held; ++round) {
        held = false;
        for (const b2Fixture* fixture : near) {
            const b2Body* owner = fixture->GetBody();
            const bool dynamic = owner->GetType() == b2_dynamicBody;
            // Held back, the group may not close in on the other fixtures either (a box
            // drawing away over a floor leaves a wedge between them): standing still always
            // keeps clear of them all.
            if (!dynamic && back.LengthSquared() == 0 && turnBack == 0) continue;
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                for (int32_t i = group.first; i < group.last; ++i) {
                    if (!Shaped(i)) continue;
                    const b2Vec2 p = positions[size_t(i)];
                    const b2DistanceOutput now = DistanceToFixture(*fixture, child, p);
                    b2Vec2 normal = p - now.pointA;
                    if (now.distance <= 0 || normal.Normalize() <= 0) continue;
                    const float given = b2Dot(owner->GetLinearVelocityFromWorldPoint(now.pointA), normal);
                    if (dynamic && !(given < 0)) continue;
                    const b2Vec2 arm = p - body.centre;
                    const b2Vec2 motion = body.VelocityAt(arm) + shifts[size_t(i)] + back + b2Cross(turnBack, arm);
                    const float approach = b2Dot(motion, normal) - (dynamic ? 0.0f : std::max(0.0f, given));
                    const float allowed = std::min(0.0f, -(now.distance - radius + kStopDepth * radius) / dt);
                    if (approach >= allowed) continue;
                    if (turning) {
                        const float turn = b2Cross(arm, normal);
                        const float change = (allowed - approach) / body.Resistance(turn);
                        back += body.Along(change) * normal;
                        turnBack += change * turn / body.inertia;
                    } else {
                        back += (allowed - approach) * normal;
                    }
                    held = held || allowed - approach > kTurnedSpeed * radius / dt;
                }
            }
        }
    }
    return held;
}

bool PhysicsParticleSystem::TurnFromFixtures(const std::vector<b2Fixture*>& near, float dt, ContactBody& body, b2Vec2& carrier,
                                             bool& pushed) const
{
    bool turned = false;
    const PhysicsParticleGroup& group = *groups[size_t(body.group)];
    const float span = body.farthest + radius + body.Reach(dt) + kMargin * 2 * radius;
    for (b2Fixture* fixture : near) {
        b2Body* owner = fixture->GetBody();
        for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
            const b2DistanceOutput whole = DistanceToFixture(*fixture, child, body.centre);
            if (whole.distance > span + dt * owner->GetLinearVelocityFromWorldPoint(whole.pointA).Length()) continue;
            for (int32_t i = group.first; i < group.last; ++i) {
                if (!Shaped(i)) continue;
                const b2Vec2 p = positions[size_t(i)];
                const b2Vec2 arm = p - body.centre;
                const b2DistanceOutput now = DistanceToFixture(*fixture, child, p);
                b2Vec2 normal = p - now.pointA;
                if (now.distance <= 0 || normal.Normalize() <= 0) {
                    normal = body.centre - whole.pointA;
                    if (whole.distance <= 0 || normal.Normalize() <= 0) continue;
                }
                const b2Vec2 given = owner->GetLinearVelocityFromWorldPoint(now.pointA);
                // As with a free particle: a fixture coming on carries the member, one drawing away
                // waits for it, and a turning one comes on no faster than its arc brings it within
                // reach of the member's move, shift and all: its tip swinging past a member beyond
                // its reach turns the group no more than the solve's contacts do.
                const b2Vec2 shift = shifts[size_t(i)] + body.ShiftAt(arm);
                const float inward = std::min(0.0f, b2Dot(shift, normal));
                const b2Vec2 velocity = body.VelocityAt(arm);
                const float moves = dt * velocity.Length() + shift.Length();
                const float comes = ComingSpeed(*fixture, child, p, given, normal, std::max(0.0f, now.distance), moves, dt);
                const float approach = b2Dot(velocity, normal) + inward - comes;
                const float allowed = std::min(0.0f, -(now.distance - radius + kStopDepth * radius) / dt);
                if (approach >= allowed) continue;
                const float turn = b2Cross(arm, normal);
                const float share = body.Resistance(turn);
                const float change = (allowed - approach) / share;
                // What the step's shift carries in, the shift gives up: a velocity undoing it
                // would be kept, and a light group pressed by a heavy body's shift would fly off.
                const float unshift = std::min(change, -inward / share);
                body.shift += (unshift / body.count) * normal;
                if (body.inertia > 0) body.turnShift += unshift * turn / body.inertia;
                body.velocity += ((change - unshift) / body.count) * normal;
                if (body.inertia > 0) body.angular += (change - unshift) * turn / body.inertia;
                pushed = pushed || owner->GetType() != b2_staticBody;
                if (allowed - approach > kTurnedSpeed * radius / dt) {
                    turned = true;
                    carrier = given;
                }
            }
        }
    }
    return turned;
}
