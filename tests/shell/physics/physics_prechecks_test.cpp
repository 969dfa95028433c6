// Every script call that the physics library would end the process over is refused first, with
// the library check's text and the builtin's failure result. An abort would end this program, so
// the table passing is the proof.
#include "shell/physics/physics_room_test.h"

#include "core/builtins/builtin_variable_table.h"
#include "shell/variables/instance_variables.h"

#include <box2d/box2d.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

// Feeds the physics builtins values and states that Box2D asserts on, and expects an error text
// and a failure result in place of an abort. The fixture loads two objects, a crate and a post,
// and places one of each in a fresh world; the constants here are their indices in load order. The
// first test's cases sit in one table of closures run in order against that world, so bodies and
// joints left by one case are still there for the next. Helpers build the rarer situations, above
// all bodies whose inertia about their centre comes out negative. The second test makes its call
// from inside a step.
constexpr int32_t Crate = 0;
constexpr int32_t Post = 1;

datafile::ObjectPhysics DenseSquare(float density)
{
    // The square is 10 px a side about the origin, or 1 m, so at density 1 its mass is 1.
    return {.enabled = true, .shape = 1, .density = density, .vertices = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}};
}

class PhysicsPrechecks : public PhysicsRoomTest {
protected:
    void SetUp() override
    {
        PhysicsRoomTest::SetUp();
        squareSide = 10;
        // Crates collide with crates.
        LoadObjects({Object{.name = "obj_crate", .physics = DenseSquare(1), .events = {{4, Crate, 0}}},
                     Object{.name = "obj_post", .physics = DenseSquare(0)}});
        // The objects must be loaded before their sprite can be set, and it is set before any
        // instance is made from them.
        for (int32_t object : {Crate, Post}) ObjectHash_Find(object)->spriteIndex = 0;
        StartWorld();
        crate = At(Crate, 100, 100);
        post = At(Post, 200, 100);
    }

    static RValue Real(double value) { return RValue_Real(value); }
    static RValue Id(const CInstance* instance) { return RValue_InstanceRef(instance->id); }

    // A fixture with the shape that `shape` gives it (pixels), bound to a new crate.
    double BindShaped(const std::function<void(int32_t)>& shape, std::string* errors)
    {
        // Only the bind's errors are collected, so a message in a case's string comes from the
        // bind and not from setting up the shape.
        const int32_t fixture = int32_t(Call("physics_fixture_create", {}).real);
        shape(fixture);
        return Call("physics_fixture_bind", {Real(fixture), Id(Make(Crate))}, errors).real;
    }

    // A crate whose square (1 m, density 1) is outweighed by a second square of density -2 bound
    // to it, so that a positive fixture far from its origin moves its centre of mass past what
    // its inertia allows. A fixture of density 0 or below leaves the library's mass untouched.
    CInstance* HollowCrate(float x, bool fixedRotation)
    {
        CInstance* hollow = At(Crate, x, 100);
        // This comes before the bind, so the body already has the wanted rotation setting when its
        // fixtures change.
        SetVariable(hollow, "phy_fixed_rotation", fixedRotation ? 1 : 0);
        const int32_t fixture = int32_t(Call("physics_fixture_create", {}).real);
        // Half sizes of 5 px give the same square as the crate's own. The bind must succeed: the
        // negative density starts to count only when a later change makes the library sum the
        // masses again.
        Call("physics_fixture_set_box_shape", {Real(fixture), Real(5), Real(5)});
        Call("physics_fixture_set_density", {Real(fixture), Real(-2)});
        EXPECT_GE(Call("physics_fixture_bind", {Real(fixture), Id(hollow)}).real, 0);
        return hollow;
    }

    // A circle of radius 10 (1 m) and density 1 bound 20 px (2 m) from the body's origin.
    double BindFarCircle(CInstance* body, std::string* errors)
    {
        const int32_t fixture = int32_t(Call("physics_fixture_create", {}).real);
        Call("physics_fixture_set_circle_shape", {Real(fixture), Real(10)});
        Call("physics_fixture_set_density", {Real(fixture), Real(1)});
        // On a hollow crate the masses sum to 1 - 2 + 3.14 = 2.14 and the centre moves to 2 * 3.14
        // / 2.14 = 2.93 m. The inertia about the origin is 1/6 - 1/3 + 3.14 * (0.5 + 4) = 13.97;
        // taking off 2.14 * 2.93 * 2.93, about 18.4, leaves it negative, which the library asserts
        // against. With fixed rotation the library skips this step, so the bind goes through.
        return Call("physics_fixture_bind_ext", {Real(fixture), Id(body), Real(20), Real(0)}, errors).real;
    }

    // The instance variable written as compiled code writes it.
    static void SetVariable(CInstance* instance, const char* name, double value)
    {
        RValue written = RValue_Real(value);
        Variable_WriteBySlot(instance, Variable_FindBuiltin(name), INT32_MIN, &written);
    }

    void Points(int32_t fixture, std::initializer_list<std::pair<double, double>> points)
    {
        for (auto [x, y] : points) Call("physics_fixture_add_point", {Real(fixture), Real(x), Real(y)});
    }

    CInstance* crate = nullptr;
    CInstance* post = nullptr;
};

TEST_F(PhysicsPrechecks, EveryCallTheLibraryWouldAbortOnIsRefused)
{
    // SetVariable looks up phy_fixed_rotation by name in this table, so it is filled before the
    // cases run and freed after them.
    Variable_InitBuiltins(InstanceVariables_Register);
    // NaN serves both as a bad argument and, in the table, as the mark of a call without a result.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Makes a new joint on each call, with both limits at 0.
    const auto revolute = [&] {
        return Call("physics_joint_revolute_create",
                    {Id(post), Id(crate), Real(100), Real(100), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0)})
            .real;
    };
    const auto friction = [&] {
        return Call("physics_joint_friction_create", {Id(post), Id(crate), Real(100), Real(100), Real(1), Real(1), Real(0)}).real;
    };
    struct Case {
        const char* what;
        // Runs the call, puts its error text in the string and returns the builtin's result, or
        // NaN if it has none.
        std::function<double(std::string*)> call;
        const char* message;
        double failure;  // the builtin's result when refused; NaN for one with no result
    };
    // The density of the crate's fixture, which a refused change keeps.
    const auto setDensity = [&](double density, std::string* e) {
        // The density is read before and after the call, so a value stored in spite of the error
        // would show.
        const double before = Call("physics_get_density", {Real(0)}, nullptr, crate).real;
        Call("physics_set_density", {Real(0), Real(density)}, e, crate);
        EXPECT_EQ(Call("physics_get_density", {Real(0)}, nullptr, crate).real, before) << density;
        return nan;
    };
    // Apart from the two-point polygon, whose message names the object, the expected text is the
    // condition that the library asserts.
    const Case cases[] = {
        {"a negative density", [&](std::string* e) { return setDensity(-1, e); }, "b2IsValid(density) && density >= 0.0f", nan},
        {"an undefined density", [&](std::string* e) { return setDensity(nan, e); }, "b2IsValid(density) && density >= 0.0f", nan},
        {"a polygon of two points",
         [&](std::string* e) {
             return BindShaped(
                 [&](int32_t f) {
                     Call("physics_fixture_set_polygon_shape", {Real(f)});
                     Points(f, {{0, 0}, {10, 0}});
                 },
                 e);
         },
         "Too few vertices in polygon shape fixture for obj_crate", -1},
        {"a collinear polygon",
         [&](std::string* e) {
             return BindShaped(
                 [&](int32_t f) {
                     Call("physics_fixture_set_polygon_shape", {Real(f)});
                     // Three points are enough in number, so it is the zero area that gets
                     // refused.
                     Points(f, {{0, 0}, {10, 0}, {20, 0}});
                 },
                 e);
         },
         "area > b2_epsilon", -1},
        {"a flat box with density",
         [&](std::string* e) {
             return BindShaped(
                 [&](int32_t f) {
                     Call("physics_fixture_set_box_shape", {Real(f), Real(0), Real(0)});
                     // The library works out a fixture's mass, and with it the area, only for a
                     // density above 0, so the density is what brings this check into play.
                     Call("physics_fixture_set_density", {Real(f), Real(1)});
                 },
                 e);
         },
         "area > b2_epsilon", -1},
        {"a chain of one point",
         [&](std::string* e) {
             return BindShaped(
                 [&](int32_t f) {
                     Call("physics_fixture_set_chain_shape", {Real(f), Real(0)});
                     Points(f, {{0, 0}});
                 },
                 e);
         },
         "count >= 2", -1},
        {"a loop of two points",
         [&](std::string* e) {
             return BindShaped(
                 [&](int32_t f) {
                     // The last argument chooses an open chain (0) or a loop (1); two points would
                     // do for a chain, but a loop needs three.
                     Call("physics_fixture_set_chain_shape", {Real(f), Real(1)});
                     Points(f, {{0, 0}, {10, 0}});
                 },
                 e);
         },
         "count >= 3", -1},
        {"chain points closer than the slop",
         [&](std::string* e) {
             return BindShaped(
                 [&](int32_t f) {
                     Call("physics_fixture_set_chain_shape", {Real(f), Real(0)});
                     // 0.01 px is 0.001 m, below the library's slop of 0.005 m. The condition
                     // compares squares: 0.000001 is not above 0.000025.
                     Points(f, {{0, 0}, {0.01, 0}});
                 },
                 e);
         },
         "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop", -1},
        {"a negative linear damping",
         [&](std::string* e) {
             return BindShaped(
                 [&](int32_t f) {
                     // The circle itself is valid, so the damping is the only bad value. It
                     // belongs to the body, which is why the text speaks of bd.
                     Call("physics_fixture_set_circle_shape", {Real(f), Real(5)});
                     Call("physics_fixture_set_linear_damping", {Real(f), Real(-1)});
                 },
                 e);
         },
         "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f", -1},
        {"revolute limits set lower above upper",
         [&](std::string* e) {
             // The upper limit is still 0, so a lower limit of 60 breaks the order.
             Call("physics_joint_set_value", {Real(revolute()), Real(19), Real(60)}, e);
             return nan;
         },
         "lower <= upper", nan},
        {"a negative friction force",
         [&](std::string* e) {
             // The joint is created with valid values of 1, so only the later change can be
             // refused.
             Call("physics_joint_set_value", {Real(friction()), Real(24), Real(-1)}, e);
             return nan;
         },
         "b2IsValid(force) && force >= 0.0f", nan},
        {"an undefined friction torque",
         [&](std::string* e) {
             // NaN fails b2IsValid, so it is refused just like a negative torque.
             Call("physics_joint_set_value", {Real(friction()), Real(23), Real(nan)}, e);
             return nan;
         },
         "b2IsValid(torque) && torque >= 0.0f", nan},
        {"a pulley of ratio 0",
         [&](std::string* e) {
             return Call("physics_joint_pulley_create", {Id(post), Id(crate), Real(0), Real(0), Real(100), Real(0), Real(0),
                                                        Real(0), Real(0), Real(0), Real(0), Real(0)},
                         e)
                 .real;
         },
         "ratio > b2_epsilon", -1},
        {"a prismatic joint of lower above upper",
         [&](std::string* e) {
             // The limits 10 and -10 are checked at creation, so the result is -1 and not a joint
             // id.
             return Call("physics_joint_prismatic_create", {Id(post), Id(crate), Real(100), Real(100), Real(1), Real(0),
                                                           Real(10), Real(-10), Real(1), Real(0), Real(0), Real(0), Real(0)},
                         e)
                 .real;
         },
         "m_lowerTranslation <= m_upperTranslation", -1},
        {"a joint of one body",
         [&](std::string* e) {
             return Call("physics_joint_distance_create", {Id(crate), Id(crate), Real(0), Real(0), Real(10), Real(0), Real(0)}, e)
                 .real;
         },
         "def->bodyA != def->bodyB", -1},
        {"a positive-density fixture joining a body of negative density",
         [&](std::string* e) { return BindFarCircle(HollowCrate(300, false), e); }, "m_I > 0.0f", -1},
        {"freeing the rotation of a body whose inertia about its centre is not positive",
         [&](std::string* e) {
             // This local hides the fixture's member of the same name; the steps below act on the
             // hollow crate.
             CInstance* crate = HollowCrate(400, true);
             EXPECT_GE(BindFarCircle(crate, nullptr), 0) << "a body of fixed rotation has no inertia to check";
             // A variable write does not go through Call, so its error text is gathered with
             // ErrorsOf instead.
             const ErrorsShown shown;
             *e = ErrorsOf([&] { SetVariable(crate, "phy_fixed_rotation", 0); });
             // Freeing the rotation makes the library work out the mass again, this time with the
             // inertia, so the refusal has to come before the body's flag changes.
             EXPECT_TRUE(crate->physicsObject->body->IsFixedRotation()) << "the rotation stays fixed";
             return nan;
         },
         "m_I > 0.0f", nan},
        {"a mass whose inertia about its centre is not positive",
         [&](std::string* e) {
             // The inertia is given about the body's origin, and the library takes off mass times
             // the squared distance to the centre. With mass 1, inertia 1 and a centre 10 along x,
             // what remains is not above zero.
             Call("physics_mass_properties", {Real(1), Real(10), Real(0), Real(1)}, e, crate);
             return nan;
         },
         "m_I > 0.0f", nan},
    };
    for (const Case& c : cases) {
        std::string errors;
        const double result = c.call(&errors);
        EXPECT_TRUE(Mentions(errors, c.message)) << c.what << ": " << errors;
        // NaN equals nothing, itself included, so calls without a result are picked out with isnan
        // and not compared.
        if (!std::isnan(c.failure)) {
            EXPECT_EQ(result, c.failure) << c.what;
        }
    }
    // The world is stepped with whatever the cases left in it; a bad value that got through could
    // still end the process here.
    Frames(5);
    Variable_FreeBuiltins();
}

// A call made while the library steps (a listener of the library's own here) is refused.
TEST_F(PhysicsPrechecks, CallsWhileTheWorldStepsAreRefused)
{
    // The library calls BeginContact from inside its step, while the world is locked, which is the
    // state this test needs.
    struct Listener : b2ContactListener {
        std::function<void()> during;
        void BeginContact(b2Contact*) override { during(); }
    } listener;
    std::string errors;
    double result = 0;
    listener.during = [&] {
        const int32_t fixture = int32_t(Call("physics_fixture_create", {}).real);
        Call("physics_fixture_set_circle_shape", {Real(fixture), Real(5)});
        // Errors are collected from the bind alone, and its result is kept for the check after the
        // step.
        result = Call("physics_fixture_bind", {Real(fixture), Id(Make(Crate))}, &errors).real;
        listener.during = [] {};
    };
    world->Library().SetContactListener(&listener);
    // The 10 px squares at y 100 and 105 overlap by 5 px, so the first step begins a contact and
    // runs the callback.
    At(Crate, 100, 105);
    Frames(1);
    // The listener is a local object, so the world must let go of it before the test returns.
    world->Library().SetContactListener(nullptr);
    EXPECT_TRUE(Mentions(errors, "IsLocked() == false"));
    EXPECT_EQ(result, -1);
}

}  // namespace
