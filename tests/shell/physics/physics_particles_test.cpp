// Physics particles through the physics_particle_* builtins: indices that shift when particles
// go, region deletes, flags, buffer exports, group slots, and particles that pour into a cup and
// push a box.
#include "shell/physics/physics_room_test.h"

#include "core/builtins/builtin_arguments.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "motion/physics/particles/particle_system.h"
#include "stdlib/containers/ds_list.h"

#include <box2d/box2d.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Exercises the particle builtins end to end: tests create, delete, export and group particles
// through Call, then check the outcome through other builtins or directly in the world's particle
// arrays. Script arguments are in pixels, whereas System() and the Box2D world hold metres, so
// direct checks convert by Scale or use metre values. Creation shows at once, but a deletion
// leaves the particle count unchanged until Frames steps the world. Tests that compare places
// after a deletion switch gravity off first.
class PhysicsParticles : public PhysicsRoomTest {
protected:
    void SetUp() override
    {
        PhysicsRoomTest::SetUp();
        LoadObjects({});
        StartWorld();
    }

    static RValue Real(double value) { return RValue_Real(value); }

    // A plain particle at (x, y) pixels, at rest, of this category.
    int32_t Particle(float x, float y, int32_t category = 0, uint32_t flags = 0)
    {
        // The arguments are flags, position, velocity, colour, alpha and category. The result is
        // the new particle's index, which holds only until a step removes an earlier particle.
        return int32_t(Call("physics_particle_create",
                            {Real(flags), Real(x), Real(y), Real(0), Real(0), Real(0x0000FF), Real(1), Real(category)})
                           .real);
    }

    double Value(const char* name, std::vector<RValue> args = {}) { return Call(name, std::move(args)).real; }

    PhysicsParticleSystem& System() { return world->Particles(); }

    // A static box of these half extents (metres) built straight in the library world.
    void Wall(float x, float y, float halfWidth, float halfHeight)
    {
        // A default body definition is static, so the wall keeps its place under load and a
        // density of 0 is enough. The library copies the shape, so the local box may go out of
        // scope.
        b2BodyDef definition;
        definition.position.Set(x, y);
        b2Body* body = world->Library().CreateBody(&definition);
        b2PolygonShape box;
        box.SetAsBox(halfWidth, halfHeight);
        body->CreateFixture(&box, 0);
    }

    int32_t BoxGroup(float x, float y, float halfWidth, float halfHeight, float angle = 0)
    {
        // Begin sets the place and angle, box gives the shape about that place, and end closes the
        // group and returns its slot.
        Call("physics_particle_group_begin", {Real(0), Real(0), Real(x), Real(y), Real(angle), Real(0), Real(0), Real(0),
                                              Real(0xFFFFFF), Real(1), Real(1), Real(0)});
        Call("physics_particle_group_box", {Real(halfWidth), Real(halfHeight), Real(0)});
        return int32_t(Value("physics_particle_group_end"));
    }
};

TEST_F(PhysicsParticles, ADeletedParticleGoesAtTheNextStepAndLaterIndicesShiftDown)
{
    world->SetGravity(0, 0);
    EXPECT_EQ(Particle(10, 10), 0);
    EXPECT_EQ(Particle(100, 10), 1);
    EXPECT_EQ(Particle(200, 10), 2);
    // Index 7 does not exist and is ignored: just one particle is gone after the step.
    Call("physics_particle_delete", {Real(7)});
    Call("physics_particle_delete", {Real(1)});
    EXPECT_EQ(Value("physics_particle_count"), 3);
    Frames(1);
    EXPECT_EQ(Value("physics_particle_count"), 2);
    // The particle created as index 2 now answers to index 1, recognised by its x of 200 px.
    EXPECT_NEAR(System().positions[1].x / Scale, 200, 1e-3);
}

TEST_F(PhysicsParticles, RegionsDeleteTheParticlesInside)
{
    world->SetGravity(0, 0);
    // Ten particles at x = 50, 150 and so on to 950, far enough apart for a region to take just
    // one.
    for (int i = 0; i < 10; ++i) Particle(float(i) * 100 + 50, 50);
    Call("physics_particle_delete_region_circle", {Real(50), Real(50), Real(10)});
    Call("physics_particle_delete_region_box", {Real(150), Real(50), Real(10), Real(10)});
    const int32_t list = DsList_Create();
    CDS_List* points = DsList_FromIndex(list);
    // A triangle around (250, 50), with a dangling x.
    for (double value : {240.0, 40.0, 260.0, 40.0, 250.0, 70.0, 999.0}) {
        const RValue number = RValue_Real(value);
        points->Add(&number);
    }
    Call("physics_particle_delete_region_poly", {Real(list)});
    const int32_t two = DsList_Create();
    for (double value : {340.0, 40.0, 360.0, 60.0}) {
        const RValue number = RValue_Real(value);
        DsList_FromIndex(two)->Add(&number);
    }
    // The two points are opposite corners around the particle at (350, 50), which would go if they
    // were read as a box. Only the particles of the circle, the box and the triangle are gone: 10
    // - 3 = 7.
    Call("physics_particle_delete_region_poly", {Real(two)});
    Frames(1);
    EXPECT_EQ(Value("physics_particle_count"), 7) << "two points delete nothing";
    std::string errors;
    Call("physics_particle_delete_region_poly", {Real(12345)}, &errors);
    EXPECT_TRUE(Mentions(errors, "Data structure with index does not exist."));
    DsList_Destroy(list);
    DsList_Destroy(two);
}

TEST_F(PhysicsParticles, CategoryFlagsOfZeroReachEveryParticle)
{
    Particle(0, 0, 1);
    Particle(0, 0, 2);
    Call("physics_particle_set_category_flags", {Real(2), Real(8)});
    EXPECT_EQ(System().flags[0], 0u);
    EXPECT_EQ(System().flags[1], 8u);
    // Category 0 addresses both particles, and the new flags replace the old: the second goes from
    // 8 to 4, not to 12.
    Call("physics_particle_set_category_flags", {Real(0), Real(4)});
    EXPECT_EQ(System().flags[0], 4u);
    EXPECT_EQ(System().flags[1], 4u);
    // This builtin picks a particle by index, not by category.
    Call("physics_particle_set_flags", {Real(0), Real(16)});
    EXPECT_EQ(System().flags[0], 16u);
}

TEST_F(PhysicsParticles, ExportsWriteTheChosenFieldsAndKeepTheBufferPosition)
{
    Particle(10, 20);
    Particle(30, 40);
    const int32_t index = Buffer_Create(64, BufferKind_Grow, 1);
    IBuffer* buffer = Buffer_Get(index);
    // Starting at byte 4 shows that the export writes from the current position and not from the
    // start of the buffer.
    buffer->Seek(0, 4);
    // Bits 2 and 8 select position and colour: x lands at 4, y at 8 and colour at 12, so the
    // second particle starts at 4 + 12 = 16. The result is -1 even though the data is written.
    EXPECT_EQ(Value("physics_particle_get_data", {Real(index), Real(2 | 8)}), -1);
    // A relative seek of 0 moves nothing and returns the current position.
    EXPECT_EQ(buffer->Seek(1, 0), 4) << "the position is put back";
    RValue read;
    buffer->Peek(4, BufferType_F32, &read);
    EXPECT_FLOAT_EQ(float(read.real), 10);
    buffer->Peek(8, BufferType_F32, &read);
    EXPECT_FLOAT_EQ(float(read.real), 20);
    buffer->Peek(12, BufferType_U32, &read);
    // The particle was created with 0x0000FF, red in the low byte; the export puts red just below
    // alpha.
    EXPECT_EQ(uint32_t(ArgReal(&read, 0)), 0xFFFF0000u) << "alpha, then red";
    buffer->Peek(16, BufferType_F32, &read);
    EXPECT_FLOAT_EQ(float(read.real), 30) << "12 bytes a particle";
    std::string errors;
    Call("physics_particle_get_data_particle", {Real(0), Real(999), Real(1)}, &errors);
    EXPECT_TRUE(Mentions(errors, "Illegal Buffer Index"));
    Buffer_Free(index);
}

TEST_F(PhysicsParticles, GroupsFillTheirShapeAndTheirSlotsAreReused)
{
    Call("physics_particle_set_radius", {Real(1)});
    EXPECT_NEAR(Value("physics_particle_get_radius"), 1, 1e-6);
    const int32_t column = BoxGroup(100, 100, 0, 10, 30);
    EXPECT_EQ(column, 0);
    // The angle reads back with its sign turned: 30 given, -30 returned.
    EXPECT_NEAR(Value("physics_particle_group_get_angle", {Real(column)}), -30, 1e-4);
    const int32_t count = int32_t(Value("physics_particle_group_count", {Real(column)}));
    EXPECT_GE(count, 9) << "a box 2 by 20 pixels, the zero half width taken as 1";
    EXPECT_LE(count, 22);
    EXPECT_NEAR(Value("physics_particle_group_get_x", {Real(column)}), 100, 1e-3);
    // A particle weighs its density of 1 times the square of its diameter: a radius of 1 px is 0.1
    // m, so 0.2 * 0.2 = 0.04 a particle.
    EXPECT_NEAR(Value("physics_particle_group_get_mass", {Real(column)}), count * 1.0 * 0.2 * 0.2, 1e-4);

    const int32_t second = BoxGroup(200, 100, 5, 5);
    EXPECT_EQ(second, 1);
    Call("physics_particle_group_delete", {Real(column)});
    EXPECT_EQ(Value("physics_particle_group_count", {Real(column)}), 0);
    EXPECT_EQ(BoxGroup(300, 100, 5, 5), 0) << "the freed slot first";
    // Slot 0 is taken again and slot 1 was not freed, so the next group gets 2.
    EXPECT_EQ(BoxGroup(400, 100, 5, 5), 2);
    // The step removes the particles of the deleted column, which would otherwise still be in the
    // total.
    Frames(1);
    EXPECT_EQ(Value("physics_particle_count"), Value("physics_particle_group_count", {Real(0)}) +
                                                   Value("physics_particle_group_count", {Real(1)}) +
                                                   Value("physics_particle_group_count", {Real(2)}));

    const double joined = Value("physics_particle_group_count", {Real(0)}) + Value("physics_particle_group_count", {Real(2)});
    // The second argument's particles move into the first, group 2, and group 0 is left empty.
    Call("physics_particle_group_join", {Real(2), Real(0)});
    EXPECT_EQ(Value("physics_particle_group_count", {Real(2)}), joined);
    EXPECT_EQ(Value("physics_particle_group_count", {Real(0)}), 0);
    EXPECT_EQ(Value("physics_particle_group_get_mass", {Real(0)}), 0) << "an empty slot reads 0";
    const PhysicsParticleGroup* kept = world->Group(2);
    // The indices run from first up to but not including last, so a gap left by the join would
    // make the range longer than the count.
    EXPECT_EQ(kept->last - kept->first, int32_t(joined)) << "one range of indices";
}

// The square's corners fill all eight places; a ninth point far away would widen the shape.
TEST_F(PhysicsParticles, AGroupPolygonKeepsItsFirstEightPoints)
{
    Call("physics_particle_set_radius", {Real(1)});
    const int32_t square = BoxGroup(100, 100, 5, 5);
    // No begin comes before this shape, so the polygon group builds on what BoxGroup's calls left
    // set.
    Call("physics_particle_group_polygon", {Real(0)});
    // Two rounds of four corners make eight points; the repeats add nothing to the outline.
    for (int round = 0; round < 2; ++round)
        for (auto [x, y] : {std::pair{-5.0, -5.0}, {5.0, -5.0}, {5.0, 5.0}, {-5.0, 5.0}})
            Call("physics_particle_group_add_point", {Real(x), Real(y), Real(0)});
    Call("physics_particle_group_add_point", {Real(200), Real(200), Real(0)});
    const int32_t polygon = int32_t(Value("physics_particle_group_end"));
    ASSERT_GE(polygon, 0);
    // The corners span the same 10 by 10 px as the box group, so equal counts show that the ninth
    // point had no effect.
    EXPECT_EQ(Value("physics_particle_group_count", {Real(polygon)}), Value("physics_particle_group_count", {Real(square)}));
}

// A group that keeps a shape refuses, with the builtin's error, a member at the world's far edge
// (1e25 px): a rigid group joined with it, and a water group that took it turned rigid.
TEST_F(PhysicsParticles, AGroupKeepingAShapeRefusesAFarMemberWithItsError)
{
    Call("physics_particle_set_radius", {Real(5)});
    const int32_t rigid = BoxGroup(100, 100, 15, 15);
    Call("physics_particle_set_group_flags", {Real(rigid), Real(PhysicsParticleSystem::RigidGroup)});
    const double members = Value("physics_particle_group_count", {Real(rigid)});
    // With a radius of 5 px this tiny box holds a single particle, so the later counts differ by
    // one at most.
    const int32_t far = BoxGroup(1e25, 100, 1, 1);
    ASSERT_EQ(Value("physics_particle_group_count", {Real(far)}), 1);
    std::string errors;
    Call("physics_particle_group_join", {Real(rigid), Real(far)}, &errors);
    EXPECT_TRUE(Mentions(errors, "physics_particle_group_join() The joined group's particles would lie too far apart to keep one shape"));
    EXPECT_EQ(Value("physics_particle_group_count", {Real(rigid)}), members);
    EXPECT_EQ(Value("physics_particle_group_count", {Real(far)}), 1) << "the far group keeps its slot";

    // This group has the size of the rigid one and so starts with as many members. It has no group
    // flags and may take the far particle: members + 1.
    const int32_t water = BoxGroup(300, 100, 15, 15);
    Call("physics_particle_group_join", {Real(water), Real(far)});
    EXPECT_EQ(Value("physics_particle_group_count", {Real(water)}), members + 1);
    errors.clear();
    Call("physics_particle_set_group_flags", {Real(water), Real(PhysicsParticleSystem::RigidGroup)}, &errors);
    EXPECT_TRUE(Mentions(errors, "physics_particle_set_group_flags() The group's particles lie too far apart to keep one shape"));
    // A refused change leaves the flags as they were.
    EXPECT_EQ(Value("physics_particle_get_group_flags", {Real(water)}), 0);
    // Stepping with a member 1e24 m away must leave no particle lost, the far one included.
    Frames(10);
    for (int32_t i = 0; i < System().Count(); ++i) EXPECT_FALSE(System().Lost(i)) << i;
}

TEST_F(PhysicsParticles, WithoutAWorldTheyReportByName)
{
    // Only the room's link is cleared; the fixture still holds the world and links it again before
    // tear-down.
    room.physicsWorld = nullptr;
    std::string errors;
    EXPECT_EQ(Call("physics_particle_count", {}, &errors).real, -1);
    EXPECT_TRUE(Mentions(errors, "physics_particle_count() The current room does not have a physics world representation"));
    EXPECT_EQ(Call("physics_particle_get_data", {Real(0), Real(1)}, &errors).real, -1);
    // The message says physics_particle_data, which differs from the name used in the call.
    EXPECT_TRUE(Mentions(errors, "physics_particle_data() The current room does not have a physics world representation"));
    room.physicsWorld = world;
}

// A cup 3 m wide and deep of three static walls; the particles are poured from above it.
TEST_F(PhysicsParticles, PouredParticlesComeToRestInACup)
{
    // The floor's top is at 11 - 0.5 = 10.5 and the walls' inner faces at 8.25 + 0.25 = 8.5 and
    // 11.75 - 0.25 = 11.5, which are the bounds checked below; y grows downwards.
    Wall(10, 11, 2, 0.5f);
    Wall(8.25f, 9, 0.25f, 1.5f);
    Wall(11.75f, 9, 0.25f, 1.5f);
    Call("physics_particle_set_radius", {Real(1)});
    // In metres the block is centred on (10, 6) and its lower edge is at 6.5, a metre above the
    // walls' rims at 7.5.
    BoxGroup(100, 60, 5, 5);
    ASSERT_GT(System().Count(), 10);
    Frames(240);
    float speeds = 0;
    for (int32_t i = 0; i < System().Count(); ++i) {
        const b2Vec2 p = System().positions[size_t(i)];
        EXPECT_GT(p.x, 8.5f) << i;
        EXPECT_LT(p.x, 11.5f) << i;
        EXPECT_LT(p.y, 10.5f) << i;
        EXPECT_GT(p.y, 9) << i << " near the floor";
        speeds += System().velocities[size_t(i)].Length();
    }
    EXPECT_LT(speeds / float(System().Count()), 0.25f) << "at rest but for the liquid's jitter";
}

TEST_F(PhysicsParticles, AStreamOfParticlesPushesABox)
{
    world->SetGravity(0, 0);
    b2BodyDef definition;
    // A definition is static by default, and a static body could not be pushed.
    definition.type = b2_dynamicBody;
    definition.position.Set(10, 10);
    b2Body* box = world->Library().CreateBody(&definition);
    b2PolygonShape shape;
    // The left face is at 9.5 m, or 95 px, and density 1 gives this square metre a mass of 1.
    shape.SetAsBox(0.5f, 0.5f);
    box->CreateFixture(&shape, 1);
    Call("physics_particle_set_radius", {Real(1)});
    // The particles start in a row from 60 px back to 33 px, 3 px apart with a diameter of 2, and
    // move right towards the box at the height of its centre.
    for (int i = 0; i < 10; ++i)
        Call("physics_particle_create",
             {Real(0), Real(60 - i * 3), Real(100), Real(50), Real(0), Real(0), Real(1), Real(0)});
    Frames(60);
    EXPECT_GT(box->GetLinearVelocity().x, 0.01f);
}

}  // namespace
