// The names of other platforms' features (consoles, phones, other stores, Windows 8 and UWP) that
// the platform module registers to fixed-result stubs, so that game code written for them links
// and runs here. The names are data: one list per stub and argument count, registered in order,
// a name listed twice registered twice (lookups find the first). Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

#include <cstdint>
#include <span>

struct PlatformStubList {
    std::span<const char* const> names;
    int32_t argumentCount;  // -1: any number
};

enum PlatformStubKind { PlatformStub_MinusOne, PlatformStub_Zero, PlatformStub_Windows8, PlatformStub_Uwp };

// The lists of one stub, in registration order.
std::span<const PlatformStubList> PlatformStubs_Lists(PlatformStubKind kind);
BuiltinFn PlatformStubs_Function(PlatformStubKind kind);

// The names answering -1, then those answering 0: the tail of the platform registration.
void PlatformStubs_Register();
// The Windows 8 and UWP names, each call noting on the debug console that the feature is missing:
// the last step of the platform module's registration.
void PlatformStoreStubs_Register();
