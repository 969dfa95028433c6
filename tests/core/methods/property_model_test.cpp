// The rule-based property protocol: hook dispatch along prototype chains, attributes, accessors,
// the define and delete algorithms, and the "Array" and "Arguments" objects.
#include "core/methods/property_model.h"

#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/gc/collector_test_support.h"
#include "core/methods/method_call.h"
#include "core/memory/memory_manager.h"
#include "core/values/value_test_support.h"
#include "error_capture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Outlives each test, so the fixture clears it before the next one.
std::vector<std::string> setterCalls;

void Getter(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(42); }
// Records the number as std::to_string prints it, so 5 becomes "set 5.000000"; a call without
// arguments is recorded as -1.
void Setter(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    setterCalls.push_back("set " + std::to_string(argc > 0 ? args[0].real : -1));
}

// The starting value for reads. It differs from undefined, so a test can tell a property that
// holds undefined from one that was not found.
RValue PropertyUnset() { return MakeValue(ValueKind_Unset); }

// An accessor property value: slot 0 the getter, slot 1 the setter (either may be absent).
RValue Accessor(BuiltinFn getter, BuiltinFn setter)
{
    // Both slots start out unset, so a getter or setter that is not given stays recognisable as
    // absent.
    KWObjectBase* property = KWObjectBase::Allocate(2, ValueKind_Unset, ObjectKind_ScriptProperty, true);
    if (getter) property->slotValues[0] = MakePointerValue(ValueKind_Accessor, JS_CreateNativeFunction(getter, 0));
    if (setter) property->slotValues[1] = MakePointerValue(ValueKind_Accessor, JS_CreateNativeFunction(setter, 1));
    return ObjectValue(property);
}

KWObjectBase* PlainObject()
{
    RValue value;
    return InitPlainScriptObject(&value);
}

// The attributes travel in the flags of the value itself. A failing ASSERT leaves only this
// helper, not the calling test, which then goes on without the property.
void Define(KWObjectBase* object, const char* name, RValue value, uint32_t attributes)
{
    value.flags = attributes;
    ASSERT_EQ(DefaultDefineOwnProperty(object, name, &value, false), DefineStatus_Done) << name;
}

// An "Array" or "Arguments" object with `length` number elements 0, 1, ... in its backing object.
KWObjectBase* Indexed(const char* className, uint32_t length)
{
    // The elements do not sit in the object's own slots: slot 1 points to a separate backing
    // object that holds them. Only "Arguments" gets its own read hook here, so the two classes can
    // take different paths through the same tests.
    KWObjectBase* object = PlainObject();
    object->className = className;
    if (std::string(className) == "Arguments") object->getOwnPropertyHook = ArgumentsGetOwnProperty;
    KWObjectBase* backing = KWObjectBase::Allocate(length, ValueKind_Undefined, ObjectKind_Struct, true);
    for (uint32_t i = 0; i < length; ++i) backing->slotValues[i] = RValue_Real(i);
    object->slotValues = static_cast<RValue*>(MM_Alloc(sizeof(RValue) * 2, true));
    object->slotCapacity = 2;
    object->slotValues[1] = ObjectValue(backing);
    return object;
}

KWObjectBase* BackingOf(KWObjectBase* object) { return object->slotValues[1].object; }

// Tests here raise script errors on purpose. TearDown ends a pending exception and clears the
// aborting flag before the collector's own teardown, so that neither carries over into the next
// test.
class PropertyModel : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        setterCalls.clear();
    }
    void TearDown() override
    {
        Exception_EndPending();
        ScriptErrors.aborting = false;
        CollectorTest::TearDown();
    }
};

}  // namespace

// base <- middle <- leaf, leaf not extensible.
TEST_F(PropertyModel, TheChainDecidesReadsAndWrites)
{
    KWObjectBase* base = PlainObject();
    Define(base, "data", RValue_Real(1), PropertyFlags_Open);
    Define(base, "fixed", RValue_Real(2), PropertyFlag_Enumerable);
    Define(base, "both", Accessor(Getter, Setter), PropertyFlags_Open);
    Define(base, "readOnly", Accessor(Getter, nullptr), PropertyFlags_Open);
    Define(base, "nothing", Undefined(), PropertyFlags_Open);
    // Holds no members of its own, so whatever leaf inherits is found two steps up the chain.
    KWObjectBase* middle = PlainObject();
    middle->SetPrototype(base);
    KWObjectBase* leaf = PlainObject();
    leaf->SetPrototype(middle);
    Define(leaf, "own", RValue_Real(3), PropertyFlags_Open);
    // Sits beside leaf under the same middle, but with the extensible flag cleared. Comparing the
    // two shows which writes depend on being extensible; leaf itself stays extensible.
    KWObjectBase* closed = PlainObject();
    closed->SetPrototype(middle);
    closed->objectFlags &= ~ObjectFlag_Extensible;

    // For an own or inherited data property the writable attribute decides canPut: "fixed" refuses
    // on leaf, while "data" is allowed even on closed. For a missing name or an inherited accessor
    // the object's extensible flag decides, so "both" is refused on closed although it has a
    // setter, and "readOnly" is allowed on leaf although it has none.
    const struct {
        KWObjectBase* object;
        const char* name;
        uint32_t readKind;  // of Get
        double readNumber;
        bool has;
        bool canPut;
    } cases[] = {
        {leaf, "own", ValueKind_Number, 3, true, true},
        {leaf, "data", ValueKind_Number, 1, true, true},
        {leaf, "fixed", ValueKind_Number, 2, true, false},
        {leaf, "both", ValueKind_Number, 42, true, true},
        {leaf, "readOnly", ValueKind_Number, 42, true, true},  // an inherited accessor: extensible decides
        {leaf, "nothing", ValueKind_Undefined, 0, true, true},
        {leaf, "missing", ValueKind_Unset, 0, false, true},
        {closed, "missing", ValueKind_Unset, 0, false, false},
        {closed, "data", ValueKind_Number, 1, true, true},
        {closed, "both", ValueKind_Number, 42, true, false},
    };
    for (const auto& c : cases) {
        // Starts unset for each case, so a result left over from the case before cannot pass for
        // this one's.
        RValue read = PropertyUnset();
        Get(c.object, c.name, &read);
        EXPECT_EQ(RValueKind(&read), c.readKind) << c.name;
        if (c.readKind == ValueKind_Number) {
            EXPECT_EQ(read.real, c.readNumber) << c.name;
        }
        RValueFree(&read);
        EXPECT_EQ(HasProperty(c.object, c.name), c.has) << c.name;
        EXPECT_EQ(CanPut(c.object, c.name), c.canPut) << c.name;
    }

    // Put takes one of three ways: an inherited accessor gets its setter called, an inherited
    // writable data property is shadowed by a new open property on leaf, and a read-only one is
    // refused. The last argument decides whether a refusal is silent or raises an error.
    const RValue five = RValue_Real(5);
    Put(leaf, "both", &five, false);
    EXPECT_EQ(setterCalls, std::vector<std::string>{"set 5.000000"}) << "the inherited setter ran, with leaf as self";
    EXPECT_EQ(leaf->FindMapMember(VarName_Find("both")), nullptr) << "nothing was defined on leaf";
    Put(leaf, "data", &five, false);
    EXPECT_EQ(Member(leaf, "data")->real, 5) << "an inherited data property is shadowed";
    EXPECT_EQ(Member(base, "data")->real, 1);
    EXPECT_EQ(Member(leaf, "data")->flags, PropertyFlags_Open);
    Put(leaf, "fixed", &five, false);
    EXPECT_EQ(leaf->FindMapMember(VarName_Find("fixed")), nullptr) << "refused silently";
    // Makes the script error arrive as a C++ exception that EXPECT_THROW can catch. It is switched
    // back by hand below, since TearDown resets only the aborting flag.
    ScriptErrors.throwing = true;
    EXPECT_THROW(Put(closed, "missing", &five, true), KWVSLException) << "NoMessage";
    ScriptErrors.throwing = false;
}

// VarName_Find answers -1 for a name without an id. Both lookups have to treat that as "not found"
// instead of registering the name, or reading arbitrary strings would grow the name table. The two
// names must not be used elsewhere in the test program, or they could already have ids.
TEST_F(PropertyModel, ReadsOfUnknownNamesCreateNoVariableIds)
{
    KWObjectBase* object = PlainObject();
    Define(object, "known", RValue_Real(1), PropertyFlags_Open);
    RValue out = PropertyUnset();
    GetProperty(object, "never_named_anywhere", &out);
    EXPECT_EQ(RValueKind(&out), ValueKind_Unset);
    EXPECT_FALSE(HasProperty(object, "another_unknown"));
    EXPECT_EQ(VarName_Find("never_named_anywhere"), -1);
    EXPECT_EQ(VarName_Find("another_unknown"), -1);
}

TEST_F(PropertyModel, DefiningOverAnExistingPropertyFollowsTheAttributeRules)
{
    const RValue accessor = Accessor(Getter, Setter);
    // Each row defines desc over current. With storesDesc the member must hold desc's value and
    // storedFlags; without it the old value and flags must be unchanged, also when the result is
    // Done. In the accepted step 6 row the desc asks only for writable, but configurable and
    // enumerable are kept from the old property, so PropertyFlags_Open is stored.
    const struct {
        RValue current;
        uint32_t currentFlags;
        RValue desc;
        uint32_t descFlags;
        int result;
        uint32_t storedFlags;  // when stored
        bool storesDesc;
    } cases[] = {
        // step 4: nothing changes
        {RValue_Real(1), 0, RValue_Real(1), 0, DefineStatus_Done, 0, false},
        // step 5: a fixed property cannot become configurable, nor enumerable
        {RValue_Real(1), PropertyFlag_Writable, RValue_Real(2), PropertyFlag_Configurable | PropertyFlag_Writable, DefineStatus_Rejected, 0, false},
        {RValue_Real(1), PropertyFlag_Writable, RValue_Real(2), PropertyFlag_Enumerable | PropertyFlag_Writable, DefineStatus_Rejected, 0, false},
        // step 6: data <-> accessor needs configurable, keeps configurable and enumerable
        {RValue_Real(1), PropertyFlag_Writable, accessor, PropertyFlag_Writable, DefineStatus_Rejected, 0, false},
        {RValue_Real(1), PropertyFlag_Configurable | PropertyFlag_Enumerable, accessor, PropertyFlag_Writable, DefineStatus_Done,
         PropertyFlags_Open, true},
        // step 7: accessor over accessor is stored
        {accessor, PropertyFlags_Open, Accessor(nullptr, Setter), PropertyFlags_Open, DefineStatus_Done, PropertyFlags_Open, true},
        // step 8: fixed and read-only data refuses another value or becoming writable
        {RValue_Real(1), 0, RValue_Real(2), 0, DefineStatus_Rejected, 0, false},
        {RValue_Real(1), 0, RValue_Real(1), PropertyFlag_Writable, DefineStatus_Rejected, 0, false},
        // step 9: a writable data property takes the new value and attributes
        {RValue_Real(1), PropertyFlags_Open, RValue_Real(2), PropertyFlag_Writable | PropertyFlag_Configurable, DefineStatus_Done,
         PropertyFlag_Writable | PropertyFlag_Configurable, true},
        {RValue_Real(1), PropertyFlag_Writable, RValue_Real(2), PropertyFlag_Writable, DefineStatus_Done, PropertyFlag_Writable, true},
    };
    int line = 0;
    for (const auto& c : cases) {
        ++line;
        // A fresh object for each row, so that what one row stored cannot influence the next.
        KWObjectBase* object = PlainObject();
        Define(object, "p", c.current, c.currentFlags);
        RValue desc = c.desc;
        desc.flags = c.descFlags;
        EXPECT_EQ(DefaultDefineOwnProperty(object, "p", &desc, false), c.result) << "case " << line;
        const RValue* stored = Member(object, "p");
        if (c.storesDesc) {
            EXPECT_EQ(stored->kind, desc.kind) << "case " << line;
            // Comparing i64 compares the raw payload, so the same check serves numbers and
            // accessor objects.
            EXPECT_EQ(stored->i64, desc.i64) << "case " << line;
            EXPECT_EQ(stored->flags, c.storedFlags) << "case " << line;
        } else {
            EXPECT_EQ(stored->i64, c.current.i64) << "case " << line;
            EXPECT_EQ(stored->flags, c.currentFlags) << "case " << line;
        }
    }
    // A name that does not exist yet is refused on an object that is not extensible. The last
    // argument only changes which refusal is returned: DefineStatus_Rejected or
    // DefineStatus_RejectedThrow.
    KWObjectBase* closed = PlainObject();
    closed->objectFlags &= ~ObjectFlag_Extensible;
    const RValue value = RValue_Real(1);
    EXPECT_EQ(DefaultDefineOwnProperty(closed, "p", &value, false), DefineStatus_Rejected) << "step 2";
    EXPECT_EQ(DefaultDefineOwnProperty(closed, "p", &value, true), DefineStatus_RejectedThrow);
}

TEST_F(PropertyModel, DeleteRefusesFixedMembersAndIndicesOutsideTheElements)
{
    KWObjectBase* object = PlainObject();
    Define(object, "fixed", RValue_Real(1), 0);
    Define(object, "open", RValue_Real(1), PropertyFlags_Open);
    RValue out = PropertyUnset();
    // The outcome is a bool value in out, 0 for refused and 1 for deleted. With true as the last
    // argument a refusal also reports an error, which ErrorsOf captures.
    DeleteProperty(object, "fixed", &out, false);
    EXPECT_EQ(out.kind, ValueKind_Bool);
    EXPECT_EQ(out.real, 0);
    const std::string printed = ErrorsOf([&] { DeleteProperty(object, "fixed", &out, true); });
    EXPECT_TRUE(Mentions(printed, "Trying to delete a non-configurable variable in a strict mode script.")) << printed;
    DeleteProperty(object, "open", &out, true);
    EXPECT_EQ(out.real, 1);
    // Deleting leaves the member's entry in place and marks it unset, so code that walks the
    // members has to skip unset ones.
    EXPECT_EQ(Member(object, "open")->kind, ValueKind_Unset);
    // A name that was never there counts as deleted, even in strict mode.
    DeleteProperty(object, "no_member", &out, true);
    EXPECT_EQ(out.real, 1);

    for (const char* className : {"Array", "Arguments"}) {
        KWObjectBase* indexed = Indexed(className, 3);
        // With three elements, 0 to 2 can be deleted and 3 is just past the end. The row of nines
        // fits no 64-bit integer, so it must be refused and not wrap round to a valid index.
        const struct {
            const char* name;
            bool deleted;
        } cases[] = {{"0", true}, {"2", true}, {"3", false}, {"99999999999999999999999", false}};
        for (const auto& c : cases) {
            DeleteProperty(indexed, c.name, &out, false);
            EXPECT_EQ(out.real, c.deleted ? 1 : 0) << className << " " << c.name;
        }
        // Deleting an element overwrites it with undefined and does not move the others down:
        // element 1 still holds 1 after element 0 is gone.
        EXPECT_EQ(BackingOf(indexed)->slotValues[0].kind, ValueKind_Undefined) << className;
        EXPECT_EQ(BackingOf(indexed)->slotValues[1].real, 1) << className;
    }
}

TEST_F(PropertyModel, StoringPastTheEndFillsTheGapWithUndefined)
{
    KWObjectBase* array = Indexed("Array", 2);
    const RValue seven = RValue_Real(7);
    ArrayPutElement(array, "10", &seven);
    // Fetched after the store, so the checks look at the backing object the array uses once it has
    // grown. Two elements and a store at 10 make 11 slots, with 2 to 9 as the gap.
    KWObjectBase* backing = BackingOf(array);
    EXPECT_EQ(backing->slotCount, 11u);
    for (uint32_t i = 2; i < 10; ++i) EXPECT_EQ(backing->slotValues[i].kind, ValueKind_Undefined) << i;
    EXPECT_EQ(backing->slotValues[10].real, 7);
    EXPECT_EQ(backing->slotValues[10].flags, PropertyFlag_Configurable | PropertyFlag_Writable);
    EXPECT_EQ(backing->slotValues[1].real, 1);

    AllocationFailuresReported reported;
    const std::string printed = ErrorsOf([&] {
        // 4294967296 is 2 to the power of 32; cut to 32 bits it would become index 0 and overwrite
        // the first element. The longer number does not even fit in 64 bits.
        ArrayPutElement(array, "4294967296", &seven);
        ArrayPutElement(array, "99999999999999999999999", &seven);
    });
    EXPECT_TRUE(Mentions(printed, "Memory allocation failed")) << printed;
    EXPECT_EQ(backing->slotCount, 11u) << "an index the arrays cannot hold is refused";
}

TEST_F(PropertyModel, ElementReadsAnswerUndefinedOutsideTheElements)
{
    KWObjectBase* array = Indexed("Array", 3);
    const RValue arrayValue = ObjectValue(array);
    // Fractions are cut off, so 2.9 reads element 2. The range has to be checked before the index
    // is converted, because converting NaN or 1e300 to an integer is undefined in C++.
    const struct {
        RValue index;
        uint32_t kind;
        double number;
    } cases[] = {
        {RValue_Real(1), ValueKind_Number, 1},
        {RValue_Real(2.9), ValueKind_Number, 2},
        {MakeInt32(0), ValueKind_Number, 0},
        {RValue_Real(-1), ValueKind_Undefined, 0},
        {RValue_Real(3), ValueKind_Undefined, 0},
        {RValue_Real(std::nan("")), ValueKind_Undefined, 0},
        {RValue_Real(1e300), ValueKind_Undefined, 0},
        {Undefined(), ValueKind_Undefined, 0},
    };
    for (const auto& c : cases) {
        RValue out = PropertyUnset();
        // True even for an index outside the elements: the array has answered, with undefined.
        // Only out tells the two apart.
        EXPECT_TRUE(GetElementOrMember(&arrayValue, &c.index, &out));
        EXPECT_EQ(out.kind, c.kind) << c.index.real;
        if (c.kind == ValueKind_Number) {
            EXPECT_EQ(out.real, c.number);
        }
    }
    // On an object without elements the index is used as a member name, so 7 finds the member "7".
    // Here a missing member gives false, unlike a missing array element, and so does a container
    // that is a number and no object.
    KWObjectBase* plain = PlainObject();
    Define(plain, "7", RValue_Real(70), PropertyFlags_Open);
    const RValue plainValue = ObjectValue(plain);
    RValue out = PropertyUnset();
    const RValue seven = RValue_Real(7), eight = RValue_Real(8);
    EXPECT_TRUE(GetElementOrMember(&plainValue, &seven, &out));
    EXPECT_EQ(out.real, 70);
    EXPECT_FALSE(GetElementOrMember(&plainValue, &eight, &out));
    EXPECT_FALSE(GetElementOrMember(&seven, &seven, &out));
}

TEST_F(PropertyModel, APrototypeWalkEndsOnALoopingChain)
{
    // a and b are each other's prototype and neither has "absent", so a walk that waited for the
    // end of the chain would never return.
    KWObjectBase* a = PlainObject();
    KWObjectBase* b = PlainObject();
    a->SetPrototype(b);
    b->SetPrototype(a);
    RValue out = PropertyUnset();
    GetProperty(a, "absent", &out);
    EXPECT_EQ(out.kind, ValueKind_Unset);
    // The object stored on the function below is new and in neither a's nor b's chain. The
    // instance check therefore finds no match and can answer 0 only by giving up on the loop.
    CScriptRef* function = JS_CreateNativeFunction(Getter, 0);
    *function->GetOrAddMapMember(0) = ObjectValue(PlainObject());
    const RValue value = ObjectValue(a);
    EXPECT_EQ(OrdinaryHasInstance(function, &value), 0);
    // Breaks the loop again, so the objects do not go into teardown with a circular chain.
    b->SetPrototype(nullptr);
}
