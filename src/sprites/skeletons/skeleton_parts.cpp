// The parts of a posed skeleton that scripts reach: skin objects and skins by name, custom region
// attachments made from sprite frames, slot attachments by name, bone setup values and pose
// through ds_maps, slot colours, and the name and slot-entry lists of a record's data.
// Invariant: ds_maps are read and written holding "DsMutex" from the lookup to the last key; only
// finite numbers are stored into bones.
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/skeletons/skeleton_instance.h"
#include "sprites/skeletons/skeleton_skin.h"
#include "sprites/skeletons/skeleton_sprite.h"
#include "sprites/table/sprite.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_map_producers.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Lets scripts reach into one posed skeleton by name, with null names read as empty text wherever
// null has no meaning of its own. A custom attachment starts in AddSpriteAttachment, which turns a
// sprite frame into a spec, and AddAttachment then builds a one-region atlas and an attachment
// pointing into it; customAttachments keeps both. Slots are moved off an attachment before it is
// freed. CreateSkin makes a skin object, SetSkin holds and shows it, and ReleaseHeldSkin lets it
// go. The bone calls copy fields to or from a ds_map, and the list calls append names or small
// maps to a ds_list.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

// The number a map holds under the key: reals, int32, int64 and bools; none for anything else
// or a non-finite number.
std::optional<float> MapNumber(const CDS_Map& map, const char* key)
{
    // The temporary key is freed right after the lookup, before any return, so no path leaks it.
    // The pair points into the map itself, which is why the caller must still hold DsMutex while
    // the value is read.
    RValue name{};
    RValueSetString(&name, key);
    const DsMapPair* pair = map.Find(&name);
    RValueFree(&name);
    if (pair == nullptr) return std::nullopt;
    const RValue& v = pair->value;
    double number = 0;
    // Only the low 24 bits of the kind are compared, so bits set above them do not stop a match.
    switch (v.kind & 0xFFFFFF) {
    case ValueKind_Number: number = v.real; break;
    case ValueKind_Int32: number = double(v.i32); break;
    case ValueKind_Int64: number = double(v.i64); break;
    case ValueKind_Bool: number = v.real != 0 ? 1 : 0; break;
    default: return std::nullopt;
    }
    // The finite test has to follow the narrowing: 1e300 is finite as a double but not as a float.
    const float value = float(number);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// The list is looked up again for each text, so an index that names no list adds nothing.
void AppendText(int32_t list, const std::string& text)
{
    CDS_List* target = DsList_FromIndex(list);
    if (target == nullptr) return;
    RValue value{};
    RValueSetString(&value, text.c_str());
    target->Add(&value);
    RValueFree(&value);
}

void AppendSlotEntry(int32_t list, const std::string& slot, const std::string& bone, const char* attachment)
{
    // The list is checked before the map is created; otherwise a bad index would leave behind a
    // map that nothing refers to.
    CDS_List* target = DsList_FromIndex(list);
    if (target == nullptr) return;
    const DsMapEntry entries[] = {{"name", 0, slot.c_str()}, {"bone", 0, bone.c_str()}, {"attachment", 0, attachment}};
    const int32_t map = CreateDsMap(entries);
    // The list receives the map's index as an ordinary real number, which is how a script then
    // reaches the entry.
    const RValue index = RValue_Real(map);
    target->Add(&index);
}

// The packed colour's channels with the alpha, each clamped to 0..1.
skel::Color Unpacked(uint32_t colour, float alpha)
{
    skel::Color result;
    // Red is the lowest byte and blue the third: 0xFF8000 gives red 0, green 128/255 (about 0.5)
    // and blue 1. The top byte is ignored, as alpha comes separately.
    result.Set(float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f, float((colour >> 16) & 0xFF) / 255.0f, alpha);
    return result;
}

// Frees what AddAttachment allocated for an atlas. Only the SkeletonPageTexture objects are
// deleted; the texture id inside belongs to the sprite's page, so the texture stays. Each pointer
// is cleared before the atlas goes, so nothing can follow it to the deleted object.
void DisposeCustomAtlas(skel::Atlas* atlas)
{
    if (atlas == nullptr) return;
    for (const std::unique_ptr<skel::AtlasPage>& page : atlas->pages) {
        delete static_cast<SkeletonPageTexture*>(page->rendererObject);
        page->rendererObject = nullptr;
    }
    skel::Atlas_Dispose(atlas);
}

}  // namespace

// Puts the skeleton back to no skin and gives up the hold. The skeleton lets go of the kit skin
// before Drop, because Drop may remove the last root and leave the collector free to take the
// object and the kit skin with it.
void CSkeletonInstance::ReleaseHeldSkin()
{
    SkeletonSkin_ReleaseRetired();
    if (heldSkin == nullptr) return;
    if (skeleton != nullptr) skeleton->SetSkin(nullptr);
    heldSkin->Drop();
    heldSkin = nullptr;
}

// Merges the named skins, in list order, into a new kit skin. A name the data lacks is reported
// and skipped, so the result may hold fewer skins than asked for, or none, but is not null.
CSkeletonSkin* CSkeletonInstance::CreateSkin(const char* name, const std::vector<std::string>& skins)
{
    SkeletonSkin_ReleaseRetired();
    auto* kitSkin = new skel::Skin(Text(name));
    for (const std::string& wanted : skins) {
        const skel::Skin* found = data != nullptr ? data->FindSkin(wanted) : nullptr;
        if (found == nullptr) {
            DebugConsolePrintf("Skin %s not found in skeleton\n", wanted.c_str());
            continue;
        }
        kitSkin->AddSkin(*found);
    }
    // The object owns the kit skin from here on. It starts with no holds, so until SetSkin holds
    // it only script references keep it from the collector.
    auto* object = new CSkeletonSkin(kitSkin);
    // SetSkin compares these two with the instance's own; a serial of 0 stands for an instance
    // without a record.
    object->data = data;
    object->recordSerial = record != nullptr ? record->serial : 0;
    return object;
}

void CSkeletonInstance::SetSkin(CSkeletonSkin* skin)
{
    // Setting the skin already shown changes nothing: the slots keep their attachments and the
    // hold count does not rise.
    if (skeleton == nullptr || skin == nullptr || skin->skin == nullptr || skeleton->skin == skin->skin) return;
    if (skin->data != data || skin->recordSerial != (record != nullptr ? record->serial : 0)) return;
    // The old hold is given up first, which also clears the skeleton's skin. The new object is
    // held before the skeleton points at its kit skin, so a skin on show is a collector root from
    // the start.
    ReleaseHeldSkin();
    heldSkin = skin;
    skin->Hold();
    skeleton->SetSkin(skin->skin);
    // The slots still carry what the previous skin or a script gave them; going back to the setup
    // pose lets them take their attachments from the new skin.
    skeleton->SetSlotsToSetupPose();
}

// Builds by hand the atlas, page and region that a loaded attachment would get from an atlas file.
// It fails only when the name is taken and replace is false, and that is settled before anything
// is allocated.
bool CSkeletonInstance::AddAttachment(const char* name, const SkeletonAttachmentSpec& spec, bool replace)
{
    const std::string attachmentName = Text(name);
    auto existing = std::find_if(customAttachments.begin(), customAttachments.end(),
        [&](const SkeletonCustomAttachment& custom) { return custom.attachment->name == attachmentName; });
    if (existing != customAttachments.end() && !replace) {
        ScriptError("Custom attachment with name '%s' already exists", attachmentName.c_str());
        return false;
    }
    auto* atlas = new skel::Atlas();
    skel::AtlasPage* page = skel::Atlas_AddPage(*atlas, spec.pageName);
    // There is no page entry, so SkeletonPage_TextureId falls back to the id given here. The last
    // value marks the texture as borrowed: it is not this atlas's to free.
    page->rendererObject = new SkeletonPageTexture{nullptr, spec.texture, true};
    if (const TextureEntry* texture = GR_Texture_GetEntry(spec.texture)) {
        page->width = texture->width;
        page->height = texture->height;
    }
    skel::AtlasRegion* region = skel::Atlas_AddRegion(*atlas, attachmentName, page);
    // Packed and original size are equal, which tells the kit that no border was trimmed from the
    // region.
    region->width = region->originalWidth = int32_t(spec.width);
    region->height = region->originalHeight = int32_t(spec.height);
    region->u = spec.uL;
    region->v = spec.vT;
    region->u2 = spec.uR;
    region->v2 = spec.vB;
    auto* attachment = new skel::RegionAttachment(attachmentName);
    attachment->path = attachmentName;
    attachment->SetRegion(region);
    attachment->width = spec.width;
    attachment->height = spec.height;
    attachment->x = spec.x;
    attachment->y = spec.y;
    attachment->scaleX = spec.xScale;
    attachment->scaleY = spec.yScale;
    attachment->rotation = spec.rotation;
    attachment->color = spec.colour;
    // The corner offsets are worked out from the region, size, position, scale and rotation, so
    // this must come after all of them are set. A later change to any of them needs another call.
    attachment->UpdateOffset();
    // The iterator is still valid because the vector has not changed since the search. Slots
    // showing the old attachment move to the new one before the old atlas and attachment are
    // freed; the entry is then overwritten in place, so each name keeps a single entry.
    if (existing != customAttachments.end()) {
        ReplaceSlotAttachments(existing->attachment, attachment);
        DisposeCustomAtlas(existing->atlas);
        skel::Attachment_Release(existing->attachment);
        *existing = {attachment, atlas};
    } else {
        // A new attachment is only stored; no slot shows it until SetSlotAttachment asks for it by
        // name.
        customAttachments.push_back({attachment, atlas});
    }
    return true;
}

// Works out a spec from one frame of the sprite and hands it to AddAttachment. The sprite must not
// be null, as its name is read at once; a sprite without usable entries or texture is reported and
// adds nothing.
void CSkeletonInstance::AddSpriteAttachment(const char* name, const CSprite* sprite, int32_t frame, float x, float y,
    float xScale, float yScale, float rotation, uint32_t colour, float alpha, bool replace)
{
    const char* spriteName = Text(sprite->name);
    if (sprite->entryCount <= 0 || sprite->entries == nullptr) {
        DebugConsolePrintf("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName);
        return;
    }
    // The count never exceeds the entries, so the index below stays inside the array even if
    // frameCount is larger.
    const int32_t count = sprite->frameCount > 0 ? std::min(sprite->frameCount, sprite->entryCount) : sprite->entryCount;
    // The double remainder wraps negative frames too: with 4 frames, frame -1 gives (-1 + 4) % 4 =
    // 3 and frame 5 gives (1 + 4) % 4 = 1.
    const TexturePageEntry* e = sprite->entries[((frame % count) + count) % count];
    const TextureEntry* texture = e != nullptr ? GR_Texture_GetEntry(e->textureId) : nullptr;
    if (e == nullptr || texture == nullptr) {
        DebugConsolePrintf("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName);
        return;
    }
    // Cropping only earns a warning. The attachment is still made, with the size of the cropped
    // source rectangle rather than the full bounding size.
    if (e->sourceWidth != e->boundingWidth || e->sourceHeight != e->boundingHeight) {
        DebugConsolePrintf("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n", spriteName);
    }
    SkeletonAttachmentSpec spec;
    spec.pageName = spriteName;
    spec.texture = e->textureId;
    spec.width = e->sourceWidth;
    spec.height = e->sourceHeight;
    // Pixel positions become texture coordinates: with a texelWidth of 1/256, a source at x 64
    // that is 32 wide runs from 0.25 to 0.375.
    spec.uL = float(e->sourceX) * texture->texelWidth;
    spec.vT = float(e->sourceY) * texture->texelHeight;
    spec.uR = float(e->sourceX + e->sourceWidth) * texture->texelWidth;
    spec.vB = float(e->sourceY + e->sourceHeight) * texture->texelHeight;
    // The frame's target offset is taken off the requested position: x 10 with targetX 4 places
    // the attachment at 6.
    spec.x = x - float(e->targetX);
    spec.y = y - float(e->targetY);
    spec.xScale = xScale;
    spec.yScale = yScale;
    spec.rotation = rotation;
    spec.colour = Unpacked(colour, alpha);
    AddAttachment(name, spec, replace);
}

// Takes the attachment off the slots, then frees its atlas and the attachment, then drops the
// entry. Returns false, with nothing changed, when no custom attachment has the name.
bool CSkeletonInstance::RemoveAttachment(const char* name)
{
    const std::string wanted = Text(name);
    auto found = std::find_if(customAttachments.begin(), customAttachments.end(),
        [&](const SkeletonCustomAttachment& custom) { return custom.attachment->name == wanted; });
    if (found == customAttachments.end()) return false;
    // This has to come before the release below, or a slot would go on pointing at freed memory.
    ReplaceSlotAttachments(found->attachment, nullptr);
    DisposeCustomAtlas(found->atlas);
    skel::Attachment_Release(found->attachment);
    customAttachments.erase(found);
    return true;
}

// Matches by pointer, not by name, so a skin's own attachment of the same name stays where it is.
// A null replacement empties the slot.
void CSkeletonInstance::ReplaceSlotAttachments(const skel::Attachment* old, skel::Attachment* replacement)
{
    if (skeleton == nullptr) return;
    for (skel::Slot& slot : skeleton->slots) {
        if (slot.attachment == old) slot.SetAttachment(replacement);
    }
}

// Searches all skins of the data, not just the one on show, and then the custom attachments. With
// customOnly the skins are passed over.
bool CSkeletonInstance::FindAttachment(const char* slot, const char* name, bool customOnly) const
{
    const std::string wanted = Text(name);
    if (!customOnly && data != nullptr) {
        // Without a slot name the attachment is looked for under every slot.
        const int32_t index = slot != nullptr ? data->FindSlot(slot) : -1;
        for (const std::unique_ptr<skel::Skin>& skin : data->skins) {
            if (slot != nullptr && skin->GetAttachment(index, wanted) != nullptr) return true;
            if (slot != nullptr) continue;
            // The keys pair a slot with an attachment name; without a slot to go by, only the name
            // half is compared.
            for (const auto& [key, attachment] : skin->attachments) {
                if (key.second == wanted) return true;
            }
        }
    }
    // Custom attachments belong to no slot, so a match here counts whatever slot was asked about.
    return std::any_of(customAttachments.begin(), customAttachments.end(),
        [&](const SkeletonCustomAttachment& custom) { return custom.attachment->name == wanted; });
}

// Looks for the name in the skin on show, then in the data's other skins in order, then among the
// custom attachments, and takes the first match. An unknown slot or name leaves everything as it
// was.
void CSkeletonInstance::SetSlotAttachment(const char* slot, const char* name, bool customOnly)
{
    if (skeleton == nullptr) {
        DebugConsolePrintf("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n", Text(name), Text(slot));
        return;
    }
    if (skeleton->skin == nullptr) {
        DebugConsolePrintf("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n", Text(name), Text(slot));
        return;
    }
    skel::Slot* target = skeleton->FindSlot(Text(slot));
    if (target == nullptr) return;
    // Null empties the slot, while an empty text is searched for like any other name.
    if (name == nullptr) {
        target->SetAttachment(nullptr);
        return;
    }
    const int32_t index = target->data->index;
    if (!customOnly) {
        skel::Attachment* found = skeleton->skin->GetAttachment(index, name);
        // The skin on show may be one made by a script and absent from this list; the comparison
        // only avoids searching the same skin twice.
        for (size_t i = 0; found == nullptr && i < data->skins.size(); ++i) {
            if (data->skins[i].get() != skeleton->skin) found = data->skins[i]->GetAttachment(index, name);
        }
        if (found != nullptr) {
            target->SetAttachment(found);
            return;
        }
    }
    // Custom attachments come last, so one that shares its name with a skin's attachment for this
    // slot is reached only with customOnly.
    for (const SkeletonCustomAttachment& custom : customAttachments) {
        if (custom.attachment->name == name) {
            target->SetAttachment(custom.attachment);
            return;
        }
    }
}

std::string CSkeletonInstance::GetSlotAttachment(const char* slot) const
{
    if (skeleton == nullptr) return "";
    const skel::Slot* target = skeleton->FindSlot(Text(slot));
    return target == nullptr || target->attachment == nullptr ? "" : target->attachment->name;
}

// Writes the bone's setup values, not its current pose; GetBoneState gives the pose.
bool CSkeletonInstance::GetBoneData(const char* bone, int32_t map) const
{
    const skel::Bone* found = skeleton != nullptr ? skeleton->FindBone(Text(bone)) : nullptr;
    if (found == nullptr) return false;
    const DsMutexLock lock;
    CDS_Map* target = DsMap_FromIndex(map);
    if (target == nullptr) return false;
    const skel::BoneData& d = *found->data;
    // The map is cleared only once both bone and map are known to exist, so a failed call leaves
    // its contents alone.
    target->Clear();
    const std::pair<const char*, float> keys[] = {
        {"length", d.length}, {"x", d.x}, {"y", d.y}, {"angle", d.rotation}, {"xscale", d.scaleX}, {"yscale", d.scaleY}};
    for (const auto& [key, value] : keys) target->AddFromCStrings(key, value, nullptr);
    // The parent is an index into the data's bones, negative for a bone without one. Such a bone
    // gets an empty text here, whereas GetBoneState leaves the key out.
    target->AddFromCStrings("parent", 0, d.parent >= 0 ? data->bones[size_t(d.parent)].name.c_str() : "");
    return true;
}

bool CSkeletonInstance::SetBoneData(const char* bone, int32_t map)
{
    skel::Bone* found = skeleton != nullptr ? skeleton->FindBone(Text(bone)) : nullptr;
    if (found == nullptr) return false;
    const DsMutexLock lock;
    const CDS_Map* source = DsMap_FromIndex(map);
    if (source == nullptr) return false;
    // The setup values belong to the sprite's data: every skeleton of the sprite shares them.
    auto& d = const_cast<skel::BoneData&>(*found->data);
    const std::pair<const char*, float*> keys[] = {
        {"length", &d.length}, {"x", &d.x}, {"y", &d.y}, {"angle", &d.rotation}, {"xscale", &d.scaleX}, {"yscale", &d.scaleY}};
    // A key that is missing or holds no finite number leaves its field as it was, so a map may
    // carry just the values to change. The call returns true even if none was.
    for (const auto& [key, target] : keys) {
        if (const std::optional<float> value = MapNumber(*source, key)) *target = *value;
    }
    return true;
}

bool CSkeletonInstance::GetBoneState(const char* bone, int32_t map) const
{
    const skel::Bone* found = skeleton != nullptr ? skeleton->FindBone(Text(bone)) : nullptr;
    if (found == nullptr) return false;
    const DsMutexLock lock;
    CDS_Map* target = DsMap_FromIndex(map);
    if (target == nullptr) return false;
    target->Clear();
    // The world values are those of the skeleton's last transform update; nothing is recomputed
    // here.
    const std::pair<const char*, float> keys[] = {{"x", found->x}, {"y", found->y}, {"angle", found->rotation},
        {"xscale", found->scaleX}, {"yscale", found->scaleY}, {"worldX", found->worldX}, {"worldY", found->worldY},
        {"worldAngleX", found->WorldRotationX()}, {"worldAngleY", found->WorldRotationY()},
        {"worldScaleX", found->WorldScaleX()}, {"worldScaleY", found->WorldScaleY()}, {"appliedAngle", found->appliedRotation}};
    for (const auto& [key, value] : keys) target->AddFromCStrings(key, value, nullptr);
    if (found->parent != nullptr) target->AddFromCStrings("parent", 0, found->parent->data->name.c_str());
    return true;
}

// Changes the pose from a map shaped like the one GetBoneState fills. Position can come as local x
// and y or as worldX and worldY, and a changed world position wins.
bool CSkeletonInstance::SetBoneState(const char* bone, int32_t map)
{
    skel::Bone* found = skeleton != nullptr ? skeleton->FindBone(Text(bone)) : nullptr;
    if (found == nullptr) return false;
    const DsMutexLock lock;
    const CDS_Map* source = DsMap_FromIndex(map);
    if (source == nullptr) return false;
    const std::pair<const char*, float*> local[] = {{"angle", &found->rotation}, {"xscale", &found->scaleX}, {"yscale", &found->scaleY}};
    for (const auto& [key, target] : local) {
        if (const std::optional<float> value = MapNumber(*source, key)) *target = *value;
    }
    // A missing key falls back to the current value and so counts as no move. That lets a script
    // take the map from GetBoneState, edit only x or y, and have the edit used: the untouched
    // world values still match.
    const float wx = MapNumber(*source, "worldX").value_or(found->worldX);
    const float wy = MapNumber(*source, "worldY").value_or(found->worldY);
    // With worldX at 100, a map value of 100.005 is within the tolerance and the local keys apply;
    // 150 is a move, and x and y in the map are then ignored.
    if (std::fabs(wx - found->worldX) < 0.01f && std::fabs(wy - found->worldY) < 0.01f) {
        if (const std::optional<float> x = MapNumber(*source, "x")) found->x = *x;
        if (const std::optional<float> y = MapNumber(*source, "y")) found->y = *y;
        return true;
    }
    // A singular matrix leaves the local position as it was.
    const skel::Bone& space = found->parent != nullptr ? *found->parent : *found;
    // A child's x and y are relative to its parent, so the world point is converted through the
    // parent's transform. worldX and worldY themselves stay as they are until the next transform
    // update.
    space.WorldToLocal(wx, wy, found->x, found->y);
    return true;
}

int64_t CSkeletonInstance::GetSlotColour(const char* slot) const
{
    const skel::Slot* found = skeleton != nullptr ? skeleton->FindSlot(Text(slot)) : nullptr;
    if (found == nullptr) return -1;
    // Clamping a copy keeps the slot's own colour untouched and each channel within one byte.
    skel::Color c = found->color;
    c.Clamp();
    // Red 1, green 0.5 and blue 0 give 0xFF007FFF, as 127.5 is cut to 127. The top byte is always
    // 0xFF and the value is widened unsigned, so no colour can be mistaken for the -1 of an
    // unknown slot.
    return int64_t(0xFF000000u | uint32_t(c.b * 255.0f) << 16 | uint32_t(c.g * 255.0f) << 8 | uint32_t(c.r * 255.0f));
}

float CSkeletonInstance::GetSlotAlpha(const char* slot) const
{
    const skel::Slot* found = skeleton != nullptr ? skeleton->FindSlot(Text(slot)) : nullptr;
    return found == nullptr ? 1.0f : found->color.a;
}

// Replaces the three colour channels and carries the slot's alpha over; SetSlotAlpha does the
// reverse.
void CSkeletonInstance::SetSlotColour(const char* slot, uint32_t colour)
{
    skel::Slot* found = skeleton != nullptr ? skeleton->FindSlot(Text(slot)) : nullptr;
    if (found != nullptr) found->color = Unpacked(colour, found->color.a);
}

void CSkeletonInstance::SetSlotAlpha(const char* slot, float alpha)
{
    skel::Slot* found = skeleton != nullptr ? skeleton->FindSlot(Text(slot)) : nullptr;
    if (found != nullptr) found->color.Set(found->color.r, found->color.g, found->color.b, alpha);
}

// Reports the attachment each slot shows now, while ListSlotData reports the one named in the
// setup data. Each entry is a new ds_map.
void CSkeletonInstance::ListSlotStates(int32_t list) const
{
    if (skeleton == nullptr) return;
    for (const skel::Slot& slot : skeleton->slots) {
        if (slot.data == nullptr) continue;
        AppendSlotEntry(list, slot.data->name, slot.bone->data->name, slot.attachment != nullptr ? slot.attachment->name.c_str() : "(none)");
    }
}

void CSkeletonSprite::ListAnimations(int32_t list) const
{
    if (data == nullptr) return;
    for (const skel::Animation& animation : data->animations) AppendText(list, animation.name);
}

void CSkeletonSprite::ListSkins(int32_t list) const
{
    if (data == nullptr) return;
    for (const std::unique_ptr<skel::Skin>& skin : data->skins) AppendText(list, skin->name);
}

void CSkeletonSprite::ListBones(int32_t list) const
{
    if (data == nullptr) return;
    for (const skel::BoneData& bone : data->bones) AppendText(list, bone.name);
}

void CSkeletonSprite::ListSlots(int32_t list) const
{
    if (data == nullptr) return;
    for (const skel::SlotData& slot : data->slots) AppendText(list, slot.name);
}

void CSkeletonSprite::ListSlotData(int32_t list) const
{
    if (data == nullptr) return;
    for (const skel::SlotData& slot : data->slots) {
        // The slot's bone is an index into the data's bones, so its name is fetched from there.
        AppendSlotEntry(list, slot.name, data->bones[size_t(slot.bone)].name,
            slot.attachmentName.empty() ? "(none)" : slot.attachmentName.c_str());
    }
}
