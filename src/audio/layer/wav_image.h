// Buffers made over sample bytes in place: from a RIFF/WAVE image, or from bare PCM. The bytes are
// not copied; whoever owns them keeps them alive for as long as the buffer is used.
#pragma once

#include <cstdint>

namespace zorove_al {

// The new buffer's id, or 0 when the image is not a playable PCM WAVE image lying wholly inside
// its length, or when no context is current.
int WAV_CreateBuffer(const void* data, uint64_t length);
// The new buffer's id for 8- or 16-bit mono or stereo samples, or 0.
int ALbuffer_FromPCM(const void* data, int size, int channels, int bits, int rate);

}  // namespace zorove_al
