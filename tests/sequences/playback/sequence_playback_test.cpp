// Playing a sequence element: the head's advance by speed and speed type, the three loop modes at
// their edges, pause and finish, the reuse of freed instance slots, and the message keys the head
// crosses, each delivered once per crossing.
#include "sequences/playback/sequence_playback_support.h"

#include <algorithm>
#include <cmath>

namespace {

// One call of the loop rule: the head after its move, the direction of play and the sign of the
// speed go in, and the corrected head and direction with the two flags are expected back. The
// head's real motion is direction times motionSign, so a direction of 1 with a sign of -1 runs
// backwards.
struct LoopCase {
    const char* name;
    int32_t loopMode;
    float head;
    float direction;
    float motionSign;
    float expectedHead;
    float expectedDirection;
    bool finished;
    bool wrapped;
};

using LoopModes = SequencePlayback;

// Looping shifts the head by the length, 60.5 to 0.5. Ping-pong mirrors it at the edge and may do
// so twice: 121 becomes -1 at the far end, then 1 at the start, with the direction back at 1.
// Under a negative speed the direction must become -1 at the start, since -1 * -1 moves the head
// up again. Playing once clamps the head and finishes only at the edge the direction points to.
TEST_F(LoopModes, KeepTheHeadInsideTheSequenceAtEveryEdge)
{
    const LoopCase cases[] = {
        {"once forwards reaches the end", 0, 61, 1, 1, 60, 1, true, true},
        {"once backwards reaches 0", 0, -1, -1, 1, 0, -1, true, true},
        {"once at 0 going forwards", 0, 0, 1, 1, 0, 1, false, false},
        {"once pushed below 0 by a negative speed", 0, -1, 1, -1, 0, 1, false, false},
        {"once in the middle", 0, 30, 1, 1, 30, 1, false, false},
        {"loop past the end", 1, 60.5f, 1, 1, 0.5f, 1, false, true},
        {"loop below 0", 1, -0.5f, 1, 1, 59.5f, 1, false, true},
        {"ping-pong past the end", 2, 61, 1, 1, 59, -1, false, true},
        {"ping-pong below 0", 2, -1, -1, 1, 1, 1, false, true},
        {"ping-pong past both ends", 2, 121, 1, 1, 1, 1, false, true},
        {"ping-pong below 0 under a negative speed", 2, -1, 1, -1, 1, -1, false, true},
        {"ping-pong past the end under a negative speed", 2, 61, -1, -1, 59, 1, false, true},
    };
    CSequence* sequence = NewSequence(60, 0);
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        sequence->loopMode = c.loopMode;
        // Copies, because the call changes the head, the direction and both flags in place.
        float head = c.head, direction = c.direction;
        bool finished = false, wrapped = false;
        Sequence_ApplyLoopMode(sequence, head, direction, finished, wrapped, c.motionSign);
        EXPECT_FLOAT_EQ(head, c.expectedHead);
        EXPECT_EQ(direction, c.expectedDirection);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(wrapped, c.wrapped);
    }
}

// No length means nowhere to wrap to, so the head goes to 0 and no wrap is reported. NaN is listed
// apart from zero and negative lengths because every ordered comparison with it is false, so a
// plain `length <= 0` would let it through.
TEST_F(LoopModes, ASequenceWithoutLengthHoldsItsHeadAtZero)
{
    for (const float length : {0.0f, NAN, -3.0f}) {
        for (int32_t mode : {1, 2}) {
            CSequence* sequence = NewSequence(length, mode);
            float head = 7.5f, direction = 1;
            bool finished = false, wrapped = false;
            Sequence_ApplyLoopMode(sequence, head, direction, finished, wrapped);
            EXPECT_EQ(head, 0) << length << " " << mode;
            EXPECT_FALSE(wrapped);
        }
    }
}

// Speed type 0 is divided by the game speed: 30 / 60 = 0.5 frame per step. Type 1 is already in
// frames per step, so 2 moves the head by 2 whatever the game speed.
TEST_F(SequencePlayback, FramesPerSecondAdvanceByTheGameSpeedAndFramesPerGameFrameDoNot)
{
    CSequence* perSecond = NewSequence(60, 1, 30, 0);
    CSequenceInstance* instance = Play(perSecond);
    Step();
    EXPECT_FLOAT_EQ(instance->headPosition, 0.5f);
    EXPECT_TRUE(instance->started);

    CSequence* perFrame = NewSequence(60, 1, 2, 1);
    CSequenceInstance* other = Play(perFrame);
    Step();
    EXPECT_FLOAT_EQ(other->headPosition, 2);
}

// Going forwards the head runs 1, 2, 3 and finishes on reaching the length; the third step then
// leaves it alone. With a speed scale of -1 it runs 2, 1, 0 and is held at 0 for the remaining
// steps, unfinished because the direction of play is still forwards.
TEST_F(SequencePlayback, AOnceSequenceFinishesOnlyInItsDirectionOfPlay)
{
    CSequence* sequence = NewSequence(3, 0);
    CSequenceInstance* forwards = Play(sequence, 1);
    Step();
    EXPECT_FALSE(forwards->finished);
    Step();
    EXPECT_TRUE(forwards->finished);
    EXPECT_EQ(forwards->headPosition, 3);
    Step();
    EXPECT_EQ(forwards->headPosition, 3) << "a finished instance is not updated";

    CSequenceInstance* reversed = Play(sequence, 2);
    reversed->speedScale = -1;
    for (int32_t i = 0; i < 5; ++i) Step();
    EXPECT_EQ(reversed->headPosition, 0);
    EXPECT_FALSE(reversed->finished) << "a negative speed scale does not turn the direction";
}

// The first step evaluates the paused instance, so it has something to show, and marks it as
// started while the head stays at 5.
TEST_F(SequencePlayback, APausedInstanceIsEvaluatedOnceWithoutMoving)
{
    CSequence* sequence = NewSequence(60, 1);
    CSequenceInstance* instance = Play(sequence, 5);
    instance->Pause();
    Step();
    EXPECT_TRUE(instance->started);
    EXPECT_EQ(instance->headPosition, 5);
    // Even with the flag cleared, the step after Resume moves the head, from 5 to 6, rather than
    // spending itself on a still evaluation.
    instance->started = false;
    instance->Resume();
    Step();
    EXPECT_EQ(instance->headPosition, 6);
}

// An id is a slot number. The hole left at 1 is filled before a new slot is opened, so the next
// instance after that gets 3, and the neighbours keep their ids throughout.
TEST_F(SequencePlayback, AFreedSlotIsTakenByTheNextInstance)
{
    CSequenceInstance* first = CSequenceManager::CreateInstance();
    CSequenceInstance* second = CSequenceManager::CreateInstance();
    CSequenceInstance* third = CSequenceManager::CreateInstance();
    EXPECT_EQ(second->id, 1);
    CSequenceManager::FreeInstance(second);
    EXPECT_EQ(CSequenceManager::GetInstance(1), nullptr);
    CSequenceInstance* again = CSequenceManager::CreateInstance();
    EXPECT_EQ(again->id, 1);
    EXPECT_EQ(CSequenceManager::GetInstance(2), third);
    EXPECT_EQ(CSequenceManager::CreateInstance()->id, 3);
    EXPECT_EQ(first->id, 0);
}

// Landing exactly on 0 is not yet a bounce. The next step reaches -1, which is mirrored to 1 and
// turns the direction to -1; with the negative scale the head then climbs 2, 3, 4 instead of
// sticking at the start.
TEST_F(SequencePlayback, PingPongUnderANegativeSpeedScaleBouncesAwayFromZero)
{
    CSequence* sequence = NewSequence(60, 2, 60, 0);
    CSequenceInstance* instance = Play(sequence, 3);
    instance->speedScale = -1;
    std::vector<float> heads;
    for (int32_t i = 0; i < 7; ++i) {
        Step();
        heads.push_back(instance->headPosition);
    }
    EXPECT_EQ(heads, (std::vector<float>{2, 1, 0, 1, 2, 3, 4}));
}

// Keys at 0, 12.5, 30, 59 and 60 of a 60-frame sequence: over three passes each key is
// delivered once per crossing of the head, in every loop mode and at every step.
TEST_F(SequencePlayback, EveryMessageKeyIsDeliveredOncePerCrossing)
{
    // `step` is the number of frames the head moves per Step, and a negative one plays backwards.
    struct Case {
        int32_t loopMode;
        float step;
        float startHead;
    };
    // The steps of 0.5 and 0.7 differ in kind: halves land exactly on the keys, while 0.7 mostly
    // jumps over them, so both hitting and passing a key are covered.
    const Case cases[] = {{1, 1, 0}, {1, 0.5f, 0}, {1, 0.7f, 0}, {1, -1, 0}, {0, 1, 0}, {0, 0.5f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.loopMode << " step " << c.step);
        // At a game speed of 60 a sequence speed of 60 * |step| moves the head by |step| each
        // time; the sign is applied through headDirection below.
        CSequence* sequence = NewSequence(60, c.loopMode, 60 * std::fabs(c.step), 0);
        for (const float frame : {0.0f, 12.5f, 30.0f, 59.0f, 60.0f}) AddMessage(sequence, frame, {std::to_string(frame)});
        CSequenceInstance* instance = Play(sequence, c.startHead);
        if (c.step < 0) instance->headDirection = -1;
        delivered.clear();
        // Enough steps for 180 frames of travel, three lengths of the sequence. A step of 0.7
        // needs 258, which ends 0.6 frame into a fourth pass, well before the key at 12.5.
        const int32_t frames = int32_t(std::ceil(180 / std::fabs(c.step)));
        for (int32_t i = 0; i < frames; ++i) Step();
        // A sequence that plays once finishes after its first pass and delivers nothing in the
        // remaining steps.
        int32_t passes = c.loopMode == 0 ? 1 : 3;
        // Spelled with six decimals because std::to_string wrote the message texts that way.
        for (const char* frame : {"12.500000", "30.000000", "59.000000"})
            EXPECT_EQ(std::count(delivered.begin(), delivered.end(), frame), passes) << frame;
        CSequenceManager::FreeInstance(instance);
    }
}

// The head reaches 0 after two steps and is pushed against it for the other 178. The instance
// never finishes, so it is updated each time, and the key at 0 must still count as crossed on
// arrival only.
TEST_F(SequencePlayback, AParkedHeadDeliversTheKeyUnderItOnce)
{
    CSequence* sequence = NewSequence(60, 0);
    AddMessage(sequence, 0, {"start"});
    CSequenceInstance* instance = Play(sequence, 2);
    instance->speedScale = -1;
    delivered.clear();
    for (int32_t i = 0; i < 180; ++i) Step();
    EXPECT_EQ(delivered, std::vector<std::string>{"start"});
}

TEST_F(SequencePlayback, ThreeTextsOnOneKeyGiveThreeBroadcastsInTextOrder)
{
    CSequence* sequence = NewSequence(60, 0);
    AddMessage(sequence, 1, {"a", "b", "c"});
    Play(sequence, 0.5f);
    delivered.clear();
    types.clear();
    Step();
    EXPECT_EQ(delivered, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(types, (std::vector<std::string>(3, "sequence event")));
    // The data map exists only during a broadcast; afterwards the id is back at -1.
    EXPECT_EQ(EventDataMapId, -1);
}

// At 120 the head moves two frames per step, from 59 to 61, which wraps to 1. The order follows
// the head's path, so 59.5 comes before 0.5, although the key at 0.5 has the lower frame and was
// added first.
TEST_F(SequencePlayback, AWrapWithinOneFrameDeliversTheEndKeysFirst)
{
    CSequence* sequence = NewSequence(60, 1, 120, 0);
    AddMessage(sequence, 0.5f, {"start"});
    AddMessage(sequence, 59.5f, {"end"});
    Play(sequence, 59);
    delivered.clear();
    Step();
    EXPECT_EQ(delivered, (std::vector<std::string>{"end", "start"}));
}

TEST_F(SequencePlayback, PausedAndFinishedInstancesDeliverNothingButTheFinishingFrameDoes)
{
    CSequence* sequence = NewSequence(3, 0);
    AddMessage(sequence, 2.5f, {"last"});
    CSequenceInstance* instance = Play(sequence, 2);
    delivered.clear();
    // This step goes from 2 to 3, crossing the key at 2.5 and finishing at once; the message must
    // not be lost to the finish.
    Step();
    EXPECT_TRUE(instance->finished);
    EXPECT_EQ(delivered, std::vector<std::string>{"last"});
    Step();
    EXPECT_EQ(delivered.size(), 1u);

    CSequence* looping = NewSequence(60, 1);
    AddMessage(looping, 1, {"key"});
    CSequenceInstance* paused = Play(looping, 0.5f);
    // Marked as started so that the single evaluation a paused new instance gets is already behind
    // it. If it moved, the head would go from 0.5 to 1.5 and cross the key at 1.
    paused->started = true;
    paused->Pause();
    Step();
    EXPECT_EQ(delivered.size(), 1u);
}

}  // namespace
