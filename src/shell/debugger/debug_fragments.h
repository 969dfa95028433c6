// The debugger's code fragments: watches (command 10) and breakpoint conditions. A fragment is
// compiled code the debugger sends with fix-ups for variable ids, function ids and its own strings.
// Every fix-up lies inside the fragment, the fragment is at most 64 KiB with at most 4096 strings,
// every name it fixes up exists, and the VM's check accepts it. It runs as the debugger's code
// (VM_RunDebuggerCode): never held, whether the game is held or runs. When it is refused, meets an
// error (captured, never shown), goes past its budget of instructions (a loop that never ends) or
// calls deeper than its bound of levels or than the native stack left to it (a recursion that
// never ends, however deep the game is held), its result is the string "Unable to evaluate".
// Main thread: from the dialog thread, which must not run code, every fragment answers so at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DebugPacketReader;
struct RValue;

constexpr uint32_t kDebugFragmentLimit = 65536;
constexpr uint32_t kDebugFragmentStringLimit = 4096;

struct DebugFragment {
    std::vector<uint8_t> code;
    std::vector<std::string> strings;
};

// Reads a fragment from its code length onwards and applies its fix-ups; false when it is refused
// (the packet is then read past the fragment as far as it could be). A condition's function
// fix-up names the word after its offset, a watch's the word at it.
bool DebugFragment_Read(DebugPacketReader& in, bool condition, DebugFragment* fragment);
// Runs a fragment on the held run's self, other and locals (or, with no run held, on the
// debugger's own instance, DebuggerInstance, made on first use);
// `result` (unset on entry) receives its value or "Unable to evaluate".
void Debug_RunCode(const DebugFragment* fragment, RValue* result);
// A breakpoint's condition as the VM asks it: hold when the value is above 0.5 or it failed.
bool Debug_RunCodeFromBuffer(const std::string& condition);
// Reads one watch record of command 10 and writes u32 id and the value of its result.
void DebugFragment_Watch(DebugPacketReader& in, class DebugReply& out);
