// The script properties of the keys of every track type. An accessor called on an object that
// is not a key of its class (a struct whose prototype a script pointed at the class's) changes
// and answers nothing.
#include "core/arrays/array_results.h"
#include "core/arrays/array_value.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/script_classes.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/properties/property_support.h"

#include <iterator>
#include <vector>

namespace {

// Narrows an object to one key class in two steps. The object kind is tested first because the
// cast to CTrackKeyBase is valid only for a key; As then answers null for a key of another class.
// Callers must test the result before using it.
template <typename Key>
Key* KeyOf(KWObjectBase* self)
{
    if (self->objectKind != ObjectKind_TrackKey) return nullptr;
    return static_cast<CTrackKeyBase*>(self)->As<Key>();
}

// The channel lives in the common base, so the object kind is enough and no key class is asked
// for. That lets one getter and one setter serve every table below.
RValue* GetChannel(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0]) || self->objectKind != ObjectKind_TrackKey) return result;
    return Property_AnswerReal(result, static_cast<CTrackKeyBase*>(self)->channel);
}

RValue* SetChannel(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1]) || self->objectKind != ObjectKind_TrackKey) return result;
    static_cast<CTrackKeyBase*>(self)->channel = Property_Int32(args[0]);
    return result;
}

template <typename Key, int32_t Key::*Field>
RValue* GetInt(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    Key* key = KeyOf<Key>(self);
    // The index test stands first, so an index given by the script is refused even when the object
    // is no key of this class. The accessors below that take no index keep the same order.
    if (Property_RefuseIndex(args[0]) || key == nullptr) return result;
    return Property_AnswerReal(result, key->*Field);
}

template <typename Key, int32_t Key::*Field>
RValue* SetInt(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    Key* key = KeyOf<Key>(self);
    if (Property_RefuseIndex(args[1]) || key == nullptr) return result;
    // The number is stored as converted, with no lookup of the asset it may name; compare
    // SetKeySequence, which does look its id up.
    key->*Field = Property_Int32(args[0]);
    return result;
}

template <typename Key, int32_t Key::*Field>
RValue* GetFlag(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    Key* key = KeyOf<Key>(self);
    if (Property_RefuseIndex(args[0]) || key == nullptr) return result;
    // The stored integer is reduced to 0 or 1, so a field holding 5 still reads as 1. The answer
    // is a real, not a value of the bool kind.
    return Property_AnswerReal(result, key->*Field != 0 ? 1 : 0);
}

template <typename Key, int32_t Key::*Field>
RValue* SetFlag(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    Key* key = KeyOf<Key>(self);
    if (Property_RefuseIndex(args[1]) || key == nullptr) return result;
    // The value is first judged by the script's rules of truth and then stored as exactly 1 or 0,
    // unlike SetInt, which would keep the number itself.
    key->*Field = RValueToBool(args[0]) ? 1 : 0;
    return result;
}

template <typename Key, char* Key::*Field>
RValue* GetText(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    Key* key = KeyOf<Key>(self);
    if (Property_RefuseIndex(args[0]) || key == nullptr) return result;
    // Instantiated for the string key's value and the text key's text, which are both plain char
    // pointers.
    return Property_AnswerText(result, key->*Field);
}

template <typename Key, char* Key::*Field>
RValue* SetText(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    Key* key = KeyOf<Key>(self);
    if (Property_RefuseIndex(args[1]) || key == nullptr) return result;
    // The converted text has to last only for this statement. The field is handed over itself, so
    // SequenceText_Set can replace the pointer stored in the key.
    SequenceText_Set(key->*Field, Property_Text(args[0]).c_str());
    return result;
}

// Bits 8 and up of the alignment are the vertical part, bits 0-7 the horizontal.
RValue* GetAlignment(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args, bool vertical)
{
    CTextTrackKey* key = KeyOf<CTextTrackKey>(self);
    if (Property_RefuseIndex(args[0]) || key == nullptr) return result;
    // An alignment of 0x0201 reads as 2 for the vertical part and 1 for the horizontal.
    return Property_AnswerReal(result, vertical ? key->alignment >> 8 : key->alignment & 0xFF);
}

RValue* SetAlignment(KWObjectBase* self, RValue* result, RValue** args, bool vertical)
{
    CTextTrackKey* key = KeyOf<CTextTrackKey>(self);
    if (Property_RefuseIndex(args[1]) || key == nullptr) return result;
    // Cut to one byte so that a large number cannot spill into the other part: 0x102 becomes 2,
    // and -1 becomes 255.
    const int32_t part = Property_Int32(args[0]) & 0xFF;
    // Each write keeps the other part. Starting from 0x0201, writing 3 as the vertical part gives
    // 0x0301, and writing 3 as the horizontal part gives 0x0203.
    key->alignment = vertical ? (part << 8) | (key->alignment & 0xFF) : (key->alignment & ~0xFF) | part;
    return result;
}

// The accessor table stores plain function pointers with a fixed signature, which has no room for
// the `vertical` flag. These four wrappers supply it.
RValue* GetAlignmentV(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args)
{
    return GetAlignment(self, other, result, argc, args, true);
}
RValue* GetAlignmentH(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args)
{
    return GetAlignment(self, other, result, argc, args, false);
}
RValue* SetAlignmentV(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    return SetAlignment(self, result, args, true);
}
RValue* SetAlignmentH(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    return SetAlignment(self, result, args, false);
}

RValue* GetKeySequence(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    CSequenceTrackKey* key = KeyOf<CSequenceTrackKey>(self);
    if (Property_RefuseIndex(args[0]) || key == nullptr) return result;
    CSequence* sequence = CSequenceManager::GetSequence(key->sequence);
    // An id that no longer finds a sequence reads as -1, unlike the sequence property of a running
    // instance, which answers the stored number.
    return sequence != nullptr ? Property_AnswerObject(result, sequence) : Property_AnswerReal(result, -1);
}

RValue* SetKeySequence(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    CSequenceTrackKey* key = KeyOf<CSequenceTrackKey>(self);
    if (Property_RefuseIndex(args[1]) || key == nullptr) return result;
    // A sequence object gives its own index straight away. Everything else, objects of other kinds
    // included, falls through to the conversion to a number and must then be found in the table.
    if (KWObjectBase* sequence = Property_ObjectOfKind(args[0], ObjectKind_Sequence)) {
        key->sequence = static_cast<CSequence*>(sequence)->index;
        return result;
    }
    const int32_t id = Property_Int32(args[0]);
    // Looked up before the store, so a refused id leaves the key with the sequence it had.
    if (CSequenceManager::GetSequence(id) == nullptr) {
        ScriptError("Invalid sequence passed to sequence property of keyframe channel");
        return result;
    }
    key->sequence = id;
    return result;
}

RValue* GetRealValue(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    CRealTrackKey* key = KeyOf<CRealTrackKey>(self);
    if (Property_RefuseIndex(args[0]) || key == nullptr) return result;
    // Answers the plain stored number; a curve set on the key is not evaluated here.
    return Property_AnswerReal(result, key->value);
}

// A written value replaces the key's curve.
RValue* SetRealValue(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    CRealTrackKey* key = KeyOf<CRealTrackKey>(self);
    if (Property_RefuseIndex(args[1]) || key == nullptr) return result;
    key->value = Property_Float(args[0]);
    // The whole KeyCurve goes back to its defaults, so neither a table id nor an embedded curve is
    // left to override the number just written.
    key->curve = KeyCurve{};
    return result;
}

// Alpha, red, green, blue: the byte at each shift.
constexpr int32_t ColourShifts[] = {24, 0, 8, 16};

RValue* GetColour(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    // There is no Property_RefuseIndex here, because a single component may be read by index.
    // Writing is stricter: SetColour takes the whole colour only.
    CColorTrackKey* key = KeyOf<CColorTrackKey>(self);
    if (key == nullptr) return result;
    // Each byte is scaled to the range 0 to 1. For 0xFF804020 the components come out as alpha 1,
    // red about 0.125 (0x20), green about 0.251 (0x40) and blue about 0.502 (0x80).
    const auto component = [&](int32_t i) { return double((key->colour >> ColourShifts[i]) & 0xFFu) / 255.0; };
    const int32_t index = PropertyIndex(args[0]);
    if (index == ArrayIndex_None) {
        Property_NewArray(result);
        for (int32_t i = 0; i < 4; ++i) {
            const RValue element = RValue_Real(component(i));
            Array_PushValue(result->array, &element);
        }
        return result;
    }
    // The four components have the indices 0 to 3, in the order of ColourShifts, so index 0 is
    // alpha and not red.
    if (index < 0 || index > 3) {
        ScriptError("trying to access index %d from an array with 4 elements", index);
        return result;
    }
    return Property_AnswerReal(result, component(index));
}

RValue* SetColour(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    CColorTrackKey* key = KeyOf<CColorTrackKey>(self);
    if (Property_RefuseIndex(args[1]) || key == nullptr) return result;
    // Two forms are accepted: an array of four components in the order GetColour answers them, or
    // a single number that SequenceColour_FromNumber turns into the packed colour.
    if (RValueKind(args[0]) == ValueKind_Array) {
        int32_t count = 0;
        bool storageMissing = false;
        const RValue* elements = Property_Elements(args[0], count, storageMissing);
        // Exactly four entries are needed; an array of three without alpha is refused, not filled
        // up. The key has not been touched at this point.
        if (elements == nullptr || count != 4) {
            ScriptError("Invalid array passed to color property");
            return result;
        }
        // Put together in a local and stored in one go. The bytes go to the same shifts that
        // GetColour reads from, so a colour that is written reads back in the same order.
        uint32_t colour = 0;
        for (int32_t i = 0; i < 4; ++i)
            colour |= SequenceColour_ComponentByte(RValueToReal(&elements[i])) << ColourShifts[i];
        key->colour = colour;
    } else {
        key->colour = SequenceColour_FromNumber(RValueToReal(args[0]));
    }
    // Reached by both forms, but not after a refused array, which therefore leaves the key's curve
    // in place as well as its colour.
    key->curve = KeyCurve{};
    return result;
}

// Finds the curve slot for the two key classes that have one, trying the real key first. `colour`
// tells the caller which matched; it is also true when neither did, so it means something only
// when the returned pointer is not null.
KeyCurve* CurveOfKey(KWObjectBase* self, bool& colour)
{
    colour = false;
    if (CRealTrackKey* key = KeyOf<CRealTrackKey>(self)) return &key->curve;
    colour = true;
    CColorTrackKey* key = KeyOf<CColorTrackKey>(self);
    return key != nullptr ? &key->curve : nullptr;
}

RValue* GetCurve(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    bool colour = false;
    KeyCurve* curve = CurveOfKey(self, colour);
    if (Property_RefuseIndex(args[0]) || curve == nullptr) return result;
    // Get turns the slot into a curve object, wherever the curve is held; a key without one reads
    // as -1.
    CAnimCurve* found = curve->Get();
    return found != nullptr ? Property_AnswerObject(result, found) : Property_AnswerReal(result, -1);
}

RValue* SetCurve(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    bool colour = false;
    KeyCurve* curve = CurveOfKey(self, colour);
    if (Property_RefuseIndex(args[1]) || curve == nullptr) return result;
    // A curve object replaces the whole slot. One with id 7 is stored as that id with no embedded
    // pointer; one with id -1 sets the embedded flag and is held by pointer, since no id could
    // find it again.
    if (auto* given = static_cast<CAnimCurve*>(Property_ObjectOfKind(args[0], ObjectKind_AnimCurve))) {
        // A curve outside the table is the key's own.
        const bool own = given->id == -1;
        *curve = KeyCurve{own ? 1 : 0, given->id, own ? given : nullptr};
        // The key now refers to another collected object, and the collector has to be told so;
        // otherwise it could miss the new reference and free a curve that only this key holds.
        GcWriteBarrier(self, given);
        return result;
    }
    const int32_t id = Property_Int32(args[0]);
    // A number must name a curve in the table. A refused one leaves the slot as it was.
    if (!CAnimCurveManager::Exists(id)) {
        ScriptError("Invalid curve passed to curve property of keyframe channel");
        return result;
    }
    curve->curveId = id;
    if (!colour) {
        curve->embeddedCurve = nullptr;
        curve->hasEmbeddedCurve = 0;
    }
    return result;
}

RValue* GetEvents(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    // As with the colour, no index is refused outright: a script may read the whole list or one
    // entry.
    CMessageEventKey* key = KeyOf<CMessageEventKey>(self);
    if (key == nullptr) return result;
    const int32_t index = PropertyIndex(args[0]);
    if (index == ArrayIndex_None) {
        Property_NewArray(result);
        for (int32_t i = 0; i < key->eventCount; ++i) {
            // Given a defined value before RValueSetString writes to it, so that the call never
            // meets uninitialised memory.
            RValue text = RValue_Real(0);
            // A null entry reads as the empty string, so the array has one string for each event
            // and its indices match the key's.
            RValueSetString(&text, key->events[i] != nullptr ? key->events[i] : "");
            Array_PushValue(result->array, &text);
            // The temporary is released on every pass, so the array has to have its own hold on
            // the text once the push is done. The colour getter needs no such call, because its
            // elements are plain numbers.
            RValueFree(&text);
        }
        return result;
    }
    // In a key with two events, indices 0 and 1 pass, while 2 and -1 are reported and answer
    // nothing.
    if (index < 0 || index >= key->eventCount) {
        ScriptError("Trying to access entry %d in an array with %d elements", index, key->eventCount);
        return result;
    }
    return Property_AnswerText(result, key->events[index]);
}

RValue* SetEvents(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    CMessageEventKey* key = KeyOf<CMessageEventKey>(self);
    if (key == nullptr) return result;
    // Tested by hand and not through Property_RefuseIndex, so that the error names the property.
    if (PropertyIndex(args[1]) != ArrayIndex_None) {
        ScriptError("Can't currently set an individual element of the events property");
        return result;
    }
    int32_t count = 0;
    bool storageMissing = false;
    const RValue* elements = Property_Elements(args[0], count, storageMissing);
    // Only an array without storage is reported. Any other value that yields no elements ends the
    // write silently on the next line.
    if (storageMissing) ScriptError("Invalid array passed to events property");
    if (elements == nullptr) return result;
    // All entries are checked before anything is allocated. A number in third place is reported as
    // entry 2, and there are then no half-made copies to free and the old events remain.
    for (int32_t i = 0; i < count; ++i) {
        if (RValueKind(&elements[i]) != ValueKind_String) {
            ScriptError("Entry %d in array passed to events property is not a string", i);
            return result;
        }
    }
    // An empty list still allocates one slot, so the key never receives the result of a zero-sized
    // request; the count passed on is still 0.
    auto** texts = static_cast<char**>(MemoryManager_AllocArray(uint64_t(count == 0 ? 1 : count), sizeof(char*)));
    for (int32_t i = 0; i < count; ++i) {
        const char* text = RValueStringText(&elements[i]);
        // Each text is duplicated, so the key does not depend on strings that belong to the
        // script's array. A string value without text becomes an empty one.
        texts[i] = MemoryManager_StrDup(text != nullptr ? text : "");
    }
    // Neither the array nor the copies are freed here: they pass to the key with this call and
    // must not be used afterwards.
    key->SetEvents(texts, count);
    return result;
}

// Every table in this group repeats the channel row, because a class carries just the one table it
// is given and takes nothing from this base table.
const NativeAccessorEntry BaseAccessors[] = {{"channel", GetChannel, SetChannel}};
const NativeAccessorEntry GraphicAccessors[] = {{"channel", GetChannel, SetChannel},
    {"spriteIndex", GetInt<CGraphicTrackKey, &CGraphicTrackKey::spriteIndex>,
        SetInt<CGraphicTrackKey, &CGraphicTrackKey::spriteIndex>}};
const NativeAccessorEntry InstanceKeyAccessors[] = {{"channel", GetChannel, SetChannel},
    {"objectIndex", GetInt<CInstanceTrackKey, &CInstanceTrackKey::objectIndex>,
        SetInt<CInstanceTrackKey, &CInstanceTrackKey::objectIndex>}};
const NativeAccessorEntry SequenceKeyAccessors[] = {{"channel", GetChannel, SetChannel}, {"sequence", GetKeySequence, SetKeySequence}};
const NativeAccessorEntry AudioAccessors[] = {{"channel", GetChannel, SetChannel},
    {"soundIndex", GetInt<CAudioTrackKey, &CAudioTrackKey::soundIndex>, SetInt<CAudioTrackKey, &CAudioTrackKey::soundIndex>},
    {"emitterIndex", GetInt<CAudioTrackKey, &CAudioTrackKey::emitterIndex>,
        SetInt<CAudioTrackKey, &CAudioTrackKey::emitterIndex>},
    {"playbackMode", GetInt<CAudioTrackKey, &CAudioTrackKey::playbackMode>,
        SetInt<CAudioTrackKey, &CAudioTrackKey::playbackMode>}};
const NativeAccessorEntry SpriteFramesAccessors[] = {{"channel", GetChannel, SetChannel},
    {"imageIndex", GetInt<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::imageIndex>,
        SetInt<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::imageIndex>}};
// The flag accessors keep this value at 0 or 1, although the field itself is an integer.
const NativeAccessorEntry BoolAccessors[] = {{"channel", GetChannel, SetChannel},
    {"value", GetFlag<CBoolTrackKey, &CBoolTrackKey::value>, SetFlag<CBoolTrackKey, &CBoolTrackKey::value>}};
const NativeAccessorEntry StringAccessors[] = {{"channel", GetChannel, SetChannel},
    {"value", GetText<CStringTrackKey, &CStringTrackKey::value>, SetText<CStringTrackKey, &CStringTrackKey::value>}};
// Both spellings lead to the same functions, so a change to one of these rows belongs in the other
// too.
const NativeAccessorEntry ColourAccessors[] = {{"channel", GetChannel, SetChannel}, {"color", GetColour, SetColour},
    {"colour", GetColour, SetColour}, {"curve", GetCurve, SetCurve}};
const NativeAccessorEntry RealAccessors[] = {
    {"channel", GetChannel, SetChannel}, {"value", GetRealValue, SetRealValue}, {"curve", GetCurve, SetCurve}};
// The two alignment rows share one field of the key, each reading and writing its own byte range.
const NativeAccessorEntry TextAccessors[] = {{"channel", GetChannel, SetChannel},
    {"text", GetText<CTextTrackKey, &CTextTrackKey::text>, SetText<CTextTrackKey, &CTextTrackKey::text>},
    {"wrap", GetFlag<CTextTrackKey, &CTextTrackKey::wrap>, SetFlag<CTextTrackKey, &CTextTrackKey::wrap>},
    {"alignmentV", GetAlignmentV, SetAlignmentV}, {"alignmentH", GetAlignmentH, SetAlignmentH},
    {"fontIndex", GetInt<CTextTrackKey, &CTextTrackKey::fontIndex>, SetInt<CTextTrackKey, &CTextTrackKey::fontIndex>}};
const NativeAccessorEntry MessageAccessors[] = {{"channel", GetChannel, SetChannel}, {"events", GetEvents, SetEvents}};

// Taking the table by reference to an array lets the compiler deduce the row count, so it cannot
// drift from the table; a bare pointer would not compile.
template <size_t Count>
constexpr SequenceScriptClass KeyClass(const char* name, const char* prototypeName, const NativeAccessorEntry (&accessors)[Count])
{
    return {name, prototypeName, accessors, int32_t(Count), nullptr};
}

}  // namespace

// Entries are placed by position, and the size comes from the last TrackKeyClass value, so the
// order here has to follow that enumeration. One entry too many fails to compile, but one too few
// would pass silently and leave the last class without a name or accessors.
SequenceScriptClass SequenceScriptClass_Keys[int32_t(TrackKeyClass::MessageEvent) + 1] = {
    KeyClass("SequenceKeyframeData", "SequenceKeyframeDataPrototype", BaseAccessors),
    KeyClass("SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", GraphicAccessors),
    KeyClass("SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", InstanceKeyAccessors),
    KeyClass("SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", SequenceKeyAccessors),
    KeyClass("SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", AudioAccessors),
    KeyClass("SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype", SpriteFramesAccessors),
    KeyClass("SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", BoolAccessors),
    KeyClass("SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", StringAccessors),
    KeyClass("SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", ColourAccessors),
    KeyClass("SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", RealAccessors),
    KeyClass("SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype", TextAccessors),
    KeyClass("SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype", MessageAccessors),
};
