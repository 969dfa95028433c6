// The table of defined native functions: definition, lookup of entry points, release and calls.
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/runtime/startup_settings.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "platform/system/dynamic_library.h"
#include "platform/system/native_call.h"
#include "script/extensions/native_library.h"
#include "script/extensions/runner_interface.h"

#include <cstring>

// Entries are appended and never erased singly, so an index given out by DLL_Define stays valid
// until NativeFunctions_Free clears the table.
std::vector<DLL_RFunction> NativeFunctions;

namespace {

// Up to four arguments may mix numbers and texts; from five to sixteen all must be numbers, so
// five arguments with one text are refused.
constexpr int32_t MixedArgumentLimit = 4;
constexpr int32_t CallKind_Plain = 0;
constexpr int32_t CallKind_Builtin = 2;

bool HasText(int32_t argCount, const int32_t* argTypes)
{
    for (int32_t i = 0; argTypes != nullptr && i < argCount; ++i)
        if (argTypes[i] == 1) return true;
    return false;
}

// The mangled name a C++ compiler gives a function with the runner's builtin signature.
std::string BuiltinSymbol(const char* name)
{
    // The length prefix is part of the mangling: "init" becomes
    // "_Z4initR6RValueP9CInstanceS2_iPS_", where S2_ repeats the CInstance pointer and PS_ is a
    // pointer to RValue.
    return "_Z" + std::to_string(std::strlen(name)) + name + "R6RValueP9CInstanceS2_iPS_";
}

std::string TypeList(int32_t argCount, const int32_t* argTypes)
{
    std::string list;
    for (int32_t i = 0; i < argCount; ++i) list += (i > 0 ? ", " : "") + std::to_string(argTypes[i]);
    return list;
}

int32_t FindEntry(const std::string& path, const char* functionName)
{
    // The test compares before it decrements, so the unsigned index never wraps and an empty table
    // skips the loop.
    for (size_t i = NativeFunctions.size(); i-- > 0;)
        if (NativeFunctions[i].libraryName == path && NativeFunctions[i].functionName == functionName)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t AddEntry(DynamicLibrary* library, const std::string& path, const char* functionName, int32_t argCount,
                 const int32_t* argTypes)
{
    int32_t kind = 0;
    // The symbol is looked up before the entry is added, so a missing function leaves no
    // half-filled entry in the table.
    void* function = FindNativeFunction(library, path.c_str(), functionName, &kind, argCount, argTypes);
    if (function == nullptr) return -1;
    DLL_RFunction& entry = NativeFunctions.emplace_back();
    entry.library = library;
    entry.libraryName = path;
    entry.functionName = functionName;
    entry.function = function;
    entry.callKind = kind;
    return static_cast<int32_t>(NativeFunctions.size() - 1);
}

// An entry whose library was released holds the library loaded again, and its entry point there;
// so that the library is released with the entry, it is held even when the function is missing.
bool Rebind(DLL_RFunction& entry, DynamicLibrary* library, int32_t argCount, const int32_t* argTypes)
{
    entry.library = library;
    entry.function = FindNativeFunction(library, entry.libraryName.c_str(), entry.functionName.c_str(),
                                        &entry.callKind, argCount, argTypes);
    return entry.function != nullptr;
}

NativeValue ArgumentOf(const RValue& value, int32_t type)
{
    NativeValue argument{};
    if (type != 1) {
        // A value that is not numeric is passed as 0 in a number position and raises no error; the
        // string "5" arrives as 0, not 5.
        switch (RValueKind(&value)) {
        case ValueKind_Number:
        case ValueKind_Int32:
        case ValueKind_Int64:
        case ValueKind_Bool:
        case ValueKind_Ref: argument.real = RValueToReal(&value); break;
        default: argument.real = 0; break;
        }
        return argument;
    }
    // A text position never receives a null pointer, which native code would read as text.
    argument.text = "";
    // A pointer value is handed over as the address of the text; a number or other kind in a text
    // position leaves the empty text set above.
    if (RValueKind(&value) == ValueKind_Ptr && value.ptr != nullptr) argument.text = static_cast<const char*>(value.ptr);
    if (RValueKind(&value) == ValueKind_String && value.text != nullptr && value.text->text != nullptr)
        argument.text = value.text->text;
    return argument;
}

// Relies on argc being the declared count, which DLL_Call checks, and on DLL_Define having refused
// more than 16, so the fixed arrays hold every argument.
void CallDeclared(const DLL_RFunction& entry, int32_t argc, const RValue* args, RValue* result)
{
    NativeType types[NativeArgumentLimit];
    NativeValue arguments[NativeArgumentLimit];
    for (int32_t i = 0; i < argc; ++i) {
        types[i] = entry.argTypes[i] == 1 ? NativeType_Text : NativeType_Double;
        arguments[i] = ArgumentOf(args[i], entry.argTypes[i]);
    }
    const NativeType resultType = entry.resultType == 1 ? NativeType_Text : NativeType_Double;
    NativeValue returned{};
    // When the call is refused, the result keeps the number 0 that DLL_Call stored beforehand; for
    // the same reason a number result needs only its real part written.
    if (!NativeCall(entry.function, argc, types, arguments, resultType, &returned)) return;
    if (resultType == NativeType_Double) {
        result->real = returned.real;
        return;
    }
    RValueSetString(result, returned.text != nullptr ? returned.text : "");
}

}  // namespace

int32_t DLL_Define(const char* libraryName, const char* functionName, bool, int32_t argCount, const int32_t* argTypes,
                   bool resultIsText)
{
    if (argCount > NativeArgumentLimit) {
        DebugConsolePrintf("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", functionName,
                           argCount);
        return -1;
    }
    if (argCount > MixedArgumentLimit && HasText(argCount, argTypes)) {
        DebugConsolePrintf("ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n",
                           functionName);
        return -1;
    }
    // A negative count passes both limits above and is then taken as no arguments.
    argCount = argCount < 0 ? 0 : argCount;
    std::string path;
    // Reuse keeps one handle for all functions of a library, which DLL_Free depends on because it
    // closes only one handle for a path.
    DynamicLibrary* library = LoadNativeLibrary(libraryName, functionName, true, &path);
    if (library == nullptr) return -1;
    int32_t index = FindEntry(path, functionName);
    if (index < 0) {
        index = AddEntry(library, path, functionName, argCount, argTypes);
        if (index < 0) return -1;
    } else if (NativeFunctions[index].library == nullptr && !Rebind(NativeFunctions[index], library, argCount, argTypes)) {
        return -1;
    }
    // The reference is taken only now because adding an entry may move the whole vector.
    DLL_RFunction& entry = NativeFunctions[index];
    entry.argCount = argCount;
    for (int32_t i = 0; i < NativeArgumentLimit; ++i) entry.argTypes[i] = argTypes != nullptr && i < argCount ? argTypes[i] : 0;
    entry.resultType = resultIsText ? 1 : 0;
    // The name only has to contain this text. Such a function is called during its own definition,
    // so the extension holds the runner's callbacks before a script can call it.
    if (std::strstr(functionName, "RegisterCallbacks") != nullptr)
        CallExtensionCode(functionName, [&] { RunnerInterface_RegisterCallbacks(entry.function); });
    return index;
}

void* FindNativeFunction(DynamicLibrary* library, const char* libraryName, const char* name, int32_t* outKind,
                         int32_t argCount, const int32_t* argTypes)
{
    if (void* function = DynamicLibrary_Symbol(library, name)) {
        *outKind = CallKind_Plain;
        return function;
    }
    if (void* function = DynamicLibrary_Symbol(library, BuiltinSymbol(name).c_str())) {
        *outKind = CallKind_Builtin;
        return function;
    }
    if (argTypes != nullptr) {
        ErrorConsolePrintf("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", name, libraryName,
                           TypeList(argCount, argTypes).c_str());
    }
    return nullptr;
}

void DLL_Free(const char* libraryName)
{
    const std::string path = NativeLibraryPath(libraryName);
    DynamicLibrary* released = nullptr;
    for (DLL_RFunction& entry : NativeFunctions) {
        if (entry.libraryName != libraryName && entry.libraryName != path) continue;
        // The handle is closed once, at the first entry that still holds it, while every matching
        // entry is cleared; closing it for each entry would release it too often.
        if (released == nullptr && entry.library != nullptr) {
            released = entry.library;
            DynamicLibrary_Close(released);
        }
        // The function address stays behind in the entry. The null library marks it as released:
        // DLL_Call then makes no call and DLL_Define binds it again.
        entry.library = nullptr;
    }
}

void DLL_Call(KWObjectBase* self, KWObjectBase* other, int32_t index, int32_t argc, RValue* args, RValue* result)
{
    result->real = 0;
    result->flags = 0;
    result->kind = ValueKind_Number;
    if (index < 0 || index >= static_cast<int32_t>(NativeFunctions.size())) return;
    const DLL_RFunction& entry = NativeFunctions[index];
    // Both tests are needed, since a failed rebinding leaves an entry with a loaded library and no
    // function.
    if (entry.library == nullptr || entry.function == nullptr) return;
    const bool returned = CallExtensionCode(entry.functionName.c_str(), [&] {
        // The builtin form receives the count and the array itself, so neither the declared count
        // nor the startup setting is checked for it. A declared function called with another count
        // is not called and answers 0.
        if (entry.callKind == CallKind_Builtin) {
            reinterpret_cast<BuiltinFn>(entry.function)(*result, self, other, argc, args);
        } else if (argc == entry.argCount && Startup.extensionCalls) {
            CallDeclared(entry, argc, args, result);
        }
    });
    // The function may have stored something in the result before it threw, so that is released
    // before the 0 is put in its place.
    if (!returned) {
        RValueFree(result);
        *result = RValue_Real(0);
    }
}

void ReportNativeException(const char* functionName)
{
    ErrorConsolePrintf("extension function %s raised a native exception\n", functionName);
}

void NativeFunctions_Free()
{
    // DLL_Free clears the library of all entries with that path, so later entries of the same
    // library are passed over here and it is closed once.
    for (size_t i = 0; i < NativeFunctions.size(); ++i)
        if (NativeFunctions[i].library != nullptr) DLL_Free(NativeFunctions[i].libraryName.c_str());
    NativeFunctions.clear();
}
