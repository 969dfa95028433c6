/*
 * Owns the fonts in one vector whose positions are the font indices, so a lookup by index is a
 * bounds-checked read and a lookup by name a linear scan. Font_SetSlot does the replacing, and
 * Font_Delete goes through it with a null font. An index stays good for as long as its slot is
 * filled.
 */
#include "draw/text/font_table.h"

#include "draw/text/freetype_font.h"
#include "gfx/textures/texture_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct FontSlot {
    CFontVL* font = nullptr;
    std::string name;
};

std::vector<FontSlot> Slots;

constexpr int32_t kGrowth = 5;

void DeleteAll()
{
    for (FontSlot& slot : Slots) delete slot.font;
    Slots = {};
}

}  // namespace

CFontVL* Font_Get(int32_t index)
{
    return index >= 0 && index < int32_t(Slots.size()) ? Slots[size_t(index)].font : nullptr;
}

bool Font_IndexValid(int32_t index) { return Font_Get(index) != nullptr; }

int32_t Font_Count() { return int32_t(Slots.size()); }

const char* Font_GetName(int32_t index)
{
    return Font_IndexValid(index) ? Slots[size_t(index)].name.c_str() : "<undefined>";
}

int32_t Font_FindByName(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < Slots.size(); ++i) {
        if (Slots[i].font != nullptr && Slots[i].name == name) return int32_t(i);
    }
    return -1;
}

int32_t Font_Append(CFontVL* font)
{
    if (font == nullptr || !font->valid) {
        delete font;
        return -1;
    }
    // A full table of 10 slots asks for room for 15 here, rather than leaving the step to the
    // vector.
    if (Slots.size() == Slots.capacity()) Slots.reserve(Slots.size() + kGrowth);
    const int32_t index = int32_t(Slots.size());
    char name[256];
    std::snprintf(name, sizeof name, "__newfont%d", index);
    Slots.push_back({font, name});
    return index;
}

void Font_SetSlot(int32_t index, CFontVL* font, const char* name)
{
    if (index < 0) return;
    // Setting index 7 in a table of 3 also creates slots 3 to 6 empty: Font_Count includes them,
    // but Font_IndexValid rejects them.
    if (size_t(index) >= Slots.size()) Slots.resize(size_t(index) + 1);
    FontSlot& slot = Slots[size_t(index)];
    delete slot.font;
    slot.font = font;
    slot.name = font != nullptr && name != nullptr ? name : "";
}

bool Font_Delete(int32_t index)
{
    if (!Font_IndexValid(index)) return false;
    Font_SetSlot(index, nullptr, nullptr);
    return true;
}

void Font_InitTable() { DeleteAll(); }

void Font_Shutdown()
{
    for (FontSlot& slot : Slots) {
        if (slot.font == nullptr || slot.font->textureId < 0) continue;
        GR_Texture_Free(slot.font->textureId);
        slot.font->textureId = -1;
    }
    // Fonts go before the library, because a font's glyph cache ends its FreeType face when
    // destroyed and the library must still exist then.
    DeleteAll();
    Font_ReleaseFreeType();
}
