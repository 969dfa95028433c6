// Every test starts from the error state of a new process, whichever tests ran before it in the
// same program: an error shown by one test would otherwise end "the game" for the next, which then
// shows no error at all. The texts the state holds are released at the end of the program.
#include "core/errors/script_error.h"
#include "core/values/value_copy.h"

#include <gtest/gtest.h>

namespace {

void ResetErrorState()
{
    RValueRelease(&ScriptErrors.lastError);
    RValueRelease(&ScriptErrors.pendingText);
    ScriptErrors = ScriptErrorState{};
}

class FreshErrorState : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { ResetErrorState(); }
    void OnTestProgramEnd(const testing::UnitTest&) override { ResetErrorState(); }
};

const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshErrorState);
    return true;
}();

}  // namespace
