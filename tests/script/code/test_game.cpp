/*
 * Provides a tiny hand-written "compiled" game and the fixture that installs it in the runtime.
 * Fill hands the link the variable, builtin and function tables; the game's code then reaches
 * variables and functions through the ids in those shared records, so it can run only after SetUp
 * has loaded and bound the link. The test builtins note what they see in observed, which the tests
 * can read afterwards. Setup and teardown depend on their order, because the name tables, the
 * collector, the room and the object table refer to one another.
 */
#include "script/code/test_game.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/errors/script_exception.h"
#include "core/methods/compiled_frame.h"
#include "core/objects/global_object.h"
#include "core/objects/variable_names.h"
#include "core/values/value_operators.h"
#include "script/code/compiled_calls.h"
#include "script/code/compiled_values.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_table.h"
#include "script/variables/global_variables.h"
#include "script/variables/with_iterator.h"
#include "shell/datafile/game_link_binding.h"

#include <algorithm>

namespace test_game {

LinkRecord score{"score", -1};
LinkRecord hp{"hp", -1};
LinkRecord trail{"trail", -1};
LinkRecord hits{"hits", -1};
LinkRecord x{"x", -1};
LinkRecord fixedVariable{"fixed_variable", 100005};
LinkRecord add{"test_add", 0};
LinkRecord visit{"test_visit", 0};
LinkRecord fail{"test_throw", 0};
LinkRecord outer{"scr_outer", 0};
LinkRecord inner{"scr_inner", 0};

// SetUp points the two scripts' compiledEntry at these elements by index, so the order here has to
// match: 0 is scr_outer and 1 is scr_inner.
LinkFunctionEntry functions[2] = {
    {"vsl_Script_scr_outer", ScrOuter, &outer},
    {"vsl_Script_scr_inner", ScrInner, &inner},
};

// Written by test_visit and test_throw, and reset in SetUp so that no test sees another's records.
Observed observed;

namespace {

// Fill passes no count for the two record lists, so the closing null marks where each ends. The
// function table has no such mark and relies on functionCount.
LinkRecord* variableRecords[] = {&score, &hp, &trail, &hits, &x, &fixedVariable, nullptr};
LinkRecord* builtinRecords[] = {&add, &visit, &fail, nullptr};

RValue Number(double number) { return RValue{.real = number, .flags = 0, .kind = ValueKind_Number}; }

}  // namespace

bool Fill(GameLink* link)
{
    link->builtInData = nullptr;
    link->builtInDataSize = 0;
    link->ownVariableCount = 1;
    link->instanceSlotCount = 8;
    link->functionCount = 2;
    link->variableRecords = variableRecords;
    link->builtinRecords = builtinRecords;
    link->functionTable = functions;
    link->stackTraceHead = &StackTraceHead;
    return false;
}

// Runs one step on self. For a freshly spawned instance at x = 5, hp goes from 3 to 2, x becomes
// 15 and trail becomes [15, 2]. Every instance the with loop visits also gets one more hit and a
// test_visit call.
void PlayerStep(KWObjectBase* self, KWObjectBase* other)
{
    CompiledFrame frame("vsl_Object_obj_player_Step_0", self);
    CompiledLocals<3> locals;  // hp, trail, x
    // The line is set before each statement, so a stack trace taken during a call names the
    // statement that made it.
    frame.SetLine(1);
    Variable_ReadBySlot(self, hp.id, ArrayIndex_None, locals[0], false, false);
    const RValue one = Number(1);
    RValueSubAssign(locals[0], &one);
    Variable_WriteBySlot(self, hp.id, ArrayIndex_None, locals[0]);
    frame.SetLine(2);
    Variable_ReadBySlot(self, x.id, ArrayIndex_None, locals[2], false, false);
    RValue ten = Number(10);
    RValue* addArguments[] = {locals[2], &ten};
    RValue sum = Number(0);
    CallBuiltinByIndex(self, other, &sum, 2, add.id, addArguments);
    Variable_WriteBySlot(self, x.id, ArrayIndex_None, &sum);
    frame.SetLine(3);
    Array_SetValue(locals[1], &sum, self, 0);
    Array_SetValue(locals[1], locals[0], self, 1);
    frame.SetLine(4);
    const RValue all = Number(-3);
    WithIterator with;
    // The body is a do loop and would run once even without a match, so a count of zero has to
    // skip it. Begin and Next change self, which makes the hits accesses below apply to the
    // instance being visited.
    if (WithIterator_Begin(&with, &self, &other, &all) > 0) {
        do {
            RValue count = Number(0);
            Variable_ReadBySlot(self, hits.id, ArrayIndex_None, &count, false, false);
            RValueAddAssign(&count, &one);
            Variable_WriteBySlot(self, hits.id, ArrayIndex_None, &count);
            RValue ignored = Number(0);
            CallBuiltinByIndex(self, other, &ignored, 0, visit.id, nullptr);
        } while (WithIterator_Next(&with, &self));
    }
    // Has to come before the write of trail, which goes through self and is meant for the calling
    // instance, not the last one visited.
    WithIterator_End(&with, &self, &other);
    frame.SetLine(5);
    Variable_WriteBySlot(self, trail.id, ArrayIndex_None, locals[1]);
}

RValue* ScrOuter(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args)
{
    CompiledFrame frame("vsl_Script_scr_outer", self);
    ScriptArgs arguments;
    ScriptArgs_Init(&arguments, argc, args);
    CompiledLocals<1> kept;
    frame.SetLine(1);
    RValue element = Number(1);
    Array_SetValue(kept[0], &element, self, 0);
    // Stored before scr_inner is called, so the global score holds the array [1] even when that
    // call throws.
    Variable_GlobalWrite(score.id, ArrayIndex_None, kept[0]);
    frame.SetLine(2);
    const RValue callee = Number(inner.id);
    // Forwards one argument whatever argc was, and lets the callee write straight into this
    // script's result.
    CallMethod(self, other, result, 1, &callee, arguments.pointers);
    return result;
}

// Throws its first argument through test_throw at the first instance the loop meets. Without
// instances the loop is skipped and the result comes back as the caller left it.
RValue* ScrInner(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args)
{
    CompiledFrame frame("vsl_Script_scr_inner", self);
    ScriptArgs arguments;
    ScriptArgs_Init(&arguments, argc, args);
    frame.SetLine(3);
    const RValue all = Number(-3);
    WithIterator with;
    if (WithIterator_Begin(&with, &self, &other, &all) > 0) {
        do {
            RValue ignored = Number(0);
            CallBuiltinByIndex(self, other, &ignored, 1, fail.id, arguments.pointers);
        } while (WithIterator_Next(&with, &self));
    }
    WithIterator_End(&with, &self, &other);
    return result;
}

}  // namespace test_game

namespace {

// Gives -1 for null and for objects that are not instances. The kind is tested first because
// static_cast itself checks nothing.
int32_t InstanceIdOf(KWObjectBase* object)
{
    return object && object->objectKind == ObjectKind_Instance ? static_cast<CInstance*>(object)->id : -1;
}

void TestAdd(RValue& result, KWObjectBase*, KWObjectBase*, int32_t, RValue* args)
{
    result = RValue{.real = args[0].real + args[1].real, .flags = 0, .kind = ValueKind_Number};
}

void TestVisit(RValue&, KWObjectBase* self, KWObjectBase* other, int32_t, RValue*)
{
    test_game::observed.visits.emplace_back(InstanceIdOf(self), InstanceIdOf(other));
}

void TestThrow(RValue&, KWObjectBase*, KWObjectBase*, int32_t, RValue* args)
{
    for (StackTraceFrame* frame = StackTraceHead; frame; frame = frame->previous)
        test_game::observed.trace.push_back(std::string(frame->functionName) + ":" + std::to_string(frame->line));
    test_game::observed.builtinName = CurrentBuiltinName ? CurrentBuiltinName : "";
    throw KWVSLException{args[0]};
}

bool GetX(CInstance* self, int32_t, RValue* result)
{
    *result = RValue{.real = self->x, .flags = 0, .kind = ValueKind_Number};
    return true;
}

bool SetX(CInstance* self, int32_t, RValue* value)
{
    // The value is narrowed to float, so a number that float cannot hold exactly reads back
    // slightly changed.
    self->x = static_cast<float>(value->real);
    return true;
}

bool GetObjectIndex(CInstance* self, int32_t, RValue* result)
{
    *result = RValue{.real = double(self->objectIndex), .flags = 0, .kind = ValueKind_Number};
    return true;
}

}  // namespace

// Builds the runtime state in order of dependence: builtins, scripts and objects first, then the
// link and its binding, and the collector's objects last.
void LinkTest::SetUp()
{
    Function_FreeTable();
    Builtin_Register("test_add", TestAdd, 2);
    Builtin_Register("test_visit", TestVisit, 0);
    Builtin_Register("test_throw", TestThrow, 1);
    // Bound to TestAdd, so a call by this name returns the sum of its first two arguments and
    // creates no instance.
    Builtin_Register("instance_create_depth", TestAdd, 2);
    Variable_InitBuiltins();
    Variable_RegisterBuiltin("x", GetX, SetX);
    Variable_RegisterBuiltin("object_index", GetObjectIndex, nullptr);
    Variable_MarkInstanceBoundary();
    Variable_Global_Init();
    outerScript.name = "scr_outer";
    outerScript.compiledEntry = &test_game::functions[0];
    innerScript.name = "scr_inner";
    innerScript.compiledEntry = &test_game::functions[1];
    scriptTable = {&outerScript, &innerScript};
    scripts = scriptTable.data();
    // Parallel to scriptTable: the same index must mean the same script in both. The runtime gets
    // bare pointers into these members, which is why TearDown clears them.
    scriptNameTable = {outerName, innerName};
    scriptNames = scriptNameTable.data();
    scriptCount = 2;
    ObjectTable_Init();
    DefineObject(ObjPlayer, "obj_player", -1);
    DefineObject(ObjEnemy, "obj_enemy", -1);
    // The parent is looked up while the child is being defined, so obj_enemy has to exist before
    // obj_boss.
    DefineObject(ObjBoss, "obj_boss", ObjEnemy);
    CurrentRoom = &room;
    test_game::observed = {};
    GameLink_SetFill(test_game::Fill);
    // The fill function has to be set before this call, and the table sizes below are read from
    // the link it loads.
    GameLink_Load();
    VarName_InitTables(CurrentGameLink->ownVariableCount, CurrentGameLink->instanceSlotCount);
    GameLink_BindGlobals(CurrentGameLink->ownVariableCount);
    GameLink_BindRecords();
    // After the binding, which starts the name tables afresh, so that the root container's member
    // name keeps its id.
    CollectorTest::SetUp();
    globalObject->slotCount = 8;
    GlobalObject = globalObject;
}

void LinkTest::TearDown()
{
    // The collector frees the instances, so the room must not free them again.
    room.activeInstances = {};
    // Both lists, the id map and the pending lists are emptied while the instances still exist, so
    // none of them keeps a pointer to one the collector has freed.
    room.deactivatedInstances = {};
    InstanceIdMap_Clear();
    PendingList_Clear(ChangedObjectInstances);
    PendingList_Clear(Run_ActivationChangeList);
    CurrentRoom = nullptr;
    GlobalObject = nullptr;
    CurrentArrayOwner = nullptr;
    GameLink_SetFill(nullptr);
    GameLink_Load();
    scripts = nullptr;
    scriptNames = nullptr;
    scriptCount = 0;
    CompiledValues_Forget();
    Function_FreeTable();
    Variable_FreeBuiltins();
    Variable_Global_Free();
    VarName_InitTables(0, 0);
    VarName_InitOldTable(0);
    CollectorTest::TearDown();
    // Only once the collector freed the instances, which leave their objects' lists as they go.
    Object_FreeAll();
}

// The new definition is handed to the object table and released by Object_FreeAll in TearDown. A
// parentIndex of -1 is used for objects without a parent.
void LinkTest::DefineObject(int32_t index, const char* name, int32_t parentIndex)
{
    auto* definition = new CObjectDef(index);
    definition->SetName(name);
    definition->parentIndex = parentIndex;
    definition->parent = ObjectHash_Find(parentIndex);
    Object_Insert(definition);
    // Holds the highest index plus one rather than the number of objects, so defining a lower
    // index later does not shrink it.
    ObjectCount = std::max(ObjectCount, index + 1);
}

// Creates an instance at (xPosition, 0), enters it in the id map and the room, and gives it hp 3
// and hits 0, the values PlayerStep starts from. The collector frees it, so the caller must not.
CInstance* LinkTest::Spawn(int32_t id, int32_t objectIndex, float xPosition)
{
    CInstance* instance = new CInstance(xPosition, 0, id, objectIndex, true);
    InstanceIdMap_Add(instance);
    room.InsertInstanceByDepth(instance);
    RValue three{.real = 3, .flags = 0, .kind = ValueKind_Number};
    RValue zero{.real = 0, .flags = 0, .kind = ValueKind_Number};
    Variable_WriteBySlot(instance, test_game::hp.id, ArrayIndex_None, &three);
    Variable_WriteBySlot(instance, test_game::hits.id, ArrayIndex_None, &zero);
    return instance;
}

double LinkTest::NumberOf(KWObjectBase* object, const LinkRecord& record)
{
    RValue value{.real = 0, .flags = 0, .kind = ValueKind_Number};
    Variable_ReadBySlot(object, record.id, ArrayIndex_None, &value, false, false);
    // Any other kind, such as the array in trail, gives -1, which looks the same as a stored -1.
    // The number is taken out before the value is freed.
    const double number = RValueKind(&value) == ValueKind_Number ? value.real : -1;
    RValueFree(&value);
    return number;
}
