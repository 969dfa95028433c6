// Device-bound map texts: a map saved by ds_map_secure_save or ds_map_secure_save_buffer as 80
// hexadecimal digits of a signature derived from this machine's identifier, then base64 of the
// map's JSON text and its NUL. A text loads only where the signature matches, so a file copied to
// another machine answers -1. The text is bound, not secret: anyone holding it reads the map by
// decoding the base64, and the machine's own user can re-sign an edited one. Main thread only.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;

constexpr size_t kDeviceSignatureLength = 80;

// The 80 lower-case digits for this machine: the words of two SHA-1 digests of texts derived from
// the machine identifier, alternating. The same on every run on one machine.
std::string DsSecure_BuildSignature();
// True when the first 80 characters of the text (which holds at least 80) are the signature.
bool DsSecure_CheckSignature(const char* text);

// Where the signature's identifier comes from; null restores MachineGuid_Read. For tests that
// stand in for another machine.
void DsSecure_SetMachineGuidReader(bool (*read)(std::string* guid));

// The whole text for a map handle; a handle without a map gives the text of "{ }".
std::string DeviceBoundMap_Text(int32_t map);
// A new map from a whole text, or -1 with the reason ("shorter than a signature", "written on
// another machine or damaged", "not a map in JSON").
int32_t DeviceBoundMap_Load(const uint8_t* bytes, uint64_t size, const char** reason);
// The same for a text read from the buffer's cursor: the signature, then size - 79 bytes.
int32_t DeviceBoundMap_LoadFromBuffer(IBuffer* buffer, const char** reason);

// ds_map_secure_save, ds_map_secure_load, ds_map_secure_load_buffer, ds_map_secure_save_buffer.
void DeviceBoundMap_RegisterBuiltins();
