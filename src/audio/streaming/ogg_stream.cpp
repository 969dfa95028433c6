/*
 * Lets Tremor read from a byte array or an open descriptor through two sets of callbacks.
 * OpenMemory and OpenDescriptor fill in the OggMemory or OggFile inside the stream and give the
 * decoder its address, so an open stream must stay where it is in memory. The close callbacks do
 * nothing, because the stream owns neither the data nor the descriptor. The `open` flag records
 * whether there is decoder state for Close to clear and for Info to read.
 */
#include "audio/streaming/ogg_stream.h"

#include "platform/system/file_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

const char* OggErrorText(int code)
{
    switch (code) {
    case -1: return "The call returned a 'false' status.";
    case -3:
        return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
               "recapture, or a corrupt page)";
    case -128: return "A read from media returned an error.";
    case -129: return "Internal logic fault; indicates a bug or heap/stack corruption.";
    case -130: return "The bitstream makes use of a feature not implemented in this library version.";
    case -131: return "Invalid argument value.";
    case -132: return "Bitstream/page/packet is not Vorbis data.";
    case -133: return "Invalid Vorbis bitstream header.";
    case -134: return "Vorbis version mismatch.";
    case -135: return "Packet data submitted to vorbis_synthesis is not audio data.";
    case -136: return "Invalid packet submitted to vorbis_synthesis.";
    case -137: return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.";
    case -138: return "Bitstream is not seekable.";
    default: return "Unknown return/error code.";
    }
}

size_t OggMem_Read(void* destination, size_t size, size_t count, void* memory)
{
    auto* source = static_cast<OggMemory*>(memory);
    const uint64_t left = static_cast<uint64_t>(source->length - source->position);
    uint64_t wanted = 0;
    // A product that overflows is treated like any request for too much and cut to what is left.
    // With 100 bytes and the position at 90, a request for 4096 copies 10 and the next one returns
    // 0, which the decoder takes as the end.
    if (__builtin_mul_overflow(static_cast<uint64_t>(size), static_cast<uint64_t>(count), &wanted) || wanted > left) {
        wanted = left;
    }
    if (wanted > 0) {
        std::memcpy(destination, source->data + source->position, wanted);
    }
    source->position += static_cast<int64_t>(wanted);
    return wanted;
}

int OggMem_Seek(void* memory, ogg_int64_t offset, int whence)
{
    auto* source = static_cast<OggMemory*>(memory);
    int64_t target = offset;
    if (whence == SEEK_CUR) {
        target += source->position;
    } else if (whence == SEEK_END) {
        target = source->length;
    }
    if (target < 0) {
        return -1;
    }
    if (target > source->length) {
        source->position = source->length;
        return -1;
    }
    source->position = target;
    return 0;
}

int OggMem_Close(void*)
{
    return 0;
}

long OggMem_Tell(void* memory)
{
    return static_cast<long>(static_cast<OggMemory*>(memory)->position);
}

namespace {

size_t OggFile_Read(void* destination, size_t size, size_t count, void* user)
{
    auto* source = static_cast<OggFile*>(user);
    uint64_t wanted = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(size), static_cast<uint64_t>(count), &wanted)) wanted = UINT64_MAX;
    // Cut to the bytes between the position and the length taken at opening; the inner max keeps a
    // negative remainder from turning into a huge unsigned number.
    wanted = std::min<uint64_t>(wanted, static_cast<uint64_t>(std::max<int64_t>(source->length - source->position, 0)));
    const int64_t got = FileSystem_ReadAt(source->descriptor, source->position, destination, static_cast<int64_t>(wanted));
    // A failed read looks like the end of the data to the decoder, and the position does not move.
    if (got <= 0) return 0;
    source->position += got;
    return static_cast<size_t>(got);
}

int OggFile_Seek(void* user, ogg_int64_t offset, int whence)
{
    auto* source = static_cast<OggFile*>(user);
    int64_t target = offset;
    if (whence == SEEK_CUR) target += source->position;
    else if (whence == SEEK_END) target += source->length;
    // A refused target leaves the position alone on both sides, unlike OggMem_Seek, which moves to
    // the end when the target lies past it.
    if (target < 0 || target > source->length) return -1;
    source->position = target;
    return 0;
}

int OggFile_Close(void*) { return 0; }

long OggFile_Tell(void* user) { return static_cast<long>(static_cast<OggFile*>(user)->position); }

}  // namespace

int OggStream::OpenDescriptor(int32_t descriptor)
{
    // The length is taken once, here, so a file that grows later is still read only up to this
    // size.
    const int64_t length = descriptor == kNoFile ? -1 : FileSystem_Size(descriptor);
    if (length < 0) {
        return kOggNoFile;
    }
    source = OggFile{descriptor, length, 0};
    const ov_callbacks callbacks{OggFile_Read, OggFile_Seek, OggFile_Close, OggFile_Tell};
    const int result = ov_open_callbacks(&source, &file, nullptr, 0, callbacks);
    // When opening fails the decoder clears its own state, so Close must not call ov_clear again;
    // the false flag sees to that.
    open = result == 0;
    return result;
}

int OggStream::OpenMemory(const uint8_t* data, int64_t length)
{
    memory = OggMemory{data, length, 0};
    const ov_callbacks callbacks{OggMem_Read, OggMem_Seek, OggMem_Close, OggMem_Tell};
    const int result = ov_open_callbacks(&memory, &file, nullptr, 0, callbacks);
    open = result == 0;
    return result;
}

void OggStream::Close()
{
    if (open) {
        ov_clear(&file);
        open = false;
    }
}

const vorbis_info* OggStream::Info()
{
    // The pointer leads into the decoder's state and is no longer valid after Close.
    return open ? ov_info(&file, -1) : nullptr;
}
