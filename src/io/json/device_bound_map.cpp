/*
 * Signs a map's JSON text with a signature derived from the machine identifier and, on loading,
 * compares that signature before anything is decoded. Both saves take their text from
 * DeviceBoundMap_Text and differ only in where they write it; both loads end in
 * DeviceBoundMap_Load, the buffer one after gathering its bytes from the cursor. The identifier
 * comes from one replaceable reader that is called anew for each signature, so swapping it affects
 * the very next save or load.
 */
#include "io/json/device_bound_map.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/collections/sha1.h"
#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "core/text/base64.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/json/json_conversion.h"
#include "io/os/machine_guid.h"
#include "io/sandbox/file_sandbox.h"
#include "io/sandbox/sandbox_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// Never null, because the setter puts the default back when given null; the signature code
// therefore calls it unchecked.
bool (*GuidReader)(std::string*) = MachineGuid_Read;

// The derivation is fixed: changing either text orphans every file already written.
void SignatureTexts(const std::string& guid, std::string* first, std::string* second)
{
    // Starts at the length and wraps modulo 2^32. For "ab" it goes 2, then 2 * 31 + 97 = 159, then
    // 159 * 31 + 98 = 5027. The unsigned char keeps bytes above 127 from counting as negative.
    uint32_t number = uint32_t(guid.size());
    for (unsigned char c : guid) number = number * 31 + c;
    *first = "zorove device-bound map:" + guid + ":" + std::to_string(number);
    *second = std::string(guid.rbegin(), guid.rend()) + "#" + std::to_string(number ^ 0x5a5a5a5au);
}

void Digest(const std::string& text, uint32_t words[5])
{
    Sha1Context context;
    Sha1_Reset(&context);
    Sha1_Input(&context, text.data(), text.size());
    Sha1_Result(&context);
    std::copy(context.hash, context.hash + 5, words);
}

void PrintFailure(const std::string& what, const char* reason)
{
    DebugConsolePrintf("ds_map_secure_load: %s not loaded: %s\n", what.c_str(), reason);
}

// A file that exists but does not read whole is larger than the reader takes, or unreadable.
const char* ReadFailure(const char* name)
{
    SandboxPath path;
    std::error_code error;
    // The error_code overload does not throw; a query that fails counts as not found.
    if (!File_ResolveSave(name, &path) || !std::filesystem::is_regular_file(path.path, error)) return "not found";
    return std::filesystem::file_size(path.path, error) > uint64_t(kBufferMaxSize) ? "too large" : "not readable";
}

void F_DsMapSecureSave(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t map = ArgInt32(args, 0);
    const char* name = ArgString(args, 1);
    const std::string text = DeviceBoundMap_Text(map);
    if (name != nullptr) File_WriteSaveFile(name, text.data(), int64_t(text.size()));
    RValueSetReal(&result, 0);
}

void F_DsMapSecureLoad(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Set before anything can fail, so each early return below answers -1.
    RValueSetReal(&result, -1);
    const char* name = ArgString(args, 0);
    if (name == nullptr) return;
    uint64_t size = 0;
    uint8_t* bytes = File_ReadSaveFile(name, &size);
    if (bytes == nullptr) {
        PrintFailure(name, ReadFailure(name));
        return;
    }
    const char* reason = nullptr;
    const int32_t map = DeviceBoundMap_Load(bytes, size, &reason);
    // The bytes can go before the reason is printed, as the reasons are string literals and do not
    // point into them.
    MemoryManager_Free(bytes);
    if (map < 0) PrintFailure(name, reason);
    RValueSetReal(&result, map);
}

void F_DsMapSecureLoadBuffer(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    const int32_t index = ArgInt32(args, 0);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) return;
    const char* reason = nullptr;
    const int32_t map = DeviceBoundMap_LoadFromBuffer(buffer, &reason);
    if (map < 0) PrintFailure("buffer " + std::to_string(index), reason);
    RValueSetReal(&result, map);
}

void F_DsMapSecureSaveBuffer(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t map = ArgInt32(args, 0);
    const int32_t index = ArgInt32(args, 1);
    const std::string text = DeviceBoundMap_Text(map);
    // Held in a slot: a buffer index that names no buffer raises its error out of the write.
    RValueSlot value;
    RValueSetStringBytes(&value.value, text.data(), text.size());
    RValueSetReal(&result, Buffer_CallByIndex(index, BufferType_Text, &value.value));
}

}  // namespace

std::string DsSecure_BuildSignature()
{
    std::string guid;
    GuidReader(&guid);
    std::string first;
    std::string second;
    SignatureTexts(guid, &first, &second);
    uint32_t words[2][5];
    Digest(first, words[0]);
    Digest(second, words[1]);
    std::string signature;
    char digits[9];
    // i % 2 picks the digest and i / 2 the word, so i = 5 appends word 2 of the second digest. The
    // zero-padded format gives each of the ten words exactly 8 digits, which keeps the length at
    // 80.
    for (size_t i = 0; i < 10; ++i) {
        std::snprintf(digits, sizeof digits, "%08x", words[i % 2][i / 2]);
        signature += digits;
    }
    return signature;
}

bool DsSecure_CheckSignature(const char* text)
{
    // The view takes a fixed number of characters and looks for no NUL, so the caller must have
    // checked the size, as DeviceBoundMap_Load does.
    return std::string_view(text, kDeviceSignatureLength) == DsSecure_BuildSignature();
}

void DsSecure_SetMachineGuidReader(bool (*read)(std::string* guid)) { GuidReader = read ? read : MachineGuid_Read; }

std::string DeviceBoundMap_Text(int32_t map)
{
    std::string json;
    if (!DsMapToJsonString(map, &json)) json = "{ }";
    // The JSON text is encoded with its NUL, after the signature in the one text.
    const size_t length = json.size() + 1;
    std::string text = DsSecure_BuildSignature();
    const size_t signature = text.size();
    // Base64 turns each started group of 3 bytes into 4 characters, and one more byte leaves room
    // for a NUL that pop_back drops. For "{ }" the length is 4 with its NUL, giving 4 * (6 / 3) =
    // 8 characters and a text of 88.
    text.resize(signature + 4 * ((length + 2) / 3) + 1);
    base64_encode(json.c_str(), length, text.data() + signature, text.size() - signature);
    text.pop_back();
    return text;
}

int32_t DeviceBoundMap_Load(const uint8_t* bytes, uint64_t size, const char** reason)
{
    if (size < kDeviceSignatureLength) {
        *reason = "shorter than a signature";
        return -1;
    }
    const char* text = reinterpret_cast<const char*>(bytes);
    if (!DsSecure_CheckSignature(text)) {
        *reason = "written on another machine or damaged";
        return -1;
    }
    // Decoding stops at the first byte outside the alphabet, so the rest is copied with a NUL.
    const std::string encoded(text + kDeviceSignatureLength, size_t(size - kDeviceSignatureLength));
    // The size is at least 80 here, so the subtraction cannot wrap. A text of 88 bytes gets 9 * 3
    // / 4 + 4 = 10 zeroed bytes, of which the decoder is offered 9; the last stays 0 and ends the
    // string for JsonToDsMap.
    std::vector<char> decoded(size_t((size - 79) * 3 / 4 + 4), '\0');
    base64_decode_buffer(encoded.c_str(), decoded.data(), decoded.size() - 1, true);
    // The -1 asks for a new map instead of filling an existing one.
    const int32_t map = JsonToDsMap(decoded.data(), -1);
    if (map < 0) *reason = "not a map in JSON";
    return map;
}

int32_t DeviceBoundMap_LoadFromBuffer(IBuffer* buffer, const char** reason)
{
    // The signature, then size - 79 bytes from the cursor on, as the buffer's own reads take
    // them: a fixed buffer stops at its end, a wrap buffer continues from its start.
    std::vector<uint8_t> text(kDeviceSignatureLength);
    const int32_t signature = buffer->ReadBytes(text.data(), 1, int32_t(kDeviceSignatureLength));
    // A short read leaves fewer than 80 bytes, which DeviceBoundMap_Load then refuses as too
    // short. The clamp keeps a negative count from becoming a huge size.
    text.resize(size_t(std::max(signature, 0)));
    // For a buffer of 88 bytes 9 more are wanted; afterwards the text is trimmed to what the read
    // really delivered, so no filler zeros reach the decoder.
    if (signature == int32_t(kDeviceSignatureLength) && buffer->size > int32_t(kDeviceSignatureLength)) {
        const int32_t wanted = buffer->size - int32_t(kDeviceSignatureLength) + 1;
        text.resize(kDeviceSignatureLength + size_t(wanted));
        const int32_t rest = buffer->ReadBytes(text.data() + kDeviceSignatureLength, 1, wanted);
        text.resize(kDeviceSignatureLength + size_t(std::max(rest, 0)));
    }
    return DeviceBoundMap_Load(text.data(), text.size(), reason);
}

void DeviceBoundMap_RegisterBuiltins()
{
    Builtin_Register("ds_map_secure_save", WithArguments<2, F_DsMapSecureSave>, 2);
    Builtin_Register("ds_map_secure_load", WithArguments<1, F_DsMapSecureLoad>, 1);
    Builtin_Register("ds_map_secure_load_buffer", WithArguments<1, F_DsMapSecureLoadBuffer>, 1);
    Builtin_Register("ds_map_secure_save_buffer", WithArguments<2, F_DsMapSecureSaveBuffer>, 2);
}
