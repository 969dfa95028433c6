// The per-event object lists and the collision-pair set built from loaded objects.
#include "shell/objects/object_test_support.h"

namespace {

// Loads small games of builder-made objects, rebuilds the object lists, and checks the result from
// outside. The first test reads the per-event lists through ObjectLists_Get, before and after an
// object loses its parent. The parameterised test looks at the collision side: the flag on each
// object and the set of pair keys. Both need a load first and then ObjectLists_Rebuild, since the
// expectations describe the state the rebuild leaves behind.
std::vector<int32_t> ListedObjects(int32_t type, int32_t subtype)
{
    const std::span<const int32_t> list = ObjectLists_Get(type, subtype);
    return {list.begin(), list.end()};
}

// The larger object index goes in the upper half, so Pair(1, 0) is 0x100000000.
uint64_t Pair(uint32_t high, uint32_t low) { return uint64_t(high) << 32 | low; }

}  // namespace

TEST_F(ObjectTest, ListsHoldOwnAndInheritedEventsInAscendingOrder)
{
    // An object's index is its position here, and the empty slot still takes index 2, which makes
    // the heir object 3.
    LoadObjects({
        Named("stepper", -1, {{3, 0, 1}, {2, 12, 2}, {5, 128, 3}, {5, 129, 4}, {8, 77, 5}, {8, 78, 6}, {12, 0, 7}}),
        Named("plain"),
        std::nullopt,
        Named("heir", 0, {{14, 0, 8}}),
        Named("hunter", -1, {{4, 1, 9}}),
    });
    ObjectLists_Rebuild();
    EXPECT_EQ(ListedObjects(3, 0), (std::vector<int32_t>{0, 3})) << "the heir inherits the step";
    EXPECT_EQ(ListedObjects(2, 12), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(ListedObjects(5, 128), (std::vector<int32_t>{0, 3}));
    EXPECT_TRUE(ListedObjects(5, 129).empty()) << "keyboard lists end at key 128";
    EXPECT_EQ(ListedObjects(8, 77), (std::vector<int32_t>{0, 3}));
    EXPECT_TRUE(ListedObjects(8, 78).empty());
    EXPECT_TRUE(ListedObjects(12, 0).empty()) << "clean-up has no list";
    EXPECT_TRUE(ListedObjects(4, 1).empty()) << "collisions go through the pairs";
    EXPECT_EQ(ListedObjects(14, 0), (std::vector<int32_t>{3}));
    EXPECT_TRUE(ListedObjects(15, 0).empty());
    EXPECT_TRUE(ListedObjects(3, -1).empty());

    const int32_t* storage = ObjectLists_Get(3, 0).data();
    ObjectLists_Rebuild();
    EXPECT_EQ(ListedObjects(3, 0), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(ObjectLists_Get(3, 0).data(), storage) << "a rebuild keeps the storage";

    // Clearing the parent link leaves the events already inherited in place, so they are removed
    // as a separate step before the rebuild. The heir's own event 14 must survive this.
    ObjectHash_Find(3)->parentIndex = -1;
    ObjectHash_Find(3)->parent = nullptr;
    ObjectHash_Find(3)->RemoveInheritedEvents();
    ObjectLists_Rebuild();
    EXPECT_EQ(ListedObjects(3, 0), (std::vector<int32_t>{0}));
    EXPECT_EQ(ListedObjects(14, 0), (std::vector<int32_t>{3}));
}

struct PairCase {
    const char* name;
    bool managed;
    bool physics;
    uint64_t optionFlags;
    bool filled;
};

class CollisionPairs : public ObjectTest, public testing::WithParamInterface<PairCase> {};

TEST_P(CollisionPairs, FlagEveryPartyAndFillTheSetOnlyWhenCalledFor)
{
    const PairCase& c = GetParam();
    Object a = Named("a", -1, {{4, 1, 1}});
    a.managed = c.managed;
    Object b = Named("b", -1, {{4, 0, 2}});
    b.physics.enabled = c.physics;
    Object loner = Named("loner", -1, {{4, 3, 3}, {4, 7, 4}});
    Game game = ObjectGame({a, b, Named("bystander"), loner});
    // Set before Load, because the loader takes the header from this game.
    game.header.optionFlags = c.optionFlags;
    ASSERT_TRUE(Load(game).Succeeded());
    ObjectLists_Rebuild();

    for (int32_t index : {0, 1, 3}) EXPECT_TRUE(ObjectHash_Find(index)->flags & ObjectFlag_InCollisionEvents) << index;
    EXPECT_FALSE(ObjectHash_Find(2)->flags & ObjectFlag_InCollisionEvents);
    if (!c.filled) {
        EXPECT_TRUE(CollisionPairs_Keys().empty());
        return;
    }
    // Event {4, 1} on object 0 and {4, 0} on object 1 both give the key 1 << 32 | 0. Object 3
    // names itself and gives 3 << 32 | 3.
    EXPECT_EQ(CollisionPairs_Keys(), (std::vector<uint64_t>{Pair(1, 0), Pair(3, 3)}))
        << "one key for a and b; 7 has no object";
    EXPECT_TRUE(CollisionPairs_Contains(0, 1));
    EXPECT_TRUE(CollisionPairs_Contains(1, 0));
    EXPECT_FALSE(CollisionPairs_Contains(0, 3));
}

// Each of the last three cases turns on a single cause, so a failure names the condition that
// broke.
INSTANTIATE_TEST_SUITE_P(Cases, CollisionPairs,
                         testing::Values(PairCase{"NothingCallsForPairs", false, false, 0, false},
                                         PairCase{"AManagedObject", true, false, 0, true},
                                         PairCase{"APhysicsObject", false, true, 0, true},
                                         PairCase{"TheHeaderBit57", false, false, 1ull << 57, true}),
                         [](const auto& info) { return std::string(info.param.name); });
