/*
 * Moves typed fields between a buffer and its caller, with one flag that remembers failure. Once a
 * read fails, later reads return 0 or null without touching the buffer, so a caller can read a run
 * of fields and check Whole at the end. The writer keeps trying after a failure, but its flag
 * stays false.
 */
#include "core/streams/buffer_record.h"

#include "core/memory/memory_manager.h"
#include "core/values/value_conversion.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"

bool BufferRecordReader::CountFits(int64_t count, int64_t smallest)
{
    // Dividing the bytes left avoids overflow from a huge count: 10 bytes left and 4-byte records
    // allow 2.
    if (whole_ && count >= 0 && count <= BytesLeft() / smallest) return true;
    whole_ = false;
    return false;
}

double BufferRecordReader::Next(int32_t type)
{
    RValue value = RValue_Real(0);
    if (!whole_ || buffer_->Read(type, &value) != 0) {
        whole_ = false;
        return 0;
    }
    return RValueToReal(&value);
}

uint64_t BufferRecordReader::Long()
{
    uint64_t value = 0;
    return Bytes(&value, 8) ? value : 0;
}

bool BufferRecordReader::Bytes(void* destination, int32_t count)
{
    if (!whole_ || count < 0 || count > BytesLeft() || buffer_->ReadBytes(destination, 1, count) != count) {
        whole_ = false;
        return false;
    }
    return true;
}

char* BufferRecordReader::Text()
{
    if (!whole_) return nullptr;
    char* text = buffer_->ReadString();
    if (text == nullptr) whole_ = false;
    return text;
}

void BufferRecordWriter::Put(int32_t type, double value)
{
    const RValue item = RValue_Real(value);
    if (buffer_->Write(type, &item) != 0) whole_ = false;
}

void BufferRecordWriter::Text(const char* text)
{
    RValue item{};
    RValueInitString(&item, text != nullptr ? text : "");
    if (buffer_->Write(BufferType_String, &item) != 0) whole_ = false;
    // The item's text is only a temporary, released whether or not the write succeeded.
    RValueFree(&item);
}
