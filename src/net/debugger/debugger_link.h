// The debugger link: a debug server on a local port that one external debugger logs in to, the
// commands it sends, pausing, stepping and the breakpoints it asks for. Nothing listens unless
// start-up was asked for a server ("-debugger"); without one every entry point returns at once.
// The link holds the transport and the dispatch; the commands that read the game, and the VM's
// breakpoints and step position, are services a higher layer installs at start-up. Main thread
// only, except the dialog thread, which serves the link while a modal dialog blocks the main loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CInstance;
class kwServer;
class kwSocket;
class DebugPacketReader;
class DebugReply;

// The placeholder instance the debugger link evaluates expressions on, made on first use.
extern CInstance* DebuggerInstance;

// The debugger has paused the game (frames then run only the debugger tick), or start-up is to
// wait for it to connect.
extern bool DebuggerPaused;
extern bool DebuggerWaiting;

// Set by the debugger's restart command until the restart has been carried out.
extern bool DebuggerRestartRequested;

// What start-up was asked for on the command line.
struct DebuggerRequest {
    bool listen = false;
    std::string address = "127.0.0.1";
    uint32_t port = 0;
    bool wait = false;         // hold the game before its first room until the debugger has set breakpoints or resumed
    bool ping = false;         // announce the runner by datagrams until a debugger logs in
    uint32_t pingPort = 0;
};
DebuggerRequest& Debugger_Request();

// Makes the debug server as asked (nothing when no server was asked for); false when one was asked
// for and could not be made, or the game data disables debugging. Prints the listening line.
bool Debugger_Start(bool debuggingDisabled);
// Destroys the server, its debugger's connection and the ping; the link is as before the start.
void Debugger_Shutdown();
bool Debugger_HasServer();
// The debug server, for those who wait on its sockets (null without one).
kwServer* Debugger_Server();
// The port the server listens on (0 without one).
uint32_t Debugger_Port();
// The login's fourth word the server requires. Taken from ZOROVE_DEBUGGER_TOKEN (hexadecimal) or
// drawn at random by Debugger_Start; tests may set it.
uint32_t Debugger_Token();
void Debugger_SetToken(uint32_t token);

bool Debugger_IsConnected();
void Debugger_SetConnected(bool connected);
void Debugger_SetPaused(bool paused);

// Around a modal dialog, which blocks the main loop: the debugger is served from a thread (not
// for a dialog inside a packet's command: the link is busy with that packet).
void Debugger_StartDialogThread();
void Debugger_StopDialogThread();
bool Debugger_InDialogThread();

// Once per frame (and while waiting for the debugger): serves the debug server, the ping and the kill.
void Debugger_Tick();
void Debugger_HandleRestart();
// From a long run of the VM: serves the link (breakpoints disarmed meanwhile) when it has not been
// served for half a second. Runs no frame. Inside a packet's command it does nothing.
void Debugger_KeepAlive();
void Debugger_RoomChanged(const char* from, const char* to);
// Holds the game where the VM reached a breakpoint: 1 when the debugger asked for a step, 0 when
// it resumed (or the application is quitting). Inside a packet's command, whose reply the
// debugger waits for, it holds nothing and answers 0 at once.
int32_t Debugger_BreakLoop();
// The debugger asked to quit the game.
bool Debugger_KillRequested();
// A script error's report while a debugger is connected: it becomes the pending error the next
// game-state reply carries, and the game is held in the break loop until the debugger resumes it.
// False, with nothing done, when no debugger is connected.
bool Debugger_ShowError(const char* text);
// The pending error's text (empty when none), cleared.
std::string Debugger_TakePendingError();

// The output text the status and game-state replies carry: a text that would take it past 32766
// characters is dropped whole.
void DebugOutputAppend(const char* text);
// The text so far, emptied.
std::string DebugOutputTake();

// The fps_real samples the tick took while the game ran since they were last taken: the first 128
// of them, and the sum and count of all.
struct DebuggerFrameSamples {
    std::vector<float> values;
    double sum = 0;
    int32_t count = 0;
};
DebuggerFrameSamples Debugger_TakeFrameSamples();

// The step state the VM tests before each instruction while stepMode is 0 or more.
struct DebuggerStepState {
    int32_t mode = -1;  // -1 none, 0 into, 1 over, 2 out
    int32_t line = -1;
    const void* code = nullptr;  // the source text of the code where the step began
    int32_t depth = 0;
};
DebuggerStepState& Debugger_Step();

// A breakpoint as the debugger asked for it.
struct DebuggerBreakpointRequest {
    uint64_t address = 0;
    bool set = false;
    std::string condition;
};

// What higher layers give the link at start-up; any left null is skipped.
struct DebuggerServices {
    // One read or game command (1, 2, 7, 8, 10-14, 16-18, 21): reads its data from `in` (at offset
    // 16 of the packet) and writes its reply data into `out` after the header.
    void (*command)(uint32_t command, DebugPacketReader& in, DebugReply& out) = nullptr;
    // The current script position for a step: false when no script frame is running.
    bool (*stepPosition)(int32_t* line, const void** code, int32_t* depth) = nullptr;
    // The VM's breakpoint table.
    void (*setBreakpoint)(const DebuggerBreakpointRequest& request) = nullptr;
    void (*clearBreakpoints)() = nullptr;
    void (*armBreakpoints)() = nullptr;
    void (*disarmBreakpoints)() = nullptr;
    // The restart the debugger asked for.
    void (*restartGame)() = nullptr;
    // The frame driver's frame wait, the profiler and the window, as the link changes them.
    void (*setFrameWait)(bool on) = nullptr;
    void (*setProfilerPaused)(bool paused) = nullptr;
    void (*setProfiling)(bool on) = nullptr;
    void (*raiseWindow)() = nullptr;
    // The id of the instance under the mouse once the left button went down (-1 for none), or no
    // change while it was not pressed anew.
    void (*pickInstanceUnderMouse)(int32_t* mouseInstance) = nullptr;
    // Window messages, from the break loop; true once the application was asked to quit.
    bool (*pumpMessages)() = nullptr;
    // The wait for the debugger ended: the game goes on to its first room.
    void (*waitEnded)() = nullptr;
    // A debugger logged in or left.
    void (*connectionChanged)(bool connected) = nullptr;
    // fps_real, which the tick samples while the game runs.
    float (*frameRate)() = nullptr;
    // The debugger's quit: the game ends after the current frame.
    void (*quitGame)() = nullptr;
};
DebuggerServices& Debugger_Services();

// What the link's own commands change (debugger_commands.cpp).
void Debugger_NoteBreakpointsReceived();
void Debugger_RequestKill();
int32_t Debugger_MouseInstance();
// Restart: breakpoints disarmed until the next room, the game restarted (from the dialog thread,
// once the dialog returns), and resumed.
void Debugger_RequestRestart();

// Commands of a debugger packet: the packet whole (header included) and the reply it asks for,
// written to `reply` (empty when the command has none).
void ProcessDebugPacket(std::vector<uint8_t>& reply, const uint8_t* packet, uint32_t length);

// The commands the link itself knows.
enum DebuggerCommand : uint32_t {
    DebugCommand_Status = 1,
    DebugCommand_GameData = 2,
    DebugCommand_Pause = 3,
    DebugCommand_Resume = 4,
    DebugCommand_Step = 6,
    DebugCommand_Breakpoints = 9,
    DebugCommand_Restart = 14,
    DebugCommand_MouseInstance = 15,
    DebugCommand_Batch = 19,
    DebugCommand_Quit = 20,
    DebugCommand_SideFile = 21,
};
