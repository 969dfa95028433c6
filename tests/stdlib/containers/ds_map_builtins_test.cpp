/*
 * Exercises the ds_map functions as a script calls them, by name through CallDs and Called, and
 * checks their results, their error texts and the state they leave behind. Each test creates its
 * map with ds_map_create and passes the returned handle to the later calls. The walk tests step
 * with find_first and find_next, or find_last and find_previous, where the key just handed out is
 * the only record of the position. They therefore free each key only after the step that takes it,
 * and bound every loop so that an endless walk fails instead of hanging.
 */
#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_kinds.h"
#include "stdlib/containers/ds_map.h"

#include "ds_builtin_call.h"
#include "error_capture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// SetUp runs before every test: the base fixture comes first, then the registration that lets the
// tests reach the ds functions by name.
class DsMapBuiltinsTest : public DsCollectorTest {
protected:
    void SetUp() override
    {
        DsCollectorTest::SetUp();
        Ds_RegisterOnce();
    }
};

}  // namespace

TEST_F(DsMapBuiltinsTest, AddNeverReplacesAndReplaceAddsWhenMissing)
{
    const RValue map = CallDs("ds_map_create", {});
    Text a("a"), b("b");
    EXPECT_TRUE(IsReal(Called("ds_map_add", {map, a.value, Real(1)}).get(), 1));
    // The result 0 says the key was already there; the lookup that follows shows the value is
    // still 1.
    EXPECT_TRUE(IsReal(Called("ds_map_add", {map, a.value, Real(2)}).get(), 0));
    EXPECT_TRUE(IsReal(Called("ds_map_find_value", {map, a.value}).get(), 1));
    EXPECT_TRUE(IsReal(Called("ds_map_replace", {map, a.value, Real(2)}).get(), 1));
    // Here 0 does not mean failure: the missing key was added, which is why the size is 2
    // afterwards.
    EXPECT_TRUE(IsReal(Called("ds_map_replace", {map, b.value, Real(3)}).get(), 0));
    EXPECT_TRUE(IsReal(Called("ds_map_size", {map}).get(), 2));
    EXPECT_TRUE(IsReal(Called("ds_map_exists", {map, b.value}).get(), 1));
    CallDs("ds_map_delete", {map, b.value});
    EXPECT_TRUE(IsReal(Called("ds_map_exists", {map, b.value}).get(), 0));
    EXPECT_TRUE(IsUndefined(Called("ds_map_find_value", {map, b.value}).value));
}

TEST_F(DsMapBuiltinsTest, SetPreAndSetPostAnswerAsTheirNamesSay)
{
    ErrorsShown shown;
    const RValue map = CallDs("ds_map_create", {});
    Text key("new"), k("k");
    EXPECT_TRUE(IsReal(Called("ds_map_set_post", {map, key.value, Real(5)}).get(), 5));
    // The post form answers with the value held before the store, so storing 6 gives 5. The first
    // call found no earlier value and answered with the new one.
    EXPECT_TRUE(IsReal(Called("ds_map_set_post", {map, key.value, Real(6)}).get(), 5));
    RValue pre = Undef();
    // An unknown handle shows the error, yet the call still answers with the value it was given.
    // Starting pre as undefined proves that the 1 came from the call.
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { pre = CallDs("ds_map_set_pre", {Real(99), k.value, Real(1)}); }),
                           "Data structure with index does not exist."));
    EXPECT_TRUE(IsReal(&pre, 1));
}

TEST_F(DsMapBuiltinsTest, NestedListsAndMapsCarryMarksAndMustNameLiveContainers)
{
    ErrorsShown shown;
    const RValue map = CallDs("ds_map_create", {});
    const RValue list = CallDs("ds_list_create", {});
    Text l("l"), x("x"), y("y");
    const RValue typedList = Typed(ValueKind_Int32, int32_t(list.real));
    RValue added = Undef();
    // The two functions differ over a handle of kind Int32: ds_map_add_list refuses it with an
    // error and 0, while ds_map_replace_list accepts it, its 0 meaning that the key was new.
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { added = CallDs("ds_map_add_list", {map, l.value, typedList}); }),
                           "Invalid list index for value"));
    EXPECT_TRUE(IsReal(&added, 0));
    EXPECT_TRUE(IsReal(Called("ds_map_replace_list", {map, l.value, typedList}).get(), 0)) << "added";
    EXPECT_TRUE(IsBool(Called("ds_map_is_list", {map, l.value}).value, true));
    const RValue found = CallDs("ds_map_find_value", {map, l.value});
    // The exact comparison shows that the list mark, which ds_map_is_list has just confirmed, does
    // not appear in the kind handed to the script.
    EXPECT_EQ(found.kind, ValueKind_Int32);
    EXPECT_EQ(found.i32, int32_t(list.real));

    RValue replaced = Undef();
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { replaced = CallDs("ds_map_replace_map", {map, x.value, map}); }),
                           "Unable to use same map for replace"));
    EXPECT_TRUE(IsReal(&replaced, 0));
    EXPECT_TRUE(IsReal(Called("ds_map_add_map", {map, x.value, map}).get(), 1)) << "its own handle may be added";
    // 1e300 and NaN have no int32_t value, and converting them in C++ is undefined, so a handle
    // has to be checked as a double before it is narrowed.
    for (double bad : {-1.0, 1e300, std::nan("")})
        EXPECT_TRUE(ShowsError(ErrorsOf([&] { CallDs("ds_map_add_map", {map, y.value, Real(bad)}); }),
                               "Invalid map index for value"));
    // The map also holds a mark to itself under "x", so this destroy has to end although its own
    // handle turns up among the values.
    CallDs("ds_map_destroy", {map});
    EXPECT_TRUE(IsReal(Called("ds_exists", {list, Real(DsKind_List)}).get(), 0)) << "the marked list goes too";
}

TEST_F(DsMapBuiltinsTest, KeysAndValuesGoToArraysInIterationOrder)
{
    ErrorsShown shown;
    const RValue map = CallDs("ds_map_create", {Real(16)});
    EXPECT_EQ(DsMap_FromIndex(int32_t(map.real))->table.mask, 15);
    EXPECT_TRUE(IsUndefined(Called("ds_map_keys_to_array", {map}).value)) << "an empty map makes no array";
    RValue none = Undef();
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { none = CallDs("ds_map_keys_to_array", {map, Real(3)}); }),
                           "expected array got number\n"));
    EXPECT_TRUE(IsUndefined(none));
    for (int i = 0; i < 5; ++i) CallDs("ds_map_add", {map, Real(i), Real(i * 10)});

    Held array;
    // Setting index 1 of a fresh value makes an array of two elements, so the five keys land at 2
    // to 6. The cast lets the address of a temporary be taken; it lives until the end of this
    // statement.
    Array_SetValue(&array.value, &(const RValue&)Real(-1), nullptr, 1);
    Called keys("ds_map_keys_to_array", {map, array.value});
    Called values("ds_map_values_to_array", {map});
    ASSERT_EQ(RValueKind(&keys.value), ValueKind_Array);
    ASSERT_EQ(keys.value.array->length, 7) << "appended after the two elements";
    ASSERT_EQ(values.value.array->length, 5);
    // The find functions give the reference order: the key of step i must equal keys element 2 +
    // i, and ten times it must equal values element i.
    RValue key = CallDs("ds_map_find_first", {map});
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(keys.value.array->elements[2 + i].real, key.real);
        EXPECT_EQ(values.value.array->elements[i].real, key.real * 10);
        key = CallDs("ds_map_find_next", {map, key});
    }
    EXPECT_TRUE(IsUndefined(key));
    EXPECT_EQ(Called("ds_map_find_last", {map}).value.real, keys.value.array->elements[6].real);
}

TEST_F(DsMapBuiltinsTest, ReadingAnEmptyTextEmptiesTheMap)
{
    const RValue map = CallDs("ds_map_create", {});
    CallDs("ds_map_add", {map, Real(1), Real(2)});
    Called text("ds_map_write", {map});
    const RValue copy = CallDs("ds_map_create", {});
    CallDs("ds_map_read", {copy, text.value});
    // Confirms that copy holds the pair before the second read; otherwise the last check could
    // pass without that read doing anything.
    EXPECT_TRUE(IsReal(Called("ds_map_find_value", {copy, Real(1)}).get(), 2));
    Text empty("");
    CallDs("ds_map_read", {copy, empty.value});
    EXPECT_TRUE(IsReal(Called("ds_map_empty", {copy}).get(), 1));
}

// The lock is held across a script error that throws, and released by it.
TEST_F(DsMapBuiltinsTest, AThrowingErrorLeavesDsMutexFree)
{
    const RValue map = CallDs("ds_map_create", {});
    Text k("k");
    ScriptErrors.throwing = true;
    // Replacing a key's value with the map itself is refused with an error, which is the cheapest
    // way to make a call throw partway.
    EXPECT_ANY_THROW(CallDs("ds_map_replace_map", {map, k.value, map}));
    ScriptErrors.throwing = false;
    bool taken = false;
    // The lock is tried from another thread because a mutex that its owner may lock again would
    // hide one left held here. If it were still held, the join would block instead of the
    // expectation failing.
    std::thread other([&] {
        DsMutexLock lock;
        taken = true;
    });
    other.join();
    EXPECT_TRUE(taken);
}

// The script's walk hands each key back as a copy: over keys that compare equal it visits every
// stored key once in either direction and ends. Of NaN twins of the same bits a walk visits one
// and may skip the other, since nothing in its calls tells the twins apart.
TEST_F(DsMapBuiltinsTest, AScriptWalkVisitsEveryKeyOnceWhateverTheKeysCompareTo)
{
    Text textOne("1");
    const RValue nan = Real(std::nan("")), zero = Real(0.0), negativeZero = Real(-0.0), one = Real(1);
    const struct {
        std::vector<RValue> keys;
        size_t visited;
    } maps[] = {
        {{one, textOne.value}, 2}, {{textOne.value, one}, 2}, {{zero, negativeZero}, 2}, {{negativeZero, zero}, 2},
        {{nan, nan}, 1},           {{nan, one, nan, textOne.value, zero, negativeZero}, 5},
    };
    for (const auto& [keys, expected] : maps) {
        const RValue map = CallDs("ds_map_create", {});
        for (const RValue& key : keys) CallDs("ds_map_add", {map, key, Real(1)});
        // The size counts both NaN twins, since a NaN equals nothing and each add stores a new
        // entry, although a walk may hand out just one of them.
        ASSERT_TRUE(IsReal(Called("ds_map_size", {map}).get(), double(keys.size())));
        for (const auto& [first, step] : {std::pair{"ds_map_find_first", "ds_map_find_next"},
                                          std::pair{"ds_map_find_last", "ds_map_find_previous"}}) {
            size_t visited = 0;
            RValue key = CallDs(first, {map});
            // The bound allows one visit more than there are keys: with two keys a circling walk
            // stops at 3, which cannot match the expected count.
            for (; !IsUndefined(key) && visited <= keys.size(); ++visited) {
                // The step needs the current key to find its place, so that key is freed only once
                // the next one has been fetched.
                RValue next = CallDs(step, {map, key});
                RValueFree(&key);
                key = next;
            }
            RValueFree(&key);
            EXPECT_EQ(visited, expected) << first << " over " << keys.size() << " keys";
        }
        CallDs("ds_map_destroy", {map});
    }
}

namespace {

// A key as the walk tests name it: its kind and value, the sign of a zero and NaN told apart.
std::string KeyName(const RValue& key)
{
    if (RValueKind(&key) == ValueKind_String) return "\"" + TextOf(&key) + "\"";
    if (RValueKind(&key) != ValueKind_Number) return "<kind " + std::to_string(RValueKind(&key)) + ">";
    if (std::isnan(key.real)) return "NaN";
    // -0.0 == 0.0 holds in C++, so only the sign bit tells the two keys apart.
    if (key.real == 0) return std::signbit(key.real) ? "-0" : "0";
    return std::to_string(key.real);
}

// Walks the map from `first` by `step`, calling `inside` after each key handed out, and names
// every key it visits; it gives up after `most`.
std::vector<std::string> ScriptWalk(const RValue& map, const char* first, const char* step, const std::function<void()>& inside,
                                    size_t most)
{
    std::vector<std::string> visited;
    RValue key = CallDs(first, {map});
    while (!IsUndefined(key) && visited.size() < most) {
        visited.push_back(KeyName(key));
        // Runs between receiving a key and asking for the next one, which is where the body of a
        // script's loop would start another walk.
        inside();
        RValue next = CallDs(step, {map, key});
        RValueFree(&key);
        key = next;
    }
    RValueFree(&key);
    return visited;
}

}  // namespace

// A walk with another walk of the same map inside it, whole or broken off at a NaN as a script's
// `break` leaves it: the outer walk visits the keys its undisturbed walk visits, each once, and
// ends, in either direction. The undisturbed walk visits one of the two NaN twins; a walk may skip
// a twin, since the outer walk's calls are the very calls an undisturbed walk makes.
TEST_F(DsMapBuiltinsTest, AWalkInsideAWalkOfTheSameMapEndsHavingVisitedEveryKeyOnce)
{
    Text textOne("1");
    const RValue nan = Real(std::nan("")), zero = Real(0.0), negativeZero = Real(-0.0), one = Real(1);
    const RValue map = CallDs("ds_map_create", {});
    for (const RValue& key : {zero, negativeZero, nan, nan, one, textOne.value}) CallDs("ds_map_add", {map, key, Real(1)});
    CDS_Map* stored = DsMap_FromIndex(int32_t(map.real));
    // This walk goes from node to node instead of from key to key, so it meets both NaN twins and
    // counts 6 where a script's walk counts 5.
    const auto runnerWalk = [&] {
        int32_t entries = 0;
        for (const DsMapNode* node = stored->First(); node != nullptr; node = stored->After(node)) ++entries;
        EXPECT_EQ(entries, 6);
    };
    const auto scriptWalk = [&](const char* first, const char* step) {
        // The closure is stored and called later, so it copies first and step; references to these
        // parameters would dangle by then.
        return [=] { EXPECT_EQ(ScriptWalk(map, first, step, [] {}, 20).size(), 5u) << "the inner walk, undisturbed"; };
    };
    // The inner walk stops at the NaN numbered `stop` (1 for the first) it meets, or runs out.
    const auto brokenWalk = [&](const char* first, const char* step, int stop) {
        return [=] {
            int met = 0;
            size_t steps = 0;
            RValue key = CallDs(first, {map});
            for (; !IsUndefined(key) && steps < 20; ++steps) {
                // A walk of its own names one NaN, so with a stop of 2 it runs to its end unless
                // it is handed a second one.
                if (RValueKind(&key) == ValueKind_Number && std::isnan(key.real) && ++met == stop) break;
                RValue next = CallDs(step, {map, key});
                RValueFree(&key);
                key = next;
            }
            RValueFree(&key);
            EXPECT_LT(steps, 20u) << "the inner walk ends";
        };
    };
    for (const auto& [first, step] : {std::pair{"ds_map_find_first", "ds_map_find_next"},
                                      std::pair{"ds_map_find_last", "ds_map_find_previous"}}) {
        // The reference walk is taken before any nesting. With its length fixed at 5, the limit of
        // 20 can only be reached by a walk that fails to end.
        const std::vector<std::string> alone = ScriptWalk(map, first, step, [] {}, 20);
        ASSERT_EQ(alone.size(), 5u) << first;
        EXPECT_EQ(std::count(alone.begin(), alone.end(), "NaN"), 1) << first;
        struct Case {
            const char* inner;
            std::function<void()> inside;
        } cases[] = {
            {"the runner's own walk", runnerWalk},
            {"a script's forward walk", scriptWalk("ds_map_find_first", "ds_map_find_next")},
            {"a script's backward walk", scriptWalk("ds_map_find_last", "ds_map_find_previous")},
            {"a forward walk broken at its first NaN", brokenWalk("ds_map_find_first", "ds_map_find_next", 1)},
            {"a backward walk broken at its first NaN", brokenWalk("ds_map_find_last", "ds_map_find_previous", 1)},
            {"a backward walk broken at its second NaN", brokenWalk("ds_map_find_last", "ds_map_find_previous", 2)},
            {"a forward walk broken at its second NaN", brokenWalk("ds_map_find_first", "ds_map_find_next", 2)},
        };
        // Compares the whole sequence, so a skipped, repeated or reordered key fails. Both
        // directions run against seven inner walks, each started anew after every key of the outer
        // one.
        for (const Case& row : cases) EXPECT_EQ(ScriptWalk(map, first, step, row.inside, 20), alone) << first << " around " << row.inner;
    }
    CallDs("ds_map_destroy", {map});
}
