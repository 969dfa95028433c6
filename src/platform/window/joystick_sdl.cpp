/*
 * Each query polls SDL afresh, starting its joystick subsystem on first use and keeping opened
 * handles in a table between calls. When a query returns false, the caller's position is left
 * unwritten.
 */
#include "platform/window/joystick.h"

#include <SDL.h>

#include <algorithm>

namespace {

constexpr int kLegacyJoysticks = 2;
constexpr int kLegacyButtons = 32;

SDL_Joystick* opened[kLegacyJoysticks] = {};

bool LegacyJoysticksReady()
{
    // Tried once per process: after a failed start every later query returns false.
    static const bool ready = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return ready;
}

// SDL's axes run from -32768 to 32767.
uint32_t LegacyAxis(Sint16 value) { return uint32_t(int32_t(value) + 32768); }

SDL_Joystick* Open(int id)
{
    // A detached device's handle is closed and its slot overwritten, so no closed handle stays
    // behind.
    if (opened[id] != nullptr && SDL_JoystickGetAttached(opened[id])) return opened[id];
    if (opened[id] != nullptr) SDL_JoystickClose(opened[id]);
    opened[id] = id < SDL_NumJoysticks() ? SDL_JoystickOpen(id) : nullptr;
    return opened[id];
}

}  // namespace

bool Joystick_GetPosition(int id, JoystickPosition* position)
{
    if (id < 0 || id >= kLegacyJoysticks || !LegacyJoysticksReady()) return false;
    SDL_JoystickUpdate();
    SDL_Joystick* joystick = Open(id);
    if (joystick == nullptr) return false;
    position->x = LegacyAxis(SDL_JoystickGetAxis(joystick, 0));
    position->y = LegacyAxis(SDL_JoystickGetAxis(joystick, 1));
    position->buttons = 0;
    // The cap keeps the shift below within 32 bits.
    int buttons = std::min(SDL_JoystickNumButtons(joystick), kLegacyButtons);
    for (int b = 0; b < buttons; ++b)
        if (SDL_JoystickGetButton(joystick, b)) position->buttons |= 1u << b;
    return true;
}
