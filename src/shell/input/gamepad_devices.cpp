/*
 * Owns the pads of both back ends and keeps the slot table that points to them. Startup loads the
 * controllers, creates the raw pads, then opens the joysticks and fills the slots;
 * DInput_CreatePads must come before DInput_Init. Each tick Gamepads_Update polls the joysticks
 * and then the controllers, writing into the pads, while the rescans handle devices that come and
 * go. A pad whose connection changes calls back into Gamepads_PostConnection, which looks up its
 * slot and posts the event.
 */
#include "shell/input/gamepad_devices.h"

#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/runtime/main_window_state.h"
#include "core/runtime/startup_settings.h"
#include "io/async/async_requests.h"
#include "platform/window/gamepads.h"
#include "shell/input/gamepad_device.h"
#include "stdlib/containers/ds_map_producers.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSystemEvent = 75;
constexpr uint64_t kOptionFlag_Gamepads = 0x4;
constexpr int kControllerButtons = 16;
constexpr int kControllerAxes = 4;
constexpr int kRawPadButtons = 128;
constexpr int kRawPadAxes = 40;
constexpr int kDeviceListLimit = 64;
constexpr uint32_t kInputLost = 0x8007001E;

// One raw device: the platform joystick, its identity and the pad it fills (or none).
struct RawDevice {
    int32_t instanceId = -1;
    uint8_t productGuid[16] = {};
    std::string name;
    // Opened by SetUp and closed only by Release; dropping an entry does not close it.
    PlatformJoystick* joystick = nullptr;
    // Borrowed from rawPads, and null when no pad was free.
    GamepadDevice* pad = nullptr;
};

bool controllersLoaded = false;
// Does not own the pads: controllerPads and rawPads do. Entries can be null after the table has
// been grown.
std::vector<GamepadDevice*> Slots;
std::unique_ptr<GamepadDevice> controllerPads[kControllerPads];
std::vector<std::unique_ptr<GamepadDevice>> rawPads;  // in slot order
std::vector<GamepadDevice*> freePads;                 // the top is the back
std::vector<RawDevice> rawDevices;

bool ControllersRead()
{
    return controllersLoaded && (LoadedGameHeader.optionFlags & kOptionFlag_Gamepads) != 0;
}

// Controller slot j's pad, or null while the pads are shut down or a script has shrunk the slots
// below the controllers' (a cleared slot table still holds the freed pads' addresses).
GamepadDevice* ControllerPad(int j)
{
    return size_t(j) < Slots.size() ? Slots[size_t(j)] : nullptr;
}

const char* ControllerDescription(int subType)
{
    switch (subType) {
    case 1: return "XInput STANDARD GAMEPAD";
    case 2: return "XInput WHEEL";
    case 3: return "XInput ARCADE STICK";
    case 4: return "XInput FLIGHT STICK";
    case 5: return "XInput DANCE PAD";
    case 6: case 7: case 11: return "XInput GUITAR";
    case 8: return "XInput DRUM KIT";
    case 19: return "XInput ARCADE PAD";
    default: return "XInput device";
    }
}

// Every controller reports the standard gamepad sub-type.
constexpr int kControllerSubType = 1;

// A successful read is what counts as plugged in. A pad whose state has not changed is left alone,
// so its description survives a rescan.
void DiscoverControllers()
{
    if (!ControllersRead()) return;
    for (int j = 0; j < kControllerPads; ++j) {
        GamepadDevice* pad = ControllerPad(j);
        if (pad == nullptr) continue;
        ControllerReading reading;
        if (!Controllers_Read(j, &reading)) {
            if (pad->Connected()) pad->SetDescription("");
            pad->SetConnected(false);
        } else if (!pad->Connected()) {
            pad->SetConnected(true);
            pad->SetDescription(ControllerDescription(kControllerSubType));
        }
    }
}

void ReadControllers()
{
    // While the window is inactive, the controller pads keep their last values and no new rumble
    // levels are sent.
    if (!ControllersRead() || MainWindow.handle == nullptr || !PlatformWindow_IsActive(MainWindow.handle)) return;
    for (int j = 0; j < kControllerPads; ++j) {
        GamepadDevice* pad = ControllerPad(j);
        // A loss is noticed here as well as in a rescan, but a new controller is only picked up by
        // DiscoverControllers.
        if (pad == nullptr || !pad->Connected()) continue;
        ControllerReading reading;
        if (!Controllers_Read(j, &reading)) {
            pad->SetDescription("");
            pad->SetConnected(false);
            continue;
        }
        std::vector<float> buttons(kControllerButtons);
        for (int bit = 0; bit < kControllerButtons; ++bit) buttons[size_t(bit)] = (reading.buttons >> bit) & 1 ? 1.0f : 0.0f;
        // The triggers overwrite the on/off values of bits 10 and 11 with analogue ones: a reading
        // of 128 gives 0.5, which just meets the default threshold.
        buttons[10] = float(reading.leftTrigger) / 256.0f;
        buttons[11] = float(reading.rightTrigger) / 256.0f;
        // Dividing by 32768 maps -32768 to exactly -1, while 32767 stays just below 1.
        const std::vector<float> axes = {float(reading.leftX) / 32768.0f, float(reading.leftY) / 32768.0f,
                                         float(reading.rightX) / 32768.0f, float(reading.rightY) / 32768.0f};
        pad->SetValues(buttons, axes);
        // SetVibration has clamped the levels to 0 to 1, so the products fit 16 bits; 0.5 becomes
        // 32767.
        Controllers_SetRumble(j, uint16_t(pad->LeftVibration() * 65535.0f), uint16_t(pad->RightVibration() * 65535.0f));
    }
}

// The device takes the top free pad (none when all are taken), its mapping and description.
void GivePad(RawDevice& device)
{
    if (freePads.empty()) return;
    device.pad = freePads.back();
    freePads.pop_back();
    // The mapping must be assigned first, because its name takes precedence over the device's own
    // in the description.
    device.pad->AssignMappingByGUID(device.productGuid);
    const GamepadMapping* mapping = device.pad->Mapping();
    device.pad->SetDescription(mapping != nullptr ? mapping->name.c_str() : device.name.c_str());
}

bool SetUp(RawDevice& device, const JoystickDeviceInfo& info)
{
    device.instanceId = info.instanceId;
    std::copy(std::begin(info.productGuid), std::end(info.productGuid), device.productGuid);
    device.name = info.name;
    device.joystick = Joystick_Open(info.instanceId);
    // On failure the fields are already filled in, so the callers drop the whole entry.
    return device.joystick != nullptr;
}

std::vector<JoystickDeviceInfo> ListDevices()
{
    std::vector<JoystickDeviceInfo> listed(kDeviceListLimit);
    // The buffer starts at full size for the call to write into and is then cut to the number
    // returned.
    listed.resize(size_t(Joysticks_List(listed.data(), kDeviceListLimit)));
    return listed;
}

void Release(RawDevice& device)
{
    Joystick_Close(device.joystick);
    device.joystick = nullptr;
}

void Gamepads_Init(int rawSlots)
{
    // The table needs its full size before the pads are stored by index: 8 raw slots and 4
    // controller slots make 12.
    Gamepads_SetCount(rawSlots + kControllerPads);
    for (int j = 0; j < kControllerPads; ++j) {
        controllerPads[j] = std::make_unique<GamepadDevice>(kControllerButtons, kControllerAxes);
        Slots[size_t(j)] = controllerPads[j].get();
    }
    if (Startup.directInput) {
        for (RawDevice& device : rawDevices) GivePad(device);
        // Raw pad p always goes to slot 4 + p, whether or not a device has taken it.
        for (size_t p = 0; p < rawPads.size() && int(p) < rawSlots; ++p) Slots[kControllerPads + p] = rawPads[p].get();
    }
    // Comes last because it finds the pads through Slots, and the events it posts look up their
    // slot number there.
    DiscoverControllers();
}

void PollRawDevice(RawDevice& device)
{
    const JoystickCounts counts = Joystick_Counts(device.joystick);
    std::vector<float> axes(size_t(counts.axes)), buttons(size_t(counts.buttons));
    std::vector<uint32_t> hats(size_t(counts.hats));
    if (!Joystick_Read(device.joystick, axes.data(), buttons.data(), hats.data())) {
        // The device stays in rawDevices and is tried again next tick, so a later good read
        // connects the pad again.
        if (device.pad != nullptr) device.pad->SetConnected(false);
        ErrorConsolePrintf("Lost device -> %s - %08x\n", device.name.c_str(), kInputLost);
        return;
    }
    GamepadDevice* pad = device.pad;
    // A device without a pad is still read, but its values go nowhere.
    if (pad == nullptr) return;
    if (const GamepadMapping* mapping = pad->Mapping()) {
        const RawPadValues raw{axes.data(), counts.axes, buttons.data(), counts.buttons, hats.data(), counts.hats};
        std::vector<float> mappedButtons, mappedAxes;
        GamepadMapping_Apply(*mapping, raw, &mappedButtons, &mappedAxes);
        // A mapping decides how many buttons and axes the pad has, so the sizes follow its output
        // and not the hardware's counts. Hats are only an input to the mapping here and are not
        // stored on the pad.
        pad->Resize(int(mappedButtons.size()), int(mappedAxes.size()));
        pad->SetValues(mappedButtons, mappedAxes);
    } else {
        pad->ResizeWithHats(counts.buttons, counts.axes, counts.hats);
        pad->SetValuesWithHats(buttons, axes, hats);
    }
    // Set after the values, so a pad that has just connected already holds this tick's readings.
    pad->SetConnected(true);
}

// The system event's map of a pad's connection change, with the pad's slot or -1.
int32_t ConnectionMap(const GamepadDevice* pad, bool connected)
{
    // The pad is missing from the table when a script has shrunk the slots below it; the event is
    // then still posted, with -1.
    const auto found = std::find(Slots.begin(), Slots.end(), pad);
    const double slot = found != Slots.end() ? double(found - Slots.begin()) : -1.0;
    const DsMapEntry entries[] = {
        {"event_type", 0, connected ? "gamepad discovered" : "gamepad lost"},
        {"pad_index", slot, nullptr},
    };
    return CreateDsMap(entries);
}

}  // namespace

void XInput_Load() { controllersLoaded = Controllers_Start(); }

bool Gamepad_IsSupported() { return controllersLoaded; }

void DInput_CreatePads()
{
    rawPads.clear();
    freePads.clear();
    for (int p = 0; p < kRawPads; ++p) rawPads.push_back(std::make_unique<GamepadDevice>(kRawPadButtons, kRawPadAxes));
    // Filled in reverse so that the back is the first pad: the first device takes slot 4, the next
    // slot 5.
    for (auto it = rawPads.rbegin(); it != rawPads.rend(); ++it) freePads.push_back(it->get());
}

void DInput_Init()
{
    if (!Startup.directInput) {
        // Without the joystick back end only the 4 controller slots exist.
        Gamepads_Init(0);
        return;
    }
    for (const JoystickDeviceInfo& info : ListDevices()) {
        RawDevice device;
        if (SetUp(device, info)) rawDevices.push_back(std::move(device));
    }
    Gamepads_Init(kRawPads);
}

void XInput_Rescan() { DiscoverControllers(); }

void DInput_Rescan()
{
    std::vector<RawDevice> kept;
    const std::vector<JoystickDeviceInfo> listed = ListDevices();
    for (RawDevice& old : rawDevices) {
        // Devices are matched by instance id, so one that stays keeps its open joystick, its pad
        // and thereby its slot.
        const bool stays = std::any_of(listed.begin(), listed.end(), [&](const JoystickDeviceInfo& i) { return i.instanceId == old.instanceId; });
        if (stays) {
            kept.push_back(std::move(old));
            continue;
        }
        if (old.pad != nullptr) {
            old.pad->SetConnected(false);
            old.pad->SetDescription("");
            // The pad goes on top of the free list, so the next new device takes it: if slot 5 is
            // the last one freed, the first joystick added below lands in slot 5.
            freePads.push_back(old.pad);
        }
        Release(old);
    }
    // New devices come after the removals so that they can use the pads just freed.
    for (const JoystickDeviceInfo& info : listed) {
        const bool known = std::any_of(kept.begin(), kept.end(), [&](const RawDevice& d) { return d.instanceId == info.instanceId; });
        RawDevice device;
        // The test for a known device comes first, so a joystick already held is not opened a
        // second time.
        if (known || !SetUp(device, info)) continue;
        GivePad(device);
        kept.push_back(std::move(device));
    }
    rawDevices = std::move(kept);
}

void Gamepads_Update()
{
    // The platform's device state is refreshed before either back end reads from it.
    Gamepads_UpdateDevices();
    if (Startup.directInput)
        for (RawDevice& device : rawDevices) PollRawDevice(device);
    ReadControllers();
}

void Gamepads_AnnounceConnected()
{
    for (const GamepadDevice* pad : Slots)
        if (pad != nullptr && pad->Connected()) PostAsyncAnnouncement(ConnectionMap(pad, true), kSystemEvent);
}

void Gamepads_Shutdown()
{
    // The table is emptied before the pads are freed, so no slot is left pointing to a destroyed
    // pad. Pads are destroyed without posting a loss.
    Slots.clear();
    for (auto& pad : controllerPads) pad.reset();
    freePads.clear();
    rawPads.clear();
    if (!Startup.directInput) return;
    for (RawDevice& device : rawDevices) Release(device);
    rawDevices.clear();
}

int32_t Gamepads_Count() { return int32_t(Slots.size()); }

// A slot inside the range can also be null, so callers have to test the result.
GamepadDevice* Gamepads_Slot(int32_t slot)
{
    return slot >= 0 && size_t(slot) < Slots.size() ? Slots[size_t(slot)] : nullptr;
}

// Shrinking drops the pointers but not the pads, and growing adds null slots instead of bringing
// pads back: going from 12 to 2 and back to 12 leaves slots 2 to 11 null. A negative count is
// taken as 0.
void Gamepads_SetCount(int32_t count)
{
    ErrorConsolePrintf("Attempting to set gamepadcount to %d\n", count);
    if (count != Gamepads_Count()) Slots.resize(size_t(std::max(count, 0)), nullptr);
}

void Gamepads_PostConnection(const GamepadDevice* pad, bool connected)
{
    PostAsyncEvent(ConnectionMap(pad, connected), kSystemEvent);
}

// For controller slots the result is the button's index in the array ReadControllers builds; for
// other slots it is the constant's position in the standard order. 0x8001 gives 12 on slot 0 and 0
// on slot 4. Codes below 0x8000 pass through as plain indices, and other codes above become 0 on a
// controller slot but stay unchanged elsewhere.
int32_t Gamepad_MapButtonConstant(int32_t slot, int32_t code)
{
    constexpr int32_t kFirst = 0x8001;
    constexpr int32_t kLast = 0x8010;
    // The controller's bits for a, b, x, y, the shoulders, the triggers, back, start, the sticks
    // and the d-pad.
    static constexpr int32_t kControllerBits[] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    if (code < 0x8000) return code;
    const bool standard = code >= kFirst && code <= kLast;
    if (slot < kControllerPads) return standard ? kControllerBits[code - kFirst] : 0;
    return standard ? code - kFirst : code;
}

// Works like the button version, but a controller's y axes also carry the negation bit: 0x8012 on
// slot 0 gives 0x8001, which AxisValue reads as axis 1 with its sign flipped, while on slot 4 it
// gives plain 1.
int32_t Gamepad_MapAxisConstant(int32_t slot, int32_t code)
{
    constexpr int32_t kFirst = 0x8011;
    constexpr int32_t kLast = 0x8014;
    // Left x, left y, right x, right y; the controller's y grows upwards, the game's downwards.
    static constexpr int32_t kControllerAxes[] = {0, GamepadCode_Negated | 1, 2, GamepadCode_Negated | 3};
    if (code < 0x8000) return code;
    const bool standard = code >= kFirst && code <= kLast;
    if (slot < kControllerPads) return standard ? kControllerAxes[code - kFirst] : 0;
    return standard ? code - kFirst : code;
}
