// The script properties of evaluation nodes. Writes leave marks in the node's flags and
// parameters-set word so that the next evaluation keeps the script's value.
#include "core/arrays/array_results.h"
#include "core/arrays/array_value.h"
#include "core/errors/script_error.h"
#include "core/values/value_conversion.h"
#include "sequences/model/eval_node.h"
#include "sequences/model/script_classes.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/properties/property_support.h"

#include <iterator>
#include <vector>

namespace {

// The cast is unchecked, so these accessors may only run with an evaluation node as self.
TrackEvalNode* NodeOf(KWObjectBase* self) { return static_cast<TrackEvalNode*>(self); }

// Turns a parameter number into its bit in the parametersSet word; number 10, for example, gives
// 0x400. The number must stay within 0 .. 31, because a shift by 32 or more is undefined.
constexpr uint32_t NodeBit(int32_t parameter) { return 1u << parameter; }
// Both forms of a matrix write set these three bits together: 0x100, 0x4000 and 0x8000 make
// 0xC100.
constexpr uint32_t MatrixMark = NodeBit(8) | NodeBit(14) | NodeBit(15);

// A node without a track matches no type, so callers need no null check of their own before
// asking.
bool TrackIs(const TrackEvalNode* node, int32_t type) { return node->track != nullptr && node->track->type == type; }

// The field is a template argument, so one body serves many table rows. A getter receives the
// index in args[0], a setter in args[1] behind the value; mixing them up would take the written
// value for an index.
template <float TrackEvalNode::*Field>
RValue* GetNodeFloat(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, NodeOf(self)->*Field);
}

// A transform part: the matrix follows, and an origin leaves its flag.
template <float TrackEvalNode::*Field, uint8_t Flag>
RValue* SetTransform(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    TrackEvalNode* node = NodeOf(self);
    node->*Field = Property_Float(args[0]);
    // A Flag of 0 leaves the flags as they are; in the table only the xorigin and yorigin rows
    // pass another one here.
    node->flags |= Flag;
    // Has to come after the store, so that the matrix is rebuilt with the new value in place.
    node->RebuildMatrix();
    return result;
}

// Works like SetTransform without the rebuild, for fields whose write leaves the matrix alone.
template <float TrackEvalNode::*Field, uint8_t Flag>
RValue* SetNodeFloat(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    NodeOf(self)->*Field = Property_Float(args[0]);
    NodeOf(self)->flags |= Flag;
    return result;
}

// The text-track values: only a text track's node takes them.
template <float TrackEvalNode::*Field, int32_t Parameter>
RValue* GetTextValue(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    // The index is refused before the track is looked at, so an indexed read is an error whatever
    // the node shows, while a plain read on a node of another type quietly gives -1.
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, TrackIs(NodeOf(self), TrackType_Text) ? NodeOf(self)->*Field : -1);
}

template <float TrackEvalNode::*Field, int32_t Parameter>
RValue* SetTextValue(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    // On a node of another type, or one without a track, the write is dropped without an error.
    if (Property_RefuseIndex(args[1]) || !TrackIs(NodeOf(self), TrackType_Text)) return result;
    NodeOf(self)->*Field = Property_Float(args[0]);
    // frameSizeX and frameSizeY both pass 20, so writing either one marks the pair.
    NodeOf(self)->parametersSet |= NodeBit(Parameter);
    return result;
}

// A plain read builds a new array of sixteen copied numbers, so changing that array in a script
// does not reach the node until it is assigned back through SetMatrix. An indexed read gives one
// number and builds no array.
RValue* GetMatrix(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    const float* m = NodeOf(self)->localMatrix.m;
    const int32_t index = PropertyIndex(args[0]);
    // The no-index value has to be tested before the range, or a plain read would be taken for an
    // element access. The other indexed accessors keep the same order.
    if (index == ArrayIndex_None) {
        Property_NewArray(result);
        for (int32_t i = 0; i < 16; ++i) {
            const RValue element = RValue_Real(m[i]);
            Array_PushValue(result->array, &element);
        }
        return result;
    }
    if (index < 0 || index > 15) {
        ScriptError("trying to access index %d from an array with 16 elements", index);
        return result;
    }
    return Property_AnswerReal(result, m[index]);
}

// Takes one element when an index came with the write, or else a whole array of exactly sixteen
// numbers. Both forms write localMatrix directly, without RebuildMatrix, and both set the marks.
RValue* SetMatrix(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    TrackEvalNode* node = NodeOf(self);
    const int32_t index = PropertyIndex(args[1]);
    if (index != ArrayIndex_None) {
        if (index < 0 || index > 15) {
            ScriptError("Trying to access index %d from an array with 16 elements", index);
            return result;
        }
        node->localMatrix.m[index] = Property_Float(args[0]);
        node->parametersSet |= MatrixMark;
        return result;
    }
    int32_t count = 0;
    bool storageMissing = false;
    const RValue* elements = Property_Elements(args[0], count, storageMissing);
    // Null stands for a value that is no array or an array without its storage. An empty array
    // comes back non-null and fails on the count instead. The test precedes the first copy, so a
    // refused array leaves the matrix and the marks unchanged.
    if (elements == nullptr || count != 16) {
        ScriptError("Invalid array passed to matrix property");
        return result;
    }
    for (int32_t i = 0; i < 16; ++i) node->localMatrix.m[i] = Property_Float(&elements[i]);
    node->parametersSet |= MatrixMark;
    return result;
}

// Scripts see colours as [a, r, g, b]; the node keeps r, g, b, a.
constexpr int32_t ComponentOf[] = {3, 0, 1, 2};

// Reads go through ComponentOf to turn script order into stored order: script index 0 reads
// component 3, alpha, and script index 1 reads component 0, red. As with the matrix, a plain read
// gives a new array of copies.
template <float (TrackEvalNode::*Colour)[4]>
RValue* GetNodeColour(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    const float* colour = NodeOf(self)->*Colour;
    const int32_t index = PropertyIndex(args[0]);
    if (index == ArrayIndex_None) {
        Property_NewArray(result);
        for (int32_t i = 0; i < 4; ++i) {
            const RValue element = RValue_Real(colour[ComponentOf[i]]);
            Array_PushValue(result->array, &element);
        }
        return result;
    }
    if (index < 0 || index > 3) {
        ScriptError("trying to access index %d from an array with 4 elements", index);
        return result;
    }
    return Property_AnswerReal(result, colour[ComponentOf[index]]);
}

// Accepts three forms: one component by index, an array of four, or a single packed number. Each
// one maps script order to stored order through ComponentOf. Parameter is 10 for the multiply
// colour and 9 for the add colour, and it selects both the mark and the name in the error text.
template <float (TrackEvalNode::*Colour)[4], int32_t Parameter>
RValue* SetNodeColour(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    TrackEvalNode* node = NodeOf(self);
    float* colour = node->*Colour;
    const int32_t index = PropertyIndex(args[1]);
    if (index != ArrayIndex_None) {
        if (index < 0 || index > 3) {
            ScriptError("Trying to access index %d from an array with 4 elements", index);
            return result;
        }
        colour[ComponentOf[index]] = Property_Float(args[0]);
        return result;
    }
    if (RValueKind(args[0]) == ValueKind_Array) {
        int32_t count = 0;
        bool storageMissing = false;
        const RValue* elements = Property_Elements(args[0], count, storageMissing);
        // Checked before the first component is stored, so an array of the wrong length changes
        // nothing.
        if (elements == nullptr || count != 4) {
            // Comparing with 10 is enough because the table passes only 10 and 9; another colour
            // parameter would need its own name here. The text uses this spelling for the colour
            // aliases too.
            ScriptError("Invalid array passed to %s property", Parameter == 10 ? "colorMultiply" : "colorAdd");
            return result;
        }
        for (int32_t i = 0; i < 4; ++i) colour[ComponentOf[i]] = Property_Float(&elements[i]);
    } else {
        // A number holds alpha in bits 24-31 and red in bits 16-23.
        const uint32_t packed = SequenceColour_FromNumber(RValueToReal(args[0]));
        // The shifts stand in script order, a, r, g, b, so that ComponentOf serves here as well.
        // 0x80FF4000 gives alpha 128/255, about 0.5, in component 3, red 1 in component 0, green
        // 64/255, about 0.25, in component 1 and blue 0 in component 2.
        constexpr int32_t shifts[] = {24, 16, 8, 0};
        for (int32_t i = 0; i < 4; ++i) colour[ComponentOf[i]] = float((packed >> shifts[i]) & 0xFFu) / 255.0f;
    }
    // The array and the packed number both arrive here; the bit is 0x400 for multiply and 0x200
    // for add.
    node->parametersSet |= NodeBit(Parameter);
    return result;
}

// A value of the element the node shows: `missing` unless the track is of that type.
template <int32_t TrackEvalNode::*Field, int32_t Type, int32_t Missing>
RValue* GetElement(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    // Missing is -4 for instanceID and -1 for the other rows, so a script comparing against "none"
    // has to use the value of that property.
    return Property_AnswerReal(result, TrackIs(NodeOf(self), Type) ? NodeOf(self)->*Field : Missing);
}

RValue* GetNodeSequence(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    TrackEvalNode* node = NodeOf(self);
    // Both conditions are needed: a sequence track's node may still hold no sequence, and a null
    // must not be wrapped as an object.
    if (!TrackIs(node, TrackType_Sequence) || node->sequence == nullptr) return Property_AnswerReal(result, -1);
    return Property_AnswerObject(result, node->sequence);
}

RValue* GetTrack(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    CSequenceBaseTrack* track = NodeOf(self)->track;
    // The answer is the track object itself, not a copy, so script changes to it act on the track
    // in use.
    return track != nullptr ? Property_AnswerObject(result, track) : Property_AnswerReal(result, -1);
}

RValue* GetParent(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    TrackEvalNode* parent = NodeOf(self)->parent;
    return parent != nullptr ? Property_AnswerObject(result, parent) : Property_AnswerReal(result, -1);
}

// The children are gathered from the sibling links on each read, because the range test and its
// message need their count. A script that reads by index in a loop therefore walks the whole list
// every time; reading the array once is cheaper.
RValue* GetNodeActiveTracks(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    std::vector<TrackEvalNode*> children;
    for (TrackEvalNode* child = NodeOf(self)->firstChild; child != nullptr; child = child->nextSibling)
        children.push_back(child);
    const int32_t index = PropertyIndex(args[0]);
    if (index == ArrayIndex_None)
        return Property_AnswerObjects(result, int32_t(children.size()), [&](int32_t i) { return children[size_t(i)]; });
    // With no children every index is refused, 0 included, since 0 >= 0.
    if (index < 0 || index >= int32_t(children.size())) {
        ScriptError("trying to access index %d from an array with %d elements", index, int32_t(children.size()));
        return result;
    }
    return Property_AnswerObject(result, children[size_t(index)]);
}

using N = TrackEvalNode;

// Ties each script name to a getter and a setter; rows with a null setter supply no way to write.
// The color and colour spellings share field and parameter, so a change to one row belongs in its
// twin too. The numbers in the text and colour rows become bits of parametersSet, and getter and
// setter of a row must name the same field.
const NativeAccessorEntry NodeAccessors[] = {
    {"posx", GetNodeFloat<&N::positionX>, SetTransform<&N::positionX, 0>},
    {"posy", GetNodeFloat<&N::positionY>, SetTransform<&N::positionY, 0>},
    {"rotation", GetNodeFloat<&N::rotation>, SetTransform<&N::rotation, 0>},
    {"scalex", GetNodeFloat<&N::scaleX>, SetTransform<&N::scaleX, 0>},
    {"scaley", GetNodeFloat<&N::scaleY>, SetTransform<&N::scaleY, 0>},
    {"xorigin", GetNodeFloat<&N::originX>, SetTransform<&N::originX, EvalNodeFlag_OriginX>},
    {"yorigin", GetNodeFloat<&N::originY>, SetTransform<&N::originY, EvalNodeFlag_OriginY>},
    {"gain", GetNodeFloat<&N::gain>, SetNodeFloat<&N::gain, 0>},
    {"pitch", GetNodeFloat<&N::pitch>, SetNodeFloat<&N::pitch, 0>},
    {"falloff", GetNodeFloat<&N::falloff>, SetNodeFloat<&N::falloff, 0>},
    {"imageindex", GetNodeFloat<&N::imageIndex>, SetNodeFloat<&N::imageIndex, EvalNodeFlag_ImageIndex>},
    {"imagespeed", GetNodeFloat<&N::imageSpeed>, SetNodeFloat<&N::imageSpeed, EvalNodeFlag_ImageSpeed>},
    {"matrix", GetMatrix, SetMatrix},
    {"colormultiply", GetNodeColour<&N::colourMultiply>, SetNodeColour<&N::colourMultiply, 10>},
    {"colourmultiply", GetNodeColour<&N::colourMultiply>, SetNodeColour<&N::colourMultiply, 10>},
    {"coloradd", GetNodeColour<&N::colourAdd>, SetNodeColour<&N::colourAdd, 9>},
    {"colouradd", GetNodeColour<&N::colourAdd>, SetNodeColour<&N::colourAdd, 9>},
    {"spriteIndex", GetElement<&N::spriteIndex, TrackType_Graphic, -1>, nullptr},
    {"emitterIndex", GetElement<&N::emitterId, TrackType_Audio, -1>, nullptr},
    {"soundIndex", GetElement<&N::voiceId, TrackType_Audio, -1>, nullptr},
    {"instanceID", GetElement<&N::instanceId, TrackType_Instance, -4>, nullptr},
    {"sequenceID", GetElement<&N::sequenceId, TrackType_Sequence, -1>, nullptr},
    {"sequence", GetNodeSequence, nullptr},
    {"frameSizeX", GetTextValue<&N::frameSizeX, 20>, SetTextValue<&N::frameSizeX, 20>},
    {"frameSizeY", GetTextValue<&N::frameSizeY, 20>, SetTextValue<&N::frameSizeY, 20>},
    {"characterSpacing", GetTextValue<&N::characterSpacing, 21>, SetTextValue<&N::characterSpacing, 21>},
    {"lineSpacing", GetTextValue<&N::lineSpacing, 22>, SetTextValue<&N::lineSpacing, 22>},
    {"paragraphSpacing", GetTextValue<&N::paragraphSpacing, 23>, SetTextValue<&N::paragraphSpacing, 23>},
    {"track", GetTrack, nullptr},
    {"parent", GetParent, nullptr},
    {"activeTracks", GetNodeActiveTracks, nullptr},
};

}  // namespace

// The count is taken from the table itself, so a new row needs no second edit here.
SequenceScriptClass SequenceScriptClass_EvalNode{"SequenceEvalNode", "SequenceEvalNodePrototype", NodeAccessors,
    int32_t(std::size(NodeAccessors)), nullptr};
