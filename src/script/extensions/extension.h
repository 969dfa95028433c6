// The extension packages of the data file: their files, the functions scripts call by name
// (function id + 500000 among callables) and their typed options. The data-file loader reads
// the package table once and binds the native functions at once; the game's start and end run
// the files' initialisation and finalisation functions. Main thread only. Invariant: the binding
// tables hold maxId + 1 entries and every id stored in a package lies in 0 .. ExtensionIdLimit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DataImageReader;
class KWObjectBase;
struct RValue;

constexpr int32_t ExtensionFunctionIdBase = 500000;
// Ids above this are refused at load: the binding tables are sized by the largest id.
constexpr int32_t ExtensionIdLimit = 65535;
constexpr int32_t ExtensionArgTypeCount = 17;

struct CExtensionPackage;

struct CExtensionFunction {
    std::string name;          // what scripts call
    std::string externalName;  // the symbol the library exports
    int32_t kind = 0;
    int32_t id = 0;
    int32_t argCount = 0;
    int32_t argTypes[ExtensionArgTypeCount] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};  // 1 text
    int32_t returnType = 0;  // 1 text
    CExtensionPackage* package = nullptr;  // set at binding

    // Types past the sixteenth read as numbers.
    int32_t ArgType(int32_t i) const { return i >= 0 && i < 16 ? argTypes[i] : 2; }
};

struct CExtensionFile {
    std::string fileName;
    int32_t kind = 0;  // kept only; the file name decides what the file is
    std::string initFunction;
    std::string finalFunction;
    std::vector<std::unique_ptr<CExtensionFunction>> functions;
};

struct CExtensionOption {
    std::string name;
    std::string value;  // base64
    int32_t type = 2;   // 0 bool, 1 real, 2 text
};

struct CExtensionPackage {
    std::string name;
    std::string sourceTag;  // "KiwaGames" marks the maker's own packages
    std::string extraText;
    std::vector<std::unique_ptr<CExtensionFile>> files;
    std::vector<std::unique_ptr<CExtensionOption>> options;
};

// Null entries are packages the chunk left out.
extern std::vector<std::unique_ptr<CExtensionPackage>> ExtensionPackages;

// Reads the EXTN chunk into the package table, replacing it; a bad chunk throws DataFileError and
// leaves the table as it was. Answers false, as the loader expects of it.
bool Extension_Load(const DataImageReader& reader);
// Binds every native function of the packages (not the maker's own) and hands each library the
// runner interface.
void Extension_BindNative();
bool Extension_Initialize();
bool ExtensionFinalize();
// Forgets the packages and the binding tables.
void Extension_Free();

int32_t Extension_FindByName(const char* name);
// The id of the first extension function of that name, in package, file and function order, or -1.
int32_t Extension_FindFunctionId(const char* name);
bool Extension_CallById(KWObjectBase* self, KWObjectBase* other, int32_t id, int32_t argc, RValue* args, RValue* result);
bool Extension_Call(KWObjectBase* self, KWObjectBase* other, int32_t index, int32_t argc, RValue* args, RValue* result);

int32_t Extension_GetOptionCount(int32_t package);
// out := an array of the option names in order; undefined for an unknown package.
void Extension_GetOptionNames(int32_t package, RValue* out);
// out := a new struct with one member per option, valued as Extension_GetOptionValue reads it;
// undefined for an unknown package.
void Extension_GetOptions(int32_t package, RValue* out);
// out := the option's value read by its type (0 bool, true only for "True"; 1 real; 2 text);
// undefined for an unknown package or name, or any other type.
void Extension_GetOptionValue(int32_t package, const char* optionName, RValue* out);
