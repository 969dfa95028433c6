/*
 * Converts script values to texture references and back, and finds the native texture behind a
 * reference. Pointers are checked against a set of run-time entries and the image offsets in
 * GameData.texturePageEntries. Run-time entries must therefore be registered before scripts pass
 * them and forgotten before their memory is freed.
 */
#include "gfx/textures/texture_reference.h"

#include "core/builtins/builtin_arguments.h"
#include "core/data_image/game_data.h"
#include "gfx/textures/texture_table.h"

#include <algorithm>
#include <unordered_set>

namespace {

std::unordered_set<const uint8_t*> RuntimeEntries;

const uint8_t* Address(const TexturePageEntry* entry) { return reinterpret_cast<const uint8_t*>(entry); }

}  // namespace

void TexturePageEntry_Register(const TexturePageEntry* entry)
{
    if (entry) RuntimeEntries.insert(Address(entry));
}

void TexturePageEntry_Forget(const TexturePageEntry* entry) { RuntimeEntries.erase(Address(entry)); }

bool TexturePageEntry_IsLive(const uint8_t* entry)
{
    if (RuntimeEntries.contains(entry)) return true;
    if (!GameData.image || entry < GameData.image || entry >= GameData.image + GameData.size) return false;
    // Only an exact entry start matches: with an entry at offset 100, a pointer to offset 104 is
    // refused.
    const auto offset = uint32_t(entry - GameData.image);
    const std::vector<uint32_t>& entries = GameData.texturePageEntries;
    return std::find(entries.begin(), entries.end(), offset) != entries.end();
}

TextureReference TextureReference_FromArgument(const RValue* args, int32_t index)
{
    const RValue& value = args[index];
    if (RValueKind(&value) == ValueKind_Ptr) {
        const auto* entry = static_cast<const uint8_t*>(value.ptr);
        // The liveness test comes first because reading the texture id dereferences the pointer.
        if (TexturePageEntry_IsLive(entry)) return {TexturePageEntry_TextureId(entry), entry};
        // surface_get_texture hands its texture id to scripts as a pointer.
        const int64_t id = value.i64;
        // The range is tested in 64 bits before narrowing; otherwise 4294967297 would become id 1.
        if (id >= 0 && id < GR_TextureCount && GR_Texture_GetEntry(int32_t(id))) return {int32_t(id), nullptr};
        return {-1, nullptr};
    }
    const auto id = int32_t(ArgNumberOrPointer(args, index));
    if (id == -1 || !GR_Texture_GetEntry(id)) return {-1, nullptr};
    return {id, nullptr};
}

D3DTexture* TextureReference_Native(const TextureReference& reference)
{
    // Checking residency first yields null for a page still loading, where the lookup below could
    // return a borrowed image.
    if (reference.textureId < 0 || !GR_Texture_EnsureLoaded(reference.textureId, false, false, false, true))
        return nullptr;
    TextureEntry* entry = GR_Texture_Get(reference.textureId, false, false, false, true);
    return entry ? entry->native : nullptr;
}

RValue TextureReference_ToValue(const TextureReference& reference)
{
    // The entry may have been forgotten since the reference was made, so it is checked again.
    if (reference.pageEntry && TexturePageEntry_IsLive(reference.pageEntry))
        return RValue{.ptr = const_cast<uint8_t*>(reference.pageEntry), .flags = 0, .kind = ValueKind_Ptr};
    return RValue_Real(reference.textureId);
}
