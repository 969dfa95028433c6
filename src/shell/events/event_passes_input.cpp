// The keyboard, legacy joystick and mouse passes.
#include "core/data_image/game_header.h"
#include "core/runtime/startup_settings.h"
#include "draw/frame/room_draw.h"
#include "draw/views/room_mouse.h"
#include "platform/window/joystick.h"
#include "script/instances/instance.h"
#include "shell/events/event_dispatch.h"
#include "shell/events/event_passes.h"
#include "shell/events/event_receivers.h"
#include "shell/input/gamepad_devices.h"
#include "shell/input/gestures.h"
#include "shell/input/input_state.h"

float MouseRoomX = 0;
float MouseRoomY = 0;
float MouseRoomXPrevious = 0;
float MouseRoomYPrevious = 0;

namespace {

// Key subtypes 0 and 1 mean no key and any key, and KeyboardPass sends them on its own, so the
// scan starts above them.
constexpr int kFirstKey = 8;
constexpr uint32_t kJoystickPresent[2] = {0x1, 0x2};
constexpr uint32_t kJoystickRedetect = 0x10000;
constexpr int32_t kJoystickBase[2] = {16, 31};
// From 20000 to 44000 inclusive an axis counts as centred and sends nothing.
constexpr uint32_t kAxisLow = 20000;
constexpr uint32_t kAxisHigh = 44000;
constexpr int32_t kMouseEnter = 10;
constexpr int32_t kMouseLeave = 11;
// The low two bits of mouseOverState say whether the mouse is over the instance now (1) or not
// (2); the two above them say which of those bits changed. Entering needs "over" both set and
// changed, and leaving needs the same of "not over".
constexpr uint16_t kEntered = 0x4 | 0x1;
constexpr uint16_t kLeft = 0x8 | 0x2;

// Starts with the redetect bit set, so the first JoystickPass that gets past its early return
// looks for the sticks.
uint32_t joystickState = kJoystickRedetect;
// Whether any object has a joystick event at all; worked out once per process.
int joystickEventsKnown = -1;

bool AnyJoystickEvents()
{
    if (joystickEventsKnown < 0) {
        size_t count = 0;
        // The four subtypes left out are ones JoystickEvents never sends: base + 4 for each stick,
        // and 29 and 30, which lie between the two sticks' ranges.
        for (int32_t subtype = 16; subtype <= 43; ++subtype)
            if (subtype != 20 && subtype != 29 && subtype != 30 && subtype != 35)
                count += ObjectLists_Get(EventType_Mouse, subtype).size();
        joystickEventsKnown = count > 0;
    }
    return joystickEventsKnown > 0;
}

void DetectJoysticks()
{
    // Clearing the present bits first lets an unplugged stick drop out, and clearing the redetect
    // bit keeps the search from running every frame.
    joystickState &= ~(kJoystickPresent[0] | kJoystickPresent[1] | kJoystickRedetect);
    JoystickPosition position;
    for (int id = 0; id < 2; ++id)
        if (Joystick_GetPosition(id, &position)) joystickState |= kJoystickPresent[id];
}

void JoystickEvents(int id)
{
    JoystickPosition position;
    // A stick that stops answering sends nothing but keeps its present bit, so it is asked again
    // next frame.
    if (!Joystick_GetPosition(id, &position)) return;
    const int32_t base = kJoystickBase[id];
    if (position.x < kAxisLow) MouseGlobalEventPass(base);
    if (position.x > kAxisHigh) MouseGlobalEventPass(base + 1);
    if (position.y < kAxisLow) MouseGlobalEventPass(base + 2);
    if (position.y > kAxisHigh) MouseGlobalEventPass(base + 3);
    // Bit 0 is button 1, which the first stick sends as 21 and the second as 36.
    for (int32_t button = 1; button <= 8; ++button)
        if (position.buttons & (1u << (button - 1))) MouseGlobalEventPass(base + 4 + button);
}

void HeldButtons()
{
    bool any = false;
    for (int32_t button = 1; button <= 3; ++button) {
        // A press counts as held, so a click that begins and ends within one frame still gets its
        // held event. Button 2 sends subtype 1 to the instances under the mouse and 51 to all
        // receivers.
        if (!IO_ButtonDown(button, 0) && !IO_ButtonPressed(button, 0)) continue;
        any = true;
        MouseInstanceEventPass(button - 1);
        MouseGlobalEventPass(49 + button);
    }
    if (!any) MouseInstanceEventPass(3);
}

void PressedButtons()
{
    for (int32_t button = 1; button <= 3; ++button) {
        if (!IO_ButtonPressed(button, 0)) continue;
        // Button 1 sends 4 to the instances under the mouse, then 12 and 53 regardless of
        // position. 12 is the same for every button, so two buttons pressed in one frame send it
        // twice.
        MouseInstanceEventPass(3 + button);
        MouseGlobalEventPass(12);
        MouseGlobalEventPass(52 + button);
    }
}

void ReleasedButtons()
{
    for (int32_t button = 1; button <= 3; ++button) {
        if (!IO_ButtonReleased(button, 0)) continue;
        MouseInstanceEventPass(6 + button);
        MouseGlobalEventPass(13);
        MouseGlobalEventPass(55 + button);
    }
}

// Each instance of an object with an enter or leave event is tested once per frame, even when its
// object has both.
void UpdateMouseOver()
{
    const int64_t serial = EventPass_Begin();
    auto test = [&](CInstance* instance) {
        // An instance whose object has both events is met twice. A second test would compare the
        // new state with itself, find no change and lose the enter or leave.
        if (instance->creationPassStamp == serial) return;
        instance->creationPassStamp = serial;
        const uint16_t now = instance->CollidePoint(MouseRoomX, MouseRoomY, true) ? 1 : 2;
        // From not over (2) to over (1), the changed bits are 2 ^ 1 = 3 and the state becomes 3 <<
        // 2 | 1 = 13, which contains kEntered. If the mouse stays over, the state is just 1 and no
        // event follows.
        instance->mouseOverState = uint16_t(((instance->mouseOverState & 3) ^ now) << 2 | now);
    };
    ForEachReceiver(EventType_Mouse, kMouseEnter, serial, test);
    ForEachReceiver(EventType_Mouse, kMouseLeave, serial, test);
}

void EnterAndLeave()
{
    // Every state is settled before the first event runs, so an enter event that moves instances
    // cannot change who enters or leaves this frame.
    UpdateMouseOver();
    int64_t serial = EventPass_Begin();
    ForEachReceiver(EventType_Mouse, kMouseEnter, serial, [](CInstance* instance) {
        if ((instance->mouseOverState & kEntered) == kEntered)
            PerformEventSafe(instance, instance, EventType_Mouse, kMouseEnter);
    });
    serial = EventPass_Begin();
    ForEachReceiver(EventType_Mouse, kMouseLeave, serial, [](CInstance* instance) {
        if ((instance->mouseOverState & kLeft) == kLeft) PerformEventSafe(instance, instance, EventType_Mouse, kMouseLeave);
    });
}

}  // namespace

void KeyEventPass(int32_t type, int32_t key) { EventPass_Receivers(type, key); }

void KeyboardPass()
{
    bool held = false, pressed = false, released = false;
    for (int32_t key = kFirstKey; key < kKeyCount; ++key) {
        // As with mouse buttons, a key pressed and released within one frame still gets its held
        // event, ahead of the press and the release.
        if (IO_KeyDown(key) || IO_KeyPressed(key)) {
            KeyEventPass(EventType_Keyboard, key);
            held = true;
        }
        if (IO_KeyPressed(key)) {
            KeyEventPass(EventType_KeyPress, key);
            pressed = true;
        }
        if (IO_KeyReleased(key)) {
            KeyEventPass(EventType_KeyRelease, key);
            released = true;
        }
    }
    // One of the two summary subtypes goes out each frame for each kind: 1 when the loop found a
    // key or the published flag is set, otherwise 0.
    KeyEventPass(EventType_Keyboard, held || PublishedInput.anyKeyDown ? 1 : 0);
    KeyEventPass(EventType_KeyPress, pressed || PublishedInput.anyKeyPressed ? 1 : 0);
    KeyEventPass(EventType_KeyRelease, released || PublishedInput.anyKeyReleased ? 1 : 0);
}

void JoystickPass()
{
    if (!Startup.directInput || !AnyJoystickEvents()) return;
    if (joystickState & kJoystickRedetect) DetectJoysticks();
    for (int id = 0; id < 2; ++id)
        if (joystickState & kJoystickPresent[id]) JoystickEvents(id);
}

// Does nothing until the joystick events have been counted and some found. Before that the
// redetect bit is still set, so JoystickPass will search anyway.
void JoystickRedetect()
{
    if (joystickEventsKnown > 0) DetectJoysticks();
}

// The hit test comes just before each instance's event, so an event that moves a later instance
// can decide whether that one is reached.
void MouseInstanceEventPass(int32_t subtype)
{
    int64_t serial = EventPass_Begin();
    ForEachReceiver(EventType_Mouse, subtype, serial, [&](CInstance* instance) {
        if (instance->CollidePoint(MouseRoomX, MouseRoomY, true))
            PerformEventSafe(instance, instance, EventType_Mouse, subtype);
    });
}

void MouseGlobalEventPass(int32_t subtype) { EventPass_Receivers(EventType_Mouse, subtype); }

void MousePass()
{
    if (!WindowVisible) return;
    Gesture_Update();
    // The old position must be saved before the new one is read, or both would be equal and the
    // mouse would seem never to move.
    MouseRoomXPrevious = MouseRoomX;
    MouseRoomYPrevious = MouseRoomY;
    MouseRoomX = GR_GetMouseRoomX(0);
    MouseRoomY = GR_GetMouseRoomY(0);
    // Held events come before pressed ones in one runtime mode and after them in the other;
    // exactly one of the two calls runs.
    if (!NewRuntime) HeldButtons();
    PressedButtons();
    if (NewRuntime) HeldButtons();
    ReleasedButtons();
    EnterAndLeave();
    if (IO_WheelUp(0)) MouseGlobalEventPass(60);
    if (IO_WheelDown(0)) MouseGlobalEventPass(61);
}
