// Binding the packages' native functions at load, and the initialisation and finalisation passes.
#include "script/extensions/extension_binding.h"

#include "core/errors/script_error.h"
#include "core/values/value_copy.h"
#include "script/code/script.h"
#include "script/code/script_run.h"
#include "script/extensions/extension.h"
#include "script/extensions/native_library.h"
#include "script/extensions/runner_interface.h"
#include "script/instances/instance.h"

#include <algorithm>

ExtensionBindingTables ExtensionBinding;

namespace {

constexpr int32_t KindNotNative = 12;
constexpr const char* InterfaceEntry = "KWExtensionInitialise";

// Functions of these packages are never bound here, and their ids do not count towards the table
// size.
bool IsMakersOwn(const CExtensionPackage& package) { return package.sourceTag == "KiwaGames"; }

// A file name without a '.' has no extension, so it names a native library.
bool IsScriptFile(const std::string& fileName)
{
    // The last dot decides, and case matters: "tools.extra.vsl" is a script file, "tools.VSL" is
    // not.
    const size_t dot = fileName.rfind('.');
    return dot != std::string::npos && fileName.compare(dot + 1, 3, "vsl") == 0;
}

// Covers the functions of script files too, although these are not bound. With no functions at all
// it answers 0, which still gives the tables one unbound entry.
int32_t LargestId()
{
    int32_t maxId = 0;
    for (const auto& package : ExtensionPackages) {
        if (package == nullptr || IsMakersOwn(*package)) continue;
        for (const auto& file : package->files)
            for (const auto& function : file->functions) maxId = std::max(maxId, function->id);
    }
    return maxId;
}

// Defines the function in its library and records it under its id. The id must be within the
// tables, which holds because LargestId walked the same packages. Where two functions share an id,
// the later one replaces the earlier.
void BindFunction(CExtensionPackage& package, const CExtensionFile& file, CExtensionFunction& function)
{
    function.package = &package;
    int32_t textFlags[ExtensionArgTypeCount];
    // ArgType answers 2 for the seventeenth position, so the last flag is always 0.
    for (int32_t i = 0; i < ExtensionArgTypeCount; ++i) textFlags[i] = function.ArgType(i) == 1 ? 1 : 0;
    ExtensionBinding.functionById[function.id] = &function;
    ExtensionBinding.nativeIndex[function.id] =
        DLL_Define(file.fileName.c_str(), function.externalName.c_str(), function.kind != KindNotNative,
                   function.argCount, textFlags, function.returnType == 1);
    ExtensionBinding.functionKind[function.id] = ExtensionKind_Native;
}

// Looks the entry point up as a function without arguments; a library that lacks it is passed over
// without a report.
void HandOutInterface(const CExtensionFile& file)
{
    const int32_t entry = DLL_Define(file.fileName.c_str(), InterfaceEntry, true, 0, nullptr, false);
    if (entry < 0) return;
    using Initialise = void (*)(const KWRunnerInterface* table, size_t size);
    CallExtensionCode(InterfaceEntry, [&] {
        // Called through a cast pointer rather than DLL_Call, because the entry takes the
        // interface table and its size instead of script values.
        reinterpret_cast<Initialise>(NativeFunctions[entry].function)(RunnerInterface_Get(), sizeof(KWRunnerInterface));
    });
}

const CExtensionFunction* FindInPackage(const CExtensionPackage& package, const std::string& name)
{
    for (const auto& file : package.files)
        for (const auto& function : file->functions)
            if (function->name == name) return function.get();
    return nullptr;
}

// Runs the script named "vsl_Script_" + name, or else the package's native function of that name.
bool RunEntry(const CExtensionPackage& package, const std::string& name, const char* missingMessage)
{
    // For the name "Boot" this looks for "vsl_Script_Boot". A script takes precedence over a
    // native function of the same name.
    const int32_t script = Script_FindIndexByFullName(("vsl_Script_" + name).c_str());
    RValue result{};
    if (script >= 0) {
        CInstance* self = new CInstance(0, 0, 0, -1, false);
        // The lookup gave an index, so the base is added to make it an id. Just status 1 counts as
        // success; a script ended by an error makes the whole pass fail.
        const bool ran = Script_Run(script + ScriptIdBase, self, self, 0, &result, nullptr) == 1;
        RValueFree(&result);
        return ran;
    }
    const CExtensionFunction* function = FindInPackage(package, name);
    if (function == nullptr) {
        ScriptError(missingMessage, name.c_str());
        return false;
    }
    Extension_Call(nullptr, nullptr, function->id, 0, nullptr, &result);
    RValueFree(&result);
    return true;
}

// The member pointer picks the field that names the entry, so one walk serves both start and end.
// Files without an entry are skipped, and the first failure leaves the remaining files unrun.
bool RunEveryFile(std::string CExtensionFile::*entry, const char* missingMessage)
{
    for (const auto& package : ExtensionPackages) {
        if (package == nullptr) continue;
        for (const auto& file : package->files) {
            const std::string& name = (*file).*entry;
            if (name.empty()) continue;
            if (!RunEntry(*package, name, missingMessage)) return false;
        }
    }
    return true;
}

}  // namespace

void Extension_BindNative()
{
    // Starts from empty tables so that binding again leaves nothing of the previous packages
    // behind.
    ExtensionBinding = ExtensionBindingTables{};
    ExtensionBinding.maxId = LargestId();
    // Ids 3 and 7 alone give maxId 7 and eight entries, six of which stay unbound.
    const size_t size = static_cast<size_t>(ExtensionBinding.maxId) + 1;
    ExtensionBinding.nativeIndex.assign(size, -1);
    ExtensionBinding.functionKind.assign(size, ExtensionKind_Unbound);
    ExtensionBinding.functionById.assign(size, nullptr);
    for (const auto& package : ExtensionPackages) {
        if (package == nullptr || IsMakersOwn(*package)) continue;
        for (const auto& file : package->files) {
            // The ids of a script file's functions keep the unbound kind, so Extension_Call
            // answers false for them.
            if (IsScriptFile(file->fileName)) continue;
            for (const auto& function : file->functions) BindFunction(*package, *file, *function);
            // Comes after the file's own functions are bound, and once per file.
            HandOutInterface(*file);
        }
    }
}

bool Extension_Initialize()
{
    return RunEveryFile(&CExtensionFile::initFunction, "Could not locate initialization function %s");
}

bool ExtensionFinalize() { return RunEveryFile(&CExtensionFile::finalFunction, "Could not locate finalization function %s"); }
