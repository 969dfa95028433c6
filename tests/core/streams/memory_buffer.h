// A memory-backed IBuffer for the tests that save values and variables.
#pragma once

#include "core/streams/buffer.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "core/values/value_test_support.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A growable little-endian buffer without alignment, with the typed reads and writes the stream
// uses; reads past the used size fail.
class MemoryBuffer : public IBuffer {
public:
    // Appends at the end of bytes whatever position is, so writing never disturbs a read in
    // progress. Integer types convert through int64 and keep the low bits: -1 is stored as FF FF
    // FF FF for both 32-bit types.
    int32_t Write(BufferType type, const RValue* value) override
    {
        switch (type) {
        case BufferType_U32:
        case BufferType_S32: return Put(static_cast<uint32_t>(RValueToInt64(value)));
        case BufferType_F64: return Put(RValueToReal(value));
        case BufferType_U64: return Put(static_cast<uint64_t>(RValueToInt64(value)));
        case BufferType_String: {
            // A string value without text is stored as the one character 0x04, so it reads back as
            // that character and not as an empty string.
            const char* text = value->text && value->text->text ? value->text->text : "\x04";
            // The + 1 stores the NUL too, the end mark that Read searches for.
            bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
            return 0;
        }
        default: return BufferStatus_UnknownType;
        }
    }

    int32_t Read(BufferType type, RValue* out) override
    {
        switch (type) {
        case BufferType_U32:
        // Both 32-bit types are read as signed, so a U32 written as 4294967295 comes back as -1.
        case BufferType_S32: {
            int32_t number;
            if (!Take(&number)) return BufferStatus_Full;
            *out = MakeNumber(number);
            return 0;
        }
        case BufferType_F64: {
            double number;
            if (!Take(&number)) return BufferStatus_Full;
            *out = MakeNumber(number);
            return 0;
        }
        case BufferType_U64: {
            int64_t number;
            if (!Take(&number)) return BufferStatus_Full;
            *out = MakeValue(ValueKind_Int64, number);
            return 0;
        }
        case BufferType_String: {
            // The search stops at the used size, so an unterminated string fails here with
            // position unchanged, before std::string would scan for the NUL.
            const void* end = std::memchr(bytes.data() + position, 0, bytes.size() - position);
            if (!end) return BufferStatus_Full;
            std::string text(reinterpret_cast<const char*>(bytes.data() + position));
            position += text.size() + 1;
            RValueInitString(out, text.c_str());
            return 0;
        }
        default: return BufferStatus_UnknownType;
        }
    }

    int64_t ReadPosition() const override { return static_cast<int64_t>(position); }
    int64_t UsedSize() const override { return static_cast<int64_t>(bytes.size()); }

    template <typename T>
    int32_t Put(T number)
    {
        // Copies the number in the host's own byte order, so the little-endian layout depends on a
        // little-endian host.
        const auto* raw = reinterpret_cast<const uint8_t*>(&number);
        bytes.insert(bytes.end(), raw, raw + sizeof number);
        return 0;
    }

    std::vector<uint8_t> bytes;
    size_t position = 0;

private:
    template <typename T>
    bool Take(T* number)
    {
        // The subtraction relies on position not exceeding bytes.size(), since it is unsigned. A
        // failed read leaves both position and *number untouched.
        if (bytes.size() - position < sizeof *number) return false;
        std::memcpy(number, bytes.data() + position, sizeof *number);
        position += sizeof *number;
        return true;
    }
};
