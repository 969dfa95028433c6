// A native extension for the extension tests: functions of declared signatures, one of the
// runner-builtin signature, the initialisation entry and calls back into the runner's table.
#include "core/values/value.h"
#include "script/extensions/runner_interface.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

class CInstance;

namespace {

const KWRunnerInterface* runner = nullptr;
size_t runnerSize = 0;
int registeredEntries = 0;
char joined[256];
char preGraphicsArgument[256];

}  // namespace

extern "C" {

void KWExtensionInitialise(const KWRunnerInterface* table, size_t size)
{
    runner = table;
    runnerSize = size;
}

double ext_initialised_size() { return runner != nullptr ? static_cast<double>(runnerSize) : -1.0; }

double ext_add(double a, double b) { return a + b; }

double ext_sum6(double a, double b, double c, double d, double e, double f) { return a + b + c + d + e + f; }

// Mixed positions: text, number, text.
const char* ext_join(const char* a, double n, const char* b)
{
    std::snprintf(joined, sizeof joined, "%s|%g|%s", a, n, b);
    return joined;
}

double ext_length(const char* text) { return static_cast<double>(std::strlen(text)); }

const char* ext_null_text() { return nullptr; }

// Works through the table: a block, a lock, an option of the package, the console, the header's
// extension flag (clear in a game without a header) and a field of a record of the library's own.
double ext_use_runner(double x)
{
    char* block = static_cast<char*>(runner->Code_Alloc(32));
    std::snprintf(block, 32, "block %g", x);
    char* copy = runner->VM_StrDup(block);
    const bool same = std::strcmp(copy, "block 7") == 0;
    runner->Code_Free(copy);
    runner->Code_Free(block);
    void* mutex = runner->Mutex_Create("ext");
    runner->Mutex_Lock(mutex);
    runner->Mutex_Unlock(mutex);
    runner->Mutex_Destroy(mutex);
    runner->DebugConsolePrintf("extension says %d\n", 42);
    unsigned char record[48] = {};
    const int32_t precision = 8;
    std::memcpy(record + 44, &precision, sizeof precision);
    const bool read = !runner->GetHeaderFlag16() && runner->GetInt32At44(record) == precision;
    const double speed = runner->ExtensionOption_GetReal("Tools", "speed");
    return same && read ? x * speed : -1.0;
}

// An entry that touches script values, called from a thread of the extension's own.
double ext_value_off_thread()
{
    double answer = -1;
    RValue value{};
    value.real = 5;
    std::thread worker([&] { answer = runner->RValueAsReal(&value); });
    worker.join();
    return answer;
}

void ext_RegisterCallbacks(void* post, void* makeMap, void* addReal, void* addText)
{
    registeredEntries = (post != nullptr) + (makeMap != nullptr) + (addReal != nullptr) + (addText != nullptr);
}

double ext_registered() { return registeredEntries; }

// A foreign library's own exception type, thrown through the native call.
double ext_throw_native(double) { throw std::runtime_error("the library failed"); }

void PreGraphicsInitialisation(const char* argument)
{
    std::snprintf(preGraphicsArgument, sizeof preGraphicsArgument, "%s", argument);
}

const char* ext_pre_graphics_argument() { return preGraphicsArgument; }

}  // extern "C"

// The runner-builtin form: script values in, a script value out.
void ext_twice(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result.real = argc == 1 ? 2 * runner->ArgReal(args, 0) : -1;
    result.flags = 0;
    result.kind = ValueKind_Number;
}

// A struct made and filled through the table.
void ext_make_struct(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    runner->Struct_Create(&result);
    runner->Struct_AddReal(&result, "speed", 2.5);
    runner->Struct_AddText(&result, "name", "zed");
    runner->Struct_AddInt64(&result, "big", int64_t(1) << 40);
    runner->Struct_AddBool(&result, "on", true);
}

// An array of reals made through the table; its length and last element read back through it.
void ext_make_array(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const double reals[] = {1.5, 2.5, 4};
    runner->CreateRealArray(&result, 3, reals);
    RValue last{};
    runner->Array_GetValue(&last, &result, nullptr, 2, false, false);
    if (runner->Array_Length(&result) != 3 || runner->RValueAsReal(&last) != 4) runner->RValue_Free(&result);
}

// 1 when argument 0 is a struct, else 0 (with the table's report).
void ext_is_struct(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result.real = runner->ArgStruct(args, 0) != nullptr ? 1 : 0;
    result.flags = 0;
    result.kind = ValueKind_Number;
}

// A map filled through the table as a producer fills one: texts and numbers, a nested list that
// holds an int64 and a nested map. Each adder's answer sets one bit of the map's "answers".
void ext_fill_ds(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const int32_t map = runner->CreateDsMap(0);
    const int32_t list = runner->DsList_Create();
    const int32_t inner = runner->CreateDsMap(0);
    int answers = runner->DsMap_AddRealLocked(map, "real", 1.5);
    answers |= !runner->DsMap_AddRealLocked(map, "real", 2.5) << 1;
    answers |= runner->DsMap_AddStringLocked(map, "text", "zed") << 2;
    answers |= runner->DsMap_AddInt64Locked(map, "big", INT64_MIN) << 3;
    answers |= runner->DsMap_AddBoolLocked(map, "on", true) << 4;
    answers |= !runner->DsMap_AddRealLocked(map + 100, "absent", 1) << 5;
    answers |= runner->DsMap_AddValueLocked(map, "value", &result) << 6;
    runner->DsList_AddInt64(list, 7);
    runner->DsList_AddMap(list, inner);
    runner->DsMap_AddList(map, "list", list);
    runner->DsMap_AddRealLocked(map, "answers", answers);
    result.real = map;
    result.flags = 0;
    result.kind = ValueKind_Number;
}
