// Builtin variables registered as start-up registers them, over a loaded game of one object with
// a no-more-lives and a no-more-health event, and an instance of it in the fixture's room.
#pragma once

#include "shell/objects/object_test_support.h"

#include "core/builtins/builtin_variable_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "shell/variables/game_variables.h"
#include "shell/variables/instance_variables.h"

#include "error_capture.h"

#include <string>

// Stands for an access without an index. It is the lowest int32, so it stays distinct from -1,
// which tests pass as an index that is out of range.
constexpr int32_t NoIndex = INT32_MIN;

class VariablesTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // The builtins are registered before the game is loaded, so that names met during the load
        // can be matched to them.
        Variable_InitBuiltins(InstanceVariables_Register, GameVariables_Register);
        // The last number of each event selects its handler: 0 runs Handlers[0] for lives and 1
        // runs Handlers[1] for health.
        LoadObjects({Named("obj_player", -1, {ObjectEvent{7, 6, 0}, ObjectEvent{7, 9, 1}})});
        Handlers[0] = [this](CInstance*, CInstance*) { ++noMoreLives; };
        Handlers[1] = [this](CInstance*, CInstance*) { ++noMoreHealth; };
        // Some tests set CurrentRoom to null, so it is pointed at the fixture's room again for
        // each one.
        CurrentRoom = &room;
        self = Make(0);
    }

    void TearDown() override
    {
        // The list holds plain instance pointers, so it is emptied before the base teardown.
        PendingList_Clear(Run_DepthChangeList);
        Variable_FreeBuiltins();
        ObjectTest::TearDown();
    }

    static int32_t Id(const char* name)
    {
        const int32_t id = Variable_FindBuiltin(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }

    // Instance variables go through the access by id that compiled code uses.
    bool Write(const char* name, RValue value, int32_t index = NoIndex)
    {
        // The helper takes over the value and releases it whether or not the write succeeded, so a
        // caller can pass String(...) directly.
        const bool written = Variable_WriteBySlot(self, Id(name), index, &value);
        RValueFree(&value);
        return written;
    }

    RValue Read(const char* name, int32_t index = NoIndex)
    {
        RValue out{};
        EXPECT_TRUE(Variable_ReadBySlot(self, Id(name), index, &out, false, false)) << name;
        return out;
    }

    double Number(const char* name, int32_t index = NoIndex)
    {
        const RValue value = Get(name, index);
        EXPECT_EQ(RValueKind(&value), ValueKind_Number) << name;
        return value.real;
    }

    // Any builtin variable, global ones too, straight through its entry.
    bool Set(const char* name, RValue value, int32_t index = NoIndex)
    {
        // Calls the setter from the table, bypassing the direct float path that Write can take for
        // position and speed.
        const bool set = BuiltinVariables.entries[Id(name)].setter(self, index, &value);
        RValueFree(&value);
        return set;
    }

    RValue Get(const char* name, int32_t index = NoIndex)
    {
        RValue out{};
        Variable_GetBuiltinDirect(self, Id(name), index, &out);
        return out;
    }

    std::string Text(const char* name)
    {
        RValue value = Get(name);
        EXPECT_EQ(RValueKind(&value), ValueKind_String) << name;
        const char* text = RValueStringText(&value);
        // The text belongs to the value, so it is copied before the value is released. A null text
        // becomes an empty string.
        std::string copy = text != nullptr ? text : "";
        RValueFree(&value);
        return copy;
    }

    // The caller owns the new string. Passing it to Set or Write hands it over.
    static RValue String(const char* text)
    {
        RValue value{};
        RValueInitString(&value, text);
        return value;
    }

    CInstance* self = nullptr;
    int noMoreLives = 0;
    int noMoreHealth = 0;
};
