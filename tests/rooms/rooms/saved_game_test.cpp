// Saved games through a buffer on a builder-made game: a save reads back into the same game as it
// was, every refused save leaves the running game exactly as it was with one console line, the id
// counters stay past every loaded id, and the load queue keeps its buffer by index and serial.
#include "rooms/rooms/room_test_support.h"
#include "rooms/rooms/saved_game_host.h"

#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/methods/script_ref.h"
#include "core/runtime/startup_settings.h"
#include "core/streams/buffer_table.h"
#include "io/sandbox/sandbox_folders.h"
#include "draw/views/camera_manager.h"
#include "error_capture.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/saved_game.h"
#include "shell/frame/room_change.h"
#include "shell/frame/tick.h"
#include "shell/input/virtual_keys.h"
#include "shell/startup/run_state.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <functional>
#include <sstream>
#include <tuple>

namespace {

constexpr int32_t kGameId = SavedGameHost_GameId;
constexpr int32_t kMember = SavedGameHost_Member;

// Runs saves and loads inside one process. StartGame gives the known game, Saved turns it into
// bytes, and Load queues bytes and reads them at once. SavedGameHost_Fingerprint, taken before and
// after, tells whether the game changed.
class SavedGameTest : public RoomTest {
protected:
    void TearDown() override
    {
        // A load still queued would otherwise be waiting for the next test. These steps clear what
        // the base fixture does not, then the base frees the rooms and the id map.
        GameLoad_ClearQueue();
        LayerScriptInstance_Drop();
        CameraManager.DestroyAll();
        VirtualKeys_Free();
        CurrentRoomIndex = 0;
        RoomTest::TearDown();
    }

    void StartGame()
    {
        LoadGame(SavedGameHost_Game());
        SavedGameHost_Start();
    }

    // The running game ends, as the fixture ends it, so that another data file can load.
    void EndGame()
    {
        // Repeats the steps of both fixtures' TearDown by hand, but ends in ResetProcessState so
        // that the same test can load a second game. The current room is set to null before the
        // rooms are freed, so that nothing points at a freed one.
        GameLoad_ClearQueue();
        LayerScriptInstance_Drop();
        CameraManager.DestroyAll();
        VirtualKeys_Free();
        CurrentRoomIndex = 0;
        CurrentRoom = nullptr;
        CarriedInstances.clear();
        Room_FreeAll();
        Background_FreeAll();
        InstanceIdMap_Clear();
        ResetProcessState();
    }

    // One frame's step of the running game; what it printed. A script error would throw.
    static std::string RunFrame()
    {
        // Pending instance changes are applied after the step, so that the lists are settled when
        // the caller looks at them.
        return ErrorsOf([] {
            UpdateStep();
            ProcessPendingInstances();
        });
    }

    // After a refused load the game plays on: a frame runs without a word, and the instance moving
    // by one pixel a frame moves (and is put back, so the next row starts from the same game).
    static void PlaysOn(const std::string& what)
    {
        // The caller must have given this instance a horizontal speed of 1 before its first load,
        // or the check for x + 1 fails.
        CInstance* moving = Instance_FindById(kMoving);
        ASSERT_NE(moving, nullptr) << what;
        const float x = moving->x;
        EXPECT_EQ(RunFrame(), "") << what;
        EXPECT_FLOAT_EQ(moving->x, x + 1) << what;
        moving->SetPosition(x, moving->y);
        ProcessPendingInstances();
    }

    // ChangeEverything moves this instance but does not remove it, so it can still be found after
    // the game has been changed.
    static constexpr int32_t kMoving = 100003;

    // Changes the game, loads the bytes into it and expects the game as it was saved.
    void ExpectLoadedBack(const std::vector<uint8_t>& bytes, const std::string& before)
    {
        // Without a change first, a load that did nothing would pass. The assertion after it makes
        // sure that the fingerprint can see the change.
        ChangeEverything();
        ASSERT_NE(SavedGameHost_Fingerprint(), before);
        bool loaded = false;
        EXPECT_EQ(Load(bytes, &loaded), "");
        ASSERT_TRUE(loaded);
        EXPECT_EQ(SavedGameHost_Fingerprint(), before);
    }

    // The saved bytes of the running game.
    std::vector<uint8_t> Saved()
    {
        // Starts at 64 bytes, less than a save takes, so saving has to grow the buffer.
        const int32_t index = Buffer_Create(64, BufferKind_Grow, 1);
        EXPECT_TRUE(SaveGameToBuffer(index));
        const IBuffer* buffer = Buffer_Get(index);
        // The cursor marks the end of what was written; the block behind it may be larger. The
        // bytes are copied out because the buffer is freed next.
        std::vector<uint8_t> bytes(buffer->data, buffer->data + buffer->cursor);
        Buffer_Free(index);
        return bytes;
    }

    // Queues the bytes and runs the load as the tick does; the console text it printed.
    std::string Load(const std::vector<uint8_t>& bytes, bool* loaded)
    {
        const int32_t index = Buffer_Create(int32_t(bytes.size()), BufferKind_Fixed, 1);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes. The cut at 0 below takes this path.
        if (!bytes.empty()) std::memcpy(Buffer_Get(index)->data, bytes.data(), bytes.size());
        // The bytes were copied in past the buffer's own write functions, so the used size is set
        // by hand.
        Buffer_Get(index)->usedSize = int32_t(bytes.size());
        const std::string printed = ErrorsOf([&] {
            // Queuing and reading are separate steps: this call merely registers the buffer, and
            // GameLoad_Read does the load and tells whether it succeeded.
            EXPECT_TRUE(LoadGameFromBuffer(index));
            *loaded = GameLoad_Read();
        });
        // A load leaves a script's buffer alone, so whoever made it frees it.
        Buffer_Free(index);
        return printed;
    }

    static void ChangeEverything()
    {
        // Touches the parts the fingerprint covers: an instance moved, one removed and one made, a
        // tile cell, a layer, a camera, the virtual keys and the score. The new instance also
        // moves the last instance id, which CounterOffset depends on.
        CRoom* room = CurrentRoom;
        Instance_FindById(100003)->x = 99;
        room->RemoveInstance(Instance_FindById(100004), true);
        room->CreateInstance(5, 5, 0);
        auto* map = static_cast<LayerTilemapElement*>(LayerFindById(room, 9)->elements.first);
        map->cells[0] = 77;
        LayerCreate(room, 5, "extra");
        CameraManager.CreateCamera();
        VirtualKeys_RemoveAll();
        RunVariables.score = 3;
    }
};

// Overwrites four bytes in place, in the machine's own byte order. It uses memcpy because texts of
// varying length in the save can leave a word at an unaligned offset. The caller must keep at + 4
// within the bytes.
void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// Where the rooms block's slot count lies: the first place the three counter words of the running
// game follow each other.
size_t CounterOffset(const std::vector<uint8_t>& bytes)
{
    // The values come from the running game, so this finds the block just while the live counters
    // equal the saved ones: call it before anything makes an instance.
    const int32_t words[3] = {Room_RuntimeSlotCount(), Instance_LastId(), Tile_LastId()};
    // Steps by single bytes, as the block need not be aligned. Adding on the left keeps a save
    // shorter than twelve bytes from wrapping the unsigned size.
    for (size_t at = 0; at + sizeof words <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, words, sizeof words) == 0) return at;
    ADD_FAILURE() << "no rooms block";
    return 0;
}

// Where the bytes first hold the words and then the text (with its terminator); fails the test
// when they hold none.
size_t Find(const std::vector<uint8_t>& bytes, std::initializer_list<int32_t> words, const char* text = "")
{
    // The words are matched as raw bytes. For {8} and "Assets" the pattern is 4 + 7 = 11 bytes,
    // the last one being the terminator.
    std::vector<uint8_t> pattern(words.size() * 4);
    std::memcpy(pattern.data(), std::data(words), pattern.size());
    // An empty text adds nothing, not even its terminator, so a search for words alone does not
    // demand a zero byte after them.
    if (text[0] != '\0') pattern.insert(pattern.end(), text, text + std::strlen(text) + 1);
    const auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    if (found == bytes.end()) ADD_FAILURE() << "no such bytes in the save";
    return found == bytes.end() ? 0 : size_t(found - bytes.begin());
}

// The header's fixed words, the captions "Pts", "" and "" and a double: where the global count lies.
constexpr size_t kGlobalsOffset = 8 * 4 + 4 + 2 * 4 + 1 + 8 + 4 + 1 + 3 * 4;

TEST_F(SavedGameTest, ASaveLoadsBackAsTheGameWas)
{
    StartGame();
    const std::string before = SavedGameHost_Fingerprint();
    const std::vector<uint8_t> bytes = Saved();
    // A failed assertion inside the helper leaves just the helper, so it is wrapped here to stop
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(ExpectLoadedBack(bytes, before));
    // ChangeEverything removed this instance, so finding it shows that the load made it again
    // under its old id.
    CInstance* wall = Instance_FindById(100004);
    ASSERT_NE(wall, nullptr) << "a removed instance is back with its id";
    EXPECT_NE(wall->objectDefinition, nullptr);
    EXPECT_TRUE(wall->flags & InstanceFlag_InCollisionTree) << "a solid instance is back in the collision tree";
    EXPECT_EQ(Saved(), bytes) << "a loaded game saves the same bytes";
}

// Every field of an instance's path and timeline record, to compare records whole.
auto PathFields(const CInstancePathAndTimeline& p)
{
    // Gives a tuple because tuples compare field by field. A field added to the record must be
    // added here too, or the comparison passes over it.
    return std::tuple(p.pathIndex, p.pathPosition, p.pathPositionPrevious, p.pathSpeed, p.pathScale, p.pathOrientation,
                      p.pathEndAction, p.pathXStart, p.pathYStart, p.timelineIndex, p.timelinePositionPrevious,
                      p.timelinePosition, p.timelineSpeed);
}

// An instance in the inactive list and an instance's path, timeline and alarms come back as saved.
TEST_F(SavedGameTest, InactiveInstancesAndPathRecordsLoadBackAsSaved)
{
    StartGame();
    CInstance* sleeper = Instance_FindById(100003);
    // The move to the inactive list is checked after the pending instances are processed; a save
    // taken earlier might not find the sleeper there.
    sleeper->Deactivate();
    ProcessPendingInstances();
    ASSERT_TRUE(sleeper->flags & InstanceFlag_InInactiveList);
    CInstance* walker = Instance_FindById(100002);
    // Each field is given a value other than zero, so one that came back zeroed would show.
    const CInstancePathAndTimeline path{.pathIndex = 2, .pathPosition = 0.25f, .pathPositionPrevious = 0.2f,
                                        .pathSpeed = 3, .pathScale = 1.5f, .pathOrientation = 90, .pathEndAction = 1,
                                        .pathXStart = 10, .pathYStart = 20, .timelineIndex = 1,
                                        .timelinePositionPrevious = 3, .timelinePosition = 4, .timelineSpeed = 2};
    *walker->PathAndTimeline() = path;
    walker->alarms[1] = 5;
    const std::string before = SavedGameHost_Fingerprint();
    const std::vector<uint8_t> bytes = Saved();
    // The sleeper is woken and the path and alarm are changed, so that the load has something to
    // put back.
    sleeper->Activate();
    ProcessPendingInstances();
    walker->pathAndTimeline->pathPosition = 0.75f;
    walker->alarms[1] = -1;
    ASSERT_NO_FATAL_FAILURE(ExpectLoadedBack(bytes, before));
    // Instances are looked up again by id, since pointers taken before a load may no longer name
    // them.
    sleeper = Instance_FindById(100003);
    ASSERT_NE(sleeper, nullptr) << "an inactive instance is in the id map";
    EXPECT_TRUE(sleeper->flags & InstanceFlag_Deactivated);
    EXPECT_TRUE(sleeper->flags & InstanceFlag_InInactiveList);
    EXPECT_EQ(CurrentRoom->deactivatedInstances.first, sleeper);
    EXPECT_FALSE(sleeper->flags & InstanceFlag_InCollisionTree);
    walker = Instance_FindById(100002);
    ASSERT_NE(walker->pathAndTimeline, nullptr);
    EXPECT_EQ(PathFields(*walker->pathAndTimeline), PathFields(path));
    EXPECT_EQ(walker->alarms[1], 5);
    // Read through the field, because the accessor would make the very record whose absence is
    // being tested.
    EXPECT_EQ(Instance_FindById(100004)->pathAndTimeline, nullptr) << "no record where none was saved";
    EXPECT_EQ(Saved(), bytes) << "a loaded game saves the same bytes";
}

TEST_F(SavedGameTest, EachElementKindKeepsItsFieldsAndTakesAFreshId)
{
    StartGame();
    RoomLayer* assets = LayerFindById(CurrentRoom, 8);
    std::vector<int32_t> oldIds;
    // Element ids are not restored: the ids noted here must not turn up among the loaded elements.
    // Layer ids, by contrast, are kept, which is why layer 8 can be looked up again.
    for (LayerElement* e = assets->elements.first; e != nullptr; e = e->next) oldIds.push_back(e->id);
    const RValue effect = RValue_Real(5);
    LayerSetEffect(assets, &effect);
    const RValue effectObject{.object = new CScriptRef(), .flags = 0, .kind = ValueKind_Object};
    LayerSetEffect(LayerFindById(CurrentRoom, 10), &effectObject);
    const std::vector<uint8_t> bytes = Saved();
    bool loaded = false;
    Load(bytes, &loaded);
    ASSERT_TRUE(loaded);
    assets = LayerFindById(CurrentRoom, 8);
    for (LayerElement* e = assets->elements.first; e != nullptr; e = e->next) {
        EXPECT_EQ(std::find(oldIds.begin(), oldIds.end(), e->id), oldIds.end()) << "element " << e->kind;
        if (e->kind == LayerElement_Sprite) {
            // No sprite is loaded at index 3, and the load keeps the number without checking that
            // it names one.
            EXPECT_EQ(static_cast<LayerSpriteElement*>(e)->sprite, 3) << "an index naming nothing is kept";
            EXPECT_EQ(static_cast<LayerSpriteElement*>(e)->x, 5);
        }
        if (e->kind == LayerElement_Tile) {
            EXPECT_EQ(static_cast<LayerTileElement*>(e)->width, 16);
        }
    }
    // The effect was set as a real number and comes back as a 32-bit integer.
    EXPECT_EQ(assets->effect.i32, 5);
    EXPECT_EQ(RValueKind(&LayerFindById(CurrentRoom, 10)->effect), ValueKind_Undefined) << "an effect object is saved as -1";
    const auto* back = static_cast<LayerBackgroundElement*>(LayerFindById(CurrentRoom, 10)->elements.first);
    EXPECT_EQ(back->background->sprite, 1);
}

TEST_F(SavedGameTest, IdCountersGoPastEveryLoadedId)
{
    StartGame();
    LayerFindById(CurrentRoom, 9)->id = 5000;
    std::vector<uint8_t> bytes = Saved();
    // The slot word already reads 2 for this game's two rooms, so the second search still matches.
    // The instance counter is lowered last, because the search looks for its saved value.
    PutInt(bytes, CounterOffset(bytes), 2);
    PutInt(bytes, CounterOffset(bytes) + 4, 100000);
    bool loaded = false;
    Load(bytes, &loaded);
    ASSERT_TRUE(loaded);
    // The saved instances end at 100004, so the next is 100005. Keeping the running counter would
    // give 100011, and trusting the lowered one would give 100001.
    EXPECT_EQ(CurrentRoom->CreateInstance(0, 0, 0)->id, 100005) << "past the largest loaded id, not the saved counter";
    EXPECT_GT(LayerCreate(CurrentRoom, 0, nullptr)->id, 5000);
}

TEST_F(SavedGameTest, ARefusedSaveChangesNothingAndSaysWhyOnOneLine)
{
    StartGame();
    const std::vector<uint8_t> good = Saved();
    // Taken before ChangeEverything, whose new instance would move the live counter away from the
    // saved one.
    const size_t slots = CounterOffset(good);
    ChangeEverything();
    Instance_FindById(kMoving)->SetHSpeed(1);
    // The reference is the changed game, not the saved one, so a refused load that had already
    // applied part of the save would show.
    const std::string before = SavedGameHost_Fingerprint();
    // The key block closes the save, so its start is counted from the end: 4 bytes of mark, 4 of
    // count and 44 for each record.
    const size_t keys = good.size() - 8 - 44 * kVirtualKeyRecords;  // the key block: mark, count, records
    // One damaged word: where it goes, what it becomes, and a piece of the message the refusal
    // must print.
    struct Row {
        const char* what;
        size_t at;
        int32_t value;
        const char* says;
    };
    const std::vector<Row> rows = {
        {"a wrong first marker", 0, 851, "wrong leading marker"},
        {"another game id", 4, kGameId + 1, "saved by another game"},
        {"a current room past the slots", 8, 5, "current room"},
        {"another global count", kGlobalsOffset, 12345, "Save game format has changed"},
        {"fewer room slots than the game has rooms", slots, 1, "fewer room slots"},
        {"a slot count of 2^31 - 1", slots, INT32_MAX, "room slot count"},
        {"a last instance id of 2^31 - 1", slots + 4, INT32_MAX, "last instance or tile id"},
        {"a wrong key marker", keys, 853, "virtual keys"},
    };
    for (const Row& row : rows) {
        // Each row starts from the intact save, so the one changed word is what causes the
        // refusal.
        std::vector<uint8_t> bytes = good;
        PutInt(bytes, row.at, row.value);
        // Starts as true so that the false expected below has to come from the load.
        bool loaded = true;
        const std::string printed = Load(bytes, &loaded);
        EXPECT_FALSE(loaded) << row.what;
        EXPECT_TRUE(Mentions(printed, row.says)) << row.what << ": " << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << row.what << ": " << printed;
        EXPECT_EQ(SavedGameHost_Fingerprint(), before) << row.what;
        PlaysOn(row.what);
    }
    // A layer block: id, name, then eleven words before its element counts.
    const size_t assets = Find(good, {8}, "Assets") + 4 + 7 + 44;
    // For this layer that is 4 bytes of id, 4 of "Map" with its terminator and 44 of words. From
    // there each count is followed by its records: backgrounds at 0, tilemaps at 4 when there are
    // no backgrounds, sprites at 8, and tiles after the one sprite's 40 bytes.
    const size_t map = Find(good, {9}, "Map") + 4 + 4 + 44;
    const size_t back = Find(good, {10}, "Back") + 4 + 5 + 44;
    // The layer count 4 stands right before the first saved layer, whose id is 8. The word before
    // the count is the room's tile count.
    const size_t layers = Find(good, {4, 8}, "Assets");
    const std::vector<Row> counts = {
        {"a room tile count of 2^31 - 1", layers - 4, INT32_MAX, "room tiles"},
        {"a layer count of 2^31 - 1", layers, INT32_MAX, "room layers"},
        {"a background count of 2^31 - 1", back, INT32_MAX, "layer elements"},
        {"a tilemap count of 2^31 - 1", map + 4, INT32_MAX, "layer elements"},
        {"a sprite count of 2^31 - 1", assets + 8, INT32_MAX, "layer elements"},
        {"a tile element count of 2^31 - 1", assets + 12 + 40, INT32_MAX, "layer elements"},
        {"an instance count of 2^31 - 1", Find(good, {3, 100002}), INT32_MAX, "room instances"},
        {"a member count of 2^31 - 1", Find(good, {1, kMember}), INT32_MAX, "instance"},
        {"a tilemap of 65536 x 65536 cells", map + 8 + 4 + 4 + 8, 65536, "tilemap size"},
        {"a negative tilemap width", map + 8 + 4 + 4 + 8, -1, "tilemap size"},
    };
    for (const Row& row : counts) {
        std::vector<uint8_t> bytes = good;
        PutInt(bytes, row.at, row.value);
        // This row needs the height changed as well. 65536 x 65536 is 2^32, which is 0 in 32 bits,
        // so the size check has to work in a wider type.
        if (row.value == 65536) PutInt(bytes, row.at + 4, row.value);
        bool loaded = true;
        const std::string printed = Load(bytes, &loaded);
        EXPECT_FALSE(loaded) << row.what;
        EXPECT_TRUE(Mentions(printed, row.says)) << row.what << ": " << printed;
        EXPECT_EQ(SavedGameHost_Fingerprint(), before) << row.what;
        PlaysOn(row.what);
    }
    // Tries each proper beginning of the save, from no bytes to all but the last, so that the data
    // runs out once at each possible place.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        bool loaded = true;
        const std::string printed = Load(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)), &loaded);
        EXPECT_FALSE(loaded) << "cut at " << cut;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << "cut at " << cut << ": " << printed;
        // Stops at the first change, since a game altered by one cut would make the later cuts
        // fail too.
        ASSERT_EQ(SavedGameHost_Fingerprint(), before) << "cut at " << cut;
        PlaysOn("cut at " + std::to_string(cut));
    }
}

// A save holding ids or an object the game cannot take: made from a live game changed for the
// save and put back.
TEST_F(SavedGameTest, ASaveWithDuplicateIdsOrAnUnknownObjectIsRefused)
{
    StartGame();
    // The rows below keep these two pointers through all the loads. That works because a refused
    // load leaves the instances and layers where they are.
    CInstance* second = Instance_FindById(100003);
    RoomLayer* map = LayerFindById(CurrentRoom, 9);
    struct Row {
        const char* what;
        std::function<void(bool)> change;  // true: change, false: put back
        const char* says;
    };
    const Row rows[] = {
        {"duplicate instance ids", [&](bool on) { second->id = on ? 100002 : 100003; }, "duplicate instance id"},
        {"duplicate layer ids in one room", [&](bool on) { map->id = on ? 7 : 9; }, "layer id"},
        {"an unknown object index", [&](bool on) { second->objectIndex = on ? 999 : 1; }, "instance object index"},
        {"an instance id of 2^31 - 1", [&](bool on) { second->id = on ? INT32_MAX : 100003; }, "instance id"},
    };
    Instance_FindById(kMoving)->SetHSpeed(1);
    const std::string before = SavedGameHost_Fingerprint();
    for (const Row& row : rows) {
        // The bad value is in the live game just while it is saved. It is put back before the
        // load, so the fingerprint has to match the one taken earlier.
        row.change(true);
        const std::vector<uint8_t> bytes = Saved();
        row.change(false);
        bool loaded = true;
        const std::string printed = Load(bytes, &loaded);
        EXPECT_FALSE(loaded) << row.what;
        EXPECT_TRUE(Mentions(printed, row.says)) << row.what << ": " << printed;
        EXPECT_EQ(SavedGameHost_Fingerprint(), before) << row.what;
        PlaysOn(row.what);
    }
}

// Saves made by another data file: one of another game, and one of a build that kept this game's
// id but has fewer rooms. (A global count of its own is a row of the table above.)
TEST_F(SavedGameTest, ASaveOfAnotherGameIsRefusedAndTheGamePlaysOn)
{
    datafile::Game other = datafile::MinimalGame();
    other.header.gameId = kGameId + 1;
    other.objects = {datafile::Object{.name = "obj_other"}};
    other.rooms[0]->instances = {{.x = 1, .object = 0, .id = 100001}};
    LoadGame(other);
    // SavedGameHost_Start cannot be used for this game: it gives a member to instance 100002,
    // which is not in this room.
    VirtualKeys_Create();
    SavedGameHost_Enter(0);
    // Read while the other game is still loaded, for comparison after this game has replaced it.
    const int32_t otherRooms = Room_RuntimeSlotCount();
    const std::vector<uint8_t> foreign = Saved();
    EndGame();

    StartGame();
    // The second row rests on this: with as many slots as this game, the save would not be refused
    // for having too few.
    ASSERT_LT(otherRooms, Room_RuntimeSlotCount());
    Instance_FindById(kMoving)->SetHSpeed(1);
    const std::string before = SavedGameHost_Fingerprint();
    std::vector<uint8_t> sameId = foreign;
    // The game id is the second word. With it made to match, the load gets past that check and has
    // to stop at the room slots.
    PutInt(sameId, 4, kGameId);
    const struct {
        const char* what;
        const std::vector<uint8_t>& bytes;
        const char* says;
    } rows[] = {
        {"a save of another game", foreign, "saved by another game"},
        {"a save of another build under this game's id", sameId, "fewer room slots"},
    };
    for (const auto& row : rows) {
        bool loaded = true;
        const std::string printed = Load(row.bytes, &loaded);
        EXPECT_FALSE(loaded) << row.what;
        EXPECT_TRUE(Mentions(printed, row.says)) << row.what << ": " << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << row.what << ": " << printed;
        EXPECT_EQ(SavedGameHost_Fingerprint(), before) << row.what;
        PlaysOn(row.what);
    }
}

TEST_F(SavedGameTest, TheQueueKeepsOneLoadAndForgetsADeletedBuffer)
{
    StartGame();
    const std::vector<uint8_t> bytes = Saved();
    // The buffers are left unfilled, because neither of them gets as far as being read.
    const int32_t first = Buffer_Create(int32_t(bytes.size()), BufferKind_Fixed, 1);
    const int32_t second = Buffer_Create(int32_t(bytes.size()), BufferKind_Fixed, 1);
    std::string printed = ErrorsOf([&] {
        EXPECT_TRUE(LoadGameFromBuffer(first));
        // One load is already waiting, so the second is turned down and the first stays queued.
        EXPECT_FALSE(LoadGameFromBuffer(second));
    });
    EXPECT_EQ(printed, "WARNING: Load game being ignored due to load game already queued\n");
    // Freed between queuing and reading, so the read must notice that the buffer is gone, warn and
    // also empty the queue.
    Buffer_Free(first);
    printed = ErrorsOf([&] { EXPECT_FALSE(GameLoad_Read()); });
    EXPECT_EQ(printed, "WARNING: No buffer available for " + std::to_string(first) + "\n");
    EXPECT_FALSE(GameLoad_Read()) << "the queue is empty again";

    // Sixteen bytes cannot hold a save, and a fixed buffer does not grow, so the save fails with a
    // warning.
    const int32_t small = Buffer_Create(16, BufferKind_Fixed, 1);
    printed = ErrorsOf([&] { EXPECT_FALSE(SaveGameToBuffer(small)); });
    EXPECT_EQ(printed, "WARNING: game_save_buffer: buffer " + std::to_string(small) + " too small\n");
    Buffer_Free(small);
    Buffer_Free(second);
}

TEST_F(SavedGameTest, ALoadReadsFromTheStartWhateverTheCursor)
{
    StartGame();
    const std::string before = SavedGameHost_Fingerprint();
    const std::vector<uint8_t> bytes = Saved();
    ChangeEverything();
    const int32_t index = Buffer_Create(int32_t(bytes.size()), BufferKind_Fixed, 1);
    std::memcpy(Buffer_Get(index)->data, bytes.data(), bytes.size());
    // Puts the cursor at the end, where a load that read on from it would find nothing.
    Buffer_Get(index)->cursor = int32_t(bytes.size());
    ASSERT_TRUE(LoadGameFromBuffer(index));
    EXPECT_TRUE(GameLoad_Read());
    EXPECT_EQ(SavedGameHost_Fingerprint(), before);
    EXPECT_TRUE(Buffer_Get(index) != nullptr) << "a script's buffer is not freed by the load";
    Buffer_Free(index);
}

TEST_F(SavedGameTest, AKeptRoomThatIsNotCurrentKeepsItsInstancesOutOfTheIdMap)
{
    StartGame();
    CRoom* first = CurrentRoom;
    // Entering room 1 leaves room 0 in its run-time slot, so the save holds two rooms and the test
    // can switch back.
    CRoom* kept = SavedGameHost_Enter(1);
    CInstance* instance = kept->CreateInstance(7, 7, 0);
    const int32_t made = instance->id;
    // Kept as the room change keeps a persistent room: off its layer and out of the id map and the
    // object's lists, its layer id remembered.
    const int32_t layer = instance->layer;
    LayerRemoveInstance(kept, instance);
    // Taking the instance off its layer clears the layer id, so it is written back by hand.
    instance->layer = layer;
    instance->objectDefinition->RemoveInstance(instance);
    InstanceIdMap_Remove(made);
    CurrentRoom = first;
    CurrentRoomIndex = 0;
    // Both flags are set in the saved room, so finding them false after the load shows that they
    // were not carried over.
    first->clearDisplay = true;
    first->clearViewBackgrounds = true;
    // The fingerprint notes for each instance whether the id map leads to it, so it records this
    // one as unmapped and the load must keep it so.
    const std::string before = SavedGameHost_Fingerprint();
    const std::vector<uint8_t> bytes = Saved();
    bool loaded = false;
    Load(bytes, &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(SavedGameHost_Fingerprint(), before);
    ASSERT_NE(Room_GetRuntime(1), nullptr);
    EXPECT_EQ(Room_GetRuntime(1)->activeInstances.first->id, made);
    EXPECT_EQ(Instance_FindById(made), nullptr) << "the kept room's instance is not in the id map";
    EXPECT_FALSE(CurrentRoom->clearDisplay) << "the clear flags are not part of the format";
    EXPECT_FALSE(CurrentRoom->clearViewBackgrounds);
}

TEST_F(SavedGameTest, ARoomUsingPhysicsStopsTheSaveWithItsErrorUnlessErrorsAreShown)
{
    StartGame();
    CurrentRoom->physicsWorldEnabled = true;
    const int32_t index = Buffer_Create(64, BufferKind_Grow, 1);
    EXPECT_ANY_THROW(SaveGameToBuffer(index));
    // The physics check has to come before the first write, or the caller would be left with part
    // of a save.
    EXPECT_EQ(Buffer_Get(index)->cursor, 0) << "nothing of a stopped save is written";
    {
        // Lasts to the end of this block. While it lives the same error is printed instead of
        // thrown, and the save carries on and succeeds.
        const ErrorsShown shown;
        const std::string printed = ErrorsOf([&] { EXPECT_TRUE(SaveGameToBuffer(index)); });
        EXPECT_TRUE(Mentions(printed, "ERROR: game_save unavailable for rooms using physics")) << printed;
    }
    EXPECT_GT(Buffer_Get(index)->cursor, 0) << "with errors shown the save goes on";
    Buffer_Free(index);
}

// A player's save in the save area wins over a file of the same name shipped beside the game.
TEST_F(SavedGameTest, AFileLoadReadsTheSaveAreaBeforeTheGamesFolder)
{
    StartGame();
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::optional<std::string> savedXdg = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    Startup.gameDataFilePath = (folder / "game" / "data.win").string();
    std::filesystem::create_directories(folder / "game");
    // Reset after the variable and the data file path are set, so that the save folder is worked
    // out from them.
    SaveFolder_Reset();

    ASSERT_TRUE(SaveGameToFile("slot.sav"));
    const std::string before = SavedGameHost_Fingerprint();
    RunVariables.score = 99;
    std::vector<uint8_t> shipped = Saved();
    std::ofstream(folder / "game" / "slot.sav", std::ios::binary).write(reinterpret_cast<const char*>(shipped.data()), long(shipped.size()));
    // Three scores tell the outcomes apart: 17 is the file in the save area, 99 the one beside the
    // game, and 5 means that nothing was loaded.
    RunVariables.score = 5;
    ASSERT_TRUE(LoadGameFromFile("slot.sav"));
    int32_t highest = 0, capacity = 0;
    // Counted with the first load queued, so its buffer is included. The refused second load must
    // come back to this number, and the finished first load must bring it down by one.
    const int32_t buffers = Buffer_CountInUse(&highest, &capacity);
    const std::string printed = ErrorsOf([] { EXPECT_FALSE(LoadGameFromFile("slot.sav")); });
    EXPECT_EQ(printed, "WARNING: Load game being ignored due to load game already queued\n");
    EXPECT_EQ(Buffer_CountInUse(&highest, &capacity), buffers) << "the second file's buffer is freed";
    EXPECT_TRUE(GameLoad_Read());
    EXPECT_EQ(Buffer_CountInUse(&highest, &capacity), buffers - 1) << "a file's buffer goes after its load";
    EXPECT_EQ(SavedGameHost_Fingerprint(), before);

    SaveFolder_Reset();
    Startup.gameDataFilePath.reset();
    // A variable that was not set before is removed again, since setting it to an empty text would
    // not be the same.
    if (savedXdg) setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

}  // namespace
