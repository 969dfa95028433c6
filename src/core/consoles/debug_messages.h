// The messages waiting for the debugger link: notices any layer may post (a surface made, the
// textures flushed, a dialog shown), which the link sends once a debugger connects. At most 4096
// texts of up to 511 characters; a message beyond that count is dropped and the overflow flag
// set (the status reply clears it), a longer text cut. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

struct DebugMessage {
    int32_t kind;
    std::string text;
};
extern std::deque<DebugMessage> DebugMessages;
extern bool DebugMessagesOverflowed;
void DebugQueueMessage(int32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
