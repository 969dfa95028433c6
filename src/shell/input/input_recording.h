// The frame file of "-record" and "-playback": one record of the published input state per
// IO_Update, 5,146 bytes each, no header, fields little-endian at fixed offsets. The file is
// outside input: a record is read whole before any field is taken, a record cut short or holding
// a value no recording can hold is refused, and the published state changes only by whole records.
#pragma once

#include "shell/input/input_state.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr std::size_t kInputFrameRecordSize = 5146;
using InputFrameRecord = std::array<uint8_t, kInputFrameRecordSize>;

// The recorded fields of `state`. Pointer positions other than the mouse's client-area copy, the
// any-key flags, the text length and the frame counter are not recorded.
InputFrameRecord InputFrame_Encode(const InputState& state);

// Copies the recorded fields into `state` when every down, pressed, released and wheel byte is 0
// or 1, every button number 0 to 5 and the key 0 to 255; otherwise false and `state` unchanged.
// The text's last code is set to 0, so the text is always ended.
bool InputFrame_Decode(const InputFrameRecord& record, InputState& state);

enum class InputFrameRead { Frame, End, Truncated, Corrupt };

// Reads the next record into `state`: End when the file has no byte left; Truncated when it ends
// inside the record; Corrupt when InputFrame_Decode refuses it. Only Frame changes `state`.
InputFrameRead InputFrame_Read(std::FILE* file, InputState& state);

// Writes one record of `state` and flushes it; false when the file took less.
bool InputFrame_Write(std::FILE* file, const InputState& state);
