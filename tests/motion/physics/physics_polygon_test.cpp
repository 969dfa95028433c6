// The polygon check every polygon passes before the library makes it: a table of the shapes it
// refuses, with the check each fails, and seeded random point sets of hostile and ordinary
// coordinates, each one it passes then made by the library, which ends the process over a polygon
// it cannot make.
#include "motion/physics/physics_polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char* kCount = "3 <= count && count <= b2_maxPolygonVertices";
constexpr const char* kArea = "area > b2_epsilon";

std::string Check(const std::vector<b2Vec2>& points)
{
    const char* check = PhysicsPolygon_RefusedCheck(points.data(), int32_t(points.size()));
    return check != nullptr ? check : "";
}

// Made by the library, which would end the process over points it cannot make, and weighed:
// a polygon of three vertices or more and of a positive area.
void ExpectMade(const std::vector<b2Vec2>& points, const std::string& what)
{
    b2PolygonShape polygon;
    polygon.Set(points.data(), int32_t(points.size()));
    EXPECT_GE(polygon.m_count, 3) << what;
    b2MassData mass;
    polygon.ComputeMass(&mass, 1.0f);
    EXPECT_GT(mass.mass, 0.0f) << what;
}

TEST(PhysicsPolygon, RefusesWhatTheLibraryCannotMakeAndPassesTheRest)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::vector<b2Vec2> points;
        const char* check;
    } cases[] = {
        {"no points", {}, kCount},
        {"two points", {{0, 0}, {1, 0}}, kCount},
        {"nine points", std::vector<b2Vec2>(9, b2Vec2(1, 1)), kCount},
        {"a square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, ""},
        {"a square backwards and with a point inside", {{0, 1}, {1, 1}, {0.5f, 0.5f}, {1, 0}, {0, 0}}, ""},
        {"a bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, ""},
        {"a point welded to its neighbour, the other far away", {{0, 0}, {0.001f, 0}, {0, 1e6f}}, kCount},
        {"three points welded into one", {{0, 0}, {0.001f, 0}, {0, 0.001f}}, kCount},
        {"collinear points", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, kArea},
        {"a sliver under the area bound", {{0, 0}, {1, 0}, {0, 1e-7f}}, kCount},
        {"a hull of area under the bound", {{0, 0}, {0.003f, 0}, {0.006f, 0.00001f}}, kArea},
        {"a NaN coordinate", {{0, 0}, {1, 0}, {nan, 1}}, kArea},
        {"an infinite coordinate", {{0, 0}, {1, 0}, {0, inf}}, kArea},
        {"an infinite coordinate whose outline has an area", {{1, 1}, {inf, 1}, {1, -1}}, kArea},
        {"coordinates whose differences overflow", {{-3e38f, -3e38f}, {3e38f, -3e38f}, {3e38f, 3e38f}}, kArea},
        {"a hull whose area overflows", {{-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, 1e30f}}, kArea},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Check(c.points), c.check) << c.name;
        if (*c.check == '\0') ExpectMade(c.points, c.name);
    }
}

// Each coordinate is ordinary, or drawn from the values that break hulls: the same value twice
// (duplicates and collinear points), neighbours within the welding distance, huge, tiny, NaN and
// infinite. Whatever the check passes, the library makes without ending the process; every
// ordinary triangle of a real area passes.
TEST(PhysicsPolygon, RandomPointSetsItPassesAreMadeByTheLibrary)
{
    const float hostile[] = {0.0f, -0.0f, 1.0f, 0.001f, 0.0024f, 0.0026f, 1e-7f, 1e6f, -1e6f, 2147483648.0f, 1e30f,
        3e38f, -3e38f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()};
    std::mt19937 random(126);
    std::uniform_real_distribution<float> ordinary(-100.0f, 100.0f);
    int32_t passed = 0;
    for (int32_t round = 0; round < 20000; ++round) {
        std::vector<b2Vec2> points(random() % 10);
        for (b2Vec2& point : points) {
            const auto pick = [&] { return random() % 3 == 0 ? hostile[random() % std::size(hostile)] : ordinary(random); };
            point = random() % 4 == 0 && &point != points.data() ? (&point)[-1] + b2Vec2(pick() * 1e-3f, 0) : b2Vec2(pick(), pick());
        }
        if (!Check(points).empty()) continue;
        ++passed;
        ExpectMade(points, "round " + std::to_string(round));
    }
    EXPECT_GT(passed, 1000);
    for (int32_t round = 0; round < 1000; ++round) {
        const b2Vec2 a(ordinary(random), ordinary(random)), b(ordinary(random), ordinary(random)), c(ordinary(random), ordinary(random));
        if (std::fabs(b2Cross(b - a, c - a)) < 1.0f) continue;
        EXPECT_EQ(Check({a, b, c}), "") << round;
    }
}

}  // namespace
