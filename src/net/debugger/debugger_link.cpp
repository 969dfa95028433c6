// The debug server, its one debugger's connection, the ping, the tick, the break loop and the
// dialog thread. The commands are dispatched in debugger_commands.cpp.
#include "net/debugger/debugger_link.h"

#include "core/collections/little_endian.h"
#include "core/consoles/console.h"
#include "net/sockets/framed_packets.h"
#include "net/sockets/kw_server.h"
#include "net/sockets/kw_socket.h"
#include "net/sockets/socket_table.h"
#include "platform/net/net_socket.h"
#include "platform/system/clock.h"
#include "platform/system/critical_section.h"
#include "platform/system/thread.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

CInstance* DebuggerInstance = nullptr;
bool DebuggerPaused = false;
bool DebuggerWaiting = false;
bool DebuggerRestartRequested = false;

namespace {

constexpr int64_t kPingIntervalUs = 500000;
constexpr int64_t kKeepAliveIntervalUs = 500000;
// Sent with sizeof, so the datagram is these eight bytes with no terminating zero.
constexpr char kPingText[] = {'V', 'L', 'S', ':', 'P', 'i', 'n', 'g'};
constexpr size_t kOutputTextLimit = 32766;
constexpr size_t kReplyStartSize = 131072;
// Only the stored values stop at this many; the sum and count in the samples go on, so after 200
// running frames there are 128 values but a count of 200.
constexpr size_t kFrameSampleLimit = 128;

struct LinkState {
    std::unique_ptr<kwServer> server;
    kwSocket* debugger = nullptr;  // the logged-in connection, owned by the server
    bool connected = false;
    bool killRequested = false;
    bool breakpointsReceived = false;
    uint32_t token = 0;
    int32_t mouseInstance = -1;
    // Microsecond time of the last poll begun by the tick, the keep-alive or the break loop; the
    // keep-alive measures its half second from here.
    int64_t lastService = 0;
    std::string pingHost = "127.0.0.1";
    uint32_t pingPort = 0;
    int32_t pingSocket = -1;
    bool pingEnabled = false;
    int64_t lastPing = 0;
    std::vector<uint8_t> reply;
    std::string output;
    std::string pendingError;
    bool restartDeferred = false;
    DebuggerFrameSamples samples;
    // The main thread is inside a packet's command: the debugger waits for its reply.
    bool servingPacket = false;
};

LinkState& Link()
{
    // Never destroyed: the debugger's dialog thread may still use it while the process exits.
    static auto& state = *new LinkState();
    return state;
}

// State of one serving thread, made for a dialog and deleted after the join. The mutex guards
// stop, which the main thread sets and the serving thread reads.
struct DialogThread {
    ThreadRecord record;
    CriticalSection* termMutex = nullptr;
    bool stop = false;
};
// Null unless a serving thread exists; the start returns early on a non-null pointer and the stop
// on a null one.
DialogThread* dialogThread = nullptr;
// True only while the dialog thread is inside its poll. Atomic, because both threads touch it.
std::atomic<bool> servingFromDialog{false};

void DestroyPing()
{
    LinkState& link = Link();
    if (link.pingSocket >= 0) {
        DebugConsolePrintf("DebuggerDestroyIPSocket %d\n", int(link.pingSocket));
        FreeSocketIndex(link.pingSocket);
        link.pingSocket = -1;
    }
    link.pingEnabled = false;
}

// The ping only announces the runner until a debugger logs in, so it ends here. The client is
// stored before the connection is reported.
void OnLoggedIn(kwSocket* client)
{
    LinkState& link = Link();
    DestroyPing();
    link.debugger = client;
    Debugger_SetConnected(true);
}

// Whatever a packet's command runs on the main thread (a watch, a getter, a builtin they call)
// neither serves the link again, which would write over the reply being built, nor holds the
// game, which only a later packet could end.
void OnPacket(kwSocket* client, const uint8_t* bytes, uint32_t length)
{
    LinkState& link = Link();
    // ProcessDebugPacket clears this buffer but keeps its capacity, so the reservation is made
    // once and later replies reuse it.
    if (link.reply.capacity() < kReplyStartSize) link.reply.reserve(kReplyStartSize);
    // A packet served from the dialog thread leaves the flag alone, so it never makes the main
    // thread believe that it is inside a command itself.
    const bool onMain = ThreadIsMain();
    if (onMain) link.servingPacket = true;
    ProcessDebugPacket(link.reply, bytes, length);
    if (onMain) link.servingPacket = false;
    // An empty reply means the command has none, as with pause or step, and nothing is sent.
    if (!link.reply.empty()) client->WriteMessage(link.reply.data(), link.reply.size());
}

// The thread test comes first, so the plain bool is read only by the main thread, which is also
// the one that sets it.
bool ServingPacketOnMain() { return ThreadIsMain() && Link().servingPacket; }

void OnDisconnected(kwSocket* client)
{
    LinkState& link = Link();
    // Another connection's end must not clear the breakpoints or resume a game that the logged-in
    // debugger still holds.
    if (link.debugger != client) return;
    DebuggerServices& services = Debugger_Services();
    if (services.clearBreakpoints != nullptr) services.clearBreakpoints();
    link.debugger = nullptr;
    // A game left paused would have nobody to resume it once its debugger is gone.
    Debugger_SetPaused(false);
    Debugger_SetConnected(false);
}

// The login's fourth word must be this run's token.
bool AcceptLogin(const uint8_t* bytes, uint32_t length)
{
    // The length is tested first, so a short login is refused before bytes 12 to 15 are read.
    return length >= kLoginSize && LittleEndian_Read<uint32_t>(bytes + 12) == Link().token;
}

void InstallHooks()
{
    DebuggerServerHooks& hooks = DebuggerHooks();
    hooks.loggedIn = OnLoggedIn;
    hooks.packet = OnPacket;
    hooks.disconnected = OnDisconnected;
    hooks.acceptLogin = AcceptLogin;
}

// Reads the token as hexadecimal, so "1f" gives 31. The found flag tells a token of 0 from a
// variable that is unset, empty or malformed, for which 0 is returned too.
uint32_t TokenFromEnvironment(bool* found)
{
    const char* text = std::getenv("ZOROVE_DEBUGGER_TOKEN");
    *found = false;
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 16);
    // The whole text must be digits: "12xy" stops at the x and is refused, as is a value that
    // needs more than 32 bits.
    if (end == nullptr || *end != '\0' || value > 0xFFFFFFFFull) return 0;
    *found = true;
    return uint32_t(value);
}

// Parses the dotted IPv4 address of the switch.
bool ParseAddress(const std::string& text, uint8_t address[4])
{
    unsigned parts[4];
    char tail;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) return false;
    for (int i = 0; i < 4; ++i) {
        if (parts[i] > 255) return false;
        address[i] = uint8_t(parts[i]);
    }
    return true;
}

// Failure here is silent and leaves pingEnabled false, so the server runs on without its
// announcement.
void StartPing()
{
    LinkState& link = Link();
    CriticalSectionLock lock(&SocketMutex);
    int32_t slot = AllocSocketSlot();
    if (slot < 0) return;
    auto* socket = new kwSocket(eSocketType_udp);
    socket->Open();
    if (socket->handle == kwSocket::kNoHandle) {
        delete socket;
        // The slot was taken before the socket was opened, so a failed open has to give it back.
        FreeSocketIndex(slot);
        return;
    }
    socket->id = uint32_t(slot);
    SocketSlotAt(slot)->socket = socket;
    link.pingSocket = slot;
    link.pingEnabled = true;
    // Zero lets the first ping go out without waiting an interval from now, provided the clock
    // itself is past one.
    link.lastPing = 0;
}

void Ping()
{
    LinkState& link = Link();
    if (!link.pingEnabled) return;
    int64_t now = MicrosecondClock();
    if (now - link.lastPing <= kPingIntervalUs) return;
    CriticalSectionLock lock(&SocketMutex);
    // Stamped before the send, so a failed send also waits a full interval before the next try.
    link.lastPing = now;
    DebugConsolePrintf("PingIP %s Port:%d\n", link.pingHost.c_str(), int(link.pingPort));
    SocketSlot* slot = SocketSlotAt(link.pingSocket);
    if (slot == nullptr || slot->socket == nullptr) return;
    int64_t sent = slot->socket->SendDatagram(link.pingHost.c_str(), link.pingPort,
                                              reinterpret_cast<const uint8_t*>(kPingText), sizeof kPingText, true);
    DebugConsolePrintf("---sent= %d\n", int(sent));
}

void PollServer()
{
    LinkState& link = Link();
    if (link.server) link.server->Poll();
}

// Polls at least once, even when stop is already set, then looks at stop after every poll. A stop
// request therefore waits for at most the current poll and one sleep.
uint32_t DialogThreadMain(ThreadRecord*)
{
    for (;;) {
        servingFromDialog = true;
        PollServer();
        servingFromDialog = false;
        bool stop;
        {
            // The lock covers only the copy of stop and is released before the sleep, so the
            // stopping thread is not held up for those 16 milliseconds.
            CriticalSectionLock lock(dialogThread->termMutex);
            stop = dialogThread->stop;
        }
        if (stop) return 0;
        SleepMilliseconds(16);
    }
}

}  // namespace

DebuggerRequest& Debugger_Request()
{
    // Never destroyed: the debugger's dialog thread may still use it while the process exits.
    static auto& request = *new DebuggerRequest();
    return request;
}

DebuggerServices& Debugger_Services()
{
    static DebuggerServices services;
    return services;
}

DebuggerStepState& Debugger_Step()
{
    static DebuggerStepState step;
    return step;
}

// Checks the request, settles the token and installs the hooks before the server starts. The
// server moves into the link only after it listens, so a failure on the way leaves the link
// without one and the other entry points idle.
bool Debugger_Start(bool debuggingDisabled)
{
    const DebuggerRequest& request = Debugger_Request();
    // Not being asked for a server counts as success; false is kept for a request that could not
    // be met.
    if (!request.listen) return true;
    if (debuggingDisabled) {
        DebugConsolePrintf("Debugger: disabled by the game data\n");
        return false;
    }
    uint8_t address[4];
    if (!ParseAddress(request.address, address)) {
        DebugConsolePrintf("Debugger: \"%s\" is not an IPv4 address\n", request.address.c_str());
        return false;
    }
    LinkState& link = Link();
    bool fromEnvironment = false;
    link.token = TokenFromEnvironment(&fromEnvironment);
    if (!fromEnvironment) {
        if (!NetRandomBytes(&link.token, sizeof link.token)) {
            DebugConsolePrintf("Debugger: no random source for the login token\n");
            return false;
        }
        // Only a drawn token is printed, since whoever set the environment variable already knows
        // that one.
        DebugConsolePrintf("Debugger token: %08x\n", unsigned(link.token));
    }
    // The hooks go in before the server can take a connection, so no login is judged without the
    // token test.
    InstallHooks();
    auto server = std::make_unique<kwServer>(false);
    server->bindAddress = {address[0], address[1], address[2], address[3]};
    server->useBindAddress = true;
    if (server->Start(eSocketType_tcp, request.port, 1, true) != 0) {
        DebugConsolePrintf("Debugger: cannot listen on %s:%u\n", request.address.c_str(), unsigned(request.port));
        return false;
    }
    link.server = std::move(server);
    if (request.address != "127.0.0.1")
        DebugConsolePrintf("Debugger: listening on %s: whoever reaches this address controls the game\n",
                           request.address.c_str());
    // Prints the port the listener holds, not the one in the request.
    DebugConsolePrintf("Debugger listening on %s:%d\n", request.address.c_str(), int(link.server->listener->port));
    link.pingHost = "127.0.0.1";
    link.pingPort = request.pingPort;
    if (request.ping) StartPing();
    DebuggerWaiting = request.wait;
    return true;
}

// Undoes the start in the reverse direction: the dialog thread first, because it polls the server,
// then the ping, the connections and the server, and last the state a later start would otherwise
// inherit.
void Debugger_Shutdown()
{
    Debugger_StopDialogThread();
    LinkState& link = Link();
    DestroyPing();
    if (link.server) {
        CriticalSectionLock lock(&SocketMutex);
        // Runs the normal disconnect while the client still exists, so breakpoints are cleared and
        // the frame wait and profiling are put back just as when a debugger leaves by itself.
        if (link.debugger != nullptr) OnDisconnected(link.debugger);
        for (kwSocket*& client : link.server->clients) {
            // The listener also stands in the client table but belongs to the server, which frees
            // it on the reset below; deleting it here would free it twice.
            if (client == nullptr || client == link.server->listener.get()) continue;
            client->Close();
            delete client;
            client = nullptr;
        }
        link.server.reset();
    }
    link.debugger = nullptr;
    link.connected = false;
    link.killRequested = false;
    link.breakpointsReceived = false;
    link.output.clear();
    link.pendingError.clear();
    link.mouseInstance = -1;
    link.samples = {};
    DebuggerPaused = false;
    DebuggerWaiting = false;
    Debugger_Step() = {};
}

bool Debugger_HasServer() { return Link().server != nullptr; }
kwServer* Debugger_Server() { return Link().server.get(); }
uint32_t Debugger_Port() { return Link().server ? Link().server->listener->port : 0; }
uint32_t Debugger_Token() { return Link().token; }
void Debugger_SetToken(uint32_t token) { Link().token = token; }
bool Debugger_IsConnected() { return Link().connected; }
bool Debugger_KillRequested() { return Link().killRequested; }
// The flag alone is not enough: the main thread can also see it set while the other thread is
// polling.
bool Debugger_InDialogThread() { return servingFromDialog && !ThreadIsMain(); }

// Besides recording the state, a disconnect puts back what a debugger may have changed: the frame
// wait goes on and profiling goes off.
void Debugger_SetConnected(bool connected)
{
    Link().connected = connected;
    DebuggerServices& services = Debugger_Services();
    if (services.connectionChanged != nullptr) services.connectionChanged(connected);
    if (connected) {
        DebugConsolePrintf("Debugger connected\n");
        // Installed after the connect message and removed before the disconnect message.
        DebugConsoleMirror = DebugOutputAppend;
        return;
    }
    DebugConsoleMirror = nullptr;
    DebugConsolePrintf("Debugger disconnected\n");
    if (services.setFrameWait != nullptr) services.setFrameWait(true);
    if (services.setProfiling != nullptr) services.setProfiling(false);
}

// Also forgets the line and code where a step began; the step's mode and depth are left as they
// are. The window is raised only on a resume.
void Debugger_SetPaused(bool paused)
{
    DebuggerServices& services = Debugger_Services();
    if (services.setProfilerPaused != nullptr) services.setProfilerPaused(paused);
    DebuggerPaused = paused;
    Debugger_Step().line = -1;
    Debugger_Step().code = nullptr;
    if (!paused && services.raiseWindow != nullptr) services.raiseWindow();
}

void Debugger_NoteBreakpointsReceived() { Link().breakpointsReceived = true; }
void Debugger_RequestKill()
{
    Link().killRequested = true;
    DebuggerServices& services = Debugger_Services();
    if (services.quitGame != nullptr) services.quitGame();
    // A quit from the break loop lets the loop return; the game ends after it.
    DebuggerPaused = false;
}
int32_t Debugger_MouseInstance() { return Link().mouseInstance; }

void Debugger_RequestRestart()
{
    DebuggerServices& services = Debugger_Services();
    // Set before anything else, because this runs inside a poll and the tick or keep-alive around
    // it would otherwise arm the breakpoints again right afterwards.
    DebuggerRestartRequested = true;
    if (services.disarmBreakpoints != nullptr) services.disarmBreakpoints();
    // From the dialog thread the restart waits for the dialog to return.
    if (Debugger_InDialogThread()) Link().restartDeferred = true;
    else if (services.restartGame != nullptr) services.restartGame();
    if (DebuggerPaused) Debugger_SetPaused(false);
}

// One frame's service: poll with breakpoints disarmed, end the start-up wait if its condition is
// met, ping, then either pick an instance (paused) or sample the frame rate (running). A quit is
// completed last.
void Debugger_Tick()
{
    LinkState& link = Link();
    if (!link.server) return;
    DebuggerServices& services = Debugger_Services();
    link.lastService = MicrosecondClock();
    // Commands served by the poll can run script code such as watches and getters, which must not
    // stop at a breakpoint.
    if (services.disarmBreakpoints != nullptr) services.disarmBreakpoints();
    PollServer();
    if (services.armBreakpoints != nullptr && !DebuggerRestartRequested) services.armBreakpoints();
    if (DebuggerWaiting && (!DebuggerPaused || link.breakpointsReceived)) {
        // The game held before its first room goes on once the debugger has set its breakpoints.
        DebuggerWaiting = false;
        DebuggerPaused = false;
        if (services.waitEnded != nullptr) services.waitEnded();
    }
    Ping();
    if (DebuggerPaused && services.pickInstanceUnderMouse != nullptr) services.pickInstanceUnderMouse(&link.mouseInstance);
    if (!DebuggerPaused && services.frameRate != nullptr) {
        const float sample = services.frameRate();
        // Past the limit the value is not stored, but the sum and count below still take it, so an
        // average covers every sampled frame.
        if (link.samples.values.size() < kFrameSampleLimit) link.samples.values.push_back(sample);
        link.samples.sum += sample;
        ++link.samples.count;
    }
    // The server outlives the quit command until its debugger has disconnected, and only then is
    // it destroyed.
    if (!link.connected && link.killRequested) {
        DebugConsolePrintf("Killing debug server\n");
        link.killRequested = false;
        link.server.reset();
    }
}

void Debugger_KeepAlive()
{
    LinkState& link = Link();
    if (!link.server || ServingPacketOnMain()) return;
    const int64_t now = MicrosecondClock();
    // While ticks come less than half a second apart this returns here; only a longer stretch of
    // script gets as far as a poll.
    if (now - link.lastService <= kKeepAliveIntervalUs) return;
    // Stamped before the poll, so script run by a served command finds the interval fresh.
    link.lastService = now;
    DebuggerServices& services = Debugger_Services();
    if (services.disarmBreakpoints != nullptr) services.disarmBreakpoints();
    PollServer();
    if (services.armBreakpoints != nullptr && !DebuggerRestartRequested) services.armBreakpoints();
}

// Holds the game by looping here: each turn picks an instance, pumps window messages and polls,
// and the packets handled in that poll change the step mode or the paused flag that the loop then
// tests. Without a server it returns 0 at once.
int32_t Debugger_BreakLoop()
{
    LinkState& link = Link();
    if (ServingPacketOnMain()) return 0;
    DebuggerServices& services = Debugger_Services();
    DebuggerPaused = true;
    while (link.server) {
        if (services.pickInstanceUnderMouse != nullptr) services.pickInstanceUnderMouse(&link.mouseInstance);
        link.lastService = MicrosecondClock();
        bool quitting = services.pumpMessages != nullptr && services.pumpMessages();
        PollServer();
        // Tested before the paused flag, because a step command clears that flag too; in the other
        // order a step would be answered as a resume.
        if (Debugger_Step().mode >= 0) return 1;
        // A lost connection also ends the hold, since no resume could arrive any more.
        if (!DebuggerPaused || quitting || !link.connected) break;
        // Wait on the connection rather than spin; the poll above takes what arrived.
        if (link.debugger != nullptr && link.debugger->handle != kwSocket::kNoHandle)
            NetSocket_Wait(int(link.debugger->handle), NetWait_Read, -1, 16);
    }
    DebuggerPaused = false;
    return 0;
}

bool Debugger_ShowError(const char* text)
{
    LinkState& link = Link();
    if (!link.connected) return false;
    // Stored before the loop, because the reply that carries it is built by a poll inside the
    // loop. A text not yet taken is replaced.
    link.pendingError = text;
    Debugger_BreakLoop();
    return true;
}

std::string Debugger_TakePendingError()
{
    std::string taken;
    taken.swap(Link().pendingError);
    return taken;
}

void Debugger_HandleRestart()
{
    DebuggerServices& services = Debugger_Services();
    // A connected debugger keeps its breakpoints across a restart; without one they are dropped.
    if (services.clearBreakpoints != nullptr && !Link().connected) services.clearBreakpoints();
}

void Debugger_RoomChanged(const char*, const char*)
{
    // The new room ends the period in which a restart keeps breakpoints disarmed, so they can be
    // armed again below.
    DebuggerRestartRequested = false;
    DebuggerServices& services = Debugger_Services();
    if (Link().server && services.armBreakpoints != nullptr) services.armBreakpoints();
}

void Debugger_StartDialogThread()
{
    if (!Link().server || ServingPacketOnMain()) return;
    DebuggerServices& services = Debugger_Services();
    if (services.setProfilerPaused != nullptr) services.setProfilerPaused(true);
    // A dialog opened while the thread already runs is served by that same thread.
    if (dialogThread != nullptr) return;
    dialogThread = new DialogThread;
    dialogThread->termMutex = CriticalSectionCreate("TermMutex");
    // If the thread cannot start, the pointer goes back to null, so the dialog simply runs
    // unserved and the later stop has nothing to join.
    if (!ThreadStart(&dialogThread->record, DialogThreadMain, 0, "Debugger Thread", ThreadPriority_Normal)) {
        CriticalSectionDelete(dialogThread->termMutex);
        delete dialogThread;
        dialogThread = nullptr;
    }
}

void Debugger_StopDialogThread()
{
    DebuggerServices& services = Debugger_Services();
    if (dialogThread == nullptr) return;
    // The start paused the profiler for the dialog; this returns it to whatever the game's own
    // paused state calls for.
    if (services.setProfilerPaused != nullptr) services.setProfilerPaused(DebuggerPaused);
    {
        CriticalSectionLock lock(dialogThread->termMutex);
        dialogThread->stop = true;
    }
    // Joined after the lock is released: the thread needs that lock to read stop, so holding it
    // here would leave both waiting forever.
    ThreadJoin(&dialogThread->record);
    CriticalSectionDelete(dialogThread->termMutex);
    delete dialogThread;
    dialogThread = nullptr;
    LinkState& link = Link();
    // A restart asked for during the dialog was only noted; it is carried out here, after the
    // join, when the dialog thread can no longer be polling.
    if (link.restartDeferred) {
        link.restartDeferred = false;
        if (services.restartGame != nullptr) services.restartGame();
    }
}

DebuggerFrameSamples Debugger_TakeFrameSamples()
{
    DebuggerFrameSamples taken;
    // Swapping with a fresh object hands over the samples and leaves empty ones for the next
    // period.
    std::swap(taken, Link().samples);
    return taken;
}

void DebugOutputAppend(const char* text)
{
    std::string& output = Link().output;
    size_t length = std::strlen(text);
    // With 32760 characters held, a text of 6 still fits exactly and one of 7 is dropped. A
    // shorter text that comes later can still be added.
    if (output.size() + length > kOutputTextLimit) return;
    output.append(text, length);
}

std::string DebugOutputTake()
{
    std::string taken;
    taken.swap(Link().output);
    return taken;
}
