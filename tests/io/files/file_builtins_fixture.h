// File tests call the file module's builtins through the builtin table, as compiled code does,
// inside the sandbox folders of SandboxFolders.
#pragma once

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"
#include "io/files/file_module.h"
#include "io/files/file_slots.h"
#include "io/files/file_system_builtins.h"
#include "io/files/ini_builtins.h"
#include "io/sandbox/sandbox_folders_fixture.h"

#include <initializer_list>
#include <string>
#include <vector>

class FileBuiltins : public SandboxFolders {
protected:
    void SetUp() override
    {
        SandboxFolders::SetUp();
        if (Builtin_FindIndex("file_exists") < 0) FileModule_Register();
    }

    // What a test leaves open is closed, as the game's end closes it, while its folders exist.
    void TearDown() override
    {
        FileSlots_CloseAll();
        IniBuiltins_CloseCurrent();
        FileFind_Close();
        SandboxFolders::TearDown();
    }

    // The result starts undefined; the caller frees it.
    static RValue Call(const char* name, std::initializer_list<RValue> arguments)
    {
        std::vector<RValue> args(arguments);
        const char* entryName;
        BuiltinFn function;
        int32_t count;
        const int32_t index = Builtin_FindIndex(name);
        EXPECT_GE(index, 0) << name;
        Function_GetEntry(index, &entryName, &function, &count);
        RValue result = MakeValue(ValueKind_Undefined);
        CurrentBuiltinName = name;
        function(result, nullptr, nullptr, int(args.size()), args.data());
        CurrentBuiltinName = nullptr;
        for (RValue& argument : args) RValueFree(&argument);
        return result;
    }

    // -999 for a result that is no number.
    static double Number(const char* name, std::initializer_list<RValue> arguments)
    {
        RValue result = Call(name, arguments);
        const double number = RValueKind(&result) == ValueKind_Number ? result.real : -999;
        RValueFree(&result);
        return number;
    }

    // "(none)" for a result that is no string.
    static std::string Text(const char* name, std::initializer_list<RValue> arguments)
    {
        RValue result = Call(name, arguments);
        const char* text = RValueStringText(&result);
        std::string out = RValueKind(&result) == ValueKind_String ? (text ? text : "") : "(none)";
        RValueFree(&result);
        return out;
    }

    static RValue S(const std::string& text) { return MakeString(text.c_str()); }
    static RValue N(double number) { return MakeNumber(number); }
};
