/*
 * Builds the small world the VM tests run in and turns assembly text into code the VM can execute.
 * SetUp registers a few test builtins and fresh name tables; Code assembles a text, writes the ids
 * of its variables and functions into the bytes and hands them to Wrap, which makes a CCode around
 * them. Script does the same for a named script that other code can call, and Run executes a block
 * and returns its result for Describe to put into words. The tables and script lists are globals,
 * so TearDown has to empty them again.
 */
#include "script/vm/vm_fixture.h"

#include "core/builtins/builtin_function_table.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/objects/global_object.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "datafile/bytecode_assembler.h"
#include "script/code/compiled_values.h"
#include "script/code/compiler_hooks.h"
#include "script/variables/global_variables.h"
#include "script/vm/dispatch_table.h"
#include "script/vm/vm_run.h"

#include <cstring>

// The block test_reenter runs; a test has to set it before calling that builtin.
CCode* VmTest::reentered = nullptr;

namespace {

void Sum3(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(RValueToReal(&args[0]) + RValueToReal(&args[1]) + RValueToReal(&args[2]));
}

// How many of its three arguments are undefined: a call with fewer must see undefined, never a
// value a slot held before.
void Undefined3(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    int32_t undefined = 0;
    for (int32_t i = 0; i < 3; ++i) undefined += RValueKind(&args[i]) == ValueKind_Undefined;
    result = RValue_Real(undefined);
}

void Answer(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(42); }

void Reenter(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue*)
{
    // Starts a second run while the calling one is still inside its builtin, and lets it write
    // straight into the caller's result.
    VM_Exec(VmTest::reentered, self, other, &result, nullptr, 0, nullptr);
}

// Replaces the low 27 bits and keeps the top 5, which the assembler has already set: with id 5,
// 0xA0000000 becomes 0xA0000005.
void PatchId(std::vector<uint8_t>& bytes, uint32_t at, int32_t id)
{
    uint32_t word;
    std::memcpy(&word, bytes.data() + at, 4);
    word = (word & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu);
    std::memcpy(bytes.data() + at, &word, 4);
}

}  // namespace

void VmTest::SetUp()
{
    Function_FreeTable();
    Builtin_Register("test_sum3", Sum3, 3);
    Builtin_Register("test_answer", Answer, 0);
    Builtin_Register("test_reenter", Reenter, 0);
    Builtin_Register("test_undefined3", Undefined3, 3);
    CompilerHooks_Register();
    Variable_InitBuiltins();
    Variable_Global_Init();
    VarName_InitTables(16, 16);
    CollectorTest::SetUp();
    globalObject->slotCount = 8;
    // globalObject comes from the collector fixture, so this has to follow CollectorTest::SetUp.
    GlobalObject = globalObject;
    scriptCount = 0;
}

void VmTest::TearDown()
{
    codes_.clear();
    // The global pointers lead into the fixture's own lists, so they are cleared before the
    // scripts and names go.
    scripts = nullptr;
    scriptNames = nullptr;
    scriptCount = 0;
    scripts_.clear();
    // The names were made with new char[] in Script and have no other owner.
    for (char* name : scriptNames_) delete[] name;
    DispatchTable_Clear();
    GlobalObject = nullptr;
    CurrentArrayOwner = nullptr;
    CompiledValues_Forget();
    Function_FreeTable();
    Variable_FreeBuiltins();
    Variable_Global_Free();
    VarName_InitTables(0, 0);
    CollectorTest::TearDown();
}

int32_t VmTest::Id(const char* name)
{
    const int32_t known = VarName_Find(name);
    return known >= 0 ? known : VarName_FindOrAdd(name);
}

CCode* VmTest::Wrap(std::vector<uint8_t> bytes, int32_t declared, int32_t flags)
{
    // The fixture owns the bytes and the code only points at them. Moving a vector keeps its
    // buffer, so the pointer stays good when later blocks are added.
    blocks_.push_back(std::move(bytes));
    auto code = std::make_unique<CCode>(0x7FFFFFF0, 0);
    code->code = new VMBuffer();
    code->code->bytes = blocks_.back().data();
    code->code->size = static_cast<int32_t>(blocks_.back().size());
    code->argumentCount = declared;
    code->flags = flags;
    code->name = "test_code";
    codes_.push_back(std::move(code));
    return codes_.back().get();
}

CCode* VmTest::Code(const std::string& text, int32_t declared, int32_t flags)
{
    datafile::AssembledCode assembled = datafile::AssembleBytecode(text);
    for (const datafile::AssembledName& variable : assembled.variables) {
        int32_t id = VarName_Find(variable.name.c_str());
        // Scope -5 marks a global: an unknown name there gets a global id and a mapping, so later
        // lookups find the same one. Other unknown names get an ordinary id.
        if (id < 0 && variable.scope == -5) {
            id = VarName_AddGlobal(variable.name.c_str());
            VarName_AddMapping(variable.name.c_str(), id);
        }
        if (id < 0) id = VarName_FindOrAdd(variable.name.c_str());
        // The id lies in the word after the instruction, hence the 4. Function offsets below
        // already point at the word to fill.
        PatchId(assembled.bytes, variable.offset + 4, id);
    }
    for (const datafile::AssembledName& function : assembled.functions) {
        // Builtins are searched first, so a script that shares a builtin's name can't be called by
        // it.
        int32_t id = Builtin_FindIndex(function.name.c_str());
        if (id < 0) id = Script_FindByName(function.name.c_str());
        std::memcpy(assembled.bytes.data() + function.offset, &id, 4);
    }
    return Wrap(std::move(assembled.bytes), declared, flags);
}

CCode* VmTest::RawCode(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    // The words go in as they are, with no names resolved, so a test can build blocks the
    // assembler would not write.
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return Wrap(std::move(bytes), 0, 0);
}

int32_t VmTest::Script(const char* name, const std::string& text, int32_t declared, int32_t flags)
{
    auto script = std::make_unique<CScript>();
    char* copy = new char[std::strlen(name) + 1];
    std::strcpy(copy, name);
    scriptNames_.push_back(copy);
    script->name = copy;
    scripts_.push_back(std::move(script));
    // Rebuilt for each new script, since adding one may move the lists; the global pointers are
    // then set again.
    scriptTable_.clear();
    for (auto& entry : scripts_) scriptTable_.push_back(entry.get());
    scripts = scriptTable_.data();
    scriptNames = scriptNames_.data();
    scriptCount = static_cast<int32_t>(scriptTable_.size());
    // The code is assembled once the script is listed, so that it may call itself by name.
    scripts_.back()->code = Code(text, declared, flags);
    // Code has put the block into codes_ as its last entry. Without the release both the fixture
    // and the script would destroy it.
    codes_.back().release();  // the script owns its code
    codes_.pop_back();
    return FunctionId_ScriptBase + scriptCount - 1;
}

RValue VmTest::Run(CCode* code, std::vector<RValue>& args, KWObjectBase* self)
{
    RValue result;
    // A marker that survives when the code is refused or ends without returning a value. The
    // caller frees the result, and the arguments too with this overload.
    RValueInitString(&result, "untouched");
    VM_Exec(code, self, self, &result, nullptr, static_cast<int32_t>(args.size()), args.data());
    return result;
}

RValue VmTest::Run(const std::string& text, std::vector<RValue> args, KWObjectBase* self)
{
    RValue result = Run(Code(text), args, self);
    // This overload takes its arguments over and frees them, so the caller must not use or free
    // their values afterwards.
    for (RValue& arg : args) RValueFree(&arg);
    return result;
}

// Puts the kind before the value, so number 5 and int32 5 differ in a test. Numbers are printed
// with six significant digits, and a string without text comes out as an empty one.
std::string VmTest::Describe(const RValue& value)
{
    char text[64];
    switch (RValueKind(&value)) {
    case ValueKind_Number: std::snprintf(text, sizeof text, "number %g", value.real); return text;
    case ValueKind_Int32: return "int32 " + std::to_string(value.i32);
    case ValueKind_Int64: return "int64 " + std::to_string(value.i64);
    case ValueKind_Bool: std::snprintf(text, sizeof text, "bool %g", value.real); return text;
    case ValueKind_String: return std::string("string ") + (RValueStringText(&value) ? RValueStringText(&value) : "");
    case ValueKind_Undefined: return "undefined";
    case ValueKind_Unset: return "unset";
    case ValueKind_Object: return "object";
    default: return "kind " + std::to_string(RValueKind(&value));
    }
}
