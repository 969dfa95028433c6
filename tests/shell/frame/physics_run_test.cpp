// Physics through the whole runner, headless: a builder-made room with a physics world in which a
// box falls onto a floor (raising collision events), a ball swings from a pivot on a revolute
// joint made by a controller's create event, and a group of particles pours onto the floor. After
// two and a half seconds the probe reads where everything is.
#include "shell/frame/handler_game_run.h"
#include "shell/frame/sprite_game.h"

#include "motion/physics/particles/particle_system.h"
#include "motion/physics/physics_world.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t PhysicsProbedFrame = 150;
constexpr int32_t BoxId = 100002, FloorId = 100003, BallId = 100004, PivotId = 100005, ControllerId = 100006;

int32_t& Collisions()
{
    static int32_t count = 0;
    return count;
}

double& JointId()
{
    static double id = -1;
    return id;
}

// The controller's create event: the pendulum's joint and a block of particles above the floor.
void MakeJointAndParticles(CInstance*, CInstance*)
{
    JointId() = CallWithNumbers("physics_joint_revolute_create", {PivotId, BallId, 250, 100, 0, 0, 0, 0, 0, 0, 0});
    CallWithNumbers("physics_particle_set_radius", {2});
    CallWithNumbers("physics_particle_group_begin", {0, 0, 150, 120, 0, 0, 0, 0, 0xFF0000, 1, 1, 0});
    CallWithNumbers("physics_particle_group_box", {10, 10, 0});
    CallWithNumbers("physics_particle_group_end", {});
}

void CountCollision(CInstance*, CInstance*) { ++Collisions(); }

void WritePhysicsProbe(std::ostream& lines)
{
    const CInstance* box = Instance_FindById(BoxId);
    const CInstance* ball = Instance_FindById(BallId);
    lines << "box y=" << (box != nullptr ? int64_t(std::lround(box->y)) : -1) << "\n";
    lines << "ball y=" << (ball != nullptr ? int64_t(std::lround(ball->y)) : -1) << "\n";
    if (ball != nullptr)
        lines << "pendulum length=" << int64_t(std::lround(std::hypot(ball->x - 250, ball->y - 100))) << "\n";
    lines << "joint=" << int64_t(JointId()) << "\n";
    lines << "collisions=" << Collisions() << "\n";
    if (CurrentRoom != nullptr && CurrentRoom->physicsWorld != nullptr) {
        const PhysicsParticleSystem& particles = CurrentRoom->physicsWorld->Particles();
        // Those over the floor: the liquid spreads, and some may run off its ends.
        const float scale = CurrentRoom->physicsWorld->pixelsToMetres;
        float lowest = 0;
        int32_t overFloor = 0;
        for (const b2Vec2& p : particles.positions) {
            if (p.x / scale < 5 || p.x / scale > 195) continue;
            lowest = std::max(lowest, p.y / scale);
            ++overFloor;
        }
        lines << "particles=" << overFloor << "\n";
        lines << "lowest particle=" << int64_t(std::lround(lowest)) << "\n";
    }
}

datafile::ObjectPhysics BoxShape(float halfWidth, float halfHeight, float density)
{
    return {.enabled = true, .shape = 1, .density = density,
            .vertices = {{-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight}, {-halfWidth, halfHeight}}};
}

class PhysicsRun : public HandlerGameRun {
protected:
    PhysicsRun() : HandlerGameRun("ZOROVE_PHYSICS_RUN_TEST_FOLDER") {}
};

}  // namespace

TEST_F(PhysicsRun, ABoxLandsAPendulumSwingsAndParticlesPourInARoomWithPhysics)
{
    Game game = GameWithSprite();
    // The controller, the box (colliding with the floor), the floor, the ball and the pivot.
    game.objects = {Object{.name = "obj_controller", .events = {ObjectEvent{0, 0, 0}}},
                    Object{.name = "obj_box", .sprite = 0, .physics = BoxShape(10, 10, 1), .events = {ObjectEvent{4, 2, 1}}},
                    Object{.name = "obj_floor", .sprite = 0, .physics = BoxShape(100, 5, 0)},
                    Object{.name = "obj_ball", .sprite = 0,
                           .physics = {.enabled = true, .shape = 0, .density = 1, .vertices = {{0, 0}, {5, 0}}}},
                    Object{.name = "obj_pivot", .sprite = 0, .physics = BoxShape(2, 2, 0)}};
    datafile::Room& room = *game.rooms[0];
    room.physics = true;
    room.gravityY = 10;
    room.pixelsToMetres = 0.1f;
    room.instances = {datafile::RoomInstance{.x = 100, .y = 50, .object = 1, .id = BoxId},
                      datafile::RoomInstance{.x = 100, .y = 200, .object = 2, .id = FloorId},
                      datafile::RoomInstance{.x = 300, .y = 100, .object = 3, .id = BallId},
                      datafile::RoomInstance{.x = 250, .y = 100, .object = 4, .id = PivotId},
                      datafile::RoomInstance{.x = 0, .y = 0, .object = 0, .id = ControllerId}};
    room.layers = {datafile::Layer{.name = "Instances", .id = 1,
                                   .content = datafile::LayerInstances{{BoxId, FloorId, BallId, PivotId, ControllerId}}}};
    game.header.lastInstanceId = ControllerId;
    const auto values = Run(game, {MakeJointAndParticles, CountCollision}, PhysicsProbedFrame, WritePhysicsProbe);
    ASSERT_TRUE(values.contains("box y")) << Read("output.txt");
    // The liquid runs along the floor under the box's side, and a particle caught between them holds
    // it up by as much as a particle's diameter (4 px), tilted.
    EXPECT_NEAR(values.at("box y"), 185 - 2, 3) << "resting on the floor or on the liquid that ran under it";
    EXPECT_GT(values.at("collisions"), 10) << "a collision event every frame it rests";
    EXPECT_GT(values.at("joint"), 0);
    EXPECT_NEAR(values.at("pendulum length"), 50, 1);
    EXPECT_GT(values.at("ball y"), 110) << "it swung down from level with the pivot";
    EXPECT_GT(values.at("particles"), 10);
    EXPECT_LT(values.at("lowest particle"), 196) << "the floor holds them";
    EXPECT_GT(values.at("lowest particle"), 180) << "they fell onto it";
}
