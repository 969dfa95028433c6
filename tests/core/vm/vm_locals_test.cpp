// The locals objects of script calls: one a returned call gave back is a new object to everyone
// when the next call takes it, and a locals object that holds a "dispose" method still runs it.
#include "core/vm/vm_fixture.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/methods/method_call.h"
#include "core/vm/vm_run.h"
#include "error_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int disposeCalls;

void CountDispose(RValue&, KWObjectBase*, KWObjectBase*, int32_t, RValue*) { ++disposeCalls; }

TEST_F(VmTest, TheNextCallsLocalsHoldNothingOfTheLastCall)
{
    KWObjectBase* first = VM_MakeLocals(2);
    SetMember(first, "n", RValue_Real(4));
    const uint64_t firstSerial = first->serial;
    RValue written = ArrayValue(NewArray(1));
    written.array->referenceCount = 1;
    written.array->SetOwner(first);
    VM_FreeLocals(first);

    KWObjectBase* next = VM_MakeLocals(2);
    EXPECT_EQ(Member(next, "n"), nullptr);
    EXPECT_NE(next->serial, firstSerial);
    EXPECT_FALSE(written.array->OwnedBy(next)) << "an array the last call wrote is copied before this call writes it";
    EXPECT_GE(next->tableSlot, 0) << "the collector knows the locals while the call runs";
    EXPECT_STREQ(next->className, "Locals");
    EXPECT_EQ(next->prototype, nullptr);
    VM_FreeLocals(next);
    RValueFree(&written);
}

TEST_F(VmTest, LocalsHoldingADisposeMethodRunItWhenTheCallEnds)
{
    disposeCalls = 0;
    KWObjectBase* locals = VM_MakeLocals(1);
    KWObjectBase::AddObjectMember(locals, "dispose", JS_CreateNativeFunction(CountDispose, 0), 7);
    VM_FreeLocals(locals);
    EXPECT_EQ(disposeCalls, 1);
}

// fib(n) keeping n in a local, so that every level makes locals and the levels' returns give them
// back while deeper and shallower calls are still running.
TEST_F(VmTest, RecursiveCallsKeepTheirOwnLocals)
{
    Script("fibl", "push.v arg 0 0\npop.v.v local.n\npush.v local.n\npush.d 2\nset.d.v lt\nbf rec\npush.v local.n\nret.v\nrec:\n"
           "push.v local.n\npush.d 1\nsub.d.v\ncall.i fibl 1\npush.v local.n\npush.d 2\nsub.d.v\ncall.i fibl 1\nadd.v.v\nret.v", 1);
    RValue result = Run("push.d 15\nconv.d.v\ncall.i fibl 1\nret.v");
    EXPECT_EQ(Describe(result), "number 610");
}

// A throw out of a call with locals unwinds it; the next call's locals start without its local.
TEST_F(VmTest, TheLocalsOfACallAThrowEndedStartEmptyInTheNextCall)
{
    Script("scr_keep_and_throw", "push.d 5\npop.v.d local.kept\npush.i 9\nconv.i.v\ncall.i @@throw@@ 1\npopz.v\npush.i 3\nconv.i.v\nret.v");
    Script("scr_read_kept", "push.v local.kept\nret.v");
    ErrorsShown shown;
    auto readKept = [this] {
        std::string read;
        const std::string printed = ErrorsOf([&] {
            RValue result = Run("call.i scr_read_kept 0\nret.v");
            read = Describe(result);
            RValueFree(&result);
        });
        return read + " / " + printed;
    };
    const std::string fresh = readKept();
    const std::string printed = ErrorsOf([&] {
        RValue thrown = Run("call.i scr_keep_and_throw 0\nret.v");
        RValueFree(&thrown);
    });
    EXPECT_TRUE(Mentions(printed, "Unable to find a handler for exception")) << printed;
    EXPECT_EQ(readKept(), fresh);
}

}  // namespace
