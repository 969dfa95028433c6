#include "sequences/playback/sequence_draw.h"

#include "gfx/state/render_state_manager.h"
#include "gfx/state/transforms.h"
#include "sequences/model/eval_node.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_evaluation.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_world.h"
#include "sprites/table/nine_slice.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <algorithm>
#include <cmath>

int32_t SequenceClipMaskDepth = 0;

namespace {

// Direct3D 11's numbering of comparisons and stencil operations, which the device maps.
constexpr int32_t Compare_Equal = 3;
constexpr int32_t Compare_Greater = 5;
constexpr int32_t StencilOp_Keep = 1;
constexpr int32_t StencilOp_Increment = 7;
constexpr int32_t StencilOp_Decrement = 8;

struct DrawContext {
    SequenceElementView* element;
    CSequenceInstance* instance;
};

bool IsParameterTrack(const CSequenceBaseTrack* track)
{
    return track->type == TrackType_Real || track->type == TrackType_Colour || track->type == TrackType_Bool ||
           track->type == TrackType_String;
}

// Whether the walk gives the track a node: the evaluation made one for every track it did not skip.
bool HasNode(const CSequenceBaseTrack* track) { return !IsParameterTrack(track) && Track_IsEnabled(track); }

void WalkTracks(DrawContext& context, TrackEvalNode* node, float head, float previousHead, float direction,
    CSequenceBaseTrack* tracks, const CSequence* sequence, int32_t depth);

int32_t KeyIndexAt(CSequenceBaseTrack* track, float head, float length)
{
    CKeyFrameStore* store = Track_GetRootKeyframeStore(track);
    return store != nullptr ? store->FindKeyframeAt(head, length) : -1;
}

uint8_t ClampByte(double value) { return uint8_t(std::clamp(value, 0.0, 255.0)); }

void NodeColour(const DrawContext& context, const TrackEvalNode* node, uint32_t& colour, float& alpha)
{
    const uint32_t blend = context.element->blend;
    colour = 0;
    for (int32_t i = 0; i < 3; ++i) {
        const double component = double(node->colourMultiply[i]) + node->colourAdd[i];
        colour |= uint32_t(ClampByte(component * double((blend >> (8 * i)) & 0xFF))) << (8 * i);
    }
    alpha = std::clamp((node->colourMultiply[3] + node->colourAdd[3]) * context.element->alpha, 0.0f, 1.0f);
}

int32_t ChooseFrame(CSprite* sprite, const TrackEvalNode* node, const CSequence* outer, CKeyFrameStore* store,
    int32_t keyIndex, float head, float previousHead)
{
    if (sprite->frameCount < 2) return 0;
    const Keyframe& keyframe = *store->keyframes[keyIndex];
    const float span = store->GetKeyframeLength(keyIndex, outer->length);
    const float local = std::clamp(head, keyframe.frame, keyframe.frame + span) - keyframe.frame;
    const CSequence* own = sprite->sequence;
    double ratio;
    if (own != nullptr) {
        ratio = outer->playbackSpeed != 0 ? double(own->playbackSpeed) / outer->playbackSpeed : 0;
        if (own->playbackSpeedType == 1) ratio *= SequenceWorld_GameSpeed();
    } else {
        ratio = sprite->playbackSpeed != 0 ? sprite->playbackSpeed : 1;
        if (sprite->playbackSpeedType == 0 && outer->playbackSpeed != 0) ratio /= outer->playbackSpeed;
    }
    float f = float(ratio * local);
    if ((node->flags & EvalNodeFlag_ImageSpeed) && node->integratedImageTime >= 0)
        f = float(node->integratedImageTime * ratio);
    if (node->flags & EvalNodeFlag_ImageIndex)
        return std::clamp(int32_t(node->imageIndex), 0, sprite->frameCount - 1);
    if (own != nullptr) {
        float ownDirection = previousHead > head ? -1.0f : 1.0f;
        bool finished = false, wrapped = false;
        Sequence_ApplyLoopMode(own, f, ownDirection, finished, wrapped);
        if (own->firstTrack == nullptr || own->firstTrack->type != TrackType_SpriteFrames) return 0;
        CKeyFrameStore* frames = own->firstTrack->GetKeyframeStore();
        const int32_t at = frames != nullptr ? frames->FindKeyframeAt(f, own->length) : -1;
        if (at < 0) return -1;
        CTrackKeyBase* key = Keyframe_FirstKey(frames->keyframes[at]);
        const CSpriteFramesTrackKey* frameKey = key != nullptr ? key->As<CSpriteFramesTrackKey>() : nullptr;
        return frameKey != nullptr ? frameKey->imageIndex : -1;
    }
    return SequenceDraw_WrapFrame(f, sprite->frameCount);
}

void DrawGraphic(DrawContext& context, CSequenceBaseTrack* track, const TrackEvalNode* node, const CSequence* sequence,
    float head, float previousHead)
{
    const int32_t keyIndex = KeyIndexAt(track, head, sequence->length);
    if (keyIndex < 0) return;
    CKeyFrameStore* store = Track_GetRootKeyframeStore(track);
    CTrackKeyBase* first = Keyframe_FirstKey(store->keyframes[keyIndex]);
    const CGraphicTrackKey* key = first != nullptr ? first->As<CGraphicTrackKey>() : nullptr;
    CSprite* sprite = key != nullptr ? Sprite_GetByIndex(key->spriteIndex) : nullptr;
    if (sprite == nullptr) return;
    const int32_t frame = ChooseFrame(sprite, node, sequence, store, keyIndex, head, previousHead);
    uint32_t colour;
    float alpha;
    NodeColour(context, node, colour, alpha);
    if (sprite->nineSlice != nullptr && sprite->nineSlice->enabled) {
        // Nine-slice sprites keep their corners' size: the scale leaves the matrix for the draw.
        Matrix world = GR_GetMatrix(2);
        const float sx = std::hypot(world.m[0], world.m[1]);
        const float sy = std::hypot(world.m[4], world.m[5]);
        if (sx < 0.999f || sx > 1.001f || sy < 0.999f || sy > 1.001f) {
            const Matrix saved = world;
            if (sx != 0) world.m[0] /= sx, world.m[1] /= sx;
            if (sy != 0) world.m[4] /= sy, world.m[5] /= sy;
            GR_SetMatrix(2, world);
            sprite->Draw(frame, node->originX * sx, node->originY * sy, sx, sy, 0, colour, alpha);
            GR_SetMatrix(2, saved);
            return;
        }
    }
    sprite->Draw(frame, node->originX, node->originY, 1, 1, 0, colour, alpha);
}

void DrawInstances(DrawContext& context, CSequenceBaseTrack* track, const CSequence* sequence, float head)
{
    const int32_t keyIndex = KeyIndexAt(track, head, sequence->length);
    if (keyIndex < 0) return;
    Keyframe* keyframe = Track_GetRootKeyframeStore(track)->keyframes[keyIndex];
    TrackPath_Push(keyframe);
    const Matrix saved = GR_GetMatrix(2);
    Matrix identity;
    Matrix_SetIdentity(&identity);
    GR_SetMatrix(2, identity);
    keyframe->channels.ForEachLive([&](KeyChannelMap::Entry& entry) {
        if (entry.value == nullptr) return;
        TrackPath_Push(entry.value);
        const SequenceTrackInstance* driven = context.instance->trackInstances.FindCurrent();
        if (driven != nullptr && SequenceWorld_InstanceDrawable(driven->instanceId))
            SequenceWorld_DrawInstance(driven->instanceId);
        TrackPath_Pop();
    });
    GR_SetMatrix(2, saved);
    TrackPath_Pop();
}

void DrawNested(DrawContext& context, CSequenceBaseTrack* track, TrackEvalNode* node, const CSequence* outer,
    float head, float previousHead, int32_t depth)
{
    const int32_t keyIndex = KeyIndexAt(track, head, outer->length);
    if (keyIndex < 0) return;
    Keyframe* keyframe = Track_GetRootKeyframeStore(track)->keyframes[keyIndex];
    CTrackKeyBase* first = Keyframe_FirstKey(keyframe);
    const CSequenceTrackKey* key = first != nullptr ? first->As<CSequenceTrackKey>() : nullptr;
    CSequence* nested = key != nullptr ? CSequenceManager::GetSequence(key->sequence) : nullptr;
    if (nested == nullptr) return;
    const float span = SequenceKey_Span(track, keyIndex, outer->length);
    const float whole = std::trunc(head);
    if (!(whole >= keyframe->frame && whole < keyframe->frame + span)) return;
    TrackPath_Push(keyframe);
    TrackPath_Push(first);
    TrackPath_Push(nested);
    float ratio = 1;
    if (outer->playbackSpeed != 0)
        ratio = outer->playbackSpeedType == 0 ? nested->playbackSpeed / outer->playbackSpeed : nested->playbackSpeed;
    if (node->flags & EvalNodeFlag_ImageSpeed) ratio *= node->imageSpeed;
    const float last = keyframe->frame + span - 1;
    float localHead = (std::clamp(head, keyframe->frame, std::max(keyframe->frame, last)) - keyframe->frame) * ratio;
    const float localPrevious =
        (std::clamp(previousHead, keyframe->frame, std::max(keyframe->frame, last)) - keyframe->frame) * ratio;
    float direction = head < previousHead ? -1.0f : 1.0f;
    bool finished = false, wrapped = false;
    Sequence_ApplyLoopMode(nested, localHead, direction, finished, wrapped);
    WalkTracks(context, node->firstChild, localHead, localPrevious, direction, nested->firstTrack, nested, depth + 1);
    TrackPath_Pop();
    TrackPath_Pop();
    TrackPath_Pop();
}

void MaskStates()
{
    RenderStates.SetRenderState(RenderState_AlphaTest, 1);
    RenderStates.SetRenderState(RenderState_AlphaRef, 0);
    RenderStates.SetRenderState(RenderState_AlphaFunc, Compare_Greater);
    RenderStates.SetRenderState(RenderState_ColourWriteMask, 0);
    RenderStates.SetRenderState(RenderState_DepthWrite, 0);
}

// Draws the mask's children into the stencil, the subject where the stencil says, and the mask
// again to take the stencil back to what it was.
void DrawClipMask(DrawContext& context, CSequenceBaseTrack* track, TrackEvalNode* node, const CSequence* sequence,
    float head, float previousHead, float direction, int32_t depth)
{
    CSequenceBaseTrack* mask = nullptr;
    CSequenceBaseTrack* subject = nullptr;
    TrackEvalNode* maskNode = nullptr;
    TrackEvalNode* subjectNode = nullptr;
    TrackEvalNode* child = node->firstChild;
    for (CSequenceBaseTrack* t = track->firstChild; t != nullptr; t = t->next) {
        if (!HasNode(t)) continue;
        if (t->type == TrackType_ClipMaskMask) mask = t, maskNode = child;
        if (t->type == TrackType_ClipMaskSubject) subject = t, subjectNode = child;
        if (child != nullptr) child = child->nextSibling;
    }
    if (mask == nullptr || subject == nullptr || maskNode == nullptr || subjectNode == nullptr) return;
    const auto drawMask = [&] {
        TrackPath_Push(mask);
        WalkTracks(context, maskNode->firstChild, head, previousHead, direction, mask->firstChild, sequence, depth + 1);
        TrackPath_Pop();
    };
    if (SequenceClipMaskDepth == 0) RenderStates.PushState();
    MaskStates();
    RenderStates.SetRenderState(RenderState_StencilEnable, 1);
    RenderStates.SetRenderState(RenderState_StencilFunc, Compare_Equal);
    RenderStates.SetRenderState(RenderState_StencilRef, SequenceClipMaskDepth);
    RenderStates.SetRenderState(RenderState_StencilPass, StencilOp_Increment);
    ++SequenceClipMaskDepth;
    drawMask();
    --SequenceClipMaskDepth;
    if (SequenceClipMaskDepth == 0) {
        for (const int state : {RenderState_ColourWriteMask, RenderState_DepthWrite, RenderState_AlphaTest,
                 RenderState_AlphaRef, RenderState_AlphaFunc})
            RenderStates.SetRenderState(state, RenderStates.PeekPrevState(state));
    }
    RenderStates.SetRenderState(RenderState_StencilRef, SequenceClipMaskDepth + 1);
    RenderStates.SetRenderState(RenderState_StencilPass, StencilOp_Keep);
    TrackPath_Push(subject);
    WalkTracks(context, subjectNode->firstChild, head, previousHead, direction, subject->firstChild, sequence, depth + 1);
    TrackPath_Pop();
    RenderStates.SetRenderState(RenderState_StencilPass, StencilOp_Decrement);
    MaskStates();
    ++SequenceClipMaskDepth;
    drawMask();
    --SequenceClipMaskDepth;
    if (SequenceClipMaskDepth == 0) RenderStates.PopState();
}

void WalkTracks(DrawContext& context, TrackEvalNode* node, float head, float previousHead, float direction,
    CSequenceBaseTrack* tracks, const CSequence* sequence, int32_t depth)
{
    if (depth > SequenceNestingLimit) {
        Sequence_ReportNesting(context.instance);
        return;
    }
    for (CSequenceBaseTrack* track = tracks; track != nullptr; track = track->next) {
        if (!HasNode(track)) continue;
        TrackEvalNode* current = node;
        if (node != nullptr) node = node->nextSibling;
        if (!Track_IsVisible(track) || track->type == TrackType_ClipMaskMask || track->type == TrackType_ClipMaskSubject)
            continue;
        TrackPath_Push(track);
        const Matrix saved = GR_GetMatrix(2);
        if (current != nullptr) {
            Matrix world;
            Matrix_Multiply(&world, &current->localMatrix, &saved);
            GR_SetMatrix(2, world);
            switch (track->type) {
            case TrackType_Graphic: DrawGraphic(context, track, current, sequence, head, previousHead); break;
            case TrackType_Sequence: DrawNested(context, track, current, sequence, head, previousHead, depth); break;
            case TrackType_ClipMask:
                DrawClipMask(context, track, current, sequence, head, previousHead, direction, depth);
                break;
            case TrackType_Instance: DrawInstances(context, track, sequence, head); break;
            default: break;  // text waits for the text block layout; groups, audio and frames draw nothing
            }
            if (track->firstChild != nullptr && track->type != TrackType_ClipMask && track->type != TrackType_Sequence)
                WalkTracks(context, current->firstChild, head, previousHead, direction, track->firstChild, sequence,
                    depth + 1);
        }
        GR_SetMatrix(2, saved);
        TrackPath_Pop();
    }
}

}  // namespace

int32_t SequenceDraw_WrapFrame(float value, int32_t frames)
{
    if (frames <= 0 || !std::isfinite(value)) return 0;
    const int64_t n = int64_t(std::clamp(double(value), -1e15, 1e15));
    if (n < 0) {
        const int64_t r = (-n) % frames;
        return int32_t(r == 0 ? 0 : frames - r);
    }
    return int32_t(n % frames);
}

void SequenceDraw_Element(SequenceElementView& element)
{
    CSequenceManager::UpdateElement(element, true);
    CSequenceInstance* instance = CSequenceManager::GetInstance(element.instanceId);
    const CSequence* sequence = instance != nullptr ? CSequenceManager::GetSequence(instance->sequenceIndex) : nullptr;
    if (sequence == nullptr) return;
    const Matrix saved = GR_GetMatrix(2);
    // The evaluation's root transform, layer offset included: every drawer then draws in room
    // space, and the offset counts once.
    const Matrix root = Sequence_RootTransform(sequence, element, true);
    Matrix world;
    Matrix_Multiply(&world, &root, &saved);
    GR_SetMatrix(2, world);
    DrawContext context{&element, instance};
    TrackPath_Push(const_cast<CSequence*>(sequence));
    WalkTracks(context, instance->rootNode, instance->headPosition, instance->previousHeadPosition,
        instance->headDirection, sequence->firstTrack, sequence, 0);
    TrackPath_Pop();
    GR_SetMatrix(2, saved);
}
