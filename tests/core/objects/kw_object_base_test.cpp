/*
 * Checks how script objects store, find, render, mark and free their members, and how the pool
 * behind their value cells recycles memory. Most cases build small structs, act on them through
 * one entry point and then inspect the cells, flags, reference counts or collector state directly.
 * The lambda tables near the top let one case run several write paths against several read paths.
 * Cases that free by hand first take the object out of the collector where its records matter, and
 * the pool cases run without the collector fixture.
 */
#include "core/gc/collector_test_support.h"

#include "core/builtins/builtin_variable_table.h"
#include "core/methods/method_call.h"
#include "core/methods/property_accessor.h"
#include "core/methods/property_model.h"
#include "core/objects/object_prototypes.h"
#include "core/objects/struct_value.h"
#include "core/text/shared_text.h"
#include "core/values/rvalue_cell_pool.h"
#include "core/values/value_text.h"

#include <optional>
#include <string>

namespace {

using ScriptObjects = CollectorTest;

// Shared by the dispose callbacks, which are plain functions and cannot capture a local. A test
// that checks the count must set it to 0 first.
int baseDisposeCalls;

void CountBaseDispose(RValue&, KWObjectBase*, KWObjectBase*, int32_t, RValue*) { ++baseDisposeCalls; }

// A native getter that ignores its object and arguments, fills the caller's result cell with 7 and
// returns that same cell.
RValue* ReadSeven(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    *result = RValue_Real(7);
    return result;
}

// Copies the text into a string before the buffer is freed. A buffer with no data gives an empty
// string.
std::string BaseTextOf(const RValue& value)
{
    TextBuffer text{};
    RValueToText(&text, &value);
    std::string result = text.data ? text.data : "";
    TextBuffer_Free(&text);
    return result;
}

// The builtin variables registered, as in a game, so that "x" is a builtin variable's name.
class MembersNamedLikeBuiltins : public CollectorTest {
protected:
    // The name tables and builtins are set up before the base fixture, and TearDown undoes this in
    // reverse: the fixture goes first, while the names it may use still exist.
    void SetUp() override
    {
        VarName_InitTables(0, 0);
        Variable_InitBuiltins();
        // The callback writes nothing and returns true, since what matters here is that the name
        // has a builtin's id.
        Variable_RegisterBuiltin("x", [](CInstance*, int32_t, RValue*) { return true; }, nullptr);
        CollectorTest::SetUp();
    }
    void TearDown() override
    {
        CollectorTest::TearDown();
        Variable_FreeBuiltins();
        VarName_InitTables(0, 0);
    }
};

using NamedWrite = void (*)(KWObjectBase* object, const char* name, double number);
using NamedRead = std::optional<double> (*)(KWObjectBase* object, const char* name);

// A missing cell and an unset cell both become nullopt, so read paths that report absence in
// different ways can be compared with one expected value.
std::optional<double> NumberIn(const RValue* cell)
{
    if (cell == nullptr || RValueKind(cell) == ValueKind_Unset) return std::nullopt;
    return cell->real;
}

// Ways to store a number under a name. The text beside each lambda goes into the trace, so a
// failure tells which path wrote the value.
const std::pair<const char*, NamedWrite> NamedWrites[] = {
    {"AddRealMember", [](KWObjectBase* object, const char* name, double number) {
         KWObjectBase::AddRealMember(object, name, number, PropertyFlags_Open);
     }},
    {"MemberByName", [](KWObjectBase* object, const char* name, double number) {
         *object->MemberByName(name) = RValue{.real = number, .flags = PropertyFlags_Open, .kind = ValueKind_Number};
     }},
    {"DefaultDefineOwnProperty", [](KWObjectBase* object, const char* name, double number) {
         const RValue value{.real = number, .flags = PropertyFlags_Open, .kind = ValueKind_Number};
         DefaultDefineOwnProperty(object, name, &value, false);
     }},
};

// Ways to read a number back by name. Each one is reduced to an optional, whether the underlying
// call returns a cell pointer, a bool or fills a value.
const std::pair<const char*, NamedRead> NamedReads[] = {
    {"Struct_FindMember", [](KWObjectBase* object, const char* name) {
         RValue holder = ObjectValue(object);
         return NumberIn(Struct_FindMember(&holder, name));
     }},
    {"FindMemberByName", [](KWObjectBase* object, const char* name) { return NumberIn(object->FindMemberByName(name)); }},
    {"HasMember", [](KWObjectBase* object, const char* name) {
         // HasMember answers yes or no, so the number comes from a second lookup. A false answer
         // counts as absent even if that lookup would find a cell.
         return object->HasMember(name) ? NumberIn(object->FindMemberByName(name)) : std::nullopt;
     }},
    {"DefaultGetOwnProperty", [](KWObjectBase* object, const char* name) {
         RValue own;
         DefaultGetOwnProperty(object, &own, name);
         return NumberIn(&own);
     }},
    {"GetElementOrMember", [](KWObjectBase* object, const char* name) {
         const RValue holder = ObjectValue(object);
         RValue index{};
         RValueInitString(&index, name);
         // Starts as unset so that a lookup which reports success without filling it still reads
         // as absent.
         RValue read{.i64 = 0, .flags = 0, .kind = ValueKind_Unset};
         const bool found = GetElementOrMember(&holder, &index, &read);
         // The index owns its string, which has to be released on the found and the not found path
         // alike, hence before the return.
         RValueFree(&index);
         return found ? NumberIn(&read) : std::nullopt;
     }},
};

}  // namespace

// A builtin variable's id is also a position of a slot array, where the global object keeps the
// global variables: a member by that name is one cell for every path by name, and no slot.
TEST_F(MembersNamedLikeBuiltins, AMemberNamedLikeABuiltinIsOneCellForEveryPathByNameAndNoSlot)
{
    const int32_t builtin = Variable_FindBuiltin("x");
    ASSERT_EQ(VarName_FindOrAdd("x"), builtin);
    constexpr uint32_t SlotCount = 32;
    // The id must be a valid position in the slot array. If it were 32 or more, no path could
    // confuse the name with a slot and the test would prove nothing.
    ASSERT_LT(uint32_t(builtin), SlotCount);
    for (const auto& [writePath, write] : NamedWrites) {
        KWObjectBase* slotted = KWObjectBase::Allocate(SlotCount, ValueKind_Unset, ObjectKind_Struct, true);
        // Every slot gets a number of its own, such as 1005 in slot 5. None equals the 16 written
        // below, so a stray write or a read from the wrong place is visible.
        for (uint32_t i = 0; i < SlotCount; ++i) slotted->slotValues[i] = RValue_Real(1000 + i);
        // The same steps run on a struct without slots and on the slotted object, because a path
        // may choose its storage by whether slots exist.
        for (KWObjectBase* object : {NewStruct(), slotted}) {
            SCOPED_TRACE(std::string(writePath) + (object == slotted ? " on an object with slots" : " on a struct"));
            write(object, "x", 16);
            for (const auto& [readPath, read] : NamedReads) EXPECT_EQ(read(object, "x"), 16.0) << readPath;
            RValue deleted;
            // Deletion must reach the same cell that the writes used. If it cleared the slot
            // instead, the reads below would still find 16.
            DefaultDeleteProperty(object, &deleted, "x", false);
            for (const auto& [readPath, read] : NamedReads) EXPECT_EQ(read(object, "x"), std::nullopt) << readPath;
        }
        // Checked after both the write and the delete, so either of them touching a slot fails
        // here.
        for (uint32_t i = 0; i < SlotCount; ++i) EXPECT_EQ(slotted->slotValues[i].real, 1000 + i) << "slot " << i;
    }
}

TEST_F(ScriptObjects, MemberLookupFindsThePrototypesCellOrMakesAnOwnCellOfTheDefaultKind)
{
    KWObjectBase* base = NewStruct();
    KWObjectBase::AddRealMember(base, "inherited", 4, 7);
    // Allocated directly to choose Undefined as the default kind, which the last check contrasts
    // with a NewStruct object that defaults to unset.
    KWObjectBase* child = KWObjectBase::Allocate(0, ValueKind_Undefined, ObjectKind_Struct, false);
    child->SetPrototype(base);
    const int32_t inherited = VarName_Find("inherited");

    // An inherited member comes back as the prototype's cell, so writing through this pointer
    // would change base and everything that inherits from it.
    RValue* cell = child->GetMemberRef(inherited);
    EXPECT_EQ(cell, Member(base, "inherited")) << "the prototype's own cell, not a copy";
    EXPECT_EQ(child->FindMapMember(inherited), nullptr);

    // When no object of the chain has the name, GetMemberRef adds an own cell. It is therefore not
    // a pure read: asking for a missing member grows the map.
    RValue* fresh = child->GetMemberRef(VarName_FindOrAdd("absent"));
    EXPECT_EQ(fresh->kind, ValueKind_Undefined);
    EXPECT_EQ(child->FindMapMember(VarName_Find("absent")), fresh);
    EXPECT_EQ(NewStruct()->GetMemberRef(VarName_Find("absent"))->kind, ValueKind_Unset);
}

TEST_F(ScriptObjects, AnAccessorMemberReadsThroughItsGetter)
{
    KWObjectBase* object = NewStruct();
    KWObjectBase::AddObjectMember(object, "computed", CreatePropertyAccessor(nullptr, ReadSeven, nullptr), 7);
    // The cell returned holds the getter's result and not the accessor object stored under the
    // name, so callers need not know that the member is computed.
    RValue* read = object->GetMemberRef(VarName_Find("computed"));
    EXPECT_EQ(read->kind, ValueKind_Number);
    EXPECT_EQ(read->real, 7);
}

TEST_F(ScriptObjects, HasMemberSeesOnlyOwnSetMembers)
{
    KWObjectBase* base = NewStruct();
    KWObjectBase::AddRealMember(base, "onBase", 1, 7);
    KWObjectBase* object = NewStruct();
    object->SetPrototype(base);
    // Creates the cell but gives it no value, which leaves a member that exists in the map and
    // still does not count as set.
    object->MemberByName("unsetMember");
    KWObjectBase::AddRealMember(object, "own", 1, 7);
    EXPECT_TRUE(object->HasMember("own"));
    EXPECT_FALSE(object->HasMember("unsetMember"));
    EXPECT_FALSE(object->HasMember("onBase"));
    // This name is never registered by the test, so the lookup has to cope with a name that has no
    // id as well as with one missing from the object.
    EXPECT_FALSE(object->HasMember("a name nobody ever used"));
    EXPECT_EQ(object->FindMemberByName("a name nobody ever used"), nullptr);
}

TEST_F(ScriptObjects, SettersStoreTheirKindsAndSkipObjectsThatAreNotExtensible)
{
    KWObjectBase* object = NewStruct();
    KWObjectBase* other = NewStruct();
    int marker = 0;
    // The flags differ from setter to setter, 1 for "s" up to 6 for "l", so a setter that dropped
    // or fixed its flags would be caught by the table below.
    KWObjectBase::AddStringMember(object, "s", "text", 1);
    KWObjectBase::AddIntMember(object, "i", -3, 2);
    KWObjectBase::AddRealMember(object, "r", 2.5, 3);
    KWObjectBase::AddObjectMember(object, "o", other, 4);
    KWObjectBase::AddPtrMember(object, "p", &marker, 5);
    KWObjectBase::AddInt64Member(object, "l", int64_t{1} << 40, 6);
    // 0x100 is nonzero as an int but its low byte is 0, so it is stored as false. 0x101 has the
    // low byte 1 and is stored as true.
    KWObjectBase::AddBoolMember(object, "b", 0x100, 7);
    KWObjectBase::AddBoolMember(object, "t", 0x101, 7);
    struct Expected {
        const char* name;
        uint32_t kind;
        uint32_t flags;
    };
    const Expected expected[] = {
        {"s", ValueKind_String, 1}, {"i", ValueKind_Number, 2}, {"r", ValueKind_Number, 3},
        {"o", ValueKind_Object, 4}, {"p", ValueKind_Ptr, 5},    {"l", ValueKind_Int64, 6},
        {"b", ValueKind_Bool, 7},   {"t", ValueKind_Bool, 7},
    };
    for (const Expected& e : expected) {
        EXPECT_EQ(Member(object, e.name)->kind, e.kind) << e.name;
        EXPECT_EQ(Member(object, e.name)->flags, e.flags) << e.name;
    }
    EXPECT_STREQ(Member(object, "s")->text->text, "text");
    EXPECT_EQ(Member(object, "i")->real, -3);
    EXPECT_EQ(Member(object, "b")->real, 0) << "only the low byte counts";
    EXPECT_EQ(Member(object, "t")->real, 1);

    // Without this flag the setters skip existing members as well as new ones: "r" stays 2.5 and
    // "new" is never created.
    object->objectFlags &= ~ObjectFlag_Extensible;
    KWObjectBase::AddRealMember(object, "r", 9, 7);
    KWObjectBase::AddRealMember(object, "new", 9, 7);
    EXPECT_EQ(Member(object, "r")->real, 2.5);
    EXPECT_EQ(Member(object, "new"), nullptr);
}

TEST_F(ScriptObjects, ValueMembersShareStringsAndRunTheBarrier)
{
    KWObjectBase* old = NewStruct();
    // Raised by hand so that the next store makes an old object point at a young one, the case a
    // generational collector must be told about.
    old->generation = 2;
    KWObjectBase* young = NewStruct();
    SetMember(old, "held", ObjectValue(young));
    // The barrier remembers the young object itself in the set of generation 0, so a young
    // collection can keep it without scanning old objects.
    EXPECT_NE(Gc.generations[0].rememberedSet.Find(young), nullptr);
    RValue text;
    RValueInitString(&text, "shared");
    // The member shares the string instead of copying it: the count goes from 1 to 2, and drops
    // back to 1 when the member is overwritten with a number.
    SetMember(old, "text", text);
    EXPECT_EQ(Member(old, "text")->text, text.text);
    EXPECT_EQ(text.text->referenceCount.load(), 2);
    SetMember(old, "text", RValue_Real(1));
    EXPECT_EQ(text.text->referenceCount.load(), 1);
    RValueFree(&text);
}

TEST_F(ScriptObjects, SlotArraysTakeTheIdsTheyHoldAndTheMapTheRest)
{
    KWObjectBase* object = KWObjectBase::Allocate(4, ValueKind_Undefined, ObjectKind_Struct, true);
    // With four slots the ids 0 to 3 are positions in the array, so 3 is the last one that fits. A
    // higher id falls through to the map.
    EXPECT_EQ(object->GetOrAddMember(3), &object->slotValues[3]);
    EXPECT_EQ(object->slotValues[3].kind, ValueKind_Undefined);
    RValue* beyond = object->GetOrAddMember(VarName_FindOrAdd("beyond the slots"));
    EXPECT_EQ(beyond, object->FindMapMember(VarName_Find("beyond the slots")));
}

TEST_F(ScriptObjects, RecycledStructsKeepASmallMapAndLoseAGrownOne)
{
#ifdef ZOROVE_SANITIZE
    GTEST_SKIP() << "the sanitizer build deletes freed structs instead of recycling them";
#endif
    KWObjectBase* small = NewStruct();
    KWObjectBase::AddRealMember(small, "a", 1, 7);
    KWObjectBase* grown = NewStruct();
    // Twelve members push the map to a capacity of at least 16, which the assertion confirms
    // before the test relies on this map being the grown one.
    for (int32_t i = 0; i < 12; ++i) KWObjectBase::AddRealMember(grown, ("m" + std::to_string(i)).c_str(), i, 7);
    ASSERT_GE(grown->memberMap->capacity, 16);
    for (KWObjectBase* object : {small, grown}) {
        // The objects are freed outside a collection, so the collector has to forget them before
        // they are handed to the free list.
        GcForgetObject(object);
        KWObjectBase::FreeObject(object, true);
    }
    EXPECT_EQ(grown->memberMap, nullptr);
    ASSERT_NE(small->memberMap, nullptr);
    EXPECT_EQ(small->memberMap->count, 0);
    // small was freed first and grown second, so the list returns grown and then small.
    EXPECT_EQ(NewStruct(), grown) << "the free list hands back the last freed first";
    KWObjectBase* again = NewStruct();
    EXPECT_EQ(again, small);
    // The kept map must come back empty, or a new struct would start with the members of the dead
    // one.
    EXPECT_EQ(again->FindMapMember(VarName_Find("a")), nullptr);
    EXPECT_EQ(again->objectFlags, ObjectFlag_Extensible);
    // A recycled struct has to be entered in the collector's table again, just like a new one.
    EXPECT_GE(again->tableSlot, 0);
}

TEST_F(ScriptObjects, FreeingAPlainStructCallsItsDisposeMemberOnceUnlessItHasSlots)
{
    // Reset because the counter is shared with other tests in the same process.
    baseDisposeCalls = 0;
    KWObjectBase* plain = NewStruct();
    KWObjectBase::AddObjectMember(plain, "dispose", JS_CreateNativeFunction(CountBaseDispose, 0), 7);
    // Two slots are what set this object apart. It has the same dispose member as the plain one,
    // yet freeing it must not run the callback, so the total stays 1.
    KWObjectBase* slotted = KWObjectBase::Allocate(2, ValueKind_Unset, ObjectKind_Struct, true);
    KWObjectBase::AddObjectMember(slotted, "dispose", JS_CreateNativeFunction(CountBaseDispose, 0), 7);
    KWObjectBase::FreeObject(plain, false);
    KWObjectBase::FreeObject(slotted, false);
    EXPECT_EQ(baseDisposeCalls, 1);
}

TEST_F(ScriptObjects, TheDisposeMethodIsFoundOnlyOnceTheGameHasStarted)
{
    KWObjectBase* object = NewStruct();
    VarName_FindOrAdd("@@Dispose@@");
    KWObjectBase::AddObjectMember(object, "@@Dispose@@", JS_CreateNativeFunction(CountBaseDispose, 0), 7);
    EXPECT_EQ(object->FindDisposeMethod(), nullptr);
    // The same object and member are looked up before and after this line, so the flag alone
    // accounts for the change from null to a cell.
    RunnerStarted = true;
    EXPECT_EQ(object->FindDisposeMethod(), Member(object, "@@Dispose@@"));
    // Replaces the function with a number under the same name, so a lookup that checked the name
    // and not the kind would still return the cell.
    KWObjectBase::AddRealMember(object, "@@Dispose@@", 1, 7);
    EXPECT_EQ(object->FindDisposeMethod(), nullptr) << "only an object value counts";
}

TEST_F(ScriptObjects, AStructThatHoldsItselfRendersTheRecursionWarning)
{
    KWObjectBase* object = NewStruct();
    // Supplies the prototype whose toString the last check goes through. The direct call to
    // Struct_ToText is compared with that path.
    AttachObjectPrototype(object);
    KWObjectBase::AddRealMember(object, "n", 1.5, 7);
    KWObjectBase::AddStringMember(object, "s", "hi", 7);
    // The self reference would make a plain recursive rendering endless. The warning text takes
    // the place of the nested struct.
    KWObjectBase::AddObjectMember(object, "me", object, 7);
    SetMember(object, "u", Undefined());
    TextBuffer text{};
    Struct_ToText(&text, object);
    const std::string rendered = text.data;
    TextBuffer_Free(&text);
    // Searching backwards from position 0 can match at the very start or nowhere, so this tests
    // for a prefix.
    EXPECT_EQ(rendered.rfind("{ ", 0), 0u);
    EXPECT_NE(rendered.find("n : 1.50"), std::string::npos);
    EXPECT_NE(rendered.find("s : \"hi\""), std::string::npos);
    EXPECT_NE(rendered.find("me : \"Warning: recursive struct found\""), std::string::npos);
    EXPECT_NE(rendered.find("u : undefined"), std::string::npos);
    EXPECT_EQ(BaseTextOf(ObjectValue(object)), rendered) << "a plain struct renders through its toString";
}

TEST_F(ScriptObjects, NativeClassesShareOnePrototypeWithTheirAccessors)
{
    KWObjectBase* holder = nullptr;
    const NativeAccessorEntry accessors[] = {{"seven", ReadSeven, nullptr}};
    KWObjectBase* first = NewStruct();
    KWObjectBase* second = NewStruct();
    // holder is null here, so the first call builds the prototype and stores it through the
    // pointer. The second call finds it set and reuses it.
    first->InitNativeClass(&holder, "Thing", "[[Thing]]", accessors, 1);
    second->InitNativeClass(&holder, "Thing", "[[Thing]]", accessors, 1);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(first->prototype, holder);
    EXPECT_EQ(second->prototype, holder);
    EXPECT_STREQ(first->className, "Thing");
    EXPECT_STREQ(holder->className, "[[Thing]]");
    EXPECT_EQ(first->GetMemberRef(VarName_Find("seven"))->real, 7);
    EXPECT_NE(rootContainer->objects.Find(holder), nullptr);
    // Sets the local holder back to null through its registered address, so a holder variable
    // passed to InitNativeClass must still exist when the globals are released.
    GcReleaseGlobals();
    EXPECT_EQ(holder, nullptr) << "released with the globals, so a restart builds it again";
}

TEST_F(ScriptObjects, AWeakReferenceLivesAsLongAsItsTargetAndLeavesItsListWhenFreed)
{
    KWObjectBase* target = NewStruct();
    // The target alone is rooted. Both weak references survive the collection because marking the
    // target also marks the references in its list.
    GcAddRoot(target);
    CWeakRef* unrooted = NewWeakRef(target);
    CWeakRef* freed = NewWeakRef(target);
    CollectFully();
    ASSERT_EQ(target->weakRefCount, 2u) << "marked with its target";
    EXPECT_EQ(ReadRef(unrooted).object, target);
    GcForgetObject(freed);
    // Freeing a reference must take it off its target's list, or the target would later follow a
    // dangling pointer. The remaining entry is then at index 0.
    KWObjectBase::FreeObject(freed, false);
    ASSERT_EQ(target->weakRefCount, 1u);
    EXPECT_EQ(target->weakRefs[0], unrooted);
}

TEST_F(ScriptObjects, MarkChildrenStampsThePrototypeAndHeldObjectsButNotTheirChildren)
{
    KWObjectBase* object = NewStruct();
    KWObjectBase* base = NewStruct();
    KWObjectBase* held = NewStruct();
    KWObjectBase* grandchild = NewStruct();
    object->SetPrototype(base);
    KWObjectBase::AddObjectMember(object, "held", held, 7);
    KWObjectBase::AddObjectMember(held, "deeper", grandchild, 7);
    // One bit per table slot, rounded up to whole words: a capacity of 33 needs (33 + 31) / 32 = 2
    // words.
    std::vector<uint32_t> bitmap(size_t(Gc.table.capacity + 31) / 32, 0);
    object->MarkChildren(bitmap.data(), Gc.table.capacity);
    // Finds an object's bit from its table slot. Slot 37 is in word 37 >> 5 = 1, at bit 37 & 31 =
    // 5.
    auto bit = [&](KWObjectBase* o) { return (bitmap[size_t(o->tableSlot) >> 5] >> (o->tableSlot & 31)) & 1u; };
    EXPECT_TRUE(GcIsMarked(base) && bit(base));
    EXPECT_TRUE(GcIsMarked(held) && bit(held));
    // MarkChildren goes one level deep. It stamps neither the object it is called on nor what the
    // held objects refer to, which is left to a later step of the marking.
    EXPECT_FALSE(GcIsMarked(object) || bit(object));
    EXPECT_FALSE(GcIsMarked(grandchild) || bit(grandchild));
}

TEST(RValueCellPool, ANewPageYieldsExactly65535Cells)
{
#ifdef ZOROVE_SANITIZE
    GTEST_SKIP() << "the sanitizer build allocates every cell on its own";
#endif
    // Using up the free cells first forces the next allocation to open a new page, whatever
    // earlier tests left in the pool.
    std::vector<RValue*> taken;
    while (RValueCellPool_FreeBytes() > 0) taken.push_back(RValueCellPool_Alloc());
    taken.push_back(RValueCellPool_Alloc());
    // The page has just given out one cell, so the rest remain free at 16 bytes each.
    EXPECT_EQ(RValueCellPool_FreeBytes(), 16u * (RValueCellPool_CellsPerPage - 1));
    RValue* fresh = taken.back();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fresh) % 16, 0u);
    // A null chain returns the cell to the pool at once, where the next test passes a chain to
    // collect cells first.
    for (RValue* cell : taken) RValueCellPool_Free(cell, nullptr);
}

TEST(RValueCellPool, AChainReturnsToTheRecycledListInOneStep)
{
    RValue* a = RValueCellPool_Alloc();
    RValue* b = RValueCellPool_Alloc();
    // Taken after both allocations, so returning the two cells adds exactly 2 * 16 = 32 bytes. The
    // sanitizer branch does not use it.
    [[maybe_unused]] const uint64_t before = RValueCellPool_FreeBytes();
    RValueCellChain chain{};
    // Cells are pushed at the front of the chain. The first one freed stays its last cell, which
    // is the one the splice joins to the recycled list.
    RValueCellPool_Free(a, &chain);
    RValueCellPool_Free(b, &chain);
    EXPECT_EQ(chain.first, b);
    EXPECT_EQ(chain.last, a);
    RValueCellPool_SpliceChain(&chain);
    EXPECT_EQ(chain.first, nullptr);
#ifdef ZOROVE_SANITIZE
    EXPECT_EQ(RValueCellPool_FreeBytes(), 0u) << "every cell went back to the memory manager";
#else
    EXPECT_EQ(RValueCellPool_FreeBytes(), before + 32);
    EXPECT_EQ(RValueCellPool_Alloc(), b) << "the chain's first cell heads the recycled list";
    // Gives back the cell that the check above took out again.
    RValueCellPool_Free(b, nullptr);
#endif
}
