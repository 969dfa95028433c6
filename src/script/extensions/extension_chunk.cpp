/*
 * Turns the EXTN chunk into package objects and then binds their native functions. Reading goes
 * down from the package list to files and options, and from files to functions, following offsets
 * through the bounded reader. The new packages are collected in a local list and replace the
 * global table only when all have been read. Binding must follow, because replacing the table also
 * empties the binding tables.
 */
#include "script/extensions/extension_chunk.h"

#include "core/data_image/data_image_reader.h"
#include "script/extensions/extension.h"

#include <random>
#include <utility>

namespace {

// The record sizes cover the fixed fields only; the lists that follow a file or function record
// have their own count.
constexpr uint32_t PackageSize = 20;
constexpr uint32_t FileSize = 20;
constexpr uint32_t FunctionSize = 24;
constexpr uint32_t OptionSize = 12;
constexpr uint32_t KeptArgTypes = 16;

// Turns absent text into an empty string, so a caller that must tell the two apart has to ask the
// reader itself.
std::string TextOf(const DataImageReader& reader, uint32_t at, const char* field)
{
    const char* text = reader.OptionalText(at, field);
    return text != nullptr ? text : "";
}

// The records a {u32 count; u32 offset[count]} list at the reference `at` points to.
std::vector<uint32_t> ListAt(const DataImageReader& reader, uint32_t at, uint32_t recordSize, const char* field)
{
    // Asks for the four bytes of the count first, as the length is unknown until it is read. For a
    // list at 200 with three entries, the references are at 204, 208 and 212.
    const uint32_t list = reader.RecordRef(at, 4, field);
    const uint32_t count = reader.Count(list, 4, field);
    std::vector<uint32_t> records;
    for (uint32_t i = 0; i < count; ++i) records.push_back(reader.RecordRef(list + 4 + 4 * i, recordSize, field));
    return records;
}

// The name of a package the file leaves untagged; drawn apart from the game's random sequence.
std::string TemporaryTag()
{
    std::random_device device;
    // Gives "temp0" to "temp998", so two untagged packages may share a tag.
    return "temp" + std::to_string(device() % 999);
}

std::unique_ptr<CExtensionFunction> ReadFunction(const DataImageReader& reader, uint32_t at)
{
    auto function = std::make_unique<CExtensionFunction>();
    function->name = TextOf(reader, at, "name");
    function->id = reader.I32(at + 4, "id");
    // The id later sizes and indexes the binding tables, so a negative or huge one must not get
    // past here.
    if (function->id < 0 || function->id > ExtensionIdLimit)
        reader.Fail(at + 4, "id", "function id %d is outside 0 .. %d", function->id, ExtensionIdLimit);
    function->kind = reader.I32(at + 8, "kind");
    function->returnType = reader.I32(at + 12, "return type");
    function->externalName = TextOf(reader, at + 16, "external name");
    const uint32_t argCount = reader.Count(at + 20, 4, "argument count");
    function->argCount = static_cast<int32_t>(argCount);
    // argCount keeps the full number, but only the first 16 types are stored; the remaining
    // position keeps its default of 2.
    for (uint32_t i = 0; i < argCount && i < KeptArgTypes; ++i)
        function->argTypes[i] = reader.I32(at + 24 + 4 * i, "argument type");
    return function;
}

std::unique_ptr<CExtensionFile> ReadFile(DataImageReader& reader, uint32_t at)
{
    auto file = std::make_unique<CExtensionFile>();
    file->fileName = TextOf(reader, at, "file name");
    // The final function comes before the init function in the record.
    file->finalFunction = TextOf(reader, at + 4, "final function");
    file->initFunction = TextOf(reader, at + 8, "init function");
    file->kind = reader.I32(at + 12, "kind");
    const uint32_t count = reader.Count(at + 16, 4, "function count");
    for (uint32_t i = 0; i < count; ++i) {
        // The function references directly follow the file's 20 bytes, so function 2 is referenced
        // from at + 28.
        const uint32_t function = reader.RecordRef(at + 20 + 4 * i, FunctionSize, "function");
        file->functions.push_back(ReadFunction(reader, function));
    }
    return file;
}

std::unique_ptr<CExtensionPackage> ReadPackage(DataImageReader& reader, uint32_t at)
{
    auto package = std::make_unique<CExtensionPackage>();
    package->sourceTag = TextOf(reader, at, "source tag");
    // Asks again because TextOf hides the difference: a tag that is present but empty stays empty,
    // and only a missing one is replaced.
    if (reader.OptionalText(at, "source tag") == nullptr) package->sourceTag = TemporaryTag();
    package->name = TextOf(reader, at + 4, "name");
    package->extraText = TextOf(reader, at + 8, "extra text");
    // Unlike a file's functions, files and options are lists stored elsewhere and reached by a
    // reference in the package record.
    for (uint32_t file : ListAt(reader, at + 12, FileSize, "file list")) package->files.push_back(ReadFile(reader, file));
    for (uint32_t record : ListAt(reader, at + 16, OptionSize, "option list")) {
        auto option = std::make_unique<CExtensionOption>();
        option->name = TextOf(reader, record, "option name");
        option->value = TextOf(reader, record + 4, "option value");
        option->type = reader.I32(record + 8, "option type");
        package->options.push_back(std::move(option));
    }
    return package;
}

}  // namespace

bool Extension_Load(const DataImageReader& source)
{
    // SetRecord below acts on this copy, so the caller's reader is left as it was.
    DataImageReader reader = source;
    const uint32_t data = reader.Chunk().data;
    const uint32_t count = reader.Count(data, 4, "package count");
    std::vector<std::unique_ptr<CExtensionPackage>> packages;
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("package", i);
        const uint32_t slot = data + 4 + 4 * i;
        if (reader.U32(slot, "package") == 0) {
            // A null entry holds the place, so later packages keep their index.
            packages.emplace_back();
            continue;
        }
        packages.push_back(ReadPackage(reader, reader.RecordRef(slot, PackageSize, "package")));
    }
    // Nothing global has changed up to here, so a throw above keeps the old packages and their
    // bindings. Extension_Free also clears the binding tables, which point into the old packages.
    Extension_Free();
    ExtensionPackages = std::move(packages);
    return false;
}

void EXTN_Load(DataImageReader& reader)
{
    Extension_Load(reader);
    // Not reached when loading throws. Until it has run, Extension_Call refuses every index.
    Extension_BindNative();
}
