/*
 * Turns the program's arguments into start-up settings through a constant table, in which each
 * switch has its name, the number of tokens it consumes and a small function that stores its
 * effect. A parse first restores the per-run defaults, then copies the tokens and walks them once
 * from left to right. Where two switches write the same setting, the later one usually wins, so
 * the order on the command line matters. Most effects land in the shared start-up settings; the
 * others go to the overlay flags, the debugger request and the sleep margin.
 */
#include "shell/startup/command_line.h"

#include "gfx/device/debug_overlay.h"
#include "net/debugger/debugger_link.h"
#include "platform/system/clock.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// The leading decimal number of `text` (0 when there is none), held within the int range.
long DecimalArgument(const std::string& text)
{
    // Text after the number is ignored, so "60fps" gives 60 and "abc" gives 0. A number too large
    // for a long comes back as the nearest long limit.
    long value = std::strtol(text.c_str(), nullptr, 10);
    // Where long has 64 bits, "3000000000" becomes 2147483647 here, so callers can cast the result
    // to int without changing it.
    return std::clamp<long>(value, INT_MIN, INT_MAX);
}

using SwitchAction = void (*)(const std::string* arguments);

// The action gets a pointer to the parser's array of MaxSwitchArguments strings and may read only
// the first argumentCount of them as its own.
struct Switch {
    const char* name;
    int argumentCount;
    SwitchAction apply;
};

// Switches that change nothing ("-vmtrace", "-software", "-intel", "-vanillaGFX",
// "-compresstextures", "-runTest", "-nosteamrestart", and "-multivb", "-novb", "-manualvsync",
// whose settings nobody reads) need no entry: like any unknown token they only stay in the
// parameter list. "-dir" is here only so that its argument is consumed.
constexpr Switch switches[] = {
    {"-debug", 0, [](const std::string*) {
        // Only a path already set when this token is reached counts: with none set before, "-debug
        // -game x" sets the flags and "-game x -debug" does not.
        if (Startup.gameDataFilePath) return;
        DebugOverlay_Flags = 2;
    }},
    {"-trace", 0, [](const std::string*) { Startup.scriptCallTrace = true; }},
    {"-ext", 0, [](const std::string*) { Startup.extensionCalls = false; }},
    {"-noerrors", 0, [](const std::string*) { Startup.showErrorMessageBoxes = false; }},
    {"-oldexec", 0, [](const std::string*) { Startup.codeObjectExecution = false; }},
    {"-noaudio", 0, [](const std::string*) { Startup.audio = false; }},
    {"-inawindow", 0, [](const std::string*) { Startup.inAWindow = true; }},
    {"-minidump", 0, [](const std::string*) { Startup.crashDumps = CrashDump_Normal; }},
    {"-fullminidump", 0, [](const std::string*) { Startup.crashDumps = CrashDump_Full; }},
    {"-outputdebugstring", 0, [](const std::string*) { Startup.outputDebugString = true; }},
    {"-minidumpdir", 1, [](const std::string* a) { Startup.minidumpDir = a[0]; }},
    {"-game", 1, [](const std::string* a) { Startup.gameDataFilePath = a[0]; }},
    {"-exit", 1, [](const std::string* a) { Startup.exitFile = a[0]; }},
    {"-dir", 1, [](const std::string*) {}},
    {"-kwdebugpath", 1, [](const std::string* a) { Startup.debugSideFilePath = a[0]; }},
    // The debug server: a port on 127.0.0.1 (0 for any free one), or ADDRESS:PORT.
    {"-debugger", 1, [](const std::string* a) {
        DebuggerRequest& request = Debugger_Request();
        request.listen = true;
        // The last colon splits the text, so an address may contain colons itself: "::1:6502"
        // gives address "::1" and port 6502, while a plain "6502" keeps 127.0.0.1.
        size_t colon = a[0].rfind(':');
        request.address = colon == std::string::npos ? "127.0.0.1" : a[0].substr(0, colon);
        long port = DecimalArgument(colon == std::string::npos ? a[0] : a[0].substr(colon + 1));
        // A port out of range falls back to 0, which asks for any free port: "70000" and "-5" both
        // end as 0.
        request.port = port < 0 || port > 65535 ? 0 : uint32_t(port);
    }},
    {"-debuggerwait", 0, [](const std::string*) { Debugger_Request().wait = true; }},
    {"-debuggerping", 1, [](const std::string* a) {
        long port = DecimalArgument(a[0]);
        // Port 0 cannot be pinged, so unlike the listening port the range starts at 1; an argument
        // without a number gives 0 and leaves the ping off.
        Debugger_Request().ping = port > 0 && port <= 65535;
        Debugger_Request().pingPort = uint32_t(port);
    }},
    {"-record", 1, [](const std::string* a) {
        Startup.inputFile = a[0];
        // Playback takes precedence in either order: this line refuses to record once playback is
        // on, and "-playback" turns recording off, so the two are not both true after a parse.
        Startup.inputRecording = !Startup.inputPlayback;
    }},
    {"-playback", 1, [](const std::string* a) {
        Startup.inputFile = a[0];
        Startup.inputPlayback = true;
        Startup.inputRecording = false;
    }},
    {"-steam", 0, [](const std::string*) { Startup.steamSwitch = Startup.steamPlatform = true; }},
    {"-audiodebug", 0, [](const std::string*) { DebugOverlay_Flags |= 0x10; }},
    {"-networkdebug", 0, [](const std::string*) { Startup.networkDebug = true; }},
    {"-output", 1, [](const std::string* a) { Startup.consoleOutputFile = a[0]; }},
    {"-debugoutput", 1, [](const std::string* a) { Startup.debugOutputFile = a[0]; }},
    {"-headless", 0, [](const std::string*) {
        Startup.headless = true;
        Startup.showErrorMessageBoxes = false;
        // A plain assignment, so position decides: "-headless -fullminidump" ends with full dumps,
        // the reverse order with normal ones.
        Startup.crashDumps = CrashDump_Normal;
        Startup.collectorEnabled = false;
    }},
    {"-profiledump", 2, [](const std::string* a) {
        Startup.profileDumpFile = a[0];
        Startup.profileDumpInterval = static_cast<int>(DecimalArgument(a[1]));
    }},
    {"-sleepmargin", 1, [](const std::string* a) {
        SleepMargin_Set(DecimalArgument(a[0]));
        Startup.sleepMarginFromCommandLine = true;
    }},
    {"-nodirectinput", 0, [](const std::string*) { Startup.directInput = false; }},
    {"-wallpaper", 0, [](const std::string*) { Startup.wallpaper = true; }},
};
// Must be at least the largest argumentCount in the table, now the 2 of "-profiledump"; otherwise
// the parser would write past its argument array.
constexpr int MaxSwitchArguments = 2;

// Only what is assigned here returns to its default between runs in one process; a setting left
// out keeps its value from the run before. A new switch that should last for one run needs its
// default here.
void ResetPerRunSettings()
{
    Startup.codeObjectExecution = true;
    DebugOverlay_Flags = 0;
    Startup.extensionCalls = true;
    Startup.inputRecording = false;
    Startup.inputPlayback = false;
    Startup.audio = true;
    Startup.inAWindow = false;
    // The game header may add the flag for its own run only.
    Startup.steamPlatform = Startup.steamSwitch;
}

// The match is exact and case-sensitive, so "-Debug" is an unknown token. The pointer leads into
// the constant table and stays valid for the whole program.
const Switch* FindSwitch(const std::string& token)
{
    for (const Switch& entry : switches)
        if (token == entry.name) return &entry;
    return nullptr;
}

}  // namespace

void ParseCommandLine(const std::vector<std::string>* commandLine)
{
    // Comes before the null test, so a run without a new command line still starts from the
    // per-run defaults.
    ResetPerRunSettings();
    if (!commandLine) return;
    Startup.parameterList = *commandLine;
    const std::vector<std::string>& tokens = Startup.parameterList;
    for (size_t position = 0; position < tokens.size();) {
        // The position moves past the token before its arguments are read, so an unknown token
        // costs one step and the loop always advances.
        const Switch* entry = FindSwitch(tokens[position++]);
        if (!entry) continue;
        // A switch at the end of the line takes empty arguments.
        std::string arguments[MaxSwitchArguments];
        // Arguments are taken without looking at them: in "-game -debug" the path becomes
        // "-debug". With "-profiledump out" at the end of the line the second argument stays
        // empty, and the interval becomes 0.
        for (int i = 0; i < entry->argumentCount && position < tokens.size(); ++i) arguments[i] = tokens[position++];
        entry->apply(arguments);
    }
}
