// The assembly text the start-up tests write their games' event code in: pushes, builtin calls
// and the lines a game prints. Arguments are pushed last first.
#pragma once

#include <string>

inline std::string PushInt(int value) { return "push.i " + std::to_string(value) + "\nconv.i.v\n"; }
inline std::string PushText(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\n"; }
inline std::string PushSelf(const char* name) { return std::string("push.v self.") + name + "\n"; }

// Calls a builtin on the pushed arguments and drops its result.
inline std::string CallAndDrop(const char* name, int argc) { return "call.i " + std::string(name) + " " + std::to_string(argc) + "\npopz.v\n"; }

// Calls a builtin on the pushed arguments and keeps its result in the instance variable `into`.
inline std::string CallInto(const char* name, int argc, const char* into)
{
    return "call.i " + std::string(name) + " " + std::to_string(argc) + "\npop.v.v self." + into + "\n";
}

// Prints show_debug_message(format, the value on the stack).
inline std::string ShowValue(const char* format) { return PushText(format) + "call.i show_debug_message 2\npopz.v\n"; }

// Prints string(format, the values on the stack) through $PRINT.
inline std::string PrintFormatted(const char* format) { return PushText(format) + "call.i string 2\ncall.i $PRINT 1\npopz.v\n"; }

// async_load[? key], pushed.
inline std::string AsyncLoaded(const char* key) { return PushText(key) + "push.v builtin.async_load\ncall.i ds_map_find_value 2\n"; }
