/*
 * Builds a report as one NUL-terminated text in a growing block: each Output formats into a stack
 * buffer, then appends the result over the terminator left by the previous call.
 */
#include "core/consoles/console.h"

#include "core/memory/memory_manager.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t InitialCapacity = 102400;
constexpr size_t ScratchSize = 16384;
constexpr int32_t GrowthSlack = 1024;

}  // namespace

TErrStreamConsole::TErrStreamConsole()
    : capacity_(InitialCapacity), text_(static_cast<char*>(MM_Alloc(InitialCapacity, true)))
{
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager_Free(text_); }

void TErrStreamConsole::Output(const char* format, ...)
{
    if (format == nullptr) return;
    char scratch[ScratchSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(scratch, sizeof scratch, format, arguments);
    va_end(arguments);
    const int32_t added = static_cast<int32_t>(std::strlen(scratch));
    // Keeps room for the new text and its terminator. With length_ 102000 and 500 characters
    // added, 102502 reaches the capacity of 102400, so the block grows to 102400 + 500 + 1024 =
    // 103924.
    if (length_ + added + 2 >= capacity_) {
        capacity_ += added + GrowthSlack;
        text_ = static_cast<char*>(MM_Realloc(text_, static_cast<uint64_t>(capacity_)));
    }
    // The extra byte copies the terminator, which length_ leaves out so that the next call
    // overwrites it.
    std::memcpy(text_ + length_, scratch, static_cast<size_t>(added) + 1);
    length_ += added;
}
