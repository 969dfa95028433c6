/*
 * Walks a '|'-separated list of library names and stops at the first that offers the wanted
 * function as a plain C entry. PreGraphicsInit splits the list; TryLibrary does the existence
 * test, the load, the symbol lookup and the call. A name that fails before the call is passed
 * over, and the message appears only when the list runs out.
 */
#include "script/extensions/extension_pre_graphics.h"

#include "core/consoles/console.h"
#include "platform/system/dynamic_library.h"
#include "platform/system/native_call.h"
#include "script/extensions/native_library.h"

#include <filesystem>
#include <string_view>

namespace {

// Calls `functionName` of the library `name` when the program's folder holds it.
bool TryLibrary(const std::string& name, const char* functionName, const char* argument)
{
    std::error_code error;
    // The existence test comes before the load, so a listed name that is absent is skipped without
    // the loader's error message.
    if (name.find_first_of("/\\") != std::string::npos || !std::filesystem::exists(NativeLibraryPath(name.c_str()), error))
        return false;
    std::string path;
    DynamicLibrary* library = LoadNativeLibrary(name.c_str(), functionName, false, &path);
    if (library == nullptr) return false;
    int32_t kind = 0;
    const int32_t textType = 1;
    void* function = FindNativeFunction(library, path.c_str(), functionName, &kind, 1, &textType);
    // Only a plain C function can take the one text; the builtin form takes script values.
    if (function == nullptr || kind != 0) return false;
    const NativeType type = NativeType_Text;
    NativeValue value{};
    value.text = argument;
    NativeValue result{};
    NativeCall(function, 1, &type, &value, NativeType_Double, &result);
    return true;
}

}  // namespace

void PreGraphicsInit(const char* fileList, const char* functionName, const char* argument)
{
    std::string_view rest = fileList;
    while (!rest.empty()) {
        const size_t bar = rest.find('|');
        const std::string name(rest.substr(0, bar));
        // For "a.so|b.so" the first round takes "a.so" and leaves "b.so"; the second finds no bar
        // and empties the rest, which ends the loop.
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
        if (!name.empty() && TryLibrary(name, functionName, argument)) return;
    }
    DebugConsolePrintf("Failed to initialized extension, tried files: %s.\n", fileList);
}
