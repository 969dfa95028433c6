// A fixture for the game module's builtins: a loaded game with a solid wall object, a mover and a
// sprite-less object, all but the last with a 16 x 16 box mask, a 640 x 480 room of the fixture's
// own, and calls of the builtins through the builtin table with self set to an instance.
#pragma once

#include "shell/objects/object_test_support.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/values/value_copy.h"
#include "error_capture.h"
#include "script/instances/collision_tree.h"
#include "sprites/table/sprite_table.h"

#include <initializer_list>
#include <vector>

constexpr int32_t Wall = 0;
constexpr int32_t Mover = 1;
constexpr int32_t Bare = 2;

class GameBuiltinTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        squareSide = 16;
        // The wall's pre-create event runs code 1 and its create event code 2.
        LoadObjects({Object{.name = "wall", .sprite = 0, .solid = true, .events = {{14, 0, 1}, {0, 0, 2}}},
                     Object{.name = "mover", .sprite = 0}, Object{.name = "bare"}});
        ObjectLists_Rebuild();
        CurrentRoom = &room;
        CollisionTree_Reset();
    }

    void TearDown() override
    {
        for (CRoomInstanceList* list : {&room.activeInstances, &room.deactivatedInstances}) {
            while (list->first != nullptr) {
                CInstance* instance = list->first;
                room.RemoveInstance(instance, true);
                instance->Free(false);
            }
        }
        for (RValue& value : kept) RValueFree(&value);
        ObjectTest::TearDown();
        delete CollisionTree;
        CollisionTree = nullptr;
        AllInTree = false;
    }

    CInstance* At(int32_t object, float x, float y)
    {
        CInstance* instance = room.CreateInstance(x, y, object);
        instance->SetPosition(x, y);
        return instance;
    }

    // Calls the builtin as compiled code does, with a result that starts undefined; the result
    // is kept until the test ends.
    RValue Call(const char* name, KWObjectBase* self, std::initializer_list<RValue> arguments)
    {
        std::vector<RValue> args(arguments);
        const char* entryName;
        BuiltinFn function;
        int32_t count;
        const int32_t index = Builtin_FindIndex(name);
        EXPECT_GE(index, 0) << name;
        Function_GetEntry(index, &entryName, &function, &count);
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        CurrentBuiltinName = name;
        function(result, self, nullptr, int(args.size()), args.data());
        CurrentBuiltinName = nullptr;
        kept.push_back(result);
        return result;
    }

    double Number(const char* name, KWObjectBase* self, std::initializer_list<RValue> arguments)
    {
        const RValue result = Call(name, self, arguments);
        EXPECT_EQ(RValueKind(&result), ValueKind_Number) << name;
        return result.real;
    }

    // The id a reference result names; fails for any other result.
    int32_t ReferenceOf(const RValue& result)
    {
        EXPECT_EQ(RValueKind(&result), ValueKind_Ref);
        return result.i32;
    }

    static RValue R(double number) { return RValue_Real(number); }
    static RValue Undefined() { return RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined}; }

    std::vector<RValue> kept;
};
