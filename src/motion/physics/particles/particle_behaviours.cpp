// What the particle and group flags do in a step of the particle system: the pair behaviours
// between close particles, springs and elastic shapes, barrier lines and rigid groups. Every
// stage reads and writes velocities (rigid placement alone moves positions), visits particles,
// pairs and groups in a fixed order, and costs one pass over them, so a run repeats exactly and
// stays linear in particles and pairs. Lost particles take no part in a group's shape or motion.
// A push toward a shape or apart is sized by the whole sub-step and given in the step's share of
// it (Pace), as a force would be: a short last sub-step of a frame adds its share of a whole one's
// push, as it adds its share of gravity, where a speed sized to undo an overlap within it would be
// as many times a whole step's as it is shorter, and would be kept.
#include "motion/physics/particles/particle_system.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace {

// Rounds of a free particle meeting the barrier lines near its path (HoldBarriers).
constexpr int kHoldRounds = 4;
// The most steps of false position that find where a particle's path meets a turning barrier line.
constexpr int kMeetingSteps = 12;

// A barrier line between two particles over a step, from where it begins to where it ends. It
// turns evenly through the angle between its two places, about the one point its move and turn
// together leave in place, and stretches evenly; a line that does not turn (or whose ends' arcs
// stand off their chords less than the gap the holds keep) moves straight. A line turning fast so
// sweeps the arcs its ends go round, not the chords between their two places, whose middles fall
// short of where the line's ends pass.
struct BarrierLine {
    int32_t a, b, group;
    b2Vec2 start, along, normal;      // where the step begins
    b2Vec2 end, endAlong, endNormal;  // where it ends
    float turn = 0;                   // from the start's direction to the end's, in radians, when turning
    bool turning = false;             // its ends' arcs stand off their chords farther than the holds keep

    // Where the line's first end is, and its span to the second, at share t of the step.
    std::pair<b2Vec2, b2Vec2> At(float t) const
    {
        if (!turning) return {start + t * (end - start), along + t * (endAlong - along)};
        const b2Rot half(0.5f * t * turn);
        const float halfSine = std::sin(0.5f * turn);
        // The first end's way along the arc: the chord from its start, shortened and turned back.
        const float chord = halfSine != 0 ? half.s / halfSine : t;
        const b2Vec2 from = start + chord * b2Mul(b2Mul(half, b2Rot(-0.5f * turn)), end - start);
        b2Rot whole;
        whole.s = 2 * half.s * half.c;
        whole.c = half.c * half.c - half.s * half.s;
        const float length = along.Length();
        return {from, ((length + t * (endAlong.Length() - length)) / length) * b2Mul(whole, along)};
    }

    // Sets the turn, and whether the line is met as turning: whether either end's arc stands off
    // its chord farther than `keep`. An arc through angle `turn` stands off its chord by a quarter
    // turn's tangent times half the chord, which for a turn under a right angle is at most a
    // quarter of the chord times the turn's sine: a line that turns less than that needs no more.
    void Measure(float keep)
    {
        const float sine = b2Cross(along, endAlong), cosine = b2Dot(along, endAlong);  // times both lengths
        const float chordSquared = std::max((end - start).LengthSquared(), (end + endAlong - start - along).LengthSquared());
        if (cosine >= 0 && chordSquared * sine * sine <= 16 * keep * keep * along.LengthSquared() * endAlong.LengthSquared()) return;
        turn = std::atan2(sine, cosine);
        turning = 0.5f * std::tan(0.25f * std::fabs(turn)) * std::sqrt(chordSquared) > keep;
    }

    // The most any point of a turning line stands off the straight path between its two places:
    // its ends' arcs off their chords, and what the stretch, turned as it grows, adds (at most a
    // quarter of the turn times the change in length).
    float Bulge() const
    {
        const float chord = std::max((end - start).Length(), (end + endAlong - start - along).Length());
        return 0.5f * std::tan(0.25f * std::fabs(turn)) * chord + 0.25f * std::fabs(turn * (endAlong.Length() - along.Length()));
    }

    // The share of the step at which a particle going evenly from `at` to `to` comes within
    // `target` of the line on its side (`side`), given that it begins `distance` off, no nearer,
    // and ends `after` off, nearer. A line that does not turn keeps its normal, so the distance
    // changes evenly (one whose ends' arcs stand off their chords less than the holds keep is met
    // so too); for a turning one, that even guess is bettered by false position (the Illinois
    // form), within a hundredth of the target.
    float Meeting(b2Vec2 at, b2Vec2 to, float side, float distance, float after, float target) const
    {
        float low = 0, high = 1, above = distance - target, below = after - target;
        float t = std::clamp(above / (above - below), 0.0f, 1.0f);
        if (!turning || above <= 0) return t;
        int kept = 0;  // the end the last step moved: +1 the low one, -1 the high one
        for (int k = 0; k < kMeetingSteps; ++k) {
            const auto [from, span] = At(t);
            const float past = side * b2Cross(span, at + t * (to - at) - from) / span.Length() - target;
            if (std::fabs(past) <= 0.01f * target) break;
            if (past > 0) {
                low = t;
                above = past;
                if (kept > 0) below *= 0.5f;
                kept = 1;
            } else {
                high = t;
                below = past;
                if (kept < 0) above *= 0.5f;
                kept = -1;
            }
            t = low + (high - low) * above / (above - below);
        }
        return t;
    }
};

// The centre, velocity and spin of a set of particles, and the turn that best carries their rest
// shape onto where they are now.
struct ParticleBodyMotion {
    b2Vec2 centre{0, 0};
    b2Vec2 restCentre{0, 0};
    b2Vec2 velocity{0, 0};
    float angularVelocity = 0;
    b2Rot turn;
};

// The mean of the members' values at `values`: their plain sum while it stays within float's range
// (past it, as when a group lies near float's edge, the sum of their offsets from the first one's).
template <typename Members>
b2Vec2 MeanOf(const Members& members, const std::vector<b2Vec2>& values)
{
    b2Vec2 sum(0, 0), offsets(0, 0), origin(0, 0);
    float count = 0;
    members([&](int32_t i) {
        if (count == 0) origin = values[size_t(i)];
        sum += values[size_t(i)];
        offsets += values[size_t(i)] - origin;
        count += 1;
    });
    return sum.IsValid() ? (1 / count) * sum : origin + (1 / count) * offsets;
}

template <typename Members>
ParticleBodyMotion MotionOf(const PhysicsParticleSystem& system, const Members& members, const std::vector<b2Vec2>& at)
{
    ParticleBodyMotion motion;
    motion.centre = MeanOf(members, at);
    motion.restCentre = MeanOf(members, system.restPositions);
    motion.velocity = MeanOf(members, system.velocities);
    float spin = 0, inertia = 0, sine = 0, cosine = 0;
    members([&](int32_t i) {
        const b2Vec2 offset = at[size_t(i)] - motion.centre;
        const b2Vec2 rest = system.restPositions[size_t(i)] - motion.restCentre;
        spin += b2Cross(offset, system.velocities[size_t(i)] - motion.velocity);
        inertia += offset.LengthSquared();
        sine += b2Cross(rest, offset);
        cosine += b2Dot(rest, offset);
    });
    // A group too wide for float to hold its inertia moves without turning.
    motion.angularVelocity = inertia > 0 && std::isfinite(inertia) ? spin / inertia : 0;
    motion.turn = b2Rot(std::isfinite(sine) && std::isfinite(cosine) ? std::atan2(sine, cosine) : 0.0f);
    return motion;
}

b2Vec2 RestTarget(const PhysicsParticleSystem& system, const ParticleBodyMotion& motion, int32_t i)
{
    return motion.centre + b2Mul(motion.turn, system.restPositions[size_t(i)] - motion.restCentre);
}

// Calls use(group, members, motion) for each group with at least `least` particles that
// picked(group, i) takes: `members` visits those particles, `motion` is their common motion with
// the particles at `at`.
template <typename Groups, typename Picked, typename Use>
void ForEachGroupMotion(const PhysicsParticleSystem& system, const Groups& groups, int32_t least, Picked picked,
                        const std::vector<b2Vec2>& at, Use use)
{
    for (const auto& group : groups) {
        const auto members = [&group, &picked](auto visit) {
            for (int32_t i = group->first; i < group->last; ++i)
                if (picked(*group, i)) visit(i);
        };
        int32_t count = 0;
        members([&count](int32_t) { ++count; });
        if (count < least) continue;
        use(*group, members, MotionOf(system, members, at));
    }
}

}  // namespace

// Where particle k stands on a sunflower spiral: at the golden angle times k, at the square root
// of k from its middle. Two particles on one spot are pushed apart from the one's place on it to
// the other's, so each particle of a heap made on one point is pushed out along its own way and
// the heap opens into a disk, where pushes along one line would cancel in its middle.
b2Vec2 PhysicsParticleSystem::SpiralPlace(int32_t k)
{
    const double angle = 2.399963229728653 * double(k);
    const double distance = std::sqrt(double(k) + 0.5);
    return b2Vec2(float(distance * std::cos(angle)), float(distance * std::sin(angle)));
}

void PhysicsParticleSystem::Exchange(int32_t i, int32_t j, b2Vec2 change)
{
    const float inverseI = InverseMass(i);
    const float inverseJ = InverseMass(j);
    const float total = inverseI + inverseJ;
    if (total <= 0) return;
    velocities[size_t(i)] -= (inverseI / total) * change;
    velocities[size_t(j)] += (inverseJ / total) * change;
}

// The change of each close pair's velocity apart: pressure, damping of the approach, and what
// their flags and groups add. A push of `w` closes that share of the overlap per whole sub-step.
void PhysicsParticleSystem::Interact(const Pairs& pairs, const std::vector<int32_t>& groupOf, float dt)
{
    const float diameter = 2 * radius;
    const float pace = Pace(dt);
    const float rate = pace * 0.25f * diameter / wholeStep;
    const float damped = std::clamp(damping, 0.0f, 1.0f);
    std::vector<float> pressure;
    RelaxStaticPressure(pairs, pressure);
    std::vector<b2Vec2> spiral;  // each particle's SpiralPlace, made at the first pair on one spot
    for (auto [i, j] : pairs) {
        b2Vec2 normal = positions[size_t(j)] - positions[size_t(i)];
        const float distance = normal.Normalize();
        if (distance <= 0) {
            if (spiral.empty()) {
                spiral.resize(size_t(Count()));
                for (int32_t k = 0; k < Count(); ++k) spiral[size_t(k)] = SpiralPlace(k);
            }
            normal = spiral[size_t(j)] - spiral[size_t(i)];
            if (normal.Normalize() <= 0) normal.Set(1, 0);
        }
        const float w = 1 - distance / diameter;
        const uint32_t either = flags[size_t(i)] | flags[size_t(j)];
        const uint32_t both = flags[size_t(i)] & flags[size_t(j)];
        const int32_t groupI = groupOf[size_t(i)];
        const bool otherGroups = groupI != groupOf[size_t(j)] || groupI < 0;
        // A rigid group meets other particles through its contacts, as one body (SolveContacts).
        const bool rigid = otherGroups && (RigidMember(i, groupI) || RigidMember(j, groupOf[size_t(j)]));
        float apart = rigid ? 0 : w * w * rate;
        if (either & Powder) apart += powderStrength * w * rate;
        if (both & Tensile) apart -= surfaceTensionStrength * w * rate;
        if (both & StaticPressure) apart += (pressure[size_t(i)] + pressure[size_t(j)]) * w * rate;
        if (otherGroups && (either & (Reactive | Repulsive))) apart += repulsiveStrength * w * rate;
        const b2Vec2 relative = velocities[size_t(j)] - velocities[size_t(i)];
        const float approach = b2Dot(relative, normal);
        if (approach < 0 && !rigid) apart -= approach * damped;
        // A solid group lets nothing of another group stay inside it: half the overlap goes per step.
        const bool solid = otherGroups && !rigid && ((GroupFlagsOf(groupI) | GroupFlagsOf(groupOf[size_t(j)])) & SolidGroup);
        if (solid) apart = std::max(apart, 2 * w * rate - approach);
        b2Vec2 change = PushFloatCanMove(i, j, normal, w, approach, apart) * normal;
        if (either & Viscous) change -= pace * viscousStrength * relative;
        Exchange(i, j, change);
    }
}

// A pair lying so far out that float cannot move either particle by a diameter along the pair (a
// group made at two billion metres, whose members float rounds onto one point) keeps its overlap
// whatever its speed: pushed every step, it would go ever faster without moving. Its pushes change
// its speed along the pair only within what would undo the overlap over a whole sub-step, either way.
float PhysicsParticleSystem::PushFloatCanMove(int32_t i, int32_t j, b2Vec2 normal, float w, float separating, float apart) const
{
    const b2Vec2 move = (2 * radius) * normal;
    if (!(positions[size_t(i)] - move == positions[size_t(i)]) || !(positions[size_t(j)] + move == positions[size_t(j)])) return apart;
    const float most = w * 2 * radius / wholeStep;
    return std::clamp(apart, std::min(0.0f, -most - separating), std::max(0.0f, most - separating));
}

// A resting pile's particles share their load: each one's pressure is relaxed toward its
// neighbours' weighted pressures plus its own crowding, a few sweeps over the pairs.
void PhysicsParticleSystem::RelaxStaticPressure(const Pairs& pairs, std::vector<float>& pressure) const
{
    std::vector<std::pair<size_t, float>> held;
    for (size_t k = 0; k < pairs.size(); ++k) {
        auto [i, j] = pairs[k];
        if (!(flags[size_t(i)] & flags[size_t(j)] & StaticPressure)) continue;
        held.emplace_back(k, 1 - (positions[size_t(j)] - positions[size_t(i)]).Length() / (2 * radius));
    }
    pressure.assign(size_t(Count()), 0.0f);
    if (held.empty()) return;
    std::vector<float> weight(size_t(Count()), 0.0f);
    for (auto [k, w] : held) {
        weight[size_t(pairs[k].first)] += w;
        weight[size_t(pairs[k].second)] += w;
    }
    std::vector<float> sum(static_cast<size_t>(Count()));
    for (int32_t sweep = 0; sweep < staticPressureIterations; ++sweep) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (auto [k, w] : held) {
            sum[size_t(pairs[k].first)] += w * pressure[size_t(pairs[k].second)];
            sum[size_t(pairs[k].second)] += w * pressure[size_t(pairs[k].first)];
        }
        for (size_t i = 0; i < weight.size(); ++i) {
            if (weight[i] <= 0) continue;
            pressure[i] = (sum[i] + staticPressureStrength * weight[i]) / (weight[i] + staticPressureRelaxation);
        }
    }
}

// Each channel of two close colour-mixing particles moves toward the other's by the strength's
// share of half their difference.
void PhysicsParticleSystem::MixColours(const Pairs& pairs)
{
    const auto mix = [this](uint8_t& a, uint8_t& b) {
        const int step = int(colourMixingStrength * 0.5f * float(int(b) - int(a)));
        a = uint8_t(int(a) + step);
        b = uint8_t(int(b) - step);
    };
    for (auto [i, j] : pairs) {
        if (!(flags[size_t(i)] & flags[size_t(j)] & ColourMixing)) continue;
        PhysicsParticleColour& a = colours[size_t(i)];
        PhysicsParticleColour& b = colours[size_t(j)];
        mix(a.r, b.r);
        mix(a.g, b.g);
        mix(a.b, b.b);
        mix(a.a, b.a);
    }
}

// A spring closes the strength's share of its stretch per whole sub-step and damps as much of the
// pair's speed along it, so it settles instead of ringing.
void PhysicsParticleSystem::PullSprings(float dt)
{
    const float share = Pace(dt) * springStrength;
    for (const PhysicsParticleSpring& spring : springs) {
        if (Lost(spring.a) || Lost(spring.b)) continue;
        b2Vec2 normal = positions[size_t(spring.b)] - positions[size_t(spring.a)];
        const float distance = normal.Normalize();
        if (distance <= 0) continue;
        const float apart = b2Dot(velocities[size_t(spring.b)] - velocities[size_t(spring.a)], normal);
        Exchange(spring.a, spring.b, (share * ((spring.length - distance) / wholeStep - apart)) * normal);
    }
}

// The elastic particles of a group are drawn toward their rest shape carried to where the group
// is now (moved and turned by the best fit), and their motion relative to the group's is damped
// by the same share.
void PhysicsParticleSystem::KeepElasticShapes(float dt)
{
    const float share = Pace(dt) * elasticStrength;
    const auto elastic = [this](const PhysicsParticleGroup&, int32_t i) { return (flags[size_t(i)] & Elastic) && Shaped(i); };
    ForEachGroupMotion(*this, groups, 2, elastic, positions, [&](PhysicsParticleGroup&, const auto& members, const ParticleBodyMotion& motion) {
        members([&](int32_t i) {
            b2Vec2& v = velocities[size_t(i)];
            const b2Vec2 follow = motion.velocity + b2Cross(motion.angularVelocity, positions[size_t(i)] - motion.centre);
            v += share * ((1 / wholeStep) * (RestTarget(*this, motion, i) - positions[size_t(i)]) + follow - v);
        });
    });
}

// Barrier particles of one group (or of none) closer than one and a half diameters make a line that
// particles of every other group cannot cross; each keeps its nearest lines and the line to the
// next barrier particle made (NeighbourPairs), so a crowd at a row cuts none of the row's lines; of
// those heaped within half a diameter the first makes the lines for all, and those lying on it pass
// its lines (wall particles and free ones heap apart). A line moves over the step from where its two
// particles are to where they end it (a rigid group's placed on its shape), turning about the point
// its move and turn leave in place (BarrierLine), so a line that moves or turns, however fast, is
// met where it really goes.
// Each particle's path over the step, from where it began the step (a fixture's carry or push out
// of it since is part of the path, as it is of a rigid line's move) to where it ends it (its shift
// included), is tested against every line whose swept box it meets, whatever its speed: a
// particle that would end the step on the line's other side, or closer to it than a hundredth of a
// radius, where its path meets the line, ends it only that close (no closer than it began) and
// keeps its motion along the line. A free particle meets its lines round after
// round, in each the lines of free barrier particles (which give way) before those of wall
// particles and rigid groups, so one squeezed between the two kinds ends on the firm line's side. A
// rigid group's member held so gives the push to its group, as a contact of the group's body, and
// the free particles then meet the lines again where the held groups now take them (`freeOnly`). A
// particle lying exactly on a line is on neither side and is let be.
void PhysicsParticleSystem::HoldBarriers(const std::vector<int32_t>& groupOf, const std::vector<b2Vec2>& begun, float dt, bool freeOnly,
                                         bool firmOnly)
{
    std::vector<int32_t> barriers;
    for (int32_t i = 0; i < Count(); ++i)
        if ((flags[size_t(i)] & Barrier) && !Lost(i)) barriers.push_back(i);
    if (barriers.size() < 2) return;
    // Wall particles heap apart from free ones of their group, so a free particle lying on a still
    // row's particle does not pass the row's lines as if it were that particle.
    std::vector<int32_t> heapOf = groupOf;
    for (int32_t i : barriers)
        if (flags[size_t(i)] & Wall) heapOf[size_t(i)] = -3 - groupOf[size_t(i)];
    std::vector<int32_t> standsFor(size_t(Count()), -1);
    barriers = HeapedApart(barriers, heapOf, kBarrierHeapCell, &standsFor);
    if (barriers.size() < 2) return;
    // A heaped particle lying on the one that stands for it passes that one's lines; one farther
    // off, as a particle of another row that came near, meets them.
    const float onIt = kHeapCell * 2 * radius;
    for (int32_t i = 0; i < Count(); ++i) {
        const int32_t first = standsFor[size_t(i)];
        if (first >= 0 && !(b2DistanceSquared(positions[size_t(i)], positions[size_t(first)]) < onIt * onIt)) standsFor[size_t(i)] = -1;
    }
    const std::vector<b2Vec2> ends = StepEnds(dt);
    const float keep = 0.01f * radius;
    const auto normalOf = [](b2Vec2 along, b2Vec2* normal) {
        *normal = b2Vec2(-along.y, along.x);
        return normal->Normalize() > 0;
    };
    std::vector<BarrierLine> lines;
    for (auto [a, b] : NeighbourPairs(barriers, 3 * radius, true)) {
        const int32_t group = groupOf[size_t(a)];
        if (group != groupOf[size_t(b)]) continue;
        BarrierLine line{a, b, group, begun[size_t(a)], begun[size_t(b)] - begun[size_t(a)], {}, ends[size_t(a)],
                         ends[size_t(b)] - ends[size_t(a)], {}};
        if (!line.end.IsValid() || !line.endAlong.IsValid() || !normalOf(line.along, &line.normal) ||
            !normalOf(line.endAlong, &line.endNormal))
            continue;
        line.Measure(keep);
        lines.push_back(line);
    }
    if (lines.empty()) return;
    std::vector<int32_t> bodyOf(size_t(Count()), -1);
    std::vector<ContactBody> bodies = RigidBodies(bodyOf);
    // A line of wall particles or of a rigid group goes where this pass found it; one of free
    // particles gives way, as they meet the other lines themselves and its end here is where they
    // went before that.
    const auto firm = [&](int32_t i) { return (flags[size_t(i)] & Wall) || bodyOf[size_t(i)] >= 0; };
    std::stable_partition(lines.begin(), lines.end(), [&](const BarrierLine& line) { return !(firm(line.a) && firm(line.b)); });
    if (firmOnly) std::erase_if(lines, [&](const BarrierLine& line) { return !(firm(line.a) && firm(line.b)); });
    if (lines.empty()) return;

    // Each line goes into the cells its box covers over the step (a turning line's widened by how
    // far it stands off the straight paths between its places), or, when it sweeps more cells than
    // there are lines, into the list every particle meets.
    const float cell = 4 * radius;
    const auto cellsOf = [cell](b2Vec2 low, b2Vec2 high, int64_t* range) {
        return CellNumber(low.x, cell, &range[0]) && CellNumber(low.y, cell, &range[1]) && CellNumber(high.x, cell, &range[2]) &&
               CellNumber(high.y, cell, &range[3]);
    };
    const auto area = [](const int64_t* range) { return double(range[2] - range[0] + 1) * double(range[3] - range[1] + 1); };
    std::unordered_map<int64_t, std::vector<int32_t>> cells;
    std::vector<int32_t> everywhere;
    std::vector<b2AABB> boxes(lines.size());
    for (size_t k = 0; k < lines.size(); ++k) {
        const BarrierLine& line = lines[k];
        const b2Vec2 bulge = (line.turning ? line.Bulge() : 0.0f) * b2Vec2(1, 1);
        const b2Vec2 low = b2Min(b2Min(line.start, line.start + line.along), b2Min(line.end, line.end + line.endAlong)) - bulge;
        const b2Vec2 high = b2Max(b2Max(line.start, line.start + line.along), b2Max(line.end, line.end + line.endAlong)) + bulge;
        boxes[k] = {low - b2Vec2(keep, keep), high + b2Vec2(keep, keep)};
        int64_t range[4];
        if (!cellsOf(low, high, range) || area(range) > double(lines.size())) {
            everywhere.push_back(int32_t(k));
            continue;
        }
        for (int64_t y = range[1]; y <= range[3]; ++y)
            for (int64_t x = range[0]; x <= range[2]; ++x) cells[CellKey(x, y)].push_back(int32_t(k));
    }

    std::vector<Contact> holds;
    std::vector<int32_t> near;
    for (int32_t p = 0; p < Count(); ++p) {
        const int32_t body = bodyOf[size_t(p)];
        if (Lost(p) || ((flags[size_t(p)] & Wall) && body < 0) || (freeOnly && body >= 0)) continue;
        b2Vec2& v = velocities[size_t(p)];
        const b2Vec2 at = begun[size_t(p)];
        b2Vec2 to = ends[size_t(p)];
        int64_t range[4];
        near = everywhere;
        if (!to.IsValid() || !cellsOf(b2Min(at, to), b2Max(at, to), range) || area(range) > double(lines.size())) {
            for (size_t k = 0; k < lines.size(); ++k) near.push_back(int32_t(k));
        } else {
            for (int64_t y = range[1]; y <= range[3]; ++y) {
                for (int64_t x = range[0]; x <= range[2]; ++x) {
                    auto found = cells.find(CellKey(x, y));
                    if (found != cells.end()) near.insert(near.end(), found->second.begin(), found->second.end());
                }
            }
        }
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        // A free particle meets its lines round after round until none pushes it: a later line's
        // push can carry it back across an earlier one.
        for (int round = 0; round < kHoldRounds; ++round) {
            bool pushed = false;
            for (int32_t k : near) {
                const BarrierLine& line = lines[size_t(k)];
                const int32_t self = standsFor[size_t(p)] >= 0 ? standsFor[size_t(p)] : p;
                if (self == line.a || self == line.b || (line.group >= 0 && groupOf[size_t(p)] == line.group)) continue;
                // A path that never enters the box the line sweeps cannot meet it: a line turning
                // over within the step flips its sides everywhere, and would otherwise push a
                // particle far off, or beyond what float can tell, as if it had crossed.
                const b2AABB& box = boxes[size_t(k)];
                if (std::max(at.x, to.x) < box.lowerBound.x || std::min(at.x, to.x) > box.upperBound.x ||
                    std::max(at.y, to.y) < box.lowerBound.y || std::min(at.y, to.y) > box.upperBound.y)
                    continue;
                const float before = b2Dot(at - line.start, line.normal);
                if (before == 0) continue;
                const float side = before < 0 ? -1.0f : 1.0f;
                const float distance = side * before;
                const float target = std::min(distance, keep);
                const float after = side * b2Dot(to - line.end, line.endNormal);
                if (after >= target) continue;
                // Where the path meets the line, as the line turns and moves over the step.
                const float t = line.Meeting(at, to, side, distance, after, target);
                const auto [from, along] = line.At(t);
                const float share = b2Dot(at + t * (to - at) - from, along) / along.LengthSquared();
                // Past the line's ends, or nowhere float can tell (a particle so far out that its
                // offset from a turning line overflows, its side flipping with the line's normal).
                if (!(share >= 0 && share <= 1)) continue;
                const b2Vec2 normal = side * line.endNormal;
                const float push = (target - after) / dt;
                to += (dt * push) * normal;
                if (body < 0) {
                    v += push * normal;
                    pushed = true;
                    continue;
                }
                Contact hold;
                hold.a = body;
                hold.armA = positions[size_t(p)] - bodies[size_t(body)].centre;
                hold.normal = normal;
                hold.bias = b2Dot(v, normal) + push;
                holds.push_back(hold);
            }
            if (!pushed) break;
        }
    }
    if (holds.empty()) return;
    Solve(bodies, holds);
    TakeBodyMotion(bodies);
    // The held groups now move otherwise than the free particles were held against: those meet
    // the lines where they now go.
    if (!freeOnly) HoldBarriers(groupOf, begun, dt, true);
}

std::vector<b2Vec2> PhysicsParticleSystem::StepEnds(float dt) const
{
    std::vector<b2Vec2> ends = positions;
    for (int32_t i = 0; i < Count(); ++i)
        if (!(flags[size_t(i)] & Wall)) ends[size_t(i)] += dt * (velocities[size_t(i)] + shifts[size_t(i)]);
    ForEachGroupMotion(*this, groups, 1, RigidShaped(), ends, [&](const PhysicsParticleGroup&, const auto& members, const ParticleBodyMotion& motion) {
        members([&](int32_t i) { ends[size_t(i)] = RestTarget(*this, motion, i); });
    });
    return ends;
}

// After the move a rigid group is set back exactly on its rest shape, carried by the best fit, so
// its distances never drift; the group's position and angle follow.
void PhysicsParticleSystem::PlaceRigidGroups()
{
    ForEachGroupMotion(*this, groups, 1, RigidShaped(), positions, [this](PhysicsParticleGroup& group, const auto& members, const ParticleBodyMotion& motion) {
        members([&](int32_t i) { positions[size_t(i)] = RestTarget(*this, motion, i); });
        group.position = motion.centre + b2Mul(motion.turn, group.restOrigin - motion.restCentre);
        group.angle = group.restAngle + motion.turn.GetAngle();
    });
}
