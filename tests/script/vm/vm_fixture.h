// Runs assembled bytecode through VM_Exec without a data file: each program is a bare buffer of
// its own code object, variable names are resolved and patched as the loader would, and the
// script table holds the scripts a test defines. Builtins "test_sum3" (3 arguments),
// "test_answer" (none, 42), "test_undefined3" (3 arguments: how many are undefined) and
// "test_reenter" (runs the program set as `reentered`) exist beside
// the compiler's hook builtins.
#pragma once

#include "core/gc/collector_test_support.h"
#include "script/code/code.h"
#include "script/code/script.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class VmTest : public CollectorTest {
public:
    // The program test_reenter runs.
    static CCode* reentered;

protected:
    void SetUp() override;
    void TearDown() override;

    // A code object over the assembled text; `declared` arguments, `flags` as a code entry has.
    CCode* Code(const std::string& text, int32_t declared = 0, int32_t flags = 0);
    // Raw words, for bytecode the assembler would refuse to write.
    CCode* RawCode(const std::vector<uint32_t>& words);
    // Appends a script to the table; its id is 100000 + its index.
    int32_t Script(const char* name, const std::string& text, int32_t declared = 0, int32_t flags = 0);

    // The run's result (a sentinel string "untouched" when the run left none) and the arguments
    // as the run left them.
    RValue Run(CCode* code, std::vector<RValue>& args, KWObjectBase* self = nullptr);
    RValue Run(const std::string& text, std::vector<RValue> args = {}, KWObjectBase* self = nullptr);

    // "number 3", "int32 5", "string ab", "bool 1", "int64 7", "undefined", "unset", "object".
    static std::string Describe(const RValue& value);

    static int32_t Id(const char* name);

private:
    CCode* Wrap(std::vector<uint8_t> bytes, int32_t declared, int32_t flags);

    std::deque<std::vector<uint8_t>> blocks_;
    std::vector<std::unique_ptr<CCode>> codes_;
    std::vector<std::unique_ptr<CScript>> scripts_;
    std::vector<CScript*> scriptTable_;
    std::vector<char*> scriptNames_;
};
