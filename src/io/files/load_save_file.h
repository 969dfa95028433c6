// In-memory file streams: a file is read whole into a grow buffer when it opens, every read,
// write and seek works on that buffer, and a stream opened for writing is written back whole
// into the save area when it closes. Nothing reaches the disk before the close. Serves the file
// slots, saved games, ini files and the device-bound map files. Main thread only.
#pragma once

#include "core/streams/buffer.h"

#include <cstdint>
#include <string>

struct LoadSaveFile {
    IBuffer* buffer;
    bool textMode;
    char* fileName;  // streams opened for writing only
    bool writeBack;
};

// The end-of-file value of LoadSave_fgetc; callers keep its low byte (0xFF).
constexpr int32_t kLoadSaveEof = -1;

// Modes hold r, w, a, + and t. "r" and "a" read the game's folder first, then the save area; "w"
// never reads the old file. Null when nothing opens.
LoadSaveFile* LoadSave_fopen(const char* name, const char* mode);
void LoadSave_fclose(LoadSaveFile* stream);
int32_t LoadSave_fread(void* destination, int32_t elementSize, int32_t count, LoadSaveFile* stream);
int32_t LoadSave_fwrite(const void* source, int32_t elementSize, int32_t count, LoadSaveFile* stream);
int32_t LoadSave_fgetc(LoadSaveFile* stream);
// Line feeds not after a carriage return are written as CR LF, in every mode; the bytes written.
int32_t LoadSave_fputs(LoadSaveFile* stream, const char* text);
// Skips white space and reads a number without the locale; the characters consumed (0: none).
int32_t LoadSave_ReadReal(LoadSaveFile* stream, double* value);
int32_t LoadSave_fseek(LoadSaveFile* stream, int32_t offset, int32_t origin);
int32_t LoadSave_ftell(const LoadSaveFile* stream);
bool LoadSave_feof(const LoadSaveFile* stream);
bool LoadSave_AtLineEnd(const LoadSaveFile* stream);
// Up to and including the next LF (CR bytes kept), or to the end; empty at the end. The end is
// found by the position, never by a byte's value, so 0xFF is read like any other byte.
std::string LoadSave_ReadLine(LoadSaveFile* stream);
// Up to, not including, the next CR or LF, which stays unread.
std::string LoadSave_ReadToLineEnd(LoadSaveFile* stream);
