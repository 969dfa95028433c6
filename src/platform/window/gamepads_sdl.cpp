/*
 * Keeps two sets of open SDL devices: the controller slots and the raw joysticks callers have
 * opened. Reading a slot that is empty or has lost its controller refreshes all slots, and so does
 * listing the joysticks, which leaves out what the slots hold. Devices are remembered by instance
 * id, because SDL's indices shift as devices come and go. Slots fill only after Controllers_Start
 * has succeeded, and Gamepads_UpdateDevices belongs before the reads, which return the values SDL
 * last took in.
 */
#include "platform/window/gamepads.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

// The counts are taken once, at opening, and bound what Joystick_Read writes, so arrays sized from
// them stay long enough. The id lets Held recognise the device.
struct PlatformJoystick {
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
    JoystickCounts counts;
};

namespace {

// A rumble lasts this long unless it is renewed, so a game that dies mid-rumble stops it soon.
constexpr Uint32 kRumbleMilliseconds = 1000;
// Half the duration, so a steady rumble is sent again well before the motors would run out.
constexpr Uint32 kRumbleRenewal = kRumbleMilliseconds / 2;

// A null controller marks the slot free. The levels and the time are those of the last rumble
// sent, and are reset together with the slot.
struct ControllerSlot {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    uint16_t low = 0;
    uint16_t high = 0;
    Uint32 sentAt = 0;
};

bool controllersStarted = false;
ControllerSlot slots[kControllerSlots];
std::vector<PlatformJoystick*> openJoysticks;

// The shell decides when pads are read (controllers only while the main window is active), so
// SDL must not drop their values while no window of its own has the keyboard focus, which the
// offscreen driver never gives.
void ReadInBackground() { SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1"); }

bool JoysticksReady()
{
    // The comma expression sets the hint before the subsystem starts. The static keeps the first
    // result, so a failed start is not tried again, unlike in Controllers_Start.
    static const bool ready = (ReadInBackground(), SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0);
    return ready;
}

// True for a device in a slot or opened as a raw joystick. A controller opened raw therefore takes
// no slot until it is closed, and is not read in both shapes at once.
bool Held(SDL_JoystickID id)
{
    for (const ControllerSlot& slot : slots)
        if (slot.controller != nullptr && slot.id == id) return true;
    return std::any_of(openJoysticks.begin(), openJoysticks.end(), [id](const PlatformJoystick* j) { return j->id == id; });
}

void DropDetached()
{
    for (ControllerSlot& slot : slots) {
        if (slot.controller == nullptr || SDL_GameControllerGetAttached(slot.controller)) continue;
        SDL_GameControllerClose(slot.controller);
        // Clearing the whole slot also forgets the rumble levels, so the next controller's first
        // rumble counts as a change.
        slot = ControllerSlot{};
    }
}

ControllerSlot* FreeSlot()
{
    for (ControllerSlot& slot : slots)
        if (slot.controller == nullptr) return &slot;
    return nullptr;
}

// Device indices follow the order in which the devices arrived.
void FillFreeSlots()
{
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        // Looked up afresh for each device, since the previous one may have taken the slot. A
        // device that is passed over or fails to open leaves it free for the next.
        ControllerSlot* slot = FreeSlot();
        if (slot == nullptr) return;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (!SDL_IsGameController(index) || id < 0 || Held(id)) continue;
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (controller == nullptr) continue;
        slot->controller = controller;
        slot->id = id;
    }
}

void RefreshControllerSlots()
{
    if (!controllersStarted) return;
    // Dropping comes first, so a slot whose controller has gone can be refilled in the same call.
    DropDetached();
    FillFreeSlots();
}

bool Pressed(SDL_GameController* controller, SDL_GameControllerButton button)
{
    return SDL_GameControllerGetButton(controller, button) != 0;
}

uint16_t ControllerButtons(SDL_GameController* controller)
{
    // The controller's bits 0 to 15; 10 and 11 stay clear, the triggers are read apart.
    static constexpr SDL_GameControllerButton kBits[16] = {
        SDL_CONTROLLER_BUTTON_DPAD_UP,       SDL_CONTROLLER_BUTTON_DPAD_DOWN,     SDL_CONTROLLER_BUTTON_DPAD_LEFT,
        SDL_CONTROLLER_BUTTON_DPAD_RIGHT,    SDL_CONTROLLER_BUTTON_START,         SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_LEFTSTICK,     SDL_CONTROLLER_BUTTON_RIGHTSTICK,    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
        SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID,       SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_A,             SDL_CONTROLLER_BUTTON_B,             SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,
    };
    uint16_t bits = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (kBits[bit] != SDL_CONTROLLER_BUTTON_INVALID && Pressed(controller, kBits[bit])) bits |= uint16_t(1u << bit);
    return bits;
}

// SDL's triggers run 0 to 32767.
uint8_t Trigger(SDL_GameController* controller, SDL_GameControllerAxis axis)
{
    // Negative values are cut to 0, as they would wrap in the unsigned result.
    const int value = std::max<int>(0, SDL_GameControllerGetAxis(controller, axis));
    // Rounds down: 16384 gives 127, and only the full 32767 gives 255. The product stays below
    // 2^24, well within int.
    return uint8_t(value * 255 / 32767);
}

// SDL's y grows downwards; negated in 32 bits, since -(-32768) does not fit 16.
int32_t Upwards(Sint16 value) { return -int32_t(value); }

// Each id goes in low byte first: vendor 0x1234 puts 0x34 in byte 4 and 0x12 in byte 5. SDL
// reports 0 for an id it does not know, so such devices can share a GUID.
void GuidOf(int index, uint8_t guid[16])
{
    std::memset(guid, 0, 16);
    const uint16_t vendor = SDL_JoystickGetDeviceVendor(index);
    const uint16_t product = SDL_JoystickGetDeviceProduct(index);
    guid[0] = 3;
    guid[4] = uint8_t(vendor & 0xFF);
    guid[5] = uint8_t(vendor >> 8);
    guid[8] = uint8_t(product & 0xFF);
    guid[9] = uint8_t(product >> 8);
}

JoystickCounts CountsOf(SDL_Joystick* joystick)
{
    JoystickCounts counts;
    // SDL answers a negative count on failure, which becomes 0. Axes take their share of the limit
    // first, then buttons, then hats: 10 axes and 300 buttons leave 246 buttons and no hats.
    counts.axes = std::clamp(SDL_JoystickNumAxes(joystick), 0, kJoystickObjectLimit);
    counts.buttons = std::clamp(SDL_JoystickNumButtons(joystick), 0, kJoystickObjectLimit - counts.axes);
    counts.hats = std::clamp(SDL_JoystickNumHats(joystick), 0, kJoystickObjectLimit - counts.axes - counts.buttons);
    return counts;
}

}  // namespace

bool Controllers_Start()
{
    if (!controllersStarted) {
        ReadInBackground();
        controllersStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    return controllersStarted;
}

void Gamepads_UpdateDevices()
{
    // Starting SDL's controllers starts its joysticks too, so the separate start is needed only
    // when the controllers are not running.
    if (controllersStarted || JoysticksReady()) SDL_JoystickUpdate();
}

bool Controllers_Read(int slot, ControllerReading* reading)
{
    if (!controllersStarted || slot < 0 || slot >= kControllerSlots) return false;
    // A slot with an attached controller skips the device scan. The refresh fills slots from the
    // lowest, so asking for slot 2 with one controller present fills slot 0 and still returns
    // false.
    if (slots[slot].controller == nullptr || !SDL_GameControllerGetAttached(slots[slot].controller))
        RefreshControllerSlots();
    SDL_GameController* controller = slots[slot].controller;
    if (controller == nullptr) return false;
    reading->buttons = ControllerButtons(controller);
    reading->leftTrigger = Trigger(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    reading->rightTrigger = Trigger(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    reading->leftX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    reading->leftY = Upwards(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    reading->rightX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    reading->rightY = Upwards(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

void Controllers_SetRumble(int slot, uint16_t low, uint16_t high)
{
    if (!controllersStarted || slot < 0 || slot >= kControllerSlots) return;
    ControllerSlot& held = slots[slot];
    if (held.controller == nullptr) return;
    const Uint32 now = SDL_GetTicks();
    const bool changed = low != held.low || high != held.high;
    const bool running = low != 0 || high != 0;
    // Unchanged levels go out again only while a motor runs, so a stop is sent once. With a call
    // every 16 ms, a steady rumble is renewed at 512 ms, the first call past 500. The unsigned
    // difference stays right when SDL's tick count wraps.
    if (!changed && !(running && now - held.sentAt >= kRumbleRenewal)) return;
    // Devices that cannot rumble refuse it; there is nothing to tell the game.
    SDL_GameControllerRumble(held.controller, low, high, kRumbleMilliseconds);
    // Recorded even if the device refused, so a refusing one is not asked on every call.
    held.low = low;
    held.high = high;
    held.sentAt = now;
}

int Joysticks_List(JoystickDeviceInfo* devices, int capacity)
{
    if (!JoysticksReady()) return 0;
    // Controllers get their slots before the rest is listed. Until Controllers_Start succeeds this
    // does nothing, and controllers are listed as raw devices.
    RefreshControllerSlots();
    int listed = 0;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count && listed < capacity; ++index) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        const bool inControllerSlot =
            std::any_of(std::begin(slots), std::end(slots), [id](const ControllerSlot& s) { return s.controller && s.id == id; });
        if (id < 0 || inControllerSlot) continue;
        JoystickDeviceInfo& device = devices[listed++];
        device = JoystickDeviceInfo{};
        device.instanceId = id;
        GuidOf(index, device.productGuid);
        const char* name = SDL_JoystickNameForIndex(index);
        SDL_strlcpy(device.name, name != nullptr ? name : "", sizeof device.name);
    }
    return listed;
}

PlatformJoystick* Joystick_Open(int32_t instanceId)
{
    if (!JoysticksReady()) return nullptr;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        // The index is searched for at each opening, as the one seen while listing may now belong
        // to another device.
        if (SDL_JoystickGetDeviceInstanceID(index) != instanceId) continue;
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        if (joystick == nullptr) return nullptr;
        // Opening a device twice gives two records; SDL counts the opens, so each record needs its
        // own Joystick_Close.
        auto* opened = new PlatformJoystick{joystick, instanceId, CountsOf(joystick)};
        openJoysticks.push_back(opened);
        return opened;
    }
    return nullptr;
}

void Joystick_Close(PlatformJoystick* joystick)
{
    if (joystick == nullptr) return;
    // Once no record holds the id, a controller can take a free slot at the next refresh.
    std::erase(openJoysticks, joystick);
    SDL_JoystickClose(joystick->joystick);
    delete joystick;
}

JoystickCounts Joystick_Counts(const PlatformJoystick* joystick) { return joystick->counts; }

bool Joystick_Read(PlatformJoystick* joystick, float* axes, float* buttons, uint32_t* hats)
{
    SDL_Joystick* device = joystick->joystick;
    // A detached device leaves the arrays untouched; its record still has to be closed.
    if (!SDL_JoystickGetAttached(device)) return false;
    // The clamp matters at the low end, where -32768 / 32767 falls just below -1.
    for (int a = 0; a < joystick->counts.axes; ++a)
        axes[a] = std::clamp(float(SDL_JoystickGetAxis(device, a)) / 32767.0f, -1.0f, 1.0f);
    for (int b = 0; b < joystick->counts.buttons; ++b) buttons[b] = SDL_JoystickGetButton(device, b) ? 1.0f : 0.0f;
    // SDL's hat bits are the runner's: 1 up, 2 right, 4 down, 8 left.
    for (int h = 0; h < joystick->counts.hats; ++h) hats[h] = SDL_JoystickGetHat(device, h);
    return true;
}
