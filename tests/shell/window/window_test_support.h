// A real main window under SDL's offscreen driver for each test, and SDL events pushed into it:
// what the player's keyboard, mouse and touch screen would send, run through the window layer,
// the window procedure and the per-tick input update.
#pragma once

#include "shell/input/input_test_support.h"

#include "core/data_image/game_header.h"
#include "core/runtime/main_window_state.h"
#include "core/runtime/message_pump.h"
#include "core/runtime/startup_settings.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/window_display.h"
#include "io/os/pause_event.h"
#include "platform/window/sdl_gl_window_sdl.h"
#include "platform/window/window.h"
#include "shell/startup/options.h"
#include "shell/window/main_window.h"

#include <SDL.h>

// The helpers only queue SDL events; nothing reaches the game's state until PumpMessages or Frame
// runs. Apart from Quit, each event names the current main window, so that window must exist when
// the helper is called.
class WindowTest : public InputTest {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    void SetUp() override
    {
        // These globals outlive a test, so they are reset each time, and before the window is
        // made, since the header's flags decide its frame.
        InputTest::SetUp();
        GameHeader_Reset();
        Options_SetDefaults();
        WindowDisplay = WindowDisplayState{};
        GR_Display.countdown = 0;
        Startup.running = true;
        Startup.quitSeen = false;
        CreateMainWindow(kWidth, kHeight);
        // A fatal failure here makes GoogleTest skip the test's body, but TearDown still runs.
        ASSERT_NE(MainWindow.handle, nullptr);
        // The graphics device's first present shows the window; the size message that brings
        // is the one a new window gets.
        PlatformWindow_Show(MainWindow.handle);
        // Drops what creating and showing the window queued in SDL, so a test pumps its own events
        // and not those.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        PumpMessages();
    }

    void TearDown() override
    {
        DestroyMainWindow();
        PumpMessages();  // takes the quit the destroyed window posted
        InputTest::TearDown();
    }

    // Looked up on each call, as a test may destroy the window and make another with a different
    // id.
    static uint32_t WindowId()
    {
        return SDL_GetWindowID(SdlGlWindow_SdlWindow(PlatformWindow_GlWindow(MainWindow.handle)));
    }

    // Pumps what the window received, then publishes it as one tick does.
    static void Frame()
    {
        PumpMessages();
        IO_Update();
    }

    // SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a negative
    // number on error. A failed assertion leaves only this function: the test is marked failed but
    // runs on.
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    static void Key(SDL_Scancode scancode, bool down, bool repeat = false, SDL_Keycode keycode = SDLK_UNKNOWN)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = WindowId();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        // Without a keycode the current layout supplies it from the scancode; pass one to imitate
        // a key that another layout maps differently.
        event.key.keysym.sym = keycode == SDLK_UNKNOWN ? SDL_GetKeyFromScancode(scancode) : keycode;
        Push(event);
    }

    // Both events are queued before any pump, so a single Frame sees the key go down and up and
    // must still report the press.
    static void Stroke(SDL_Scancode scancode)
    {
        Key(scancode, true);
        Key(scancode, false);
    }

    static void Text(const char* utf8)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = WindowId();
        // SDL's buffer is fixed and the copy is cut to fit with its terminator, so long text needs
        // several calls. No key events go with it.
        SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
        Push(event);
    }

    static void Button(uint8_t sdlButton, bool down, int x = 0, int y = 0)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = WindowId();
        event.button.button = sdlButton;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        Push(event);
    }

    // Only the position is set; the relative movement stays zero.
    static void Motion(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = WindowId();
        event.motion.x = x;
        event.motion.y = y;
        Push(event);
    }

    // Only the precise amounts are filled in and the whole-number ones stay zero. Flipping changes
    // the direction field, not the sign of the amounts.
    static void Wheel(float preciseY, bool flipped = false, float preciseX = 0.0f)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = WindowId();
        event.wheel.preciseY = preciseY;
        event.wheel.preciseX = preciseX;
        event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        Push(event);
    }

    // The two data values are the width and height for size events. The event merely reports them:
    // the real window keeps its size.
    static void WindowEvent(uint8_t kind, int data1 = 0, int data2 = 0)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = WindowId();
        event.window.event = kind;
        event.window.data1 = data1;
        event.window.data2 = data2;
        Push(event);
    }

    // SDL gives touch positions as fractions of the window, so x = 0.5 is pixel 160 of the 320
    // here. All fingers share one touch device and differ by their finger id alone.
    static void Finger(uint32_t type, SDL_FingerID finger, float x, float y)
    {
        SDL_Event event{};
        event.type = type;
        event.tfinger.touchId = 7;
        event.tfinger.fingerId = finger;
        event.tfinger.x = x;
        event.tfinger.y = y;
        event.tfinger.windowID = WindowId();
        Push(event);
    }

    static void Quit()
    {
        SDL_Event event{};
        event.type = SDL_QUIT;
        Push(event);
    }
};
