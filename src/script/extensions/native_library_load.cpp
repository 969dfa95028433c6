// Finding and loading native libraries: only plain file names, joined to the program's folder.
#include "core/consoles/console.h"
#include "platform/system/dynamic_library.h"
#include "platform/system/process.h"
#include "script/extensions/native_library.h"

#include <filesystem>

namespace {

// Joined to the program's folder, a name that passes cannot lead out of it. The ".." test covers
// the whole name, so "a..so" is refused too.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name.find_first_of("/\\") == std::string::npos &&
           name.find("..") == std::string::npos;
}

std::filesystem::path ProgramFolder() { return std::filesystem::path(ExecutablePath()).parent_path(); }

// The name itself, then (for a name with a '.') "lib<cut>.so" and "<cut>.so" of the name cut at
// its first '.'.
std::vector<std::string> NameVariants(const std::string& name)
{
    // "audio.x64.dll" gives "audio.x64.dll", "libaudio.so" and "audio.so", tried in that order; a
    // name without a dot is tried only as it stands.
    std::vector<std::string> variants{name};
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return variants;
    const std::string cut = name.substr(0, dot);
    variants.push_back("lib" + cut + ".so");
    variants.push_back(cut + ".so");
    return variants;
}

DynamicLibrary* Reused(const std::string& path)
{
    // Released entries keep their path but have no library, so they are skipped and the file is
    // opened again.
    for (auto entry = NativeFunctions.rbegin(); entry != NativeFunctions.rend(); ++entry)
        if (entry->library != nullptr && entry->libraryName == path) return entry->library;
    return nullptr;
}

// The diagnosis of one path is worked out once, however often it fails.
const std::string& DiagnosisOf(const std::string& path)
{
    // One slot is kept, and the reference returned points into it, so the text holds only until a
    // different path is diagnosed.
    static std::string lastPath;
    static std::string lastDiagnosis;
    if (path != lastPath) {
        lastPath = path;
        lastDiagnosis = DiagnoseLibraryFile(path);
    }
    return lastDiagnosis;
}

void ReportFailure(const std::string& path, const char* functionName, const std::string& error)
{
    const std::string& diagnosis = DiagnosisOf(path);
    const bool diagnosed = !diagnosis.empty();
    // The code printed is a fixed 0; the real reason is the loader's text, or "?" when it gave
    // none.
    ErrorConsolePrintf("LoadLibraryW(\"%s\") for function \"%s\" failed with error code %d (\"%s\")%s%s\n", path.c_str(),
                       functionName, 0, error.empty() ? "?" : error.c_str(), diagnosed ? ". " : "",
                       diagnosed ? diagnosis.c_str() : "");
}

}  // namespace

std::string NativeLibraryPath(const char* name) { return (ProgramFolder() / name).string(); }

DynamicLibrary* LoadNativeLibrary(const char* name, const char* functionName, bool reuse, std::string* resolvedPath)
{
    const std::string fileName = name != nullptr ? name : "";
    if (!IsPlainFileName(fileName)) {
        *resolvedPath = fileName;
        ReportFailure(fileName, functionName, "not a plain file name in the program's folder");
        return nullptr;
    }
    const std::filesystem::path folder = ProgramFolder();
    *resolvedPath = NativeLibraryPath(fileName.c_str());
    if (reuse) {
        // Entries are stored under the path tried first, whichever variant was opened, so a
        // "libaudio.so" loaded for "audio.dll" is found again under the path of "audio.dll".
        if (DynamicLibrary* library = Reused(*resolvedPath)) return library;
    }
    std::string firstError;
    for (const std::string& variant : NameVariants(fileName)) {
        std::string error;
        if (DynamicLibrary* library = DynamicLibrary_Open((folder / variant).string(), &error)) return library;
        // The first error is kept because it concerns the name that was asked for; those of later
        // variants would only say that a guessed name is missing.
        if (firstError.empty()) firstError = error;
    }
    ReportFailure(*resolvedPath, functionName, firstError);
    return nullptr;
}
