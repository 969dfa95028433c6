/*
 * Checks the builtin variables of an instance mostly through Write and Read, the access by id that
 * compiled code uses. A table of cases covers the conversions between the number written and the
 * number read. Other tests compare the direct paths for position and speed with the ordinary
 * getters and setters, and look at side effects on the instance and on the global list of depth
 * changes. The last test pins the order of registration, from which the ids follow. The helpers
 * act on the fixture's self pointer, so a test that needs another instance swaps it in and back
 * out.
 */
#include "variables_test_support.h"

#include <cstring>
#include <vector>

namespace {

using InstanceVariables = VariablesTest;

// A write, then a read of possibly another variable or index, on a fresh instance.
struct VariableCase {
    const char* written;
    int32_t writeIndex;
    double value;
    const char* read;
    int32_t readIndex;
    // The comparison is exact, so this is the value after storage: 10.1 held as a float reads back
    // as 10.100000381469727.
    double expected;
};

// An alarm index out of range reaches slot 0, so 5 written at 12 is read at 0. A flag such as
// visible is rounded first: 0.5 gives 0, while -1 is not zero and gives 1. Writing 3 to
// image_single fixes the image at 3 with speed 0, and writing -1 sets index 0 and speed 1. The
// blend colour is read as unsigned, so -1 becomes 4294967295.
const VariableCase variableCases[] = {
    {"x", NoIndex, 10.1, "x", NoIndex, 10.100000381469727},  // narrowed to a 32-bit float
    {"alarm", 12, 5, "alarm", 0, 5},
    {"alarm", NoIndex, 7, "alarm", -1, 7},
    {"visible", NoIndex, 0.5, "visible", NoIndex, 0},  // rounds to 0
    {"visible", NoIndex, -1, "visible", NoIndex, 1},
    {"timeline_running", NoIndex, 0.5, "timeline_running", NoIndex, 0},
    {"timeline_running", NoIndex, 1.5, "timeline_running", NoIndex, 1},
    {"image_single", NoIndex, 3, "image_index", NoIndex, 3},
    {"image_single", NoIndex, 3, "image_speed", NoIndex, 0},
    {"image_single", NoIndex, -1, "image_speed", NoIndex, 1},
    {"image_single", NoIndex, -1, "image_index", NoIndex, 0},
    {"path_speed", NoIndex, 2, "timeline_speed", NoIndex, 1},  // the record is made with its defaults
    {"path_speed", NoIndex, 2, "path_index", NoIndex, -1},
    {"image_blend", NoIndex, -1, "image_blend", NoIndex, 4294967295.0},
    {"mask_index", NoIndex, 2.5, "mask_index", NoIndex, 2},  // ties to even
    {"solid", NoIndex, 1, "solid", NoIndex, 1},
    {"drawn_by_sequence", NoIndex, 0, "drawn_by_sequence", NoIndex, 0},
};

TEST_F(InstanceVariables, WritesReadBackWithTheirConversions)
{
    for (const VariableCase& c : variableCases) {
        // Each case gets its own instance, because a write can leave more behind than the variable
        // it names: image_single changes two others, and path_speed creates a whole record.
        CInstance* instance = Make(0);
        // Write and Read work on self, so the new instance takes its place for the case. The
        // second swap puts the fixture's instance back.
        std::swap(self, instance);
        EXPECT_TRUE(Write(c.written, RValue_Real(c.value), c.writeIndex)) << c.written;
        const RValue read = Read(c.read, c.readIndex);
        EXPECT_EQ(RValueKind(&read), ValueKind_Number) << c.read;
        EXPECT_EQ(read.real, c.expected) << c.written << " " << c.value << " then " << c.read;
        std::swap(self, instance);
    }
}

// Position and speed are read in place, not through their getters; each has its own value here, so
// a read of the wrong field shows.
TEST_F(InstanceVariables, PositionAndSpeedReadInPlaceAnswerWhatTheirGettersAnswer)
{
    // These values are exact in binary, so no rounding can hide or cause a difference in the exact
    // comparisons below.
    self->SetPosition(3.25f, -7.5f);
    self->SetHSpeed(1.125f);
    self->SetVSpeed(-0.0625f);
    for (const char* name : {"x", "y", "hspeed", "vspeed"}) {
        const RValue read = Read(name);
        EXPECT_EQ(RValueKind(&read), ValueKind_Number) << name;
        // Number goes through the variable's getter, while Read takes the in-place path. The two
        // must agree.
        EXPECT_EQ(read.real, Number(name)) << name;
        // The target already holds a string here, so the in-place read has to replace the kind as
        // well as the payload. Writing only the number would leave it marked as text.
        RValue overText = String("held");
        EXPECT_TRUE(Variable_ReadBySlot(self, Id(name), NoIndex, &overText, false, false)) << name;
        EXPECT_EQ(RValueKind(&overText), ValueKind_Number) << name << " read over a text";
        EXPECT_EQ(overText.real, Number(name)) << name;
    }
}

// Compiled code hands a number written to position or speed to the variable's float setter; the
// instance ends as the variable's setter leaves it, and a value of another kind still reaches the setter.
TEST_F(InstanceVariables, NumbersWrittenToPositionAndSpeedEndAsTheirSettersLeaveThem)
{
    for (const char* name : {"x", "y", "hspeed", "vspeed"}) {
        // Two instances receive the same value, one through the compiled path and one through the
        // setter. They are then compared field by field.
        CInstance* written = self;
        CInstance* set = Make(0);
        EXPECT_TRUE(Write(name, RValue_Real(2.6)));
        // After this swap self is the second instance and set points to the first. The swap back
        // must come before the comparison, or the two names would stand for the wrong instances.
        std::swap(self, set);
        EXPECT_TRUE(Set(name, RValue_Real(2.6)));
        std::swap(self, set);
        // All six fields are compared for each name, since speed and direction depend on hspeed
        // and vspeed. A direct write that updated only its own field would differ here.
        for (auto field : {&CInstance::x, &CInstance::y, &CInstance::hSpeed, &CInstance::vSpeed, &CInstance::speed,
                           &CInstance::direction})
            EXPECT_EQ(written->*field, set->*field) << name;
        // The flags are compared too, so a write that forgets to mark the instance as changed is
        // noticed.
        EXPECT_EQ(written->flags, set->flags) << name;
        // A bool is not a plain number, so it does not qualify for the float path and has to
        // arrive through the general setter.
        EXPECT_TRUE(Write(name, RValue{.real = 1, .flags = 0, .kind = ValueKind_Bool}));
        EXPECT_EQ(Number(name), 1) << name << " written as a bool";
        // The next name starts on a fresh instance, so what this round wrote cannot affect it.
        self = Make(0);
    }
}

TEST_F(InstanceVariables, GettersOfThePathAndTimelineRecordNeverMakeIt)
{
    // A missing record reads as -1. A record that exists starts with timeline_speed 1, as the case
    // table shows, so an answer of 1 here would mean the read had created one.
    EXPECT_EQ(Read("timeline_speed").real, -1);
    EXPECT_EQ(Read("path_index").real, -1);
    EXPECT_EQ(self->pathAndTimeline, nullptr);
}

TEST_F(InstanceVariables, ADepthChangeEntersTheChangedListOnce)
{
    // Creating the instance may already have listed it, so the list is emptied to show only what
    // the writes below add.
    PendingList_Clear(Run_DepthChangeList);
    Write("depth", RValue_Real(-5));
    // This is a second real change, from -5 to -7, yet the instance is already listed and must not
    // be added again. The third write repeats the same depth.
    Write("depth", RValue_Real(-7));
    Write("depth", RValue_Real(-7));
    EXPECT_EQ(Run_DepthChangeList, std::vector<CInstance*>{self});
    EXPECT_EQ(Read("depth").real, -7);
}

TEST_F(InstanceVariables, TheIdIsAReferenceToTheInstance)
{
    const RValue id = Read("id");
    EXPECT_EQ(RValueKind(&id), ValueKind_Ref);
    // The instance id sits in the low bits under the bit pattern of a quiet NaN. For example, id
    // 100001 (0x186A1) gives 0x7FF80000000186A1.
    EXPECT_EQ(id.i64, int64_t{self->id} | int64_t{0x7FF8000000000000});
}

TEST_F(InstanceVariables, ReadOnlyVariablesRefuseWrites)
{
    const ErrorsShown shown;
    // Starts as true, so the false checked below has to come from the refused write.
    bool written = true;
    const std::string printed = ErrorsOf([&] { written = Write("object_index", RValue_Real(3)); });
    EXPECT_FALSE(written);
    EXPECT_TRUE(Mentions(printed, "unable to set built in variable object_index")) << printed;
}

TEST_F(InstanceVariables, BoxEdgesAreComputedWhenOutOfDate)
{
    // The box is marked stale by hand. Reading a single edge has to compute the box and clear the
    // mark, so that later reads can use the stored edges.
    self->flags |= InstanceFlag_BoundingBoxDirty;
    Read("bbox_left");
    EXPECT_FALSE(self->flags & InstanceFlag_BoundingBoxDirty);
}

// The instance group, with the physics variables inside it, then the global group with the
// background and view variables inside it. The argument variables that open the global group
// belong to the script calls.
TEST_F(InstanceVariables, RegistrationFollowsTheFixedOrder)
{
    // The position in this list is the id: x is 0, y is 1. A name inserted in the middle would
    // move the id of each name after it.
    const std::vector<std::string> instanceGroup = {
        "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed", "friction",
        "gravity", "gravity_direction", "in_collision_tree", "object_index", "id", "alarm", "solid", "visible",
        "managed", "persistent", "depth", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "sprite_index",
        "image_index", "image_single", "image_number", "sprite_width", "sprite_height", "sprite_xoffset",
        "sprite_yoffset", "image_xscale", "image_yscale", "image_angle", "image_alpha", "image_blend", "image_speed",
        "mask_index", "path_index", "path_position", "path_positionprevious", "path_speed", "path_scale",
        "path_orientation", "path_endaction", "timeline_index", "timeline_position", "timeline_speed",
        "timeline_running", "timeline_loop", "async_load", "event_data", "phy_rotation", "phy_position_x",
        "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",
        "phy_speed_y", "phy_angular_damping", "phy_linear_damping", "phy_bullet", "phy_fixed_rotation", "phy_active",
        "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y", "phy_speed", "phy_dynamic", "phy_kinematic",
        "phy_sleeping", "phy_position_xprevious", "phy_position_yprevious", "phy_collision_points",
        "phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y", "display_aa", "delta_time",
        "webgl_enabled", "layer", "in_sequence", "sequence_instance", "drawn_by_sequence"};
    // These ids continue straight after the instance group. Both spellings of the background
    // colour names have an entry of their own.
    const std::vector<std::string> globalGroup = {
        "argument_relative", "argument", "argument0", "argument1", "argument2", "argument3", "argument4",
        "argument5", "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12",
        "argument13", "argument14", "argument15", "argument_count", "debug_mode", "pointer_invalid", "pointer_null", "undefined", "NaN", "infinity", "room",
        "room_first", "room_last", "transition_kind", "transition_steps", "score", "lives", "health", "game_id",
        "game_display_name", "game_project_name", "game_save_id", "working_directory", "temp_directory",
        "program_directory", "instance_count", "instance_id", "room_width", "room_height", "room_caption",
        "room_speed", "room_persistent", "background_color", "background_showcolor", "background_colour",
        "background_showcolour", "background_visible", "background_foreground", "background_index", "background_x",
        "background_y", "background_width", "background_height", "background_htiled", "background_vtiled",
        "background_xscale", "background_yscale", "background_hspeed", "background_vspeed", "background_blend",
        "background_alpha", "view_enabled", "view_current", "view_visible", "view_xview", "view_yview",
        "view_wview", "view_hview", "view_xport", "view_yport", "view_wport", "view_hport", "view_angle",
        "view_hborder", "view_vborder", "view_hspeed", "view_vspeed", "view_object", "view_surface_id",
        "view_camera", "mouse_x", "mouse_y", "mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey",
        "keyboard_lastchar", "keyboard_string", "cursor_sprite", "show_score", "show_lives", "show_health",
        "caption_score", "caption_lives", "caption_health", "fps", "fps_real", "current_time", "current_year",
        "current_month", "current_day", "current_weekday", "current_hour", "current_minute", "current_second",
        "event_type", "event_number", "event_object", "event_action", "error_occurred", "error_last",
        "application_surface", "font_texture_page_size", "audio_bus_main", "os_type", "os_device", "os_version",
        "os_browser", "browser_width", "browser_height", "rollback_current_frame", "rollback_confirmed_frame",
        "rollback_event_id", "rollback_event_param", "rollback_game_running", "rollback_api_server"};
    std::vector<std::string> registered;
    // The names are collected by ascending id, so one comparison of the vectors covers the order,
    // the total and any missing or extra name.
    for (int32_t id = 0; id < BuiltinVariables.count; ++id) registered.emplace_back(Variable_BuiltinName(id));
    std::vector<std::string> expected = instanceGroup;
    expected.insert(expected.end(), globalGroup.begin(), globalGroup.end());
    EXPECT_EQ(registered, expected);
    // The boundary is the first global id: ids below it are instance variables, and
    // argument_relative sits exactly on it.
    EXPECT_EQ(BuiltinVariables.instanceBoundary, int32_t(instanceGroup.size()));
}

}  // namespace
