// The binding tables of the extension functions, indexed by function id 0 .. maxId: which native
// function each id calls. Filled by Extension_BindNative, read by Extension_Call; main thread.
#pragma once

#include <cstdint>
#include <vector>

struct CExtensionFunction;

constexpr int32_t ExtensionKind_Native = 0;
constexpr int32_t ExtensionKind_Unbound = -1;

struct ExtensionBindingTables {
    std::vector<int32_t> nativeIndex;   // entry of the native function table, -1 when none
    std::vector<int32_t> functionKind;  // ExtensionKind_Native or ExtensionKind_Unbound
    std::vector<CExtensionFunction*> functionById;
    int32_t maxId = -1;  // -1 until bound
};

extern ExtensionBindingTables ExtensionBinding;
