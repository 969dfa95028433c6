// Gamepads without hardware: SDL virtual joysticks plugged into the real main window, found by
// the device-change rescan, read by the tick's input update and answered by the builtins.
#include "shell/input/gamepad_builtins.h"

#include "core/builtins/builtin_function_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "script/code/function_lookup.h"
#include "shell/input/gamepad_devices.h"
#include "shell/window/window_test_support.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"

#include "error_capture.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr int32_t kLeftStickY = 0x8012;
constexpr int32_t kFaceButtonA = 0x8001;
constexpr int32_t kDpadUp = 0x800D;

struct PadEvent {
    std::string type;
    double slot;
    bool operator==(const PadEvent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PadEvent& e) { return out << e.type << " " << e.slot; }

// Collect is a plain function with no context argument, so what it sees goes into this global,
// which SetUp and each call of Events empty.
std::vector<PadEvent> SeenPadEvents;

// Looks up one key in an event's map. The key is a temporary string value, freed before the
// return, and a missing key reads as -99, which is no slot number.
RValue MapValue(int32_t map, const char* key)
{
    RValue name{};
    RValueInitString(&name, key);
    const DsMapPair* pair = DsMap_FromIndex(map)->Find(&name);
    RValueFree(&name);
    return pair != nullptr ? pair->value : RValue_Real(-99);
}

// AsyncEvents_Poll calls this with an event's subtype and map. The lock is taken before the map is
// read, and subtypes other than 75 are passed over.
void Collect(int32_t subtype, int32_t map)
{
    DsMutexLock lock;
    if (subtype != 75) return;
    const RValue type = MapValue(map, "event_type");
    SeenPadEvents.push_back({RValueStringText(&type), MapValue(map, "pad_index").real});
}

// Runs the gamepad code against SDL virtual joysticks. A test attaches a device, runs Frame so
// that the pad is noticed, sets raw values on its handle, and runs Frame again before it asks a
// builtin, since new values reach the slots in the tick's update.
class GamepadDevices : public WindowTest {
protected:
    void SetUp() override
    {
        Function_FreeTable();
        Gamepad_RegisterBuiltins();
        WindowTest::SetUp();
        SeenPadEvents.clear();
    }

    void TearDown() override
    {
        // Handles are closed first, then index 0 is detached until no device remains, as the
        // others move down with each removal. The Frame that follows lets the slots see them go
        // and may queue events, so the queue is cleared after it.
        for (SDL_Joystick* joystick : handles) SDL_JoystickClose(joystick);
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        Frame();
        AsyncEvents_Clear();
        Ds_DestroyAll();
        Function_FreeTable();
        // One test turns this off, so it is set again for the tests that follow.
        Startup.directInput = true;
        WindowTest::TearDown();
    }

    // The SDL device index of a new virtual device; the test keeps a handle to set its values.
    SDL_Joystick* Attach(SDL_JoystickType type, uint16_t vendor, uint16_t product, int axes, int buttons, int hats)
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = uint16_t(type);
        desc.naxes = uint16_t(axes);
        desc.nbuttons = uint16_t(buttons);
        desc.nhats = uint16_t(hats);
        desc.vendor_id = vendor;
        desc.product_id = product;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        handles.push_back(joystick);
        return joystick;
    }

    SDL_Joystick* AttachController() { return Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x1234, 0x5678, 6, 15, 0); }
    // The first built-in mapping names this device once its GUID is rewritten.
    SDL_Joystick* AttachConversionBox() { return Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0x0f30, 0x010a, 4, 12, 1); }

    void Detach(SDL_Joystick* joystick)
    {
        // The id is read while the handle is still open. It finds the device again, because device
        // indices shift as others come and go. Taking the joystick out of handles keeps TearDown
        // from closing it twice.
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        std::erase(handles, joystick);
        SDL_JoystickClose(joystick);
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
    }

    static std::vector<PadEvent> Events()
    {
        AsyncEvents_Poll(Collect);
        std::vector<PadEvent> events;
        // The swap empties the global list, so each call gives just the events since the last one.
        events.swap(SeenPadEvents);
        return events;
    }

    static RValue Call(const char* name, std::initializer_list<double> numbers)
    {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        std::vector<RValue> args;
        for (double n : numbers) args.push_back(RValue_Real(n));
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        BuiltinFunctions.entries[id].function(result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    }
    static double Number(const char* name, std::initializer_list<double> numbers) { return Call(name, numbers).real; }
    static std::string Text(const char* name, std::initializer_list<double> numbers)
    {
        RValue result = Call(name, numbers);
        // The text is copied before the result is freed, and a null text becomes an empty string.
        std::string text = RValueStringText(&result) ? RValueStringText(&result) : "";
        RValueFree(&result);
        return text;
    }

    std::vector<SDL_Joystick*> handles;
};

TEST_F(GamepadDevices, AControllerTakesSlotZeroWithItsStickYGrowingDownwards)
{
    SDL_Joystick* pad = AttachController();
    Frame();
    EXPECT_EQ(Events(), (std::vector<PadEvent>{{"gamepad discovered", 0}}));
    EXPECT_EQ(Number("gamepad_is_connected", {0}), 1);
    EXPECT_EQ(Text("gamepad_get_description", {0}), "XInput STANDARD GAMEPAD");
    // SDL's axes run to 32767 and its stick Y grows downwards, so 16384 is about 0.5. The constant
    // keeps that sign, while raw axis 1 reads the opposite.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 16384);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    Frame();
    EXPECT_NEAR(Number("gamepad_axis_value", {0, kLeftStickY}), 0.5, 1e-4);
    EXPECT_NEAR(Number("gamepad_axis_value", {0, 1}), -0.5, 1e-4) << "the raw axis grows upwards";
    EXPECT_EQ(Number("gamepad_button_check_pressed", {0, kFaceButtonA}), 1);
    Detach(pad);
    Frame();
    Frame();
    EXPECT_EQ(Events(), (std::vector<PadEvent>{{"gamepad lost", 0}}));
    EXPECT_EQ(Number("gamepad_axis_count", {0}), 0);
}

TEST_F(GamepadDevices, ARawPadReadsThroughItsBuiltInMapping)
{
    SDL_Joystick* pad = AttachConversionBox();
    Frame();
    Frame();
    EXPECT_EQ(Events(), (std::vector<PadEvent>{{"gamepad discovered", 4}}));
    // The GUID spells vendor and product low byte first: 0x0f30 as 300f and 0x010a as 0a01.
    EXPECT_EQ(Text("gamepad_get_guid", {4}), "03000000300f00000a01000000000000");
    EXPECT_EQ(Text("gamepad_get_description", {4}), "3 In 1 Conversion Box");
    SDL_JoystickSetVirtualButton(pad, 2, 1);  // a:b2
    // Left-up sets two bits, 8 + 1 = 9, so the d-pad's up has to be tested by its bit, not by
    // equality.
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_LEFTUP);
    // -32768 is one step beyond -32767 and must still read as exactly -1.
    SDL_JoystickSetVirtualAxis(pad, 0, -32768);
    Frame();
    EXPECT_EQ(Number("gamepad_button_check", {4, kFaceButtonA}), 1);
    EXPECT_EQ(Number("gamepad_button_check", {4, kDpadUp}), 1);
    EXPECT_EQ(Number("gamepad_axis_value", {4, 0x8011}), -1);
    EXPECT_EQ(Number("gamepad_button_count", {4}), 17) << "every raw button is mapped";
    EXPECT_EQ(Number("gamepad_hat_count", {4}), 0) << "a mapped pad reports no hats";
}

TEST_F(GamepadDevices, AnUnmappedPadIsReadRaw)
{
    SDL_Joystick* pad = Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0x0abc, 0x0def, 2, 3, 1);
    Frame();
    // Without a mapping the hat keeps SDL's own direction bits and the buttons keep their raw
    // numbers.
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHT);
    SDL_JoystickSetVirtualButton(pad, 1, 1);
    Frame();
    EXPECT_EQ(Text("gamepad_get_mapping", {4}), "no mapping");
    EXPECT_EQ(Number("gamepad_button_count", {4}), 3);
    EXPECT_EQ(Number("gamepad_hat_value", {4, 0}), SDL_HAT_RIGHT);
    EXPECT_EQ(Number("gamepad_button_check", {4, 1}), 1);
}

TEST_F(GamepadDevices, APadPluggedInAfterAnUnpluggedOneTakesItsFreedSlot)
{
    SDL_Joystick* first = AttachConversionBox();
    SDL_Joystick* second = AttachConversionBox();
    Frame();
    Frame();
    EXPECT_EQ(Events(), (std::vector<PadEvent>{{"gamepad discovered", 4}, {"gamepad discovered", 5}}));
    // Removing the second pad leaves a gap at 5 while 4 stays in use. The next pad must fill 5 and
    // not move on to 6.
    Detach(second);
    Frame();
    EXPECT_EQ(Events(), (std::vector<PadEvent>{{"gamepad lost", 5}}));
    AttachConversionBox();
    Frame();
    Frame();
    EXPECT_EQ(Events(), (std::vector<PadEvent>{{"gamepad discovered", 5}}));
    EXPECT_EQ(Number("gamepad_is_connected", {4}), 1);
    (void)first;
}

TEST_F(GamepadDevices, WithoutDirectInputOnlyTheControllerSlotsExist)
{
    EXPECT_EQ(Number("gamepad_get_device_count", {}), 12);
    // The flag is changed between IO_Shutdown and IO_Init so that input starts anew with it, with
    // the window closed first and made again last. The slots from 4 up are then gone: 12 - 8 = 4.
    DestroyMainWindow();
    IO_Shutdown();
    Startup.directInput = false;
    IO_Init();
    CreateMainWindow(kWidth, kHeight);
    EXPECT_EQ(Number("gamepad_get_device_count", {}), 4);
    EXPECT_EQ(Text("gamepad_get_guid", {4}), "device index out of range");
}

// Once input is shut down the slot table is empty: an update reads no pad (the freed pads' addresses
// stayed in the emptied table's storage).
TEST_F(GamepadDevices, AnUpdateAfterShutdownReadsNoPad)
{
    AttachController();
    Frame();
    IO_Shutdown();
    Gamepads_Update();
    EXPECT_EQ(Gamepads_Count(), 0);
    // TearDown still runs a Frame, so input is started again before the test ends.
    IO_Init();
}

TEST_F(GamepadDevices, SettersRefuseValuesOutsideZeroToOne)
{
    const std::string errors = ErrorsOf([] { Call("gamepad_set_axis_deadzone", {0, 1.5}); });
    EXPECT_NE(errors.find("Axis dead zone is outside the accepted range"), std::string::npos);
    // 1.5 must be refused, not clamped to 1, so the dead zone stays at 0.
    EXPECT_EQ(Number("gamepad_get_axis_deadzone", {0}), 0);
    Call("gamepad_set_button_threshold", {0, 0.25});
    // 0.25 is exact in binary, so it compares without a tolerance.
    EXPECT_EQ(Number("gamepad_get_button_threshold", {0}), 0.25);
}

}  // namespace
