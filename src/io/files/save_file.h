// Writing a file into the save area, the folder a game may write to. Until the file sandbox is
// built the save area is the folder SaveAreaPath names (the working folder by default), and a
// name's missing folders are made. Main thread only.
#pragma once

#include <cstdint>
#include <string>

extern std::string SaveAreaPath;

// False when the file cannot be written whole.
bool File_WriteSaveFile(const char* name, const void* data, uint64_t size);
