// Native extension libraries and the functions bound in them: the table of defined native
// functions, the loader with its name variants and its diagnosis of files that cannot load, and
// the native call. The extension packages and external_define fill the table; calls run on the
// main thread. Invariant: a library is only ever loaded from the program's own folder, by
// absolute path, so neither the save area nor the system's search path can supply native code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KWObjectBase;
struct DynamicLibrary;
struct RValue;

constexpr int32_t NativeArgumentLimit = 16;

// A native function bound under a declared signature.
struct DLL_RFunction {
    std::string libraryName;  // the absolute path the library was loaded from
    DynamicLibrary* library = nullptr;  // cleared by DLL_Free
    std::string functionName;
    void* function = nullptr;
    int32_t callKind = 0;  // 0 plain exported name, 2 the runner-builtin signature
    int32_t argCount = 0;
    int32_t argTypes[NativeArgumentLimit] = {};  // 0 number, 1 text
    int32_t resultType = 0;  // 0 number, 1 text
};

// Every defined function; an entry index is a position in it.
extern std::vector<DLL_RFunction> NativeFunctions;

// Binds `functionName` of `libraryName` under `argCount` arguments typed by `argTypes` (may be
// null when there are none); the entry index, or -1 (with the reason printed) when refused or
// not found. Defining a function again reuses its entry, bound anew when its library was released.
// `kindFlag` is accepted for the callers' sake and not used.
int32_t DLL_Define(const char* libraryName, const char* functionName, bool kindFlag, int32_t argCount,
                   const int32_t* argTypes, bool resultIsText);

// Loads `name` (a plain file name) from the program's folder, trying its variants; null when it
// cannot, with the failure printed on the error console. `resolvedPath` gets the path tried first.
// With `reuse`, a library already loaded from that path is answered.
DynamicLibrary* LoadNativeLibrary(const char* name, const char* functionName, bool reuse, std::string* resolvedPath);

// The entry point of `name` in `library`: under its plain name (kind 0), else under the mangled
// name of a runner builtin (kind 2). Null when neither exists; reported when `argTypes` is given.
void* FindNativeFunction(DynamicLibrary* library, const char* libraryName, const char* name, int32_t* outKind,
                         int32_t argCount, const int32_t* argTypes);

// The absolute path of a plain file name in the program's folder.
std::string NativeLibraryPath(const char* name);

// Why the file at `path` cannot be a library for this program; empty when nothing is seen wrong.
std::string DiagnoseLibraryFile(const std::string& path);

// Releases the library loaded under `libraryName` (a resolved path) and clears it from every
// entry bound in it; their later calls answer 0.
void DLL_Free(const char* libraryName);

// Runs a call into an extension's code. Nothing it throws crosses back into the runner (a foreign
// library may throw types of its own, and C frames between would be skipped or abort): it is
// reported on the error console as "extension function <name> raised a native exception" and the
// call answers false.
void ReportNativeException(const char* functionName);
template <class Call>
bool CallExtensionCode(const char* functionName, Call call)
{
    try {
        call();
        return true;
    } catch (...) {
        ReportNativeException(functionName);
        return false;
    }
}

// Calls entry `index` with the script arguments; result is the number 0 whenever no call is made
// and when the call raised a native exception.
void DLL_Call(KWObjectBase* self, KWObjectBase* other, int32_t index, int32_t argc, RValue* args, RValue* result);

// Releases every library and forgets every entry (game end, and tests).
void NativeFunctions_Free();
