// The per-frame update of one sequence element: the head moves by the sequence's speed, the loop
// mode keeps it inside the sequence, the evaluation tree is rebuilt at the new head and the keys
// the head crossed are queued. Called by the room's sequence pass and, for a changed element, by
// the room draw. Main thread only.
#include "sequences/model/eval_node.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_evaluation.h"
#include "sequences/playback/sequence_events.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_world.h"

#include <cmath>

void Sequence_ApplyLoopMode(const CSequence* sequence, float& head, float& direction, bool& finished, bool& wrapped,
    float motionSign)
{
    const float length = sequence->length;
    // Written as a negation so that a NaN length also ends here and never reaches the divisions
    // below.
    if (!(length > 0)) {
        // A sequence without length has one place for its head: nothing to wrap into.
        head = 0;
        // Only a play-once sequence finishes for lack of length; the looping modes just hold the
        // head at 0.
        if (sequence->loopMode == 0 && direction != 0) finished = wrapped = true;
        return;
    }
    switch (sequence->loopMode) {
    case 0:
        if (head <= 0) {
            head = 0;
            // A head resting at 0 and facing forwards has not finished, otherwise a sequence would
            // end before its first step.
            if (direction < 0) finished = wrapped = true;
        }
        if (head >= length) {
            head = length;
            if (direction > 0) finished = wrapped = true;
        }
        return;
    case 1:
        if (head < 0 || head >= length) {
            // With length 60, a head of 65 becomes 5. A head of -5 stays -5 after fmod, and adding
            // the length gives 55.
            head = float(std::fmod(double(head), double(length)));
            if (head < 0) head += length;
            // Adding the length to a tiny negative head can round up to the length itself, which
            // lies outside the loop.
            if (head >= length) head = 0;
            wrapped = true;
        }
        return;
    case 2:
        // With length 60, a head of 65 is 5 past the end in an odd span, so it folds back to 55
        // and turns down; a head of -5 folds to 5 and turns up. Under a negative speed scale the
        // stored direction is flipped, so that direction times scale still moves that way.
        if (head < 0 || head >= length) {
            const double c = std::fabs(double(head));
            const double folded = std::fmod(c, double(length));
            const bool backwards = std::fmod(std::floor(c / double(length)), 2.0) == 1.0;
            head = float(backwards ? double(length) - folded : folded);
            // The head leaves the end it passed: at the far end it moves down, at 0 up, whatever
            // the sign of the speed scale.
            direction = (backwards ? -1.0f : 1.0f) * (motionSign < 0 ? -1.0f : 1.0f);
            wrapped = true;
        }
        return;
    default: return;
    }
}

namespace {

bool IsDefaultPlacement(const CSequence* sequence, const SequenceElementView& element)
{
    return sequence->originX == 0 && sequence->originY == 0 && element.x == 0 && element.y == 0 && element.angle == 0 &&
           element.xscale == 1 && element.yscale == 1 && element.layerOffsetX == 0 && element.layerOffsetY == 0;
}

}  // namespace

// The default placement returns the identity without building a matrix. Layer offsets count in
// that test even when withLayerOffset is false.
Matrix Sequence_RootTransform(const CSequence* sequence, const SequenceElementView& element, bool withLayerOffset)
{
    Matrix result;
    Matrix_SetIdentity(&result);
    if (IsDefaultPlacement(sequence, element)) return result;
    SequenceMatrix_Build(&result, sequence->originX, sequence->originY, element.xscale, element.yscale, element.angle,
        element.x + (withLayerOffset ? element.layerOffsetX : 0), element.y + (withLayerOffset ? element.layerOffsetY : 0));
    return result;
}

void CSequenceManager::UpdateElement(SequenceElementView& element, bool drawPass)
{
    CSequenceInstance* instance = GetInstance(element.instanceId);
    if (instance == nullptr) return;
    const bool dirty = element.dirty != nullptr && *element.dirty != 0;
    // A paused instance that has not started still passes, so that its track instances and
    // emitters get made; advancing below keeps its head still.
    const bool playing = !drawPass && (!instance->paused || !instance->started) && !instance->finished;
    if (!dirty && !playing) return;
    const double gameSpeed = SequenceWorld_GameSpeed();
    // Reset before the sequence is looked up, so an instance whose sequence is gone does not keep
    // reporting an old wrap.
    instance->wrapped = false;
    instance->elementId = element.elementId;
    CSequence* sequence = GetSequence(instance->sequenceIndex);
    if (!instance->started && sequence != nullptr) {
        // The path must begin with the sequence, as it does for the evaluation below, so that the
        // entries made here are found again.
        TrackPath_Push(sequence);
        instance->CreateTrackInstances(sequence->firstTrack, -1, -1, element.layerId);
        instance->CreateAudioEmitters(sequence->firstTrack);
        TrackPath_Pop();
        instance->started = true;
    }
    if (sequence == nullptr) return;
    TrackPath_Push(sequence);
    // Taken before the head moves, since the evaluation needs both ends of the step.
    instance->previousHeadPosition = instance->headPosition;
    const bool advancing = !drawPass && !instance->paused && !instance->finished;
    if (advancing) {
        double step = sequence->playbackSpeed;
        // A sequence at 30 frames per second in a game running at 60 moves 0.5 frames per update.
        // A game speed of 0 leaves the head still instead of dividing by zero.
        if (sequence->playbackSpeedType != 1) step = gameSpeed != 0 ? step / gameSpeed : 0;
        instance->headPosition += float(double(instance->headDirection) * double(instance->speedScale) * step);
    }
    const bool wasFinished = instance->finished;
    bool finished = false;
    bool wrapped = false;
    // Runs even when the head did not advance, so a position set from outside is brought into
    // range too.
    Sequence_ApplyLoopMode(sequence, instance->headPosition, instance->headDirection, finished, wrapped,
        instance->speedScale < 0 ? -1.0f : 1.0f);
    instance->wrapped = wrapped;

    const Matrix root = Sequence_RootTransform(sequence, element, true);
    SequenceEvaluation evaluation{&element, instance};
    TrackEvalNode_Evaluate(evaluation, sequence, &instance->rootNode, nullptr, root, nullptr, sequence->firstTrack,
        instance->headPosition, instance->previousHeadPosition, instance->headDirection, false, 0);

    if (advancing && !wasFinished) Sequence_QueueElementEvents(instance, sequence, element.elementId, gameSpeed);
    if (finished) {
        // Done after the evaluation, because evaluating takes the driven instances again.
        instance->SetInstancesInSequence(false);
        instance->StopVoices();
    }
    // Assigned rather than only set: if a dirty update finds the head moved away from the end, the
    // flag clears and playing goes on.
    instance->finished = finished;
    // Cleared only once the changes have been evaluated; the early return for a missing sequence
    // leaves the bits standing.
    if (element.dirty != nullptr) *element.dirty = 0;
    TrackPath_Pop();
}
