// Every test starts from the error state of a new process, whichever tests ran before it in the
// same program: an error shown by one test would otherwise end "the game" for the next, which then
// shows no error at all, and an audio layer error left by one test would fail the next one's calls. The texts the state holds are released at the end of the program.
#include "audio/layer/al.h"
#include "core/errors/script_error.h"
#include "core/values/value_copy.h"

#include <gtest/gtest.h>

namespace {

void ResetErrorState()
{
    RValueRelease(&ScriptErrors.lastError);
    RValueRelease(&ScriptErrors.pendingText);
    ScriptErrors = ScriptErrorState{};
    // The audio layer's last error is process-wide too; reading it clears it.
    zorove_al::alGetError();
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
