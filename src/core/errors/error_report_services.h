// What the script error report needs of the runner shell, which defines these
// (shell/events/error_report_services.cpp): the report's first lines, naming the event that runs
// now, and the stop of a game whose error was shown. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the lines naming where the error happened, then `message`, into `report`.
void ErrorReport_FormatHeader(char* report, size_t size, const char* message);

// Clears the input and posts quit to the main window.
void ErrorReport_StopGame();

// Where the running bytecode stands, given by the VM: the code's name, its source line and that
// line's text; false while no bytecode runs or its code has no debug information.
extern bool (*ErrorReport_BytecodePlace)(const char** name, int32_t* line, std::string* text);
