// Every test starts from the error state, the async event list, the ds_* containers, the input
// state, the pending room change and the port scale of a new process, whichever tests ran before
// it in the same program: an error shown by one test would otherwise end "the game" for the next,
// which then shows no error at all, an audio layer error left by one test would fail the next
// one's calls, an event one test posted would reach the next one's poll with a map that test never
// made, containers one test left would be counted by the next, a key one test left held would be
// held for the next, a game end one test left pending would end the next one's game at its first
// frame, ports one test's frame scaled would map the next one's window points through that scale,
// and a run started with -headless would leave every later collection skipped. What the
// state holds is released at the end of the program.
// Every test also ends with the collector idle: a collection left marking holds objects the test
// may have freed, and the next test's first step would mark them. Nor does a test leave the script
// table after freeing the image its names lie in. The test that leaves either fails by its own
// name.
#include "audio/layer/al.h"
#include "core/data_image/game_data.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/gc/garbage_collector_state.h"
#include "core/runtime/runner_state.h"
#include "core/values/value_copy.h"
#include "draw/frame/room_draw.h"
#include "io/async/async_requests.h"
#include "script/code/script.h"
#include "shell/input/input_state.h"
#include "shell/input/win_input.h"
#include "stdlib/containers/ds_teardown.h"

#include <gtest/gtest.h>

namespace {

void ResetProcessState()
{
    RValueRelease(&ScriptErrors.lastError);
    RValueRelease(&ScriptErrors.pendingText);
    ScriptErrors = ScriptErrorState{};
    // The audio layer's last error is process-wide too; reading it clears it.
    zorove_al::alGetError();
    AsyncEvents_Clear();
    Ds_DestroyAll();
    // A key one test left held would take the next one's "no key" event away.
    PublishedInput = InputState{};
    PendingWindowInput = PendingInput{};
    // A room change or game end one test left pending would be taken by the next one's first frame.
    PendingRoomCode = RoomCode_None;
    // The last frame's port scale maps window points to the room until the next frame draws.
    PortScale = PortScaleRecord{};
    // A run started with -headless turns the collector off for the rest of its process.
    GcSetEnabled(true);
}

// Listeners end a test in the reverse order of their appending, so this runs before the printer
// reports the test, and a failure added here is the test's own.
void ExpectCollectorIdle()
{
    if (Gc.phase == GcPhase::Idle) return;
    ADD_FAILURE() << "the test left a collection marking (" << Gc.greyCount - Gc.greyProcessed
                  << " objects queued); whatever ends a run or frees its objects abandons it first";
    GcAbandonCollection();
}

// A loaded script table names into the game data image: once the image is freed, the next test
// that reads the table (the debugger's game data reply) reads freed bytes.
void ExpectNoScriptTableWithoutItsImage()
{
    if (GameData.image != nullptr || Script_Count() == 0) return;
    ADD_FAILURE() << "the test freed the game data image but left its " << Script_Count()
                  << " scripts; whatever frees the image frees the script table first";
    Script_Free();
}

class FreshState : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { ResetProcessState(); }
    void OnTestEnd(const testing::TestInfo&) override
    {
        ExpectCollectorIdle();
        ExpectNoScriptTableWithoutItsImage();
    }
    void OnTestProgramEnd(const testing::UnitTest&) override { ResetProcessState(); }
};

const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshState);
    return true;
}();

}  // namespace
