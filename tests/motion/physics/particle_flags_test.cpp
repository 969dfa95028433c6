// What each particle and group flag does that plain water does not, seen in where the particles
// are (and their colours) after a number of steps. Particles have a diameter of 1 m; gravity, when
// on, pulls down (+y) onto a floor at y = 20.
#include "motion/physics/particles/particle_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using System = PhysicsParticleSystem;

// Sets up a Box2D world and a particle system together, so that a test makes particles, steps both
// and measures where the particles ended up. Most tests here build a fresh scene per variant, one
// plain and one flagged, and compare the two results, so the plain run serves as the control. The
// measuring methods read the half-open index range first to last of a group and use particle
// centres, so a width or height leaves out the radius at both ends.
class ParticleScene {
public:
    explicit ParticleScene(float gravity) : world(b2Vec2(0, gravity))
    {
        system.radius = 0.5f;
        // A default body definition is static, so the floor stays put under any gravity.
        b2BodyDef definition;
        b2Body* ground = world.CreateBody(&definition);
        b2EdgeShape floor;
        floor.SetTwoSided(b2Vec2(-100, 20), b2Vec2(100, 20));
        ground->CreateFixture(&floor, 0);
    }

    // A square group of side 2 x half (one particle per square metre) centred at `centre`.
    PhysicsParticleGroup* Square(uint32_t flags, uint32_t groupFlags, b2Vec2 centre, float half, b2Vec2 velocity = {0, 0},
                                 float angle = 0, float spin = 0)
    {
        b2PolygonShape box;
        // The 0.01 m inset keeps the box edges off whole and half metres. The box is also shifted
        // by half a metre in the group's own frame, so an unturned group placed at x = 0 has its
        // middle at x = 0.5.
        box.SetAsBox(half - 0.01f, half - 0.01f, b2Vec2(0.5f, 0.5f), 0);
        PhysicsParticleGroupDef definition;
        definition.particleFlags = flags;
        definition.groupFlags = groupFlags;
        definition.position = centre;
        definition.angle = angle;
        definition.linearVelocity = velocity;
        definition.angularVelocity = spin;
        return system.CreateGroup(definition, box);
    }

    // Sixty steps make one second. The bodies move first, then the particles step against the
    // world as it stands after that move.
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            world.Step(1.0f / 60, 8, 3);
            system.Step(world, 1.0f / 60);
        }
    }

    // Pairs are listed in index order, n(n - 1) / 2 of them, so 16 particles give 120. Two lists
    // of one group can be compared entry by entry as long as its range and the order of its
    // particles have not changed.
    std::vector<float> Distances(const PhysicsParticleGroup& group) const
    {
        std::vector<float> distances;
        for (int32_t i = group.first; i < group.last; ++i)
            for (int32_t j = i + 1; j < group.last; ++j)
                distances.push_back((system.positions[size_t(j)] - system.positions[size_t(i)]).Length());
        return distances;
    }

    float Width(const PhysicsParticleGroup& group) const
    {
        // The bounds start inverted so that the first particle replaces both. An empty group would
        // give -2e9, not 0.
        float low = 1e9f, high = -1e9f;
        for (int32_t i = group.first; i < group.last; ++i) {
            low = std::min(low, system.positions[size_t(i)].x);
            high = std::max(high, system.positions[size_t(i)].x);
        }
        return high - low;
    }

    float Height(const PhysicsParticleGroup& group) const
    {
        float low = 1e9f, high = -1e9f;
        for (int32_t i = group.first; i < group.last; ++i) {
            low = std::min(low, system.positions[size_t(i)].y);
            high = std::max(high, system.positions[size_t(i)].y);
        }
        return high - low;
    }

    // The closest any particle of one group comes to one of the other.
    float Closest(const PhysicsParticleGroup& a, const PhysicsParticleGroup& b) const
    {
        float closest = 1e9f;
        for (int32_t i = a.first; i < a.last; ++i)
            for (int32_t j = b.first; j < b.last; ++j)
                closest = std::min(closest, (system.positions[size_t(j)] - system.positions[size_t(i)]).Length());
        return closest;
    }

    // The mean speed of a group's particles relative to the group's mean velocity.
    float Stir(const PhysicsParticleGroup& group) const
    {
        // Taking the group's own mean away makes a group that drifts as one body score 0, leaving
        // the motion of its particles against each other. The group must have members, as the sum
        // is divided by their count.
        const b2Vec2 mean = system.GroupVelocity(group);
        float sum = 0;
        for (int32_t i = group.first; i < group.last; ++i) sum += (system.velocities[size_t(i)] - mean).Length();
        return sum / float(group.last - group.first);
    }

    // Declared before the system, so it is built first and destroyed last.
    b2World world;
    System system;
};

// A square of side x side particles made one by one 0.8 diameters apart, so neighbours touch.
void PackedBlob(ParticleScene& scene, uint32_t flags, int side)
{
    // The remainder of k gives the column and the quotient the row: with side 6, k = 7 lands at
    // (0.8, 0.8). The particles are made without a group, so a caller that wants to measure them
    // builds a range over the whole system.
    for (int k = 0; k < side * side; ++k)
        scene.system.Create(flags, b2Vec2(0.8f * float(k % side), 0.8f * float(k / side)), b2Vec2(0, 0), {}, 0);
}

// The largest change of any pairwise distance, as a share of that distance.
float WorstStretch(const std::vector<float>& before, const std::vector<float>& after)
{
    float worst = 0;
    // Each change is divided by the old distance, so 2 m becoming 2.1 m counts as 0.05. Both lists
    // must come from the same group, and no two particles may have started on one spot.
    for (size_t k = 0; k < before.size(); ++k) worst = std::max(worst, std::fabs(after[k] - before[k]) / before[k]);
    return worst;
}

// Whether every particle of the group is linked to every other through neighbours at most
// `reach` apart.
bool OneCluster(const ParticleScene& scene, const PhysicsParticleGroup& group, float reach)
{
    // A flood fill from the group's first member, which must exist. Indices here count from the
    // start of the group, hence the group.first added at each look-up.
    const int32_t count = group.last - group.first;
    std::vector<bool> reached(size_t(count), false);
    std::vector<int32_t> open{0};
    reached[0] = true;
    while (!open.empty()) {
        const int32_t at = open.back();
        open.pop_back();
        for (int32_t other = 0; other < count; ++other) {
            const b2Vec2 gap = scene.system.positions[size_t(group.first + other)] - scene.system.positions[size_t(group.first + at)];
            if (reached[size_t(other)] || gap.Length() > reach) continue;
            // Marking a member when it is queued, not when it is taken out, means it enters the
            // list once, so the loop ends.
            reached[size_t(other)] = true;
            open.push_back(other);
        }
    }
    return std::all_of(reached.begin(), reached.end(), [](bool r) { return r; });
}

TEST(ParticleFlags, AWallParticleStaysAndHoldsOthersUp)
{
    ParticleScene scene(10);
    const int32_t wall = scene.system.Create(System::Wall, b2Vec2(0, 10), b2Vec2(0, 0), {}, 0);
    // Straight above the wall particle, since y grows downward. Resting on it, one diameter up,
    // puts the centre near y = 9, inside the 9.5 limit checked below.
    const int32_t falling = scene.system.Create(0, b2Vec2(0, 6), b2Vec2(0, 0), {}, 0);
    // The control, 5 m to the side and level with the wall particle. Two seconds are enough for it
    // to fall the 10 m to the floor.
    const int32_t water = scene.system.Create(0, b2Vec2(5, 10), b2Vec2(0, 0), {}, 0);
    scene.Run(120);
    EXPECT_EQ(scene.system.positions[size_t(wall)], b2Vec2(0, 10));
    EXPECT_LT(scene.system.positions[size_t(falling)].y, 9.5f) << "rests on the wall particle";
    EXPECT_GT(scene.system.positions[size_t(water)].y, 19) << "a plain particle falls to the floor";
}

TEST(ParticleFlags, ARigidGroupKeepsItsShapeWhileItFallsTurnsAndLands)
{
    ParticleScene scene(10);
    PhysicsParticleGroup* rigid = scene.Square(0, System::RigidGroup, b2Vec2(0, 8), 2.5f, b2Vec2(0, 0), 0.3f, 2);
    // The same square without the rigid flag, 30 m away so that the two do not meet while falling.
    PhysicsParticleGroup* water = scene.Square(0, 0, b2Vec2(30, 8), 2.5f, b2Vec2(0, 0), 0.3f, 2);
    const std::vector<float> made = scene.Distances(*rigid);
    scene.Run(240);
    EXPECT_LT(WorstStretch(made, scene.Distances(*rigid)), 0.01f);
    // This and the next check guard the first one: a group that never landed or turned would keep
    // its shape without proving anything.
    EXPECT_GT(scene.system.GroupCentre(*rigid).y, 16) << "it reached the floor";
    EXPECT_NE(rigid->angle, 0.3f) << "it turned";
    EXPECT_GT(scene.Width(*water), 10) << "water of the same shape spreads";
}

TEST(ParticleFlags, ElasticAndSpringSquaresReturnToTheirShapeAfterAPush)
{
    for (uint32_t flags : {System::Elastic, System::Spring}) {
        ParticleScene scene(0);
        PhysicsParticleGroup* square = scene.Square(flags, 0, b2Vec2(0, 0), 2.5f);
        const std::vector<float> made = scene.Distances(*square);
        // Pushing five of the sixteen members, not the whole square, bends it; an equal push on
        // all would just move it.
        for (int32_t i = square->first; i < square->first + 5; ++i) scene.system.velocities[size_t(i)] = b2Vec2(0, 40);
        scene.Run(5);
        // Checked soon after the push, because without a real bend the later check of the return
        // would pass for a square that never changed.
        EXPECT_GT(WorstStretch(made, scene.Distances(*square)), 0.07f) << "the push bent it, flags " << flags;
        scene.Run(300);
        EXPECT_LT(WorstStretch(made, scene.Distances(*square)), 0.05f) << "flags " << flags;
    }
}

TEST(ParticleFlags, ViscousLayersLoseTheirShearFasterThanWater)
{
    float stir[2];
    for (int viscous = 0; viscous < 2; ++viscous) {
        ParticleScene scene(0);
        // Rows 0.95 diameters apart sliding past each other in turn.
        for (int k = 0; k < 36; ++k) {
            const b2Vec2 at(0.95f * float(k % 6), 0.95f * float(k / 6));
            // Odd rows move right and even rows left at 0.5 m/s, three of each, so the mean
            // velocity is 0 and both runs start with a stir of 0.5.
            scene.system.Create(viscous ? System::Viscous : 0, at, b2Vec2((k / 6) % 2 ? 0.5f : -0.5f, 0), {}, 0);
        }
        // These particles belong to no group, so a range over the whole system stands in for one.
        PhysicsParticleGroup whole{0, scene.system.Count()};
        scene.Run(30);
        stir[viscous] = scene.Stir(whole);
    }
    EXPECT_LT(stir[1], 0.7f * stir[0]);
}

TEST(ParticleFlags, PowderPushesApartHarderThanWater)
{
    float gap[2];
    for (int powder = 0; powder < 2; ++powder) {
        ParticleScene scene(0);
        const uint32_t flags = powder ? System::Powder : 0;
        scene.system.Create(flags, b2Vec2(0, 0), b2Vec2(0, 0), {}, 0);
        // Half a diameter apart, so the pair starts deeply overlapped and the two steps that
        // follow show how hard it is pushed out.
        scene.system.Create(flags, b2Vec2(0.5f, 0), b2Vec2(0, 0), {}, 0);
        scene.Run(2);
        gap[powder] = (scene.system.positions[1] - scene.system.positions[0]).Length();
    }
    EXPECT_GT(gap[1], gap[0] + 0.05f);
}

TEST(ParticleFlags, ATensileDropHoldsTogetherWhereWaterDisperses)
{
    float width[2];
    for (int tensile = 0; tensile < 2; ++tensile) {
        ParticleScene scene(0);
        PackedBlob(scene, tensile ? System::Tensile : 0, 6);
        PhysicsParticleGroup whole{0, scene.system.Count()};
        scene.Run(300);
        width[tensile] = scene.Width(whole);
        if (tensile) {
            // Asked of the tensile drop alone. A small width could also come from several clumps,
            // so the drop must also be linked through gaps of at most one diameter.
            EXPECT_TRUE(OneCluster(scene, whole, 1.0f));
        }
    }
    EXPECT_LT(width[1], 0.7f * width[0]);
}

TEST(ParticleFlags, ColourMixingMovesTouchingColoursTowardEachOther)
{
    for (uint32_t flags : {0u, System::ColourMixing}) {
        ParticleScene scene(0);
        scene.system.Create(flags, b2Vec2(0, 0), b2Vec2(0, 0), {200, 0, 0, 255}, 0);
        // At 0.9 m apart the two overlap slightly, which makes them touch from the start.
        scene.system.Create(flags, b2Vec2(0.9f, 0), b2Vec2(0, 0), {0, 0, 200, 255}, 0);
        scene.Run(3);
        const PhysicsParticleColour a = scene.system.colours[0];
        const PhysicsParticleColour b = scene.system.colours[1];
        if (flags == 0) {
            EXPECT_EQ(a.r, 200);
            EXPECT_EQ(b.b, 200);
        } else {
            // A full mix of 200 and 0 would be 100 in both. The limits of 150 and 50 ask for at
            // least a quarter of the way there, without fixing the rate.
            EXPECT_LT(a.r, 150);
            EXPECT_GT(a.b, 50);
            EXPECT_GT(b.r, 50);
            EXPECT_LT(b.b, 150);
        }
    }
}

// Wall particles 1.45 diameters apart leave gaps narrower than a particle: a particle meets a wall
// particle as a hard contact, so the row holds the column with the barrier flag or without it.
TEST(ParticleFlags, ABarrierLineHoldsBackAWaterColumn)
{
    int32_t leaked[2];
    for (int barrier = 0; barrier < 2; ++barrier) {
        ParticleScene scene(10);
        for (int k = -15; k <= 15; ++k)
            scene.system.Create(System::Wall | (barrier ? System::Barrier : 0), b2Vec2(1.45f * float(k), 10), b2Vec2(0, 0), {}, 0);
        // The column starts wholly above the line at y = 10 and is about 8 m wide, while the wall
        // particles reach from x = -21.75 to 21.75, leaving a wide margin at both ends.
        PhysicsParticleGroup* column = scene.Square(0, 0, b2Vec2(0, 2), 4);
        scene.Run(240);
        leaked[barrier] = 0;
        // The comparison adds 1 for a particle below the line, as y grows downward.
        for (int32_t i = column->first; i < column->last; ++i) leaked[barrier] += scene.system.positions[size_t(i)].y > 10;
    }
    EXPECT_EQ(leaked[0], 0) << "plain wall particles";
    EXPECT_EQ(leaked[1], 0) << "a barrier line";
}

// A plain particle shot straight at the gap in the middle of a barrier line at y = 10, in steps of
// 1/64 s so that every move is exact: rows that start a whole number of steps from the line land
// exactly on it.
TEST(ParticleFlags, ABarrierLineStopsAParticleOnAnyPathOverTheStep)
{
    // With a step of 1 and a distance of 3 the particle would go 7, 8, 9, 10 and land on the line;
    // with 3.25 it would go from 9.75 to 10.75 and pass it in mid-step. The table holds both
    // kinds.
    struct Shot {
        float diameters;  // a step
        float from;       // the distance to the line
    };
    const Shot shots[] = {{1, 3}, {1, 3.25f}, {1.5f, 3}, {2, 4}, {2, 4.5f}, {2.5f, 5}, {3, 3},     {4, 4.5f},
                          {4, 8},  {5, 5},     {5, 7.5f}, {6, 6}, {6, 9},    {7, 7},     {7, 7.75f}, {8, 8}, {8, 12.5f}};
    for (const Shot& shot : shots) {
        SCOPED_TRACE(testing::Message() << shot.diameters << " diameters a step from " << shot.from);
        ParticleScene scene(0);
        for (int k = -15; k <= 15; ++k)
            scene.system.Create(System::Wall | System::Barrier, b2Vec2(1.45f * float(k), 10), b2Vec2(0, 0), {}, 0);
        // x = 0.725 is halfway between the wall particles at 0 and 1.45. A speed of 64 times the
        // step length, over 1/64 s, moves it exactly that many diameters.
        const int32_t particle = scene.system.Create(0, b2Vec2(0.725f, 10 - shot.from), b2Vec2(0, 64 * shot.diameters), {}, 0);
        for (int step = 0; step < 30; ++step) {
            // Steps the system directly because Run uses 1/60 s; the world has no moving body that
            // would need its own step.
            scene.system.Step(scene.world, 1.0f / 64);
            // Checked after each step, so a particle that slips through and comes back is still
            // caught. Resting exactly on the line counts as a failure too.
            ASSERT_LT(scene.system.positions[size_t(particle)].y, 10) << "step " << step;
        }
    }
}

// The rest shape is the one the group was made in, whatever its particles' flags were then.
TEST(ParticleFlags, ElasticSetLaterPullsAGroupBackToTheShapeItWasMadeIn)
{
    ParticleScene scene(0);
    PhysicsParticleGroup* square = scene.Square(0, 0, b2Vec2(0, 0), 2.5f);
    // Sixteen members make a 4 x 4 square, whose outer centres lie three spacings apart; that is
    // the 3 m the final checks expect.
    ASSERT_EQ(square->last - square->first, 16);
    for (int32_t i = square->first; i < square->last; ++i)
        scene.system.velocities[size_t(i)] = b2Vec2(4 * (scene.system.positions[size_t(i)].x - 0.5f), 0);
    scene.Run(60);
    EXPECT_GT(scene.Width(*square), 10) << "the water spread";
    // The flags are changed in place on the spread particles, so any shape they return to has to
    // come from when the group was made.
    for (int32_t i = square->first; i < square->last; ++i) scene.system.flags[size_t(i)] = System::Elastic;
    scene.Run(300);
    EXPECT_NEAR(scene.Width(*square), 3, 0.15f);
    EXPECT_NEAR(scene.Height(*square), 3, 0.15f);
}

TEST(ParticleFlags, StaticPressureHoldsARestingPileTallerThanWater)
{
    float height[2];
    for (int held = 0; held < 2; ++held) {
        ParticleScene scene(10);
        b2BodyDef definition;
        b2Body* sides = scene.world.CreateBody(&definition);
        // Upright edges 4 m apart keep the pile from spreading, so its height shows how far it is
        // squeezed.
        for (float x : {-2.0f, 2.0f}) {
            b2EdgeShape side;
            side.SetTwoSided(b2Vec2(x, 0), b2Vec2(x, 20));
            sides->CreateFixture(&side, 0);
        }
        PhysicsParticleGroup* pile = scene.Square(held ? System::StaticPressure : 0, 0, b2Vec2(0, 14), 1.5f);
        PhysicsParticleGroup* load = scene.Square(held ? System::StaticPressure : 0, 0, b2Vec2(0, 8), 1.5f);
        // After this the two squares are measured as one pile through `pile`, and `load` is not
        // used again.
        scene.system.JoinGroups(pile, load);
        scene.Run(300);
        height[held] = scene.Height(*pile);
    }
    EXPECT_GT(height[1], height[0] + 0.3f);
}

TEST(ParticleFlags, RepulsiveGroupsPushEachOtherAway)
{
    float closest[2];
    for (int repulsive = 0; repulsive < 2; ++repulsive) {
        ParticleScene scene(0);
        const uint32_t flags = repulsive ? System::Repulsive : 0;
        PhysicsParticleGroup* left = scene.Square(flags, 0, b2Vec2(0, 0), 2, b2Vec2(8, 0));
        // Starts right beside the left group, which closes on it at 9 m/s, so they press together
        // from the first steps.
        PhysicsParticleGroup* right = scene.Square(flags, 0, b2Vec2(4, 0), 2, b2Vec2(-1, 0));
        scene.Run(30);
        closest[repulsive] = scene.Closest(*left, *right);
    }
    EXPECT_GT(closest[1], closest[0] + 0.05f);
}

TEST(ParticleFlags, SolidGroupsDoNotOverlap)
{
    float closest[2];
    for (int solid = 0; solid < 2; ++solid) {
        ParticleScene scene(0);
        const uint32_t groupFlags = solid ? System::SolidGroup : 0;
        PhysicsParticleGroup* left = scene.Square(0, groupFlags, b2Vec2(0, 0), 2, b2Vec2(8, 0));
        PhysicsParticleGroup* right = scene.Square(0, groupFlags, b2Vec2(6, 0), 2, b2Vec2(-8, 0));
        closest[solid] = 1e9f;
        for (int step = 0; step < 60; ++step) {
            scene.Run(1);
            // The smallest gap over the whole run is kept, because groups that pass through each
            // other may be far apart again by the end.
            closest[solid] = std::min(closest[solid], scene.Closest(*left, *right));
        }
    }
    // Shows that a closing speed of 16 m/s does drive plain groups into each other, without which
    // the solid check would mean little.
    EXPECT_LT(closest[0], 0.7f) << "water groups run into each other";
    EXPECT_GT(closest[1], 0.8f);
}

TEST(ParticleFlags, OnlyACanBeEmptyGroupOutlivesItsParticles)
{
    ParticleScene scene(0);
    PhysicsParticleGroup* kept = scene.Square(0, System::CanBeEmptyGroup, b2Vec2(0, 0), 1);
    PhysicsParticleGroup* lost = scene.Square(0, 0, b2Vec2(10, 0), 1);
    b2PolygonShape everything;
    everything.SetAsBox(100, 100);
    scene.system.DestroyInShape(everything, b2Transform(b2Vec2(0, 0), b2Rot(0)));
    // The checks read the groups after one more step. Both pointers are still read then, so a
    // group's record must outlast its particles at least that long.
    scene.Run(1);
    EXPECT_EQ(scene.system.Count(), 0);
    EXPECT_FALSE(kept->destroyed);
    EXPECT_TRUE(lost->destroyed);
}

TEST(ParticleFlags, RunsRepeatExactly)
{
    std::vector<b2Vec2> runs[2];
    // By reference, so that each run's positions are kept in the array after its scene is gone.
    for (auto& positions : runs) {
        ParticleScene scene(10);
        scene.Square(System::Elastic | System::Viscous, System::SolidGroup, b2Vec2(0, 8), 2);
        // Turned, spinning and made above the other group, so that many flags and both group kinds
        // take part in one run.
        scene.Square(System::Spring | System::Tensile, System::RigidGroup, b2Vec2(1, 2), 2, b2Vec2(0, 0), 0.5f, 1);
        scene.system.Create(System::Wall | System::Barrier, b2Vec2(0, 15), b2Vec2(0, 0), {}, 0);
        scene.system.Create(System::Wall | System::Barrier, b2Vec2(1.2f, 15), b2Vec2(0, 0), {}, 0);
        scene.Run(120);
        positions = scene.system.positions;
    }
    // Compared with no tolerance: a result that hung on memory addresses or unset values could
    // differ in the last bit and fail here.
    EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
