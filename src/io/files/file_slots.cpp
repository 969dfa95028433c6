/*
 * Keeps two fixed tables of open files, one binary and one text, which scripts reach by slot
 * number. An open builtin looks for a free number, resolves the name through the sandbox, opens a
 * stream and stores it in the slot. Later calls find the slot again by its number and raise a
 * script error when it is not open in the way they need. Closing hands the stream back and frees
 * the number for the next open. The tables are plain globals without a lock, shared by the
 * builtins and the clean-up functions at the end.
 */
#include "io/files/file_slots.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/files/load_save_file.h"
#include "io/sandbox/file_sandbox.h"
#include "io/sandbox/sandbox_file_system.h"
#include "io/sandbox/sandbox_files.h"
#include "platform/system/environment.h"

#include <charconv>
#include <cstring>
#include <string>

namespace {

// Entry 0 exists but is never handed out, because FreeSlot starts at 1; 32 entries therefore give
// 31 usable numbers.
constexpr int32_t kSlotCount = 32;

// The script's mode is stored as it comes. Any value other than 0 and 1 passes both the check in
// file_bin_read_byte and the one in file_bin_write_byte.
enum BinaryMode { BinaryMode_Read = 0, BinaryMode_Write = 1 };
enum TextStatus { TextStatus_Free = 0, TextStatus_Reading = 1, TextStatus_Writing = 2 };

// `open` decides whether the number is taken, not `stream`. The resolved name is kept because
// file_bin_rewrite opens the same path again.
struct BinarySlot {
    std::string name;
    int32_t mode = 0;
    LoadSaveFile* stream = nullptr;
    bool open = false;
};
// `status` is both the in-use mark and the direction, so a text slot is either read or written,
// never both.
struct TextSlot {
    std::string name;
    LoadSaveFile* stream = nullptr;
    int32_t status = TextStatus_Free;
};

BinarySlot binarySlots[kSlotCount];
TextSlot textSlots[kSlotCount];

constexpr const char* kTooMany = "Cannot open another file (maximum exceeded).";

// Takes the pointer by reference so that the slot's own copy is cleared and cannot be closed
// twice. Unused slots come through here with a null stream, so LoadSave_fclose has to accept null.
void CloseStream(LoadSaveFile*& stream)
{
    LoadSave_fclose(stream);
    stream = nullptr;
}

// Returns the lowest free number, so a closed number is the first to be reused when no lower one
// is free. The test is passed in because the two tables mark a free slot differently. With all 31
// numbers taken it raises the script error and returns -1, which callers must check before
// indexing.
template <typename IsFree>
int32_t FreeSlot(IsFree isFree)
{
    for (int32_t id = 1; id < kSlotCount; ++id) {
        if (isFree(id)) return id;
    }
    ScriptError("%s", kTooMany);
    return -1;
}

// The resolved path where the name exists: the save area, else beside the game; with
// `saveWhenMissing`, a missing name resolves into the save area. Empty when refused.
std::string Resolve(const char* name, bool saveWhenMissing)
{
    SandboxPath path;
    // The save area is asked first, so a saved copy hides the file of the same name beside the
    // game. When no branch applies the path stays empty, and callers treat that as a failed open.
    if (File_ExistsInSaveArea(name)) File_ResolveSave(name, &path);
    else if (File_ExistsInBundle(name)) File_ResolveBundle(name, &path);
    else if (saveWhenMissing) File_ResolveSave(name, &path);
    return path.path;
}

// For text that is written: the path is in the save area even when the name exists only beside the
// game.
std::string ResolveSave(const char* name)
{
    SandboxPath path;
    File_ResolveSave(name, &path);
    return path.path;
}

// The folders a written file will need, made now as the file opens.
void MakeParentFolders(const std::string& path)
{
    char* folder = ExtractFolderPath(path.c_str(), false);
    SandboxPath resolved;
    // The folder is resolved once more as a save-area path, and no folder is made when that is
    // refused.
    if (folder != nullptr && folder[0] != 0 && File_ResolveSave(folder, &resolved)) Directory_CreateTree(resolved);
    MemoryManager_Free(folder);
}

// The range is tested before the table is indexed, so a wrong number from a script cannot reach
// outside it. On null the caller returns at once, leaving its result as it was.
BinarySlot* OpenBinary(const RValue* args, const char* report)
{
    const int32_t id = ArgInt32(args, 0);
    if (id >= 1 && id < kSlotCount && binarySlots[id].open) return &binarySlots[id];
    ScriptError("%s", report);
    return nullptr;
}

// The status must match exactly: a slot open for writing counts as not open for a reading builtin,
// and the other way round.
TextSlot* OpenText(const RValue* args, int32_t status, const char* report)
{
    const int32_t id = ArgInt32(args, 0);
    if (id >= 1 && id < kSlotCount && textSlots[id].status == status) return &textSlots[id];
    ScriptError("%s", report);
    return nullptr;
}

void F_FileBinOpen(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Failure is the default, so every early return below gives the script -1.
    RValueSetReal(&result, -1);
    const char* name = ArgString(args, 0);
    const int32_t mode = ArgInt32(args, 1);
    const int32_t id = FreeSlot([](int32_t i) { return !binarySlots[i].open; });
    if (id < 0) return;
    BinarySlot& slot = binarySlots[id];
    CloseStream(slot.stream);
    // A missing name resolves into the save area even for reading, so it is LoadSave_fopen and not
    // the resolving step that decides whether such an open fails.
    slot.name = Resolve(name, true);
    // The folders have to exist before a stream that will be written is opened; reading creates
    // none.
    if (mode != BinaryMode_Read && !slot.name.empty()) MakeParentFolders(slot.name);
    const char* streamMode = mode == BinaryMode_Read ? "rb" : mode == BinaryMode_Write ? "wb" : "rw";
    slot.stream = slot.name.empty() ? nullptr : LoadSave_fopen(slot.name.c_str(), streamMode);
    if (slot.stream == nullptr) {
        DebugConsolePrintf("Error opening binary file %s\n", name);
        slot.name.clear();
        return;
    }
    slot.mode = mode;
    // The slot counts as taken only from here on, so an open that failed above has used up no
    // number.
    slot.open = true;
    RValueSetReal(&result, id);
}

// Closes the stream and opens the stored path afresh without resolving the name again. The mode
// becomes writing whatever it was before, so a slot opened for reading accepts file_bin_write_byte
// from now on, while file_bin_read_byte reports an error.
void F_FileBinRewrite(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BinarySlot* slot = OpenBinary(args, "Trying to rewrite unopened file.");
    if (slot == nullptr) return;
    CloseStream(slot->stream);
    slot->stream = LoadSave_fopen(slot->name.c_str(), "wb+");
    LoadSave_fseek(slot->stream, 0, 0);
    slot->mode = BinaryMode_Write;
}

// Also runs on slots that were never opened, from FileSlots_CloseAll. The mode is left alone
// because the next open sets it.
void CloseBinary(BinarySlot& slot)
{
    CloseStream(slot.stream);
    slot.name.clear();
    slot.open = false;
}

void F_FileBinClose(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (BinarySlot* slot = OpenBinary(args, "Trying to close unopened file.")) CloseBinary(*slot);
}

void F_FileBinPosition(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (BinarySlot* slot = OpenBinary(args, "File is not opened.")) RValueSetReal(&result, LoadSave_ftell(slot->stream));
}

void F_FileBinSize(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BinarySlot* slot = OpenBinary(args, "File is not opened.");
    if (slot == nullptr) return;
    const int32_t position = LoadSave_ftell(slot->stream);
    // The value LoadSave_fseek returns is taken as the size, unlike stdio's fseek, which returns 0
    // on success. At position 10 of a 100-byte file, 10 is remembered, 100 is returned to the
    // script and the last seek goes back to 10.
    RValueSetReal(&result, LoadSave_fseek(slot->stream, 0, 2));
    LoadSave_fseek(slot->stream, position, 0);
}

void F_FileBinSeek(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (BinarySlot* slot = OpenBinary(args, "File is not opened.")) LoadSave_fseek(slot->stream, ArgInt32(args, 1), 0);
}

// The end is found by the position, never by the byte's value: 0xFF is a byte like any other.
void F_FileBinReadByte(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // A bad slot or a failed read gives 0 along with the script error.
    RValueSetReal(&result, 0);
    BinarySlot* slot = OpenBinary(args, "File is not opened.");
    if (slot == nullptr) return;
    if (slot->mode == BinaryMode_Write || LoadSave_feof(slot->stream)) {
        ScriptError("Error reading byte.");
        return;
    }
    // The mask keeps the result within 0 to 255, so a 0xFF byte reaches the script as 255 and not
    // as -1.
    RValueSetReal(&result, LoadSave_fgetc(slot->stream) & 0xFF);
}

void F_FileBinWriteByte(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BinarySlot* slot = OpenBinary(args, "File is not opened.");
    // Writing to a slot opened for reading is ignored without a report, whereas reading from one
    // opened for writing raises an error.
    if (slot == nullptr || slot->mode == BinaryMode_Read) return;
    // Only the low eight bits are kept: 256 is written as 0 and -1 as 255.
    const auto byte = static_cast<uint8_t>(ArgInt32(args, 1));
    LoadSave_fwrite(&byte, 1, 1, slot->stream);
}

// The slot is only found here, not reserved: its status stays free until TakeText fills it, so a
// failed open leaves the number available.
int32_t FreeTextSlot()
{
    const int32_t id = FreeSlot([](int32_t i) { return textSlots[i].status == TextStatus_Free; });
    if (id > 0) textSlots[id].name.clear();
    return id;
}

// The last step shared by the text opens. It sets the result only on success, so callers must have
// put -1 there first. The slot owns the stream from then on, until CloseText.
void TakeText(RValue& result, int32_t id, const std::string& name, LoadSaveFile* stream, int32_t status)
{
    if (stream == nullptr) {
        DebugConsolePrintf("ERROR!!! :: Failed to open file: %s\n", name.c_str());
        return;
    }
    textSlots[id] = TextSlot{name, stream, status};
    RValueSetReal(&result, id);
}

void F_FileTextOpenFromString(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    // A number is not converted to text here; anything but a string is refused.
    if (RValueKind(&args[0]) != ValueKind_String) {
        DebugConsolePrintf("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const int32_t id = FreeTextSlot();
    if (id < 0) return;
    const char* text = RValueStringText(&args[0]);
    // The length runs to the first NUL, and a string value without text opens as an empty file.
    const auto length = static_cast<int32_t>(text != nullptr ? std::strlen(text) : 0);
    auto* buffer = new Buffer_Standard(length, BufferKind_Grow, 1);
    if (length > 0) std::memcpy(buffer->data, text, size_t(length));
    // The bytes were copied straight into the buffer's memory, so the used size has to be set by
    // hand.
    buffer->usedSize = length;
    TakeText(result, id, "FileFromString", new LoadSaveFile{buffer, true, nullptr, false}, TextStatus_Reading);
}

void F_FileTextOpenRead(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    const char* name = ArgString(args, 0);
    const int32_t id = FreeTextSlot();
    if (id < 0) return;
    // Unlike file_bin_open, a name found in neither place is refused here, before any stream is
    // opened.
    const std::string path = Resolve(name, false);
    if (path.empty()) {
        DebugConsolePrintf("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    TakeText(result, id, path, LoadSave_fopen(path.c_str(), "rt"), TextStatus_Reading);
}

void F_FileTextOpenWrite(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    const char* name = ArgString(args, 0);
    const int32_t id = FreeTextSlot();
    if (id < 0) return;
    const std::string path = ResolveSave(name);
    if (!path.empty()) MakeParentFolders(path);
    // A refused name is passed on with a null stream, so TakeText logs the name the script gave
    // and the result stays -1.
    TakeText(result, id, path.empty() ? name : path, path.empty() ? nullptr : LoadSave_fopen(path.c_str(), "w"),
             TextStatus_Writing);
}

// A file only beside the game is copied into the save area first, so appended text follows it.
void F_FileTextOpenAppend(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    const char* name = ArgString(args, 0);
    const int32_t id = FreeTextSlot();
    if (id < 0) return;
    const std::string path = ResolveSave(name);
    // The copy is made only while the save area has no such file; otherwise it would overwrite
    // text appended earlier.
    if (!path.empty() && !File_ExistsInSaveArea(name) && File_ExistsInBundle(name)) {
        uint64_t size = 0;
        uint8_t* bytes = File_ReadBundleFile(name, &size);
        // This has to come before the stream is opened below, or the stream would start without
        // the bundled text.
        if (bytes != nullptr) File_WriteSaveFile(path.c_str(), bytes, static_cast<int64_t>(size));
        MemoryManager_Free(bytes);
    }
    if (!path.empty()) MakeParentFolders(path);
    TakeText(result, id, path.empty() ? name : path, path.empty() ? nullptr : LoadSave_fopen(path.c_str(), "a+"),
             TextStatus_Writing);
}

// Accepts a free slot too and simply resets it, so closing a number twice does no harm.
void CloseText(TextSlot& slot)
{
    if (slot.status != TextStatus_Free) CloseStream(slot.stream);
    slot = TextSlot{};
}

void F_FileTextClose(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t id = ArgInt32(args, 0);
    if (id < 1 || id >= kSlotCount) {
        ScriptError("Trying to close text file that has not been opened.");
        return;
    }
    // A number within 1 to 31 that is not open is accepted silently; file_bin_close reports an
    // error for it.
    CloseText(textSlots[id]);
}

constexpr const char* kNotReading = "File is not opened for reading.";
constexpr const char* kNotWriting = "File not opened for writing.";

void F_FileTextReadString(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    TextSlot* slot = OpenText(args, TextStatus_Reading, kNotReading);
    if (slot == nullptr) return;
    const std::string text = LoadSave_ReadToLineEnd(slot->stream);
    // Measured up to the first NUL, as in file_text_readln: five bytes "ab", NUL, "cd" give a text
    // of length 2.
    RValueSetStringBytes(&result, text.data(), std::strlen(text.c_str()));
}

void F_FileTextReadReal(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    TextSlot* slot = OpenText(args, TextStatus_Reading, kNotReading);
    if (slot == nullptr) return;
    // Starts at 0, which is what the script gets if LoadSave_ReadReal stores nothing.
    double number = 0;
    LoadSave_ReadReal(slot->stream, &number);
    RValueSetReal(&result, number);
}

// A NUL byte ends the script's text.
void F_FileTextReadln(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    TextSlot* slot = OpenText(args, TextStatus_Reading, kNotReading);
    if (slot == nullptr) return;
    const std::string text = LoadSave_ReadLine(slot->stream);
    RValueSetStringBytes(&result, text.data(), std::strlen(text.c_str()));
}

// With a slot that is not open for reading the result is not set at all; file_text_eoln does the
// same.
void F_FileTextEof(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (TextSlot* slot = OpenText(args, TextStatus_Reading, kNotReading)) RValueSetReal(&result, LoadSave_feof(slot->stream) ? 1 : 0);
}

void F_FileTextEoln(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (TextSlot* slot = OpenText(args, TextStatus_Reading, kNotReading))
        RValueSetReal(&result, LoadSave_AtLineEnd(slot->stream) ? 1 : 0);
}

void F_FileTextWriteString(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    TextSlot* slot = OpenText(args, TextStatus_Writing, kNotWriting);
    if (slot == nullptr) return;
    // A string value without text writes nothing; any other value is fetched through ArgString.
    const bool absent = RValueKind(&args[1]) == ValueKind_String && RValueStringText(&args[1]) == nullptr;
    if (!absent) LoadSave_fputs(slot->stream, ArgString(args, 1));
}

// "%g " without the locale.
void F_FileTextWriteReal(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    TextSlot* slot = OpenText(args, TextStatus_Writing, kNotWriting);
    if (slot == nullptr) return;
    char text[64];
    // Two bytes are held back for the space and the NUL added below. Six significant digits are
    // kept: 0.1 becomes "0.1 " and 1234567 becomes "1.23457e+06 ". The space keeps numbers written
    // one after another apart.
    const auto written = std::to_chars(text, text + sizeof text - 2, ArgReal(args, 1), std::chars_format::general, 6);
    written.ptr[0] = ' ';
    written.ptr[1] = 0;
    LoadSave_fputs(slot->stream, text);
}

void F_FileTextWriteln(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Carriage return and line feed are both passed on, whatever the platform.
    if (TextSlot* slot = OpenText(args, TextStatus_Writing, kNotWriting)) LoadSave_fputs(slot->stream, "\r\n");
}

}  // namespace

// The stream pointers are dropped, not closed, so this suits only tables with no open files;
// FileSlots_CloseAll is the way to finish those.
void FileSlots_Clear()
{
    for (BinarySlot& slot : binarySlots) slot = BinarySlot{};
    for (TextSlot& slot : textSlots) slot = TextSlot{};
}

void FileSlots_CloseAll()
{
    for (BinarySlot& slot : binarySlots) CloseBinary(slot);
    for (TextSlot& slot : textSlots) CloseText(slot);
}

// The last argument is the argument count. The handlers index `args` without checking how many
// there are, so it must cover the highest index used: file_bin_seek reads args[1] and needs 2.
void FileSlots_Register()
{
    Builtin_Register("file_bin_open", F_FileBinOpen, 2);
    Builtin_Register("file_bin_rewrite", F_FileBinRewrite, 1);
    Builtin_Register("file_bin_close", F_FileBinClose, 1);
    Builtin_Register("file_bin_position", F_FileBinPosition, 1);
    Builtin_Register("file_bin_size", F_FileBinSize, 1);
    Builtin_Register("file_bin_seek", F_FileBinSeek, 2);
    Builtin_Register("file_bin_read_byte", F_FileBinReadByte, 1);
    Builtin_Register("file_bin_write_byte", F_FileBinWriteByte, 2);
    Builtin_Register("file_text_open_from_string", F_FileTextOpenFromString, 1);
    Builtin_Register("file_text_open_read", F_FileTextOpenRead, 1);
    Builtin_Register("file_text_open_write", F_FileTextOpenWrite, 1);
    Builtin_Register("file_text_open_append", F_FileTextOpenAppend, 1);
    Builtin_Register("file_text_close", F_FileTextClose, 1);
    Builtin_Register("file_text_read_string", F_FileTextReadString, 1);
    Builtin_Register("file_text_read_real", F_FileTextReadReal, 1);
    Builtin_Register("file_text_readln", F_FileTextReadln, 1);
    Builtin_Register("file_text_eof", F_FileTextEof, 1);
    Builtin_Register("file_text_eoln", F_FileTextEoln, 1);
    Builtin_Register("file_text_write_string", F_FileTextWriteString, 2);
    Builtin_Register("file_text_write_real", F_FileTextWriteReal, 2);
    Builtin_Register("file_text_writeln", F_FileTextWriteln, 1);
}
