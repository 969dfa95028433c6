/*
 * Implements the platform services that scripts call: each F_ function reads its inputs from args
 * and leaves its answer in result. The four virtual key calls share the key slots of VirtualKeys,
 * and a handle made by F_VirtualKeyAdd is what the other three take. The digest calls go through
 * templates that gather bytes from text, code points or a sandboxed file and pass them to Md5Text
 * or Sha1Text for lowercase hex. The cloud saves and the file digests share ReadSandboxedFile,
 * whose buffer the caller must free. F_VslReleaseMode changes state that outlasts the call.
 */
#include "shell/platform/platform_service_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/collections/md5.h"
#include "core/collections/sha1.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/base64.h"
#include "core/text/shared_text.h"
#include "gfx/state/vertex_buffer_builtins.h"
#include "io/async/async_requests.h"
#include "io/os/pause_event.h"
#include "io/sandbox/sandbox_files.h"
#include "platform/text/utf8_decode.h"
#include "shell/input/virtual_keys.h"
#include "stdlib/containers/ds_grid_builtins.h"
#include "stdlib/containers/ds_handles.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The longest text a script string holds, in bytes before its NUL.
constexpr uint64_t kLongestScriptText = INT32_MAX - 1;

void AnswerServiceText(RValue& result, const char* text) { RValueInitString(&result, text); }

bool IsString(const RValue* args, int i) { return RValueKind(&args[i]) == ValueKind_String; }

// The record a handle names (its index + 1), or null with the error reported.
VirtualKey* KeyOfHandle(RValue* args)
{
    // Handles start at 1, so handle 1 names slot 0; zero and negative handles are turned away
    // before any lookup. Callers must test for null.
    const int32_t handle = ArgInt32(args, 0);
    VirtualKey* key = handle > 0 ? VirtualKeys_At(handle - 1) : nullptr;
    if (key == nullptr) ScriptError("Illegal virtual key handle");
    return key;
}

// The whole file beneath the save area, then the game folder; null when neither holds it.
uint8_t* ReadSandboxedFile(const char* name, uint64_t* size)
{
    // A name held in both places is read from the save area, and a failed read there does not fall
    // back to the bundle. The caller releases the buffer with MemoryManager_Free.
    if (File_ExistsInSaveArea(name)) return File_ReadSaveFile(name, size);
    if (File_ExistsInBundle(name)) return File_ReadBundleFile(name, size);
    return nullptr;
}

// The text's code points as 16-bit little-endian units.
std::vector<uint8_t> UnicodeUnits(const char* text)
{
    std::vector<uint8_t> units;
    // The decoder moves text forward itself, and the terminating zero ends the loop. U+0041 gives
    // the bytes 41 00; U+1F600 gives 00 F6 01 00, the low half first.
    for (uint32_t point = UTF8_DecodeNext(&text); point != 0; point = UTF8_DecodeNext(&text)) {
        units.push_back(uint8_t(point));
        units.push_back(uint8_t(point >> 8));
        if (point >= 0x10000) {
            units.push_back(uint8_t(point >> 16));
            units.push_back(uint8_t(point >> 24));
        }
    }
    return units;
}

std::string Md5Text(const void* bytes, size_t length)
{
    Md5Context context;
    Md5_Init(&context);
    Md5_Update(&context, bytes, length);
    Md5_Final(&context);
    // Holds 32 hex digits and the NUL. Each print writes two digits and a NUL that the next one
    // overwrites; the last starts at 30 and ends the text at 32.
    char text[33] = {};
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", context.digest[i]);
    return text;
}

std::string Sha1Text(const void* bytes, size_t length)
{
    Sha1Context context;
    Sha1_Reset(&context);
    Sha1_Input(&context, bytes, length);
    // A failed digest becomes empty text, so callers never see a partial hash.
    if (!Sha1_Result(&context)) return "";
    char text[41] = {};
    // Prints whole 32-bit words, zero-padded to eight digits, so word 4 fills positions 32 to 39
    // and its NUL lands at 40.
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", context.hash[i]);
    return text;
}

using DigestText = std::string (*)(const void* bytes, size_t length);

template <DigestText digest>
void DigestOfUtf8(RValue& result, RValue* args)
{
    const char* text = ArgString(args, 0);
    AnswerServiceText(result, digest(text, std::strlen(text)).c_str());
}

template <DigestText digest>
void DigestOfUnicode(RValue& result, RValue* args)
{
    const std::vector<uint8_t> units = UnicodeUnits(ArgString(args, 0));
    AnswerServiceText(result, digest(units.data(), units.size()).c_str());
}

template <DigestText digest>
void DigestOfFile(RValue& result, RValue* args)
{
    uint64_t size = 0;
    uint8_t* bytes = ReadSandboxedFile(ArgString(args, 0), &size);
    if (bytes == nullptr) return AnswerServiceText(result, "");
    AnswerServiceText(result, digest(bytes, size_t(size)).c_str());
    MemoryManager_Free(bytes);
}

// Both saves take exactly two arguments, at least one of them text.
bool CloudArgumentsValid(RValue& result, int argc, RValue* args)
{
    // Set before the checks, so a refused call answers 0 and a save that fails later can simply
    // return.
    result = RValue_Real(0);
    if (argc != 2) {
        ScriptError("Illegal argument count");
        return false;
    }
    if (!IsString(args, 0) && !IsString(args, 1)) {
        ScriptError("Illegal argument type");
        return false;
    }
    return true;
}

}  // namespace

void F_VirtualKeyAdd(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    VirtualKey* key = VirtualKeys_FindFree();
    if (key == nullptr) {
        result = RValue_Real(-1);
        return;
    }
    key->left = ArgInt32(args, 0);
    key->top = ArgInt32(args, 1);
    key->width = ArgInt32(args, 2);
    key->height = ArgInt32(args, 3);
    key->key = ArgInt32(args, 4);
    // Added as unsigned because signed overflow is undefined; extreme sizes wrap instead. Left 10
    // and width 100 give right 110.
    key->right = int32_t(uint32_t(key->left) + uint32_t(key->width));
    key->bottom = int32_t(uint32_t(key->top) + uint32_t(key->height));
    // Assigning rather than or-ing drops an earlier Shown bit, so a new key stays hidden until
    // F_VirtualKeyShow.
    key->flags = VirtualKey_InUse;
    key->reserved[0] = key->reserved[1] = 0;
    key->button = 0;
    result = RValue_Real(double(key->id) + 1);
}

void F_VirtualKeyDelete(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Clears the in-use and shown bits together; the rectangle stays until F_VirtualKeyAdd
    // overwrites it.
    if (VirtualKey* key = KeyOfHandle(args)) key->flags = 0;
}

void F_VirtualKeyShow(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (VirtualKey* key = KeyOfHandle(args)) key->flags |= VirtualKey_Shown;
}

void F_VirtualKeyHide(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (VirtualKey* key = KeyOfHandle(args)) key->flags &= uint16_t(~VirtualKey_Shown);
}

void F_CloudFileSave(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (!CloudArgumentsValid(result, argc, args)) return;
    const char* name = ArgString(args, 0);
    uint64_t size = 0;
    uint8_t* bytes = ReadSandboxedFile(name, &size);
    if (bytes == nullptr) {
        DebugConsolePrintf("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    // The contents are not used: the read only proves that the file can be loaded, and the buffer
    // is freed at once.
    MemoryManager_Free(bytes);
    result = RValue_Real(AsyncRequestNextId);
}

void F_CloudStringSave(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (!CloudArgumentsValid(result, argc, args)) return;
    result = RValue_Real(AsyncRequestNextId);
}

void F_CloudSynchronise(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(AsyncRequestNextId);
}

void F_CodeIsCompiled(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(1); }

void F_OsIsPaused(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(PauseEventFlag() ? 1 : 0);
}

void F_Base64Encode(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* text = ArgString(args, 0);
    const uint64_t length = std::strlen(text);
    // Every started group of three bytes becomes four characters, plus one for the NUL: 5 bytes
    // need 4 * 2 + 1 = 9. The 64-bit arithmetic lets the limit be tested before anything is
    // allocated.
    const uint64_t encodedSize = 4 * ((length + 2) / 3) + 1;
    if (encodedSize - 1 > kLongestScriptText) return AnswerServiceText(result, "");
    std::string encoded(size_t(encodedSize), '\0');
    if (!base64_encode(text, size_t(length), encoded.data(), encoded.size())) return AnswerServiceText(result, "");
    AnswerServiceText(result, encoded.c_str());
}

void F_Base64Decode(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* text = ArgString(args, 0);
    // Four characters carry at most three bytes, and the extra 4 covers an unfinished group and
    // the NUL: 7 characters reserve 3 + 4 = 7 for at most 5 bytes.
    std::string decoded(std::strlen(text) / 4 * 3 + 4, '\0');
    base64_decode_buffer(text, decoded.data(), decoded.size(), true);
    // Passed on as NUL-terminated text, so the answer stops at the first zero byte decoded.
    AnswerServiceText(result, decoded.c_str());
}

void F_Md5StringUnicode(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    DigestOfUnicode<Md5Text>(result, args);
}

void F_Md5StringUtf8(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    DigestOfUtf8<Md5Text>(result, args);
}

void F_Md5File(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args) { DigestOfFile<Md5Text>(result, args); }

void F_Sha1StringUnicode(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    DigestOfUnicode<Sha1Text>(result, args);
}

void F_Sha1StringUtf8(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    DigestOfUtf8<Sha1Text>(result, args);
}

void F_Sha1File(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    DigestOfFile<Sha1Text>(result, args);
}

void F_OsPowersaveEnable(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) {}

void F_AnalyticsEvent(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) {}

void F_AnalyticsEventExt(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Argument 0 is not checked. With argc 4, the pair at 1 and 2 passes, then i = 3 has no
    // partner and raises the error; testing the bound first keeps args[i + 1] within the
    // arguments.
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc || !IsString(args, i) || RValueKind(&args[i + 1]) != ValueKind_Number)
            return ScriptError("malformed analytics parameter must be string, number pair");
    }
}

void F_VslReleaseMode(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The argument is the release flag, so its sense is reversed: 0 turns the checks on and 1
    // turns them off, with 0.5 counting as release.
    const bool checked = ArgReal(args, 0) < 0.5;
    DsChecksEnabled = checked;
    DsGrid_SelectAccessors(checked);
    VertexBuffer_SetGuardedWriters(checked);
}

void F_ExtensionStubfuncString(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { AnswerServiceText(result, ""); }
