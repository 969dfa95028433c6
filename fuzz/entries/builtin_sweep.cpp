/*
 * Calls the game's builtins with hostile arguments and records a finding when one lets a native
 * exception out or spends more CPU time than its bound. A sweep picks arguments as row numbers,
 * MakeValue turns each into a value, and CallWith times the call and judges it; script errors are
 * an accepted answer and are caught. The family sweeps first make a container, buffer, surface or
 * other asset and pass its handle as the first argument, at hostile sizes or at the largest size.
 * The constructor must run first: it makes the destroyed handles and notes what already exists,
 * which PutBack later compares against.
 */
#include "fuzz/entries/builtin_sweep.h"

#include "core/arrays/array_results.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/methods/compiled_frame.h"
#include "core/objects/struct_value.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "draw/particles/particles.h"
#include "draw/surfaces/surface_builtins.h"
#include "platform/system/sanitized_build.h"
#include "rooms/rooms/room.h"
#include "rooms/rooms/saved_game.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "shell/frame/tick.h"
#include "shell/rollback/rollback_session.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_priority.h"
#include "stdlib/containers/ds_teardown.h"
#include "stdlib/gif_recording/gif_recording.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <time.h>

namespace {

// 2^31 is one past the largest int32, and past 2^53 a double no longer holds every integer. The
// hostile rows sit on these edges and beside them.
constexpr double kTwo31 = 2147483648.0;
constexpr double kTwo53 = 9007199254740992.0;
// Stands in for the argument count of a builtin that declares a negative one. SweepArguments goes
// two further, so such a builtin is called with 0 to 7 arguments.
constexpr int32_t kAnyCountSwept = 5;
// The goal for one call is this many times the sweep's bound.
constexpr double kGoalPerBound = 4;
// A call's CPU time in a release build: a quarter of the 1 s goal.
constexpr double kReleaseSecondsPerCall = 0.25;

// Counts only the CPU time charged to the calling thread, so time spent blocked and work done on
// other threads do not show. A difference of two readings is meaningful only when both are taken
// on the same thread.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The memory work of string_repeat's longest result in plain C++: 2^31 bytes from the C heap,
// faulted in and filled by doubling copies.
double PlainLongestTextSeconds()
{
    // The shift is done in size_t because 2^31 does not fit a 32-bit int.
    const size_t bytes = size_t{1} << 31;
    const double start = ThreadSeconds();
    char* block = static_cast<char*>(std::malloc(bytes));
    // With 0 as the answer MachineBoundOf gives 0 too, and the fixed bound alone then decides in
    // CallWith.
    if (block == nullptr) return 0;
    block[0] = 'w';
    // Each pass copies what is already written to just behind it, so source and target never
    // overlap. From 1 byte the filled part goes to 2, 4, 8 and so on, which reaches 2^31 after 31
    // copies.
    for (size_t written = 1; written < bytes;) {
        const size_t copied = std::min(written, bytes - written);
        std::memcpy(block + written, block, copied);
        written += copied;
    }
    // The volatile copy gives the last byte an observable use, so the fill does not count as work
    // whose result nobody reads.
    const volatile char last = block[bytes - 1];
    (void)last;
    std::free(block);
    return ThreadSeconds() - start;
}

// Values that a callee fills through a pointer start as this, so the callee finds a defined kind
// there and not leftover bytes that look like an old value to release.
RValue Undefined() { return RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined}; }

// The length comes from the std::string, not from a terminator. The caller owns the result and
// frees it with RValueFree, or hands it to CallNamed, which frees its arguments.
RValue Text(const std::string& text)
{
    RValue value = Undefined();
    RValueSetStringBytes(&value, text.data(), text.size());
    return value;
}

// The plain rows of the hostile table; the rows after them are built (texts, arrays, structs,
// methods) or are handles of destroyed things.
struct PlainRow {
    const char* name;
    // MakeValue hands this out by plain assignment, without RValueCopy, so a row here must be of a
    // kind that owns no storage. A text or an array belongs among the built rows.
    RValue value;
};

// The position in this table is the row number: the 25 plain rows are 0 to 24, the built rows
// follow as 25 to 31 and the destroyed handles as 32 to 38. RowNamed looks rows up by these names
// and answers with the ordinary argument when none matches, so a row renamed here alone would
// silently drop out of the family sweeps.
const std::vector<PlainRow>& PlainRows()
{
    static const std::vector<PlainRow> rows = {
        {"0", RValue_Real(0.0)},
        {"-0", RValue_Real(-0.0)},
        {"1", RValue_Real(1.0)},
        {"-1", RValue_Real(-1.0)},
        {"2^31", RValue_Real(kTwo31)},
        {"-2^31", RValue_Real(-kTwo31)},
        {"2^31-1", RValue_Real(kTwo31 - 1)},
        {"-(2^31-1)", RValue_Real(-(kTwo31 - 1))},
        {"2^31+1", RValue_Real(kTwo31 + 1)},
        {"-(2^31+1)", RValue_Real(-(kTwo31 + 1))},
        {"2^53", RValue_Real(kTwo53)},
        {"-2^53", RValue_Real(-kTwo53)},
        {"1e308", RValue_Real(1e308)},
        {"-1e308", RValue_Real(-1e308)},
        {"NaN", RValue_Real(std::numeric_limits<double>::quiet_NaN())},
        {"inf", RValue_Real(std::numeric_limits<double>::infinity())},
        {"-inf", RValue_Real(-std::numeric_limits<double>::infinity())},
        {"int32 max", RValue{.i64 = std::numeric_limits<int32_t>::max(), .flags = 0, .kind = ValueKind_Int32}},
        {"int32 min", RValue{.i64 = std::numeric_limits<int32_t>::min(), .flags = 0, .kind = ValueKind_Int32}},
        {"int64 max", RValue_Int64(std::numeric_limits<int64_t>::max())},
        {"int64 min", RValue_Int64(std::numeric_limits<int64_t>::min())},
        {"true", RValue{.real = 1, .flags = 0, .kind = ValueKind_Bool}},
        {"null pointer", RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Ptr}},
        {"null", RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Null}},
        {"undefined", Undefined()},
    };
    return rows;
}

// Offsets from the end of the plain rows, so with 25 of those Row_EmptyText is choice 25 and
// Row_Method is 31. A new row needs its name in kBuiltRowNames at the same place and a case in
// MakeValue.
enum BuiltRow : int32_t {
    Row_EmptyText,
    Row_BigText,
    Row_InvalidUtf8,
    Row_EmptyArray,
    Row_NestedArray,
    Row_Struct,
    Row_Method,
    // Not a row but their number; it sizes the name table and is the step from the built rows to
    // the destroyed handles.
    Row_BuiltCount
};

// Kept in the order of BuiltRow, since HostileName indexes it with the same offset that MakeValue
// switches on.
constexpr const char* kBuiltRowNames[Row_BuiltCount] = {"\"\"", "1 MB text", "invalid UTF-8", "[]", "[[[1]], \"x\", []]",
                                                        "struct", "method"};

// Kept in the order in which the constructor fills destroyed_: HostileName takes the name from
// here and MakeValue takes the value from there, both by the same index.
const char* const kDestroyedNames[] = {"destroyed ds_list", "destroyed ds_map", "destroyed ds_grid", "destroyed surface",
                                       "destroyed buffer", "destroyed instance", "destroyed instance ref"};
constexpr int32_t kDestroyedCount = int32_t(std::size(kDestroyedNames));

// The builtin of that name called with the values (each freed afterwards), its script error
// caught; the result, undefined when the name is not registered.
RValue CallNamed(const char* name, std::vector<RValue> args, CInstance* self)
{
    RValue result = Undefined();
    int32_t index = -1;
    if (Function_Find(name, &index)) {
        // The pointers go into `args`, which must not grow or shrink from here until the call has
        // returned.
        std::vector<RValue*> pointers;
        for (RValue& value : args) pointers.push_back(&value);
        // Taken before the try, so that Restore in the handler brings back the script state from
        // before the call. Only a script error is caught here; a native exception passes on to the
        // caller, unlike in TimedCall.
        const ScriptStateAtTry state;
        try {
            const CompiledTryScope scope;
            CallBuiltinByIndex(self, self, &result, int32_t(args.size()), index, pointers.data());
        } catch (KWVSLException& exception) {
            state.Restore();
            RValueFree(&exception.value);
        }
    }
    // The arguments are freed also when the name is unknown or the call raised a script error. A
    // caller that still needs a value with storage of its own therefore passes a copy made with
    // RValueCopy.
    for (RValue& value : args) RValueFree(&value);
    return result;
}

// Used for the handle in a call's description. Seventeen significant digits are enough to tell any
// two doubles apart, and for a reference only the low 32 bits are printed, which hold its index.
std::string ValueText(const RValue& value)
{
    char text[64];
    switch (RValueKind(&value)) {
    case ValueKind_Number: std::snprintf(text, sizeof text, "%.17g", value.real); return text;
    case ValueKind_Int32:
    case ValueKind_Int64: std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value.i64)); return text;
    case ValueKind_Ref: std::snprintf(text, sizeof text, "ref %d", int32_t(value.i64)); return text;
    default: return "<value>";
    }
}

std::vector<int32_t> BuffersInUse()
{
    // `highest` is an index and not a count, hence the <= below. Starting it at -1 makes the loop
    // run zero times if nothing raises it.
    int32_t highest = -1, capacity = 0;
    Buffer_CountInUse(&highest, &capacity);
    std::vector<int32_t> indices;
    for (int32_t index = 0; index <= highest; ++index)
        if (Buffer_Get(index) != nullptr) indices.push_back(index);
    return indices;
}

// `slots` is a count, so the last index tried is slots - 1, unlike the highest index that
// BuffersInUse works with.
std::vector<int32_t> Existing(int32_t slots, bool (*exists)(int32_t))
{
    std::vector<int32_t> indices;
    for (int32_t index = 0; index < slots; ++index)
        if (exists(index)) indices.push_back(index);
    return indices;
}

// Every one of the `slots` that exists and was not among `first`, destroyed.
void DestroyMadeSince(const std::vector<int32_t>& first, int32_t slots, bool (*exists)(int32_t), void (*destroy)(int32_t))
{
    // Existing finishes its list before the first destroy, so removing one thing cannot disturb
    // the walk. Things are told apart by slot number alone.
    for (int32_t index : Existing(slots, exists))
        if (std::find(first.begin(), first.end(), index) == first.end()) destroy(index);
}

}  // namespace

// Names are matched whole by SweptBuiltins. The family sweeps do not consult this list; they leave
// out their own `own` names and their destroyer, so a builtin with a family's prefix that must not
// run has to be named there as well.
const std::vector<SweepExclusion>& BuiltinSweep_Exclusions()
{
    static const std::vector<SweepExclusion> exclusions = {
        {"game_end", "ends the game"},
        {"@@delete@@", "the VM's delete, which takes its argument over (compiled code deletes through RValueDelete)"},
        {"game_restart", "ends the game and starts it again"},
        {"game_change", "hands the process to another data file"},
        {"sleep", "blocks the thread for the time it is given"},
        {"show_error", "ends the game when its second argument is true"},
        {"url_open", "starts a child process (the desktop's opener)"},
        {"url_open_ext", "starts a child process (the desktop's opener)"},
        {"url_open_full", "starts a child process (the desktop's opener)"},
        {"network_connect", "blocks on the network"},
        {"network_connect_raw", "blocks on the network"},
        {"network_connect_async", "opens a connection on the network"},
        {"network_connect_raw_async", "opens a connection on the network"},
        {"network_create_server", "listens on the network"},
        {"network_create_server_raw", "listens on the network"},
        {"network_resolve", "blocks on the resolver"},
        {"network_send_broadcast", "sends on the network"},
        {"network_send_udp", "sends on the network"},
        {"network_send_udp_raw", "sends on the network"},
        {"http_get", "starts a request on the network"},
        {"http_get_file", "starts a request on the network"},
        {"http_post_string", "starts a request on the network"},
        {"http_request", "starts a request on the network"},
    };
    return exclusions;
}

// The seconds are for a slowdown of 1, and BoundOf raises anything under the release default to
// that default. Where an entry also names a measuring function, a call becomes a finding only when
// it passes both the scaled seconds and four times what the function measures. An entry without
// one is judged by its seconds alone.
const std::vector<SweepBound>& BuiltinSweep_Bounds()
{
    // Every builtin that may add an entry to a map meets the growth of its index.
    static constexpr const char* kMapGrowth =
        "an add that passes the table's load moves every entry into the index grown twice over, which keeps adds constant on the whole; spreading the move over later calls would make every find look in two indexes (2^22 entries: about 2.1 s)";
    // Both lookups scan from the top, so a name should appear once; BoundOf takes the first entry
    // it meets.
    static const std::vector<SweepBound> bounds = {
        {"string_repeat", 8.0, "writes its result, up to the 2^31-1 bytes of the longest text (2 GB: about 1.2 s)", PlainLongestTextSeconds},
        // The builders whose result can be many times their arguments: each counts its result
        // first and refuses one past the longest text before writing, and writes one within it
        // once, in place; the multiplying pass gives each a result just within the limit.
        {"string_replace_all", 8.0, "writes its result, up to the longest text (a megabyte's letters each replaced by 2047 bytes)", PlainLongestTextSeconds},
        {"string", 8.0, "fills its placeholders, up to the longest text (2047 of one placeholder, each a megabyte)", PlainLongestTextSeconds},
        {"string_ext", 8.0, "fills its placeholders, up to the longest text (2047 of one placeholder, each a megabyte)", PlainLongestTextSeconds},
        {"string_join", 8.0, "writes its result, up to the longest text (a megabyte's delimiter between 2048 texts)", PlainLongestTextSeconds},
        {"string_join_ext", 8.0, "writes its result, up to the longest text (2047 megabyte texts)", PlainLongestTextSeconds},
        {"string_concat", 8.0, "writes its result, up to the longest text (2047 megabyte texts)", PlainLongestTextSeconds},
        {"string_concat_ext", 8.0, "writes its result, up to the longest text (2047 megabyte texts)", PlainLongestTextSeconds},
        {"string_hash_to_newline", 8.0, "writes its result, up to the longest text (2^30 - 1 of \"#\", each two bytes)", PlainLongestTextSeconds},
        {"array_concat", 8.0, "writes its result, up to the longest array (two of 2^26 values: 2 GB)", PlainLongestTextSeconds},
        // The families at their largest: work that honestly grows with every byte or cell of the
        // thing. The figures were taken on a loaded eight-core machine, where the plain memory
        // work of the longest text took about 5 s.
        {"ds_grid_clear", 2.0, "writes every cell of the grid in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_resize", 2.0, "releases or moves every cell of the grid in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_set_region", 2.0, "writes every cell of the region in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_add_region", 2.0, "writes every cell of the region in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_multiply_region", 2.0, "writes every cell of the region in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_set_disk", 2.0, "writes every cell of the disk in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_add_disk", 2.0, "writes every cell of the disk in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_multiply_disk", 2.0, "writes every cell of the disk in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_set_grid_region", 2.0, "copies every cell of the region in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_add_grid_region", 2.0, "copies every cell of the region in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_multiply_grid_region", 2.0, "copies every cell of the region in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_value_exists", 2.0, "compares every cell of the region in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_value_x", 2.0, "compares every cell of the region in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_value_y", 2.0, "compares every cell of the region in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_value_disk_exists", 2.0, "compares every cell of the disk in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_value_disk_x", 2.0, "compares every cell of the disk in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_value_disk_y", 2.0, "compares every cell of the disk in memory order (the cap's 2^26 cells, 1 GiB: about 0.5 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_get_sum", 4.0, "reads the region column by column, the order its sum's rounding depends on: a column of the cap's grid reads a page a cell (2^26 cells: about 0.9 s)", PlainLongestTextSeconds},
        {"ds_grid_get_mean", 4.0, "reads the region column by column, the order its sum's rounding depends on: a column of the cap's grid reads a page a cell (2^26 cells: about 0.9 s)", PlainLongestTextSeconds},
        {"ds_grid_get_max", 4.0, "reads the region column by column, the order that picks among equal cells: a column of the cap's grid reads a page a cell (2^26 cells: about 0.9 s)", PlainLongestTextSeconds},
        {"ds_grid_get_min", 4.0, "reads the region column by column, the order that picks among equal cells: a column of the cap's grid reads a page a cell (2^26 cells: about 0.9 s)", PlainLongestTextSeconds},
        {"ds_grid_get_disk_sum", 4.0, "reads the disk column by column, the order its sum's rounding depends on (the cap's grid whole: about 0.9 s)", PlainLongestTextSeconds},
        {"ds_grid_get_disk_mean", 4.0, "reads the disk column by column, the order its sum's rounding depends on (the cap's grid whole: about 0.9 s)", PlainLongestTextSeconds},
        {"ds_grid_get_disk_max", 4.0, "reads the disk column by column, the order that picks among equal cells (the cap's grid whole: about 0.9 s)", PlainLongestTextSeconds},
        {"ds_grid_get_disk_min", 4.0, "reads the disk column by column, the order that picks among equal cells (the cap's grid whole: about 0.9 s)", PlainLongestTextSeconds},
        {"ds_grid_write", 20.0, "writes 24 hexadecimal digits a cell, column by column, the text form's order (the cap's grid: a 1.6 GB text, about 10 s)", PlainLongestTextSeconds},
        {"ds_list_clear", 8.0, "releases every value and frees the storage (2^26 values: about 3.8 s)", PlainLongestTextSeconds},
        {"ds_list_find_index", 4.0, "compares the value with every value of the list in order, the first equal one its answer (2^26 values against a megabyte's text: about 1.05 s)", PlainLongestTextSeconds},
        {"ds_list_insert", 8.0, "moves every value after the position one place on, the storage grown first (2^26 values, 1 GiB: about 2.7 s)", PlainLongestTextSeconds},
        {"ds_list_sort", 40.0, "sorts by the container comparison, about n log n of them (2^26 values: about 19 s)", PlainLongestTextSeconds},
        {"ds_list_write", 20.0, "writes 24 hexadecimal digits a value (2^26 values: a 1.6 GB text, about 7 s)", PlainLongestTextSeconds},
        {"ds_map_clear", 8.0, "releases every entry, each a block of its own, the map's storage by design: an entry keeps its place while others come and go (2^22 entries: about 2.8 s)", PlainLongestTextSeconds},
        {"ds_map_read", 8.0, "a text it refuses clears the map first, every entry released (2^22 entries: about 3.2 s)", PlainLongestTextSeconds},
        {"ds_map_add", 8.0, kMapGrowth, PlainLongestTextSeconds},
        {"ds_map_set", 8.0, kMapGrowth, PlainLongestTextSeconds},
        {"ds_map_set_pre", 8.0, kMapGrowth, PlainLongestTextSeconds},
        {"ds_map_set_post", 8.0, kMapGrowth, PlainLongestTextSeconds},
        {"ds_map_replace", 8.0, kMapGrowth, PlainLongestTextSeconds},
        {"ds_map_add_list", 8.0, kMapGrowth, PlainLongestTextSeconds},
        {"ds_map_add_map", 8.0, kMapGrowth, PlainLongestTextSeconds},
        {"ds_map_replace_list", 8.0, kMapGrowth, PlainLongestTextSeconds},
        {"ds_map_replace_map", 8.0, kMapGrowth, PlainLongestTextSeconds},
        {"ds_map_find_next", 8.0, "a key without an entry of its very bits is matched by the value comparison, the first entry equal within the tolerance in the walk's order: a pass over the entries, as no hash finds a near key (2^22 entries: about 1.4 s)", PlainLongestTextSeconds},
        {"ds_map_find_previous", 8.0, "a key without an entry of its very bits is matched by the value comparison, the first entry equal within the tolerance in the walk's order: a pass over the entries, as no hash finds a near key (2^22 entries: about 3.6 s)", PlainLongestTextSeconds},
        {"ds_map_write", 20.0, "writes the hexadecimal records of every key and value (2^22 entries: about 4.5 s)", PlainLongestTextSeconds},
        {"ds_map_secure_save", 60.0, "writes every entry as text, encodes it and writes the file (2^22 entries: about 14 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_map_secure_save_buffer", 60.0, "writes every entry as text and encodes it into the buffer (2^22 entries: about 15 s on a loaded machine)", PlainLongestTextSeconds},
        {"ds_grid_sort", 20.0, "sorts the rows by one column and moves every row to its place (the cap's grid: 1 GiB moved; about 7 s before the rows moved along their cycles)", PlainLongestTextSeconds},
        {"ds_priority_clear", 10.0, "releases every value and priority and frees the storage (2^26 entries: about 4.8 s)", PlainLongestTextSeconds},
        {"ds_priority_change_priority", 4.0, "looks for the value through the entries, which are in no order (2^26 entries: about 1.4 s)", PlainLongestTextSeconds},
        {"ds_priority_find_priority", 4.0, "looks for the value through the entries, which are in no order (2^26 entries: about 1.9 s)", PlainLongestTextSeconds},
        {"ds_priority_delete_value", 4.0, "looks for the value through the entries, which are in no order (2^26 entries: about 1.1 s)", PlainLongestTextSeconds},
        {"ds_priority_find_min", 10.0, "compares every priority, the entries being in no order (2^26 entries)", PlainLongestTextSeconds},
        {"ds_priority_find_max", 10.0, "compares every priority, the entries being in no order (2^26 entries)", PlainLongestTextSeconds},
        {"ds_priority_delete_min", 10.0, "compares every priority, the entries being in no order, then moves the last into the gap (2^26 entries: about 4.6 s)", PlainLongestTextSeconds},
        {"ds_priority_delete_max", 10.0, "compares every priority, the entries being in no order, then moves the last into the gap (2^26 entries)", PlainLongestTextSeconds},
        {"array_sort", 40.0, "sorts by the value comparison, about n log n of them (2^26 values: about 18 s)", PlainLongestTextSeconds},
        {"array_reverse", 2.0, "writes every value once into a new array sized by its first write, as a grid's clear writes its cells (2^26 values, 1 GiB)", PlainLongestTextSeconds},
        {"array_get_index", 2.0, "compares every value of the range (2^26 values: about 0.45 s)", PlainLongestTextSeconds},
        {"array_contains", 2.0, "compares every value of the range (2^26 values: about 0.45 s)", PlainLongestTextSeconds},
        {"array_contains_ext", 2.0, "compares every value of the range (2^26 values)", PlainLongestTextSeconds},
        {"array_unique", 2.0, "hashes every value of the range (2^26 values: about 0.3 s)", PlainLongestTextSeconds},
        {"array_unique_ext", 2.0, "hashes every value of the range (2^26 values: about 0.3 s)", PlainLongestTextSeconds},
        {"array_union", 2.0, "hashes every value of every array (2^26 values: about 0.6 s)", PlainLongestTextSeconds},
        {"array_intersection", 2.0, "hashes every value of every array (2^26 values: about 0.3 s)", PlainLongestTextSeconds},
        {"ds_priority_write", 2.0, "counts the records of every entry before it writes them, and refuses a text past the longest once counted there (2^26 entries: refused after about 0.5 s)", PlainLongestTextSeconds},
        {"buffer_save", 30.0, "writes the range to the file: the largest buffer's 2 GiB, about 10 s", PlainLongestTextSeconds},
        {"buffer_save_ext", 30.0, "writes the range to the file: the largest buffer's 2 GiB, about 10 s", PlainLongestTextSeconds},
        {"buffer_save_async", 30.0, "writes the range to the file: the largest buffer's 2 GiB, about 13 s", PlainLongestTextSeconds},
        {"ds_grid_shuffle", 600.0, "eight swaps a cell of two cells drawn from the game's random sequence, which the shuffle must keep (at the cap's 2^26 cells, 2^29 swaps each reading two places far apart in 1 GiB: about 4 minutes; the largest grid's sweep leaves it out and the hostile sizes' sweep calls it)"},
        {"ds_list_shuffle", 600.0, "eight swaps a value of two values drawn from the game's random sequence, which the shuffle must keep (2^26 values: as the grid's at the cap; the largest list's sweep leaves it out and the hostile sizes' sweep calls it)"},
        {"array_shuffle", 120.0, "a walk of the values swapping each with one drawn from the game's random sequence, which the shuffle must keep (2^26 values, each swap reading a place far apart in 1 GiB: tens of seconds; the largest array's sweep leaves it out and the hostile lengths' sweep calls it)"},
        {"array_shuffle_ext", 120.0, "a walk of the values swapping each with one drawn from the game's random sequence, which the shuffle must keep (2^26 values, each swap reading a place far apart in 1 GiB: tens of seconds; the largest array's sweep leaves it out and the hostile lengths' sweep calls it)"},
        {"buffer_md5", 40.0, "hashes every byte of the range: the largest buffer's 2 GiB, about 20 s", PlainLongestTextSeconds},
        {"buffer_sha1", 40.0, "hashes every byte of the range: the largest buffer's 2 GiB, about 19 s", PlainLongestTextSeconds},
        {"buffer_crc32", 40.0, "sums every byte of the range: the largest buffer's 2 GiB", PlainLongestTextSeconds},
        {"buffer_compress", 40.0, "compresses every byte of the range: the largest buffer's 2 GiB, about 9 s", PlainLongestTextSeconds},
        {"surface_save", 60.0, "encodes every pixel as PNG: the largest surface's 16384 x 16384 (1 GiB), about 25 s", PlainLongestTextSeconds},
        {"surface_copy", 40.0, "the software GL driver copies every pixel on the calling thread: the largest surface, about 20 s", PlainLongestTextSeconds},
        {"surface_set_target", 30.0, "the software GL driver readies the whole target on the calling thread: the largest surface, about 12 s", PlainLongestTextSeconds},
        {"surface_copy_part", 4.0, "the software GL driver copies the part's pixels on the calling thread: the largest surface whole, about 1.7 s", PlainLongestTextSeconds},
        {"surface_getpixel", 8.0, "waits for the surface's queued draws, which the software GL driver draws on the calling thread (the sweep's largest surface: about 3.7 s)"},
        {"surface_getpixel_ext", 8.0, "waits for the surface's queued draws, which the software GL driver draws on the calling thread (the sweep's largest surface: about 3.7 s)"},
        {"draw_text", 2.0, "lays out and draws each character (a 1 MB text: about 0.35 s)"},
        {"draw_text_colour", 2.0, "lays out and draws each character (a 1 MB text: about 0.35 s)"},
        {"draw_text_color", 2.0, "lays out and draws each character (a 1 MB text: about 0.35 s)"},
        {"draw_text_transformed", 2.0, "lays out and draws each character (a 1 MB text: about 0.35 s)"},
        {"draw_text_transformed_colour", 2.0, "lays out and draws each character (a 1 MB text: about 0.35 s)"},
        {"draw_text_transformed_color", 2.0, "lays out and draws each character (a 1 MB text: about 0.35 s)"},
    };
    return bounds;
}

// Builds the things that rows refer to but no table can hold. The order matters: the long text,
// then the destroyed handles in the order of their names, then the struct and method, and last the
// lists of what exists. `self` is used for every call, including those PutBack makes from the
// destructor, so the instance must outlive the sweep.
BuiltinSweep::BuiltinSweep(CInstance* self, double slowdown) : self_(self), slowdown_(slowdown)
{
    // 2^20 letters, made once and copied for each argument that asks for them.
    bigText_ = Text(std::string(1 << 20, 'w'));
    // Makes a thing, destroys it and keeps its handle for the table. The destroyer gets a copy
    // because CallNamed frees its arguments, while the handle itself must stay readable for the
    // rest of the sweep.
    const auto destroyedHandle = [&](const char* name, const char* make, std::vector<RValue> args, const char* destroy) {
        const RValue handle = CallNamed(make, std::move(args), self_);
        RValue copy = handle;
        RValueCopy(&copy, &handle);
        RValue gone = CallNamed(destroy, {copy}, self_);
        RValueFree(&gone);
        destroyed_.emplace_back(name, handle);
    };
    destroyedHandle(kDestroyedNames[0], "ds_list_create", {}, "ds_list_destroy");
    destroyedHandle(kDestroyedNames[1], "ds_map_create", {}, "ds_map_destroy");
    destroyedHandle(kDestroyedNames[2], "ds_grid_create", {RValue_Real(2), RValue_Real(2)}, "ds_grid_destroy");
    destroyedHandle(kDestroyedNames[3], "surface_create", {RValue_Real(4), RValue_Real(4)}, "surface_free");
    destroyedHandle(kDestroyedNames[4], "buffer_create", {RValue_Real(16), RValue_Real(1), RValue_Real(1)}, "buffer_delete");
    RValue instance = CallNamed("instance_create_depth", {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0)}, self_);
    RValue copy = instance;
    RValueCopy(&copy, &instance);
    RValue gone = CallNamed("instance_destroy", {copy}, self_);
    RValueFree(&gone);
    // The maker may answer with a plain number or with a reference whose low 32 bits are the id.
    // The one destroyed instance then fills two rows, its id as a number and its id as a
    // reference.
    const int32_t id = RValueKind(&instance) == ValueKind_Number ? int32_t(instance.real) : int32_t(instance.i64 & 0xFFFFFFFF);
    destroyed_.emplace_back(kDestroyedNames[5], RValue_Real(id));
    destroyed_.emplace_back(kDestroyedNames[6], RValue_InstanceRef(id));
    RValueFree(&instance);
    // The structs and methods the rows hand out are members of the instance, so the collector
    // keeps them.
    RValue object = Undefined();
    Struct_Create(&object);
    Struct_AddReal(&object, "a", 1);
    Struct_AddText(&object, "b", "text");
    RValueSet(self_->MemberByName("sweep_struct"), &object);
    // CallNamed frees `object`, so there is no RValueFree for it here and it must not be used
    // again; the member set above still holds the struct.
    RValue method = CallNamed("method", {object, RValue_Real(Builtin_FindIndex("string_length"))}, self_);
    RValueSet(self_->MemberByName("sweep_method"), &method);
    RValueFree(&method);
    // Taken last, so anything the constructor itself left behind counts as already there and
    // PutBack leaves it alone.
    firstInstances_ = InstanceIdMap_Instances();
    firstBuffers_ = BuffersInUse();
    firstParticleSystems_ = Existing(ParticleSystems_Slots(), ParticleSystem_Exists);
    firstParticleTypes_ = Existing(ParticleTypes_Slots(), ParticleType_Exists);
}

// PutBack calls builtins on self_, so the sweep has to be destroyed while the instance and the
// runner are still up.
BuiltinSweep::~BuiltinSweep()
{
    RValueFree(&bigText_);
    PutBack();
}

// 25 plain rows, 7 built ones and 7 destroyed handles make 39. Valid rows are 0 to 38.
int32_t BuiltinSweep::HostileCount() { return int32_t(PlainRows().size()) + Row_BuiltCount + kDestroyedCount; }

// Reads a row number in the same steps as MakeValue, and the two must stay in step. Row 26 less
// the 25 plain rows is 1, the 1 MB text; row 33 leaves 8, and less the 7 built rows that is 1, the
// destroyed ds_map.
std::string_view BuiltinSweep::HostileName(int32_t row)
{
    // Asked before the test for negative rows, which would otherwise name it ordinary if its
    // number is negative.
    if (row == kSweepHandle) return "the handle";
    if (row < 0) return "ordinary";
    if (row < int32_t(PlainRows().size())) return PlainRows()[row].name;
    row -= int32_t(PlainRows().size());
    if (row < Row_BuiltCount) return kBuiltRowNames[row];
    return kDestroyedNames[row - Row_BuiltCount];
}

// Writes the value of a row number, and the caller frees it. A negative choice gives the ordinary
// number, ordinary_, which SweepFamilies sets to 0. The old content of `out` is overwritten and
// not released, so it must not own anything.
void BuiltinSweep::MakeValue(int32_t choice, RValue* out)
{
    *out = Undefined();
    if (choice < 0) {
        *out = RValue_Real(ordinary_);
        return;
    }
    if (choice < int32_t(PlainRows().size())) {
        *out = PlainRows()[choice].value;
        return;
    }
    choice -= int32_t(PlainRows().size());
    switch (choice) {
    case Row_EmptyText: RValueSetStringBytes(out, "", 0); return;
    case Row_BigText:
        *out = bigText_;
        // Gives the copied words a hold of their own on the text, so that freeing the argument
        // after a call leaves bigText_ usable for the next one.
        RValueCopy(out, &bigText_);
        return;
    // The literal is split before the letter a because a hex escape takes in every hex digit that
    // follows; without the break the a would become part of the escape.
    case Row_InvalidUtf8: *out = Text("\xff\xfe\xc0\x80" "a\xed\xa0\x80\xf4\x90\x80\x80z\xe2\x82"); return;
    case Row_EmptyArray: CreateArray(out, 0); return;
    case Row_NestedArray: {
        // Built from the inside out, with each local freed once it has been appended. `empty` is
        // pushed first while it is still undefined and only then made into an array of length 0,
        // so the outer array receives both.
        RValue inner = Undefined(), innermost = Undefined(), empty = Undefined();
        CreateArray(&innermost, 1, 1.0);
        CreateArray(&inner, 0);
        ArrayAppend(&inner, &innermost);
        CreateMixedArray(out, 1, 0.0, "x");
        Array_PushValue(out->array, &empty);
        RValueFree(&empty);
        CreateArray(&empty, 0);
        ArrayAppend(out, &inner);
        ArrayAppend(out, &empty);
        RValueFree(&innermost);
        RValueFree(&inner);
        RValueFree(&empty);
        return;
    }
    // The struct and the method come from the instance's members, so a builtin that changes the
    // struct in one call leaves it changed for the calls after it.
    case Row_Struct: RValueSet(out, self_->MemberByName("sweep_struct")); return;
    case Row_Method: RValueSet(out, self_->MemberByName("sweep_method")); return;
    default: break;
    }
    choice -= Row_BuiltCount;
    // A number past the last destroyed handle leaves the undefined value set at the start.
    if (choice < int32_t(destroyed_.size())) *out = destroyed_[choice].second;
}

// Gives indices into the builtin table. SweepArguments and SweepRandom do not look at the
// exclusions themselves, so a caller must take its indices from here to keep those builtins from
// running.
std::vector<int32_t> BuiltinSweep::SweptBuiltins()
{
    std::vector<int32_t> swept;
    for (int32_t index = 0; index < Function_Count(); ++index) {
        const std::string_view name = BuiltinFunctions.entries[index].name;
        const auto& excluded = BuiltinSweep_Exclusions();
        if (std::none_of(excluded.begin(), excluded.end(), [&](const SweepExclusion& e) { return e.name == name; }))
            swept.push_back(index);
    }
    return swept;
}

// A negative declared count marks a builtin without a fixed number of arguments, and
// kAnyCountSwept takes its place. Callers add to this or size their patterns by it, so it must not
// be negative.
int32_t BuiltinSweep::LargestCount(int32_t index)
{
    const int32_t count = BuiltinFunctions.entries[index].argumentCount;
    return count < 0 ? kAnyCountSwept : count;
}

// The slowdown scales listed and unlisted builtins alike. At a slowdown of 1 an unlisted builtin
// gets 0.25 s and string_repeat 8 s; at 4 they get 1 s and 32 s.
double BuiltinSweep::BoundOf(std::string_view name) const
{
    for (const SweepBound& bound : BuiltinSweep_Bounds())
        if (bound.name == name) return slowdown_ * std::max(bound.seconds, kReleaseSecondsPerCall);
    return slowdown_ * kReleaseSecondsPerCall;
}

// Runs the measuring function afresh each time, which means writing 2 GB, so it should be asked
// only about a call already over its fixed bound. If the plain work takes 5 s here, the answer is
// 4 x 5 = 20 s, and a 3 s ds_grid_clear over its 2 s bound is no finding. The 0 for a builtin
// without such a function never excuses a call.
double BuiltinSweep::MachineBoundOf(std::string_view name)
{
    for (const SweepBound& bound : BuiltinSweep_Bounds())
        if (bound.name == name && bound.machineSeconds != nullptr) return kGoalPerBound * bound.machineSeconds();
    return 0;
}

// Only the first position prints the handle's actual value. The same handle further on reads as
// "the handle", so a line can look like ds_list_insert(3, the handle, 2^31).
std::string BuiltinSweep::Describe(int32_t index, std::span<const int32_t> choices, const RValue* first) const
{
    std::string text = std::string(BuiltinFunctions.entries[index].name) + "(";
    for (size_t i = 0; i < choices.size(); ++i) {
        if (i != 0) text += ", ";
        text += i == 0 && first != nullptr ? ValueText(*first) : std::string(HostileName(choices[i]));
    }
    return text + ")";
}

// Builds the arguments from row numbers, makes the call and frees them. When `first` is given it
// fills position 0 whatever choices[0] says, and also every position marked kSweepHandle. Without
// it each position comes from MakeValue.
void BuiltinSweep::Call(int32_t index, std::span<const int32_t> choices, const RValue* first)
{
    const int32_t argc = int32_t(choices.size());
    std::vector<RValue> args(choices.size());
    for (int32_t i = 0; i < argc; ++i) {
        if (first != nullptr && (i == 0 || choices[i] == kSweepHandle)) {
            // Each use of the handle is a copy, so the loop that frees the arguments does not take
            // the caller's handle with it.
            args[i] = *first;
            RValueCopy(&args[i], first);
        } else {
            MakeValue(choices[i], &args[i]);
        }
    }
    CallWith(index, args, Describe(index, choices, first));
    for (RValue& value : args) RValueFree(&value);
}

// Makes and judges one call; the arguments stay the caller's. beforeCall hears the description
// first, so that a call which brings the process down has already been named. A call can add two
// findings, one for a native exception and one for its time.
void BuiltinSweep::CallWith(int32_t index, const std::vector<RValue>& args, const std::string& described)
{
    if (beforeCall != nullptr) beforeCall(described);
    const double bound = BoundOf(BuiltinFunctions.entries[index].name);
    std::string nativeError;
    double spent = TimedCall(index, args, &nativeError);
    ++calls;
    // The table is sized on first use, when the builtins are registered, and is indexed like the
    // builtin table.
    if (secondsByBuiltin.size() <= size_t(index)) secondsByBuiltin.resize(size_t(Function_Count()));
    // The total and the slowest call take the first run's time. A second run below counts neither
    // here nor in `calls`, so both numbers describe the calls the sweep chose.
    secondsByBuiltin[size_t(index)] += spent;
    slowestCall = std::max(slowestCall, spent);
    // The bound is a quarter of the goal so that a slower machine still meets it; a call over it
    // but within the goal is timed once more, since the kernel can charge a thread a stall of its
    // own (reclaiming memory for a page the call touches) that the builtin does not cause.
    if (spent > bound && spent <= kGoalPerBound * bound)
        spent = std::min(spent, TimedCall(index, args, &nativeError));
    // Both runs write to the same string, so an exception from either is reported, and only once.
    if (!nativeError.empty()) findings.push_back({described, "a native exception: " + nativeError});
    // The order of the two tests matters, since MachineBoundOf may write 2 GB to get its answer
    // and is reached only by a call already over its bound. For an unlisted builtin at a slowdown
    // of 1, 0.3 s is timed again and is a finding if it still exceeds 0.25 s, while 1.2 s is past
    // the 1 s goal and is judged on the first run.
    if (spent > bound && spent > MachineBoundOf(BuiltinFunctions.entries[index].name)) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f s of CPU", spent);
        findings.push_back({described, seconds});
    }
}

double BuiltinSweep::TimedCall(int32_t index, const std::vector<RValue>& args, std::string* nativeError)
{
    // The builtin gets its own copy of the words, as from compiled code, in a block of exactly
    // argc values: a read past its arguments is a sanitizer report, not a read of a stale value.
    const size_t argc = args.size();
    // With no arguments this is an array of length 0, so that reading even the first argument is a
    // read out of bounds.
    const std::unique_ptr<RValue[]> passed(new RValue[argc]);
    // Copies the words without taking a hold on what they refer to, so `passed` is never freed
    // value by value; `args` must stay alive until the call returns.
    for (size_t i = 0; i < argc; ++i) RValueCopyWords(&passed[i], &args[i]);
    RValue result = Undefined();
    // Started after the copying and stopped before the result is freed, so neither is charged to
    // the builtin. The handling of a thrown error does fall inside the measured time.
    const double start = ThreadSeconds();
    {
        const ScriptStateAtTry state;
        try {
            const CompiledTryScope scope;
            CallBuiltinWithArguments(self_, self_, &result, index, int32_t(argc), passed.get());
        } catch (KWVSLException& exception) {
            // The catcher owns the thrown value, as a compiled catch takes it into its variable.
            state.Restore();
            RValueFree(&exception.value);
        } catch (const std::exception& error) {
            // A native exception is not passed on. Its message goes to CallWith, which makes a
            // finding of it, and the sweep carries on with the next call.
            state.Restore();
            *nativeError = error.what();
        }
    }
    const double spent = ThreadSeconds() - start;
    RValueFree(&result);
    return spent;
}

// Makes one call from given row numbers without a handle, so a call can be repeated by itself.
void BuiltinSweep::CallChosen(int32_t index, std::span<const int32_t> choices) { Call(index, choices, nullptr); }

// Puts one hostile value at a time among ordinary ones, for every count from none to two past the
// declared number. A builtin of 2 arguments is called with 0 to 4 of them; a count of c costs 1 +
// 39c calls, so that makes 5 + 39 x 10 = 395 calls.
void BuiltinSweep::SweepArguments(int32_t index)
{
    const int32_t largest = LargestCount(index) + 2;
    for (int32_t count = 0; count <= largest; ++count) {
        std::vector<int32_t> choices(size_t(count), kSweepOrdinary);
        Call(index, choices, nullptr);
        for (int32_t position = 0; position < count; ++position) {
            for (int32_t row = 0; row < HostileCount(); ++row) {
                choices[position] = row;
                Call(index, choices, nullptr);
            }
            // Put back to ordinary before moving on, so that the next position is again the only
            // hostile one.
            choices[position] = kSweepOrdinary;
        }
    }
}

// Mixes several hostile values in one call, which SweepArguments does not do. The generator is
// made anew from the seed, so the same index, seed and count choose the same calls again.
void BuiltinSweep::SweepRandom(int32_t index, uint64_t seed, int32_t count)
{
    std::mt19937_64 random(seed);
    const int32_t largest = LargestCount(index) + 2;
    for (int32_t call = 0; call < count; ++call) {
        std::vector<int32_t> choices(size_t(random() % uint64_t(largest + 1)));
        // With 39 rows the remainder is 0 to 39 and the choice -1 to 38, where -1 is an ordinary
        // value. Plain remainders are used, whose results do not depend on the standard library as
        // those of its distributions do.
        for (int32_t& choice : choices) choice = int32_t(random() % uint64_t(HostileCount() + 1)) - 1;
        Call(index, choices, nullptr);
    }
}

// Removes what the calls made since the constructor ran and clears the state they left set. It
// works by difference from the first lists, so it does not bring back something that was there
// before and that a call destroyed. The destructor runs it as well, so it must bear being called
// repeatedly.
void BuiltinSweep::PutBack()
{
    RValue activated = CallNamed("instance_activate_all", {}, self_);
    RValueFree(&activated);
    for (CInstance* instance : InstanceIdMap_Instances()) {
        if (std::find(firstInstances_.begin(), firstInstances_.end(), instance) != firstInstances_.end()) continue;
        // Without a current room the instances made since are left where they are.
        if (CurrentRoom != nullptr) CurrentRoom->RemoveInstance(instance, true);
    }
    Ds_DestroyAll();
    // A queued load holds the file's bytes in a buffer of its own.
    GameLoad_ClearQueue();
    Gif_FreeAll();
    // BuffersInUse returns a finished list, so freeing buffers in the loop does not change what is
    // walked.
    for (int32_t index : BuffersInUse())
        if (std::find(firstBuffers_.begin(), firstBuffers_.end(), index) == firstBuffers_.end()) Buffer_Free(index);
    // A system holds up to its cap of particles, which every later step walks.
    DestroyMadeSince(firstParticleSystems_, ParticleSystems_Slots(), ParticleSystem_Exists, ParticleSystem_Destroy);
    DestroyMadeSince(firstParticleTypes_, ParticleTypes_Slots(), ParticleType_Exists, ParticleType_Destroy);
    // The handler of uncaught errors stays rooted until it is replaced, as a game keeps it.
    RValue handler = CallNamed("exception_unhandled_handler", {Undefined()}, self_);
    RValueFree(&handler);
    // A rollback session, with the last event's parameter it roots, is left and reset as the
    // runner's next tick resets it.
    if (Rollback_Backend() != nullptr) {
        RValue left = CallNamed("rollback_leave_game", {}, self_);
        RValueFree(&left);
        TickContext* tick = Run_GetTickContext();
        if (tick->override != nullptr) tick->override(tick);
    }
    // A script error in one of the calls may have raised these flags, and left up they would be
    // taken for an error in whatever runs next.
    ScriptErrors.occurred = false;
    ScriptErrors.aborting = false;
}

namespace {

// The rows a family's builtin takes beside its handle: the sizes and indices that break loops and
// spans, texts and undefined.
constexpr const char* kFamilyRowNames[] = {"0", "-1", "2^31", "-2^31", "2^31-1", "-(2^31+1)", "2^53", "1e308", "NaN", "inf", "-inf", "undefined"};

// Turns a row's name into its number, so that the family lists need not know the table's order:
// "2^31-1" is 6 and "1 MB text" is 26. An unknown name gives the ordinary choice and no error.
int32_t RowNamed(std::string_view name)
{
    for (int32_t row = 0; row < BuiltinSweep::HostileCount(); ++row)
        if (BuiltinSweep::HostileName(row) == name) return row;
    return kSweepOrdinary;
}

// A container's text form with its words changed: each 8-digit word of the first 48 digits in
// turn made a hostile count, and the text cut in half.
std::vector<std::string> TextVariants(const std::string& text)
{
    // Five variants come first: the text itself, its first half, the empty text and two short
    // ones. A text of 48 digits or more has 6 words changed in 4 ways each, 29 variants in all;
    // one of 12 digits has a single whole word and gives 9. An empty text gives just the five.
    std::vector<std::string> variants = {text, text.substr(0, text.size() / 2), "", "00", "zz"};
    // Written as at + 8 <= size and not as a subtraction, which would wrap round for a text
    // shorter than 8 digits.
    for (size_t at = 0; at + 8 <= std::min<size_t>(text.size(), 48); at += 8) {
        for (const char* word : {"FFFFFF7F", "00000080", "FFFFFFFF", "00000000"}) {
            // Starts again from the unchanged text, so that each variant differs from it in one
            // word.
            std::string changed = text;
            changed.replace(at, 8, word);
            variants.push_back(changed);
        }
    }
    return variants;
}

}  // namespace

// A group of builtins found by the start of their names, so one newly registered under the prefix
// joins the sweep by itself. Those that make the thing or take no handle are listed in `own`.
struct BuiltinSweep::Family {
    std::string_view prefix;
    // Builtins of the prefix the family calls itself, never with the made handle.
    std::vector<std::string_view> own;
    const char* destroy;  // null for values the collector frees
};

// Calls each builtin of the family with `handle` first and one hostile row at a time after it,
// then destroys the thing, so the caller must not use the handle again. All the builtins work on
// the same thing, each meeting it as the earlier calls left it. A builtin of 2 arguments gets
// counts 1 to 4, which with 12 rows and the handle itself makes 4 + 13 x 6 = 82 calls.
void BuiltinSweep::SweepFamily(const Family& family, const RValue& handle, std::string_view made)
{
    std::vector<int32_t> rows;
    for (const char* name : kFamilyRowNames) rows.push_back(RowNamed(name));
    rows.push_back(kSweepHandle);
    for (int32_t index = 0; index < Function_Count(); ++index) {
        const std::string_view name = BuiltinFunctions.entries[index].name;
        // The destroyer is left out of the loop because the builtins after it would find only a
        // dead handle; it runs once at the end.
        if (!name.starts_with(family.prefix) || (family.destroy != nullptr && name == family.destroy)) continue;
        if (std::find(family.own.begin(), family.own.end(), name) != family.own.end()) continue;
        // Tells how the thing was made before each builtin's calls, as the calls' own descriptions
        // show only the handle's number.
        if (beforeCall != nullptr) beforeCall(std::string(made));
        const int32_t largest = LargestCount(index) + 2;
        // Counts start at 1 because the handle always takes the first place, and for the same
        // reason the positions varied below start at 1.
        for (int32_t count = 1; count <= largest; ++count) {
            std::vector<int32_t> choices(size_t(count), kSweepOrdinary);
            Call(index, choices, &handle);
            for (int32_t position = 1; position < count; ++position) {
                for (int32_t row : rows) {
                    choices[position] = row;
                    Call(index, choices, &handle);
                }
                choices[position] = kSweepOrdinary;
            }
        }
    }
    if (family.destroy == nullptr) return;
    RValue copy = handle;
    RValueCopy(&copy, &handle);
    RValue gone = CallNamed(family.destroy, {copy}, self_);
    RValueFree(&gone);
}

namespace {

// Pairs of sides chosen to go wrong in different ways: one side zero or negative beside a huge
// one, sides past int32, and sides that are each fine alone. 65536 x 65536 is 2^32, which a 32-bit
// product would turn into 0.
const std::vector<std::pair<double, double>> kHostileSides = {
        {0, 0}, {-1, 2}, {2, -1}, {1, 1}, {3, 2}, {0, kTwo31 - 1}, {kTwo31 - 1, 0}, {kTwo31 - 1, -1}, {-kTwo31, 2},
        {2, -kTwo31}, {kTwo31, 2}, {2, kTwo31 + 1}, {1e308, 1}, {std::nan(""), std::nan("")}, {1, INFINITY}, {65536, 65536}};

// Names the thing in descriptions, for example "ds_grid_create 2147483647 x -1". snprintf cuts a
// text that would not fit the array.
std::string Made(const char* how, double a, double b)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s %.17g x %.17g", how, a, b);
    return text;
}

}  // namespace

// Runs one kind of family sweep. The largest kinds share SweepLargest, which picks its families by
// the same kind.
void BuiltinSweep::SweepFamilies(SweepFamilyKind kind)
{
    // Ordinary arguments become 0, the first index or coordinate, so that a call with otherwise
    // ordinary arguments reaches inside the thing. The value stays 0 for calls made after the
    // family sweep too.
    ordinary_ = 0;
    switch (kind) {
    case SweepFamilyKind::Grids: SweepGrids(); break;
    case SweepFamilyKind::Containers: SweepContainers(); break;
    case SweepFamilyKind::Buffers: SweepBuffers(); break;
    case SweepFamilyKind::Surfaces: SweepSurfaces(); break;
    case SweepFamilyKind::Assets: SweepAssets(); break;
    case SweepFamilyKind::LargestGrid:
    case SweepFamilyKind::LargestListAndMap:
    case SweepFamilyKind::LargestPriorityAndArray:
    case SweepFamilyKind::LargestBuffer:
    case SweepFamilyKind::LargestSurface: SweepLargest(kind); break;
    case SweepFamilyKind::Multiplying: SweepMultiplying(); break;
    }
}

// Takes each pair of sides twice, once as the size of a new grid and once as the new size of a 2 x
// 2 grid, since the two reach their size by different builtins. What the maker answers is swept
// without a check, so a refused size still has its answer passed to the family's builtins.
void BuiltinSweep::SweepGrids()
{
    const Family grids{"ds_grid_", {"ds_grid_create"}, "ds_grid_destroy"};
    for (const auto& [w, h] : kHostileSides) {
        const RValue grid = CallNamed("ds_grid_create", {RValue_Real(w), RValue_Real(h)}, self_);
        SweepFamily(grids, grid, Made("ds_grid_create", w, h));
        const RValue resized = CallNamed("ds_grid_create", {RValue_Real(2), RValue_Real(2)}, self_);
        RValue ignored = CallNamed("ds_grid_resize", {resized, RValue_Real(w), RValue_Real(h)}, self_);
        RValueFree(&ignored);
        SweepFamily(grids, resized, Made("ds_grid_resize", w, h));
    }
    for (const char* text : {"5B0200000000008001000000", "5B020000FFFFFF7F00000000", "5B020000FFFFFF7FFFFFFFFF",
                             "5B02000000000000FFFFFF7F", "5B0200000200000002000000", "5B02", ""}) {
        // A fresh 1 x 1 grid for each text, so whatever one read leaves behind does not reach the
        // next; SweepFamily destroys it afterwards.
        const RValue grid = CallNamed("ds_grid_create", {RValue_Real(1), RValue_Real(1)}, self_);
        RValue ignored = CallNamed("ds_grid_read", {grid, Text(text)}, self_);
        RValueFree(&ignored);
        SweepFamily(grids, grid, std::string("ds_grid_read \"") + text + "\"");
    }
}

void BuiltinSweep::SweepContainers()
{
    // The other containers: made empty, filled and read back from their written texts with
    // hostile counts.
    struct Container {
        Family family;
        // The builtin that puts entries in; create, write and read are named by joining the
        // family's prefix with those words, but adding has a different name from container to
        // container.
        const char* add;
    };
    const Container containers[] = {
        {{"ds_list_", {"ds_list_create"}, "ds_list_destroy"}, "ds_list_add"},
        {{"ds_map_", {"ds_map_create", "ds_map_secure_load", "ds_map_secure_load_buffer"}, "ds_map_destroy"}, "ds_map_add"},
        {{"ds_stack_", {"ds_stack_create"}, "ds_stack_destroy"}, "ds_stack_push"},
        {{"ds_queue_", {"ds_queue_create"}, "ds_queue_destroy"}, "ds_queue_enqueue"},
        {{"ds_priority_", {"ds_priority_create"}, "ds_priority_destroy"}, "ds_priority_add"},
    };
    for (const Container& container : containers) {
        const std::string create = std::string(container.family.prefix) + "create";
        const std::string write = std::string(container.family.prefix) + "write";
        const std::string read = std::string(container.family.prefix) + "read";
        SweepFamily(container.family, CallNamed(create.c_str(), {}, self_), create);
        const RValue full = CallNamed(create.c_str(), {}, self_);
        // The same four arguments go to every container's add. The numbers include -0, which
        // equals 0 but has other bits, and NaN, which does not equal itself.
        for (double n : {1.0, -0.0, std::nan("")}) {
            RValue added = CallNamed(container.add, {full, RValue_Real(n), Text("v"), RValue_Real(n)}, self_);
            RValueFree(&added);
        }
        // The text has to be taken before `full` is swept, because the sweep changes the container
        // and destroys it at the end.
        RValue written = CallNamed(write.c_str(), {full}, self_);
        // If the write answered with something other than a text, the variants are made from an
        // empty one, so the read is still tried.
        const std::string text = RValueKind(&written) == ValueKind_String ? RValueStringText(&written) : "";
        RValueFree(&written);
        SweepFamily(container.family, full, create + " filled");
        for (const std::string& variant : TextVariants(text)) {
            const RValue target = CallNamed(create.c_str(), {}, self_);
            RValue ignored = CallNamed(read.c_str(), {target, Text(variant)}, self_);
            RValueFree(&ignored);
            // The description keeps at most the first 64 characters, so variants that differ
            // further on look the same in it.
            SweepFamily(container.family, target, read + " \"" + variant.substr(0, 64) + "\"");
        }
    }
}

void BuiltinSweep::SweepBuffers()
{
    const Family buffers{"buffer_", {"buffer_create", "buffer_create_from_vertex_buffer", "buffer_create_from_vertex_buffer_ext", "buffer_load", "buffer_load_partial", "buffer_load_async", "buffer_load_ext", "buffer_exists"}, "buffer_delete"};
    // Every kind at each size, and the alignments at one small size.
    std::vector<std::array<double, 3>> made;
    // 8 sizes in 6 kinds make 48 buffers, and the 5 alignments below bring the list to 53.
    for (double size : {0.0, 1.0, 7.0, -1.0, kTwo31 - 1, kTwo31, 1e308, double(std::nan(""))})
        for (double kind : {0.0, 1.0, 2.0, 3.0, 4.0, -1.0}) made.push_back({size, kind, 1.0});
    for (double alignment : {0.0, -1.0, 3.0, 1024.0, kTwo31}) made.push_back({7.0, 1.0, alignment});
    for (const auto& [size, kind, alignment] : made) {
        const RValue buffer = CallNamed("buffer_create", {RValue_Real(size), RValue_Real(kind), RValue_Real(alignment)}, self_);
        // A size, kind or alignment that was refused leaves no buffer, and there is nothing to
        // sweep. The calls below need a handle that is a number and not negative.
        if (RValueKind(&buffer) != ValueKind_Number || buffer.real < 0) continue;
        char text[96];
        std::snprintf(text, sizeof text, "buffer_create %.17g %g %g", size, kind, alignment);
        SweepFamily(buffers, buffer, text);
    }
}

void BuiltinSweep::SweepSurfaces()
{
    const Family surfaces{"surface_", {"surface_create", "surface_create_ext"}, "surface_free"};
    for (const auto& [w, h] : kHostileSides) {
        // A side the device takes, but a picture of gigabytes.
        if (w < kTwo31 && h < kTwo31 && w * h > 4096.0 * 4096.0) continue;
        // Of the pairs only 65536 x 65536 is left out above, as its 2^32 pixels exceed the limit
        // of 2^24. NaN and the sides from 2^31 up fail the comparisons and still reach the maker,
        // which has to answer for them.
        const RValue surface = CallNamed("surface_create", {RValue_Real(w), RValue_Real(h)}, self_);
        SweepFamily(surfaces, surface, Made("surface_create", w, h));
        // surface_set_target belongs to the family, so a sweep can end with a target still set.
        // The reset keeps it from carrying over to the next surface.
        RValue reset = CallNamed("surface_reset_target", {}, self_);
        RValueFree(&reset);
    }
}

void BuiltinSweep::SweepAssets()
{
    // Each asset made by its maker with hostile sizes among ordinary arguments; `size` marks the
    // arguments that take the hostile sides.
    struct Made {
        Family family;
        const char* maker;
        std::vector<double> arguments;
        // Positions in `arguments` that receive a pair's first and second number. With one
        // position the second number goes unused, and with none the maker is called once with its
        // arguments as they stand.
        std::vector<int32_t> sides;
    };
    RValue layer = CallNamed("layer_create", {RValue_Real(0), Text("sweep")}, self_);
    // Without a numeric layer the tilemap maker gets -1 as its layer, and the check on its answer
    // below decides whether there is anything to sweep.
    const double layerId = RValueKind(&layer) == ValueKind_Number ? layer.real : -1;
    RValueFree(&layer);
    // mp_grid_create appears twice so that its third and fourth arguments take the hostile pair in
    // one round and its last two in the other, with the remaining ones ordinary each time.
    const Made assets[] = {
        {{"mp_grid_", {"mp_grid_create"}, "mp_grid_destroy"}, "mp_grid_create", {0, 0, 2, 2, 16, 16}, {2, 3}},
        {{"mp_grid_", {"mp_grid_create"}, "mp_grid_destroy"}, "mp_grid_create", {0, 0, 2, 2, 16, 16}, {4, 5}},
        {{"vertex_", {"vertex_create_buffer", "vertex_create_buffer_ext", "vertex_create_buffer_from_buffer",
                      "vertex_create_buffer_from_buffer_ext"}, "vertex_delete_buffer"},
         "vertex_create_buffer_ext", {16}, {0}},
        {{"tilemap_", {}, "layer_tilemap_destroy"}, "layer_tilemap_create", {layerId, 0, 0, 0, 4, 4}, {4, 5}},
        {{"camera_", {"camera_create", "camera_create_view"}, "camera_destroy"}, "camera_create_view", {0, 0, 64, 64}, {2, 3}},
        {{"path_", {"path_add"}, "path_delete"}, "path_add", {}, {}},
        {{"part_system_", {"part_system_create", "part_system_create_layer"}, "part_system_destroy"}, "part_system_create", {}, {}},
        {{"part_type_", {"part_type_create"}, "part_type_destroy"}, "part_type_create", {}, {}},
    };
    for (const Made& asset : assets) {
        std::vector<std::pair<double, double>> sides = kHostileSides;
        // A maker without hostile sides needs only one round. The pair of ones here goes nowhere
        // but into the description.
        if (asset.sides.empty()) sides = {{1, 1}};
        for (const auto& [w, h] : sides) {
            std::vector<double> arguments = asset.arguments;
            // For the camera the pair {3, 2} turns {0, 0, 64, 64} into {0, 0, 3, 2}. The arguments
            // are copied afresh for each pair, so nothing is left over from the one before.
            if (!asset.sides.empty()) arguments[size_t(asset.sides[0])] = w;
            if (asset.sides.size() > 1) arguments[size_t(asset.sides[1])] = h;
            std::vector<RValue> values;
            for (double argument : arguments) values.push_back(RValue_Real(argument));
            const RValue handle = CallNamed(asset.maker, values, self_);
            // A maker that refuses its arguments gives no handle, and that pair is passed over.
            if (RValueKind(&handle) != ValueKind_Number || handle.real < 0) continue;
            // The leading :: is needed because the local struct Made hides the function of the
            // same name.
            SweepFamily(asset.family, handle, ::Made(asset.maker, w, h));
        }
    }
    // Arrays of hostile lengths (the collector keeps each as the instance's member meanwhile).
    const Family arrays{"array_", {"array_create", "array_create_ext"}, nullptr};
    for (double length : {0.0, 1.0, 3.0, -1.0, 1e308, double(std::nan("")), kTwo31 - 1}) {
        RValue array = CallNamed("array_create", {RValue_Real(length), RValue_Real(0)}, self_);
        if (RValueKind(&array) != ValueKind_Array) {
            RValueFree(&array);
            continue;
        }
        // The member takes over from the last length's array, which loses its holder here. The
        // family has no destroyer, so SweepFamily leaves the array alone and this loop frees its
        // own hold.
        RValueSet(self_->MemberByName("sweep_array"), &array);
        SweepFamily(arrays, array, ::Made("array_create", length, 0));
        RValueFree(&array);
    }
    // Setting the member to undefined lets go of the last array, so it does not stay held after
    // the sweep.
    RValue cleared = Undefined();
    RValueSet(self_->MemberByName("sweep_array"), &cleared);
    SweepSprites();
}

void BuiltinSweep::SweepSprites()
{
    // Sprites read from a small surface at hostile sides. Each read that gave a frame is merged
    // into itself until the sprite bound refuses it, and given a frame more; a fresh read takes
    // every sprite builtin, itself among their arguments.
    const Family sprites{"sprite_", {"sprite_add", "sprite_create_from_surface"}, "sprite_delete"};
    const int32_t merge = Builtin_FindIndex("sprite_merge");
    const RValue surface = CallNamed("surface_create", {RValue_Real(16), RValue_Real(16)}, self_);
    // Makes a new sprite on each call, always from the same surface, which therefore stays alive
    // until the loop is over. The caller must see to the sprite's deletion.
    const auto read = [&](double w, double h) {
        return CallNamed("sprite_create_from_surface", {surface, RValue_Real(0), RValue_Real(0), RValue_Real(w),
            RValue_Real(h), RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0)}, self_);
    };
    // Three reads that give a frame (a pixel, a part, the whole surface) and the sides that break
    // the read.
    const std::pair<double, double> sides[] = {{1, 1}, {3, 2}, {16, 16}, {0, 0}, {-1, 2}, {kTwo31 - 1, 1}, {-kTwo31, 2},
                                               {std::nan(""), std::nan("")}, {65536, 65536}};
    for (const auto& [w, h] : sides) {
        const RValue full = read(w, h);
        if (RValueKind(&full) != ValueKind_Number || full.real < 0) continue;
        // The sprite is merged into itself, so its frames double: 14 merges take 1 frame to 2^14,
        // and the last two calls ask for more than the bound.
        const int32_t doublings = 16;  // from one frame, past the bound of 2^14 frames
        for (int32_t call = 0; call < doublings; ++call) {
            // Call puts the sprite itself in the first place whatever stands there, and
            // kSweepHandle puts it in the second.
            const int32_t choices[] = {kSweepOrdinary, kSweepHandle};
            Call(merge, choices, &full);
        }
        RValue added = CallNamed("sprite_add_from_surface", {full, surface, RValue_Real(0), RValue_Real(0), RValue_Real(1),
            RValue_Real(1), RValue_Real(0), RValue_Real(0)}, self_);
        RValueFree(&added);
        // This sprite never passes through SweepFamily, so it is deleted by hand. The fresh read
        // below is deleted by SweepFamily.
        RValue deleted = CallNamed("sprite_delete", {full}, self_);
        RValueFree(&deleted);
        SweepFamily(sprites, read(w, h), ::Made("sprite_create_from_surface", w, h));
    }
    RValue freed = CallNamed("surface_free", {surface}, self_);
    RValueFree(&freed);
}

// One thing to be swept at its largest size. `make` and `size` are functions because the thing is
// made only if its kind is asked for, and is made again whenever a call has made it smaller.
struct BuiltinSweep::Largest {
    SweepFamilyKind kind;
    Family family;
    // Must give a thing that is full and already written, since it runs outside the timed calls;
    // the caller owns the result.
    std::function<RValue()> make;
    // What the thing holds: cells, values, entries, bytes or pixels.
    std::function<double(const RValue&)> size;
    // What beforeCall is told ahead of each builtin's calls.
    std::string made;
};

namespace {

// The argument patterns a builtin of a family at its largest size takes beside the handle: all
// ordinary (0); from each position on, the largest int32 (whole regions, disks, ranges and
// counts); the 1 MB text last, after the largest int32 from the second position on (the value
// stored over the whole) and alone; the handle in each position, and in the second with the
// largest int32 from the third on (a whole copy onto itself).
std::vector<std::vector<int32_t>> LargestPatterns(int32_t count)
{
    // Position 0 is a placeholder, as Call puts the handle there. With o ordinary, L the largest
    // int32, T the text and H the handle, a count of 3 gives 8 patterns: ooo, oLL, oLT, oHo, ooL,
    // ooT, ooH and oHL. A count of 2 gives oo, oL, oT and oH, and a count of 1 or 0 just the
    // ordinary one.
    const int32_t largest = RowNamed("2^31-1"), text = RowNamed("1 MB text");
    // At least one place, so that a builtin which declares no arguments is still called with the
    // handle.
    const std::vector<int32_t> ordinary(size_t(std::max(count, 1)), kSweepOrdinary);
    std::vector<std::vector<int32_t>> patterns = {ordinary};
    for (int32_t from = 1; from < count; ++from) {
        std::vector<int32_t> spanning = ordinary;
        std::fill(spanning.begin() + from, spanning.end(), largest);
        patterns.push_back(spanning);
        // push_back has stored a copy, so changing the last place here does not alter the pattern
        // already in the list.
        spanning.back() = text;
        if (from == 1) patterns.push_back(spanning);
        // For from = 1 the pattern ending in the text was added just above, and with a count of 2
        // it would be the same as this one, hence the test for later positions.
        if (from == count - 1 && from > 1) {
            std::vector<int32_t> last = ordinary;
            last.back() = text;
            patterns.push_back(last);
        }
        std::vector<int32_t> handle = ordinary;
        handle[size_t(from)] = kSweepHandle;
        patterns.push_back(handle);
        if (from < 2) continue;
        // The fill overwrites the handle at `from`, which was the single change of the pattern
        // before. Putting it in the second place turns this into the whole copy of the thing onto
        // itself.
        std::fill(handle.begin() + from, handle.end(), largest);
        handle[1] = kSweepHandle;
        patterns.push_back(handle);
    }
    return patterns;
}

// Anything but a plain number becomes -1, which is neither a valid index nor a valid size.
double NumberOf(const RValue& value) { return RValueKind(&value) == ValueKind_Number ? value.real : -1; }

// Copying the words alone would leave two values sharing one hold. This gives the copy its own, as
// is needed for arguments to CallNamed, which frees them.
RValue Copied(const RValue& value)
{
    RValue copy = value;
    RValueCopy(&copy, &value);
    return copy;
}

}  // namespace

// Sweeps a family on one thing at its largest size, with the patterns of LargestPatterns in place
// of every row at every position, as each call can take seconds. Counts past the declared one are
// not tried here.
void BuiltinSweep::SweepAtLargest(const Largest& largest)
{
    RValue handle = largest.make();
    // The size to hold the thing to. A call that shrinks, empties or kills it brings the answer
    // below this, and the next call would then no longer work on a full thing.
    const double full = largest.size(handle);
    for (int32_t index = 0; index < Function_Count(); ++index) {
        const std::string_view name = BuiltinFunctions.entries[index].name;
        const Family& family = largest.family;
        if (!name.starts_with(family.prefix) || (family.destroy != nullptr && name == family.destroy)) continue;
        if (std::find(family.own.begin(), family.own.end(), name) != family.own.end()) continue;
        if (beforeCall != nullptr) beforeCall(largest.made);
        const std::vector<std::vector<int32_t>> patterns = LargestPatterns(LargestCount(index));
        const size_t share = size_t(std::max(largestShare, 1));
        for (size_t taken = 0; taken < patterns.size(); ++taken) {
            // Splits the patterns among runs while the plain one stays in each. With a share of 3,
            // builtin 7 leaves 1 and takes patterns 0, 2, 5 and 8; with a share of 1 nothing is
            // skipped.
            if (taken > 0 && (taken - 1) % share != size_t(index) % share) continue;
            const std::vector<int32_t>& pattern = patterns[taken];
            Call(index, pattern, &handle);
            // A thing that has grown is kept. A dead grid answers -1 for each side, which
            // multiplies to 1 and is still under the full size, so it is made again too.
            if (largest.size(handle) >= full) continue;
            // The old thing goes before the new one is made, so that two of the largest size are
            // not held at once. Arrays have no destroyer and are only let go.
            if (family.destroy != nullptr) {
                RValue gone = CallNamed(family.destroy, {Copied(handle)}, self_);
                RValueFree(&gone);
            }
            RValueFree(&handle);
            handle = largest.make();
        }
    }
    if (largest.family.destroy != nullptr) {
        RValue gone = CallNamed(largest.family.destroy, {Copied(handle)}, self_);
        RValueFree(&gone);
    }
    RValueFree(&handle);
}

namespace {

// The cap's count of values, the most cells a grid takes.
constexpr int64_t kLargestCount = kDsGridMaxCells;

// The cast is unchecked, so `kind` must be the one that belongs to Container. The handle has to be
// a plain number; any other value is looked up as -1. The makers below test the answer for null
// before they fill it.
template <typename Container>
Container* Found(int32_t kind, const RValue& handle)
{
    return static_cast<Container*>(DsTable_Find(kind, int32_t(NumberOf(handle))));
}

}  // namespace

// A build with a slowdown above 1 works on a sixteenth. From a cap of 2^26 that leaves 2^22
// values, and SweepLargest derives its other sizes from the same factor.
int64_t BuiltinSweep::LargestShrink() const { return slowdown_ > 1 ? 16 : 1; }

void BuiltinSweep::SweepLargest(SweepFamilyKind kind)
{
    const int64_t values = kLargestCount / LargestShrink();
    // Asks a builtin for a number about the thing, untimed and outside the findings. The handle is
    // copied because CallNamed frees what it is given.
    const auto answer = [this](const char* name, const RValue& handle) {
        RValue answered = CallNamed(name, {Copied(handle)}, self_);
        const double number = NumberOf(answered);
        RValueFree(&answered);
        return number;
    };
    // The square root of 2^26 is 8192 and of 2^22 is 2048. Both are whole because the shrink is a
    // square itself, so the grid has exactly `values` cells.
    const double side = std::sqrt(double(values));
    // A quarter of the side is a sixteenth of the pixels, the same shrink as for the other things.
    const double surfaceSide = LargestShrink() > 1 ? kSurfaceMaxSide / 4 : kSurfaceMaxSide;
    // Each is written whole once it is made, outside the timed calls: the first writer of a gigabyte
    // the system has only promised pays for its pages (a few seconds on a loaded machine), which is
    // no cost of the builtin that happens to write first. The containers are filled natively: a
    // script's adds would take minutes. The collector keeps
    // the array as the instance's member meanwhile. The shuffles' cost at the largest is in their
    // bounds; they are swept at the hostile sizes.
    const Largest families[] = {
        {SweepFamilyKind::LargestGrid,
         {"ds_grid_", {"ds_grid_create", "ds_grid_shuffle"}, "ds_grid_destroy"},
         [&] {
             const RValue grid = CallNamed("ds_grid_create", {RValue_Real(side), RValue_Real(side)}, self_);
             RValue cleared = CallNamed("ds_grid_clear", {Copied(grid), RValue_Real(0)}, self_);
             RValueFree(&cleared);
             return grid;
         },
         [&](const RValue& grid) { return answer("ds_grid_width", grid) * answer("ds_grid_height", grid); },
         Made("ds_grid_create", side, side)},
        {SweepFamilyKind::LargestListAndMap,
         {"ds_list_", {"ds_list_create", "ds_list_shuffle"}, "ds_list_destroy"},
         [&] {
             const RValue list = CallNamed("ds_list_create", {}, self_);
             CDS_List* made = Found<CDS_List>(DsKind_List, list);
             for (int64_t i = 0; made != nullptr && i < values; ++i) {
                 const RValue value = RValue_Real(double(i));
                 made->Add(&value);
             }
             return list;
         },
         [&](const RValue& list) { return answer("ds_list_size", list); }, "ds_list at its largest"},
        {SweepFamilyKind::LargestListAndMap,
         {"ds_map_", {"ds_map_create", "ds_map_secure_load", "ds_map_secure_load_buffer"}, "ds_map_destroy"},
         [&] {
             const RValue map = CallNamed("ds_map_create", {}, self_);
             CDS_Map* made = Found<CDS_Map>(DsKind_Map, map);
             // A sixteenth of the other containers' count, 2^22 entries from a cap of 2^26, as
             // each map entry is a block of its own. The keys all differ, so no add meets an
             // existing entry.
             for (int64_t i = 0; made != nullptr && i < values / 16; ++i) {
                 const RValue key = RValue_Real(double(i));
                 made->Add(&key, &key);
             }
             return map;
         },
         [&](const RValue& map) { return answer("ds_map_size", map); }, "ds_map at its largest"},
        {SweepFamilyKind::LargestPriorityAndArray,
         {"ds_priority_", {"ds_priority_create"}, "ds_priority_destroy"},
         [&] {
             const RValue queue = CallNamed("ds_priority_create", {}, self_);
             CDS_Priority* made = Found<CDS_Priority>(DsKind_Priority, queue);
             for (int64_t i = 0; made != nullptr && i < values; ++i) {
                 const RValue value = RValue_Real(double(i));
                 made->Add(&value, &value);
             }
             return queue;
         },
         [&](const RValue& queue) { return answer("ds_priority_size", queue); }, "ds_priority at its largest"},
        {SweepFamilyKind::LargestPriorityAndArray,
         {"array_", {"array_create", "array_create_ext", "array_shuffle", "array_shuffle_ext"}, nullptr},
         [&] {
             RValue array = CallNamed("array_create", {RValue_Real(double(values)), RValue_Real(0)}, self_);
             // Done inside the maker, so that an array made again in the middle of the sweep is
             // held as well and replaces the one before it.
             RValueSet(self_->MemberByName("sweep_array"), &array);
             return array;
         },
         [&](const RValue& array) { return answer("array_length", array); }, "array at its largest"},
        {SweepFamilyKind::LargestBuffer,
         {"buffer_", {"buffer_create", "buffer_create_from_vertex_buffer", "buffer_create_from_vertex_buffer_ext",
                      "buffer_load", "buffer_load_partial", "buffer_load_async", "buffer_load_ext", "buffer_exists"},
          "buffer_delete"},
         [&] {
             // The size is divided as an integer before it becomes a double, and the fill is given
             // the same number, so it covers the buffer from 0 to its end.
             const double size = double(kBufferMaxSize / LargestShrink());
             const RValue buffer = CallNamed("buffer_create", {RValue_Real(size), RValue_Real(0), RValue_Real(1)}, self_);
             RValue filled = CallNamed("buffer_fill", {Copied(buffer), RValue_Real(0), RValue_Real(1), RValue_Real(0), RValue_Real(size)}, self_);
             RValueFree(&filled);
             return buffer;
         },
         [&](const RValue& buffer) { return answer("buffer_get_size", buffer); }, "buffer at its largest"},
        {SweepFamilyKind::LargestSurface,
         {"surface_", {"surface_create", "surface_create_ext"}, "surface_free"},
         [&] { return CallNamed("surface_create", {RValue_Real(surfaceSide), RValue_Real(surfaceSide)}, self_); },
         [&](const RValue& surface) { return answer("surface_get_width", surface) * answer("surface_get_height", surface); },
         Made("surface_create", surfaceSide, surfaceSide)},
    };
    // One kind can name several families, as the list and the map do, and they run one after the
    // other, each destroyed before the next is made. The makers capture this function's locals by
    // reference, so they cannot be kept beyond it.
    for (const Largest& family : families)
        if (family.kind == kind) SweepAtLargest(family);
    RValue cleared = Undefined();
    RValueSet(self_->MemberByName("sweep_array"), &cleared);
    // Only the surface family can leave a render target set, so the other kinds are done here.
    if (kind != SweepFamilyKind::LargestSurface) return;
    RValue reset = CallNamed("surface_reset_target", {}, self_);
    RValueFree(&reset);
}

namespace {

// A call of the multiplying pass: the builtin and its arguments, which the pass holds.
struct MultiplyingCall {
    const char* name;
    // Points into the pass's `held`, so a call is good only within the phase that made it. The
    // same value may stand in many places of one call without being held more than once.
    std::vector<const RValue*> arguments;
    const char* described;
};

}  // namespace

// The pass goes in phases, each making its arguments, calling, and letting them go: at most one
// phase's largest inputs (a gigabyte of text, of numbers or of cells) and one result are held at a
// time, which a sanitizer's shadow of what the program touches multiplies.
void BuiltinSweep::SweepMultiplying()
{
    std::vector<RValue> held;
    const auto hold = [&](RValue value) -> const RValue* {
        // The pointer returned stays valid only while the vector does not move its elements. The
        // room reserved in `phase` sees to that for up to 64 held values; a phase that holds more
        // needs a larger reserve.
        held.push_back(value);
        return &held.back();
    };
    // The arrays among them are also held by members of the sweep's instance while they are called.
    std::vector<const RValue*> arrays;
    // Creates an array of `count` times the value, holds it and also notes it for `phase`, which
    // keeps it in a member of the instance during the calls.
    const auto arrayOf = [&](double count, const RValue* value) {
        arrays.push_back(hold(CallNamed("array_create", {RValue_Real(count), Copied(*value)}, self_)));
        return arrays.back();
    };
    const auto repeated = [&](const char* text, double count) { return hold(CallNamed("string_repeat", {Text(text), RValue_Real(count)}, self_)); };
    // Each call gets copies of its own, freed right after it, so the held values serve the other
    // calls of the phase.
    const auto call = [&](const MultiplyingCall& multiplying) {
        std::vector<RValue> args;
        for (const RValue* argument : multiplying.arguments) args.push_back(Copied(*argument));
        CallWith(Builtin_FindIndex(multiplying.name), args, multiplying.described);
        for (RValue& value : args) RValueFree(&value);
    };
    // Makes the arguments, ties the arrays to the instance, calls, unties them and frees
    // everything. Room is reserved before `make` runs because it hands out pointers into `held`.
    const auto phase = [&](const std::function<std::vector<MultiplyingCall>()>& make) {
        held.reserve(64);
        const std::vector<MultiplyingCall> calls = make();
        for (const RValue* array : arrays) {
            RValue member = Copied(*array);
            // The member's name comes from the array's place in `held`. In the first phase three
            // arrays follow six texts, so they become sweep_held_6 to sweep_held_8. The loop below
            // has to build the same names in order to clear them.
            RValueSet(self_->MemberByName(("sweep_held_" + std::to_string(array - held.data())).c_str()), &member);
            RValueFree(&member);
        }
        for (const MultiplyingCall& multiplying : calls) call(multiplying);
        // The members are cleared before the values are freed; otherwise they would hold on to
        // this phase's arrays while the next one makes its own.
        for (const RValue* array : arrays) {
            RValue none = Undefined();
            RValueSet(self_->MemberByName(("sweep_held_" + std::to_string(array - held.data())).c_str()), &none);
        }
        arrays.clear();
        for (RValue& value : held) RValueFree(&value);
        held.clear();
    };
    // A megabyte of one letter, the text a one-letter match and a long replacement multiply.
    const auto megabyte = [&] { return repeated("w", 1 << 20); };
    phase([&] {
        const RValue* mega = megabyte();
        const RValue* letter = hold(Text("w"));
        const RValue* comma = hold(Text(","));
        // 2047 times a megabyte is 2^31 - 2^20 = 2146435072 bytes, just within the longest text of
        // 2^31 - 1, while 4096 times is 2^32 and far past it. The names ending in Within and Past
        // follow these two counts.
        const RValue* within = repeated("w", 2047);
        const RValue* formatWithin = repeated("{0}", 2047);
        const RValue* formatPast = repeated("{0}", 4096);
        const RValue* megasWithin = arrayOf(2047, mega);
        const RValue* megasPast = arrayOf(4096, mega);
        const RValue* oneMega = arrayOf(1, mega);
        std::vector<const RValue*> joinWithin = {mega}, joinPast = {mega}, concatWithin, concatPast;
        // The megabyte is the delimiter here: 2048 letters have 2047 gaps, which makes 2146435072
        // + 2048 = 2146437120 bytes and stays within the limit. With 4096 letters the 4095 gaps
        // pass it.
        joinWithin.insert(joinWithin.end(), 2048, letter);
        joinPast.insert(joinPast.end(), 4096, letter);
        concatWithin.insert(concatWithin.end(), 2047, mega);
        concatPast.insert(concatPast.end(), 4096, mega);
        // A list holding the megabyte many times over, whose text passes the longest string.
        const RValue* list = hold(CallNamed("ds_list_create", {}, self_));
        // The list is filled by one call with 4097 arguments, the handle and 4096 copies of the
        // text. CallNamed frees them all, so the held handle goes in as a copy.
        std::vector<RValue> adds = {Copied(*list)};
        for (int32_t i = 0; i < 4096; ++i) adds.push_back(Copied(*mega));
        RValue added = CallNamed("ds_list_add", adds, self_);
        RValueFree(&added);
        // The refusals, which must answer before writing anything, run in every build.
        std::vector<MultiplyingCall> calls{
            {"string_replace_all", {mega, letter, mega}, "string_replace_all(1 MB of w, \"w\", 1 MB of w): 2^40 bytes"},
            {"string", {formatPast, mega}, "string(4096 \"{0}\", 1 MB)"},
            {"string_ext", {formatPast, oneMega}, "string_ext(4096 \"{0}\", [1 MB])"},
            {"show_debug_message", {formatPast, mega}, "show_debug_message(4096 \"{0}\", 1 MB)"},
            {"show_debug_message_ext", {formatPast, oneMega}, "show_debug_message_ext(4096 \"{0}\", [1 MB])"},
            {"string_join", joinPast, "string_join(1 MB, 4096 letters)"},
            {"string_join_ext", {comma, megasPast}, "string_join_ext(\",\", 4096 x 1 MB)"},
            {"string_concat", concatPast, "string_concat(4096 x 1 MB)"},
            {"string_concat_ext", {megasPast}, "string_concat_ext(4096 x 1 MB)"},
            {"ds_list_write", {list}, "ds_list_write(4096 x 1 MB)"},
        };
        if (kThreadSanitizedBuild) return calls;
        // These stay within the limit and so really write results of close to 2 GB each, unlike
        // the calls above, which should be turned down by their counted length.
        calls.insert(calls.end(), {
            {"string_replace_all", {mega, letter, within}, "string_replace_all(1 MB of w, \"w\", 2047 w): 2^31 - 2^20 bytes"},
            {"string", {formatWithin, mega}, "string(2047 \"{0}\", 1 MB)"},
            {"string_ext", {formatWithin, oneMega}, "string_ext(2047 \"{0}\", [1 MB])"},
            {"string_join", joinWithin, "string_join(1 MB, 2048 letters)"},
            {"string_join_ext", {comma, megasWithin}, "string_join_ext(\",\", 2047 x 1 MB)"},
            {"string_concat", concatWithin, "string_concat(2047 x 1 MB)"},
            {"string_concat_ext", {megasWithin}, "string_concat_ext(2047 x 1 MB)"},
        });
        return calls;
    });
    // The thread sanitizer keeps four bytes of shadow for each byte the program touches: a phase
    // that holds or writes a gigabyte beside other such programs grew past the machine there (a
    // gigabyte of numbers or cells and a result of two, 20 GB; a result of two gigabytes of text,
    // 10). What follows is left to the other builds: these builders run on the game's thread
    // alone, and races are all that build looks for.
    if (kThreadSanitizedBuild) return;
    // Each \# becomes two bytes, so 2^30 - 1 of them give 2^31 - 2 bytes, within the limit by one.
    // The next phase has one more and would need 2^31, one past it. They are separate phases so
    // that their gigabyte inputs are not held together.
    phase([&] {
        return std::vector<MultiplyingCall>{
            {"string_hash_to_newline", {repeated("#", double((int64_t{1} << 30) - 1))}, "string_hash_to_newline(2^30 - 1 x #)"}};
    });
    phase([&] {
        return std::vector<MultiplyingCall>{{"string_hash_to_newline", {repeated("#", double(int64_t{1} << 30))}, "string_hash_to_newline(2^30 x #)"}};
    });
    phase([&] {
        const RValue* largest = arrayOf(double(kLargestCount), hold(RValue_Real(0)));
        // With a cap of 2^26 the division gives 31, and one more makes 32 arrays: together 2^31
        // values, one past the largest int32. They are all the same held array, so only one is in
        // memory.
        std::vector<const RValue*> largestPast(size_t(INT32_MAX / kLargestCount + 1), largest);
        return std::vector<MultiplyingCall>{
            {"array_concat", {largest, largest}, "array_concat(2 x 2^26 numbers)"},
            {"array_concat", largestPast, "array_concat(33 x 2^26 numbers)"},
        };
    });
    phase([&] {
        // A grid at the cell cap holding the megabyte in every cell, whose text passes the longest string.
        const RValue* mega = megabyte();
        const RValue* grid = hold(CallNamed("ds_grid_create", {RValue_Real(8192), RValue_Real(8192)}, self_));
        // Filling goes through CallNamed, so it is neither timed nor judged; only what the phase
        // returns goes through CallWith.
        RValue cleared = CallNamed("ds_grid_clear", {Copied(*grid), Copied(*mega)}, self_);
        RValueFree(&cleared);
        // With 0 as one corner and 2^31 - 1 as the other, the region takes in the whole grid. The
        // write stands first in the list because the two region calls after it may change the
        // cells.
        const RValue* wholeRow = hold(RValue_Real(0));
        const RValue* end = hold(RValue_Real(kTwo31 - 1));
        return std::vector<MultiplyingCall>{
            {"ds_grid_write", {grid}, "ds_grid_write(8192 x 8192 cells of 1 MB)"},
            {"ds_grid_add_region", {grid, wholeRow, wholeRow, end, end, mega}, "ds_grid_add_region(8192 x 8192 cells of 1 MB, 1 MB)"},
            {"ds_grid_add_grid_region", {grid, grid, wholeRow, wholeRow, end, end, wholeRow, wholeRow}, "ds_grid_add_grid_region(itself, of 1 MB cells)"},
        };
    });
}
