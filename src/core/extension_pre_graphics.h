// The extension entry that "options.ini" runs before the graphics start: each section naming a
// "PreGraphicsInitFile" asks for one of its native libraries to be called. Until native libraries
// are loaded (with the extensions' rule on where they may come from), no name can be used.
#pragma once

// Tries the '|'-separated library names of `fileList` in order for `functionName` taking one text;
// when none can be used, says so on the debug console.
void PreGraphicsInit(const char* fileList, const char* functionName, const char* argument);
