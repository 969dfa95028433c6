#include "shell/input/input_state.h"

#include "core/consoles/console.h"
#include "core/runtime/startup_settings.h"
#include "gfx/device/window_pointers.h"
#include "io/files/file_open.h"
#include "shell/input/gamepad_devices.h"
#include "shell/input/input_recording.h"
#include "shell/input/input_replay.h"
#include "shell/input/pointer_table.h"
#include "shell/input/virtual_keys.h"
#include "shell/input/win_input.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

enum class FrameFileMode { None, Record, Playback };

FrameFileMode frameFileMode = FrameFileMode::None;
std::FILE* frameFile = nullptr;

void CloseFrameFile()
{
    if (frameFile) std::fclose(frameFile);
    frameFile = nullptr;
}

// Playback wins when both switches were given: the game plays the file and records nothing.
void OpenFrameFile()
{
    frameFileMode = Startup.inputPlayback    ? FrameFileMode::Playback
                    : Startup.inputRecording ? FrameFileMode::Record
                                             : FrameFileMode::None;
    CloseFrameFile();
    if (frameFileMode == FrameFileMode::None || Startup.inputFile.empty()) return;
    // A folder opens for reading but yields no record, so it is refused as a file that cannot be opened.
    std::error_code error;
    const bool folder = std::filesystem::is_directory(Startup.inputFile, error);
    frameFile = folder ? nullptr
                       : FOpenUTF8(Startup.inputFile.c_str(), frameFileMode == FrameFileMode::Playback ? "rb" : "w+b");
    if (frameFile) {
        std::setvbuf(frameFile, nullptr, _IONBF, 0);
    } else if (frameFileMode == FrameFileMode::Playback) {
        ErrorConsolePrintf("Input playback file %s cannot be opened; the game runs without playback\n", Startup.inputFile.c_str());
    } else {
        ErrorConsolePrintf("Input recording file %s cannot be opened; the game runs without recording\n", Startup.inputFile.c_str());
    }
}

void ClearPublishedEdges()
{
    InputState& published = PublishedInput;
    std::memset(published.keyPressed, 0, sizeof published.keyPressed);
    std::memset(published.keyReleased, 0, sizeof published.keyReleased);
    std::memset(published.buttonPressed, 0, sizeof published.buttonPressed);
    std::memset(published.buttonReleased, 0, sizeof published.buttonReleased);
    std::memset(published.wheelUp, 0, sizeof published.wheelUp);
    std::memset(published.wheelDown, 0, sizeof published.wheelDown);
}

// The record keeps the mouse as its client-area position only; pointer device 0 and the pointer
// table's mouse slot take it from there, as a live frame publishes them.
void PublishRecordedMouse()
{
    PublishedInput.pointerX[0] = PointerTable[0].x = PublishedInput.mouseClientX;
    PublishedInput.pointerY[0] = PointerTable[0].y = PublishedInput.mouseClientY;
}

// A refused record ends the playback: the state stays as the last whole record left it.
void PlayBackOneFrame()
{
    if (!frameFile) return;
    switch (InputFrame_Read(frameFile, PublishedInput)) {
    case InputFrameRead::Frame:
        PublishRecordedMouse();
        return;
    case InputFrameRead::End:
        return;
    case InputFrameRead::Truncated:
        ErrorConsolePrintf("Input playback file %s ends inside a frame; playback stops\n", Startup.inputFile.c_str());
        break;
    case InputFrameRead::Corrupt:
        ErrorConsolePrintf("Input playback file %s holds a damaged frame; playback stops\n", Startup.inputFile.c_str());
        break;
    }
    CloseFrameFile();
}

void RecordOneFrame()
{
    if (!frameFile || InputFrame_Write(frameFile, PublishedInput)) return;
    ErrorConsolePrintf("Input recording file %s cannot be written; recording stops\n", Startup.inputFile.c_str());
    CloseFrameFile();
}

// Recording wins when both were started.
void PlayOrRecordReplay()
{
    if (InputReplay_Recording()) {
        InputReplay_RecordFrame();
    } else if (InputReplay_Playing()) {
        InputReplay_PlayFrame();
    }
}

}  // namespace

void IO_Init()
{
    std::memset(PointerSnapshot, 0, sizeof PointerSnapshot);
    IO_Clear();
    IO_ResetKeyMap();
    OpenFrameFile();
    VirtualKeys_Create();
    GR_SetPointerSource(IO_GetPointerX, IO_GetPointerY);
}

void IO_Update()
{
    ++PublishedInput.frameCounter;
    ClearPublishedEdges();
    if (frameFileMode == FrameFileMode::Playback) {
        PlayBackOneFrame();
    } else {
        WinInput_Update();
        Gamepads_Update();
        VirtualKeys_Update();
        PlayOrRecordReplay();
    }
    if (frameFileMode == FrameFileMode::Record) RecordOneFrame();
}

void IO_Shutdown()
{
    Gamepads_Shutdown();
    CloseFrameFile();
    VirtualKeys_Free();
    InputReplay_Reset();
}

bool IO_PlaybackActive() { return frameFileMode == FrameFileMode::Playback; }
