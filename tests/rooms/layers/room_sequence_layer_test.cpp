// The sequences a room record lists (room version 3): written and checked by the builder, read
// into the room, and placed on a "Sequence" layer of their own once the sequences exist.
#include "rooms/layers/layer_test_support.h"

#include "datafile/validator.h"
#include "sequences/playback/sequence_manager.h"

#include <algorithm>
#include <array>

namespace {

// Covers the two halves of a room's sequence list separately: LoadFromRecord keeps the ids as read
// in storedSequences, and Room_CreateSequenceLayer turns such a list into elements of a new layer,
// looking each id up in the global Sequences table. The second test points that global at an array
// on its own stack, so it has to reset it before it returns.
TEST_F(LayerTest, ARoomOfVersionThreeReadsItsSequenceList)
{
    Game game = GameWith({});
    game.rooms[0]->version = 3;
    game.rooms[0]->sequences = {2, 0, 7};
    const Image image = datafile::WriteDataFile(game);
    EXPECT_FALSE(datafile::ValidateDataFile(image));
    Adopt(image);
    CRoom& room = NewRoom();
    RoomRecordClaims claims;
    room.LoadFromRecord(RoomReader(), GetU32(image, RoomReader().Chunk().data + 4), claims);
    EXPECT_EQ(room.storedSequences, (std::vector<int32_t>{2, 0, 7}));
}

TEST_F(LayerTest, TheListedSequencesThatExistGoOnALayerOfTheirOwn)
{
    std::array<CSequence*, 3> table{new CSequence, nullptr, new CSequence};
    Sequences = {table.data(), 3};
    CRoom& room = NewRoom();
    Room_CreateSequenceLayer(&room, {});
    EXPECT_EQ(room.layers.count, 0) << "an empty list makes no layer";
    // Only 2 and 0 have an entry: slot 1 is null, -1 lies below the table and 3 is just past its
    // end.
    Room_CreateSequenceLayer(&room, {2, 1, -1, 0, 3});
    EXPECT_EQ(LayerNames(room), std::vector<std::string>{"Sequence"});
    EXPECT_EQ(room.layers.first->depth, 0);
    std::vector<int32_t> placed;
    for (LayerElement* element : Elements(room.layers.first)) {
        auto* sequence = static_cast<LayerSequenceElement*>(element);
        EXPECT_EQ(sequence->sequenceInstanceId, -1) << "no instance until the room starts";
        placed.push_back(sequence->sequence);
    }
    // Sorted because the element order is not what is checked here.
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, (std::vector<int32_t>{0, 2}));
    Sequences = {};
    for (CSequence* sequence : table)
        if (sequence != nullptr) sequence->Unroot();
}

}  // namespace
