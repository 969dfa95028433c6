/*
 * Draws one sequence element by walking its tracks in step with the evaluation tree.
 * SequenceDraw_Element refreshes the evaluation, installs the root transform and starts
 * SequenceDraw_Tracks, which multiplies in a node's local matrix, dispatches on the track type and
 * recurses into the children; nested sequences and clip masks enter the same walk again. The world
 * matrix (slot 2), the track path and SequenceClipMaskDepth are shared state, changed for a
 * subtree and put back after it. Tracks and nodes are paired by position alone, so this walk must
 * skip exactly the tracks the evaluation skipped.
 */
#include "sequences/playback/sequence_draw.h"

#include "draw/frame/stencil_clip_stack.h"
#include "draw/shapes/primitives.h"
#include "draw/text/text_draw.h"
#include "draw/text/text_layout.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/state/transforms.h"
#include "sequences/model/eval_node.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_evaluation.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_value.h"
#include "sequences/playback/sequence_world.h"
#include "sprites/table/nine_slice.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// Raised by walkAtNextLevel around either half of a clip mask, and read as the stencil level a
// newly met clip mask starts from.
int32_t SequenceClipMaskDepth = 0;

namespace {

// Direct3D 11's numbering of comparisons and stencil operations, which the device maps.
constexpr int32_t Compare_Equal = 3;
constexpr int32_t Compare_LessEqual = 4;
constexpr int32_t Compare_Greater = 5;
constexpr int32_t StencilOp_Keep = 1;
constexpr int32_t StencilOp_Zero = 2;
constexpr int32_t StencilOp_Replace = 3;
constexpr int32_t StencilOp_Increment = 7;
constexpr int32_t StencilOp_Decrement = 8;

// What stays the same through the whole walk, nested sequences included: the element supplies
// blend and alpha, the instance supplies the driven instances and is named when nesting goes too
// deep.
struct DrawContext {
    SequenceElementView* element;
    CSequenceInstance* instance;
};

// Parameter tracks feed values into their parent's node and have no node of their own. The set
// must match IsParameterTrack in the evaluation, or the tracks after a mismatch would draw with
// their neighbours' nodes.
bool IsDrawnParameterTrack(const CSequenceBaseTrack* track)
{
    return track->type == TrackType_Real || track->type == TrackType_Colour || track->type == TrackType_Bool ||
           track->type == TrackType_String;
}

// Whether the walk gives the track a node: the evaluation made one for every track it did not skip.
bool HasNode(const CSequenceBaseTrack* track) { return !IsDrawnParameterTrack(track) && Track_IsEnabled(track); }

// Declared ahead because nested sequences and clip masks recurse into it.
void SequenceDraw_Tracks(DrawContext& context, TrackEvalNode* node, float head, float previousHead, float direction,
    CSequenceBaseTrack* tracks, const CSequence* sequence, int32_t depth);

// Gives -1 both for a track without a store and for a head no keyframe covers, so a caller that
// has ruled out negatives may use the store unchecked.
int32_t KeyIndexAt(CSequenceBaseTrack* track, float head, float length)
{
    CKeyFrameStore* store = Track_GetRootKeyframeStore(track);
    return store != nullptr ? store->FindKeyframeAt(head, length) : -1;
}

// The clamp comes before the cast because converting an out-of-range double to uint8_t is
// undefined; 300 becomes 255 and 12.9 becomes 12.
uint8_t ClampByte(double value) { return uint8_t(std::clamp(value, 0.0, 255.0)); }

// A colour byte is (multiply + add) times the same byte of blend: multiply 0.5, add 0.25 and a
// blend byte of 200 give 0.75 * 200 = 150. Alpha is formed likewise from the fourth component and
// the element's alpha, but stays a float held to 0..1.
void NodeColour(const TrackEvalNode* node, uint32_t blend, float elementAlpha, uint32_t& colour, float& alpha)
{
    colour = 0;
    for (int32_t i = 0; i < 3; ++i) {
        const double component = double(node->colourMultiply[i]) + node->colourAdd[i];
        colour |= uint32_t(ClampByte(component * double((blend >> (8 * i)) & 0xFF))) << (8 * i);
    }
    alpha = std::clamp((node->colourMultiply[3] + node->colourAdd[3]) * elementAlpha, 0.0f, 1.0f);
}

void NodeColour(const DrawContext& context, const TrackEvalNode* node, uint32_t& colour, float& alpha)
{
    NodeColour(node, context.element->blend, context.element->alpha, colour, alpha);
}

// Turns the time since the keyframe began into a sprite frame, using the sprite's speed relative
// to the outer sequence's. An integrated image speed on the node replaces that time, and an image
// index overrides both. keyIndex must be valid, as the store is indexed unchecked.
int32_t ChooseFrame(CSprite* sprite, const TrackEvalNode* node, const CSequence* outer, CKeyFrameStore* store,
    int32_t keyIndex, float head, float previousHead)
{
    if (sprite->frameCount < 2) return 0;
    const Keyframe& keyframe = *store->keyframes[keyIndex];
    const float span = store->GetKeyframeLength(keyIndex, outer->length);
    // A head outside the keyframe counts as its nearest edge, so local lies between 0 and the
    // span.
    const float local = std::clamp(head, keyframe.frame, keyframe.frame + span) - keyframe.frame;
    const CSequence* own = sprite->sequence;
    double ratio;
    if (own != nullptr) {
        // local counts frames of the outer sequence, and the ratio turns them into frames of the
        // sprite's own: speed 15 inside 60 gives 0.25, so 20 outer frames become 5. An outer speed
        // of 0 gives ratio 0, which holds the sprite at its start.
        ratio = outer->playbackSpeed != 0 ? double(own->playbackSpeed) / outer->playbackSpeed : 0;
        if (own->playbackSpeedType == 1) ratio *= SequenceWorld_GameSpeed();
    } else {
        // A sprite speed of 0 is replaced by 1 before the division, and only a speed of type 0 is
        // divided by the outer speed.
        ratio = sprite->playbackSpeed != 0 ? sprite->playbackSpeed : 1;
        if (sprite->playbackSpeedType == 0 && outer->playbackSpeed != 0) ratio /= outer->playbackSpeed;
    }
    float f = float(ratio * local);
    // The integral sums an image speed that varies along the key, which a single ratio times local
    // could not. A negative value means there is no integral, and the plain elapsed time stands.
    if ((node->flags & EvalNodeFlag_ImageSpeed) && node->integratedImageTime >= 0)
        f = float(node->integratedImageTime * ratio);
    // The index is clamped, not wrapped: 9 on a sprite of 4 frames shows frame 3.
    if (node->flags & EvalNodeFlag_ImageIndex)
        return std::clamp(int32_t(node->imageIndex), 0, sprite->frameCount - 1);
    if (own != nullptr) {
        // The sprite sequence's own loop mode adjusts the time before the frame is looked up; if
        // the lookup writes nothing, frame stays 0.
        float ownDirection = previousHead > head ? -1.0f : 1.0f;
        bool finished = false, wrapped = false;
        Sequence_ApplyLoopMode(own, f, ownDirection, finished, wrapped);
        int32_t frame = 0;
        Sequence_SpriteFrameAt(own, f, frame);
        return frame;
    }
    return SequenceDraw_WrapFrame(f, sprite->frameCount);
}

// Resolves the keyframe under head to a sprite and draws it through the current world matrix. No
// keyframe, no graphic key or no sprite of that index means nothing is drawn.
void SequenceDraw_Graphic(DrawContext& context, CSequenceBaseTrack* track, const TrackEvalNode* node,
    const CSequence* sequence, float head, float previousHead)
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
        // The lengths of the matrix's first two rows are the x and y scale, whatever the rotation.
        const float sx = std::hypot(world.m[0], world.m[1]);
        const float sy = std::hypot(world.m[4], world.m[5]);
        if (sx < 0.999f || sx > 1.001f || sy < 0.999f || sy > 1.001f) {
            const Matrix saved = world;
            // Dividing a row by its length takes the scale out, and Draw gets it as an argument
            // instead: a row (2, 0) becomes (1, 0) with sx 2. The origin is multiplied by the same
            // factors, since the matrix no longer scales it. A zero length is left alone to avoid
            // dividing by zero.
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

// Draws the instances driven by the keys of the keyframe under head, through the world module's
// own drawing.
void SequenceDraw_Instances(DrawContext& context, CSequenceBaseTrack* track, const CSequence* sequence, float head)
{
    const int32_t keyIndex = KeyIndexAt(track, head, sequence->length);
    if (keyIndex < 0) return;
    Keyframe* keyframe = Track_GetRootKeyframeStore(track)->keyframes[keyIndex];
    // FindCurrent takes no argument and goes by the track path, so the keyframe and then the key
    // must be pushed before it, in the order TrackEvalNode_EvaluateInstance uses.
    TrackPath_Push(keyframe);
    const Matrix saved = GR_GetMatrix(2);
    // The evaluation has already written the node's world position, angle and scale into the
    // instance, so the track's matrix must not apply to it a second time.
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

// Maps head into the time of the nested sequence whose key lies under it, then walks that
// sequence's tracks beside this node's children, which TrackEvalNode_EvaluateSequence filled.
void SequenceDraw_Sequence(DrawContext& context, CSequenceBaseTrack* track, TrackEvalNode* node, const CSequence* outer,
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
    // Activity goes by whole frames, as in ActiveNestedKey: for a key at 10 with span 5, head 14.9
    // counts as 14 and passes, 15 does not.
    const float whole = std::trunc(head);
    if (!(whole >= keyframe->frame && whole < keyframe->frame + span)) return;
    // Keyframe, key, then nested sequence is also the evaluation's order, so lookups by path
    // further down find the same entries. The three pops at the end balance these pushes.
    TrackPath_Push(keyframe);
    TrackPath_Push(first);
    TrackPath_Push(nested);
    // The number of nested frames that pass in one outer frame: speed 30 inside 60 gives 0.5. It
    // stays 1 for an outer speed of 0, and an outer speed type other than 0 takes the nested speed
    // undivided.
    float ratio = 1;
    if (outer->playbackSpeed != 0)
        ratio = outer->playbackSpeedType == 0 ? nested->playbackSpeed / outer->playbackSpeed : nested->playbackSpeed;
    if (node->flags & EvalNodeFlag_ImageSpeed) ratio *= node->imageSpeed;
    // Time stops at the key's last whole frame: for a key at 10 with span 5 that is 14, so the
    // local time is at most 4 * ratio. The std::max below keeps the bounds in order for spans
    // under 1, since std::clamp requires low <= high.
    const float last = keyframe->frame + span - 1;
    float localHead = (std::clamp(head, keyframe->frame, std::max(keyframe->frame, last)) - keyframe->frame) * ratio;
    const float localPrevious =
        (std::clamp(previousHead, keyframe->frame, std::max(keyframe->frame, last)) - keyframe->frame) * ratio;
    float direction = head < previousHead ? -1.0f : 1.0f;
    bool finished = false, wrapped = false;
    Sequence_ApplyLoopMode(nested, localHead, direction, finished, wrapped);
    SequenceDraw_Tracks(
        context, node->firstChild, localHead, localPrevious, direction, nested->firstTrack, nested, depth + 1);
    TrackPath_Pop();
    TrackPath_Pop();
    TrackPath_Pop();
}

// The mask may only touch the stencil, so colour and depth writes are off. The alpha test drops
// fully transparent pixels; without it a sprite's whole rectangle would count as mask, not its
// shape.
void MaskStates()
{
    RenderStates.SetRenderState(RenderState_AlphaTest, 1);
    RenderStates.SetRenderState(RenderState_AlphaRef, 0);
    RenderStates.SetRenderState(RenderState_AlphaFunc, Compare_Greater);
    RenderStates.SetRenderState(RenderState_ColourWriteMask, 0);
    RenderStates.SetRenderState(RenderState_DepthWrite, 0);
}

// The states a clip mask changes, as a clip mask inside another's subject (or mask) finds them.
constexpr int ClipMaskStates[] = {RenderState_ColourWriteMask, RenderState_DepthWrite, RenderState_AlphaTest,
    RenderState_AlphaRef, RenderState_AlphaFunc, RenderState_StencilEnable, RenderState_StencilFunc,
    RenderState_StencilRef, RenderState_StencilPass};

// Draws the mask's children into the stencil, the subject where the stencil says, and the mask
// again to take the stencil back to what it was. The stencil counts the masks a pixel lies in: a
// clip mask at nesting level L marks level L + 1 inside its mask, and its subject, nested clip
// masks included, is walked at that level, so nested masks intersect.
void SequenceDraw_ClipMask(DrawContext& context, CSequenceBaseTrack* track, TrackEvalNode* node,
    const CSequence* sequence, float head, float previousHead, float direction, int32_t depth)
{
    CSequenceBaseTrack* mask = nullptr;
    CSequenceBaseTrack* subject = nullptr;
    TrackEvalNode* maskNode = nullptr;
    TrackEvalNode* subjectNode = nullptr;
    TrackEvalNode* child = node->firstChild;
    // child moves on only for tracks that own a node, so t and child stay a pair even with
    // parameter tracks in between. If there are several masks or subjects, the last one wins.
    for (CSequenceBaseTrack* t = track->firstChild; t != nullptr; t = t->next) {
        if (!HasNode(t)) continue;
        if (t->type == TrackType_ClipMaskMask) mask = t, maskNode = child;
        if (t->type == TrackType_ClipMaskSubject) subject = t, subjectNode = child;
        if (child != nullptr) child = child->nextSibling;
    }
    if (mask == nullptr || subject == nullptr || maskNode == nullptr || subjectNode == nullptr) return;
    // The half is pushed here because SequenceDraw_Tracks passes over mask and subject tracks,
    // while the evaluation has them on its path.
    const auto walkAtNextLevel = [&](CSequenceBaseTrack* half, TrackEvalNode* halfNode) {
        TrackPath_Push(half);
        ++SequenceClipMaskDepth;
        SequenceDraw_Tracks(
            context, halfNode->firstChild, head, previousHead, direction, half->firstChild, sequence, depth + 1);
        --SequenceClipMaskDepth;
        TrackPath_Pop();
    };
    // Pixels are drawn only where the stencil equals reference, and pass says what becomes of the
    // stencil value there.
    const auto stencil = [](int32_t reference, int32_t pass) {
        RenderStates.SetRenderState(RenderState_StencilEnable, 1);
        RenderStates.SetRenderState(RenderState_StencilFunc, Compare_Equal);
        RenderStates.SetRenderState(RenderState_StencilRef, reference);
        RenderStates.SetRenderState(RenderState_StencilPass, pass);
    };
    const int32_t level = SequenceClipMaskDepth;
    int32_t found[std::size(ClipMaskStates)];
    // The states must be read before MaskStates changes them. The outermost mask restores through
    // the state stack, a nested one from this array.
    for (size_t i = 0; i < std::size(ClipMaskStates); ++i) found[i] = RenderStates.GetRenderState(ClipMaskStates[i]);
    if (level == 0) RenderStates.PushState();

    MaskStates();
    // At level 0 this turns 0 into 1 inside the mask, the subject draws where it finds 1, and the
    // last pass turns 1 back into 0. Overlapping sprites in the mask raise a pixel once only:
    // after the first it holds level + 1 and fails the equality test.
    stencil(level, StencilOp_Increment);
    walkAtNextLevel(mask, maskNode);

    // The subject draws as the states were found, where the stencil holds this level's mark.
    for (size_t i = 0; i < 5; ++i) RenderStates.SetRenderState(ClipMaskStates[i], found[i]);
    // The loop above restores the first five entries of ClipMaskStates, the colour, depth and
    // alpha ones; the stencil entries stay under this mask's control. The order of that array
    // therefore matters.
    stencil(level + 1, StencilOp_Keep);
    walkAtNextLevel(subject, subjectNode);

    MaskStates();
    // Undoes the marks by drawing the mask again, so it has to cover the same pixels as in the
    // first pass; the mask's nodes must not change in between.
    stencil(level + 1, StencilOp_Decrement);
    walkAtNextLevel(mask, maskNode);

    if (level == 0) {
        RenderStates.PopState();
    } else {
        for (size_t i = 0; i < std::size(ClipMaskStates); ++i) RenderStates.SetRenderState(ClipMaskStates[i], found[i]);
    }
}

// Finds the text key under head and passes on the element's blend and alpha, so that
// SequenceDraw_Text needs neither track nor context.
void DrawText(DrawContext& context, CSequenceBaseTrack* track, const TrackEvalNode* node, const CSequence* sequence,
    float head)
{
    const int32_t keyIndex = KeyIndexAt(track, head, sequence->length);
    if (keyIndex < 0) return;
    CTrackKeyBase* first = Keyframe_FirstKey(Track_GetRootKeyframeStore(track)->keyframes[keyIndex]);
    const CTextTrackKey* key = first != nullptr ? first->As<CTextTrackKey>() : nullptr;
    if (key != nullptr) SequenceDraw_Text(*key, *node, context.element->blend, context.element->alpha);
}

// Walks one list of siblings beside the node list that starts at node, depth first, so later
// siblings are drawn after earlier ones. The nodes may be missing or run out early; a track
// without one draws nothing.
void SequenceDraw_Tracks(DrawContext& context, TrackEvalNode* node, float head, float previousHead, float direction,
    CSequenceBaseTrack* tracks, const CSequence* sequence, int32_t depth)
{
    // The limit also ends the recursion when sequences nest one another in a circle.
    if (depth > SequenceNestingLimit) {
        Sequence_ReportNesting(context.instance);
        return;
    }
    for (CSequenceBaseTrack* track = tracks; track != nullptr; track = track->next) {
        if (!HasNode(track)) continue;
        // The node is taken and stepped past before the visibility test, because an invisible
        // track still has a node. Stepping later would hand that node to the next track.
        TrackEvalNode* current = node;
        if (node != nullptr) node = node->nextSibling;
        if (!Track_IsVisible(track) || track->type == TrackType_ClipMaskMask || track->type == TrackType_ClipMaskSubject)
            continue;
        TrackPath_Push(track);
        const Matrix saved = GR_GetMatrix(2);
        if (current != nullptr) {
            Matrix world;
            // The local matrix stands on the left, so a point passes through it first and through
            // the parent's transform after.
            Matrix_Multiply(&world, &current->localMatrix, &saved);
            GR_SetMatrix(2, world);
            switch (track->type) {
            case TrackType_Graphic: SequenceDraw_Graphic(context, track, current, sequence, head, previousHead); break;
            case TrackType_Sequence:
                SequenceDraw_Sequence(context, track, current, sequence, head, previousHead, depth);
                break;
            case TrackType_ClipMask:
                SequenceDraw_ClipMask(context, track, current, sequence, head, previousHead, direction, depth);
                break;
            case TrackType_Instance: SequenceDraw_Instances(context, track, sequence, head); break;
            case TrackType_Text: DrawText(context, track, current, sequence, head); break;
            default: break;  // groups, audio and sprite frames draw nothing themselves
            }
            // A clip mask has walked its halves itself, and the child nodes of a sequence track
            // belong to the nested sequence's tracks, so neither may recurse here.
            if (track->firstChild != nullptr && track->type != TrackType_ClipMask && track->type != TrackType_Sequence)
                SequenceDraw_Tracks(context, current->firstChild, head, previousHead, direction, track->firstChild,
                    sequence, depth + 1);
        }
        GR_SetMatrix(2, saved);
        TrackPath_Pop();
    }
}

// If the alpha test was already on in the saved states, its reference and function are left as
// they are. Otherwise it is switched on here, dropping fully transparent pixels.
void AlphaTestForMask(const StencilClipStack& clips)
{
    if (clips.Saved(RenderState_AlphaTest) != 0) return;
    RenderStates.SetRenderState(RenderState_AlphaTest, 1);
    RenderStates.SetRenderState(RenderState_AlphaRef, 0);
    RenderStates.SetRenderState(RenderState_AlphaFunc, Compare_Greater);
}

// Cuts the laid-out text to its frame: the frame rectangle marks the stencil, the text draws where
// it is marked, and the rectangle drawn again clears the mark.
void DrawClippedText(const TStringList& lines, float frameWidth, float frameHeight, float charSpacing)
{
    StencilClipStack& clips = GR_StencilClips;
    StencilClipRecord record;
    record.Set(RenderState_StencilEnable, 1);
    // Size is read before the push, so the outermost clip gets reference 1, which fits the test
    // for Size() == 1 after the push.
    record.Set(RenderState_StencilRef, clips.Size() + 1);
    // Direct3D compares reference against stencil in that order, so Greater passes where the
    // stencil is still below this level, and Replace then writes the level.
    record.Set(RenderState_StencilFunc, Compare_Greater);
    record.Set(RenderState_StencilPass, StencilOp_Replace);
    record.Set(RenderState_ColourWriteMask, 0);
    record.Set(RenderState_DepthWrite, 0);
    clips.Push(record);
    AlphaTestForMask(clips);
    GR_Draw_Rectangle(0, 0, frameWidth, frameHeight, false);

    const bool outermost = clips.Size() == 1;
    RenderStates.SetRenderState(RenderState_StencilPass, StencilOp_Increment);
    RenderStates.SetRenderState(RenderState_StencilFunc, outermost ? Compare_LessEqual : Compare_Equal);
    RenderStates.SetRenderState(
        RenderState_ColourWriteMask, outermost ? clips.Saved(RenderState_ColourWriteMask) : 0);
    RenderStates.SetRenderState(RenderState_DepthWrite, outermost ? clips.Saved(RenderState_DepthWrite) : 0);
    // AlphaTestForMask switched the test on only if it had been off, so only then do the saved
    // values have to come back for the text.
    if (clips.Saved(RenderState_AlphaTest) == 0) {
        RenderStates.SetRenderState(RenderState_AlphaTest, 0);
        RenderStates.SetRenderState(RenderState_AlphaRef, clips.Saved(RenderState_AlphaRef));
        RenderStates.SetRenderState(RenderState_AlphaFunc, clips.Saved(RenderState_AlphaFunc));
    }
    GR_Text_DrawLayout(0, 0, lines, charSpacing);

    AlphaTestForMask(clips);
    RenderStates.SetRenderState(RenderState_StencilPass, StencilOp_Zero);
    RenderStates.SetRenderState(RenderState_StencilFunc, Compare_Equal);
    RenderStates.SetRenderState(RenderState_ColourWriteMask, 0);
    RenderStates.SetRenderState(RenderState_DepthWrite, 0);
    GR_Draw_Rectangle(0, 0, frameWidth, frameHeight, false);
    clips.Pop();
}

}  // namespace

// Font, colour and alpha are global drawing state, so they are saved first and put back at the
// end; an empty text returns before touching them.
void SequenceDraw_Text(const CTextTrackKey& key, const TrackEvalNode& node, uint32_t blend, float elementAlpha)
{
    if (key.text == nullptr || key.text[0] == 0) return;
    const int32_t savedFont = GR_Text_GetFont();
    const uint32_t savedColour = GR_Draw_GetColor();
    const float savedAlpha = GR_Draw_GetAlpha();
    GR_Text_SetFont(key.fontIndex);
    uint32_t colour;
    float alpha;
    NodeColour(&node, blend, elementAlpha, colour, alpha);
    GR_Draw_SetColor(int32_t(colour));
    GR_Draw_SetAlpha(alpha);
    // parametersSet holds one bit for a parameter id. A spacing whose bit is clear counts as 0
    // below, whatever the node's field holds.
    const auto set = [&](int32_t parameter) { return (node.parametersSet & (1u << parameter)) != 0; };
    const bool framed = set(SequenceParameter_FrameSize);
    // Without a frame both sizes go to the layout as -1, and the clipped path is ruled out.
    const float frameWidth = framed ? node.frameSizeX : -1.0f;
    const float frameHeight = framed ? node.frameSizeY : -1.0f;
    const float charSpacing = set(SequenceParameter_CharacterSpacing) ? node.characterSpacing : 0.0f;
    const float lineSpacing = set(SequenceParameter_LineSpacing) ? node.lineSpacing : 0.0f;
    const float paragraphSpacing = set(SequenceParameter_ParagraphSpacing) ? node.paragraphSpacing : 0.0f;
    {
        // The inner scope closes the debug marker before the text state is put back.
        FrameMarkerScope marker("Text", 0xFFFF00);
        TStringList lines;
        float width = 0, height = 0;
        GR_Text_LayoutBlock(key.text, lines, int32_t(frameWidth), int32_t(frameHeight), key.alignment, key.wrap != 0,
            charSpacing, lineSpacing, paragraphSpacing, &width, &height);
        // Without a frame there is nothing to cut to: the text shows whole.
        if (framed && key.wrap != 0 && (width > frameWidth + 2 || height > frameHeight + 2))
            DrawClippedText(lines, frameWidth, frameHeight, charSpacing);
        else
            GR_Text_DrawLayout(0, 0, lines, charSpacing);
    }
    GR_Text_SetFont(savedFont);
    GR_Draw_SetColor(int32_t(savedColour));
    GR_Draw_SetAlpha(savedAlpha);
}

// Truncates toward zero and then wraps: with 4 frames, 5.9 gives 1, -1 gives 3, and both -4 and
// -0.5 give 0. NaN, infinity and a frame count of 0 or less also give 0.
int32_t SequenceDraw_WrapFrame(float value, int32_t frames)
{
    if (frames <= 0 || !std::isfinite(value)) return 0;
    // Casting a double beyond int64_t is undefined, hence the clamp; 1e15 fits easily and is still
    // an exact whole number in a double.
    const int64_t n = int64_t(std::clamp(double(value), -1e15, 1e15));
    // In C++ the remainder takes the sign of the dividend, so negatives are worked out on -n and
    // counted back from frames.
    if (n < 0) {
        const int64_t r = (-n) % frames;
        return int32_t(r == 0 ? 0 : frames - r);
    }
    return int32_t(n % frames);
}

void SequenceDraw_Element(SequenceElementView& element)
{
    // The update comes first because the walk below reads the node tree and head positions from
    // the instance.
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
    // The sequence is the first path entry, above its tracks, just as a nested sequence is pushed
    // before its own.
    TrackPath_Push(const_cast<CSequence*>(sequence));
    SequenceDraw_Tracks(context, instance->rootNode, instance->headPosition, instance->previousHeadPosition,
        instance->headDirection, sequence->firstTrack, sequence, 0);
    TrackPath_Pop();
    GR_SetMatrix(2, saved);
}
