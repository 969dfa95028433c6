// The platform module's table: its builtins in their fixed order (the machine, device and display
// queries, URL opening, virtual keys, digests, the GUI and application-surface switches and the
// video builtins), then the stub names of other platforms. Registered at the head of the "Kiwa.."
// step. Main thread only.
#pragma once

#include <cstdint>
#include <span>

void PlatformBuiltins_Register();

struct PlatformBuiltinName {
    const char* name;
    int32_t argumentCount;  // -1: any number
};

// The real builtins' names and counts in registration order, without the stubs.
std::span<const PlatformBuiltinName> PlatformBuiltins_Names();
