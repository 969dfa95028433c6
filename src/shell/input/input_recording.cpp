/*
 * Turns an input state into a fixed-size byte record and back, and moves such records to and from
 * an open file one at a time. Encoding, decoding and the compile-time size check all walk the one
 * field list in VisitFields, each with its own callback. Reading goes from the file to a whole
 * record, then to a decoded copy, then through the value checks, and only then to the caller's
 * state. Nothing is kept between calls except the position in the file.
 */
#include "shell/input/input_recording.h"

#include "core/collections/little_endian.h"

#include <algorithm>
#include <cstring>

namespace {

// A moving position in one record that puts or takes little-endian fields and arrays of them. It
// needs no bounds check: RecordedBytes below proves at compile time that the fields fill the record.
template <typename Byte>
class FieldCursor {
public:
    explicit FieldCursor(Byte* record) : at_(record) {}

    template <typename T, std::size_t N>
    void Put(const T (&values)[N])
    {
        for (const T& value : values) Put(value);
    }

    template <typename T>
    void Put(T value)
    {
        LittleEndian_Write<T>(at_, value);
        at_ += sizeof(T);
    }

    template <typename T, std::size_t N>
    void Take(T (&values)[N])
    {
        for (T& value : values) Take(value);
    }

    template <typename T>
    void Take(T& value)
    {
        value = LittleEndian_Read<T>(at_);
        at_ += sizeof(T);
    }

private:
    Byte* at_;
};

// The record's fields in their file order; the writer and the reader share it so the offsets
// cannot drift apart.
template <typename Cursor, typename State>
constexpr void VisitFields(Cursor& cursor, State& state, auto field)
{
    field(cursor, state.lastChar);
    field(cursor, state.text);
    field(cursor, state.lastKey);
    field(cursor, state.key);
    field(cursor, state.keyDown);
    field(cursor, state.keyReleased);
    field(cursor, state.keyPressed);
    field(cursor, state.lastButton);
    field(cursor, state.currentButton);
    field(cursor, state.buttonDown);
    field(cursor, state.buttonReleased);
    field(cursor, state.buttonPressed);
    field(cursor, state.wheelUp);
    field(cursor, state.wheelDown);
    field(cursor, state.cursorScreenX);
    field(cursor, state.cursorScreenY);
    field(cursor, state.mouseClientX);
    field(cursor, state.mouseClientY);
}

// The cursor here is a plain byte count, so the walk that writes the fields also adds up their
// sizes. A field added to the list fails the assertion below until the record size is changed with
// it.
constexpr std::size_t RecordedBytes()
{
    std::size_t total = 0;
    InputState state{};
    VisitFields(total, state, [](std::size_t& sum, const auto& value) { sum += sizeof value; });
    return total;
}

static_assert(RecordedBytes() == kInputFrameRecordSize, "the fields must fill the record exactly");

template <std::size_t N>
bool AllFlags(const uint8_t (&bytes)[N])
{
    return std::all_of(bytes, bytes + N, [](uint8_t byte) { return byte <= 1; });
}

template <std::size_t N>
bool AllButtons(const int32_t (&buttons)[N])
{
    // The upper bound is inclusive, unlike the key's: a button number may equal kMouseButtonCount,
    // while a key must stay below kKeyCount.
    return std::all_of(buttons, buttons + N, [](int32_t button) { return button >= 0 && button <= kMouseButtonCount; });
}

bool HoldsOnlyRecordableValues(const InputState& state)
{
    return AllFlags(state.keyDown) && AllFlags(state.keyPressed) && AllFlags(state.keyReleased) &&
           AllFlags(state.buttonDown) && AllFlags(state.buttonPressed) && AllFlags(state.buttonReleased) &&
           AllFlags(state.wheelUp) && AllFlags(state.wheelDown) && AllButtons(state.currentButton) &&
           AllButtons(state.lastButton) && state.key >= 0 && state.key < kKeyCount;
}

}  // namespace

InputFrameRecord InputFrame_Encode(const InputState& state)
{
    InputFrameRecord record{};
    FieldCursor<uint8_t> cursor(record.data());
    VisitFields(cursor, state, [](auto& c, const auto& value) { c.Put(value); });
    return record;
}

bool InputFrame_Decode(const InputFrameRecord& record, InputState& state)
{
    // Starting from the caller's state keeps the fields the record does not carry, and working on
    // a copy lets a refused record leave that state alone.
    InputState decoded = state;
    FieldCursor<const uint8_t> cursor(record.data());
    VisitFields(cursor, decoded, [](auto& c, auto& value) { c.Take(value); });
    decoded.text[kTypedTextCodes - 1] = 0;
    if (!HoldsOnlyRecordableValues(decoded)) return false;
    state = decoded;
    return true;
}

InputFrameRead InputFrame_Read(std::FILE* file, InputState& state)
{
    InputFrameRecord record;
    // Counting in single bytes tells an ended file from a cut record: 10,392 bytes give two frames
    // and then, with 100 bytes left, Truncated.
    const std::size_t got = std::fread(record.data(), 1, record.size(), file);
    if (got == 0) return InputFrameRead::End;
    if (got < record.size()) return InputFrameRead::Truncated;
    // A refused record has still been consumed, so the next call starts at the one after it.
    return InputFrame_Decode(record, state) ? InputFrameRead::Frame : InputFrameRead::Corrupt;
}

bool InputFrame_Write(std::FILE* file, const InputState& state)
{
    const InputFrameRecord record = InputFrame_Encode(state);
    const bool whole = std::fwrite(record.data(), 1, record.size(), file) == record.size();
    // Flushing every frame passes finished records to the system even if the program later stops
    // abruptly. The flush stands first in the expression, so it also runs after a short write.
    return std::fflush(file) == 0 && whole;
}
