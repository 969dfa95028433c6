// Typed reads and writes of the fixed-layout records that saved games, stored rooms and the
// rollback state keep in a buffer: no header, version or length, every field one typed item, so
// the buffer's alignment applies. The reader treats the bytes as outside input: the first failed
// read fails every later one and reads as 0, and counts are checked against the bytes left before
// anything is made for them. Main thread only.
#pragma once

#include "core/streams/buffer.h"

#include <cstdint>

class BufferRecordReader {
public:
    explicit BufferRecordReader(IBuffer* buffer) : buffer_(buffer) {}

    bool Whole() const { return whole_; }
    // Marks the record damaged: every later read fails.
    void Fail() { whole_ = false; }
    int64_t BytesLeft() const { return int64_t{buffer_->size} - buffer_->cursor; }
    // A count read from the record fits when it is not negative and `smallest`-byte records of
    // that count fit in the bytes left; a count that does not fit fails the record.
    bool CountFits(int64_t count, int64_t smallest);

    double Next(int32_t type);
    int32_t Int() { return int32_t(Next(BufferType_S32)); }
    uint32_t Word() { return uint32_t(int64_t(Next(BufferType_U32))); }
    float Float() { return float(Next(BufferType_F32)); }
    double Double() { return Next(BufferType_F64); }
    bool Flag() { return Int() != 0; }
    // Eight bytes whole, without the trip through a double that Next makes.
    uint64_t Long();
    // `count` raw bytes into `destination`; fails the record unless all of them are there.
    bool Bytes(void* destination, int32_t count);
    // A new memory-manager text, or null once the record has failed.
    char* Text();

private:
    IBuffer* buffer_;
    bool whole_ = true;
};

// Typed writes into a buffer; Whole answers false once any write has failed.
class BufferRecordWriter {
public:
    explicit BufferRecordWriter(IBuffer* buffer) : buffer_(buffer) {}

    bool Whole() const { return whole_; }
    void Put(int32_t type, double value);
    void Int(int32_t value) { Put(BufferType_S32, value); }
    void Word(uint32_t value) { Put(BufferType_U32, value); }
    void Float(float value) { Put(BufferType_F32, value); }
    void Double(double value) { Put(BufferType_F64, value); }
    void Flag(bool value) { Int(value ? 1 : 0); }
    // A null text is written as the empty text.
    void Text(const char* text);

private:
    IBuffer* buffer_;
    bool whole_ = true;
};
