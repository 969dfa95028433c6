// The process-wide start-up settings: the command line of the current run, its parameter list
// (what the scripts' parameter_count and parameter_string read) and what each switch sets. The
// shell's command-line parser fills them once per run on the main thread; every subsystem reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum CrashDumpKind { CrashDump_Off, CrashDump_Normal, CrashDump_Full };

struct StartupSettings {
    int exitCode = 0;                                 // what the process returns
    bool restart = false;                             // run the loop again on the current command line
    bool running = false;                             // the main loop runs while set
    bool quitSeen = false;                            // the pump took the quit message
    std::vector<std::string> currentCommandLine;      // the program path first, as the shell split it
    std::vector<std::string> parameterList;           // every token of the current command line
    std::optional<std::string> gameDataFilePath;      // none until found beside the program or named

    // Reset by every ParseCommandLine.
    bool codeObjectExecution = true;                  // "-oldexec" clears
    bool extensionCalls = true;                       // "-ext" clears
    bool inputRecording = false;                      // "-record"
    bool inputPlayback = false;                       // "-playback"
    bool audio = true;                                // "-noaudio" clears
    bool inAWindow = false;                           // "-inawindow"
    bool steamPlatform = false;                       // "-steam" in this or an earlier run, or the header's flag

    // Kept from run to run unless a switch changes them.
    bool scriptCallTrace = false;                     // "-trace"
    bool showErrorMessageBoxes = true;                // "-noerrors", "-headless" clear
    CrashDumpKind crashDumps = CrashDump_Off;         // "-minidump", "-fullminidump", "-headless"
    bool outputDebugString = false;                   // "-outputdebugstring"
    std::string minidumpDir;                          // "-minidumpdir"
    std::optional<std::string> exitFile;              // "-exit": restart on this file at the end
    std::string inputFile;                            // "-record" and "-playback" share it
    bool steamSwitch = false;                         // "-steam"
    bool networkDebug = false;                        // "-networkdebug"
    std::string debugSideFilePath;                    // "-kwdebugpath": the debug side file
    std::string consoleOutputFile;                    // "-output"
    std::string debugOutputFile;                      // "-debugoutput"
    bool headless = false;                            // "-headless"
    bool collectorEnabled = true;                     // "-headless" clears
    std::string profileDumpFile;                      // "-profiledump" file, interval in seconds
    int profileDumpInterval = 0;
    bool sleepMarginFromCommandLine = false;          // "-sleepmargin": "options.ini" leaves it alone
    bool directInput = true;                          // "-nodirectinput" clears
    bool wallpaper = false;                           // "-wallpaper"
};

extern StartupSettings& Startup;

// The parameter list for native callers: its token count (the program path is token 0), and a
// new memory-manager copy of token n, or null when n is out of range.
int32_t ParameterCount();
char* ParameterString(int32_t n);
