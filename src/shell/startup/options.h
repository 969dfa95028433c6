// Where the game's runtime options (core/runtime/runner_options.h) come from, applied in this
// order: "options.ini" beside the game data file (RunnerLoadGame), the command line (parsed before
// it; some switches keep the file from overriding them), then the options chunk OPTN in the second
// loader pass. Main thread only.
#pragma once

#include "core/data_image/data_image_reader.h"
#include "core/runtime/runner_options.h"

#include <cstdint>

class IniFile;

// From "options.ini"; os_lock_orientation reads them.
struct OrientationSettings {
    int32_t landscape = 0;
    int32_t landscapeFlipped = 0;
    int32_t portrait = 0;
    int32_t portraitFlipped = 0;
};

extern OrientationSettings Orientation;

// The defaults, set at the start of the second loader pass. Error message boxes come back on
// (undoing "-noerrors") unless the runner is headless.
void Options_SetDefaults();

// The sleep margin in milliseconds, held within 0 to 3000 (a sleep never waits longer).
void Options_SetSleepMargin(long milliseconds);

// OPTN, in either of its layouts; a newer layout of another version than 2 fails the load.
void OPTN_Load(DataImageReader& reader);

// Applies "options.ini": first OptionsIni_PreGraphics, then the orientation, "Debug" and "Trace"
// keys of section "DEFAULT".
void OptionsIni_Apply(const IniFile& ini);
// The pre-graphics extension calls of every section, then the sleep margin unless "-sleepmargin"
// was given.
void OptionsIni_PreGraphics(const IniFile& ini);
