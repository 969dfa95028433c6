// EXTN: extension packages, their files with the functions they export, and their options.
#include "datafile/chunks.h"

namespace datafile {

namespace {

// The binding tables are sized by the largest function id, so ids are kept below this bound.
constexpr uint32_t functionIdLimit = 65536;

// Three texts, then the offsets of the file list at +12 and of the option list at +16.
constexpr uint32_t packageSize = 20;
constexpr uint32_t fileSize = 20;
// Covers the fixed part up to and including the argument count at +20. The argument types follow
// it, 4 bytes each, so a function record varies in length.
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
    // The list's count is the last word of the 20-byte file record, at +16. The function slots
    // follow it directly, and then the function records they point at.
    WriteRecords(writer, writer.List(static_cast<uint32_t>(file.functions.size())), file.functions, WriteFunction);
}

void WriteOption(ImageWriter& writer, const ExtensionOption& option)
{
    writer.TextRef(option.name);
    writer.TextRef(option.valueBase64);
    writer.U32(option.type);
}

void WritePackage(ImageWriter& writer, const ExtensionPackage& package)
{
    writer.TextRef(package.sourceTag);
    writer.TextRef(package.name);
    writer.TextRef(package.extraText);
    // Unlike a file's functions, both lists lie outside the record and are reached through
    // offsets, so the two fields are reserved side by side to keep the record at 20 bytes.
    uint32_t filesSlot = writer.Reserve();
    uint32_t optionsSlot = writer.Reserve();
    writer.PointHere(filesSlot);
    uint32_t fileSlots = writer.List(static_cast<uint32_t>(package.files.size()));
    writer.PointHere(optionsSlot);
    // Both slot lists are written before any file or option record. The records come afterwards
    // and are reached only through their slots, so their varying lengths don't matter.
    uint32_t optionSlots = writer.List(static_cast<uint32_t>(package.options.size()));
    WriteRecords(writer, fileSlots, package.files, WriteFile);
    WriteRecords(writer, optionSlots, package.options, WriteOption);
}

// Native libraries are loaded by name from the program's folder, so the name must be a plain
// file name. Files whose extension begins with "vsl" are the game's own scripts.
void CheckLibraryName(ImageChecker& checker, uint32_t at, std::string_view name)
{
    // The last dot decides: "a.vsl.dll" counts as a library and is checked, while "a.vsl" returns
    // here.
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && name.substr(dot + 1).starts_with("vsl")) return;
    // "." and ".." hold no separator, so they need tests of their own. Both slash and backslash
    // are refused, whatever the platform.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos) {
        checker.Fail(at, "file name", "\"" + std::string(name) + "\" is not a plain file name in the program's folder");
    }
}

void CheckFunction(ImageChecker& checker, uint32_t function)
{
    checker.TextRef(function, "name");
    uint32_t id = checker.U32(function + 4, "id");
    // The largest id accepted is 65535.
    if (id >= functionIdLimit) checker.Fail(function + 4, "id", Format("%u is not below %u", id, functionIdLimit));
    checker.TextRef(function + 16, "external name");
    checker.Count(function + 20, 4, "argument count");
}

void CheckFile(ImageChecker& checker, uint32_t file)
{
    // The text that TextRef returns is tested at once, and the record's own offset is passed along
    // because the name field is its first word.
    CheckLibraryName(checker, file, checker.TextRef(file, "file name"));
    checker.TextRef(file + 4, "final function");
    checker.TextRef(file + 8, "init function");
    // The function count sits inside the file record, so its address is passed directly, without
    // following an offset as CheckPackage does for its lists.
    CheckRecords(checker, file + 16, "function", functionSize, [&](uint32_t function) { CheckFunction(checker, function); });
}

void CheckPackage(ImageChecker& checker, uint32_t package)
{
    checker.TextRef(package, "source tag");
    checker.TextRef(package + 4, "name");
    checker.TextRef(package + 8, "extra text");
    // Four bytes are asked for because a list has at least its count word. WritePackage points
    // both fields at a list even when it is empty, so neither is treated as optional.
    CheckRecords(checker, checker.RecordRef(package + 12, 4, "file list"), "file", fileSize, [&](uint32_t file) { CheckFile(checker, file); });
    CheckRecords(checker, checker.RecordRef(package + 16, 4, "option list"), "option", optionSize, [&](uint32_t option) {
        checker.TextRef(option, "name");
        checker.TextRef(option + 4, "value");
    });
}

void CheckExtn(ImageChecker& checker, const ChunkView& chunk)
{
    uint32_t count = checker.Count(chunk.data, 4, "package count");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t package = checker.OptionalRecordRef(chunk.data + 4 + 4 * i, packageSize, Format("package %u", i));
        // A slot of 0 stands for no package and is skipped; the index still advances, so later
        // packages keep their numbers.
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
    [](ImageWriter& writer, const Game& game) { WriteRecordSlots(writer, game.extensions, WritePackage); },
    CheckExtn,
    nullptr,
};

}  // namespace datafile
