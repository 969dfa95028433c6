// Virtual keys pressed by the pointer snapshot during IO_Update, the hit limit of the 32-bit mask,
// and the table kept in a saved game.
#include "shell/input/virtual_keys.h"

#include "core/streams/buffer.h"
#include "draw/frame/gui_settings.h"
#include "draw/frame/room_draw.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/matrix.h"
#include "shell/input/input_test_support.h"

#include <cstring>
#include <vector>

namespace {

class VirtualKeys : public InputTest {
protected:
    // Adds a square key that is in use but not shown. The record's own id is carried over, because
    // the assignment replaces the whole record.
    static VirtualKey* AddKey(int32_t left, int32_t top, int32_t size, int32_t key)
    {
        VirtualKey* record = VirtualKeys_FindFree();
        EXPECT_NE(record, nullptr);
        *record = VirtualKey{.flags = VirtualKey_InUse, .id = record->id, .left = left, .top = top,
                             .right = left + size, .bottom = top + size, .width = size, .height = size, .key = key};
        return record;
    }

    // One frame with active pointers at these points (every other snapshot slot free).
    static void Frame(std::vector<std::pair<int32_t, int32_t>> touches)
    {
        // Wiping the snapshot lifts every touch of the frame before, so an empty list means no
        // finger is down. The touches start at slot 1 and slot 0 stays free.
        std::memset(PointerSnapshot, 0, sizeof PointerSnapshot);
        for (size_t i = 0; i < touches.size(); ++i)
            PointerSnapshot[i + 1] = {kPointerStateMoved, touches[i].first, touches[i].second, 0, int32_t(i + 1)};
        IO_Update();
    }
};

TEST_F(VirtualKeys, ATouchPressesHoldsAndReleasesItsKey)
{
    AddKey(10, 10, 40, kKeyA);
    Frame({{20, 20}});
    EXPECT_EQ(KeyEdges(kKeyA), (Edges{false, true, false})) << "entering publishes pressed only";
    Frame({{21, 20}});
    EXPECT_EQ(KeyEdges(kKeyA), (Edges{true, false, false}));
    Frame({{22, 20}});
    EXPECT_EQ(KeyEdges(kKeyA), (Edges{true, false, false}));
    // The key spans 10 to 50, so this touch has left it without being lifted, and that alone
    // releases the key.
    Frame({{200, 200}});
    EXPECT_EQ(KeyEdges(kKeyA).released, true);
}

// A 200 x 200 window under a GUI of another size: the touch is taken into GUI space (truncated)
// before the key's edges are compared.
TEST_F(VirtualKeys, TouchesHitTheKeysInGuiSpace)
{
    struct Case {
        int32_t guiSize;
        int32_t x, y;
        bool pressed;
    } cases[] = {
        {100, 90, 90, true},     // GUI (45, 45)
        {100, 12, 12, false},    // GUI (6, 6)
        {100, 101, 101, false},  // GUI (50.5, 50.5): on the exclusive edge once truncated
        {400, 20, 20, true},     // GUI (40, 40)
        {400, 30, 30, false},    // GUI (60, 60)
        {400, 4, 4, false},      // GUI (8, 8)
    };
    // InputTest resets the GUI matrix but neither the display nor the GUI settings, so the test
    // puts those back itself at the end.
    const GraphicsDisplay savedDisplay = GR_Display;
    GR_Display.swapChain = {200, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "GUI " << c.guiSize << ", window (" << c.x << ", " << c.y << ")");
        GuiSettings.width = GuiSettings.height = c.guiSize;
        Matrix view{}, inverse{};
        float scaleX = 0, scaleY = 0, offsetX = 0, offsetY = 0;
        // The inverse matrix takes window points to GUI points. A GUI of 100 in a window of 200
        // halves them, so 90 becomes 45 and hits the key at 10 to 50; a GUI of 400 doubles them,
        // so 30 becomes 60 and misses.
        GUI_ComputeTransform(view, inverse, scaleX, scaleY, offsetX, offsetY);
        std::memcpy(GUI_InverseMatrix, inverse.m, sizeof GUI_InverseMatrix);
        VirtualKeys_RemoveAll();
        AddKey(10, 10, 40, kKeyA);
        // A frame without touches ends the press of the case before, so the next one counts as
        // newly entering the key.
        Frame({});
        Frame({{c.x, c.y}});
        EXPECT_EQ(KeyEdges(kKeyA).pressed, c.pressed);
    }
    GuiSettings = {};
    GR_Display = savedDisplay;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(GUI_InverseMatrix, identity, sizeof GUI_InverseMatrix);
}

TEST_F(VirtualKeys, TwoTouchesOnOneKeyCountAsOne)
{
    AddKey(10, 10, 40, kKeyA);
    // Both points lie on the same key, and it gets a single press. Lifting one finger must not
    // release it while the other remains.
    Frame({{20, 20}, {30, 30}});
    EXPECT_EQ(KeyEdges(kKeyA), (Edges{false, true, false}));
    Frame({{20, 20}});
    EXPECT_EQ(KeyEdges(kKeyA), (Edges{true, false, false})) << "one touch left: still held";
}

// Every handle virtual_key_add gives can be pressed, the table's last record too.
TEST_F(VirtualKeys, EveryRecordOfTheTableReacts)
{
    // All the keys lie on the same square, so one touch hits every record at once. The key codes
    // run from 100 to 227 and stay inside the key range; records 31 and 32 sit on either side of a
    // 32-bit boundary.
    for (int i = 0; i < kVirtualKeyRecords; ++i) AddKey(0, 0, 100, 100 + i);
    Frame({{50, 50}});
    for (int record : {31, 32, 127}) EXPECT_TRUE(KeyEdges(100 + record).pressed) << "record " << record;
}

TEST_F(VirtualKeys, HiddenKeysReactDeletedOnesDoNotAndRoomEndFreesAll)
{
    VirtualKey* hidden = AddKey(0, 0, 50, kKeyA);
    VirtualKey* deleted = AddKey(0, 0, 50, kKeyA + 1);
    hidden->flags &= uint16_t(~VirtualKey_Shown);
    VirtualKeys_Remove(deleted->id);
    Frame({{10, 10}});
    EXPECT_TRUE(KeyEdges(kKeyA).pressed);
    EXPECT_FALSE(KeyEdges(kKeyA + 1).pressed);
    VirtualKeys_RemoveAll();
    // The search gives the first record again, so the key that was still in use has been freed as
    // well.
    EXPECT_EQ(VirtualKeys_FindFree(), VirtualKeys_At(0));
}

TEST_F(VirtualKeys, ASavedTableLoadsBackAndBadCountsAreRefused)
{
    VirtualKey* key = AddKey(5, 6, 7, kKeyA);
    key->flags |= VirtualKey_Shown;
    Buffer_Standard buffer(0, BufferKind_Grow, 1);
    VirtualKeys_Save(&buffer);
    VirtualKeys_RemoveAll();
    // Saving leaves the position at the end, so it goes back to the start before loading.
    buffer.Seek(0, 0);
    ASSERT_TRUE(VirtualKeys_Load(&buffer));
    EXPECT_EQ(VirtualKeys_At(0)->flags, VirtualKey_InUse | VirtualKey_Shown);
    EXPECT_EQ(VirtualKeys_At(0)->right, 12);
    EXPECT_EQ(VirtualKeys_At(0)->key, kKeyA);

    const int32_t savedSize = buffer.usedSize;
    // One record too many, a negative count, and a valid count whose data ends three bytes early.
    for (const auto& [count, cut] : std::vector<std::pair<int32_t, int32_t>>{{129, 0}, {-1, 0}, {128, 3}}) {
        Buffer_Standard bad(0, BufferKind_Grow, 1);
        // The first two words are written by hand to plant the count; everything from byte 8 on is
        // copied from the good save.
        for (int32_t word : {852, count}) {
            const RValue value = RValue_Real(word);
            bad.Write(BufferType_S32, &value);
        }
        buffer.Seek(0, 8);
        bad.WriteBytes(buffer.data + 8, 1, savedSize - 8 - cut);
        bad.Seek(0, 0);
        // The short data shows itself only in the last record, so the table must not be changed
        // until the whole load is known to succeed.
        EXPECT_FALSE(VirtualKeys_Load(&bad)) << count << " cut " << cut;
        EXPECT_EQ(VirtualKeys_At(0)->key, kKeyA) << "the table stays";
    }
}

}  // namespace
