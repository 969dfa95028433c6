/*
 * Hit-tests pointers against a table of on-screen rectangles and turns the changes into key or
 * mouse button edges. Each update reduces PointerSnapshot to one bit per record, compares it with
 * the bits of the update before and sets bytes in PublishedInput. It therefore has to run after
 * the snapshot is taken and after the real keyboard and mouse have been published. Drawing, saving
 * and loading work on the same table, and the entry points that use it cope with there being none.
 */
#include "shell/input/virtual_keys.h"

#include "core/streams/buffer.h"
#include "core/values/value_conversion.h"
#include "draw/frame/gui_settings.h"
#include "draw/frame/gui_transform.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/game_window.h"
#include "shell/input/input_state.h"
#include "shell/input/pointer_table.h"

#include <algorithm>
#include <bitset>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kSaveMark = 852;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr float kDepth = 0.5f;

struct KeyVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
// VirtualKeys_Draw writes these structs straight into the builder's memory, so the size must equal
// the format's stride.
static_assert(sizeof(KeyVertex) == VertexFormat_Textured);

using HitMask = std::bitset<kVirtualKeyRecords>;

std::unique_ptr<VirtualKeyTable> Table;
HitMask previousHits;

bool InUse(const VirtualKey& key) { return (key.flags & VirtualKey_InUse) != 0; }

// The keys lie in GUI space; the point is truncated toward zero, as the keys' edges are whole.
void WindowToGui(int32_t x, int32_t y, int32_t* guiX, int32_t* guiY)
{
    const GuiPoint gui = GuiTransformPoint(float(x), float(y));
    *guiX = int32_t(gui.x);
    *guiY = int32_t(gui.y);
}

HitMask PointerHits()
{
    HitMask mask;
    for (PointerRecord& pointer : PointerSnapshot) {
        // Both in-use states, 0x80000003 and 0x80000002, have the top bit set and so are negative
        // as signed numbers; a free slot is 0.
        if (int32_t(pointer.state) < 0) {
            int32_t x = 0, y = 0;
            WindowToGui(pointer.x, pointer.y, &x, &y);
            for (int32_t i = 0; i < Table->count; ++i) {
                const VirtualKey& key = Table->records[i];
                // Left and top are inside, right and bottom are not: a key from 10 to 20 takes x =
                // 10 to 19, so neighbours sharing an edge never both react. Overlapping keys are
                // all hit by one pointer.
                if (InUse(key) && key.left <= x && x < key.right && key.top <= y && y < key.bottom) mask.set(size_t(i));
            }
        }
        // Uses up the snapshot: another update before the next Pointer_TakeSnapshot finds no
        // pointers and sees held keys as released.
        pointer.state = 0;
    }
    return mask;
}

// Sets, never clears, the published byte of the edge.
void Publish(const VirtualKey& key, bool inside, bool edge)
{
    uint8_t* pressed = nullptr;
    uint8_t* down = nullptr;
    uint8_t* released = nullptr;
    // A keyboard key wins over the button, which counts only when key is 0. Values outside both
    // ranges publish nothing, which also keeps the array indexes in bounds.
    if (key.key > 0 && key.key < kKeyCount) {
        pressed = &PublishedInput.keyPressed[key.key];
        down = &PublishedInput.keyDown[key.key];
        released = &PublishedInput.keyReleased[key.key];
    } else if (key.key == 0 && key.button >= 1 && key.button <= kMouseButtonCount) {
        pressed = &PublishedInput.buttonPressed[key.button - 1];
        down = &PublishedInput.buttonDown[key.button - 1];
        released = &PublishedInput.buttonReleased[key.button - 1];
    } else {
        return;
    }
    // The first touched update sets pressed alone, later ones set down, and the first one without
    // a touch sets released.
    if (inside && edge) *pressed = 1;
    if (inside && !edge) *down = 1;
    if (!inside && edge) *released = 1;
}

int32_t WriteS32(IBuffer* buffer, int32_t value)
{
    const RValue number = RValue_Real(value);
    return buffer->Write(BufferType_S32, &number);
}

bool ReadInt(IBuffer* buffer, int32_t type, int32_t* value)
{
    RValue read{};
    if (buffer->Read(type, &read) != 0) return false;
    *value = int32_t(RValueToReal(&read));
    return true;
}

bool ReadRecord(IBuffer* buffer, VirtualKey* key)
{
    int32_t flags = 0, id = 0;
    if (!ReadInt(buffer, BufferType_S16, &flags) || !ReadInt(buffer, BufferType_S16, &id)) return false;
    // A negative 16-bit value gets its unsigned form back from the cast, so -1 becomes 65535.
    key->flags = uint16_t(flags);
    key->id = uint16_t(id);
    for (int32_t* field : {&key->left, &key->top, &key->right, &key->bottom, &key->width, &key->height,
                           &key->reserved[0], &key->reserved[1], &key->key, &key->button})
        if (!ReadInt(buffer, BufferType_S32, field)) return false;
    return true;
}

}  // namespace

void VirtualKeys_Create()
{
    Table = std::make_unique<VirtualKeyTable>();
    // Ids are set once here and stay with their records, since removing a key clears only its
    // flags.
    for (int i = 0; i < kVirtualKeyRecords; ++i) Table->records[i].id = uint16_t(i);
    previousHits.reset();
}

void VirtualKeys_Free() { Table.reset(); }

VirtualKey* VirtualKeys_FindFree()
{
    if (!Table) return nullptr;
    // Free means that no flag at all is set, so a record marked shown but not in use is passed
    // over.
    for (int32_t i = 0; i < Table->count; ++i)
        if (Table->records[i].flags == 0) return &Table->records[i];
    return nullptr;
}

VirtualKey* VirtualKeys_At(int32_t index)
{
    return Table && index >= 0 && index < Table->count ? &Table->records[index] : nullptr;
}

void VirtualKeys_Remove(int32_t index)
{
    if (VirtualKey* key = VirtualKeys_At(index)) key->flags = 0;
}

void VirtualKeys_RemoveAll()
{
    if (!Table) return;
    // Runs over the whole array and not just up to count, so records past a smaller loaded count
    // are cleared too.
    for (VirtualKey& key : Table->records) key.flags = 0;
}

void VirtualKeys_Update()
{
    if (!Table) return;
    const HitMask mask = PointerHits();
    // Exclusive or leaves the bits that differ: a key hit now but not before, or before but not
    // now, has an edge. A second finger on a held key changes nothing, as the mask has one bit per
    // key.
    const HitMask changed = mask ^ previousHits;
    for (int32_t i = 0; i < Table->count; ++i) {
        const VirtualKey& key = Table->records[i];
        if (InUse(key)) Publish(key, mask[size_t(i)], changed[size_t(i)]);
    }
    previousHits = mask;
}

void VirtualKeys_Draw()
{
    if (!Table) return;
    std::vector<const VirtualKey*> shown;
    for (int32_t i = 0; i < Table->count; ++i)
        if (Table->records[i].flags & VirtualKey_Shown) shown.push_back(&Table->records[i]);
    if (shown.empty()) return;
    const int32_t windowWidth = GR_Window_GetWidth(), windowHeight = GR_Window_GetHeight();
    // A GUI size of 0 or less means that the window's own size is used, making the mapping below
    // one to one. With a GUI width of 320 in a 1280 wide window, x = 100 lands at 100 / 320 * 1280
    // = 400.
    const float guiWidth = float(GuiSettings.width > 0 ? GuiSettings.width : windowWidth);
    const float guiHeight = float(GuiSettings.height > 0 ? GuiSettings.height : windowHeight);
    auto* out = static_cast<KeyVertex*>(
        VertexBuilder_Alloc(PrimitiveKind_TriangleList, nullptr, VertexFormat_Textured, int32_t(shown.size() * 6)));
    if (out == nullptr || guiWidth <= 0.0f || guiHeight <= 0.0f) return;
    // The application surface fills the window until it is drawn with margins.
    const auto X = [&](int32_t v) { return float(v) / guiWidth * float(windowWidth); };
    const auto Y = [&](int32_t v) { return float(v) / guiHeight * float(windowHeight); };
    for (const VirtualKey* key : shown) {
        const float l = X(key->left), t = Y(key->top), r = X(key->right), b = Y(key->bottom);
        // Two triangles that share the diagonal from top left to bottom right, hence six vertices
        // per key in the allocation.
        const float corners[6][2] = {{l, t}, {r, t}, {r, b}, {r, b}, {l, b}, {l, t}};
        for (const auto& corner : corners) *out++ = {0.0f, 0.0f, kOpaqueWhite, corner[0], corner[1], kDepth};
    }
}

// Writes the mark, the count, then two 16-bit and ten 32-bit values per record. ReadRecord takes
// the fields in this same order, so the two must change together. Without a table a count of 0 is
// written, which still reads back as a valid save.
void VirtualKeys_Save(IBuffer* buffer)
{
    const int32_t count = Table ? Table->count : 0;
    WriteS32(buffer, kSaveMark);
    WriteS32(buffer, count);
    for (int32_t i = 0; i < count; ++i) {
        const VirtualKey& key = Table->records[i];
        const RValue flags = RValue_Real(key.flags), id = RValue_Real(key.id);
        buffer->Write(BufferType_S16, &flags);
        buffer->Write(BufferType_S16, &id);
        for (int32_t field : {key.left, key.top, key.right, key.bottom, key.width, key.height, key.reserved[0],
                              key.reserved[1], key.key, key.button})
            WriteS32(buffer, field);
    }
}

std::unique_ptr<VirtualKeyTable> VirtualKeys_Read(IBuffer* buffer)
{
    int32_t mark = 0, count = 0;
    if (!ReadInt(buffer, BufferType_S32, &mark) || mark != kSaveMark) return nullptr;
    // The count bounds the writes into the fixed records array below, so it has to be checked
    // before the loop.
    if (!ReadInt(buffer, BufferType_S32, &count) || count < 0 || count > kVirtualKeyRecords) return nullptr;
    auto scratch = std::make_unique<VirtualKeyTable>();
    // Gives the records past the saved count their index as id too, as VirtualKeys_Create does.
    for (int i = 0; i < kVirtualKeyRecords; ++i) scratch->records[i].id = uint16_t(i);
    for (int32_t i = 0; i < count; ++i)
        if (!ReadRecord(buffer, &scratch->records[i])) return nullptr;
    scratch->count = count;
    return scratch;
}

void VirtualKeys_Adopt(std::unique_ptr<VirtualKeyTable> table) { Table = std::move(table); }

bool VirtualKeys_Load(IBuffer* buffer)
{
    std::unique_ptr<VirtualKeyTable> table = VirtualKeys_Read(buffer);
    if (table == nullptr) return false;
    VirtualKeys_Adopt(std::move(table));
    return true;
}
