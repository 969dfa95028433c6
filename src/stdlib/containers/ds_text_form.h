// The ds text forms: a container as the upper-case hexadecimal text of a little-endian record
// stream (a version, the container's fields, value records), and the reading of the three
// versions of each kind and the legacy mode. The texts come from scripts and files, so the reader
// bounds every count by the bytes left, limits array nesting and reports a damaged text instead of
// building from it; containers decode into values of their own and change only when the whole
// text was read. Main thread.
#pragma once

#include "core/streams/memory_stream.h"
#include "core/values/value.h"

#include <cstdint>

class RefDynamicArrayOfRValue;

// How value records are read: by the text's version (1 to 3) or the legacy form.
enum DsTextMode : int32_t {
    DsTextMode_Legacy = 0,
    DsTextMode_Version1 = 1,
    DsTextMode_Version2 = 2,
    DsTextMode_Version3 = 3,
};

// Arrays nest at most this deep in written and read texts, as in the value streams.
constexpr int32_t kDsTextMaxNesting = 64;

// The records of a text being written, in two passes: the first only counts their bytes, the
// second writes them as hexadecimal straight into the text, which the count sized. A container
// holding one long text or array many times over is thus refused from its count, before a byte of
// its text is written, and a text within the limit is written once, in its final place.
class DsRecordSink {
public:
    // Counting when `text` is null, else writing from its start.
    explicit DsRecordSink(char* text) : text_(text) {}

    void Int32(int32_t value) { Bytes(&value, sizeof value); }
    void Int64(int64_t value) { Bytes(&value, sizeof value); }
    void Real(double value) { Bytes(&value, sizeof value); }
    // One version-3 value record; arrays deeper than kDsTextMaxNesting are written empty.
    void Value(const RValue* value) { WriteValue(value, 0); }
    // The bytes counted, which stop growing once they pass what a script string can hold.
    int64_t Counted() const { return bytes_; }
    // Whether the count is past what a string can hold: the records left need not be given.
    bool Refusing() const { return text_ == nullptr && Past(); }

private:
    void Bytes(const void* bytes, int64_t count);
    void WriteValue(const RValue* value, int32_t depth);
    void WriteArray(const RefDynamicArrayOfRValue* array, int32_t depth);
    bool Past() const;

    char* text_;
    int64_t bytes_ = 0;
};

// The text of a new managed text of SharedText_NewText, or null with a script error when no
// script string could hold it. `records(sink)` gives the records after the version, and is called
// twice.
char* DsText_Begin(const DsRecordSink& counted);
template <typename Records>
char* DsText_Write(int32_t version, Records records)
{
    DsRecordSink counting(nullptr);
    counting.Int32(version);
    records(counting);
    char* text = DsText_Begin(counting);
    if (text == nullptr) return nullptr;
    DsRecordSink writing(text);
    writing.Int32(version);
    records(writing);
    return text;
}

// Values read from a text, owned until a container takes copies of them.
class DsDecodedValues {
public:
    DsDecodedValues() = default;
    ~DsDecodedValues();
    DsDecodedValues(const DsDecodedValues&) = delete;
    DsDecodedValues& operator=(const DsDecodedValues&) = delete;

    bool Allocate(int64_t count);
    RValue* values = nullptr;
    int64_t count = 0;
};

// A text being read. Open decodes the hexadecimal text and reads the version; every later read
// stops at the first fault, which Refuse reports once.
class DsTextReader {
public:
    // `kindName` names the container in the refusal line; versions first..first+2 are accepted.
    DsTextReader(const char* kindName, int32_t firstVersion) : kindName_(kindName), firstVersion_(firstVersion) {}

    // False for an absent text or a version not accepted (no line: the text is simply not ours).
    bool Open(const char* text, bool legacy);
    // A count of records of at least `recordBytes` bytes each, bounded by the bytes left.
    int32_t ReadCount(int64_t recordBytes);
    int32_t ReadInt32() { return stream_.ReadInt32(); }
    // Reads `count` value records in the text's mode.
    bool ReadValues(int64_t count, DsDecodedValues* out);
    // The smallest record of a value in this text's mode.
    int64_t ValueRecordBytes() const { return mode_ == DsTextMode_Legacy ? 16 : 4; }
    int64_t BytesLeft() const { return stream_.size - stream_.position; }
    bool Failed() const { return fault_ != nullptr; }
    void Fail(const char* fault);
    // Prints the refusal line naming the container kind and the fault; returns false.
    bool Refuse() const;

private:
    bool ReadValue(RValue* value, int32_t depth);
    bool ReadArray(RValue* value, int32_t depth);
    bool ReadRows(RValue* value, int32_t rows, int32_t depth);
    bool ReadText(RValue* value);
    RefDynamicArrayOfRValue* NewArray(RValue* value, int32_t length, int32_t depth);

    CStream stream_;
    const char* kindName_;
    int32_t firstVersion_;
    DsTextMode mode_ = DsTextMode_Version3;
    const char* fault_ = nullptr;
};
