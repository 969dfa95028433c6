#include "fuzz/entries/reader_entries.h"

#include "core/streams/buffer.h"
#include "draw/views/camera_manager.h"
#include "script/instances/instance.h"
#include "script/instances/object_table.h"
#include "shell/input/virtual_keys.h"

#include <vector>

namespace {

constexpr int32_t kObject = 3;

// The bytes in a fixed buffer over a copy, as a saved game's buffer holds them.
Buffer_Standard ReadOnlyBuffer(std::vector<uint8_t>& copy)
{
    return Buffer_Standard(copy.data(), int32_t(copy.size()), BufferKind_Fixed, 1, false);
}

}  // namespace

// The first byte asks for the instance to be relinked into its object's lists; the record is the
// rest, read into an instance of the one object there is.
void FuzzRead_InstanceRecord(std::span<const uint8_t> bytes)
{
    if (bytes.empty()) return;
    std::vector<uint8_t> copy(bytes.begin() + 1, bytes.end());
    Buffer_Standard buffer = ReadOnlyBuffer(copy);
    ObjectTable_Init();
    Object_InsertNamed(kObject);
    auto* instance = new CInstance(0, 0, 100001, kObject, true);
    instance->Deserialise(&buffer, (bytes[0] & 1) != 0);
    instance->Free(false);
    // The instance and the arrays its record held go only when the collector runs, and the
    // instance needs its object while it goes.
    FuzzHost_CollectAll();
    Object_FreeAll();
}

void FuzzRead_VirtualKeys(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    Buffer_Standard buffer = ReadOnlyBuffer(copy);
    VirtualKeys_Load(&buffer);
    VirtualKeys_RemoveAll();
}

void FuzzRead_CameraBlock(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    Buffer_Standard buffer = ReadOnlyBuffer(copy);
    CameraManager.Deserialise(&buffer);
    CameraManager.DestroyAll();
}
