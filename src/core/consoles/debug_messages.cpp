/*
 * Queues formatted messages in the order they are posted, up to a fixed count, and records in a
 * flag that one was dropped.
 */
#include "core/consoles/debug_messages.h"

#include <cstdarg>
#include <cstdio>

std::deque<DebugMessage> DebugMessages;
bool DebugMessagesOverflowed = false;

namespace {

constexpr size_t MessageLimit = 4096;
// A 512-byte area: 511 characters and the terminator.
constexpr size_t TextArea = 512;

}  // namespace

void DebugQueueMessage(int32_t kind, const char* format, ...)
{
    // Tested before formatting, so a full queue keeps its older messages and drops the new one.
    if (DebugMessages.size() >= MessageLimit) {
        DebugMessagesOverflowed = true;
        return;
    }
    char text[TextArea];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugMessages.push_back({kind, text});
}
