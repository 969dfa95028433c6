// The readers of outside bytes as the fuzz programs under fuzz/ and the regression replay in the
// test suite drive them: each target hands the bytes to the reader's own entry point, as the
// runner does, and puts back the global state the reader touched, so every input runs as in a
// fresh process. A new reader of outside bytes adds its target here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Runs one input through the named target; false when there is no target of that name. A few
// targets keep their set-up (a loaded host game, the sandbox pointed at scratch folders) between
// inputs; it is let go of when another target runs, or by FuzzEntry_LetGoOfKept.
bool FuzzEntry_Run(const std::string& target, const uint8_t* data, size_t size);
void FuzzEntry_LetGoOfKept();

// Every target's name, for the replay of the kept inputs.
std::vector<std::string> FuzzEntry_Targets();
