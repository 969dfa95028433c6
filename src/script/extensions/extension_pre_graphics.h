// The extension entry that "options.ini" runs before the graphics start: each section naming a
// "PreGraphicsInitFile" asks for one of its native libraries to be called with one text. The
// libraries come from the program's folder only, under the native loader's rule.
#pragma once

// Tries the '|'-separated library names of `fileList` in order for `functionName` taking one text
// and calls the first found with `argument`; when none can be used, says so on the debug console.
void PreGraphicsInit(const char* fileList, const char* functionName, const char* argument);
