#include "core/text/shared_text.h"

#include "core/memory/memory_manager.h"
#include "core/values/value_copy.h"
#include "platform/system/c_heap.h"

#include <cassert>
#include <cstring>

namespace {

// A text of 2 GiB or more keeps INT32_MAX as its length, so it never reads as borrowed.
int32_t StoredLength(size_t length)
{
    return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

SharedText* NewRecord(const char* text, int32_t length)
{
    return new SharedText{text, {1}, length};
}

SharedText* NewOwningRecord(const char* text, size_t length)
{
    char* copy = static_cast<char*>(MM_Alloc(length + 1, false));
    // The failure was reported; the string reads as "".
    if (!copy) return NewRecord(nullptr, 0);
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return NewRecord(copy, StoredLength(length));
}

SharedText* NewOwningRecord(const char* text)
{
    return text ? NewOwningRecord(text, std::strlen(text)) : NewRecord(nullptr, 0);
}

// A record for each ASCII character but NUL, borrowing a text of that character alone. The table
// holds a reference to each, so no release frees one.
class AsciiRecords {
public:
    AsciiRecords()
    {
        for (size_t c = 1; c < kCount; ++c) {
            texts_[c][0] = static_cast<char>(c);
            records_[c].text = texts_[c];
            records_[c].referenceCount.store(1, std::memory_order_relaxed);
            records_[c].length = 1 | SharedText_Borrowed;
        }
    }

    SharedText* Of(unsigned char c) { return &records_[c]; }

    static constexpr size_t kCount = 128;

private:
    char texts_[kCount][2] = {};
    SharedText records_[kCount] = {};
};

// Strings of one ASCII character are what string_char_at makes in a loop over a text; they share
// these records instead of taking two blocks each.
SharedText* AsciiRecord(unsigned char c)
{
    static AsciiRecords records;
    return records.Of(c);
}

void StoreString(RValue* value, SharedText* record)
{
    value->text = record;
    value->kind = ValueKind_String;
}

}  // namespace

void SharedText_Destroy(SharedText* record)
{
    if (!SharedText_IsBorrowed(record)) MemoryManager_Free(const_cast<char*>(record->text));
    delete record;
}

void RValueInitConstString(RValue* value, const char* constantText)
{
    SharedText* record = constantText ? NewRecord(constantText, StoredLength(std::strlen(constantText)) | SharedText_Borrowed)
                                      : NewRecord(nullptr, 0);
    StoreString(value, record);
}

void RValueInitString(RValue* value, const char* text)
{
    StoreString(value, NewOwningRecord(text));
}

// The copy is made before the release because `text` may be the text of the value's own record.
void RValueSetString(RValue* value, const char* text)
{
    SharedText* record = NewOwningRecord(text);
    RValueRelease(value);
    StoreString(value, record);
}

void RValueSetStringBytes(RValue* value, const char* text, size_t length)
{
    const auto first = static_cast<unsigned char>(length == 1 ? text[0] : 0);
    if (first != 0 && first < AsciiRecords::kCount) return RValueSetStringRecordCopy(value, AsciiRecord(first));
    SharedText* record = NewOwningRecord(text, length);
    RValueRelease(value);
    StoreString(value, record);
}

// The reference is taken before the release because `record` may be the value's own.
void RValueSetStringRecordCopy(RValue* value, SharedText* record)
{
    if (record) SharedText_AddRef(record);
    RValueRelease(value);
    StoreString(value, record);
}

void RValueSetStringOwned(RValue* value, char* text, size_t length)
{
    assert(!text || strnlen(text, length + 1) == length);
    SharedText* record = NewRecord(text, StoredLength(length));
    RValueRelease(value);
    StoreString(value, record);
}

char* SharedText_NewText(uint64_t length)
{
    if (length > SharedText_MaxBytes) {
        MemoryManager_ReportFailure(length + 1);
        return nullptr;
    }
    char* text = static_cast<char*>(MM_Alloc(length + 1, false));
    if (text == nullptr) return nullptr;
    CHeap_MapForWriting(text, length + 1);
    text[length] = '\0';
    return text;
}
