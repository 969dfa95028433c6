// One open Ogg Vorbis stream, decoded by Tremor from a file or from Ogg data kept in memory, and
// the texts of the decoder's results. A stream belongs to the thread that opened it.
#pragma once

#include <tremor/ivorbisfile.h>

#include <cstdint>

// The text printed with a decoder result.
const char* OggErrorText(int code);

// Ogg data in memory, read by the decoder through the OggMem_ callbacks.
struct OggMemory {
    const uint8_t* data = nullptr;
    int64_t length = 0;
    int64_t position = 0;
};

size_t OggMem_Read(void* destination, size_t size, size_t count, void* memory);
// Moves within the data; a target past the end stops at the end and answers -1, as does a target
// before the start (which leaves the position alone).
int OggMem_Seek(void* memory, ogg_int64_t offset, int whence);
int OggMem_Close(void* memory);
long OggMem_Tell(void* memory);

// OggStream::OpenFile's answer when the file itself cannot be opened.
constexpr int kOggNoFile = 1;

// An open file read by the decoder at a position of its own through the OggFile_ callbacks.
struct OggFile {
    int32_t descriptor = -1;
    int64_t length = 0;
    int64_t position = 0;
};

struct OggStream {
    OggVorbis_File file{};
    OggMemory memory;
    OggFile source;
    bool open = false;

    // 0 on success, kOggNoFile, or the decoder's (negative) result. The descriptor stays its
    // owner's; the stream reads it at its own position, so streams may share one.
    int OpenDescriptor(int32_t descriptor);
    int OpenMemory(const uint8_t* data, int64_t length);
    void Close();
    // The open stream's rate and channels; null when none is open.
    const vorbis_info* Info();
};
