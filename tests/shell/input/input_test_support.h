// A fresh input state for each test: every published, pending, pointer and window-layer byte
// zero, window points taken into the GUI unchanged, the frame file closed, and IO_Init run with
// the "-record"/"-playback" settings given.
#pragma once

#include "core/runtime/startup_settings.h"
#include "draw/frame/room_draw.h"
#include "platform/window/window_device_state.h"
#include "shell/input/input_state.h"
#include "shell/input/pointer_table.h"
#include "shell/input/win_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

// The A key, as the window layer numbers it.
inline constexpr int kKeyA = 65;

// The three published bytes of one key or button.
struct Edges {
    bool down, pressed, released;
    bool operator==(const Edges&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Edges& e)
{
    return out << "{down " << e.down << ", pressed " << e.pressed << ", released " << e.released << "}";
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { StartInput(false, false, ""); }
    void TearDown() override { IO_Shutdown(); }

    static void StartInput(bool record, bool playback, const std::string& path)
    {
        IO_Shutdown();
        WinInput_Update();  // the process's one seeding merge, so no test depends on running first
        PublishedInput = InputState{};
        PendingWindowInput = PendingInput{};
        std::memset(PointerTable, 0, sizeof PointerTable);
        for (int key = 0; key < kKeyCount; ++key) WindowDevices_SetKeyDown(key, false);
        WindowDevices_SetCursorPosition({});
        // A frame an earlier test drew leaves its GUI scale in the matrix the pointers go through.
        constexpr float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(GUI_InverseMatrix, identity, sizeof GUI_InverseMatrix);
        Startup.inputRecording = record;
        Startup.inputPlayback = playback;
        Startup.inputFile = path;
        IO_Init();
    }

    static Edges KeyEdges(int key) { return {IO_KeyDown(key), IO_KeyPressed(key), IO_KeyReleased(key)}; }
    static Edges ButtonEdges(int button, int device)
    {
        return {IO_ButtonDown(button, device), IO_ButtonPressed(button, device), IO_ButtonReleased(button, device)};
    }
};
