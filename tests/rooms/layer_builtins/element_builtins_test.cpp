/*
 * Calls the layer element builtins by name, as a script would, and checks the numbers, texts and
 * errors they give back together with the room, element and sequence data behind them. The fixture
 * starts a running room with one empty layer and a one-entry sequence table. Tests then make
 * elements through Call, which returns the element id as a number, and pass that id to further
 * getters and setters. Where a builtin does not expose something, such as change flags or the live
 * sequence instance, a test looks the element up in CurrentRoom and reads it directly. The last
 * test instead loads a room whose elements come with its layers.
 */
#include "layer_builtin_call.h"

#include "core/gc/garbage_collector.h"
#include "sequences/playback/sequence_manager.h"

#include <array>

namespace {

// Fixture with a running room holding the empty layer "Assets" (id 4) and the sequence "seq_intro"
// (index 0, length 10). Tests reach the sequence as 0 or by its name.
class ElementBuiltins : public TilesetTest {
public:
    void SetUp() override
    {
        // The base set-up comes first because it prepares the layer fixture and registers the
        // builtins that the tests look up by name.
        TilesetTest::SetUp();
        intro_ = new CSequence;
        intro_->index = 0;
        intro_->SetName("seq_intro");
        intro_->length = 10;
        table_[0] = intro_;
        // Sequences is a view of table_, not a copy, so a test can take the asset away by writing
        // nullptr into table_[0].
        Sequences = {table_.data(), 1};
        Running({Layer{.name = "Assets", .id = 4, .depth = 0, .content = LayerEmpty{}}});
    }

    void TearDown() override
    {
        // The global view is emptied before the sequence gives up its root, so nothing reaches the
        // sequence or this object's array through it afterwards.
        Sequences = {};
        intro_->Unroot();
        Room_ResetTables();
        TilesetTest::TearDown();
    }

    // Goes from element id to the element in CurrentRoom, then through its sequenceInstanceId to
    // the manager. The id must belong to a sequence element of the running room, since neither the
    // lookup nor the cast is checked.
    CSequenceInstance* InstanceOf(double element)
    {
        auto* sequence = static_cast<LayerSequenceElement*>(LayerElementFindById(CurrentRoom, int32_t(element), nullptr));
        return CSequenceManager::GetInstance(sequence->sequenceInstanceId);
    }

    CSequence* intro_ = nullptr;
    // Backing storage for Sequences; it has to live as long as the view set in SetUp.
    std::array<CSequence*, 1> table_{};
};

// Covers two kinds of miss: an id that no element has, and the id of an element of another kind.
// The default depends on the getter: a missing background reads as visible (1) but with alpha 0.
TEST_F(ElementBuiltins, GettersOnMissingElementsGiveTheirDefaults)
{
    struct Case {
        const char* builtin;
        double expected;
    };
    const Case cases[] = {
        {"layer_background_get_visible", 1}, {"layer_background_get_alpha", 0},
        {"layer_background_get_xscale", 1},  {"layer_background_get_sprite", -1},
        {"layer_background_get_blend", 0},   {"layer_sprite_get_x", -1},
        {"layer_sprite_get_blend", -1},      {"layer_tile_get_alpha", -1},
        {"layer_tile_get_visible", -1},      {"layer_sequence_get_headdir", 1},
        {"layer_sequence_get_headpos", -1},  {"layer_sequence_get_x", -1},
        {"layer_sequence_is_finished", -1},  {"tilemap_get_width", -1},
    };
    const double sprite = Call("layer_sprite_create", {"Assets", 0, 0, 0});
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.builtin, {987654}), c.expected) << c.builtin;
        // The two sprite getters are skipped here because the sprite is their own kind and would
        // answer with real values. The std::string makes the comparison go by content, not by
        // pointer.
        if (c.builtin != std::string("layer_sprite_get_x") && c.builtin != std::string("layer_sprite_get_blend")) {
            EXPECT_EQ(Call(c.builtin, {sprite}), c.expected) << c.builtin << " on a sprite element";
        }
    }
    // With no argument at all the getter gives -1, not the 1 it gives for a missing element.
    // PrintedBy captures the report so that the test can go on.
    Result wrongCount;
    PrintedBy("layer_background_get_visible", {}, &wrongCount);
    EXPECT_EQ(wrongCount.Real(), -1);
}

// Each destroyer gets a tile and a sprite, so at least one of the two is not the kind in its name.
// The tile is alone on a dynamic layer, and the sprite is alone on the ordinary layer "Assets".
TEST_F(ElementBuiltins, EveryDestroyRemovesAnElementOfAnyKindAndDropsAnEmptyDynamicLayer)
{
    const char* destroyers[] = {"layer_background_destroy", "layer_sprite_destroy", "layer_tilemap_destroy",
                                "layer_tile_destroy", "layer_sequence_destroy"};
    for (const char* destroyer : destroyers) {
        RoomLayer* dynamic = LayerCreateDynamic(CurrentRoom, 77);
        // The id is copied now because the layer is expected to be gone once its last element is
        // destroyed.
        const int32_t dynamicId = dynamic->id;
        const double tile = Call("layer_tile_create", {dynamicId, 0, 0, 0, 0, 0, 8, 8});
        const double sprite = Call("layer_sprite_create", {"Assets", 0, 0, 0});
        Call(destroyer, {tile});
        EXPECT_EQ(LayerFindById(CurrentRoom, dynamicId), nullptr) << destroyer;
        Call(destroyer, {sprite});
        EXPECT_EQ(Call("layer_sprite_exists", {"Assets", sprite}), 0) << destroyer;
        // "Assets" is empty by now too, yet it stays, since dropping an empty layer applies to
        // dynamic ones.
        EXPECT_NE(LayerFindByName(CurrentRoom, "Assets"), nullptr) << destroyer;
    }
}

// The stored index is wrapped by the sprite's 5 frames: 7 becomes 7 - 5 = 2, -1 becomes -1 + 5 =
// 4, and 2.5 is in range and keeps its fraction.
TEST_F(ElementBuiltins, BackgroundsBlendWithEveryBitAndWrapTheirIndexIntoTheSpritesFrames)
{
    MakeSprite(5);
    const double background = Call("layer_background_create", {"Assets", 0});
    // 4294967295 is 2^32 - 1, all 32 bits set, and it must come back as a positive number, not as
    // -1.
    EXPECT_EQ(Call("layer_background_get_blend", {background}), 4294967295.0);
    struct Case {
        double index, stored;
    };
    for (const Case& c : {Case{7, 2}, Case{-1, 4}, Case{2.5, 2.5}}) {
        Call("layer_background_index", {background, c.index});
        EXPECT_EQ(Call("layer_background_get_index", {background}), c.stored) << c.index;
    }
    Call("layer_background_change", {background, 9});  // no such sprite: the index stays as given
    Call("layer_background_index", {background, -1});
    EXPECT_EQ(Call("layer_background_get_index", {background}), -1);
    Call("layer_background_sprite", {background, 0});
    EXPECT_EQ(Call("layer_background_get_sprite", {background}), 0);
    Call("layer_background_htiled", {background, 1});
    EXPECT_EQ(Call("layer_background_get_htiled", {background}), 1);
    EXPECT_EQ(Call("layer_background_exists", {"Assets", background}), 1);
    EXPECT_EQ(Call("layer_background_get_id", {"Assets"}), -1);  // made elements carry no name
    EXPECT_TRUE(ShowsError(PrintedBy("layer_background_create", {"Nowhere", 0}),
                           "layer_background_create() - could not find specified layer in current room"));
}

// Unlike a background's index, a sprite element's values are stored without wrapping or clamping:
// index 7.5 and alpha 2 read back unchanged, and so does sprite 12, which this test does not
// create.
TEST_F(ElementBuiltins, SpritesKeepEveryValueAsGiven)
{
    const double sprite = Call("layer_sprite_create", {"Assets", 3, 4, 12});
    EXPECT_EQ(Call("layer_sprite_get_blend", {sprite}), 4294967295.0);
    Call("layer_sprite_index", {sprite, 7.5});
    Call("layer_sprite_alpha", {sprite, 2});
    EXPECT_EQ(Call("layer_sprite_get_index", {sprite}), 7.5);
    EXPECT_EQ(Call("layer_sprite_get_alpha", {sprite}), 2);
    EXPECT_EQ(Call("layer_sprite_get_sprite", {sprite}), 12);
    EXPECT_EQ(Call("layer_sprite_get_y", {sprite}), 4);
    // A setter given an unknown element returns 0, where the getters for x and blend return -1.
    EXPECT_EQ(Call("layer_sprite_index", {987654, 1}), 0);
    // The sprite exists, but the layer 12345 does not, so the answer is 0.
    EXPECT_EQ(Call("layer_sprite_exists", {12345, sprite}), 0);
}

TEST_F(ElementBuiltins, TilesTestExistenceByIdOrLayerAndQuoteTheirNames)
{
    const double tile = Call("layer_tile_create", {"Assets", 1, 2, 0, 0, 0, 8, 8});
    const double sprite = Call("layer_sprite_create", {"Assets", 0, 0, 0});
    // With one argument any element id counts, even a sprite's. With a layer in front, the element
    // must also be a tile, as the next two checks show.
    EXPECT_EQ(Call("layer_tile_exists", {sprite}), 1);
    EXPECT_EQ(Call("layer_tile_exists", {"Assets", sprite}), 0);
    EXPECT_EQ(Call("layer_tile_exists", {"Assets", tile}), 1);
    EXPECT_TRUE(ShowsError(PrintedBy("layer_tile_exists", {1, 2, 3}), "layer_tile_exists() - takes one or two parameters"));
    // The quotation marks around the name are part of this message, while the one for
    // layer_tile_region has none.
    EXPECT_TRUE(ShowsError(PrintedBy("layer_tile_alpha", {tile}), "\"layer_tile_alpha\"() - wrong number of arguments"));
    EXPECT_TRUE(ShowsError(PrintedBy("layer_tile_region", {tile}), "layer_tile_region() - wrong number of arguments"));
    Call("layer_tile_visible", {tile, 0});
    EXPECT_EQ(Call("layer_tile_get_visible", {tile}), 0);
    // Visibility is a truth test, not a rounding: 0.25 would round to 0 but reads back as 1.
    Call("layer_tile_visible", {tile, 0.25});
    EXPECT_EQ(Call("layer_tile_get_visible", {tile}), 1);
    Call("layer_tile_region", {tile, 16, 32, 8, 8});
    // The region comes back as an array of four numbers, in the order they were given, so it needs
    // a Result instead of Call.
    Result region;
    CallInto(region, "layer_tile_get_region", {tile});
    EXPECT_EQ(region.Reals(), (std::vector<double>{16, 32, 8, 8}));
    EXPECT_EQ(Call("layer_tile_get_blend", {tile}), 4294967295.0);
    Result missing;
    // The whole output is compared here, so the console line must be the one thing printed; the
    // call also returns -1 as the id.
    EXPECT_EQ(PrintedBy("layer_tile_create", {"Nowhere", 0, 0, 0, 0, 0, 8, 8}, &missing),
              "layer_tile_create() - could not find specified layer in current room\n");
    EXPECT_EQ(missing.Real(), -1);
}

// Because the target is the running room, creating the element also starts its instance, without
// waiting for a later step.
TEST_F(ElementBuiltins, SequencesOnTheRunningRoomStartAnInstanceAtOnce)
{
    const double element = Call("layer_sequence_create", {"Assets", 10, 20, "seq_intro"});
    // InstanceOf would dereference a null element if creation had failed, so the test stops here
    // in that case.
    ASSERT_GE(element, 0);
    EXPECT_NE(InstanceOf(element), nullptr);
    EXPECT_EQ(Call("sequence_instance_exists", {0}), 1);
    EXPECT_EQ(Call("sequence_instance_exists", {1}), 0);
    EXPECT_EQ(Call("layer_sequence_get_length", {element}), 10);
    EXPECT_EQ(Call("layer_sequence_get_x", {element}), 10);
    EXPECT_EQ(Call("layer_sequence_exists", {"Assets", element}), 1);
    // The length is looked up through the table at each call, so it turns from 10 to -1, while the
    // head position belongs to the instance and still reads 0.
    table_[0] = nullptr;  // the asset gone: the instance plays on without a length
    EXPECT_EQ(Call("layer_sequence_get_length", {element}), -1);
    EXPECT_EQ(Call("layer_sequence_get_headpos", {element}), 0);
    table_[0] = intro_;
    EXPECT_TRUE(ShowsError(PrintedBy("layer_sequence_create", {"Assets", 0, 0, "seq_none"}),
                           "layer_sequence_create() - couldn't find specified sequence\n"));
}

TEST_F(ElementBuiltins, TheHeadPositionIsClampedIntoTheSequenceAndMarkedOnlyWhenItMoves)
{
    const double element = Call("layer_sequence_create", {"Assets", 0, 0, 0});
    auto* sequence = static_cast<LayerSequenceElement*>(LayerElementFindById(CurrentRoom, int32_t(element), nullptr));
    // The head already stands at 0, so this call moves nothing and must leave the bit clear.
    Call("layer_sequence_headpos", {element, 0});
    EXPECT_EQ(sequence->flags & 0x4000000, 0);
    struct Case {
        double given, stored;
    };
    for (const Case& c : {Case{-5, 0}, Case{25, 10}, Case{4.5, 4.5}}) {
        Call("layer_sequence_headpos", {element, c.given});
        EXPECT_EQ(Call("layer_sequence_get_headpos", {element}), c.stored) << c.given;
    }
    // The same bit is set once the cases above have moved the head; changing x marks a different
    // bit.
    EXPECT_NE(sequence->flags & 0x4000000, 0);
    Call("layer_sequence_x", {element, 3});
    EXPECT_NE(sequence->flags & 0x4000, 0);
}

// The rewind target depends on the direction: backwards it is the last frame, 10 - 1 = 9, and
// forwards it is 0.
TEST_F(ElementBuiltins, PlayingAFinishedSequenceRewindsItInItsDirection)
{
    const double element = Call("layer_sequence_create", {"Assets", 0, 0, 0});
    CSequenceInstance* instance = InstanceOf(element);
    struct Case {
        double direction, rewound;
    };
    for (const Case& c : {Case{-1, 9}, Case{1, 0}}) {
        Call("layer_sequence_headdir", {element, c.direction});
        Call("layer_sequence_headdir", {element, 0});  // 0 leaves the direction
        // The state is set directly on the instance, and 5 is neither rewind target, so a play
        // that did not rewind would show.
        instance->headPosition = 5;
        instance->finished = true;
        Call("layer_sequence_pause", {element});
        EXPECT_EQ(Call("layer_sequence_is_paused", {element}), 1);
        Call("layer_sequence_play", {element});
        EXPECT_EQ(Call("layer_sequence_is_paused", {element}), 0);
        EXPECT_EQ(Call("layer_sequence_is_finished", {element}), 0);
        EXPECT_EQ(Call("layer_sequence_get_headpos", {element}), c.rewound) << c.direction;
    }
    instance->headPosition = 5;
    Call("layer_sequence_play", {element});  // not finished: only resumed
    EXPECT_EQ(Call("layer_sequence_get_headpos", {element}), 5);
}

// The script's reference keeps the instance object alive after the manager has let go of it.
// `held` carries that reference until the test ends, which is what makes reading `instance` after
// the destroy valid.
TEST_F(ElementBuiltins, AHeldSequenceInstanceOutlivesItsElementUnchanged)
{
    const double element = Call("layer_sequence_create", {"Assets", 0, 0, 0});
    Result held, asset;
    CallInto(held, "layer_sequence_get_instance", {element});
    CallInto(asset, "layer_sequence_get_sequence", {element});
    ASSERT_EQ(held.Kind(), ValueKind_Object);
    EXPECT_EQ(held.value.object->objectKind, ObjectKind_SequenceInstance);
    // The asset comes back as the same object that the table holds, not as a copy.
    EXPECT_EQ(asset.value.object, intro_);
    auto* instance = static_cast<CSequenceInstance*>(held.value.object);
    const int32_t id = instance->id;
    Call("layer_sequence_destroy", {element});
    EXPECT_EQ(CSequenceManager::GetInstance(id), nullptr);
    EXPECT_EQ(instance->id, id);  // still a readable object for the script that holds it
    EXPECT_EQ(Call("sequence_instance_exists", {0}), 0);
}

// With another target room set, layers and elements go into that room's definition and not into
// CurrentRoom. They are stored there, but no instance starts and the sprite is not made ready for
// running.
TEST_F(ElementBuiltins, ElementsMadeForAnotherRoomStartNothing)
{
    const int32_t other = Room_Add();
    CRoom* definition = Room_GetByIndex(other);
    ASSERT_NE(definition, nullptr);
    Call("layer_set_target_room", {other});
    const double layer = Call("layer_create", {0, "Later"});
    const double sequence = Call("layer_sequence_create", {layer, 0, 0, 0});
    const double sprite = Call("layer_sprite_create", {layer, 0, 0, 0});
    EXPECT_NE(LayerFindById(definition, int32_t(layer)), nullptr);
    EXPECT_EQ(LayerFindById(CurrentRoom, int32_t(layer)), nullptr);
    // The target room is still set here, so the element is looked up where it was made; it has no
    // instance to return.
    EXPECT_EQ(Call("layer_sequence_get_instance", {sequence}), -1);
    EXPECT_EQ(Call("sequence_instance_exists", {0}), 0);
    EXPECT_FALSE(LayerElementFindById(definition, int32_t(sprite), nullptr)->runtimeReady);
    Call("layer_set_target_room", {other + 50});  // an empty slot: the running room
    // "Assets" with id 4 exists in the running room alone, so finding it shows that the lookup
    // fell back to that room.
    EXPECT_EQ(Call("layer_get_id", {"Assets"}), 4);
    Call("layer_reset_target_room", {});
    EXPECT_EQ(Call("layer_get_target_room", {}), -1);
}

using RoomDataElements = TilesetTest;

// Elements loaded with the room can be found by name in any letter case. The background answers to
// its layer's name, "Sky", while the sprites are looked up by layer and their own names, and an
// unknown name gives -1.
TEST_F(RoomDataElements, AreFoundByTheirNamesIgnoringCase)
{
    Running({Layer{.name = "Sky", .id = 11, .content = datafile::LayerBackground{.sprite = 0}},
             Layer{.name = "Decor", .id = 12,
                   .content = LayerAssets{.sprites = std::vector<LayerSprite>{{.name = "Tree"}, {.name = "Rock"}}}}});
    const RoomLayer* decor = LayerFindByName(CurrentRoom, "Decor");
    ASSERT_NE(decor, nullptr);
    const double sky = Call("layer_background_get_id", {"sky"});
    EXPECT_EQ(Call("layer_get_element_type", {sky}), LayerElement_Background);
    const double tree = Call("layer_sprite_get_id", {"Decor", "TREE"});
    EXPECT_EQ(Call("layer_get_element_type", {tree}), LayerElement_Sprite);
    EXPECT_EQ(Call("layer_sprite_get_id", {"Decor", "Bush"}), -1);
    EXPECT_EQ(Call("layer_sprite_get_id", {"Sky", "Sky"}), -1) << "the first match is a background";
}

}  // namespace
