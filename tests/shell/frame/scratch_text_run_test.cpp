// The scratch pool of builtin argument texts through the whole runner, headless: a builder-made
// game whose instance, each step, hands a builtin an array of numbers, which the builtin reads as
// its text in the pool. Each frame starts the pool afresh, so after many frames it holds a few
// frames' worth of that text, not one per frame.
#include "shell/frame/handler_game_run.h"

#include "core/text/scratch_text.h"

#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t ScratchProbedFrame = 40;
constexpr int32_t StepEvent = 3;

// The bytes of the text the step handed over last, its end included.
int64_t StepTextBytes = 0;

void HandOverATextOfNumbers(CInstance*, CInstance*)
{
    RValue numbers = CallByName("array_create", {RValue_Real(20000), RValue_Real(123456.789)});
    StepTextBytes = int64_t(CallByName("string_length", {numbers}).real) + 1;
}

void WriteScratchProbe(std::ostream& lines)
{
    lines << "held=" << ScratchText_BytesHeld() << "\n";
    lines << "text=" << StepTextBytes << "\n";
}

class ScratchTextRun : public HandlerGameRun {
protected:
    ScratchTextRun() : HandlerGameRun("ZOROVE_SCRATCH_TEXT_RUN_TEST_FOLDER") {}
};

}  // namespace

TEST_F(ScratchTextRun, EachFrameStartsThePoolOfArgumentTextsAfresh)
{
    Game game = MinimalGame();
    game.objects[0]->events.push_back(ObjectEvent{StepEvent, 0, 0});
    const auto values = Run(game, {HandOverATextOfNumbers}, ScratchProbedFrame, WriteScratchProbe);
    ASSERT_TRUE(values.contains("held")) << Read("output.txt");
    ASSERT_GT(values.at("text"), 100000) << "each step's text is far larger than the pool's least size";
    EXPECT_GE(values.at("held"), values.at("text"));
    EXPECT_LE(values.at("held"), 3 * values.at("text")) << "the pool grew with the frames";
}
