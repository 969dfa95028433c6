// The physics world over the library: its sub-steps against direct library calls and a landing after
// a short one, the gravity's wake rule, the copy, and the frame's contact records and the collision
// queries over them.
#include "motion/physics/physics_contacts.h"
#include "motion/physics/physics_test_scene.h"
#include "motion/physics/physics_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A box falling onto a floor, the same in every world it is built in.
b2Body* BuildScene(b2World& world)
{
    // Gravity points towards greater y. The floor's top is at 12 - 4 = 8 and the box's lower side
    // starts at 2 + 0.5 = 2.5, which leaves 5.5 m to fall.
    AddBox(world, b2_staticBody, 5, 12, 4);
    return AddBox(world, b2_dynamicBody, 5, 2, 0.5f);
}

// One pairing of steps a second with frames a second. The length of the list is also the number
// Simulate must return.
struct SubStepCase {
    int32_t updateSpeed;
    int32_t fps;
    std::vector<float> steps;  // the time steps one frame runs
};

class PhysicsSubSteps : public ::testing::TestWithParam<SubStepCase> {};

TEST_P(PhysicsSubSteps, FrameRunsTheLibraryStepsOfTheRates)
{
    const SubStepCase& c = GetParam();
    CPhysicsWorld world(0.1f, c.updateSpeed);
    b2Body* box = BuildScene(world.Library());
    // The direct world has to start with the same gravity as ours, or the two boxes would part in
    // the first step.
    b2World direct(b2Vec2(0, 10));
    // By default the library clears forces after every Step. Here they must last through all steps
    // of a frame, so that is turned off and ClearForces is called once after the loop.
    direct.SetAutoClearForces(false);
    b2Body* directBox = BuildScene(direct);
    for (int frame = 0; frame < 30; ++frame) {
        EXPECT_EQ(world.Simulate(c.fps), int32_t(c.steps.size()));
        for (float dt : c.steps) direct.Step(dt, 10, 10);
        direct.ClearForces();
    }
    // Compared exactly: the same float operations in the same order give the same bits, so a step
    // of another length, or one too many, shows up.
    EXPECT_EQ(box->GetPosition().x, directBox->GetPosition().x);
    EXPECT_EQ(box->GetPosition().y, directBox->GetPosition().y);
    EXPECT_EQ(box->GetAngle(), directBox->GetAngle());
}

// 100 steps a second at 30 frames is 3.33 steps a frame: three whole ones of 0.01 and a last one
// of a third of that. 30 at 60 frames still runs one step of 1/60, not half of one or one of 1/30.
// A speed or frame rate of zero, or a negative speed, runs none.
INSTANTIATE_TEST_SUITE_P(Rates, PhysicsSubSteps,
                         ::testing::Values(SubStepCase{60, 30, {1.0f / 60, 1.0f / 60}}, SubStepCase{30, 60, {1.0f / 60}},
                                           SubStepCase{60, 60, {1.0f / 60}},
                                           SubStepCase{100, 30, {0.01f, 0.01f, 0.01f, (100.0f / 30 - 3) * 0.01f}},
                                           SubStepCase{0, 60, {}}, SubStepCase{-5, 60, {}}, SubStepCase{60, 0, {}}));

TEST(PhysicsWorld, SubStepsStopAtTheCap)
{
    // A thousand million steps a second at 60 frames asks for over 16 million steps a frame. The
    // second call shows that the cap holds again on the next frame.
    CPhysicsWorld world(0.1f, 1000000000);
    BuildScene(world.Library());
    EXPECT_EQ(world.Simulate(60), CPhysicsWorld::MaxSubSteps);
    EXPECT_EQ(world.Simulate(60), CPhysicsWorld::MaxSubSteps);
}

TEST(PhysicsWorld, ForcesActInEverySubStepAndGoAfterTheFrame)
{
    CPhysicsWorld world(0.1f, 60);
    // Without gravity, the force applied below is all that changes the velocity.
    world.SetGravity(0, 0);
    b2Body* box = AddBox(world.Library(), b2_dynamicBody, 0, 0, 0.5f);
    box->ApplyForceToCenter(b2Vec2(10, 0), true);
    world.Simulate(20);  // three sub-steps
    const float afterForce = box->GetLinearVelocity().x;
    // The box is 1 m by 1 m with density 1, so its mass is 1 and the speed is 10 / 1 * 3 / 60 =
    // 0.5. It is built up in three rounded additions, hence the float tolerance.
    EXPECT_FLOAT_EQ(afterForce, 10.0f / box->GetMass() * 3.0f / 60.0f);
    world.Simulate(20);
    // Exactly equal, because the force was cleared after the first frame and nothing else acts on
    // the box.
    EXPECT_EQ(box->GetLinearVelocity().x, afterForce);
}

TEST(PhysicsWorld, GravityWakesDynamicBodiesUnlessZero)
{
    CPhysicsWorld world(0.1f, 60);
    b2Body* dynamicBody = AddBox(world.Library(), b2_dynamicBody, 0, 0, 0.5f);
    b2Body* staticBody = AddBox(world.Library(), b2_staticBody, 5, 0, 0.5f);
    dynamicBody->SetAwake(false);
    // Setting zero gravity must leave a sleeping body asleep; only the non-zero setting after it
    // wakes the body.
    world.SetGravity(0, 0);
    EXPECT_FALSE(dynamicBody->IsAwake());
    world.SetGravity(0, 3);
    EXPECT_TRUE(dynamicBody->IsAwake());
    EXPECT_FALSE(staticBody->IsAwake());
    EXPECT_EQ(world.Gravity().y, 3.0f);
}

TEST(PhysicsWorld, CopyTakesSettingsAndGravityButNoBodies)
{
    CPhysicsWorld source(0.25f, 45);
    source.iterations = 4;
    source.SetGravity(1, 2);
    AddBox(source.Library(), b2_dynamicBody, 0, 0, 0.5f);
    // Made with other values than the source, so that the scale and rate checked below can only
    // have come from CopyFrom.
    CPhysicsWorld copy(1, 30);
    copy.CopyFrom(source);
    EXPECT_EQ(copy.pixelsToMetres, 0.25f);
    EXPECT_EQ(copy.updateRate, 45);
    EXPECT_EQ(copy.iterations, 4);
    EXPECT_EQ(copy.Gravity().x, 1.0f);
    EXPECT_EQ(copy.Gravity().y, 2.0f);
    EXPECT_EQ(copy.Library().GetBodyCount(), 0);
}

// Takes out the records still waiting and returns how many there were. Tests also call it just to
// empty the queue between frames.
int32_t PopAll(CPhysicsWorld& world)
{
    int32_t records = 0;
    while (world.PopContact() != nullptr) ++records;
    return records;
}

// Two boxes resting on a floor: each touching pair makes one record a frame whatever the number
// of sub-steps, with one manifold a sub-step.
TEST(PhysicsContacts, OneRecordPerPairWithAManifoldPerSubStep)
{
    CPhysicsWorld world(0.1f, 60);
    // The floor's top is at 10 - 10 = 0 and the boxes' lower sides are at -0.5 + 0.5 = 0, so they
    // touch from the first step.
    AddBox(world.Library(), b2_staticBody, 5, 10, 10);
    AddBox(world.Library(), b2_dynamicBody, 2, -0.5f, 0.5f);
    AddBox(world.Library(), b2_dynamicBody, 8, -0.5f, 0.5f);
    world.Simulate(60);
    // The first frame only starts the contacts. Its records are dropped so that the counts below
    // belong to the second frame, which runs 180 / 60 = 3 sub-steps.
    PopAll(world);
    world.updateRate = 180;
    world.Simulate(60);
    EXPECT_EQ(world.Contacts().Count(), 2);
    void* a = nullptr;
    void* b = nullptr;
    while (const PhysicsContactRecord* record = world.PopContact()) {
        EXPECT_EQ(record->manifoldCount, 3);
        // True although no body here was given user data: the result tells whether the record can
        // still be used, not whether the pointers are set.
        EXPECT_TRUE(world.RecordUserData(record, &a, &b));
    }
    EXPECT_EQ(world.Contacts().Count(), 0);
}

TEST(PhysicsContacts, ANinthManifoldIsDropped)
{
    // 600 / 60 = 10 sub-steps, more than one record has room for. The record must survive with its
    // manifolds full.
    CPhysicsWorld world(0.1f, 600);
    AddBox(world.Library(), b2_staticBody, 5, 10, 10);
    AddBox(world.Library(), b2_dynamicBody, 5, -0.5f, 0.5f);
    world.Simulate(60);
    // An assertion and not an expectation, because the next line reads through the popped pointer.
    ASSERT_EQ(world.Contacts().Count(), 1);
    EXPECT_EQ(world.PopContact()->manifoldCount, PhysicsContactRecord::MaxManifolds);
}

TEST(PhysicsContacts, ForgottenFixturesAreSkippedAndStartNewRecords)
{
    CPhysicsWorld world(0.1f, 60);
    AddBox(world.Library(), b2_staticBody, 5, 10, 10);
    b2Body* box = AddBox(world.Library(), b2_dynamicBody, 5, -0.5f, 0.5f);
    world.Simulate(60);
    PopAll(world);
    world.updateRate = 120;
    world.Simulate(60);
    ASSERT_EQ(world.Contacts().Count(), 1);
    // Called after the frame has made the record and before the record is popped, so it is a
    // waiting record that has to stop answering.
    world.Contacts().ForgetFixture(box->GetFixtureList());
    void* a = nullptr;
    void* b = nullptr;
    EXPECT_FALSE(world.RecordUserData(world.PopContact(), &a, &b));
}

TEST(PhysicsContacts, SensorsAreRecordedWhenTheOverlapBegins)
{
    CPhysicsWorld world(0.1f, 60);
    world.SetGravity(0, 0);
    b2Body* sensor = AddBox(world.Library(), b2_staticBody, 0, 0, 1);
    // Set before the first step, so the pair is a sensor contact from its beginning.
    sensor->GetFixtureList()->SetSensor(true);
    b2Body* box = AddBox(world.Library(), b2_dynamicBody, 0.5f, 0, 0.5f);
    // A drift of 0.1 m/s is less than 0.002 m a frame, so the box still overlaps the sensor in the
    // second frame. That frame must give no record, since the overlap does not begin again.
    box->SetLinearVelocity(b2Vec2(0.1f, 0));
    world.Simulate(60);
    EXPECT_EQ(PopAll(world), 1);
    world.Simulate(60);
    EXPECT_EQ(PopAll(world), 0);
}

// The collision queries answer for the current record and its two instances only; points are
// counted through the manifolds in order.
TEST(PhysicsContacts, PointsOfTwoManifoldsAndNormals)
{
    CPhysicsWorld world(0.1f, 120);
    b2Body* floor = AddBox(world.Library(), b2_staticBody, 5, 10, 10);
    b2Body* box = AddBox(world.Library(), b2_dynamicBody, 5, -0.5f, 0.5f);
    // The addresses of three local ints stand for three instances; the test needs them only to be
    // distinct and to outlive the queries.
    int instanceA = 0;
    int instanceB = 0;
    int stranger = 0;
    const auto* a = reinterpret_cast<const CInstance*>(&instanceA);
    const auto* b = reinterpret_cast<const CInstance*>(&instanceB);
    floor->GetUserData().pointer = reinterpret_cast<uintptr_t>(a);
    box->GetUserData().pointer = reinterpret_cast<uintptr_t>(b);
    // Ten frames let the box settle, so that both sub-steps of the measured frame report two
    // points each, as the assertions below require.
    for (int frame = 0; frame < 10; ++frame) {
        world.Simulate(60);
        PopAll(world);
    }
    world.Simulate(60);
    const PhysicsContactRecord* record = world.PopContact();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->manifoldCount, 2);
    ASSERT_EQ(record->manifolds[0].pointCount, 2);
    ASSERT_EQ(record->manifolds[1].pointCount, 2);
    PhysicsVector at{};
    // Popping a record does not make it current, so until SetCurrentContact is called even a
    // touching instance has no points.
    EXPECT_EQ(world.GetCollisionPointCount(b), 0);
    EXPECT_FALSE(world.GetCollisionPoint(b, 0, &at));
    world.SetCurrentContact(record);
    EXPECT_EQ(world.GetCollisionPointCount(a), 4);
    EXPECT_EQ(world.GetCollisionPointCount(b), 4);
    EXPECT_EQ(world.GetCollisionPointCount(reinterpret_cast<const CInstance*>(&stranger)), 0);
    // Point number to manifold: with two points in each, number 2 is point 0 of manifold 1.
    const int32_t manifoldOf[] = {0, 0, 1, 1};
    for (int32_t n = 0; n < 4; ++n) {
        const b2Vec2 expected = record->worldManifolds[manifoldOf[n]].points[n % 2];
        ASSERT_TRUE(world.GetCollisionPoint(a, n, &at));
        // Contact points are kept in metres and answered in pixels, so 5 m at 0.1 metres a pixel
        // reads as 50. The normal below is a direction and is not scaled.
        EXPECT_EQ(at.x, expected.x / 0.1f);
        EXPECT_EQ(at.y, expected.y / 0.1f);
        PhysicsVector normal{};
        ASSERT_TRUE(world.GetCollisionNormal(b, n, &normal));
        EXPECT_EQ(normal.x, record->worldManifolds[manifoldOf[n]].normal.x);
        EXPECT_EQ(normal.y, record->worldManifolds[manifoldOf[n]].normal.y);
    }
    EXPECT_FALSE(world.GetCollisionPoint(a, 4, &at));
    EXPECT_FALSE(world.GetCollisionPoint(a, -1, &at));
    // Clears the current record, so that the world does not go on pointing at it.
    world.SetCurrentContact(nullptr);
}

}  // namespace

// A heavy box dropped onto a light one lying on a still slab, at update speeds whose frames end with
// a short sub-step, and one without: wherever in a frame it lands, the landing (the library's
// fixtures do not bounce) never throws it back up faster than half the speed it came down at.
TEST(PhysicsWorld, ALandingAfterAShortSubStepDoesNotThrowBack)
{
    int landings = 0;
    // 61 and 62 leave a remainder of about 0.017 and 0.033 of a step after one whole step, 601
    // leaves about 0.017 after ten, and 120 divides into exactly two.
    for (const int32_t speed : {61, 62, 601, 120}) {
        for (int drop = 0; drop < 12; ++drop) {
            for (const float heavy : {4.0f, 8.0f, 16.0f}) {
                CPhysicsWorld world(0.1f, speed);
                b2World& library = world.Library();
                AddBox(library, b2_staticBody, 0, 10, 5);
                b2BodyDef definition;
                definition.type = b2_dynamicBody;
                // The plate's lower side is at 4.75 + 0.25 = 5, level with the slab's top, so it
                // lies still when the heavy box arrives.
                definition.position.Set(0, 4.75f);
                b2Body* light = library.CreateBody(&definition);
                b2PolygonShape plate;
                plate.SetAsBox(2, 0.25f);
                light->CreateFixture(&plate, 1.0f);
                // Each drop starts 0.37 m higher than the last, so the landings fall at different
                // moments within a frame. The sideways shift and the tilt vary where on the plate
                // the box strikes.
                definition.position.Set(0.3f * float(drop % 4), 2.5f - 0.37f * float(drop));
                definition.angle = 0.05f * float(drop % 3);
                b2Body* box = library.CreateBody(&definition);
                b2PolygonShape block;
                block.SetAsBox(1, 1);
                // The block's mass is 4 times its density and the plate's is 2, so the block is 8,
                // 16 or 32 times as heavy.
                box->CreateFixture(&block, heavy);
                float landing = 0;  // the fastest the heavy box came down before it landed
                bool landed = false;
                for (int frame = 0; frame < 120; ++frame) {
                    // Read before the frame runs, so a frame's worth of gravity, 10 / 60, is added
                    // to cover the speed the box may still gain before it touches.
                    if (!landed) landing = std::max(landing, box->GetLinearVelocity().y + 10.0f / 60);
                    world.Simulate(60);
                    for (const b2ContactEdge* edge = box->GetContactList(); edge != nullptr && !landed; edge = edge->next) {
                        // The contact list also holds pairs that are merely near each other, so
                        // being in it is not yet a landing. The loop ends at the first touch,
                        // which adds one landing a drop at most.
                        landed = edge->contact->IsTouching();
                        landings += landed;
                    }
                    if (landed) {
                        // Upwards is negative y: after coming down at 4 m/s, the box may move at
                        // -2 at the least. This is checked in the landing frame and in each frame
                        // after it.
                        EXPECT_GE(box->GetLinearVelocity().y, -0.5f * landing)
                            << "speed " << speed << ", drop " << drop << ", density " << heavy << ", frame " << frame;
                    }
                }
            }
        }
    }
    // Every drop must land, as one that never did would have passed without its speed being
    // checked.
    EXPECT_EQ(landings, 4 * 12 * 3);
}
