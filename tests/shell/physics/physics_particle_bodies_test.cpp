// Particle groups against bodies through the physics_particle_* builtins (scale 0.1, 60 steps a
// second, gravity 10 m/s² down, particles of radius 5 px): rigid squares of every size made
// resting on a floor, or thrown at a wall, stay out of the body after every step and come to rest;
// a barrier line stops a particle at any speed; a radius of 0 or less is refused, and so is a
// group past the particles a world takes.
#include "shell/physics/physics_room_test.h"

#include "motion/physics/particles/particle_system.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kRadius = 5;  // pixels

class ParticleGroupsMeetBodies : public PhysicsRoomTest {
protected:
    void SetUp() override
    {
        PhysicsRoomTest::SetUp();
        LoadObjects({});
        FreshWorld();
    }

    // A new world in place of the last, as each case of a table needs.
    void FreshWorld()
    {
        room.physicsWorld = nullptr;
        delete world;
        StartWorld();
        Call("physics_particle_set_radius", {RValue_Real(kRadius)});
    }

    double Value(const char* name, std::vector<RValue> args = {}) { return Call(name, std::move(args)).real; }

    // A static body of one fixture, its place and sizes in pixels.
    void StaticBox(float x, float y, float halfWidth, float halfHeight)
    {
        b2BodyDef definition;
        definition.position.Set(x * Scale, y * Scale);
        b2PolygonShape box;
        box.SetAsBox(halfWidth * Scale, halfHeight * Scale);
        world->Library().CreateBody(&definition)->CreateFixture(&box, 0);
    }

    void StaticEdge(float x1, float y1, float x2, float y2)
    {
        b2BodyDef definition;
        b2EdgeShape edge;
        edge.SetTwoSided(b2Vec2(x1 * Scale, y1 * Scale), b2Vec2(x2 * Scale, y2 * Scale));
        world->Library().CreateBody(&definition)->CreateFixture(&edge, 0);
    }

    // A square group of side x side particles centred at (x, y), made as a script makes it.
    int32_t Square(uint32_t flags, uint32_t groupFlags, int side, float x, float y, float xSpeed = 0)
    {
        const float half = kRadius * float(side);
        Call("physics_particle_group_begin", {RValue_Real(flags), RValue_Real(groupFlags), RValue_Real(x), RValue_Real(y),
                                              RValue_Real(0), RValue_Real(xSpeed), RValue_Real(0), RValue_Real(0),
                                              RValue_Real(0xFFFFFF), RValue_Real(1), RValue_Real(1), RValue_Real(0)});
        Call("physics_particle_group_box", {RValue_Real(half), RValue_Real(half), RValue_Real(0)});
        return int32_t(Value("physics_particle_group_end"));
    }

    // A particle's coordinate along one axis, in pixels.
    float Coordinate(int32_t i, bool vertical) const
    {
        const b2Vec2 p = world->Particles().positions[size_t(i)];
        return (vertical ? p.y : p.x) / Scale;
    }
};

enum class Scene { BoxFloor, EdgeFloor, ThinBoxDrop, Wall };

struct GroupCase {
    Scene scene;
    int side;
};

// Floors have their top at y = 400 (a 5 px box takes its group dropped from 200 px above it) and
// the wall its face at x = 600; the skin the library puts
// round every shape (0.1 px here) keeps a resting particle's centre that much farther off.
TEST_F(ParticleGroupsMeetBodies, RigidSquaresStayOutOfTheBodyAndComeToRest)
{
    const GroupCase cases[] = {
        {Scene::BoxFloor, 5}, {Scene::BoxFloor, 15}, {Scene::BoxFloor, 25}, {Scene::BoxFloor, 31},
        {Scene::EdgeFloor, 5}, {Scene::EdgeFloor, 15}, {Scene::EdgeFloor, 25}, {Scene::EdgeFloor, 31},
        {Scene::ThinBoxDrop, 5}, {Scene::ThinBoxDrop, 15}, {Scene::ThinBoxDrop, 25}, {Scene::ThinBoxDrop, 31},
        {Scene::Wall, 5}, {Scene::Wall, 15}, {Scene::Wall, 25}, {Scene::Wall, 31},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scene " << int(c.scene) << ", " << c.side << " per side");
        FreshWorld();
        const float half = kRadius * float(c.side);
        int32_t group = -1;
        switch (c.scene) {
        case Scene::BoxFloor:
            StaticBox(500, 410, 600, 10);
            group = Square(0, PhysicsParticleSystem::RigidGroup, c.side, 500, 390 - half);
            break;
        case Scene::EdgeFloor:
            StaticEdge(-100, 400, 1100, 400);
            group = Square(0, PhysicsParticleSystem::RigidGroup, c.side, 500, 390 - half);
            break;
        case Scene::ThinBoxDrop:
            StaticBox(500, 402.5f, 600, 2.5f);
            group = Square(0, PhysicsParticleSystem::RigidGroup, c.side, 500, 190 - half);
            break;
        case Scene::Wall:
            world->SetGravity(0, 0);
            StaticBox(610, 300, 10, 600);
            group = Square(0, PhysicsParticleSystem::RigidGroup, c.side, 560 - half, 300, 300);
            break;
        }
        ASSERT_GE(group, 0);
        const int32_t count = int32_t(Value("physics_particle_group_count", {RValue_Real(group)}));
        ASSERT_EQ(count, c.side * c.side);
        const bool vertical = c.scene != Scene::Wall;
        const float face = vertical ? 400 : 600;
        float deepest = -1e9f;
        float nearest = -1e9f;
        for (int frame = 0; frame < 300; ++frame) {
            Frames(1);
            for (int32_t i = 0; i < count; ++i) deepest = std::max(deepest, Coordinate(i, vertical) + kRadius - face);
        }
        for (int32_t i = 0; i < count; ++i) nearest = std::max(nearest, Coordinate(i, vertical) + kRadius - face);
        EXPECT_LE(deepest, 0.01f) << "no particle ever reached into the body";
        EXPECT_GT(nearest, -0.2f) << "the group came to lie against it";
        const double xSpeed = Value("physics_particle_group_get_vel_x", {RValue_Real(group)});
        const double ySpeed = Value("physics_particle_group_get_vel_y", {RValue_Real(group)});
        EXPECT_LT(std::hypot(xSpeed, ySpeed), 0.2) << "px/s at rest";
        EXPECT_NEAR(Value("physics_particle_group_get_ang_vel", {RValue_Real(group)}), 0, 0.01);
    }
}

TEST_F(ParticleGroupsMeetBodies, WaterRestsOnTheFloorAsBefore)
{
    StaticBox(500, 410, 600, 10);
    const int32_t group = Square(0, 0, 15, 500, 390 - 75);
    const int32_t count = int32_t(Value("physics_particle_group_count", {RValue_Real(group)}));
    Frames(300);
    for (int32_t i = 0; i < count; ++i) EXPECT_LE(Coordinate(i, true), 395.0f) << i;
}

// The barrier line of the report: 31 wall and barrier particles 14.5 px apart at y = 200; a plain
// particle shot at the gap in its middle from y = 150, at 1 to 8 diameters a step. From 150, 5
// diameters a step lands on the line itself at the first step.
TEST_F(ParticleGroupsMeetBodies, ABarrierLineStopsAParticleAtAnySpeed)
{
    for (int diameters = 1; diameters <= 8; ++diameters) {
        SCOPED_TRACE(testing::Message() << diameters << " diameters a step");
        FreshWorld();
        world->SetGravity(0, 0);
        for (int k = 0; k < 31; ++k)
            Call("physics_particle_create", {RValue_Real(PhysicsParticleSystem::Wall | PhysicsParticleSystem::Barrier),
                                             RValue_Real(100 + 14.5 * k), RValue_Real(200), RValue_Real(0), RValue_Real(0),
                                             RValue_Real(0), RValue_Real(1), RValue_Real(0)});
        const double speed = 2 * kRadius * diameters * 60;
        const int32_t shot = int32_t(Value("physics_particle_create", {RValue_Real(0), RValue_Real(100 + 14.5 * 15 + 7.25),
                                                                       RValue_Real(150), RValue_Real(0), RValue_Real(speed),
                                                                       RValue_Real(0), RValue_Real(1), RValue_Real(0)}));
        for (int frame = 0; frame < 60; ++frame) {
            Frames(1);
            ASSERT_LT(Coordinate(shot, true), 200) << "frame " << frame;
        }
    }
}

TEST_F(ParticleGroupsMeetBodies, ARadiusOfZeroOrLessIsRefused)
{
    for (double radius : {0.0, -5.0, std::nan("")}) {
        std::string errors;
        Call("physics_particle_set_radius", {RValue_Real(radius)}, &errors);
        EXPECT_TRUE(Mentions(errors, "physics_particle_set_radius() The radius must be a number greater than 0")) << radius;
        EXPECT_EQ(Value("physics_particle_get_radius"), kRadius) << radius;
    }
    EXPECT_EQ(Value("physics_particle_group_count", {RValue_Real(Square(0, 0, 3, 100, 100))}), 9) << "groups go on as before";
}

TEST_F(ParticleGroupsMeetBodies, AGroupTooFineForItsShapeIsRefused)
{
    Call("physics_particle_set_radius", {RValue_Real(0.001)});
    Call("physics_particle_group_begin", {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0),
                                          RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0xFFFFFF),
                                          RValue_Real(1), RValue_Real(1), RValue_Real(0)});
    Call("physics_particle_group_box", {RValue_Real(1e6), RValue_Real(1e6), RValue_Real(0)});
    std::string errors;
    EXPECT_EQ(Call("physics_particle_group_end", {}, &errors).real, -1);
    EXPECT_TRUE(Mentions(errors, "physics_particle_group_end() The group's shape holds more particles of this radius"));
    EXPECT_EQ(Value("physics_particle_count"), 0);
}

// Shapes past the room a system has are refused whole and at once: past the maximum count when
// one is set, else past the runner's own limit; so is a radius no shape holds a particle of.
TEST_F(ParticleGroupsMeetBodies, AGroupPastTheParticleLimitIsRefusedAtOnce)
{
    struct Case {
        double maxCount, radius, half;
        const char* error;
    };
    const Case cases[] = {
        {0, kRadius, 30000, "physics_particle_group_end() The group's shape holds more particles of this radius than can be made"},
        {0, kRadius, 230000, "physics_particle_group_end() The group's shape holds more particles of this radius than can be made"},
        {100, kRadius, 60, "physics_particle_group_end() The group's shape holds more particles of this radius than can be made"},
        {0, 1e30, 50, "physics_particle_group_end() The group's shape holds no particle of this radius"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "max count " << c.maxCount << ", radius " << c.radius << ", half size " << c.half);
        FreshWorld();
        Call("physics_particle_set_max_count", {RValue_Real(c.maxCount)});
        Call("physics_particle_set_radius", {RValue_Real(c.radius)});
        Call("physics_particle_group_begin", {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0),
                                              RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0xFFFFFF),
                                              RValue_Real(1), RValue_Real(1), RValue_Real(0)});
        Call("physics_particle_group_box", {RValue_Real(c.half), RValue_Real(c.half), RValue_Real(0)});
        std::string errors;
        EXPECT_EQ(Call("physics_particle_group_end", {}, &errors).real, -1);
        EXPECT_TRUE(Mentions(errors, c.error)) << errors;
        EXPECT_EQ(Value("physics_particle_count"), 0);
        EXPECT_EQ(world->Particles().positions.capacity(), 0u) << "nothing was allocated";
    }
    FreshWorld();
    for (int32_t i = 0; i < 8; ++i) Square(0, 0, 5, 100 + 60 * float(i), 100);
    Call("physics_particle_set_max_count", {RValue_Real(210)});
    EXPECT_EQ(Square(0, 0, 5, 100, 300), -1) << "25 more would pass 210";
    EXPECT_EQ(Value("physics_particle_count"), 200) << "none of them is made";
    Call("physics_particle_set_max_count", {RValue_Real(225)});
    EXPECT_GE(Square(0, 0, 5, 100, 300), 0);
    EXPECT_EQ(Value("physics_particle_count"), 225);
}

}  // namespace
