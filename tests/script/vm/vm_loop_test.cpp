/*
 * Runs short programs, written as bytecode assembly text or as raw words, through the VM and
 * compares what comes back with an expected string. A result goes through Describe, which prints
 * its kind and value ("int32 5"), while faulty programs are run inside ErrorsOf and their printed
 * report is searched with Mentions. Suites with a bool parameter repeat their programs in two
 * interpreter loops, chosen by the global VMUseDebugLoop, and demand the same answers from both.
 * That flag, VMBranchCount, NativeStackLimit, StackTraceHead and VMBadReferencesIgnored outlive a
 * single run, so tests that change the flag, the limit, the head or the setting put them back.
 * Later tests add scripts that call one another, throws and catches, damaged bytecode and stack
 * overflow.
 */
#include "script/vm/vm_fixture.h"

#include "core/builtins/script_arguments.h"
#include "core/errors/stack_overflow.h"
#include "core/values/value_copy.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/errors/stack_trace.h"
#include "script/vm/dispatch_table.h"
#include "script/vm/vm_call_frames.h"
#include "script/vm/vm_builtins.h"
#include "script/vm/vm_items.h"
#include "script/vm/vm_run.h"
#include "core/errors/script_exception.h"
#include "core/methods/property_model.h"
#include "datafile/bytecode_assembler.h"
#include "error_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Builds a text value that starts with one reference, held by the caller. A test that keeps the
// value in its own argument vector gives that reference back with RValueFree.
RValue LoopText(const char* text)
{
    RValue value;
    RValueInitString(&value, text);
    return value;
}

// Builds an argument whose kind really is int32. RValue_Real would give a double, and the programs
// that take Int32Three exist to show what happens when an int32 meets double constants: kept in a
// local and read back it is still "int32 3", but times 0.5 it becomes "number 1.5".
RValue Int(int32_t number) { return RValue{.i32 = number, .flags = 0, .kind = ValueKind_Int32}; }

struct ProgramCase {
    const char* name;
    // Assembly text, one instruction or label to a line. In a name such as set.d.v the first type
    // is that of the top item and the second that of the item below it, so "push.v local.i, push.d
    // 10, set.d.v lt" asks whether i is less than 10.
    const char* text;
    // A function rather than a vector, so the arguments are built anew for each run. A run may
    // write to its arguments or take references to their texts, and neither may reach the next
    // program or the second loop.
    std::vector<RValue> (*args)();
    // What Describe must print, kind included: "int32 3" and "number 3" are different answers.
    // "string untouched" stands for a run that ended without returning anything and so left the
    // result as it was before.
    const char* result;
};

std::vector<RValue> None() { return {}; }
std::vector<RValue> AbCd() { return {LoopText("ab"), LoopText("cd")}; }
std::vector<RValue> Ab() { return {LoopText("ab")}; }
// The text "2.9", which the VM has to convert before it can calculate with it; TwoPointNineNumber
// below gives the same amount as a double. The pair lets a program take the converting path or the
// plain number path.
std::vector<RValue> TwoPointNine() { return {LoopText("2.9")}; }
std::vector<RValue> UndefinedArg() { return {Undefined()}; }
std::vector<RValue> Int32Three() { return {Int(3)}; }
std::vector<RValue> TwoPointNineNumber() { return {RValue_Real(2.9)}; }

// Rows whose answer needs working out: 7.9 rem 2.5 is the whole quotient 3, not a remainder; xor
// cuts 6.9 and 3.2 to 6 and 3, giving 5; a shift by 33 acts as a shift by 1; dup.i 3 on 1 2 3
// leaves six items that add up to 12. Deleting a local pushes an int32, 1 if the local held
// undefined and 0 if it held a text or was never set. LocalScaledIntoItselfBeforeItsStep takes i
// to 1.5 * i + 1 per pass: 0, 1, 2.5, 4.75 and on to 113.33, the first value not below 100.
const ProgramCase programs[] = {
    {"IntAdd", "push.i 2\npush.i 3\nadd.i.i\nret.i", None, "int32 5"},
    {"IntAddWraps", "push.i 2147483647\npush.i 1\nadd.i.i\nret.i", None, "int32 -2147483648"},
    {"IntMinDivMinusOne", "push.i -2147483648\npush.i -1\ndiv.i.i\nret.i", None, "int32 -2147483648"},
    {"IntMinModMinusOne", "push.i -2147483648\npush.i -1\nmod.i.i\nret.i", None, "int32 0"},
    {"LongMinDivMinusOne", "push.l -9223372036854775808\npush.l -1\ndiv.l.l\nret.l", None, "int64 -9223372036854775808"},
    {"IntDivTruncates", "push.i 7\npush.i 2\ndiv.i.i\nret.i", None, "int32 3"},
    {"DoubleDiv", "push.d 7\npush.d 2\ndiv.d.d\nret.d", None, "number 3.5"},
    {"DoubleRemIsIntegerQuotient", "push.d 7.9\npush.d 2.5\nrem.d.d\nret.d", None, "number 3"},
    {"IntModKeepsSign", "push.i -7\npush.i 3\nmod.i.i\nret.i", None, "int32 -1"},
    {"DeleteOfAnUndefinedLocal", "push.v arg 0 0\npop.v.v local.x\npop.v.~ local.x\nret.i", UndefinedArg, "int32 1"},
    {"DeleteOfASetLocal", "push.v arg 0 0\npop.v.v local.x\npop.v.~ local.x\nret.i", Ab, "int32 0"},
    {"DeleteOfALocalNeverSet", "pop.v.~ local.x\nret.i", None, "int32 0"},
    {"DeleteOfAnArgumentSlot", "pop.v.~ arg 0 0\nret.i", Ab, "int32 0"},
    {"DoubleMod", "push.d 5.5\npush.d 2\nmod.d.d\nret.d", None, "number 1.5"},
    {"StringsJoin", "push.v arg 0 0\npush.v arg 1 0\nadd.v.v\nret.v", AbCd, "string abcd"},
    {"DoublePlusText", "push.d 1.5\npush.v arg 0 0\nadd.v.d\nret.v", TwoPointNine, "number 3.5"},
    {"IntTimesText", "push.i 3\npush.v arg 0 0\nmul.v.i\nret.v", Ab, "string ababab"},
    {"ZeroTimesText", "push.i 0\npush.v arg 0 0\nmul.v.i\nret.v", Ab, "string "},
    {"EqualWithinEpsilon", "push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nset.d.d eq\nret.i", None, "int32 1"},
    {"UndefinedEqualsZeroIsFalse", "push.v arg 0 0\npush.i 0\nset.i.v eq\nret.i", UndefinedArg, "int32 0"},
    {"UndefinedNotEqualsZero", "push.v arg 0 0\npush.i 0\nset.i.v ne\nret.i", UndefinedArg, "int32 1"},
    {"TextsCompareByBytes", "push.v arg 0 0\npush.v arg 1 0\nset.v.v lt\nret.i", AbCd, "int32 1"},
    {"MinusOneIsFalse", "push.i -1\nconv.i.b\nret.b", None, "bool 0"},
    {"HalfIsFalse", "push.d 0.5\nconv.d.b\nret.b", None, "bool 0"},
    {"FloatWidensToDouble", "push.f 2.5\nconv.f.d\nret.d", None, "number 2.5"},
    {"FloatToValue", "push.f 2.5\nconv.f.v\nret.v", None, "number 2.5"},
    {"IntToText", "push.i -12\nconv.i.s\nconv.s.v\nret.v", None, "string -12"},
    {"TextToDouble", "push.v arg 0 0\nconv.v.d\nret.d", TwoPointNine, "number 2.9"},
    {"LogicalShiftRight", "push.i -8\npush.i 1\nshr.i.i logical\nret.i", None, "int32 2147483644"},
    {"ShiftCountMasked", "push.i 1\npush.i 33\nshl.i.i\nret.i", None, "int32 2"},
    {"BoolAnd", "push.b true\npush.b false\nand.b.b\nret.b", None, "bool 0"},
    {"DoubleXorTruncates", "push.d 6.9\npush.d 3.2\nxor.d.d\nret.d", None, "number 5"},
    {"NegInt", "push.i 5\nneg.i.i\nret.i", None, "int32 -5"},
    {"NotBool", "push.b false\nnot.b.b\nret.b", None, "bool 1"},
    {"RuleAddJoinsText", "push.v arg 0 0\npush.i 1\nconv.i.v\nadd.v.v rule1\nret.v", Ab, "string ab1"},
    {"RuleStrictEquals", "push.i 1\nconv.i.v\npush.d 1\nconv.d.v\nset.v.v seq\nret.i", None, "int32 1"},
    {"RuleNegNumber", "push.v arg 0 0\nneg.v.v rule1\nret.v", TwoPointNine, "number -2.9"},
    {"DupPushesCopies", "push.i 1\npush.i 2\npush.i 3\ndup.i 3\nadd.i.i\nadd.i.i\nadd.i.i\nadd.i.i\nadd.i.i\nret.i", None, "int32 12"},
    {"SwapMovesTopBelow", "push.i 1\nconv.i.v\npush.i 2\nconv.i.v\npush.i 3\nconv.i.v\ndup.v swap 1 2\nret.v", None, "number 2"},
    {"ExchangeTopTwo", "push.i 1\nconv.i.v\npush.i 2\nconv.i.v\npop.e.v swap\nret.v", None, "number 1"},
    // The argument is kept in a local and tested, then read back from the local.
    {"NumberKeptThenTested", "push.v arg 0 0\npop.v.v local.n\npush.v local.n\npush.d 2\nset.d.v lt\nbf big\npush.i 0\nret.i\nbig:\npush.v local.n\nret.v",
        TwoPointNineNumber, "number 2.9"},
    {"IntKeptThenTested", "push.v arg 0 0\npop.v.v local.n\npush.v local.n\npush.d 2\nset.d.v lt\nbf big\npush.i 0\nret.i\nbig:\npush.v local.n\nret.v",
        Int32Three, "int32 3"},
    {"LoopWithLocals",
        "push.i 0\npop.v.i local.i\npush.i 0\npop.v.i local.sum\ntop:\npush.v local.i\npush.i 10\nset.i.v lt\nbf end\n"
        "push.v local.sum\npush.v local.i\nadd.v.v\npop.v.v local.sum\npush.v local.i\npush.i 1\nadd.i.v\npop.v.v local.i\nb top\n"
        "end:\npush.v local.sum\nret.v",
        None, "number 45"},
    {"GlobalWrittenAndRead", "push.i 7\npop.v.i global.score\npush.g.v global.score\nret.v", None, "number 7"},
    {"BuiltinOfThreeArguments", "push.i 3\nconv.i.v\npush.i 2\nconv.i.v\npush.i 1\nconv.i.v\ncall.i test_sum3 3\nret.v", None, "number 6"},
    {"BuiltinWithoutArguments", "call.i test_answer 0\nret.v", None, "number 42"},
    // Values left deeper on the stack must not show through as the missing arguments.
    {"BuiltinOfThreeCalledWithNone",
        "push.d 5\nconv.d.v\npush.d 6\nconv.d.v\npush.d 7\nconv.d.v\ncall.i test_undefined3 0\n"
        "pop.v.v local.r\npopz.v\npopz.v\npopz.v\npush.v local.r\nret.v", None, "number 3"},
    {"BuiltinOfThreeCalledWithOne",
        "push.d 5\nconv.d.v\npush.d 6\nconv.d.v\npush.d 1\nconv.d.v\ncall.i test_undefined3 1\n"
        "pop.v.v local.r\npopz.v\npopz.v\npush.v local.r\nret.v", None, "number 2"},
    {"MissingArgumentIsUndefined", "push.v argbuiltin.argument3\nret.v", Ab, "undefined"},
    {"ArgumentBuiltinReads", "push.v argbuiltin.argument0\nret.v", Ab, "string ab"},
    {"NestedArrayWriteAndRead",
        "push.i 5\nconv.i.v\npush.i 1\npush.v local.a ref\npush.i 2\npopaf\npush.i 1\npush.v local.a ref\npush.i 2\npushaf\nret.v", None,
        "number 5"},
    {"ThreeLevelsThroughAContainer",
        "push.i 7\nconv.i.v\npush.i 0\npush.v local.b ref\npush.i 3\npushac\npush.i 4\npopaf\n"
        "push.i 0\npush.v local.b ref\npush.i 3\npushac\npush.i 4\npushaf\nret.v",
        None, "number 7"},
    {"LoopOverDoubles",
        "push.d 0\npop.v.d local.sum\npush.d 0\npop.v.d local.i\ntop:\npush.v local.i\npush.d 5000\nset.d.v lt\nbf end\n"
        "push.v local.sum\npush.v local.i\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.sum\n"
        "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\nend:\npush.v local.sum\nret.v",
        None, "number 6.24875e+06"},
    {"LoopBoundByAnArgument",
        "push.d 0\npop.v.d local.i\ntop:\npush.v local.i\npush.v arg 0 0\nset.v.v lt\nbf end\n"
        "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\nend:\npush.v local.i\nret.v",
        TwoPointNine, "number 3"},
    {"TextLocalInANumberComparison", "push.v arg 0 0\npop.v.v local.s\npush.v local.s\npush.d 2.9\nset.d.v eq\nbf no\npush.i 1\nret.i\nno:\npush.i 0\nret.i", TwoPointNine, "int32 1"},
    {"LocalCopiedIntoALocal", "push.d 4\npop.v.d local.a\npush.v local.a\npop.v.v local.b\npush.v local.b\nret.v", None, "number 4"},
    {"ANumberCopiedOverATextLocal", "push.v arg 0 0\npop.v.v local.s\npush.d 3\npop.v.d local.n\npush.v local.n\npop.v.v local.s\npush.v local.s\nret.v", Ab,
     "number 3"},
    {"Int32LocalTimesADouble", "push.v arg 0 0\npop.v.v local.n\npush.v local.n\npush.d 0.5\nmul.d.v\nret.v", Int32Three, "number 1.5"},
    {"NaNComparesFalseEvenUnequal",
        "push.d 0\npush.d 0\ndiv.d.d\npop.v.d local.x\npush.v local.x\npush.d 1\nset.d.v ne\nbt yes\npush.i 0\nret.i\nyes:\npush.i 1\nret.i",
        None, "int32 0"},
    {"JoinedTextIntoALocal", "push.v arg 0 0\npush.v arg 1 0\nadd.v.v\npop.v.v local.s\npush.v local.s\nret.v", AbCd, "string abcd"},
    {"BranchIntoAJoinedRun", "push.d 3\npop.v.d local.x\npush.d 7\nconv.d.v\nb mid\npush.v local.x\nmid:\npush.d 2\nmul.d.v\nret.v", None, "number 14"},
    {"ArrayFilledAndSummed",
        "push.d 0\npop.v.d local.i\nfill:\npush.v local.i\npush.d 10\nset.d.v lt\nbf filled\n"
        "push.v local.i\npush.d 2\nmul.d.v\npush.v local.i\nconv.v.i\npop.v.v local.a index\n"
        "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb fill\nfilled:\n"
        "push.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.i\nsum:\npush.v local.i\npush.d 10\nset.d.v lt\nbf end\n"
        "push.v local.s\npush.v local.i\nconv.v.i\npush.v local.a index\nadd.v.v\npop.v.v local.s\n"
        "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb sum\nend:\npush.v local.s\nret.v",
        None, "number 90"},
    {"ElementsHalvedAndSubtracted",
        "push.d 0\npop.v.d local.i\nfill:\npush.v local.i\npush.d 4\nset.d.v lt\nbf filled\n"
        "push.v local.i\npush.d 2\ndiv.d.v\npush.v local.i\nconv.v.i\npop.v.v local.a index\n"
        "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb fill\nfilled:\n"
        "push.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.i\nsum:\npush.v local.i\npush.d 4\nset.d.v lt\nbf end\n"
        "push.v local.s\npush.v local.i\nconv.v.i\npush.v local.a index\nsub.v.v\npop.v.v local.s\n"
        "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb sum\nend:\npush.v local.s\nret.v",
        None, "number -3"},
    {"TextLocalJoinedWithATextElement",
        "push.v arg 0 0\npop.v.v local.s\npush.v arg 1 0\npush.i 0\npop.v.v local.a index\npush.d 0\npop.v.d local.i\n"
        "push.v local.s\npush.v local.i\nconv.v.i\npush.v local.a index\nadd.v.v\npop.v.v local.s\npush.v local.s\nret.v",
        AbCd, "string abcd"},
    {"LoopStepToNaNEndsTheLoop",
        "push.d 0\npop.v.d local.c\npush.d 0\npop.v.d local.i\ntop:\npush.v local.i\npush.d 5\nset.d.v lt\nbf end\n"
        "push.v local.c\npush.d 1\nadd.d.v\npop.v.v local.c\npush.v local.i\npush.d 0\ndiv.d.v\npop.v.v local.i\nb top\nend:\npush.v local.c\nret.v",
        None, "number 1"},
    {"LoopStepAddingNaNEndsTheLoop",
        "push.d 0\npop.v.d local.c\npush.d 0\npop.v.d local.i\ntop:\npush.v local.i\npush.d 5\nset.d.v lt\nbf end\n"
        "push.v local.c\npush.d 1\nadd.d.v\npop.v.v local.c\npush.v local.i\npush.d nan\nadd.d.v\npop.v.v local.i\nb top\nend:\npush.v local.c\nret.v",
        None, "number 1"},
    {"LoopStepCountingDown",
        "push.d 0\npop.v.d local.c\npush.d 5\npop.v.d local.i\ntop:\npush.v local.i\npush.d 0\nset.d.v gt\nbf end\n"
        "push.v local.c\npush.v local.i\nadd.v.v\npop.v.v local.c\npush.v local.i\npush.d 0.5\nsub.d.v\npop.v.v local.i\nb top\nend:\npush.v local.c\nret.v",
        None, "number 27.5"},
    {"LoopStepAfterTheLastOfTwoRunsGoesBackToTheFirst",
        "push.d 0\npop.v.d local.c\npush.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.i\ntop:\npush.v local.i\npush.d 4\nset.d.v lt\nbf end\n"
        "push.v local.c\npush.d 1\nadd.d.v\npop.v.v local.c\npush.v local.s\npush.v local.i\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.s\n"
        "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\nend:\npush.v local.c\nret.v",
        None, "number 4"},
    {"NumberOverATextElement",
        "push.v arg 0 0\npush.i 0\npop.v.v local.a index\npush.d 5\nconv.d.v\npush.i 0\npop.v.v local.a index\npush.i 0\npush.v local.a index\nret.v", Ab,
        "number 5"},
    {"TextElementRead", "push.v arg 0 0\npush.i 1\npop.v.v local.a index\npush.i 1\npush.v local.a index\nret.v", Ab, "string ab"},
    {"GapLeftByAWriteReadsZero",
        "push.d 1\nconv.d.v\npush.i 0\npop.v.v local.a index\npush.d 7\nconv.d.v\npush.i 3\npop.v.v local.a index\npush.i 2\npush.v local.a index\nret.v", None,
        "number 0"},
    {"LocalLessAQuotientOfLocals",
        "push.d 10\npop.v.d local.a\npush.d 2\npop.v.d local.b\npush.v local.a\npush.v local.b\npush.d 4\ndiv.d.v\nsub.v.v\npop.v.v local.s\n"
        "push.v local.s\nret.v",
        None, "number 9.5"},
    {"Int32PlusAScaledInt32", "push.v arg 0 0\npush.v arg 0 0\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.s\npush.v local.s\nret.v", Int32Three,
     "number 4.5"},
    {"ElementsAtAnInt32Local",
        "push.v arg 0 0\npop.v.v local.k\npush.d 9\nconv.d.v\npush.v local.k\nconv.v.i\npop.v.v local.a index\n"
        "push.v local.k\nconv.v.i\npush.v local.a index\nret.v",
        Int32Three, "number 9"},
    {"LoopFromAnInt32Counter",
        "push.v arg 0 0\npop.v.v local.i\ntop:\npush.v local.i\npush.d 10\nset.d.v lt\nbf end\n"
        "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\nend:\npush.v local.i\nret.v",
        Int32Three, "number 10"},
    {"Int32LocalPlusItsHalf", "push.v arg 0 0\npop.v.v local.s\npush.v local.s\npush.v local.s\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.s\npush.v local.s\nret.v",
     Int32Three, "number 4.5"},
    {"LoopStepIntoAnotherLocal",
        "push.d 0\npop.v.d local.i\npush.d 0\npop.v.d local.j\ntop:\npush.v local.j\npush.d 5\nset.d.v lt\nbf end\n"
        "push.v local.j\npop.v.v local.i\npush.v local.i\npush.d 2\nadd.d.v\npop.v.v local.j\nb top\nend:\npush.v local.i\nret.v",
        None, "number 4"},
    {"ScaledLocalIntoAnElementAtAnother",
        "push.d 3\npop.v.d local.i\npush.d 1\npop.v.d local.j\npush.v local.i\npush.d 2\nmul.d.v\npush.v local.j\nconv.v.i\npop.v.v local.a index\n"
        "push.i 1\npush.v local.a index\nret.v",
        None, "number 6"},
    {"ElementsAfterAGapAddUp",
        "push.d 1\nconv.d.v\npush.i 0\npop.v.v local.a index\npush.d 7\nconv.d.v\npush.i 3\npop.v.v local.a index\n"
        "push.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.i\nsum:\npush.v local.i\npush.d 4\nset.d.v lt\nbf end\n"
        "push.v local.s\npush.v local.i\nconv.v.i\npush.v local.a index\nadd.v.v\npop.v.v local.s\n"
        "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb sum\nend:\npush.v local.s\nret.v",
        None, "number 8"},
    {"LocalScaledIntoItselfBeforeItsStep",
        "push.d 0\npop.v.d local.i\ntop:\npush.v local.i\npush.d 100\nset.d.v lt\nbf end\n"
        "push.v local.i\npush.v local.i\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.i\n"
        "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\nend:\npush.v local.i\nret.v",
        None, "number 113.33"},
    {"Int32CounterScaledAndAddedUp",
        "push.d 0\npop.v.d local.s\npush.v arg 0 0\npop.v.v local.i\ntop:\npush.v local.i\npush.d 10\nset.d.v lt\nbf end\n"
        "push.v local.s\npush.v local.i\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.s\n"
        "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\nend:\npush.v local.s\nret.v",
        Int32Three, "number 21"},
    {"NothingLeftLeavesResult", "push.i 1\npopz.i", None, "string untouched"},
    {"ExitLeavesResult", "push.i 1\nconv.i.v\nexit.i", None, "string untouched"},
};

// The parameter is the value for VMUseDebugLoop: true picks the reference loop, false the fast
// one. An answer that differs between the two shows up as a failure in one instance only.
class VmProgramTest : public VmTest, public testing::WithParamInterface<bool> {};

TEST_P(VmProgramTest, EachProgramGivesItsResult)
{
    VMUseDebugLoop = GetParam();
    for (const ProgramCase& program : programs) {
        // Calling args here gives this run its own values, so no program sees what an earlier one
        // did to its arguments.
        RValue result = Run(program.text, program.args());
        // EXPECT lets the loop go on after a wrong answer, so one run of the test names each
        // program that fails, and the reset of the flag below is still reached.
        EXPECT_EQ(Describe(result), program.result) << program.name;
        RValueFree(&result);
    }
    // The flag is global and would otherwise carry over into the plain VmTest cases, which don't
    // set it themselves and would then run in the reference loop.
    VMUseDebugLoop = false;
}

// Every branch counts once toward the message pump, also where the fast loop runs it together
// with the instructions around it (a loop's step, its branch back and its test).
TEST_P(VmProgramTest, EveryBranchCountsTowardTheMessagePump)
{
    VMUseDebugLoop = GetParam();
    const struct {
        const char* text;
        std::vector<RValue> (*args)();
        // Both the test at the top and the branch back count, whether taken or not. Ten passes
        // make 11 tests and 10 branches back, 21 together; with the bound 2.9 the passes are i =
        // 0, 1 and 2, so 4 tests and 3 branches back give 7.
        uint32_t branches;
        const char* result;
    } loops[] = {
        {"push.d 0\npop.v.d local.i\ntop:\npush.v local.i\npush.d 10\nset.d.v lt\nbf end\npush.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\n"
         "end:\npush.v local.i\nret.v",
         None, 21, "number 10"},
        {"push.d 0\npop.v.d local.i\ntop:\npush.v local.i\npush.v arg 0 0\nset.v.v lt\nbf end\npush.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\n"
         "end:\npush.v local.i\nret.v",
         TwoPointNine, 7, "number 3"},
        {"push.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.i\ntop:\npush.v local.i\npush.d 10\nset.d.v lt\nbf end\n"
         "push.v local.s\npush.v local.i\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.s\npush.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\n"
         "end:\npush.v local.s\nret.v",
         None, 21, "number 22.5"},
    };
    // From counts where the pump falls due at a loop's branch back, at its test, and at neither.
    const uint32_t starts[] = {0xFFD, 0xFFE, 0xFFF, 0x1000};
    for (const auto& loop : loops) {
        for (const uint32_t start : starts) {
            // The branches come in the order test, back, test. From 0xFFF the first test brings
            // the count to 0x1000, from 0xFFE the first branch back does, from 0xFFD the second
            // test; from 0x1000 a run of 21 branches stays far from the next multiple.
            VMBranchCount = start;
            RValue result = Run(loop.text, loop.args());
            // Compares the difference, not the count itself, so the same figure holds for the four
            // starts. A fused step that counted its test and its branch back as one would fall
            // short of it.
            EXPECT_EQ(VMBranchCount - start, loop.branches) << loop.text << " from " << start;
            EXPECT_EQ(Describe(result), loop.result) << loop.text << " from " << start;
            RValueFree(&result);
        }
    }
    VMUseDebugLoop = false;
}

// The fused tests answer as the comparison alone: each order, within the epsilon, and a NaN.
TEST_P(VmProgramTest, FusedTestsAnswerAsTheComparisonAlone)
{
    VMUseDebugLoop = GetParam();
    const struct {
        // The comparison word put after set.d.v or set.v.v in the three programs below.
        const char* mode;
        const char* answers;  // against 2: below, within the epsilon above, equal, above, NaN
    } tests[] = {
        {"lt", "10000"}, {"le", "11100"}, {"eq", "01100"}, {"ne", "10010"}, {"ge", "01110"}, {"gt", "00010"},
    };
    // The order must match the columns of `answers`, and each answer string needs one character
    // per entry here, since both are indexed by k. 2.000001 counts as equal to 2: le, eq and ge
    // say 1 for it, lt, ne and gt say 0. NaN gives 0 throughout, even for ne.
    const double lefts[] = {1, 2.000001, 2, 3, std::nan("")};
    for (const auto& test : tests) {
        for (size_t k = 0; k < std::size(lefts); ++k) {
            // A fused test against a constant, one of the copy just kept in a local, and one
            // against a second local.
            const std::string constant = std::string("push.v arg 0 0\npush.d 2\nset.d.v ") + test.mode + "\nbt yes\npush.i 0\nret.i\nyes:\npush.i 1\nret.i";
            const std::string copy = std::string("push.v arg 0 0\npop.v.v local.n\npush.v local.n\npush.d 2\nset.d.v ") + test.mode +
                                     "\nbt yes\npush.i 0\nret.i\nyes:\npush.i 1\nret.i";
            // Local r is set before the argument is pushed, so the left operand still lies below
            // the right one when set.v.v compares them. Pushed the other way round, lt and gt
            // would swap their answers.
            const std::string sources = std::string("push.d 2\npop.v.d local.r\npush.v arg 0 0\npush.v local.r\nset.v.v ") + test.mode +
                                        "\nbt yes\npush.i 0\nret.i\nyes:\npush.i 1\nret.i";
            // Picks the digit for this left value: for ge and 2.000001, k is 1 and "01110"[1] is
            // 1, so the program must return "int32 1" by way of its yes branch.
            const std::string expected = std::string("int32 ") + test.answers[k];
            for (const std::string& text : {constant, copy, sources}) {
                // The left value comes in as an argument instead of being written into the text,
                // so the program is the same for the five values and NaN needs no spelling in the
                // assembly.
                RValue result = Run(text, {RValue_Real(lefts[k])});
                EXPECT_EQ(Describe(result), expected) << test.mode << " " << lefts[k] << ": " << text;
                RValueFree(&result);
            }
        }
    }
    VMUseDebugLoop = false;
}

// testing::Bool supplies false and true, and the lambda turns them into readable instance names,
// so a failing test tells which loop gave the wrong answer.
INSTANTIATE_TEST_SUITE_P(BothLoops, VmProgramTest, testing::Bool(), [](const auto& info) { return info.param ? "ReferenceLoop" : "FastLoop"; });

struct ErrorCase {
    const char* name;
    const char* text;
    std::vector<RValue> (*args)();
    // A part of the expected report, not the whole of it. Text around it, such as a position or a
    // script name, may change without breaking the case.
    const char* message;
};

// Some rows mark where a limit lies. rem cuts its operands to whole numbers, so 0.4 is already a
// zero divisor, while mod works on the doubles and refuses 1e-11 as too close to zero. chkindex
// refuses 32000 and -1; the accepted ends 0 and 31999 are tested further down. Instance numbers
// appear in the reports as the VM sees them: -1 for self, -3 for all, -4 for noone.
const ErrorCase errors[] = {
    {"IntDivideByZero", "push.i 1\npush.i 0\ndiv.i.i\nret.i", None, "DoDiv :: Divide by zero"},
    {"RemByTruncatedZero", "push.d 1\npush.d 0.4\nrem.d.d\nret.d", None, "DoRem :: Divide by zero"},
    {"ModByTinyDouble", "push.d 1\npush.d 1e-11\nmod.d.d\nret.d", None, "DoMod :: Divide by zero"},
    {"UndefinedInArithmetic", "push.v arg 0 0\npush.i 1\nsub.i.v\nret.v", UndefinedArg, "DoSub :2: undefined value"},
    {"TextInSubtraction", "push.v arg 0 0\npush.i 1\nsub.i.v\nret.v", Ab, "unable to convert string \"ab\" to float"},
    {"BoolWithDoubleAdd", "push.b true\npush.d 1\nadd.d.b\nret.d", None, "DoAdd :: Execution Error"},
    {"LocalNotSet", "push.v local.never\nret.v", None, "not set before reading it."},
    {"TypedLocalNotSet", "push.l.v local.never\nret.v", None, "local variable never("},
    {"NoOneHasNoInstance", "push.v noone.hp\nret.v", None, "Unable to find any instance for object index '-4' name '<undefined>'"},
    {"PopIntoAll", "push.i 1\npop.v.i all.hp", None, "Pop :: Execution Error - Variable references invalid object (-3).hp"},
    {"CheckIndexBounds", "push.i 32000\nchkindex", None, "Array index must be < 32000"},
    {"NegativeIndex", "push.i -1\nchkindex", None, "Array index must be positive"},
    {"ContainerOfANumber", "push.i 1\nconv.i.v\npush.i 0\npushac", None, "variable is not an array"},
    {"ArraySetupWithoutPointer", "push.i 1\nconv.i.v\npush.i 1\nconv.i.v\npush.i 0\npopaf", None, "Array setup incorrect"},
    {"SelfWithoutInstance", "push.v self.hp\nret.v", None, "Push :: Execution Error - Variable Get -1.hp"},
    {"DeleteOfAGlobal", "pop.v.~ global.x\nret.i", None, "Pop :: Execution Engine"},
    {"DeleteThroughANumber", "push.i 3\nconv.i.v\npop.v.~ stackvalue.x\nret.i", None, "Pop :: Execution Engine"},
};

TEST_F(VmTest, EachFaultyProgramReportsItsError)
{
    // Lives until the end of the test, so it covers every ErrorsOf call in the loop. The other
    // tests that read printed errors hold one in the same way.
    ErrorsShown shown;
    for (const ErrorCase& c : errors) {
        // Run comes back with a value even when the program failed, so the lambda frees it like an
        // ordinary result. What was printed meanwhile is returned as a string.
        const std::string printed = ErrorsOf([&] {
            RValue result = Run(c.text, c.args());
            RValueFree(&result);
        });
        EXPECT_TRUE(Mentions(printed, c.message)) << c.name << ": " << printed;
    }
}

// The run reads the text as a number and must give back the reference its copy took.
TEST_F(VmTest, ATextComparedWithANumberKeepsOnlyItsOwnReference)
{
    for (const char* text : {"push.v arg 0 0\npush.d 2.9\nset.d.v eq\nret.i", "push.v arg 0 0\npush.b true\nset.b.v eq\nret.i"}) {
        // Held by the test instead of being passed as a temporary, because the text's reference
        // count has to be read after the run is over.
        std::vector<RValue> args = TwoPointNine();
        RValue result = Run(Code(text), args);
        // One reference is the vector's own. A run that converted the text to a number and dropped
        // its stack copy without releasing it would leave 2 here; one that released it twice would
        // leave fewer than 1.
        EXPECT_EQ(args[0].text->referenceCount.load(), 1) << text;
        RValueFree(&result);
        RValueFree(&args[0]);
    }
}

// The run's writer owns no array it was given: its write goes to a copy of its own, in both loops.
TEST_F(VmTest, AWriteIntoAnArrayAnotherOwnerSharesGoesToACopy)
{
    for (bool reference : {false, true}) {
        VMUseDebugLoop = reference;
        std::vector<RValue> args = {RValue{.array = NewArray(2), .flags = 0, .kind = ValueKind_Array}};
        // The single reference belongs to args and is given back by the RValueFree at the end of
        // the pass.
        args[0].array->referenceCount = 1;
        // Makes some other struct the owner. The program's write to local.a then meets an array
        // that is not its own and has to copy it before storing 9, which is the case under test.
        args[0].array->SetOwner(NewStruct());
        RValue result = Run(Code("push.v arg 0 0\npop.v.v local.a\npush.d 9\nconv.d.v\npush.i 1\npop.v.v local.a index\npush.i 1\npush.v local.a index\nret.v"), args);
        // Reads the element back through the local, which by now holds the copy: 9 there and still
        // 1 in the given array prove that there are two arrays. A missing copy would show 9 in
        // both places.
        EXPECT_EQ(Describe(result), "number 9");
        EXPECT_EQ(Describe(args[0].array->elements[1]), "number 1") << "the given array keeps its element";
        RValueFree(&result);
        RValueFree(&args[0]);
    }
    VMUseDebugLoop = false;
}

// chkindex leaves the index on the stack, so the two checked values can be added: 0 + 31999 =
// 31999. The sum shows that both ends of the range passed and that neither value was changed.
TEST_F(VmTest, CheckIndexAcceptsTheRange)
{
    RValue result = Run("push.i 0\nchkindex\npush.i 31999\nchkindex\nadd.i.i\nret.i");
    EXPECT_EQ(Describe(result), "int32 31999");
}

TEST_F(VmTest, ArgumentsAreWrittenBackAndPaddedOnesDropped)
{
    // The code takes three arguments but the caller brings one, so slots 1 and 2 are filled up
    // with undefined. The program overwrites slot 0 and returns slot 2.
    CCode* code = Code("push.i 9\nconv.i.v\npop.v.v arg 0 0\npush.v arg 2 0\nret.v", 3);
    std::vector<RValue> args = {Int(1)};
    RValue result = Run(code, args);
    EXPECT_EQ(Describe(result), "undefined");
    // The write to slot 0 has reached the caller's vector, turning int32 1 into number 9. The
    // vector still has one entry: the two filled-up slots have no place to go back to.
    EXPECT_EQ(Describe(args[0]), "number 9");
    EXPECT_EQ(ScriptArguments.values, nullptr) << "the caller's arguments are back";
}

TEST_F(VmTest, GrowthKeepsArgumentsAndFreesTheGrownBlock)
{
    // 32,768 int items need 128 KiB: the 32 KiB block grows on the way.
    std::string doubling = "push.i 1\n";
    // dup.i n copies the top n items, so a stack of n becomes one of 2n. Fifteen steps, from 1 to
    // 16384, take the single item to 32,768.
    for (int count = 1; count <= 16384; count *= 2) doubling += "dup.i " + std::to_string(count) + "\n";
    // Arguments are touched only after the stack has grown. Slot 0 is written by its position and
    // read back by its built-in name, so a pointer still aimed at the old block on either path
    // would lose the 5.
    CCode* code = Code(doubling + "push.i 5\nconv.i.v\npop.v.v arg 0 0\npush.v argbuiltin.argument0\nret.v");
    std::vector<RValue> args = {Int(1)};
    RValue result = Run(code, args);
    EXPECT_EQ(Describe(result), "number 5");
    EXPECT_EQ(Describe(args[0]), "number 5");
}

TEST_F(VmTest, ScriptsCallEachOtherOnTheSameRun)
{
    // Values below 2 are returned as they are, so fib(0) = 0 and fib(1) = 1. Otherwise the first
    // call's result waits on the stack while the second call runs, and add.v.v joins the two. A
    // callee that disturbed its caller's part of the stack would spoil the 610 for fib(15).
    Script("scr_fib",
           "push.v arg 0 0\npush.i 2\nset.i.v lt\nbf rec\npush.v arg 0 0\nret.v\nrec:\n"
           "push.v arg 0 0\npush.i 1\nsub.i.v\ncall.i scr_fib 1\npush.v arg 0 0\npush.i 2\nsub.i.v\ncall.i scr_fib 1\nadd.v.v\nret.v",
           1, 4);
    RValue result = Run("push.i 15\nconv.i.v\ncall.i scr_fib 1\nret.v");
    EXPECT_EQ(Describe(result), "number 610");
}

// A call site remembers where its callee began: a script whose code changes between two calls
// from one site, both ready to enter at once, is entered at its new code.
TEST_F(VmTest, ACallSiteEntersTheCodeItsScriptHasNow)
{
    // Script gives back a function id; taking off FunctionId_ScriptBase leaves the index into
    // `scripts` that the swap needs.
    const int32_t one = Script("scr_one", "push.d 1\nconv.d.v\nret.v", 0, 4) - FunctionId_ScriptBase;
    const int32_t two = Script("scr_two", "push.d 2\nconv.d.v\nret.v", 0, 4) - FunctionId_ScriptBase;
    Script("scr_calls_one", "call.i scr_one 0\nret.v", 0, 4);
    // The two calls of scr_calls_one pass through the same call site of scr_one, so the second can
    // use what the first left there. scr_two is called as well, so its code is also ready before
    // the swap. The sum is 1 + 1 + 2 = 4.
    CCode* caller = Code("call.i scr_calls_one 0\ncall.i scr_calls_one 0\nadd.v.v\ncall.i scr_two 0\nadd.v.v\nret.v");
    std::vector<RValue> args;
    EXPECT_EQ(Describe(Run(caller, args)), "number 4");
    // Only the code pointers change places; the ids and the caller's bytecode stay as they were,
    // so nothing at the call site itself shows the change.
    std::swap(scripts[one]->code, scripts[two]->code);
    // Now scr_one gives 2 and scr_two gives 1: 2 + 2 + 1 = 5. A site that still entered the old
    // start would give 4 again.
    EXPECT_EQ(Describe(Run(caller, args)), "number 5");
}

// A script's last step may read what it returns or compute it: texts are handed back with their
// reference, numbers as they are, in both loops.
class VmScriptReturnTest : public VmTest, public testing::WithParamInterface<bool> {};

TEST_P(VmScriptReturnTest, AScriptGivesWhatItsLastStepLeaves)
{
    VMUseDebugLoop = GetParam();
    // The three forms of last step: scr_echo returns an argument straight away, scr_join returns
    // what it computes, and scr_kept returns a local that it has just set.
    Script("scr_echo", "push.v arg 0 0\nret.v", 1);
    Script("scr_join", "push.v arg 0 0\npush.v arg 1 0\nadd.v.v\nret.v", 2);
    Script("scr_kept", "push.v arg 0 0\npop.v.v local.k\npush.v local.k\nret.v", 1);
    // Without locals: a level left with texts among its arguments releases them on the way.
    Script("scr_join_plain", "push.v arg 0 0\npush.v arg 1 0\nadd.v.v\nret.v", 2, VMNoLocalsFlag);
    const struct {
        // Arguments are pushed last one first, so the top of the stack becomes argument 0. To get
        // "abcd" from scr_join the program pushes argument 1, "cd", before argument 0, "ab".
        const char* text;
        const char* result;
    } cases[] = {
        {"push.v arg 0 0\ncall.i scr_echo 1\nret.v", "string ab"},
        {"push.v arg 1 0\npush.v arg 0 0\ncall.i scr_join 2\nret.v", "string abcd"},
        {"push.d 2\nconv.d.v\npush.d 5\nconv.d.v\ncall.i scr_join 2\nret.v", "number 7"},
        {"push.d 4\nconv.d.v\ncall.i scr_kept 1\nret.v", "number 4"},
        {"push.v arg 0 0\ncall.i scr_kept 1\nret.v", "string ab"},
        {"push.v arg 1 0\npush.v arg 0 0\ncall.i scr_join_plain 2\nret.v", "string abcd"},
    };
    for (const auto& c : cases) {
        // The same two texts go to every case, also to those that use only numbers, and each case
        // gets its own fresh pair.
        RValue result = Run(c.text, {LoopText("ab"), LoopText("cd")});
        EXPECT_EQ(Describe(result), c.result) << c.text;
        RValueFree(&result);
    }
    VMUseDebugLoop = false;
}

INSTANTIATE_TEST_SUITE_P(BothLoops, VmScriptReturnTest, testing::Bool(), [](const auto& info) { return info.param ? "ReferenceLoop" : "FastLoop"; });

TEST_F(VmTest, AScriptCalledWithFewerArgumentsSeesUndefined)
{
    // The script declares three arguments and the call brings one. Reading slot 2 must give
    // undefined, not whatever happens to lie on the stack beyond the argument passed.
    Script("scr_third", "push.v arg 2 0\nret.v", 3);
    RValue result = Run("push.i 1\nconv.i.v\ncall.i scr_third 1\nret.v");
    EXPECT_EQ(Describe(result), "undefined");
}

TEST_F(VmTest, AScriptKeepsItsLocalsApartFromTheCaller)
{
    // Both sides use the name k on purpose. The callee returns 2 and the caller's k must still be
    // 1, which makes 3; with one shared local the sum would be 2 + 2 = 4.
    Script("scr_local", "push.i 2\npop.v.i local.k\npush.v local.k\nret.v");
    RValue result = Run("push.i 1\npop.v.i local.k\ncall.i scr_local 0\npush.v local.k\nadd.v.v\nret.v");
    EXPECT_EQ(Describe(result), "number 3");
}

TEST_F(VmTest, ExitInAScriptGivesUndefined)
{
    // Inside a called script, exit has to leave a value for the caller, and that value is
    // undefined. In a program run directly, exit leaves the result untouched, as the case
    // ExitLeavesResult shows.
    Script("scr_exit", "exit.i");
    RValue result = Run("call.i scr_exit 0\nret.v");
    EXPECT_EQ(Describe(result), "undefined");
}

TEST_F(VmTest, EndOfAScriptGivesZero)
{
    // Running off the end differs from exit: the caller receives number 0, not undefined.
    Script("scr_end", "push.i 1\npopz.i");
    RValue result = Run("call.i scr_end 0\nret.v");
    EXPECT_EQ(Describe(result), "number 0");
}

TEST_F(VmTest, WithOverAStructRunsTheBodyForIt)
{
    KWObjectBase* target = NewStruct();
    // pushenv makes the struct self for the body and would jump to done if there were nothing to
    // visit. popenv ends the visit and goes back to body only if another target is left, so here
    // the body runs once.
    const std::string text = "push.v arg 0 0\npushenv struct done\nbody:\npush.i 5\npop.v.i self.hp\ndone:\npopenv body\nexit.i";
    std::vector<RValue> args = {ObjectValue(target)};
    RValue result = Run(Code(text), args);
    // Looks in the struct itself, since the program returns nothing. The ASSERT that follows has
    // to stop the test on a null, because the next line dereferences the pointer.
    RValue* hp = target->FindMapMember(Id("hp"));
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(Describe(*hp), "number 5");
    RValueFree(&result);
}

TEST_F(VmTest, WithOverNooneSkipsTheBody)
{
    // -4 is noone, so pushenv goes straight to done and the program returns 1. Had the body run,
    // its own ret.v would have returned the 42 of test_answer.
    RValue result = Run("push.i -4\npushenv done\nbody:\ncall.i test_answer 0\nret.v\ndone:\npopenv body\npush.i 1\nconv.i.v\nret.v");
    EXPECT_EQ(Describe(result), "number 1");
}

struct DamagedCase {
    const char* name;
    // Instruction words placed in the code as they are, because these programs are meant to break
    // rules about operands, branch targets and stack depth. A word is 4 bytes, and the offsets in
    // the messages count bytes.
    std::vector<uint32_t> words;
    const char* message;
};

// In BranchIntoAnOperand the jump goes two words ahead, to byte 8, but the instruction at 4 uses
// that word as its operand, so no instruction starts there. BranchBeforeTheStart goes one word
// back from 0, to -4. The rows about an empty stack name the offset of the instruction that takes
// too much: the dup at 4 finds one item where it wants many.
const DamagedCase damaged[] = {
    {"OperandPastTheEnd", {0xC0000000u, 0}, "runs past the bytecode's 8 bytes"},
    {"BranchIntoAnOperand", {0xB6000002u, 0xC0020000u, 5}, "leads to 8, which starts no instruction"},
    {"BranchBeforeTheStart", {0xB67FFFFFu}, "leads to -4, which starts no instruction"},
    {"CallWithMoreArgumentsThanTheStackHolds", {0xD9020005u, 0}, "the instruction at 0 takes a value from an empty stack"},
    {"BuiltinIdPastTheTable", {0xD9020000u, 99999}, "function id 99999 is past the builtin table"},
    {"StringIndexPastTheTable", {0xC0060000u, 99}, "string index 99 is past the string table"},
    {"ArgumentSlotPastTheArguments", {0xC005FFF3u, 0xA0000005u, 0x9C050000u}, "Variable Get -13"},
    {"DupOf32768Items", {0x840F0001u, 0x86027FFFu}, "the instruction at 4 takes an int32 from an empty stack"},
    {"UnknownBreak", {0xFF0FFFEFu}, "Unhandled break instruction 0000ffef"},
    {"ArrayFinalWithoutItems", {0xFF0FFFFEu}, "the instruction at 0 takes an int32 from an empty stack"},
    {"PopOfTheRunsOwnFrame", {0x9E050000u}, "the instruction at 0 takes a value from an empty stack"},
};

TEST_F(VmTest, DamagedBytecodeIsRefusedNeverRun)
{
    ErrorsShown shown;
    for (const DamagedCase& c : damaged) {
        // RawCode takes the words without the assembler, so the fault reaches the VM unchanged.
        // Each row must end in its own message, so a row refused for some other reason also fails.
        CCode* code = RawCode(c.words);
        const std::string printed = ErrorsOf([&] {
            std::vector<RValue> args;
            RValue result = Run(code, args);
            RValueFree(&result);
        });
        EXPECT_TRUE(Mentions(printed, c.message)) << c.name << ": " << printed;
    }
}

TEST_F(VmTest, AStartInsideAnInstructionIsRefused)
{
    ErrorsShown shown;
    CCode* code = Code("push.i 5\nret.i");
    // The first instruction begins at 0 and keeps its number 5 in the word at 4. The bytecode
    // itself is sound; only the entry point is wrong, so the check has to cover the start as well
    // as branch targets.
    code->startOffset = 4;
    const std::string printed = ErrorsOf([&] {
        std::vector<RValue> args;
        RValue result = Run(code, args);
        RValueFree(&result);
    });
    EXPECT_TRUE(Mentions(printed, "it starts at 4, which starts no instruction")) << printed;
}

TEST_F(VmTest, SharedBlocksShareOneTableUntilTheImageGoes)
{
    CCode* first = Code("push.i 1\nret.i");
    // BuildDispatchTable returns null on success and otherwise the reason for the refusal.
    ASSERT_EQ(first->code->BuildDispatchTable(), nullptr);
    VMBuffer second;
    // The second buffer points at the very same bytes with the same size, as two code entries that
    // share one block do. It must be given the table already built for the first, hence the
    // comparison of the handlers pointers.
    second.bytes = first->code->bytes;
    second.size = first->code->size;
    ASSERT_EQ(second.BuildDispatchTable(), nullptr);
    EXPECT_EQ(second.handlers, first->code->handlers);
    // Freeing the image's tables leaves no buffer pointing at them: each builds afresh.
    DispatchTable_Clear();
    std::vector<RValue> args;
    // Needs a table again after the clear. If the buffer still held the old pointer, the run would
    // read freed memory instead of building a new one.
    RValue result = Run(first, args);
    EXPECT_EQ(Describe(result), "int32 1");
}

TEST_F(VmTest, NativeRecursionEndsWithTheOverflowReport)
{
    // test_reenter runs the code held in `reentered`, and here that code calls test_reenter again.
    // Each level therefore opens a new run on top of native frames, so the native stack is what
    // gives out. It is set before the death test so that the child process has it too.
    reentered = Code("call.i test_reenter 0\nret.v");
    // The overflow ends the process with exit code 1, so EXPECT_EXIT runs the block in a child
    // process. The native budget is set up inside the block and so leaves this process's limit
    // alone.
    EXPECT_EXIT(
        {
            NativeStack_InitBudget();
            std::vector<RValue> args;
            Run(reentered, args);
        },
        testing::ExitedWithCode(1), "Stack Overflow detected!!! exiting...");
}

TEST_F(VmTest, EndlessScriptRecursionEndsWithTheOverflowReport)
{
    // Script calls stay within one run and add no native frames, unlike the test above, so this
    // recursion ends at the cap of the VM's own stack. That is why no native budget is set up
    // here.
    Script("scr_forever", "call.i scr_forever 0\nret.v", 0, 4);
    EXPECT_EXIT(
        {
            std::vector<RValue> args;
            Run(Code("call.i scr_forever 0\nret.v"), args);
        },
        testing::ExitedWithCode(1), "Stack Overflow detected!!! exiting...");
}

// What the debugger runs on a held game goes below the game's limit, and either overflow ends it
// alone: the runs it opened are closed and the game's limit is back.
TEST_F(VmTest, UnderANativeStackBoundEitherOverflowEndsTheBoundedCodeAlone)
{
    // Keeps the limit as it was before the budget is measured. The last line puts it back, so
    // later tests run under the same conditions as before.
    const uintptr_t unmeasured = NativeStackLimit;
    NativeStack_InitBudget();
    const uintptr_t limit = NativeStackLimit;
    ASSERT_NE(limit, 0u);
    reentered = Code("call.i test_reenter 0\nret.v");
    Script("scr_forever", "call.i scr_forever 0\nret.v", 0, 4);
    // One case per kind of overflow. Both must surface as the same exception, NativeStackSpent,
    // instead of ending the process as they do without a bound.
    const std::pair<const char*, CCode*> cases[] = {
        {"native recursion", reentered},
        {"script recursion past the VM stack's cap", Code("call.i scr_forever 0\nret.v")},
    };
    for (const auto& [name, code] : cases) {
        // The bound lives inside the statement, so unwinding destroys it before the checks below
        // look at the limit. VM_Exec is called directly, with no self, other or arguments, and the
        // throw passes out through it.
        EXPECT_THROW(
            {
                const NativeStackBound bound;
                EXPECT_LT(NativeStackLimit, limit) << name;
                VM_Exec(code, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
            },
            NativeStackSpent)
            << name;
        // The three checks cover what an abandoned run could leave behind: the lowered limit, a
        // current run that no longer exists, and trace frames that pointed into unwound stack.
        // Checked per case, they also show that the second case starts from a clean state.
        EXPECT_EQ(NativeStackLimit, limit) << name;
        EXPECT_EQ(CurrentVMRun, nullptr) << name;
        EXPECT_EQ(StackTraceHead, nullptr) << name;
    }
    NativeStackLimit = unmeasured;
}

}  // namespace

namespace {

// A try block whose catch returns the caught value: `body` runs inside it. The catch's offset is
// that of the text before it.
std::string TryCatch(const std::string& body)
{
    // try_hook takes the catch's offset as argument 0, so that is pushed last; its 0 is a
    // placeholder until the offset is known. If the body doesn't throw, the program returns 1,
    // which tells a missed throw from a caught one as long as the thrown value is not 1.
    const std::string prefix = "push.i -1\nconv.i.v\npush.i 0\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n" + body
        + "\npush.i 1\nconv.i.v\nret.v\n";
    // Assembles the prefix only to learn its length, as the catch starts right behind it. Labels
    // used in the body must therefore be defined in the body.
    const size_t catchOffset = datafile::AssembleBytecode(prefix).bytes.size();
    std::string text = prefix;
    // find stops at the first "push.i 0", which is the placeholder, even if the body holds others;
    // 8 is the length of that text. The offset stays right only while push.i takes as many bytes
    // for the new number as for 0.
    text.replace(text.find("push.i 0"), 8, "push.i " + std::to_string(catchOffset));
    // The catch is entered with the thrown value on the stack. Both calls leave a result, which
    // popz.v drops, so ret.v finds the thrown value on top again.
    return text + "call.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\nret.v";
}

TEST_F(VmTest, ACatchInTheSameRunTakesTheThrownValue)
{
    // 7 means the catch ran; 1 would mean that control went on behind the throw. The pending flag
    // must be down as well, or a later call could take the finished throw for a new one.
    RValue result = Run(TryCatch("push.i 7\nconv.i.v\ncall.i @@throw@@ 1\npopz.v"));
    EXPECT_EQ(Describe(result), "number 7");
    EXPECT_FALSE(ScriptExceptions.throwPending);
}

TEST_F(VmTest, ACatchTakesAThrowFromAScriptItCalled)
{
    // The lines after the throw return 3, which the try body would drop, ending in 1. Only a throw
    // that leaves the script at once and reaches the caller's catch gives 9.
    Script("scr_thrower", "push.i 9\nconv.i.v\ncall.i @@throw@@ 1\npopz.v\npush.i 3\nconv.i.v\nret.v", 0, 4);
    RValue result = Run(TryCatch("call.i scr_thrower 0\npopz.v"));
    EXPECT_EQ(Describe(result), "number 9");
}

// The second script's frame lies where the first one's did, whose try record went with it; given
// an argument each, neither result covers that record's place.
TEST_F(VmTest, AScriptLeftInsideItsTryBlockLeavesNoHandlerToTheNextCallInItsPlace)
{
    // TryCatch returns 1 from within its try part, so this script leaves without reaching
    // try_unhook. Its record must go with its frame; otherwise the throw of scr_thrower, called
    // next in the same place, could be led to a catch in a script that has already ended.
    Script("scr_leaves_in_try", TryCatch("push.i 2\nconv.i.v\npopz.v"), 0, 4);
    Script("scr_thrower", "push.i 9\nconv.i.v\ncall.i @@throw@@ 1\npopz.v\npush.i 3\nconv.i.v\nret.v", 0, 4);
    RValue result = Run(TryCatch("push.i 0\nconv.i.v\ncall.i scr_leaves_in_try 1\npopz.v\npush.i 0\nconv.i.v\ncall.i scr_thrower 1\npopz.v"));
    EXPECT_EQ(Describe(result), "number 9") << "the caller's catch takes the throw";
}

TEST_F(VmTest, ACatchTakesAThrowFromANestedRun)
{
    // The throw happens in a second run, opened by test_reenter from inside the outer run's try
    // block. The inner run has no handler, so it must end and hand the 5 to the run below it.
    reentered = Code("push.i 5\nconv.i.v\ncall.i @@throw@@ 1\nret.v");
    RValue result = Run(TryCatch("call.i test_reenter 0\npopz.v"));
    EXPECT_EQ(Describe(result), "number 5");
}

TEST_F(VmTest, AThrowWithoutATryIsReportedAsUnhandled)
{
    ErrorsShown shown;
    const std::string printed = ErrorsOf([&] {
        // With no try in this run and no run beneath it, the throw must end in a report instead of
        // being dropped or returned as an ordinary value.
        RValue result = Run("push.i 5\nconv.i.v\ncall.i @@throw@@ 1\nret.v");
        RValueFree(&result);
    });
    EXPECT_TRUE(Mentions(printed, "Unable to find a handler for exception")) << printed;
}

}  // namespace

namespace {

TEST_F(VmTest, TheCallStackListsTraceFramesNewestFirst)
{
    Builtin_Register("debug_get_callstack", F_DebugGetCallstack, 0);
    // Links a frame of the test's own on top of the trace, as if an event were running. It lives
    // on the native stack, so the head must stop pointing at it before the function returns.
    StackTraceFrame outer{StackTraceHead, "obj_player_step", 0};
    StackTraceHead = &outer;
    RValue result = Run("push.i 0\nconv.i.v\ncall.i debug_get_callstack 1\nret.v");
    RValue all = Run("call.i debug_get_callstack 0\nret.v");
    // Done before the first ASSERT, which could leave the test early and would then leave the head
    // pointing at a dead frame.
    StackTraceHead = outer.previous;
    ASSERT_EQ(RValueKind(&result), ValueKind_Array);
    // The argument limits how many frames are listed. With 0 the array holds only the closing
    // number 0, which isn't counted as a frame.
    ASSERT_EQ(result.array->length, 1);
    EXPECT_EQ(Describe(result.array->elements[0]), "number 0");
    ASSERT_EQ(RValueKind(&all), ValueKind_Array);
    ASSERT_EQ(all.array->length, 4);
    EXPECT_EQ(Describe(all.array->elements[0]), "string debug_get_callstack");
    EXPECT_EQ(Describe(all.array->elements[1]), "string test_code");
    EXPECT_EQ(Describe(all.array->elements[2]), "string obj_player_step:1");
    EXPECT_EQ(Describe(all.array->elements[3]), "number 0");
    RValueFree(&result);
    RValueFree(&all);
}

}  // namespace

// The delete form through a container that is a struct removes the member its key names.
TEST_F(VmTest, DeleteThroughAStructContainerRemovesTheMember)
{
    KWObjectBase* target = NewStruct();
    target->objectFlags |= ObjectFlag_Extensible;
    // The struct needs a delete hook for the removal to go through; together with the extensible
    // flag it makes "hp" a member that can be taken away again.
    target->deletePropertyHook = DefaultDeleteProperty;
    const RValue one = RValue_Real(1);
    KWObjectBase::AddValueMember(target, "hp", &one, 7);
    // Without this check the last EXPECT_FALSE would also pass if the member had never been added.
    ASSERT_TRUE(target->HasMember("hp"));
    std::vector<RValue> args{LoopText("hp"), ObjectValue(target)};
    // The key is pushed first and the container on top of it. The x in the instruction does not
    // choose the member; the text "hp" from the stack does.
    RValue result = Run(Code("push.v arg 0 0\npush.v arg 1 0\npop.v.~ container.x\npush.i 5\nret.i"), args);
    EXPECT_EQ(Describe(result), "int32 5") << "the delete leaves nothing on the stack";
    EXPECT_FALSE(target->HasMember("hp"));
    for (RValue& arg : args) RValueFree(&arg);
}

namespace {

// Script calls that leave the plain path: a callee given fewer arguments than it declares, one
// deep enough to grow the stack on the way (and a throw from its deepest level, which the catch
// below every level takes), a constructor, and callees whose tables or code changed since a call
// found them ready; each through both loops.
class VmScriptCallTest : public VmTest, public testing::WithParamInterface<bool> {
protected:
    // The flag is set only after the base class has built its state, and TearDown undoes the two
    // steps in reverse. Since TearDown also runs when an ASSERT leaves a test early, the tests of
    // this class need no reset of their own.
    void SetUp() override
    {
        VmTest::SetUp();
        VMUseDebugLoop = GetParam();
    }
    void TearDown() override
    {
        VMUseDebugLoop = false;
        VmTest::TearDown();
    }
};

TEST_P(VmScriptCallTest, CallsOutsideThePlainPathGiveTheirResults)
{
    Script("scr_third", "push.v arg 2 0\nret.v", 3, VMNoLocalsFlag);
    // Adds 1 on the way back from each level, so 1000 comes out only if all 1000 additions find
    // their place after the stack has grown: 0 at the bottom, then 1, 2 and so on.
    Script("scr_down",
           "push.v arg 0 0\npush.d 1\nset.d.v lt\nbf rec\npush.d 0\nconv.d.v\nret.v\nrec:\n"
           "push.v arg 0 0\npush.d 1\nsub.d.v\ncall.i scr_down 1\npush.d 1\nadd.d.v\nret.v",
           1, VMNoLocalsFlag);
    // Goes down in the same way but throws 4 at the bottom. The throw has to drop 1001 levels in
    // one go, the one for 0 included, before it reaches the catch.
    Script("scr_sink",
           "push.v arg 0 0\npush.d 1\nset.d.v lt\nbf rec\npush.i 4\nconv.i.v\ncall.i @@throw@@ 1\nret.v\nrec:\n"
           "push.v arg 0 0\npush.d 1\nsub.d.v\ncall.i scr_sink 1\nret.v",
           1, VMNoLocalsFlag);
    // Levels without locals between two with them: each level finds its own locals afterwards.
    Script("scr_with_local", "push.d 7\npop.v.d local.y\npush.v local.y\nret.v");
    Script("scr_inner_plain", "call.i scr_with_local 0\nret.v", 0, VMNoLocalsFlag);
    Script("scr_outer_plain", "call.i scr_inner_plain 0\nret.v", 0, VMNoLocalsFlag);
    // In the last case the caller's x is 5 and the innermost script returns its y, 7; the caller
    // then reads x again for the sum 12. Losing track of whose locals are current across the two
    // plain levels would spoil that read.
    const struct {
        std::string text;
        const char* result;
    } cases[] = {
        {"push.i 1\nconv.i.v\ncall.i scr_third 1\nret.v", "undefined"},
        {"push.d 1000\nconv.d.v\ncall.i scr_down 1\nret.v", "number 1000"},
        {TryCatch("push.d 1000\nconv.d.v\ncall.i scr_sink 1\npopz.v"), "number 4"},
        {"push.d 5\npop.v.d local.x\ncall.i scr_outer_plain 0\npush.v local.x\nadd.v.v\nret.v", "number 12"},
    };
    for (const auto& c : cases) {
        RValue result = Run(c.text);
        EXPECT_EQ(Describe(result), c.result) << c.text;
        RValueFree(&result);
    }
}

TEST_P(VmScriptCallTest, AConstructorLendsSelfItsStaticsForItsCallAlone)
{
    const int32_t flags = static_cast<int32_t>(VMConstructorFlag) | VMNoLocalsFlag;
    const int32_t plain = Script("scr_point", "push.i 1\nconv.i.v\nret.v", 0, flags);
    Script("scr_throwing_point", "push.i 9\nconv.i.v\ncall.i @@throw@@ 1\npopz.v\nexit.i", 0, flags);
    KWObjectBase* self = NewStruct();
    KWObjectBase* own = NewStruct();
    // Gives self a prototype that the test can recognise. The constructor call puts its statics in
    // that place for a time, so finding `own` there afterwards means it was put back.
    self->SetPrototype(own);
    const struct {
        std::string text;
        const char* result;
    } cases[] = {
        {"call.i scr_point 0\nret.v", "number 1"},
        {TryCatch("call.i scr_throwing_point 0\npopz.v"), "number 9"},
    };
    for (const auto& c : cases) {
        RValue result = Run(c.text, {}, self);
        EXPECT_EQ(Describe(result), c.result) << c.text;
        // Checked after a normal return and after a throw that leaves the constructor half way;
        // the second case fails if only the return path restores the prototype.
        EXPECT_EQ(self->prototype, own) << c.text;
        RValueFree(&result);
    }
    // Proves that the call really went through the constructor path and made its statics. Without
    // it, the prototype check would pass for a call that never touched the prototype.
    EXPECT_NE(Script_Get(plain - FunctionId_ScriptBase)->code->staticStruct, nullptr);
}

TEST_P(VmScriptCallTest, ACalleeIsCheckedAgainOnceItsTablesOrItsCodeChange)
{
    const int32_t id = Script("scr_one", "push.i 1\nconv.i.v\nret.v", 0, VMNoLocalsFlag);
    // Calls the script from two sites, 1 + 1 = 2. The same text is run three times: at first,
    // after the tables are cleared, and with the script's code replaced.
    const char* text = "call.i scr_one 0\ncall.i scr_one 0\nadd.v.v\nret.v";
    RValue result = Run(text);
    EXPECT_EQ(Describe(result), "number 2");
    DispatchTable_Clear();
    result = Run(text);
    EXPECT_EQ(Describe(result), "number 2") << "the tables built again";
    CScript* script = Script_Get(id - FunctionId_ScriptBase);
    CCode* kept = script->code;
    // The script was found good twice, but that finding belonged to its old code. The new code is
    // one word that branches to before its start and must be refused even though the id is the
    // same.
    script->code = RawCode({0xB67FFFFFu});
    ErrorsShown shown;
    const std::string printed = ErrorsOf([&] {
        RValue refused = Run(text);
        RValueFree(&refused);
    });
    // Puts the script's own code back before the result is judged, so the script ends the test
    // with the code it was registered with.
    script->code = kept;
    EXPECT_TRUE(Mentions(printed, "leads to -4, which starts no instruction")) << printed;
}

INSTANTIATE_TEST_SUITE_P(BothLoops, VmScriptCallTest, testing::Bool(), [](const auto& info) { return info.param ? "ReferenceLoop" : "FastLoop"; });

}  // namespace

// With the bad-references setting on, a member read through an undefined target gives undefined
// and a write through it is skipped; off, both report the unresolved variable again.
TEST_F(VmTest, TheBadReferencesSettingTurnsUnresolvedTargetsIntoUndefined)
{
    ErrorsShown shown;
    const char* read = "push.v arg 0 0\npush.v stackvalue.hp\nret.v";
    // The value 4 is pushed first and the undefined target on top of it. The 1 returned at the end
    // shows that the run went on behind the skipped write.
    const char* write = "push.i 4\nconv.i.v\npush.v arg 0 0\npop.v.v stackvalue.hp\npush.i 1\nret.i";
    VMBadReferencesIgnored = true;
    std::string printed = ErrorsOf([&] {
        RValue result = Run(read, UndefinedArg());
        EXPECT_EQ(Describe(result), "undefined");
        RValue written = Run(write, UndefinedArg());
        EXPECT_EQ(Describe(written), "int32 1");
    });
    // The unresolved targets must pass in silence; giving undefined but still printing a report
    // would fail here.
    EXPECT_EQ(printed, "");
    // Serves two ends: the loop below needs the setting off to see the reports, and later tests
    // must not inherit it.
    VMBadReferencesIgnored = false;
    for (const char* text : {read, write}) {
        printed = ErrorsOf([&] {
            RValue result = Run(text, UndefinedArg());
            RValueFree(&result);
        });
        EXPECT_TRUE(Mentions(printed, "cannot be resolved.")) << text << ": " << printed;
    }
}
