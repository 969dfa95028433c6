// "options.ini" beside the game data file: the pre-graphics extension calls, the sleep margin, the
// orientation settings and the "Debug" and "Trace" switches.
#include "core/runtime/startup_settings.h"
#include "gfx/device/debug_overlay.h"
#include "io/files/ini_file.h"
#include "script/extensions/extension_pre_graphics.h"
#include "shell/startup/options.h"

#include <cstdlib>
#include <cstring>

namespace {

// Reads leading digits only: "12ms" gives 12, and text without a number gives 0.
long IniNumber(const IniEntry& entry) { return std::strtol(entry.value.c_str(), nullptr, 10); }

// Exactly "True" or "False", else whether the number is not 0.
int32_t OrientationValue(const IniEntry& entry)
{
    // The match is case-sensitive: "true" falls through to the number test, has no digits and so
    // gives 0, while "2" gives 1.
    if (entry.value == "True") return 1;
    if (entry.value == "False") return 0;
    return IniNumber(entry) != 0;
}

void ApplyOrientation(const IniFile& ini, const char* key, int32_t& setting)
{
    // A missing key leaves the setting at its earlier value.
    if (const IniEntry* entry = ini.FindKey("DEFAULT", key)) setting = OrientationValue(*entry);
}

}  // namespace

void OptionsIni_PreGraphics(const IniFile& ini)
{
    // One call for each section that names a file; a section without an argument key passes an
    // empty string.
    for (const IniSection& section : ini.Sections()) {
        const IniEntry* file = section.Find("PreGraphicsInitFile");
        if (file == nullptr) continue;
        const IniEntry* argument = section.Find("PreGraphicsInitArg");
        PreGraphicsInit(file->value.c_str(), "PreGraphicsInitialisation", argument ? argument->value.c_str() : "");
    }
    // The command line is parsed before this file is applied, so without this return the file's
    // margin would replace the one given there.
    if (Startup.sleepMarginFromCommandLine) return;
    if (const IniEntry* margin = ini.FindKey("Windows", "SleepMargin")) {
        Options_SetSleepMargin(IniNumber(*margin));
    }
}

void OptionsIni_Apply(const IniFile& ini)
{
    OptionsIni_PreGraphics(ini);
    ApplyOrientation(ini, "OrientLandscape", Orientation.landscape);
    ApplyOrientation(ini, "OrientLandscapeFlipped", Orientation.landscapeFlipped);
    ApplyOrientation(ini, "OrientPortrait", Orientation.portrait);
    ApplyOrientation(ini, "OrientPortraitFlipped", Orientation.portraitFlipped);
    // "Debug" can only switch the overlay flags on: 0 or a missing key leaves them alone. "Trace",
    // when present, sets its switch either way.
    if (const IniEntry* debug = ini.FindKey("DEFAULT", "Debug"); debug && IniNumber(*debug) != 0) DebugOverlay_Flags = 2;
    if (const IniEntry* trace = ini.FindKey("DEFAULT", "Trace")) Startup.scriptCallTrace = IniNumber(*trace) != 0;
}
