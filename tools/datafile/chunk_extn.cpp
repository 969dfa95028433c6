// EXTN: extension packages, their files with the functions they export, and their options.
#include "datafile/chunks.h"

namespace datafile {

namespace {

// The binding tables are sized by the largest function id, so ids are kept below this bound.
constexpr uint32_t functionIdLimit = 65536;

constexpr uint32_t packageSize = 20;
constexpr uint32_t fileSize = 20;
constexpr uint32_t functionSize = 24;
constexpr uint32_t optionSize = 12;

void WriteFunction(ImageWriter& writer, const ExtensionFunction& function)
{
    writer.TextRef(function.name);
    writer.U32(function.id);
    writer.U32(function.kind);
    writer.U32(function.returnType);
    writer.TextRef(function.externalName);
    writer.U32(static_cast<uint32_t>(function.argumentTypes.size()));
    for (uint32_t type : function.argumentTypes) writer.U32(type);
}

void WriteFile(ImageWriter& writer, const ExtensionFile& file)
{
    writer.TextRef(file.fileName);
    writer.TextRef(file.finalFunction);
    writer.TextRef(file.initFunction);
    writer.U32(file.kind);
    uint32_t slots = writer.List(static_cast<uint32_t>(file.functions.size()));
    for (uint32_t i = 0; i < file.functions.size(); ++i) {
        writer.PointHere(slots + 4 * i);
        WriteFunction(writer, file.functions[i]);
    }
}

void WritePackage(ImageWriter& writer, const ExtensionPackage& package)
{
    writer.TextRef(package.sourceTag);
    writer.TextRef(package.name);
    writer.TextRef(package.extraText);
    uint32_t filesSlot = writer.Reserve();
    uint32_t optionsSlot = writer.Reserve();
    writer.PointHere(filesSlot);
    uint32_t fileSlots = writer.List(static_cast<uint32_t>(package.files.size()));
    writer.PointHere(optionsSlot);
    uint32_t optionSlots = writer.List(static_cast<uint32_t>(package.options.size()));
    for (uint32_t i = 0; i < package.files.size(); ++i) {
        writer.PointHere(fileSlots + 4 * i);
        WriteFile(writer, package.files[i]);
    }
    for (uint32_t i = 0; i < package.options.size(); ++i) {
        writer.PointHere(optionSlots + 4 * i);
        writer.TextRef(package.options[i].name);
        writer.TextRef(package.options[i].valueBase64);
        writer.U32(package.options[i].type);
    }
}

void WriteExtn(ImageWriter& writer, const Game& game)
{
    uint32_t slots = writer.List(static_cast<uint32_t>(game.extensions.size()));
    for (uint32_t i = 0; i < game.extensions.size(); ++i) {
        if (!game.extensions[i]) continue;
        writer.PointHere(slots + 4 * i);
        WritePackage(writer, *game.extensions[i]);
    }
}

// Native libraries are loaded by name from the program's folder, so the name must be a plain
// file name. Files whose extension begins with "vsl" are the game's own scripts.
void CheckLibraryName(ImageChecker& checker, uint32_t at, std::string_view name)
{
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && name.substr(dot + 1).starts_with("vsl")) return;
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos) {
        checker.Fail(at, "file name", "\"" + std::string(name) + "\" is not a plain file name in the program's folder");
    }
}

void CheckFunction(ImageChecker& checker, uint32_t function)
{
    checker.TextRef(function, "name");
    uint32_t id = checker.U32(function + 4, "id");
    if (id >= functionIdLimit) checker.Fail(function + 4, "id", Format("%u is not below %u", id, functionIdLimit));
    checker.TextRef(function + 16, "external name");
    checker.Count(function + 20, 4, "argument count");
}

void CheckFile(ImageChecker& checker, uint32_t file)
{
    CheckLibraryName(checker, file, checker.TextRef(file, "file name"));
    checker.TextRef(file + 4, "final function");
    checker.TextRef(file + 8, "init function");
    uint32_t count = checker.Count(file + 16, 4, "function count");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t function = checker.RecordRef(file + 20 + 4 * i, functionSize, Format("function %u", i));
        ImageChecker::Record record(checker, "function", i);
        CheckFunction(checker, function);
    }
}

void CheckPackage(ImageChecker& checker, uint32_t package)
{
    checker.TextRef(package, "source tag");
    checker.TextRef(package + 4, "name");
    checker.TextRef(package + 8, "extra text");
    uint32_t files = checker.RecordRef(package + 12, 4, "file list");
    uint32_t fileCount = checker.Count(files, 4, "file count");
    for (uint32_t i = 0; i < fileCount; ++i) {
        uint32_t file = checker.RecordRef(files + 4 + 4 * i, fileSize, Format("file %u", i));
        ImageChecker::Record record(checker, "file", i);
        CheckFile(checker, file);
    }
    uint32_t options = checker.RecordRef(package + 16, 4, "option list");
    uint32_t optionCount = checker.Count(options, 4, "option count");
    for (uint32_t i = 0; i < optionCount; ++i) {
        uint32_t option = checker.RecordRef(options + 4 + 4 * i, optionSize, Format("option %u", i));
        ImageChecker::Record record(checker, "option", i);
        checker.TextRef(option, "name");
        checker.TextRef(option + 4, "value");
    }
}

void CheckExtn(ImageChecker& checker, const ChunkView& chunk)
{
    uint32_t count = checker.Count(chunk.data, 4, "package count");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t package = checker.OptionalRecordRef(chunk.data + 4 + 4 * i, packageSize, Format("package %u", i));
        if (package == 0) continue;
        ImageChecker::Record record(checker, "package", i);
        CheckPackage(checker, package);
    }
}

}  // namespace

const ChunkKind chunkExtn = {
    "EXTN",
    4,
    [](const Game& game) { return !game.extensions.empty(); },
    WriteExtn,
    CheckExtn,
    nullptr,
};

}  // namespace datafile
