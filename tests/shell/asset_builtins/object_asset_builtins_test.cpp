// The object builtins: queries of present and missing objects, adding objects, ancestors, parent
// changes and their refusals, and a parent change reaching `with`, dispatch and the collision
// events widened along the hierarchy.
#include "asset_test_support.h"

#include "error_capture.h"
#include "script/variables/with_iterator.h"

#include <set>

namespace {

// Runs the object builtins by name on a small family of five objects and checks the definitions,
// events and instance sets that result. The fixture loads the family afresh before a test, and the
// test changes it through Call or Number, then reads it back through getters, ObjectHash_Find, or
// a real `with` walk. These constants are positions in the vector Family() returns, so the two
// orders must agree. Parent changes are followed into the places that depend on the hierarchy:
// child links, inherited events and collision targets.
constexpr int32_t OldParent = 0;
constexpr int32_t NewParent = 1;
constexpr int32_t Middle = 2;
constexpr int32_t Leaf = 3;
constexpr int32_t Hunter = 4;

// OldParent and NewParent each have a step event (codes 1 and 2); Middle is OldParent's child and
// Leaf Middle's; Hunter collides with OldParent (code 3).
Objects Family()
{
    // The last number of an event picks the slot in Handlers that runs for it: 2 for OldParent's
    // step, 3 for NewParent's. The parent-change test tells the two apart by these numbers.
    return {Object{.name = "old_parent", .sprite = 3, .solid = true, .events = {{EventType_Step, 0, 2}}},
            Named("new_parent", -1, {{EventType_Step, 0, 3}}), Named("middle", OldParent), Named("leaf", Middle),
            Named("hunter", -1, {{EventType_Collision, OldParent, 4}})};
}

}  // namespace

class ObjectAssetBuiltins : public AssetBuiltinTest {
protected:
    // The game is loaded first, as the event lists are rebuilt for its objects. No game is started
    // here; CurrentRoom points at the fixture's own room instead.
    void SetUp() override
    {
        AssetBuiltinTest::SetUp();
        LoadGame(ObjectGame(Family()));
        ObjectLists_Rebuild();
        CurrentRoom = &room;
    }

    // The instances `with` visits for the object.
    std::set<CInstance*> WithTargets(int32_t object)
    {
        // A set drops the visiting order, and would also hide an instance visited twice.
        std::set<CInstance*> visited;
        KWObjectBase* self = nullptr;
        KWObjectBase* other = nullptr;
        WithIterator iterator;
        // A positive result means self already holds the first instance, hence the do loop that
        // inserts before it advances. With no targets self is never read, and WithIterator_End
        // still runs.
        if (WithIterator_BeginObject(&iterator, &self, &other, object) > 0) {
            do visited.insert(static_cast<CInstance*>(self));
            while (WithIterator_Next(&iterator, &self));
        }
        WithIterator_End(&iterator, &self, &other);
        return visited;
    }
};

TEST_F(ObjectAssetBuiltins, QueriesOfPresentAndMissingObjects)
{
    struct Case {
        const char* builtin;
        double present;  // of OldParent
        double missing;
    };
    // Mask and parent read -1 for OldParent as well as for the missing 77, because OldParent has
    // neither. Visible is 1 although Family() leaves it unset, so objects are visible by default.
    for (const Case& c : {Case{"object_exists", 1, 0}, Case{"object_get_sprite", 3, -1}, Case{"object_get_mask", -1, -1},
                          Case{"object_get_parent", -1, -1}, Case{"object_get_solid", 1, 0}, Case{"object_get_visible", 1, 0},
                          Case{"object_get_persistent", 0, 0}, Case{"object_get_physics", 0, 0}}) {
        EXPECT_EQ(Number(c.builtin, {R(OldParent)}), c.present) << c.builtin;
        EXPECT_EQ(Number(c.builtin, {R(77)}), c.missing) << c.builtin;
    }
    EXPECT_EQ(Number("object_get_parent", {R(Leaf)}), Middle);
    EXPECT_EQ(Text("object_get_name", {R(Leaf)}), "leaf");
    EXPECT_EQ(Text("object_get_name", {R(77)}), "<undefined>");
}

TEST_F(ObjectAssetBuiltins, SettersChangeTheDefinitionAndIgnoreMissingObjects)
{
    Call("object_set_solid", {R(OldParent), R(0)});
    Call("object_set_persistent", {R(Leaf), R(1)});
    Call("object_set_sprite", {R(Leaf), R(12)});
    // Object 77 does not exist, so this call only has to return without creating or changing
    // anything the queries below read.
    Call("object_set_mask", {R(77), R(12)});
    EXPECT_EQ(Number("object_get_solid", {R(OldParent)}), 0);
    EXPECT_EQ(Number("object_get_persistent", {R(Leaf)}), 1);
    EXPECT_EQ(Number("object_get_sprite", {R(Leaf)}), 12) << "no validity test";
}

TEST_F(ObjectAssetBuiltins, AddedObjectsTakeTheCountAsIndexAndName)
{
    Objects game;  // with the runner's internal object, 40 in all
    for (int i = 0; i < 39; ++i) game.push_back(Named("o"));
    // This replaces the family SetUp loaded, so the indexes at the top of the file no longer
    // apply. The 39 objects and the internal one fill 0 to 39, which makes 40 the next index.
    LoadGame(ObjectGame(game));
    ASSERT_EQ(ObjectCount, 40);
    EXPECT_EQ(Number("object_add", {}), 40);
    EXPECT_EQ(Number("object_add", {}), 41);
    EXPECT_EQ(Text("object_get_name", {R(40)}), "__KWInternalObject__40");
    EXPECT_EQ(Text("object_get_name", {R(41)}), "__KWInternalObject__41");
}

TEST_F(ObjectAssetBuiltins, AncestorsDirectAndIndirect)
{
    struct Case {
        int32_t object, ancestor;
        double expected;
    };
    // Leaf's chain is Middle, then OldParent, so both count. An object is not its own ancestor,
    // the relation does not run downwards, and a missing object has no ancestors.
    for (const Case& c : {Case{Leaf, Middle, 1}, Case{Leaf, OldParent, 1}, Case{Leaf, NewParent, 0}, Case{Leaf, Leaf, 0},
                          Case{OldParent, Leaf, 0}, Case{77, OldParent, 0}})
        EXPECT_EQ(Number("object_is_ancestor", {R(c.object), R(c.ancestor)}), c.expected) << c.object << " " << c.ancestor;
}

TEST_F(ObjectAssetBuiltins, RefusedParentsKeepTheOldParent)
{
    ErrorsShown shown;
    struct Case {
        int32_t object, parent;
        const char* message;
    };
    // The first case would close the loop OldParent, Leaf, Middle, OldParent, which a walk up the
    // parents would never leave.
    for (const Case& c : {Case{OldParent, Leaf, "Creating a cycle in the parent relation."},
                          Case{Middle, 77, "Setting a non-existing parent."}}) {
        // Read before the call, since the cases differ: -1 for OldParent, 0 for Middle.
        const int32_t before = ObjectHash_Find(c.object)->parentIndex;
        EXPECT_TRUE(Mentions(ErrorsOf([&] { Call("object_set_parent", {R(c.object), R(c.parent)}); }), c.message));
        EXPECT_EQ(ObjectHash_Find(c.object)->parentIndex, before) << c.message;
    }
    Call("object_set_parent", {R(Middle), R(Middle)});
    EXPECT_EQ(ObjectHash_Find(Middle)->parentIndex, OldParent) << "an object is never its own parent";
}

TEST_F(ObjectAssetBuiltins, ANegativeParentCutsTheLink)
{
    CInstance* leaf = Make(Leaf);
    Call("object_set_parent", {R(Middle), R(-1)});
    const CObjectDef* middle = ObjectHash_Find(Middle);
    EXPECT_EQ(middle->parentIndex, -1);
    EXPECT_EQ(middle->parent, nullptr);
    // The link is held on both sides, so the old parent must drop its child too, or `with` on
    // OldParent would still reach the leaf.
    EXPECT_EQ(ObjectHash_Find(OldParent)->children.count, 0);
    EXPECT_TRUE(WithTargets(OldParent).empty());
    // Only the link above Middle is cut. Leaf keeps Middle as its parent, so its instance is still
    // a target of Middle.
    EXPECT_EQ(WithTargets(Middle), std::set<CInstance*>{leaf});
    EXPECT_EQ(ObjectHash_Find(Leaf)->FindEvent(EventType_Step, 0), nullptr) << "the step event came from the old parent";
}

TEST_F(ObjectAssetBuiltins, ANewParentReachesWithDispatchAndCollisionEvents)
{
    CInstance* middle = Make(Middle);
    CInstance* leaf = Make(Leaf);
    std::vector<int32_t> ran;
    Handlers[2] = [&](CInstance*, CInstance*) { ran.push_back(2); };
    Handlers[3] = [&](CInstance*, CInstance*) { ran.push_back(3); };
    // Hunter names only OldParent as its target; the entry for Leaf exists because Leaf descends
    // from it through Middle. This must hold before the change for its later absence to mean
    // anything.
    ASSERT_NE(ObjectHash_Find(Hunter)->FindEvent(EventType_Collision, Leaf), nullptr) << "widened to the old descendants";

    Call("object_set_parent", {R(Middle), R(NewParent)});

    EXPECT_EQ(WithTargets(NewParent), (std::set<CInstance*>{middle, leaf}));
    EXPECT_TRUE(WithTargets(OldParent).empty());
    // Only the leaf's step is performed, so exactly one handler may run: slot 3 from NewParent,
    // not slot 2 from OldParent.
    PerformEventSafe(leaf, nullptr, EventType_Step, 0);
    EXPECT_EQ(ran, std::vector<int32_t>{3}) << "the leaf inherits the new parent's step event";
    const CObjectDef* hunter = ObjectHash_Find(Hunter);
    // The target Hunter names itself survives; only the entries widened to Middle and Leaf go
    // away.
    EXPECT_NE(hunter->FindEvent(EventType_Collision, OldParent), nullptr);
    EXPECT_EQ(hunter->FindEvent(EventType_Collision, Middle), nullptr) << "no longer a descendant of the target";
    EXPECT_EQ(hunter->FindEvent(EventType_Collision, Leaf), nullptr);
    // Leaf has no step event of its own, and is listed because it now inherits NewParent's.
    const auto listed = ObjectLists_Get(EventType_Step, 0);
    EXPECT_NE(std::find(listed.begin(), listed.end(), Leaf), listed.end());
}

TEST_F(ObjectAssetBuiltins, ClearingAnInheritedEventChangesNothing)
{
    // Leaf finds its step event two levels up, in OldParent, so there is nothing of its own to
    // clear.
    Call("object_event_clear", {R(Leaf), R(EventType_Step), R(0)});
    EXPECT_NE(ObjectHash_Find(Leaf)->FindEvent(EventType_Step, 0), nullptr);
    Call("object_event_clear", {R(OldParent), R(EventType_Step), R(0)});
    EXPECT_NE(ObjectHash_Find(OldParent)->FindOwnEvent(EventType_Step, 0), nullptr) << "the event stays in the map";
}

TEST_F(ObjectAssetBuiltins, DeletingAMissingObjectIsReported)
{
    ErrorsShown shown;
    // Starts at -1 so that the 0 checked below must have come from the builtin.
    double deleted = -1;
    EXPECT_TRUE(Mentions(ErrorsOf([&] { deleted = Number("object_delete", {R(77)}); }), "Trying to delete non-existing object."));
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(Number("object_delete", {R(Hunter)}), 1);
    EXPECT_EQ(Number("object_exists", {R(Hunter)}), 0);
}
