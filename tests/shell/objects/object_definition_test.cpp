// Object definitions read from builder-made OBJT chunks: gaps, fields, physics by format version,
// inheritance, collision widening, cut parent cycles, refused records, and the table's upkeep.
#include "core/errors/script_exception.h"
#include "shell/objects/object_test_support.h"

#include <bit>
#include <cstring>
#include <map>

namespace {

// Looks the event up through FindEvent, so inherited and widened entries count as well as the
// object's own; -1 stands for no event. The object must exist, because the result of
// ObjectHash_Find is dereferenced unchecked: a gap index would be a null dereference, not a -1.
int32_t Code(int32_t type, int32_t subtype, int32_t object)
{
    const CEvent* event = ObjectHash_Find(object)->FindEvent(type, subtype);
    return event != nullptr ? event->codeIndex : -1;
}

// Gives the index of the object whose record supplied the event, which tells an inherited entry
// from an own one: if object 2 takes its step from parent 1, Owner(3, 0, 2) is 1. The same
// precondition holds as for Code.
int32_t Owner(int32_t type, int32_t subtype, int32_t object)
{
    const CEvent* event = ObjectHash_Find(object)->FindEvent(type, subtype);
    return event != nullptr ? event->owner : -1;
}

// A chain of objects, each the child of the one before, under a root of events of one type.
Objects ChainUnderRoot(int32_t length, int32_t type, int32_t rootEvents)
{
    std::vector<ObjectEvent> events;
    // Codes cycle through 0 to 15, so a test can predict the code of any subtype s as s % 16. With
    // type 4 the subtype is the index of the object collided with, so the events then name objects
    // 0 to rootEvents - 1.
    for (int32_t subtype = 0; subtype < rootEvents; ++subtype) events.push_back({type, subtype, uint32_t(subtype % 16)});
    Objects objects{Named("root", -1, events)};
    // The root is object 0 and counts towards length, so the deepest link has index length - 1.
    for (int32_t i = 1; i < length; ++i) objects.push_back(Named("link", i - 1));
    return objects;
}

// The image offset of a field of object record `index`.
uint32_t ObjectField(const Image& image, uint32_t index, uint32_t field)
{
    // The record is found through the chunk's list of offsets, so the index must name a written
    // record and not a gap. The field is a byte offset within the record, such as 28 for the
    // parent index or 68 for the vertex count.
    return ItemOf(image, ChunkOf(image, "OBJT").data, index) + field;
}

}  // namespace

TEST_F(ObjectTest, AZeroOffsetLeavesAGapAndTheInternalObjectTakesTheCount)
{
    // The empty optional holds slot 3 open, so "e" keeps index 4 instead of sliding down.
    LoadObjects({Named("a"), Named("b"), Named("c"), std::nullopt, Named("e")});
    EXPECT_EQ(ObjectHash_Find(3), nullptr);
    EXPECT_FALSE(Object_IndexValid(3));
    EXPECT_STREQ(Object_GetName(3), "<undefined>");
    EXPECT_STREQ(Object_GetName(4), "e");
    // The gap counts as a slot: five slots put the internal object at index 5 and make ObjectCount
    // 6, though only four objects came from the file.
    EXPECT_EQ(Run_PlaceholderObjectIndex, 5);
    EXPECT_STREQ(Object_GetName(5), "__KWInternalObject__5");
    EXPECT_EQ(ObjectCount, 6);
    // Names are matched with case, and a name that is not found gives -1.
    EXPECT_EQ(Object_FindByName("c"), 2);
    EXPECT_EQ(Object_FindByName("C"), -1);
    EXPECT_EQ(ObjectHash_Find(-1), nullptr);
}

TEST_F(ObjectTest, FieldsAndFlagsComeFromTheRecord)
{
    Object marked = Named("marked");
    // Bit 31 is split from the index: 0x80000005 is read as sprite 5, and 0x80000000 goes to
    // ObjectSpriteFlags. The plain object below shows the exception, its -1 staying whole.
    marked.sprite = int32_t(0x80000005u);
    marked.visible = false;
    marked.solid = true;
    marked.persistent = true;
    marked.managed = true;
    marked.depth = -40;
    marked.mask = 7;
    Object plain = Named("plain", 0);
    LoadObjects({marked, plain});

    const CObjectDef* first = ObjectHash_Find(0);
    EXPECT_EQ(first->spriteIndex, 5);
    EXPECT_EQ(ObjectSpriteFlags, 0x80000000u);
    // The comparison is exact, so it also proves that the visible flag is absent. The last two
    // flags have no field set in the test's object; they are there once loading is done.
    EXPECT_EQ(first->flags, ObjectFlag_Solid | ObjectFlag_Persistent | ObjectFlag_Managed | ObjectFlag_MayEnterTree |
                                ObjectFlag_CollisionsWidened);
    EXPECT_EQ(first->depth, -40);
    EXPECT_EQ(first->maskIndex, 7);
    // One managed object among those loaded is enough to turn this global on.
    EXPECT_TRUE(AnyObjectManaged);

    const CObjectDef* second = ObjectHash_Find(1);
    EXPECT_EQ(second->spriteIndex, -1) << "a negative index keeps bit 31";
    // A record left at its defaults gives the flags of a new object. The widened flag is set even
    // here, where the object has no collision event to widen.
    EXPECT_EQ(second->flags, ObjectFlags_New | ObjectFlag_CollisionsWidened);
    EXPECT_EQ(second->parent, first);
    EXPECT_EQ(first->children.count, 1);
}

// One format version and what a load under it must give. The last three fields are expected
// results, not what the test writes: version 8 expects friction 0.2 although the body is given
// 0.9.
struct PhysicsCase {
    uint8_t version;
    bool hasBlock;
    float friction;
    bool awake;
    bool kinematic;
};

class PhysicsByVersion : public ObjectTest, public testing::WithParamInterface<PhysicsCase> {};

TEST_P(PhysicsByVersion, FieldsAndDefaults)
{
    const PhysicsCase& c = GetParam();
    Object body = Named("body", -1, {{3, 0, 4}});
    // Friction, awake and kinematic are given values that differ from version 8's expected
    // defaults, so a default cannot pass for a value read from the file, nor the reverse.
    body.physics = {.enabled = true,
                    .sensor = true,
                    .shape = 2,
                    .density = 1.5f,
                    .restitution = 0.25f,
                    .group = -3,
                    .linearDamping = 0.5f,
                    .angularDamping = 0.75f,
                    .friction = 0.9f,
                    .awake = false,
                    .kinematic = true,
                    .vertices = {{1, 2}, {3, 4}, {5, 6}}};
    LoadObjects({body}, c.version);
    const CObjectDef* definition = ObjectHash_Find(0);
    // Under version 5 the physics settings are dropped, so usesPhysics is false although the body
    // sets enabled.
    EXPECT_EQ(definition->usesPhysics, c.hasBlock);
    EXPECT_EQ(Code(3, 0, 0), 4) << "the event lists follow the block";
    if (!c.hasBlock) {
        EXPECT_TRUE(definition->physicsVertices.empty());
        return;
    }
    EXPECT_TRUE(definition->physicsSensor);
    EXPECT_EQ(definition->physicsShape, 2);
    EXPECT_EQ(definition->physicsDensity, 1.5f);
    EXPECT_EQ(definition->physicsRestitution, 0.25f);
    EXPECT_EQ(definition->physicsGroup, -3);
    EXPECT_EQ(definition->physicsLinearDamping, 0.5f);
    EXPECT_EQ(definition->physicsAngularDamping, 0.75f);
    // Comparing the bits allows no tolerance: the default must be the very float 0.2f, and the
    // value read the very float 0.9f.
    EXPECT_EQ(std::bit_cast<uint32_t>(definition->physicsFriction), std::bit_cast<uint32_t>(c.friction));
    EXPECT_EQ(definition->physicsAwake, c.awake);
    EXPECT_EQ(definition->physicsKinematic, c.kinematic);
    // A fatal check, because the lines below index element 2.
    ASSERT_EQ(definition->physicsVertices.size(), 3u);
    EXPECT_EQ(definition->physicsVertices[2].x, 5);
    EXPECT_EQ(definition->physicsVertices[2].y, 6);
}

// Versions 8 and 9 stand on either side of the change: both carry the block, but from 9 on
// friction, awake and kinematic come from the file instead of from defaults.
INSTANTIATE_TEST_SUITE_P(Versions, PhysicsByVersion,
                         testing::Values(PhysicsCase{5, false, 0, false, false},
                                         PhysicsCase{8, true, 0.2f, true, false},
                                         PhysicsCase{9, true, 0.9f, false, true},
                                         PhysicsCase{17, true, 0.9f, false, true}),
                         [](const auto& info) { return "Version" + std::to_string(info.param.version); });

TEST_F(ObjectTest, EventsInheritThroughThreeLevelsAndTheNearestDefinitionWins)
{
    LoadObjects({
        Named("grandparent", -1, {{0, 0, 1}, {3, 0, 2}, {2, 5, 3}}),
        Named("parent", 0, {{3, 0, 4}}),
        Named("child", 1, {{2, 5, 5}}),
    });
    EXPECT_EQ(Code(3, 0, 2), 4) << "the parent's step, not the grandparent's";
    EXPECT_EQ(Owner(3, 0, 2), 1);
    // Neither the child nor the parent defines (0, 0), so the record comes from two levels up and
    // the owner is object 0.
    EXPECT_EQ(Code(0, 0, 2), 1);
    EXPECT_EQ(Owner(0, 0, 2), 0);
    EXPECT_EQ(Code(2, 5, 2), 5) << "an own event always wins";
    // The child's own (2, 5) must not reach upwards: the parent still sees the grandparent's code
    // 3.
    EXPECT_EQ(Code(2, 5, 1), 3);
    // FindOwnEvent leaves inherited entries out, so the step that FindEvent gives for the same
    // object is null here.
    EXPECT_EQ(ObjectHash_Find(2)->FindOwnEvent(3, 0), nullptr);
    EXPECT_NE(ObjectHash_Find(2)->FindOwnEvent(2, 5), nullptr);
    // The pointers are compared, not the contents. A change made through the child's entry would
    // therefore be a change to the parent's event too.
    EXPECT_EQ(ObjectHash_Find(1)->FindEvent(3, 0), ObjectHash_Find(2)->FindEvent(3, 0))
        << "inherited entries share the record";
    EXPECT_FALSE(ObjectHash_Find(0)->HasEvent(2, 6));

    EXPECT_TRUE(ObjectHash_Find(2)->IsDescendantOf(0));
    EXPECT_TRUE(ObjectHash_Find(2)->IsDescendantOf(1));
    EXPECT_FALSE(ObjectHash_Find(2)->IsDescendantOf(2)) << "not its own descendant";
    EXPECT_FALSE(ObjectHash_Find(0)->IsDescendantOf(2));
}

TEST_F(ObjectTest, CollisionEventsWidenToTheTargetsDescendants)
{
    // 0 hunter: collides with 1 (code 10) and, explicitly, with 2 (code 11); 1 P has children 2 and
    // 3; 2 has child 4; 5 is a child of the hunter; 6 collides with 2 only.
    LoadObjects({
        Named("hunter", -1, {{4, 1, 10}, {4, 2, 11}}),
        Named("P"),
        Named("C1", 1),
        Named("C2", 1),
        Named("D", 2),
        Named("young hunter", 0),
        Named("narrow", -1, {{4, 2, 12}, {4, 9, 13}}),
    });
    EXPECT_EQ(Code(4, 1, 0), 10);
    // Object 3 is named by no event of the hunter; it gets code 10 as a child of target 1.
    EXPECT_EQ(Code(4, 3, 0), 10);
    EXPECT_EQ(Code(4, 2, 0), 11) << "an explicit event keeps the child";
    // Object 4 lies below both targets, 1 and 2. The nearer one decides, so it gets 11 and not 10.
    EXPECT_EQ(Code(4, 4, 0), 11) << "and its subtree";
    EXPECT_EQ(ObjectHash_Find(0)->FindEvent(4, 1), ObjectHash_Find(0)->FindEvent(4, 3)) << "one shared record";
    // Object 5 defines no events, so its whole table, widened entries included, has to match the
    // hunter's.
    for (int32_t target : {1, 2, 3, 4})
        EXPECT_EQ(Code(4, target, 5), Code(4, target, 0)) << "inherited, widened: " << target;
    // Target 2 widens to its child 4, while its parent 1 stays without an event.
    EXPECT_EQ(Code(4, 4, 6), 12);
    EXPECT_EQ(Code(4, 1, 6), -1) << "widening goes down, never up";
    EXPECT_EQ(Code(4, 9, 6), 13) << "a missing target keeps its event, unwidened";
    ObjectTable_ForEach([](CObjectDef* definition) {
        if (definition->index == Run_PlaceholderObjectIndex) return;  // added after the links are made
        EXPECT_TRUE(definition->flags & ObjectFlag_CollisionsWidened);
    });
}

TEST_F(ObjectTest, AParentCycleIsCutWithAReportAndEveryWalkEnds)
{
    Image image = WriteDataFile(ObjectGame({
        Named("a", -1, {{3, 0, 1}}),
        Named("b", 0, {{4, 0, 2}}),
        Named("c", 1, {{0, 0, 3}}),
        Named("self"),
        Named("below", 0),
    }));
    // The builder writes the chain with sound parents, and the cycles are patched in afterwards.
    // Offset 28 of a record holds the parent's index, so object 0 changes from having no parent to
    // being a child of object 2.
    PutU32(image, ObjectField(image, 0, 28), 2);  // a -> c -> b -> a
    PutU32(image, ObjectField(image, 3, 28), 3);  // self -> self
    const LoadResult result = Load(image);
    ASSERT_TRUE(result.Succeeded()) << result.output;
    EXPECT_NE(result.output.find("Object self: its parent self closes a cycle of parents; the link is cut\n"),
              std::string::npos)
        << result.output;
    // The first and the last occurrence differ only if the text is there at least twice; the check
    // above has already ruled out that neither is found.
    EXPECT_NE(result.output.find("closes a cycle of parents"), result.output.rfind("closes a cycle of parents"))
        << "both cycles are reported";

    int32_t cut = 0;
    ObjectTable_ForEach([&](CObjectDef* definition) {
        // Index 4 has a parent and the internal object at 5 does not belong to the cycles, so the
        // count stops below 4. Which of a, b and c loses its link is left open; the total must be
        // 2, one for that cycle and one for self.
        if (definition->parentIndex == -1 && definition->parent == nullptr && definition->index < 4) ++cut;
        EXPECT_FALSE(definition->IsDescendantOf(definition->index)) << definition->name;
    });
    EXPECT_EQ(cut, 2) << "one link of each cycle";
    EXPECT_EQ(ObjectHash_Find(3)->parentIndex, -1);
    EXPECT_EQ(ObjectHash_Find(3)->parent, nullptr);
    // The new instance belongs to object 4, a child of 0. It must be entered in the lists of its
    // ancestors exactly once, and the walk up from 0 must come to an end both on joining and on
    // freeing.
    CInstance* instance = new CInstance(0, 0, 100001, 4, true);
    EXPECT_EQ(ObjectHash_Find(0)->allInstances.count, 1);
    instance->Free(false);
    EXPECT_EQ(ObjectHash_Find(0)->allInstances.count, 0);
}

TEST_F(ObjectTest, AnEventWithoutActionsHasNoHandler)
{
    Image image = WriteDataFile(ObjectGame({Named("quiet", -1, {{3, 0, 1}, {3, 1, 2}})}));
    // The record after the type list: {count 1, offset of step list}; each event {subtype, count, offsets}.
    const uint32_t lists = ObjectField(image, 0, 36 + 48);
    // Item 3 of the list of types is the list for event type 3, and its item 0 is the event with
    // subtype 0.
    const uint32_t steps = ItemOf(image, lists, 3);
    // Four bytes in, past the subtype, is the action count. Setting it to 0 leaves the record's
    // bytes and all offsets in place, so the event is still listed but has nothing to run.
    PutU32(image, ItemOf(image, steps, 0) + 4, 0);
    const LoadResult result = Load(image);
    ASSERT_TRUE(result.Succeeded()) << result.output;
    EXPECT_FALSE(ObjectHash_Find(0)->HasEvent(3, 0));
    // The neighbour in the same list keeps its code, so dropping one event does not shift the
    // next.
    EXPECT_EQ(Code(3, 1, 0), 2);
}

// One way to spoil a sound image, and a part of the message that the refusal must print.
struct BadRecord {
    const char* name;
    // Edits the image in place, after it is written, so the offsets the builder computed stay as
    // they were.
    std::function<void(Image&)> damage;
    // Searched for as a substring. The first case includes the offset 0x154, which depends on the
    // layout of the image: a change to what is written ahead of the vertex count moves it, and the
    // text must follow. The other cases stop before the offset.
    const char* message;
};

class BadObjectRecord : public ObjectTest, public testing::WithParamInterface<BadRecord> {};

TEST_P(BadObjectRecord, FailsTheLoadWithAMessage)
{
    Object body = Named("body", -1, {{3, 0, 1}});
    // The single vertex takes 8 bytes and pushes the event lists from offset 84 of the record to
    // 92, which the event list case relies on.
    body.physics.vertices = {{1, 1}};
    Image image = WriteDataFile(ObjectGame({body}));
    GetParam().damage(image);
    const LoadResult result = Load(image);
    EXPECT_FALSE(result.loaded);
    EXPECT_NE(result.output.find(GetParam().message), std::string::npos) << result.output;
}

// The vertex counts test two separate checks: -1 is refused by its sign, while 0x10000000 is
// positive, but at 8 bytes a vertex comes to 0x80000000 bytes, one more than a signed 32-bit size
// can hold. The last case overwrites the first entry of the chunk's offset list, which follows the
// 4-byte count.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadObjectRecord,
    testing::Values(
        BadRecord{"NegativeVertexCount", [](Image& image) { PutU32(image, ObjectField(image, 0, 68), uint32_t(-1)); },
                  "OBJT, object 0: vertex count at 0x154: -1 is negative"},
        BadRecord{"VerticesPastTheChunk", [](Image& image) { PutU32(image, ObjectField(image, 0, 68), 0x10000000); },
                  "OBJT, object 0: vertices at"},
        BadRecord{"EventListOutsideTheChunk",
                  [](Image& image) {
                      const uint32_t lists = ObjectField(image, 0, 84 + 8);
                      // Skips the count word and the offsets of types 0 to 2 to reach the entry
                      // for type 3, then points it at offset 4 of the file, ahead of the chunk.
                      PutU32(image, lists + 4 + 4 * 3, 4);
                  },
                  "OBJT, object 0: event list at"},
        BadRecord{"NameOutsideTheFile", [](Image& image) { PutU32(image, ObjectField(image, 0, 0), 0xFFFFFF00); },
                  "OBJT, object 0: name at"},
        BadRecord{"RecordOutsideTheChunk", [](Image& image) { PutU32(image, ChunkOf(image, "OBJT").data + 4, 8); },
                  "OBJT, object 0: object at"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectTest, MoreObjectsThanObjectIndicesAreRefused)
{
    Game game = ObjectGame({});
    // The added slots are empty optionals, so gaps count towards the limit like real objects.
    // Indices 0 to 99999 would hold these slots, but the internal object takes the count as its
    // index, and 100000 is past the end.
    game.objects.resize(ObjectIndexLimit);
    game.objects[0] = Named("first");
    const LoadResult result = Load(game);
    EXPECT_FALSE(result.loaded);
    EXPECT_NE(result.output.find("100000 objects, but object indices end at 99999"), std::string::npos)
        << result.output;
}

TEST_F(ObjectTest, AddedObjectsTakeFreshIndicesAndADeletedOneLeavesNoDanglingLinks)
{
    LoadObjects({Named("parent"), Named("child", 0, {{3, 0, 1}})});
    const int32_t added = Object_Add();
    // The two loaded objects have 0 and 1 and the internal object has 2, so the first added one
    // gets 3.
    EXPECT_EQ(added, 3);
    EXPECT_STREQ(Object_GetName(added), "__KWInternalObject__3");
    EXPECT_TRUE(Object_Delete(added));
    EXPECT_EQ(Object_Add(), 4) << "a deleted index is not reused";

    // Made before its object is deleted, so that the deletion has a live instance whose pointer it
    // must clear.
    CInstance* instance = new CInstance(0, 0, 100001, 0, true);
    EXPECT_TRUE(Object_Delete(0));
    EXPECT_EQ(ObjectHash_Find(1)->parent, nullptr);
    EXPECT_EQ(ObjectHash_Find(1)->parentIndex, -1);
    EXPECT_EQ(instance->objectDefinition, nullptr);
    // Deleting the parent cuts the link but leaves the child's own events alone.
    EXPECT_EQ(Code(3, 0, 1), 1);
    // The instance has no definition at this point, so Free must cope with a null
    // objectDefinition.
    instance->Free(false);

    // Sets the counter by hand, which spares adding objects one by one: the next index would be
    // 100000, past the last allowed one.
    ObjectCount = ObjectIndexLimit;
    EXPECT_THROW(Object_Add(), KWVSLException) << "a script error, which throws once the game data loads";
}

TEST_F(ObjectTest, InstancesJoinTheirObjectAndEveryAncestorAndTakeTheObjectsState)
{
    Object top = Named("top");
    top.solid = true;
    top.persistent = true;
    top.depth = 12;
    LoadObjects({top, Named("middle", 0), Named("bottom", 1)});
    CInstance* low = new CInstance(0, 0, 100001, 2, true);
    CInstance* high = new CInstance(0, 0, 100002, 0, true);
    // Both instances count here: high belongs to object 0 directly and low through two parents.
    // The instances list, checked next, holds direct members alone.
    EXPECT_EQ(ObjectHash_Find(0)->allInstances.count, 2);
    EXPECT_EQ(ObjectHash_Find(0)->instances.count, 1);
    EXPECT_EQ(ObjectHash_Find(1)->allInstances.count, 1);
    EXPECT_EQ(ObjectHash_Find(2)->instances.head->payload, low);
    EXPECT_EQ(high->flags & 0x70u, 0x70u) << "visible, solid and persistent";
    EXPECT_EQ(high->depth, 12);
    // Solid and persistent are not inherited: top has both, but bottom's own record sets neither,
    // and low takes its state from bottom.
    EXPECT_EQ(low->flags & 0x60u, 0u);

    // Changing the object has to take the instance out of the lists of the old object and enter it
    // in those of the new one, leaving object 0 with two direct members.
    low->SetObjectIndex(0, true);
    EXPECT_EQ(ObjectHash_Find(2)->allInstances.count, 0);
    EXPECT_EQ(ObjectHash_Find(0)->instances.count, 2);
    low->Free(false);
    high->Free(false);
    EXPECT_EQ(ObjectHash_Find(0)->allInstances.count, 0);
}

// A thousand deep, every table holds the widened event for the whole chain: a million entries, as
// many as the loader allows a chain described in so few bytes.
TEST_F(ObjectTest, AChainAThousandDeepWidensAndInheritsWithoutRunningAway)
{
    constexpr int32_t depth = 1000;
    Objects objects{Named("hunter", -1, {{4, 1, 1}})};
    // Runs up to and including depth, so there are 1,001 objects and the deepest has index depth.
    // The event targets object 1, which is the hunter's own child.
    for (int32_t i = 1; i <= depth; ++i) objects.push_back(Named("link", i - 1));
    LoadObjects(std::move(objects));
    const CObjectDef* hunter = ObjectHash_Find(0);
    // The target counts too, which makes 1,000 entries in this table. With 1,001 objects that is
    // 1,001,000 in all, just below 2^20 = 1,048,576.
    EXPECT_EQ(hunter->events.count, depth) << "objects 1 to depth, all below the target";
    EXPECT_EQ(Code(4, depth, 0), 1);
    EXPECT_EQ(Code(4, 1, depth), 1) << "the deepest link inherits the widened event";
    EXPECT_TRUE(ObjectHash_Find(depth)->IsDescendantOf(0));
}

TEST_F(ObjectTest, ManyEventsOfOneObjectAreAllFound)
{
    std::vector<ObjectEvent> events;
    for (int32_t subtype = 0; subtype < 300; ++subtype) events.push_back({7, subtype, uint32_t(subtype % 16)});
    // Gives types 0 to 14 one event each with subtype 255; the one for type 7 meets the (7, 255)
    // already listed above.
    for (int32_t type = 0; type < 15; ++type) events.push_back({type, 255, 15});
    LoadObjects({Named("busy", -1, events)});
    const CObjectDef* busy = ObjectHash_Find(0);
    EXPECT_EQ(busy->events.count, 300 + 15 - 1) << "(7, 255) is written twice; the later one replaces it";
    for (int32_t subtype = 0; subtype < 300; ++subtype) {
        if (subtype == 255) continue;
        EXPECT_EQ(Code(7, subtype, 0), subtype % 16) << subtype;
    }
    EXPECT_EQ(Code(7, 255, 0), 15);
    EXPECT_EQ(Code(14, 255, 0), 15);
    EXPECT_FALSE(busy->HasEvent(7, 300));
}

TEST_F(ObjectTest, MarkingACollisionTargetReachesDescendantsUntilAMarkedOne)
{
    LoadObjects({Named("top"), Named("middle", 0), Named("bottom", 1), Named("side", 0), Named("apart")});
    // Set by hand on object 1, so the walk from 0 has something to stop at. Object 2 then stays
    // unmarked though it carries no such flag itself, while 3, on the other branch, is reached.
    ObjectHash_Find(1)->flags |= ObjectFlag_InCollisionEvents;
    ObjectHash_Find(0)->MarkCollisionTarget();
    auto marked = [](int32_t index) { return (ObjectHash_Find(index)->flags & ObjectFlag_CollisionTarget) != 0; };
    EXPECT_TRUE(marked(0));
    EXPECT_FALSE(marked(1)) << "already in collision events: stops there";
    EXPECT_FALSE(marked(2));
    EXPECT_TRUE(marked(3));
    EXPECT_FALSE(marked(4));
}

namespace {

// The table an object gets by walking every ancestor in turn, nearest first, each adding the own
// events the object does not have yet.
std::map<uint64_t, CEvent*> WalkedTable(CObjectDef* definition)
{
    std::map<uint64_t, CEvent*> table;
    for (CObjectDef* at = definition; at != nullptr; at = at->parent) {
        at->events.ForEachLive([&](EventMap::Entry& entry) {
            // An object's table also holds inherited and widened entries. The owner test drops the
            // inherited ones, and the key test drops the widened ones, which share a record made
            // for another key. Since emplace keeps what is already there, the nearest definition
            // wins.
            if (entry.value->owner == at->index && entry.value->key == entry.key) table.emplace(entry.key, entry.value);
        });
    }
    return table;
}

std::map<uint64_t, CEvent*> TableOf(CObjectDef* definition)
{
    std::map<uint64_t, CEvent*> table;
    // Copying into an ordered map lets two tables be compared without regard to the order in which
    // the hash map lists its entries.
    definition->events.ForEachLive([&](EventMap::Entry& entry) { table.emplace(entry.key, entry.value); });
    return table;
}

}  // namespace

// Each object inherits from its parent's finished table; the result is the literal walk's, for
// chains and branches whose levels redefine some events, listed in any order.
TEST_F(ObjectTest, InheritingFromTheParentsTableGivesTheWalksTable)
{
    // The line of parents from leaf is 0, 3, 5, 2, 1, so several children are listed before their
    // parents. Filling the tables in index order would let leaf copy from middle before middle has
    // its own inherited events.
    LoadObjects({
        Named("leaf", 3, {{3, 0, 9}}),
        Named("root", -1, {{0, 0, 1}, {3, 0, 2}, {7, 10, 3}, {7, 11, 4}}),
        Named("branch", 1, {{7, 10, 5}}),
        Named("middle", 5, {{3, 0, 6}}),
        Named("lonely", -1, {{8, 0, 7}}),
        Named("upper", 2, {{7, 11, 8}, {7, 12, 8}}),
        Named("twig", 2),
    });
    for (int32_t index = 0; index < 7; ++index) {
        CObjectDef* definition = ObjectHash_Find(index);
        // The values are pointers, so equality asks for the same shared records and not just the
        // same codes.
        EXPECT_EQ(TableOf(definition), WalkedTable(definition)) << definition->name;
    }
    // Root gives (3, 0) code 2, middle 6 and leaf 9; leaf's own is the nearest.
    EXPECT_EQ(Code(3, 0, 0), 9);
    EXPECT_EQ(Code(7, 11, 0), 8) << "upper's, nearer than root's";
    EXPECT_EQ(Code(7, 10, 0), 5) << "branch's, nearer than root's";
    EXPECT_EQ(Code(7, 12, 0), 8);
    EXPECT_FALSE(ObjectHash_Find(6)->HasEvent(7, 12)) << "upper is not an ancestor of twig";
}

// A chain a thousand deep under a root of a thousand events: each object's table is built once
// from its parent's, where walking every ancestor's table would take a thousand million steps.
TEST_F(ObjectTest, ALongChainOfManyInheritedEventsLoadsInOnePassPerObject)
{
    constexpr int32_t depth = 1000;
    std::vector<ObjectEvent> events;
    for (int32_t subtype = 0; subtype < depth; ++subtype) events.push_back({7, subtype, uint32_t(subtype % 16)});
    Objects objects{Named("root", -1, events)};
    for (int32_t i = 1; i < depth; ++i) objects.push_back(Named("link", i - 1));
    LoadObjects(std::move(objects));
    const CObjectDef* deepest = ObjectHash_Find(depth - 1);
    // The deepest link defines nothing itself, so its 1,000 entries are all root's. A thousand
    // such tables come to 1,000,000 entries, still below 2^20.
    EXPECT_EQ(deepest->events.count, depth);
    EXPECT_EQ(Code(7, depth - 1, depth - 1), (depth - 1) % 16);
    EXPECT_EQ(Owner(7, 5, depth - 1), 0);
}

// Every object keeps its whole table, so a long chain under a root of many events would ask for
// the square of the file's size: past about a million entries, and past two for each byte of the
// chunk, the file is refused before any table grows; a shorter chain under a lesser root loads.
TEST_F(ObjectTest, AChainWhoseInheritedTablesOutgrowTheFileIsRefused)
{
    // Type 7 fills the tables by inheritance alone, while type 4 also widens, so the limit is
    // tested on both ways of growing.
    for (const int32_t type : {7, 4}) {
        SCOPED_TRACE(type);
        // 4,000 objects with 4,000 events each would come to 16 million entries, far above the
        // floor of about a million.
        const LoadResult refused = Load(ObjectGame(ChainUnderRoot(4000, type, 4000)));
        EXPECT_FALSE(refused.Succeeded());
        EXPECT_NE(refused.output.find("OBJT: parents at 0x"), std::string::npos) << refused.output;
        EXPECT_NE(refused.output.find("the objects' inherited events would take more than"), std::string::npos) << refused.output;
        // This text must be missing, so the refusal has to come before the load gets as far as
        // printing it.
        EXPECT_EQ(refused.output.find("Collision Event time"), std::string::npos) << refused.output;
        // A collision event with the root widens to every object below it.
        LoadObjects(ChainUnderRoot(1000, type, 300));
        // Type 7 leaves the root's 300 events in each table. With type 4, targets 0 to 299 have
        // explicit events and widening adds 300 to 999, which makes 1,000.
        EXPECT_EQ(ObjectHash_Find(999)->events.count, type == 7 ? 300 : 1000);
    }
}

// Near the floor of 2^20 entries and two more for each byte of the chunk. A chain whose tables
// come to just under it loads, one a link longer is refused: under 1,000 "other" events each object
// holds all of them (1,412 objects: 1,412,000 entries, with 1,412,520 allowed to the chunk's
// 181,972 bytes); a collision event with each object, widened to its descendants, puts the whole
// chain in every table (1,177 objects: 1,386,506 entries, with 1,387,640 allowed).
TEST_F(ObjectTest, ChainsNearTheInheritedEventsFloorLoadUnderItAndAreRefusedOverIt)
{
    // In the type 4 rows the root has as many events as there are objects, so the subtypes name
    // each object of the chain once.
    struct Case {
        int32_t type;
        int32_t length;
        int32_t rootEvents;
        bool loads;
    } cases[] = {
        {7, 1412, 1000, true},
        {7, 1413, 1000, false},
        {4, 1177, 1177, true},
        {4, 1178, 1178, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << ", " << row.length << " objects");
        const LoadResult result = Load(ObjectGame(ChainUnderRoot(row.length, row.type, row.rootEvents)));
        ASSERT_EQ(result.Succeeded(), row.loads) << result.output;
        if (!row.loads) {
            EXPECT_NE(result.output.find("the objects' inherited events would take more than"), std::string::npos) << result.output;
            // A refused load leaves no tables of this row to look at.
            continue;
        }
        const int32_t last = row.length - 1;
        EXPECT_EQ(ObjectHash_Find(last)->events.count, row.type == 7 ? row.rootEvents : row.length);
        // Looks up the root's last event from the deepest object. For the 1,412-object row that is
        // subtype 999 with code 999 % 16 = 7; for the 1,177-object row it is subtype 1,176 with
        // code 8.
        EXPECT_EQ(Code(row.type, row.rootEvents - 1, last), (row.rootEvents - 1) % 16);
    }
}
