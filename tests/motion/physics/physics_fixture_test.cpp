// Fixture descriptions: the shapes and their point lists, the polygon's clockwise and convex rule,
// the chain's growth, the run-wide table, and the checks that refuse a shape the library would
// end the process over.
#include "motion/physics/physics_fixture.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fixture records are made by id, given one kind of shape, filled with points and then turned into
// library shapes. A record needs a Set...Shape call before AddPoint, and FinaliseShape must accept
// it before ShapeAt hands out a shape at an offset. Refusals come back as false with a printed
// message, which ErrorsOf collects so that a test can search the text. The records live in one
// table for the whole run, so TearDown empties it after each test and nothing carries over except
// the id counter.
class PhysicsFixtures : public ::testing::Test {
protected:
    void TearDown() override { PhysicsFixture_DeleteAll(); }

    // The table owns the record and this is only a reference to it. It must not be used once its
    // id has been deleted.
    CPhysicsFixture& fixture = *PhysicsFixture_Create();
};

TEST_F(PhysicsFixtures, PolygonsTakeClockwiseConvexOutlinesOfAtMostEightPoints)
{
    fixture.SetPolygonShape();
    // With y growing downwards this order runs clockwise on the screen. The first pair spells out
    // its type so that the list's element type can be deduced; the bare braces after it convert to
    // it.
    for (auto [x, y] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}}) EXPECT_TRUE(fixture.AddPoint(x, y));

    CPhysicsFixture& anticlockwise = *PhysicsFixture_Create();
    anticlockwise.SetPolygonShape();
    EXPECT_TRUE(anticlockwise.AddPoint(0, 0));
    EXPECT_TRUE(anticlockwise.AddPoint(0, 1));
    // Two points have no turn to judge, so the third is the first that can be refused. The edges
    // (0, 1) and then (1, 0) have the cross product 0 * 0 - 1 * 1 = -1, where the square above
    // starts with +1.
    bool added = true;
    const std::string printed = ErrorsOf([&] {
        const ErrorsShown shown;
        added = anticlockwise.AddPoint(1, 1);
    });
    EXPECT_FALSE(added);
    EXPECT_TRUE(Mentions(printed, "ERROR: The polygon shape for fixture " + std::to_string(anticlockwise.id) +
                                      " is concave or ordered anti-clockwise"));
    EXPECT_EQ(anticlockwise.Points().size(), 3u) << "the refused point stays";

    CPhysicsFixture& octagon = *PhysicsFixture_Create();
    octagon.SetPolygonShape();
    for (int i = 0; i < 8; ++i) {
        // Steps of 45 degrees. Rising angles turn clockwise when y grows downwards, so all eight
        // corners keep the accepted order.
        const float angle = float(i) * 3.1415927f / 4;
        EXPECT_TRUE(octagon.AddPoint(std::cos(angle), std::sin(angle))) << i;
    }
    // A ninth point is refused for the count and is not stored, unlike the point refused for its
    // turn, which stays in the list.
    EXPECT_FALSE(octagon.AddPoint(0.5f, 0.5f));
    EXPECT_EQ(octagon.Points().size(), 8u);
}

TEST_F(PhysicsFixtures, ChainsGrowByHalvesAndOtherShapesTakeNoPoints)
{
    fixture.SetChainShape(false);
    std::vector<int32_t> capacities;
    // Thirteen points are the fewest that show two growths: the 9th passes 8 and makes it 8 + 4 =
    // 12, the 13th passes 12 and makes it 12 + 6 = 18. All lie on one line, which a chain accepts.
    for (int i = 0; i < 13; ++i) {
        EXPECT_TRUE(fixture.AddPoint(float(i), 0));
        // Keeps a capacity only when it differs from the last one, so the list holds the growth
        // steps and not thirteen entries.
        if (capacities.empty() || capacities.back() != fixture.PointCapacity()) capacities.push_back(fixture.PointCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{8, 12, 18}));

    fixture.SetCircleShape(1);
    EXPECT_FALSE(fixture.AddPoint(0, 0));
    fixture.SetBoxShape(1, 1);
    EXPECT_FALSE(fixture.AddPoint(0, 0));
    fixture.SetEdgeShape(0, 0, 1, 0);
    EXPECT_FALSE(fixture.AddPoint(0, 0));
    // The two points are the edge's own ends, so the refused point was not added to them.
    EXPECT_EQ(fixture.Points().size(), 2u);
    fixture.SetPolygonShape();
    EXPECT_TRUE(fixture.Points().empty()) << "a polygon after an edge starts empty";

    CPhysicsFixture& shapeless = *PhysicsFixture_Create();
    const std::string printed = ErrorsOf([&] {
        const ErrorsShown shown;
        EXPECT_FALSE(shapeless.AddPoint(0, 0));
    });
    EXPECT_TRUE(Mentions(printed, "physics_fixture_add_point called without shape having been set"));
}

TEST_F(PhysicsFixtures, IdsCountUpAndAreNeverReused)
{
    // Copied before the deletion, because the record cannot be read afterwards.
    const int32_t first = fixture.id;
    EXPECT_TRUE(PhysicsFixture_Delete(first));
    EXPECT_FALSE(PhysicsFixture_Delete(first));
    EXPECT_EQ(PhysicsFixture_Find(first), nullptr);
    CPhysicsFixture* next = PhysicsFixture_Create();
    // The counter goes on from the deleted id, so an old id held elsewhere cannot come to name a
    // new record.
    EXPECT_EQ(next->id, first + 1);
    EXPECT_EQ(PhysicsFixture_Find(next->id), next);
}

// Shapes the library's own checks would end the process over: each is refused with the check's
// text before the library sees it, and this program going on is the proof.
TEST_F(PhysicsFixtures, ShapesTheLibraryWouldAbortOnAreRefusedWithTheCheck)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*build)(CPhysicsFixture&);
        const char* message;
    };
    const Case cases[] = {
        {"two polygon points",
         [](CPhysicsFixture& f) {
             f.SetPolygonShape();
             f.AddPoint(0, 0);
             f.AddPoint(1, 0);
         },
         "Too few vertices in polygon shape fixture for obj_test"},
        {"three collinear points",
         [](CPhysicsFixture& f) {
             f.SetPolygonShape();
             f.AddPoint(0, 0);
             f.AddPoint(1, 0);
             f.AddPoint(2, 0);
         },
         "area > b2_epsilon"},
        {"points welded into two",
         [](CPhysicsFixture& f) {
             f.SetPolygonShape();
             f.AddPoint(0, 0);
             f.AddPoint(1, 0);
             // The library welds points closer than half its slop of 0.005, which is 0.0025. At
             // 0.001 apart the last two become one, leaving two points where three are needed.
             f.AddPoint(1, 0.001f);
         },
         "3 <= count && count <= b2_maxPolygonVertices"},
        {"a flat box with density",
         [](CPhysicsFixture& f) {
             // Half sizes of zero put all four corners on one spot. The density matters because
             // the library works out a mass, and so checks the area, only for a density above
             // zero.
             f.SetBoxShape(0, 0);
             f.density = 1;
         },
         "area > b2_epsilon"},
        {"a chain of one point",
         [](CPhysicsFixture& f) {
             f.SetChainShape(false);
             f.AddPoint(0, 0);
         },
         "count >= 2"},
        {"a loop of two points",
         [](CPhysicsFixture& f) {
             f.SetChainShape(true);
             f.AddPoint(0, 0);
             // A loop also joins its last point to its first, so it needs three points where an
             // open chain needs two.
             f.AddPoint(1, 0);
         },
         "count >= 3"},
        {"chain points closer than the slop",
         [](CPhysicsFixture& f) {
             f.SetChainShape(false);
             f.AddPoint(0, 0);
             // The check compares squares: 0.004 squared is 0.000016, which is not above 0.005
             // squared, 0.000025.
             f.AddPoint(0.004f, 0);
         },
         "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop"},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so no points or density are left over from the case
        // before.
        CPhysicsFixture& f = *PhysicsFixture_Create();
        c.build(f);
        // Starts as true, so the expectation below passes only if FinaliseShape itself answered
        // false.
        bool finalised = true;
        const std::string printed = ErrorsOf([&] {
            const ErrorsShown shown;
            finalised = f.FinaliseShape("obj_test");
        });
        EXPECT_FALSE(finalised) << c.what;
        EXPECT_TRUE(Mentions(printed, c.message)) << c.what << ": " << printed;
    }
}

TEST_F(PhysicsFixtures, AFitShapeIsHandedOutMovedAndTheRecordKeepsItsOwn)
{
    fixture.SetChainShape(false);
    fixture.AddPoint(0, 0);
    fixture.AddPoint(1, 0);
    fixture.AddPoint(2, 1);
    ASSERT_TRUE(fixture.FinaliseShape("obj_test"));
    const auto* chain = static_cast<const b2ChainShape*>(fixture.ShapeAt(b2Vec2(1, 2)));
    ASSERT_EQ(chain->m_count, 3);
    // The record's last point (2, 1) moved by (1, 2) gives (3, 3).
    EXPECT_EQ(chain->m_vertices[2].x, 3);
    EXPECT_EQ(chain->m_vertices[2].y, 3);
    chain = static_cast<const b2ChainShape*>(fixture.ShapeAt(b2Vec2(0, 0)));
    EXPECT_EQ(chain->m_vertices[2].x, 2) << "a second hand-out starts from the record's points";

    CPhysicsFixture& box = *PhysicsFixture_Create();
    box.SetBoxShape(0.5f, 0.25f);
    box.density = 1;
    ASSERT_TRUE(box.FinaliseShape("obj_test"));
    const auto* moved = static_cast<const b2PolygonShape*>(box.ShapeAt(b2Vec2(1, 0)));
    EXPECT_EQ(moved->m_centroid.x, 1);
    // Vertex 2 is a corner at x = 0.5, so a move by 1 puts it at 1.5. These values are exact in
    // binary, which lets the test compare without a tolerance.
    EXPECT_EQ(moved->m_vertices[2].x, 1.5f);
    EXPECT_EQ(static_cast<const b2PolygonShape*>(box.ShapeAt(b2Vec2(0, 0)))->m_vertices[2].x, 0.5f);
}

}  // namespace
