/*
 * Evaluates a sequence's tracks at a head position into a tree of TrackEvalNodes and carries the
 * results out to sounds and driven instances. TrackEvalNode_Evaluate goes through one list of
 * siblings: it creates or reuses a node, reads the track's parameter children into it, builds the
 * local matrix, merges the parent's values, then does the work of the track's type and recurses.
 * World matrices travel down the recursion and are not kept in the nodes. Voices and driven
 * instances are looked up by the current track path, so pushes and pops must balance.
 */
#include "sequences/playback/sequence_evaluation.h"

#include "audio/engine/emitter.h"
#include "audio/engine/voice.h"
#include "audio/engine/voice_parameters.h"
#include "core/gc/garbage_collector.h"
#include "sequences/model/eval_node.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_events.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_world.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t Bit(int32_t parameter) { return 1u << parameter; }

// Must name the same types as IsDrawnParameterTrack in the drawing code, which relies on these
// tracks having no node.
bool IsParameterTrack(const CSequenceBaseTrack* track)
{
    return track->type == TrackType_Real || track->type == TrackType_Colour || track->type == TrackType_Bool ||
           track->type == TrackType_String;
}

CKeyFrameStore* StoreOf(CSequenceBaseTrack* track) { return Track_GetRootKeyframeStore(track); }

// The first key of the keyframe of the store under `head`; null when none.
template <typename Key>
Key* KeyAt(CSequenceBaseTrack* track, float head, float length, int32_t* index = nullptr)
{
    CKeyFrameStore* store = StoreOf(track);
    const int32_t at = store != nullptr ? store->FindKeyframeAt(head, length) : -1;
    // index is written even when nothing is found, so a caller can tell a missing keyframe (-1)
    // from a keyframe whose first key has another type.
    if (index != nullptr) *index = at;
    if (at < 0) return nullptr;
    CTrackKeyBase* key = Keyframe_FirstKey(store->keyframes[at]);
    return key != nullptr ? key->template As<Key>() : nullptr;
}

// The callers here pass the field's present value as fallback, so a track that yields no value
// leaves the field as it was. row selects the component: 0 for x or a single value, 1 for y.
float Real(CSequenceBaseTrack* track, int32_t row, float head, float length, float fallback)
{
    ParameterValue value;
    return Track_EvaluateRoot(track, row, head, length, value) ? value.real : fallback;
}

// A failed evaluation, or a link root that is no colour track, gives start and not the node's old
// colour; the callers pass the neutral value, 0 for adding and all ones for multiplying. The
// lowest byte goes to out[0], and a byte of 51 becomes 0.2.
void Colour(CSequenceBaseTrack* track, float head, float length, uint32_t start, float out[4])
{
    ParameterValue value;
    value.colour = start;
    if (!Track_EvaluateRoot(track, 0, head, length, value) || Track_GetLinkRoot(track)->type != TrackType_Colour)
        value.colour = start;
    for (int32_t i = 0; i < 4; ++i) out[i] = float((value.colour >> (8 * i)) & 0xFF) / 255.0f;
}

// Writes the value of one parameter child into the node field its subType selects. track is the
// owner of that child and matters only for the image speed, whose integral starts at the owner's
// keyframe.
void EvaluateOne(CSequenceBaseTrack* track, CSequenceBaseTrack* parameter, TrackEvalNode* node, float head,
    float length)
{
    const bool real = Track_GetLinkRoot(parameter)->type == TrackType_Real;
    switch (parameter->subType) {
    case SequenceParameter_Gain: node->gain = Real(parameter, 0, head, length, node->gain); return;
    case SequenceParameter_Pitch: node->pitch = Real(parameter, 0, head, length, node->pitch); return;
    case SequenceParameter_Falloff: node->falloff = Real(parameter, 0, head, length, node->falloff); return;
    case SequenceParameter_Rotation: node->rotation = Real(parameter, 0, head, length, node->rotation); return;
    case SequenceParameter_ColourAdd: Colour(parameter, head, length, 0, node->colourAdd); return;
    case SequenceParameter_ColourMultiply: Colour(parameter, head, length, 0xFFFFFFFFu, node->colourMultiply); return;
    case SequenceParameter_Position:
        node->positionX = Real(parameter, 0, head, length, node->positionX);
        node->positionY = Real(parameter, 1, head, length, node->positionY);
        return;
    case SequenceParameter_Scale:
        node->scaleX = Real(parameter, 0, head, length, node->scaleX);
        node->scaleY = Real(parameter, 1, head, length, node->scaleY);
        return;
    case SequenceParameter_Origin:
        node->originX = Real(parameter, 0, head, length, node->originX);
        node->originY = Real(parameter, 1, head, length, node->originY);
        return;
    case SequenceParameter_ImageSpeed: {
        if (!real) return;
        node->imageSpeed = Real(parameter, 0, head, length, node->imageSpeed);
        node->flags |= EvalNodeFlag_ImageSpeed;
        // Cleared first, so that a track type without an integral, or a head outside the
        // keyframes, does not leave an old one behind; readers take a negative value as none.
        node->integratedImageTime = -1;
        if (track->type != TrackType_Graphic && track->type != TrackType_Instance) return;
        CKeyFrameStore* store = StoreOf(track);
        const int32_t at = store != nullptr ? store->FindKeyframeAt(head, length) : -1;
        // The start is taken from the owner's keyframe, not the parameter's, so animation time
        // begins at 0 again with a new key.
        if (at >= 0) RealTrack_IntegrateChannel(parameter, 0, store->keyframes[at]->frame, head, node->integratedImageTime);
        return;
    }
    case SequenceParameter_ImageIndex:
        if (!real) return;
        node->imageIndex = Real(parameter, 0, head, length, node->imageIndex);
        node->flags |= EvalNodeFlag_ImageIndex;
        return;
    case SequenceParameter_FrameSize:
        if (!real) return;
        node->frameSizeX = Real(parameter, 0, head, length, node->frameSizeX);
        node->frameSizeY = Real(parameter, 1, head, length, node->frameSizeY);
        return;
    case SequenceParameter_CharacterSpacing:
        if (real) node->characterSpacing = Real(parameter, 0, head, length, node->characterSpacing);
        return;
    case SequenceParameter_LineSpacing:
        if (real) node->lineSpacing = Real(parameter, 0, head, length, node->lineSpacing);
        return;
    case SequenceParameter_ParagraphSpacing:
        if (real) node->paragraphSpacing = Real(parameter, 0, head, length, node->paragraphSpacing);
        return;
    default: return;
    }
}

// Ids outside this list are ignored. The highest is 23, which also keeps the shift in Bit within
// 32 bits. A new parameter needs its id here as well as a case in EvaluateOne.
bool IsKnownParameter(int32_t id)
{
    switch (id) {
    case 5: case 6: case 7: case 8: case 9: case 10: case 14: case 15: case 16: case 17: case 18: case 20: case 21:
    case 22: case 23: return true;
    default: return false;
    }
}

// For these ids a link root that is no real track is turned away before EvaluateOne, so neither
// value nor bit is set. The remaining ids go through and get their bit whatever the root's type.
bool NeedsRealTrack(int32_t id) { return id == 5 || id == 6 || id == 7 || id == 17 || id >= 18; }

// The parameters a child takes from its parent node: products and sums, per component.
void InheritParameters(TrackEvalNode* node, const TrackEvalNode* parent)
{
    // A parameter neither side has set is left alone. If only the parent set it, the child takes
    // the parent's value as it is, replacing whatever an earlier evaluation left; if both did,
    // they combine, so gains of 0.5 and 0.5 give 0.25.
    const auto combine = [&](int32_t parameter, auto apply) {
        const bool mine = (node->parametersSet & Bit(parameter)) != 0;
        const bool theirs = (parent->parametersSet & Bit(parameter)) != 0;
        if (mine || theirs) apply(mine);
    };
    const auto product = [](float& value, float parentValue, bool mine) { value = mine ? value * parentValue : parentValue; };
    const auto sum = [](float& value, float parentValue, bool mine) { value = mine ? value + parentValue : parentValue; };
    combine(SequenceParameter_Gain, [&](bool mine) { product(node->gain, parent->gain, mine); });
    combine(SequenceParameter_Pitch, [&](bool mine) { product(node->pitch, parent->pitch, mine); });
    combine(SequenceParameter_Falloff, [&](bool mine) { product(node->falloff, parent->falloff, mine); });
    combine(SequenceParameter_ColourAdd, [&](bool mine) {
        for (int32_t i = 0; i < 4; ++i) sum(node->colourAdd[i], parent->colourAdd[i], mine);
    });
    combine(SequenceParameter_ColourMultiply, [&](bool mine) {
        for (int32_t i = 0; i < 4; ++i) product(node->colourMultiply[i], parent->colourMultiply[i], mine);
    });
    combine(SequenceParameter_ImageSpeed, [&](bool mine) { product(node->imageSpeed, parent->imageSpeed, mine); });
    combine(SequenceParameter_ImageIndex, [&](bool mine) { sum(node->imageIndex, parent->imageIndex, mine); });
    // The merged bits carry inheritance on to grandchildren. Bits for position, rotation and scale
    // come along although their values reach the child through the matrices; that is how
    // TrackEvalNode_EvaluateInstance learns that an ancestor moves the instance.
    node->parametersSet |= parent->parametersSet;
}

void TrackEvalNode_EvaluateGraphic(CSequenceBaseTrack* track, TrackEvalNode* node, float head, float length,
    bool changed)
{
    node->spriteIndex = -1;
    const CGraphicTrackKey* key = KeyAt<CGraphicTrackKey>(track, head, length);
    const CSprite* sprite = key != nullptr ? Sprite_GetByIndex(key->spriteIndex) : nullptr;
    if (sprite == nullptr) return;
    node->spriteIndex = key->spriteIndex;
    // The sprite's origin is added to a value TrackEvalNode_EvaluateParameters has just reset. On
    // an unchanged node it is already included, and adding it again would make it grow with each
    // evaluation.
    if (!changed) return;
    node->originX += float(sprite->originX);
    node->originY += float(sprite->originY);
}

// The nested sequence keys the head stepped over, walked in the order they were crossed.
template <typename Visit>
void ForEachCrossedSequenceKey(CSequenceBaseTrack* track, const CSequence* outer, float head, float previousHead,
    float direction, Visit visit)
{
    CKeyFrameStore* store = StoreOf(track);
    if (store == nullptr || store->count == 0) return;
    const float speed = outer->playbackSpeed;
    // A range with a negative end is unused and is skipped below.
    int32_t first[2] = {-1, -1}, last[2] = {-1, -1};
    // A speed of 0 passes 0 to avoid dividing by zero, and a negative speed turns the direction
    // round.
    store->FindKeysInRange(outer->loopMode, speed != 0 ? 1.0f / std::fabs(speed) : 0.0f, outer->length, previousHead,
        head, speed < 0 ? -direction : direction, first, last, false, false);
    for (int32_t range = 0; range < 2; ++range) {
        if (first[range] < 0 || last[range] < 0) continue;
        // A range may run backwards: first 4 and last 2 visits 4, 3, 2. Both ends are included,
        // and because the exit test follows the visit, a range of one key visits it once.
        const int32_t step = last[range] >= first[range] ? 1 : -1;
        for (int32_t k = first[range];; k += step) {
            if (k >= 0 && k < store->count) visit(store, k);
            if (k == last[range]) break;
        }
    }
}

// A sequence key resolved to what the track path and the time mapping need. It is filled whenever
// the nested sequence exists, even if ActiveNestedKey then returns false.
struct NestedKey {
    Keyframe* keyframe;
    CTrackKeyBase* key;
    CSequence* sequence;
    float span;
};

// True when the nested sequence exists and head, cut to a whole frame, lies from the key's frame
// up to but not including frame + span. A key that was crossed but already left again therefore
// evaluates nothing.
bool ActiveNestedKey(CKeyFrameStore* store, int32_t k, CSequenceBaseTrack* track, float head, float length,
    NestedKey& out)
{
    Keyframe* keyframe = store->keyframes[k];
    CTrackKeyBase* key = Keyframe_FirstKey(keyframe);
    const CSequenceTrackKey* nested = key != nullptr ? key->As<CSequenceTrackKey>() : nullptr;
    CSequence* sequence = nested != nullptr ? CSequenceManager::GetSequence(nested->sequence) : nullptr;
    if (sequence == nullptr) return false;
    out = {keyframe, key, sequence, SequenceKey_Span(track, k, length)};
    const float whole = std::trunc(head);
    return whole >= keyframe->frame && whole < keyframe->frame + out.span;
}

// Kept apart from TrackEvalNode_EvaluateSequence because the nested origin has to be in the node
// before its matrix is built, while the nested tracks need the finished matrix.
void EvaluateSequenceOrigin(CSequenceBaseTrack* track, TrackEvalNode* node, const CSequence* outer, float head,
    float previousHead, float direction)
{
    ForEachCrossedSequenceKey(track, outer, head, previousHead, direction, [&](CKeyFrameStore* store, int32_t k) {
        NestedKey nested;
        if (!ActiveNestedKey(store, k, track, head, outer->length, nested)) return;
        node->originX += nested.sequence->originX;
        node->originY += nested.sequence->originY;
    });
}

// Nested frames per outer frame: 15 inside 30 gives 0.5, so 8 outer frames are 4 nested ones. An
// outer speed of 0 gives 1.
float NestedRatio(const CSequence* outer, const CSequence* nested)
{
    if (outer->playbackSpeed == 0) return 1;
    return outer->playbackSpeedType == 0 ? nested->playbackSpeed / outer->playbackSpeed : nested->playbackSpeed;
}

// Evaluates the tracks of the nested sequence under head as children of this node, in the nested
// sequence's own time. They inherit from the node as ordinary child tracks would.
void TrackEvalNode_EvaluateSequence(SequenceEvaluation& evaluation, CSequenceBaseTrack* track, TrackEvalNode* node,
    const CSequence* outer, const Matrix& world, float head, float previousHead, float direction, bool changed,
    int32_t depth)
{
    // Cleared first, so a node with no active key names no sequence.
    node->sequence = nullptr;
    node->sequenceId = -1;
    ForEachCrossedSequenceKey(track, outer, head, previousHead, direction, [&](CKeyFrameStore* store, int32_t k) {
        NestedKey nested;
        if (!ActiveNestedKey(store, k, track, head, outer->length, nested)) return;
        TrackPath_Push(nested.keyframe);
        TrackPath_Push(nested.key);
        TrackPath_Push(nested.sequence);
        node->sequence = nested.sequence;
        node->sequenceId = nested.sequence->index;
        const float ratio = NestedRatio(outer, nested.sequence);
        const float from = nested.keyframe->frame;
        const float to = from + nested.span;
        // For a key at 10 and ratio 0.5, head 18 gives local time 4. A previous head from before
        // the key is clamped to its start, so a nested sequence that is just being entered sees a
        // previous time of 0.
        float localHead = (std::clamp(head, from, to) - from) * ratio;
        const float localPrevious = (std::clamp(previousHead, from, to) - from) * ratio;
        float localDirection = head < previousHead ? -1.0f : 1.0f;
        bool finished = false, wrapped = false;
        Sequence_ApplyLoopMode(nested.sequence, localHead, localDirection, finished, wrapped);
        TrackEvalNode_Evaluate(evaluation, nested.sequence, &node->firstChild, node, world, track,
            nested.sequence->firstTrack, localHead, localPrevious, localDirection, changed, depth + 1);
        TrackPath_Pop();
        TrackPath_Pop();
        TrackPath_Pop();
    });
}

// Goes over all the track's keyframes, not just the one under head, because the voices of keys the
// head has left must be stopped.
void TrackEvalNode_EvaluateAudio(SequenceEvaluation& evaluation, CSequenceBaseTrack* track, TrackEvalNode* node,
    const CSequence* sequence, const Matrix& world, float head, float previousHead, float direction)
{
    node->emitterId = -1;
    node->voiceId = -1;
    CSequenceInstance* instance = evaluation.instance;
    CKeyFrameStore* store = StoreOf(track);
    if (store == nullptr) return;
    // It stays -1 while the instance is paused or finished or the track is invisible. No k equals
    // -1, so the loop then stops the voices of the whole track.
    int32_t active = -1;
    if (!instance->paused && !instance->finished && Track_IsVisible(track))
        active = store->FindKeyframeAt(head, sequence->length);
    const float gain = instance->volume * node->gain * sequence->volume;
    double rate = double(sequence->playbackSpeed) * double(instance->speedScale);
    // A speed in frames per game frame gives frames per second only at the game's speed.
    if (sequence->playbackSpeedType == 1) rate *= SequenceWorld_GameSpeed();
    for (int32_t k = 0; k < store->count; ++k) {
        Keyframe* keyframe = store->keyframes[k];
        TrackPath_Push(keyframe);
        keyframe->channels.ForEachLive([&](KeyChannelMap::Entry& entry) {
            auto* key = entry.value != nullptr ? entry.value->As<CAudioTrackKey>() : nullptr;
            if (key == nullptr) return;
            TrackPath_Push(key);
            // The voice is found by the track path, which is why keyframe and key are pushed
            // first.
            SequenceAudioVoice* voice = instance->activeAudio.FindCurrent();
            if (voice != nullptr && k != active) {
                if (voice->voiceId >= 0) Audio_StopSound(voice->voiceId);
                voice->voiceId = -1;
            } else if (voice != nullptr) {
                // A voice is stopped, to be started again just below, when playback turns against
                // the direction it began in or the head jumps that way. After a forward start, a
                // loop from 90 back to 5 gives -85 * 1, which is below 0.
                if (voice->voiceId >= 0 && (float(voice->startDirection) * direction <= 0 ||
                                               (head - previousHead) * float(voice->startDirection) <= 0)) {
                    Audio_StopSound(voice->voiceId);
                    voice->voiceId = -1;
                }
                bool playing = true;
                if (voice->voiceId < 0) {
                    voice->startDirection = direction < 0 ? -1 : 1;
                    AudioPlayParams params;
                    params.InitOnEmitter(voice->emitterId, key->soundIndex, key->playbackMode == 0, 0);
                    voice->voiceId = Audio_PlaySound(params);
                    // A sound that could not start leaves the voice at -1, so the next evaluation
                    // with this key active tries again. The node then names the emitter but no
                    // voice.
                    if (voice->voiceId < 0) {
                        voice->voiceId = -1;
                        node->emitterId = voice->emitterId;
                        playing = false;
                    } else {
                        // A sound that starts in mid-key is moved to the matching time: head 70 in
                        // a key at 10 with rate 60 gives 60 / 60 = 1 second. Backwards, the
                        // distance counts from the key's last frame and never drops below 0.
                        double offset = direction >= 0 ? double(head - keyframe->frame)
                                                       : std::max(0.0, double(keyframe->length) - 1 + keyframe->frame - head);
                        if (rate > 0) offset /= rate;
                        Audio_SetTrackPosition(voice->voiceId, float(offset));
                    }
                }
                if (playing) {
                    // Set on each evaluation with a playing voice and not just at its start, so
                    // that a running sound follows the track's gain, pitch and position.
                    Audio_SetEmitterGain(voice->emitterId, gain);
                    Audio_SetEmitterPitch(voice->emitterId, node->pitch);
                    Audio_SetEmitterPosition(voice->emitterId, world.m[12], world.m[13], 0);
                    node->emitterId = voice->emitterId;
                    node->voiceId = voice->voiceId;
                }
            }
            TrackPath_Pop();
        });
        TrackPath_Pop();
    }
}

uint32_t InstanceColour(const TrackEvalNode* node, uint32_t blend)
{
    const bool white = (blend & 0xFFFFFF) == 0xFFFFFF;
    uint32_t packed = 0;
    for (int32_t i = 0; i < 3; ++i) {
        double component = node->colourMultiply[i];
        if (!white) component *= double((blend >> (8 * i)) & 0xFF) / 255.0;
        // A multiply above 1 saturates instead of wrapping into a dark colour.
        const double byte = std::clamp(std::trunc(component * 255.0), 0.0, 255.0);
        packed |= uint32_t(byte) << (8 * i);
    }
    return packed;
}

void TrackEvalNode_EvaluateInstance(SequenceEvaluation& evaluation, CSequenceBaseTrack* track, TrackEvalNode* node,
    const CSequence* sequence, const Matrix& world, float head)
{
    // Stays -4 unless the active key drives an instance that exists.
    node->instanceId = -4;
    const float* m = world.m;
    // An instance takes angle and scales separately, so they are read back out of the world
    // matrix: the angle from the first row, the scales from the row lengths.
    float angle = float(-std::atan2(double(m[1]), double(m[0])) * 180.0 / std::numbers::pi);
    float xScale = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    float yScale = std::sqrt(m[4] * m[4] + m[5] * m[5]);
    // Row lengths cannot be negative, so a mirrored axis shows only in the sign of the
    // determinant, which does not say which axis it was. If the angle differs from the node's own
    // rotation, the flip is put on x and half a turn is taken off; otherwise it goes on y. With x
    // scale -1 and no rotation, the angle reads as half a turn, so x is flipped and the angle
    // becomes equivalent to 0.
    if (m[0] * m[5] - m[4] * m[1] < 0) {
        if (std::fabs(angle - node->rotation) > 0.0001f) {
            angle -= 180;
            xScale = -xScale;
        } else {
            yScale = -yScale;
        }
    }
    CKeyFrameStore* store = StoreOf(track);
    if (store == nullptr) return;
    const int32_t active = store->FindKeyframeAt(head, sequence->length);
    const SequenceElementView& element = *evaluation.element;
    // The dirty bits use the parameter numbering, so a property changed on the element reaches the
    // instance even where no track sets it. The pointer may be null.
    const uint32_t dirty = element.dirty != nullptr ? uint32_t(*element.dirty) : 0;
    const uint32_t set = node->parametersSet | dirty;
    for (int32_t k = 0; k < store->count; ++k) {
        Keyframe* keyframe = store->keyframes[k];
        TrackPath_Push(keyframe);
        keyframe->channels.ForEachLive([&](KeyChannelMap::Entry& entry) {
            if (entry.value == nullptr) return;
            TrackPath_Push(entry.value);
            const SequenceTrackInstance* driven = evaluation.instance->trackInstances.FindCurrent();
            const int32_t id = driven != nullptr ? driven->instanceId : -1;
            if (SequenceWorld_InstanceExists(id)) {
                SequenceWorld_SetDriven(id, evaluation.instance);
                // Instances of the other keys are hidden, not destroyed, so they can show again
                // when the head comes back to their key.
                if (k != active) {
                    SequenceWorld_SetVisible(id, false);
                } else {
                    node->instanceId = id;
                    SequenceWorld_SetVisible(id, true);
                    SequenceInstancePose pose;
                    // The set flags say which parts of the pose count; the values are filled in
                    // regardless. A layer offset moves the instance even when no track sets a
                    // position, so it forces the flag.
                    pose.setPosition = (set & Bit(SequenceParameter_Position)) != 0 || element.layerOffsetX != 0 ||
                                       element.layerOffsetY != 0;
                    pose.x = m[12];
                    pose.y = m[13];
                    pose.setAngle = (set & Bit(SequenceParameter_Rotation)) != 0;
                    pose.angle = angle;
                    pose.setScale = (set & Bit(SequenceParameter_Scale)) != 0;
                    pose.xScale = xScale;
                    pose.yScale = yScale;
                    pose.setColour = (node->parametersSet & Bit(SequenceParameter_ColourMultiply)) != 0 ||
                                     (element.blend & 0xFFFFFF) != 0xFFFFFF || element.alpha != 1;
                    // Alpha comes from the fourth multiply component and is not part of the packed
                    // blend.
                    pose.blend = InstanceColour(node, element.blend);
                    pose.alpha = element.alpha * node->colourMultiply[3];
                    const bool speedSet = (node->parametersSet & Bit(SequenceParameter_ImageSpeed)) != 0;
                    const bool indexSet = (node->parametersSet & Bit(SequenceParameter_ImageIndex)) != 0;
                    if (speedSet) {
                        pose.setImageSpeed = true;
                        pose.imageSpeed = node->imageSpeed;
                    }
                    if (indexSet) {
                        pose.setImageIndex = true;
                        pose.imageIndex = node->imageIndex;
                    } else if (speedSet) {
                        const CSprite* sprite = Sprite_GetByIndex(SequenceWorld_InstanceSprite(id));
                        const CSequence* own = sprite != nullptr ? sprite->sequence : nullptr;
                        // Without an explicit index, the integrated speed is turned into one if
                        // the sprite has its own sequence that begins with a sprite-frames track.
                        // An integral of 20 with own speed 15 in an outer 30 gives t = 10, which
                        // the sprite's loop mode adjusts before the frame is read.
                        if (own != nullptr && node->integratedImageTime >= 0 && own->firstTrack != nullptr &&
                            own->firstTrack->type == TrackType_SpriteFrames && sequence->playbackSpeed != 0) {
                            float ratio = own->playbackSpeed / sequence->playbackSpeed;
                            if (own->playbackSpeedType == 1) ratio *= float(SequenceWorld_GameSpeed());
                            float t = node->integratedImageTime * ratio;
                            float ownDirection = 1;
                            bool finished = false, wrapped = false;
                            Sequence_ApplyLoopMode(own, t, ownDirection, finished, wrapped);
                            pose.setImageIndex = true;
                            pose.imageIndex = SpriteFramesTrack_GetImageIndexAt(own->firstTrack, t);
                        }
                    }
                    SequenceWorld_ApplyPose(id, pose);
                }
            }
            TrackPath_Pop();
        });
        TrackPath_Pop();
    }
}

}  // namespace

// A stretched key lasts until the next key, or to the sequence's end if it is the last; other keys
// last their stored length. Stretched keys at 10 and 25 in a sequence of 60 frames span 15 and 35.
// A missing store or an index out of range gives 0, which makes the key's range empty.
float SequenceKey_Span(const CSequenceBaseTrack* track, int32_t keyIndex, float sequenceLength)
{
    const CKeyFrameStore* store = Track_GetRootKeyframeStore(const_cast<CSequenceBaseTrack*>(track));
    if (store == nullptr || keyIndex < 0 || keyIndex >= store->count) return 0;
    const Keyframe& keyframe = *store->keyframes[keyIndex];
    if (!keyframe.stretch) return keyframe.length;
    if (keyIndex + 1 < store->count) return store->keyframes[keyIndex + 1]->frame - keyframe.frame;
    return sequenceLength - keyframe.frame;
}

// The area under one channel's curve between from and to, in value times frames: a steady 0.5 over
// 20 frames gives 10. On failure out is -1, which cannot be taken for a result, since areas below
// 0 are raised to 0.
bool RealTrack_IntegrateChannel(CSequenceBaseTrack* track, int32_t channel, float from, float to, float& out)
{
    out = -1;
    if (track == nullptr || track->type != TrackType_Real || !Track_IsEnabled(track)) return false;
    auto* real = static_cast<CSequenceParameterTrack*>(track);
    float probe;
    // probe is not used. The evaluation is asked for before the rows and their count are read, so
    // that the samples are there.
    real->EvaluateReal(channel, from, 0, probe);
    if (channel < 0 || channel >= real->channelRowCount) return false;
    const SampleRow& row = real->rows[channel];
    if (row.count <= 0) return false;
    // An empty range is a valid result of 0, not a failure; this is the case when head stands
    // right on the key's first frame.
    if (to <= from) {
        out = 0;
        return true;
    }
    const CurveSample* p = row.samples;
    const int32_t n = row.count;
    if (n == 1) {
        out = std::max(0.0f, (to - from) * p[0].y);
        return true;
    }
    // The length of a..b that lies inside from..to, or 0 if they do not meet. With infinite ends
    // it extends the first sample's value to the left and the last one's to the right.
    const auto overlap = [&](float a, float b) { return std::max(0.0f, std::min(b, to) - std::max(a, from)); };
    double total = overlap(-INFINITY, p[0].x) * p[0].y;
    for (int32_t k = 0; k + 1 < n; ++k) {
        const float a = std::max(p[k].x, from);
        const float b = std::min(p[k + 1].x, to);
        if (b <= a) continue;
        // With interpolation 1 the segment is a straight line, so the mean of its two cut ends
        // times the width is exact: samples (0, 1) and (10, 3) over 5 to 10 give (2 + 3) * 0.5 * 5
        // = 12.5. Otherwise the left sample's value holds until the next one.
        if (real->interpolation == 1 && p[k + 1].x > p[k].x) {
            const double slope = double(p[k + 1].y - p[k].y) / double(p[k + 1].x - p[k].x);
            const double va = p[k].y + slope * (a - p[k].x);
            const double vb = p[k].y + slope * (b - p[k].x);
            total += (va + vb) * 0.5 * (b - a);
        } else {
            total += double(p[k].y) * (b - a);
        }
    }
    total += overlap(p[n - 1].x, INFINITY) * p[n - 1].y;
    out = float(std::max(0.0, total));
    return true;
}

// Reads the track's parameter children into the node and records which of them were set. inherited
// has a bit for those parameters where a value applied once may stay in place.
void TrackEvalNode_EvaluateParameters(CSequenceBaseTrack* track, TrackEvalNode* node, float head, float sequenceLength,
    uint32_t inherited)
{
    // Only origin, bits and flags start afresh; the other fields keep their last values, which
    // serve as fallback and hold what was applied once.
    node->originX = node->originY = 0;
    node->parametersSet = 0;
    node->flags = 0;
    // m holds the parameters that a track with trackFlag wrote in an earlier evaluation and need
    // not write again. Origin is left out because it was just reset to 0 and has to be read anew.
    uint32_t m = inherited & node->applyOnceMask & ~Bit(SequenceParameter_Origin);
    for (CSequenceBaseTrack* parameter = track->firstChild; parameter != nullptr; parameter = parameter->next) {
        if (!IsParameterTrack(parameter) || !Track_IsEnabled(parameter) || !IsKnownParameter(parameter->subType))
            continue;
        const uint32_t b = Bit(parameter->subType);
        // A flagged track is passed over if it has been applied already or if an earlier sibling
        // has set the parameter in this pass. An unflagged one takes the parameter out of m, so it
        // is read at each evaluation.
        if (parameter->trackFlag) {
            if ((m & b) != 0 || (node->parametersSet & b) != 0) continue;
            m |= b;
        } else {
            m &= ~b;
        }
        if (NeedsRealTrack(parameter->subType) && Track_GetLinkRoot(parameter)->type != TrackType_Real) continue;
        EvaluateOne(track, parameter, node, head, sequenceLength);
        node->parametersSet |= b;
    }
    // Only bits allowed by inherited are remembered. Where the parent sets a parameter anew each
    // time, the child must read its own value again before the parent's is combined with it.
    node->applyOnceMask = inherited & m & ~Bit(SequenceParameter_Origin);
}

// slot points to the field where the next node belongs: the caller's at first, then the
// nextSibling of the node just handled, so nodes are linked in track order. world is the parent's
// world matrix, and force evaluates even if head has not moved.
void TrackEvalNode_Evaluate(SequenceEvaluation& evaluation, const CSequence* sequence, TrackEvalNode** slot,
    TrackEvalNode* parent, const Matrix& world, CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head,
    float previousHead, float direction, bool force, int32_t depth)
{
    if (depth > SequenceNestingLimit) {
        Sequence_ReportNesting(evaluation.instance);
        return;
    }
    // The object whose field `slot` is, told of every node stored in it.
    KWObjectBase* slotOwner = parent != nullptr ? static_cast<KWObjectBase*>(parent) : evaluation.instance;
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->next) {
        // Skipped tracks must not move slot on, since the drawing walk finds a track's node by
        // skipping the same ones.
        if (IsParameterTrack(track) || !Track_IsEnabled(track)) continue;
        TrackPath_Push(track);
        TrackEvalNode* node = *slot;
        if (node == nullptr) {
            node = new TrackEvalNode;
            node->parent = parent;
            *slot = node;
            GcWriteBarrier(slotOwner, node);
        }
        // A reused node may have served another track before, for instance after a sibling was
        // disabled, so the track and its write barrier are set on each pass and not only at
        // creation.
        GcWriteBarrier(node, track);
        node->track = track;
        bool changed = false;
        // An unmoved head saves the parameter work, but the steps for the track's type below still
        // run, so voices and driven instances are kept up to date.
        if (force || node->lastHead != head) {
            // A bit is clear where the parent sets the parameter and did not apply it once. With
            // parent bits 0110 and apply-once bits 0010, the low four bits are 1011, so only the
            // parameter of bit 2 must be read again. Root nodes get all ones.
            const uint32_t inherited = parent != nullptr ? (~parent->parametersSet | parent->applyOnceMask) : ~0u;
            TrackEvalNode_EvaluateParameters(track, node, head, sequence->length, inherited);
            node->lastHead = head;
            changed = true;
        }
        if (track->type == TrackType_Graphic)
            TrackEvalNode_EvaluateGraphic(track, node, head, sequence->length, changed);
        if (track->type == TrackType_Sequence && changed)
            EvaluateSequenceOrigin(track, node, sequence, head, previousHead, direction);
        if (changed) {
            // Built after the sprite's or nested sequence's origin has been added to the node.
            node->RebuildMatrix();
            if (parent != nullptr) {
                // Bit 0 of the parent track's traits switches this shift off. It belongs under
                // changed because it adds to a matrix that has just been rebuilt; repeated on an
                // old one, the offset would accumulate.
                if (parentTrack == nullptr || (parentTrack->traits & 1) == 0) {
                    node->localMatrix.m[12] += parent->originX;
                    node->localMatrix.m[13] += parent->originY;
                }
                InheritParameters(node, parent);
            }
        }
        // Worked out even for an unchanged node, because the matrix passed in may have changed and
        // no world matrix is stored.
        Matrix nodeWorld;
        Matrix_Multiply(&nodeWorld, &node->localMatrix, &world);
        if (track->type == TrackType_Audio)
            TrackEvalNode_EvaluateAudio(evaluation, track, node, sequence, nodeWorld, head, previousHead, direction);
        if (track->type == TrackType_Sequence)
            TrackEvalNode_EvaluateSequence(evaluation, track, node, sequence, nodeWorld, head, previousHead, direction,
                changed, depth);
        if (track->type == TrackType_Instance)
            TrackEvalNode_EvaluateInstance(evaluation, track, node, sequence, nodeWorld, head);
        // changed is handed on as force: the children's matrices and merged values are built from
        // this node's, so they are out of date once it has been evaluated again.
        if (track->firstChild != nullptr)
            TrackEvalNode_Evaluate(evaluation, sequence, &node->firstChild, node, nodeWorld, track, track->firstChild,
                head, previousHead, direction, changed, depth + 1);
        TrackPath_Pop();
        // The owner moves on together with slot, since the next node is stored in this node's
        // field and the write barrier must name the object that holds it.
        slot = &node->nextSibling;
        slotOwner = node;
    }
}
