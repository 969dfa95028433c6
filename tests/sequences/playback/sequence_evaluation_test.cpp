// The evaluation tree of a playing sequence: node transforms and their parents, colours combined
// down the tree, apply-once tracks, the image-speed integral, nested sequence keys, and the
// moments and overrides that run with the sequence instance as self.
#include "sequences/playback/sequence_draw.h"
#include "sequences/playback/sequence_evaluation.h"
#include "sequences/playback/sequence_playback_support.h"

#include <cmath>

namespace {

// Fixture for evaluating a tree at exact heads: a test builds tracks with the helpers, hangs them
// on a sequence, calls Play for an instance and then Evaluate with a previous and a current head
// of its choice. The results are read from the nodes under instance->rootNode. Tests of nesting,
// moments and overrides go through Step instead, because those depend on the playback update.
class SequenceEvaluationTest : public SequencePlayback {
protected:
    // The single key covers `frame` to `frame + length`. With the defaults it spans the whole of a
    // 60-frame sequence, so the track is active at every head those tests use.
    static CSequenceBaseTrack* GraphicTrack(float frame = 0, float length = 60)
    {
        CSequenceBaseTrack* track = Track_Create(TrackType_Graphic);
        AddKey(track->GetKeyframeStore(), frame, length, new CGraphicTrackKey);
        return track;
    }

    // The parameter id decides whether the colour multiplies or adds; the key is the same in both
    // cases and lasts from frame 0 to 60.
    static CSequenceBaseTrack* ColourTrack(int32_t parameter, uint32_t colour)
    {
        auto* track = static_cast<CSequenceParameterTrack*>(Track_Create(TrackType_Colour));
        track->subType = parameter;
        auto* key = new CColorTrackKey;
        key->colour = colour;
        AddKey(track->GetKeyframeStore(), 0, 60, key);
        return track;
    }

    // Runs the evaluation without advancing the instance, so headPosition plays no part in the
    // result. The root node goes in by address and stays on the instance, which lets a second call
    // see what the first one left in the nodes; the apply-once test depends on that.
    void Evaluate(CSequence* sequence, CSequenceInstance* instance, float previousHead, float head)
    {
        view.dirty = &dirty;
        Matrix identity;
        Matrix_SetIdentity(&identity);
        SequenceEvaluation evaluation{&view, instance};
        // The current head goes before the previous one here, the reverse of this helper's own
        // parameters.
        TrackEvalNode_Evaluate(evaluation, sequence, &instance->rootNode, nullptr, identity, nullptr,
            sequence->firstTrack, head, previousHead, 1, false, 0);
    }

    // Stands in for a compiled script body: it notes who it was called as and hands the result
    // back untouched. It must be static to fit the plain function pointer in compiledFunction.
    static RValue* CompiledSelfLog(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
    {
        calls.push_back({self, other});
        return result;
    }

    CScriptRef* LoggingMethod()
    {
        auto* method = new CScriptRef;
        method->compiledFunction = CompiledSelfLog;
        // Held by the global object, so the method stays reachable if a collection runs during the
        // test.
        KWObjectBase::AddObjectMember(globalObject, "logging_method", method, 7);
        return method;
    }

    // Static because CompiledSelfLog has no fixture to reach. Nothing empties it between tests, so
    // a test clears it before the calls it counts.
    static inline std::vector<std::pair<KWObjectBase*, KWObjectBase*>> calls;
};

// Each local matrix holds only the node's own transform. The child's translation is therefore 5,
// not 10 + 2 * 5 = 20, and the parent's part is reached through the parent pointer.
TEST_F(SequenceEvaluationTest, AChildNodeStacksOnItsParentsTransform)
{
    CSequence* sequence = NewSequence(60, 1);
    CSequenceBaseTrack* parent = GraphicTrack();
    AddChild(parent, RealTrack(SequenceParameter_Position, {{0, {10, 20}}}));
    AddChild(parent, RealTrack(SequenceParameter_Scale, {{0, {2, 3}}}));
    CSequenceBaseTrack* child = GraphicTrack();
    AddChild(child, RealTrack(SequenceParameter_Position, {{0, {5, 0}}}));
    AddChild(child, RealTrack(SequenceParameter_Rotation, {{0, {90}}}));
    // Added last, so it stands first in the parent's list, ahead of the position and scale tracks.
    AddChild(parent, child);
    AddTrack(sequence, parent);
    CSequenceInstance* instance = Play(sequence);
    Evaluate(sequence, instance, 0, 1);

    const TrackEvalNode* root = instance->rootNode;
    ASSERT_NE(root, nullptr);
    EXPECT_FLOAT_EQ(root->localMatrix.m[0], 2);
    EXPECT_FLOAT_EQ(root->localMatrix.m[5], 3);
    EXPECT_FLOAT_EQ(root->localMatrix.m[12], 10);
    EXPECT_FLOAT_EQ(root->localMatrix.m[13], 20);
    const TrackEvalNode* node = root->firstChild;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent, root);
    EXPECT_EQ(node->track, child);
    EXPECT_NEAR(node->localMatrix.m[0], 0, 1e-6);
    // A quarter turn makes the cosine 0 and the sine 1 or -1; the absolute value leaves the
    // direction of rotation open.
    EXPECT_NEAR(std::fabs(node->localMatrix.m[1]), 1, 1e-6);
    EXPECT_FLOAT_EQ(node->localMatrix.m[12], 5);
    EXPECT_FLOAT_EQ(node->localMatrix.m[13], 0);
}

// Channel 0 is the lowest byte of the colour. The multipliers are 0x80 in channel 0 from the
// parent and 0x80 in channel 2 from the child, so the product is 128/255, 1, 128/255. The added
// colours sum instead: 0x10 + 0x20 = 0x30, which is 48/255.
TEST_F(SequenceEvaluationTest, ColoursCombineWithTheParentsMultiplyAndAdd)
{
    CSequence* sequence = NewSequence(60, 1);
    CSequenceBaseTrack* parent = GraphicTrack();
    AddChild(parent, ColourTrack(SequenceParameter_ColourMultiply, 0xFFFFFF80u));
    AddChild(parent, ColourTrack(SequenceParameter_ColourAdd, 0x00000010u));
    CSequenceBaseTrack* child = GraphicTrack();
    AddChild(child, ColourTrack(SequenceParameter_ColourMultiply, 0xFF80FFFFu));
    AddChild(child, ColourTrack(SequenceParameter_ColourAdd, 0x00000020u));
    AddChild(parent, child);
    AddTrack(sequence, parent);
    CSequenceInstance* instance = Play(sequence);
    Evaluate(sequence, instance, 0, 1);

    const TrackEvalNode* node = instance->rootNode->firstChild;
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(node->colourMultiply[0], 128 / 255.0f, 1e-3);
    EXPECT_NEAR(node->colourMultiply[1], 1, 1e-3);
    EXPECT_NEAR(node->colourMultiply[2], 128 / 255.0f, 1e-3);
    EXPECT_NEAR(node->colourAdd[0], 48 / 255.0f, 1e-3);
}

TEST_F(SequenceEvaluationTest, AnApplyOnceTrackSetsItsParameterOnTheFirstEvaluationOnly)
{
    CSequence* sequence = NewSequence(60, 1);
    CSequenceBaseTrack* once = GraphicTrack();
    // Rises by exactly one per frame, so the value at any head is 10 + head and a stale value is
    // easy to tell from a fresh one.
    CSequenceBaseTrack* position = RealTrack(SequenceParameter_Position, {{0, {10, 0}}, {59, {69, 0}}});
    position->trackFlag = true;
    AddChild(once, position);
    AddTrack(sequence, once);
    CSequenceInstance* instance = Play(sequence);
    Evaluate(sequence, instance, 0, 0);
    EXPECT_FLOAT_EQ(instance->rootNode->positionX, 10);
    // The track would give 40 at this head; the node keeps the 10 from the first evaluation.
    Evaluate(sequence, instance, 0, 30);
    EXPECT_FLOAT_EQ(instance->rootNode->positionX, 10);

    // With the flag off the same node follows the track again: 10 + 31 = 41.
    position->trackFlag = false;
    Evaluate(sequence, instance, 30, 31);
    EXPECT_FLOAT_EQ(instance->rootNode->positionX, 41);
}

// The image time is the area under the speed curve from the start of the graphic key to the head,
// not from frame 0 and not just the last step. At a constant speed of 2 from frame 10 to 15 that
// is 5 * 2 = 10.
TEST_F(SequenceEvaluationTest, TheImageSpeedIntegratesFromTheKeysFrame)
{
    CSequence* sequence = NewSequence(60, 1);
    CSequenceBaseTrack* constant = GraphicTrack(10, 20);
    AddChild(constant, RealTrack(SequenceParameter_ImageSpeed, {{10, {2}}}, 0));
    AddTrack(sequence, constant);
    CSequenceInstance* instance = Play(sequence);
    Evaluate(sequence, instance, 14, 15);
    EXPECT_NEAR(instance->rootNode->integratedImageTime, 10, 1e-4);

    CSequence* ramp = NewSequence(60, 1);
    CSequenceBaseTrack* rising = GraphicTrack(10, 20);
    // The speed climbs from 0 to 2 over ten frames and is 1 at frame 15, so the area is a
    // triangle: 5 * 1 / 2 = 2.5. Multiplying the current speed by the elapsed frames would give 5.
    AddChild(rising, RealTrack(SequenceParameter_ImageSpeed, {{10, {0}}, {20, {2}}}, 1));
    AddTrack(ramp, rising);
    CSequenceInstance* other = Play(ramp);
    Evaluate(ramp, other, 14, 15);
    EXPECT_NEAR(other->rootNode->integratedImageTime, 2.5, 1e-3);
}

// The key covers frames 10 to 20. A head at 9.7 is still outside, although it would round to 10,
// and leaves the node with no sequence and an id of -1; at 10.2 the node takes the inner sequence.
TEST_F(SequenceEvaluationTest, ANestedSequenceKeyIsActiveOnlyInsideItsFrames)
{
    CSequence* inner = NewSequence(30, 1);
    CSequence* outer = NewSequence(60, 1);
    CSequenceBaseTrack* track = Track_Create(TrackType_Sequence);
    auto* key = new CSequenceTrackKey;
    key->sequence = inner->index;
    AddKey(track->GetKeyframeStore(), 10, 10, key);
    AddTrack(outer, track);
    CSequenceInstance* instance = Play(outer);
    Evaluate(outer, instance, 9.2f, 9.7f);
    EXPECT_EQ(instance->rootNode->sequence, nullptr);
    EXPECT_EQ(instance->rootNode->sequenceId, -1);
    Evaluate(outer, instance, 9.7f, 10.2f);
    EXPECT_EQ(instance->rootNode->sequence, inner);
    EXPECT_EQ(instance->rootNode->sequenceId, inner->index);
}

TEST_F(SequenceEvaluationTest, ASequenceNamingItselfStopsAtTheNestingLimit)
{
    CSequence* looped = NewSequence(60, 1);
    CSequenceBaseTrack* track = Track_Create(TrackType_Sequence);
    auto* key = new CSequenceTrackKey;
    key->sequence = looped->index;
    AddKey(track->GetKeyframeStore(), 0, 60, key);
    AddTrack(looped, track);
    CSequenceInstance* instance = Play(looped);
    // The capture must begin before the first step, as the warning is expected during these two
    // updates.
    testing::internal::CaptureStdout();
    Step();
    Step();
    const std::string console = testing::internal::GetCapturedStdout();
    // Compares the entire output, so a second warning from the second step would fail the test.
    // The outer levels are still evaluated, as the root node's sequence shows.
    EXPECT_EQ(console, "Sequence nested more than 64 deep: the deeper tracks are skipped\n");
    EXPECT_EQ(instance->rootNode->sequence, looped);
}

TEST_F(SequenceEvaluationTest, MomentsAndOverridesRunWithTheSequenceInstanceAsSelf)
{
    CSequence* sequence = NewSequence(60, 1);
    CScriptRef* method = LoggingMethod();
    auto* moment = new CMomentEventKey;
    // The key at frame 1 holds a method and the one at frame 2 a plain number, which has nothing
    // to call and must be passed over.
    SetMember(moment, "event", ObjectValue(method));
    AddKey(sequence->momentKeyframes, 1, 0, moment);
    auto* plain = new CMomentEventKey;
    SetMember(plain, "event", RValue_Real(3));
    AddKey(sequence->momentKeyframes, 2, 0, plain);
    SetMember(sequence, "event_step", ObjectValue(method));
    KWObjectBase* other = NewStruct();
    KWObjectBase::AddObjectMember(globalObject, "binding", other, 7);
    // Binds the method to another object, so the checks below can tell a call made as the instance
    // from one that used the stored binding.
    method->boundSelf = ObjectValue(other);

    // Each step moves the head by one frame: 0.5 to 1.5 crosses the first moment, 1.5 to 2.5 the
    // second.
    CSequenceInstance* instance = Play(sequence, 0.5f);
    calls.clear();
    Step();
    Step();
    CSequenceManager::PerformRoomEvent(instance, 3, 0);
    ASSERT_EQ(calls.size(), 2u) << "one moment crossed, the non-method skipped, then the step override";
    for (const auto& [self, otherSelf] : calls) {
        EXPECT_EQ(self, instance);
        EXPECT_EQ(otherSelf, instance);
    }
    EXPECT_EQ(method->boundSelf.object, other) << "the stored binding is kept";
    // A paused instance does not run its step override, so the count stays at two.
    instance->Pause();
    CSequenceManager::PerformRoomEvent(instance, 3, 0);
    EXPECT_EQ(calls.size(), 2u);
}

}  // namespace

namespace {

// The fraction is dropped before wrapping, so 3.9 of 4 gives 3. Negative frames count back from
// the end: -1 gives 3, and -5 gives 3 after two turns, while -4 must give 0 and not 4. NaN and a
// sprite without frames both give 0, so neither can produce an index out of range.
TEST(SequenceDrawFrames, ALocalFrameWrapsIntoTheSpritesFrames)
{
    const struct {
        float value;
        int32_t frames;
        int32_t frame;
    } cases[] = {{0, 4, 0}, {3, 4, 3}, {4, 4, 0}, {3.9f, 4, 3}, {-1, 4, 3}, {-4, 4, 0}, {-5, 4, 3}, {9, 4, 1},
        {NAN, 4, 0}, {2, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SequenceDraw_WrapFrame(c.value, c.frames), c.frame) << c.value << " of " << c.frames;
}

}  // namespace
