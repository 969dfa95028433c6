#include "core/consoles/debug_messages.h"

#include <cstdarg>
#include <cstdio>

std::deque<DebugMessage> DebugMessages;

namespace {

constexpr size_t MessageLimit = 4096;
constexpr size_t TextLimit = 512;

}  // namespace

void DebugQueueMessage(int32_t kind, const char* format, ...)
{
    if (DebugMessages.size() >= MessageLimit) return;
    char text[TextLimit + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugMessages.push_back({kind, text});
}
