#include "io/files/file_open.h"

// The system's file names are UTF-8 bytes already, so the name needs no conversion.
std::FILE* FOpenUTF8(const char* name, const char* mode) { return std::fopen(name, mode); }
