// The bounded cursor the vector payload reader walks with: little-endian words and floats, counts
// checked against the bytes left before anything is allocated, and one refusal (thrown, caught by
// the reader) that names the field and the offset from the payload's start.
#pragma once

#include "sprites/vectors/vector_data.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

struct VectorRefusal {
    VectorFault fault;
};

class VectorCursor {
public:
    VectorCursor(const uint8_t* bytes, uint32_t size) : bytes_(bytes), size_(size) {}

    [[gnu::format(printf, 3, 4)]] [[noreturn]] static void Refuse(uint32_t at, const char* field, const char* format, ...)
    {
        VectorRefusal refusal;
        refusal.fault.offset = at;
        refusal.fault.field = field;
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(refusal.fault.message, sizeof refusal.fault.message, format, arguments);
        va_end(arguments);
        throw refusal;
    }

    uint32_t At() const { return at_; }
    uint32_t Left() const { return size_ - at_; }
    const uint8_t* Here() const { return bytes_ + at_; }

    void Need(uint64_t bytes, const char* field) const
    {
        if (bytes > Left()) Refuse(at_, field, "needs %llu bytes, %u left", static_cast<unsigned long long>(bytes), Left());
    }

    uint32_t U32(const char* field)
    {
        Need(4, field);
        uint32_t value;
        std::memcpy(&value, bytes_ + at_, 4);
        at_ += 4;
        return value;
    }

    int32_t I32(const char* field) { return int32_t(U32(field)); }

    float F32(const char* field)
    {
        const uint32_t word = U32(field);
        float value;
        std::memcpy(&value, &word, 4);
        return value;
    }

    // A float that later becomes an integer: finite, and within int32 once scaled.
    float Bounded(const char* field, float scale)
    {
        const uint32_t at = at_;
        const float value = F32(field) * scale;
        if (!(std::fabs(double(value)) < 2147483520.0)) Refuse(at, field, "%g is not a usable bound", double(value));
        return value;
    }

    // A count whose elements of `elementBytes` each must fit in the bytes left.
    uint32_t Count(uint64_t elementBytes, const char* field)
    {
        const uint32_t at = at_;
        const uint32_t count = U32(field);
        if (uint64_t(count) * elementBytes > Left()) Refuse(at, field, "%u is more than the bytes left hold", count);
        return count;
    }

    // `bytes` bytes, then the padding that aligns the next word on 4 bytes from the payload's start.
    const uint8_t* Blob(uint64_t bytes, const char* field)
    {
        Need(bytes, field);
        const uint8_t* blob = bytes_ + at_;
        const uint64_t padded = (bytes + 3) & ~uint64_t(3);
        at_ = uint32_t(std::min<uint64_t>(at_ + padded, size_));
        return blob;
    }

private:
    const uint8_t* bytes_;
    uint32_t size_;
    uint32_t at_ = 0;
};
