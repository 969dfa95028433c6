/*
 * Converts between script values and JSON text. Printing appends straight to one string while
 * recursing through maps, lists, arrays and structs; the shared visiting stack turns a container
 * that holds itself, or nesting that is too deep, into null. Reading goes through a json-c tree,
 * from which either ds containers or structs and arrays are built; whoever calls Json_Parse
 * releases the tree. The entry points that work with ds handles take DsMutexLock, and since they
 * call one another and recurse, the lock must allow the same thread to take it again.
 */
#include "io/json/json_conversion.h"

#include "core/arrays/array_value.h"
#include "core/methods/property_model.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/struct_text.h"
#include "core/objects/struct_value.h"
#include "core/objects/variable_names.h"
#include "core/text/shared_text.h"
#include "core/text/text_buffer.h"
#include "core/values/value_copy.h"
#include "core/values/value_text.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_kinds.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"

#include <json-c/json.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// The containers being converted, innermost last.
std::vector<const void*> visiting;

// Enters a container for its conversion; not entered when it is being converted further up or
// the nesting is too deep.
class Visit {
public:
    explicit Visit(const void* container)
    {
        // The stack's size is the current nesting depth. A null container is not entered either,
        // which is how a list handle that finds nothing prints as null without being touched.
        if (container == nullptr || visiting.size() >= size_t(kJsonDepthLimit)) return;
        // Only containers still open are on the stack, so one list held by two members prints
        // twice, while a list inside itself prints null at the inner place.
        if (std::find(visiting.begin(), visiting.end(), container) != visiting.end()) return;
        visiting.push_back(container);
        entered_ = true;
    }
    ~Visit()
    {
        // Visits end in reverse order of their start, so the last entry is this one's own. A visit
        // that was refused pushed nothing and must not pop.
        if (entered_) visiting.pop_back();
    }
    // A copy would pop the same entry a second time.
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;

    bool Entered() const { return entered_; }

private:
    bool entered_ = false;
};

int32_t HandleOf(const RValue* value)
{
    // Marked() stores a handle as a real, so containers made by this code take the default branch.
    switch (RValueKind(value)) {
    case ValueKind_Int32: return value->i32;
    case ValueKind_Int64: return int32_t(value->i64);
    default: return std::isfinite(value->real) ? int32_t(value->real) : -1;
    }
}

std::string KeyText(const RValue* key)
{
    // Keys that are not strings go through their printed text, so a number and a string may give
    // the same name; LastOfEachText settles which one is printed.
    if (RValueKind(key) == ValueKind_String && RValueStringText(key) != nullptr) return RValueStringText(key);
    ScopedTextBuffer text;
    RValueToText(&text.buffer, key);
    return text.buffer.data != nullptr ? text.buffer.data : "";
}

// Which of a map's members is the last of its key's text: a table of member places by the text's
// hash, open addressing in one block (a node a text would take a block each, for millions). A
// place fits 32 bits, as a container holds fewer than 2^31 values.
class LastOfEachText {
public:
    using Members = std::vector<std::pair<std::string, const RValue*>>;

    // The power of two lets Slot wrap with a mask, and at least half the slots stay empty, so
    // probing ends. 3 members give 3 * 2 + 2 = 8 slots, 4 members give 10, rounded up to 16.
    explicit LastOfEachText(const Members& members) : places_(std::bit_ceil(members.size() * 2 + 2), kEmpty)
    {
        // A later member with the same text lands in the same slot and overwrites the earlier
        // place. For the keys a, b, a the slot of a holds 0 and then 2, so places 1 and 2 count as
        // last.
        for (size_t i = 0; i < members.size(); ++i) places_[Slot(members, members[i].first)] = uint32_t(i);
    }

    // Needs the same unchanged members the table was built from, as the table stores only places
    // into them.
    bool IsLast(const Members& members, size_t i) const { return places_[Slot(members, members[i].first)] == i; }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    // The slot holding the text's place, or the empty one it would take.
    size_t Slot(const Members& members, const std::string& text) const
    {
        const size_t mask = places_.size() - 1;
        // Hash collisions move on to the next slot, and the text itself is compared, so two texts
        // with equal hashes stay apart.
        for (size_t slot = std::hash<std::string>{}(text) & mask;; slot = (slot + 1) & mask)
            if (places_[slot] == kEmpty || members[places_[slot]].first == text) return slot;
    }

    std::vector<uint32_t> places_;
};

// Writes values straight into the text, in json-c's spaced form, without building its tree: a
// map of millions of entries prints in a pass over them.
class JsonPrinter {
public:
    explicit JsonPrinter(std::string* out) : out_(*out) {}

    void Value(const RValue* value)
    {
        // The marks come before the kind, because a marked container is otherwise a plain number
        // and would print as its handle.
        if (value->kind & DsMark_Map) return MarkedMap(HandleOf(value));
        if (value->kind & DsMark_List) return MarkedList(HandleOf(value));
        switch (RValueKind(value)) {
        case ValueKind_Int32:
        case ValueKind_Ref: return Integer(value->i32);
        case ValueKind_Int64: return Int64(value->i64);
        case ValueKind_Bool: out_ += value->real != 0 ? "true" : "false"; return;
        case ValueKind_Number: return Double(value->real);
        case ValueKind_Ptr: return Pointer(value->ptr);
        case ValueKind_String: return Quoted(RValueStringText(value) ? RValueStringText(value) : "");
        case ValueKind_Array: return value->array != nullptr ? Array(value) : Null();
        case ValueKind_Object: return value->object != nullptr ? Struct(value->object) : Null();
        default: return Null();
        }
    }

    // Of keys printing the same text, the last in the walk is kept, in its own place (json-c's
    // object, which the text was once printed from, replaced such a member at its end).
    void Map(const CDS_Map* map)
    {
        const Visit visit(map);
        if (!visit.Entered()) return Null();
        // The pointers lead into the map's own nodes, so the map must not change before the loop
        // below ends; the entry points hold the lock for that time.
        std::vector<std::pair<std::string, const RValue*>> members;
        members.reserve(size_t(map->Size()));
        for (const DsMapNode* node = map->First(); node != nullptr; node = map->After(node))
            members.emplace_back(KeyText(&node->pair.key), &node->pair.value);
        const LastOfEachText last(members);
        Open('{');
        for (size_t i = 0; i < members.size(); ++i)
            if (last.IsLast(members, i)) Member(members[i].first.c_str(), members[i].second);
        Close('}');
    }

private:
    void Null() { out_ += "null"; }
    void Integer(int64_t number)
    {
        char text[24];
        out_.append(text, std::to_chars(text, text + sizeof text, number).ptr);
    }

    // Integers JSON carries exactly as such or as a double print so; the others as a marked text.
    void Int64(int64_t number)
    {
        // Values outside this range that a double holds exactly print in the double form, so
        // 2147483647 comes out as 2147483647.0.
        if (number >= -2147483647 && number <= 2147483646) return Integer(number);
        const double asDouble = double(number);
        // The range is tested before the cast back, since the largest int64 rounds up to 2^63 as a
        // double and converting that to int64 is undefined.
        if (asDouble >= -9223372036854775808.0 && asDouble < 9223372036854775808.0 && int64_t(asDouble) == number)
            return Double(asDouble);
        char text[32];
        // ParseInt64Text reads this form back. 9007199254740993 (2^53 + 1) has no exact double and
        // becomes "@i64@20000000000001$i64$".
        std::snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(number));
        Quoted(text);
    }

    void Double(double number)
    {
        // JSON has no numbers for these, so they are written as strings and also read back as
        // strings.
        if (std::isnan(number)) return Quoted("nan");
        if (std::isinf(number)) return Quoted(number < 0 ? "-infinity" : "infinity");
        char text[64];
        // Three bytes are held back so that the ".0" still fits. The suffix makes 3 print as 3.0,
        // which json-c reads as a double and not as an integer.
        char* end = std::to_chars(text, text + sizeof text - 3, number, std::chars_format::general, 32).ptr;
        if (std::memchr(text, '.', size_t(end - text)) == nullptr) {
            std::memcpy(end, ".0", 2);
            end += 2;
        }
        out_.append(text, end);
    }

    void Pointer(const void* pointer)
    {
        if (pointer == nullptr) return Null();
        char text[32];
        std::snprintf(text, sizeof text, "%p", pointer);
        Quoted(text);
    }

    // The control characters as \u00xx but for the five with short escapes; the quote, the
    // backslash and the slash escaped; every other byte as it is.
    void Quoted(const char* text)
    {
        static constexpr char kDigits[] = "0123456789abcdef";
        out_ += '"';
        // Start of the run not yet copied. For a"b the quote flushes "a", its escape follows, and
        // "b" is flushed after the loop.
        const char* plain = text;
        for (; *text != '\0'; ++text) {
            // Unsigned, so the bytes of UTF-8 sequences compare above the space and are not taken
            // for control characters.
            const auto byte = static_cast<unsigned char>(*text);
            const char* escape = nullptr;
            switch (byte) {
            case '\b': escape = "\\b"; break;
            case '\n': escape = "\\n"; break;
            case '\r': escape = "\\r"; break;
            case '\t': escape = "\\t"; break;
            case '\f': escape = "\\f"; break;
            case '"': escape = "\\\""; break;
            case '\\': escape = "\\\\"; break;
            case '/': escape = "\\/"; break;
            default:
                // This continues the loop, not the switch: the byte stays in the plain run.
                if (byte >= ' ') continue;
            }
            out_.append(plain, text);
            plain = text + 1;
            if (escape != nullptr) {
                out_ += escape;
            } else {
                const char unicode[] = {'\\', 'u', '0', '0', kDigits[byte >> 4], kDigits[byte & 0xF]};
                out_.append(unicode, sizeof unicode);
            }
        }
        out_.append(plain, text);
        out_ += '"';
    }

    void Open(char bracket)
    {
        out_ += bracket;
        first_ = true;
    }
    void Close(char bracket)
    {
        out_ += ' ';
        out_ += bracket;
        // The closed container is itself an element of the one around it, whose next element
        // therefore needs a comma. An empty container prints as "{ }".
        first_ = false;
    }
    void Next()
    {
        // Two numbers in a map print as { "a": 1.0, "b": 2.0 }. The flag is cleared before the
        // value is written, as a nested container sets it again.
        out_ += first_ ? " " : ", ";
        first_ = false;
    }
    void Element(const RValue* value)
    {
        Next();
        Value(value);
    }
    void Member(const char* name, const RValue* value)
    {
        Next();
        Quoted(name);
        out_ += ": ";
        Value(value);
    }

    void MarkedMap(int32_t handle)
    {
        const auto* map = static_cast<const CDS_Map*>(DsTable_FindHeld(DsKind_Map, handle));
        return map != nullptr ? Map(map) : Null();
    }

    void MarkedList(int32_t handle)
    {
        auto* list = static_cast<CDS_List*>(DsTable_FindHeld(DsKind_List, handle));
        const Visit visit(list);
        if (!visit.Entered()) return Null();
        Open('[');
        for (int32_t i = 0; i < list->Size(); ++i) Element(list->GetItem(i));
        Close(']');
    }

    void Array(const RValue* value)
    {
        const Visit visit(value->array);
        if (!visit.Entered()) return Null();
        Open('[');
        RValue held = *value;
        // The walk ends at the first index for which no element address comes back.
        for (int32_t i = 0; const RValue* element = Array_ElementAddress(&held, i); ++i) Element(element);
        Close(']');
    }

    // The members of the struct and then its prototypes', each name once, nearest first.
    void Struct(KWObjectBase* object)
    {
        const Visit visit(object);
        if (!visit.Entered()) return Null();
        // Holds views and no copies, so the names must stay in place for the whole walk.
        std::unordered_set<std::string_view> printed;
        Open('{');
        int32_t links = 0;
        // The limit also ends the walk when the prototypes form a circle.
        for (KWObjectBase* link = object; link != nullptr && links < PrototypeWalkLimit; link = link->prototype, ++links) {
            link->ForEachOwnMember([&](int32_t id, const RValue* cell) {
                if (RValueKind(cell) == ValueKind_Unset || IsHiddenMemberKey(link, id)) return;
                // Skipped members never enter the printed set, so an own method does not hide a
                // prototype's plain member of the same name.
                if (RValueKind(cell) == ValueKind_Object && cell->object != nullptr && cell->object->IsMethod()) return;
                const char* name = VarName_GetName(id);
                if (printed.insert(name).second) Member(name, cell);
            });
        }
        Close('}');
    }

    std::string& out_;
    // Whether the container just opened has no element yet.
    bool first_ = false;
};

RValue TextValue(const char* text)
{
    RValue value{};
    RValueInitString(&value, text);
    return value;
}

RValue Marked(int32_t handle, uint32_t mark) { return RValue{.real = double(handle), .flags = 0, .kind = ValueKind_Number | mark}; }

RValue PointerNull() { return RValue{.ptr = nullptr, .flags = 0, .kind = ValueKind_Ptr}; }

// "@i64@<hex>$i64$" whose digits parse whole; false for any other text.
bool ParseInt64Text(const char* text, size_t length, int64_t* number)
{
    constexpr size_t kMark = 5;
    // The two marks take 10 characters, so a longer text has at least one digit and the marks
    // cannot overlap. "@i64@1f$i64$" has length 12 and gives 31.
    if (length <= 10 || std::strncmp(text, "@i64@", kMark) != 0 || std::strcmp(text + length - kMark, "$i64$") != 0)
        return false;
    uint64_t digits = 0;
    const char* first = text + kMark;
    const char* last = text + length - kMark;
    const auto parsed = std::from_chars(first, last, digits, 16);
    // Digits beyond 64 bits set an error, and a stray character stops the parse before last;
    // either way the text stays an ordinary string.
    if (parsed.ec != std::errc() || parsed.ptr != last) return false;
    *number = static_cast<int64_t>(digits);
    return true;
}

RValue ScalarToValue(json_object* json)
{
    // Booleans and plain integers become reals; only the marked text brings an Int64 back.
    switch (json_object_get_type(json)) {
    case json_type_boolean: return RValue_Real(json_object_get_boolean(json) ? 1 : 0);
    case json_type_double: return RValue_Real(json_object_get_double(json));
    case json_type_int: return RValue_Real(double(json_object_get_int64(json)));
    case json_type_string: {
        const char* text = json_object_get_string(json);
        int64_t number = 0;
        if (ParseInt64Text(text, size_t(json_object_get_string_len(json)), &number))
            return RValue{.i64 = number, .flags = 0, .kind = ValueKind_Int64};
        return TextValue(text);
    }
    default: return PointerNull();
    }
}

int32_t JsonArrayToNewDsList(json_object* array);

// A nested object or array becomes a new marked container; other values their scalar.
RValue ContainedValue(json_object* json, RValue absent)
{
    switch (json_object_get_type(json)) {
    // What JSON null becomes depends on the holder: maps pass a null pointer, lists pass
    // undefined.
    case json_type_null: return absent;
    case json_type_object: return Marked(JsonObjectToNewDsMap(json), DsMark_Map);
    case json_type_array: return Marked(JsonArrayToNewDsList(json), DsMark_List);
    default: return ScalarToValue(json);
    }
}

void DestroyMarked(const RValue* value)
{
    if (value->kind & DsMark_Map) DsMap_Destroy(HandleOf(value));
    else if (value->kind & DsMark_List) DsList_Destroy(HandleOf(value));
}

// A key the map holds already keeps its value; a container made for the refused one goes.
void JsonObjectIntoDsMap(json_object* object, CDS_Map* map)
{
    json_object_object_foreach(object, name, member)
    {
        RValue key = TextValue(name);
        RValue value = ContainedValue(member, PointerNull());
        if (!map->Add(&key, &value)) DestroyMarked(&value);
        // Key and value are released whether or not the map took them.
        RValueFree(&key);
        RValueFree(&value);
    }
}

// Takes no lock itself: it is reached only through JsonObjectIntoDsMap, whose callers hold it.
int32_t JsonArrayToNewDsList(json_object* array)
{
    auto* list = new CDS_List();
    const size_t count = json_object_array_length(array);
    for (size_t i = 0; i < count; ++i) {
        RValue value = ContainedValue(json_object_array_get_idx(array, i), RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined});
        list->Add(&value);
        RValueFree(&value);
    }
    // The handle is issued once the list is filled, so in [[1], 2] the inner list gets its handle
    // first. Without a handle nothing could reach the list, so it is deleted.
    const int32_t handle = DsTable_Issue(DsKind_List, list);
    if (handle < 0) delete list;
    return handle;
}

}  // namespace

std::string Json_ValueText(const RValue* value)
{
    // Keeps the ds containers in place while the printer follows pointers into them.
    DsMutexLock lock;
    std::string text;
    JsonPrinter(&text).Value(value);
    return text;
}

bool DsMapToJsonString(int32_t map, std::string* text)
{
    DsMutexLock lock;
    const auto* found = static_cast<const CDS_Map*>(DsTable_FindHeld(DsKind_Map, map));
    // The caller's text is left untouched on failure; it is cleared only once the map is found.
    if (found == nullptr) return false;
    text->clear();
    JsonPrinter(text).Map(found);
    return true;
}
// The terminating NUL is handed to the tokener too, so a number at the very end is complete.
json_object* Json_Parse(const char* text, size_t length, size_t* consumed)
{
    json_tokener* tokener = json_tokener_new_ex(kJsonDepthLimit);
    if (tokener == nullptr) return nullptr;
    // text[length] must be readable, as it is handed over too. json-c takes an int length, hence
    // the cap.
    json_object* json = json_tokener_parse_ex(tokener, text, int(std::min<size_t>(length + 1, INT32_MAX)));
    // A text that stops in the middle of a value leaves the tokener waiting for more, which is not
    // success either, so no partial tree is returned.
    if (json_tokener_get_error(tokener) != json_tokener_success) {
        json_object_put(json);
        json = nullptr;
    }
    // Must be read before the tokener is freed. When no tokener could be made it is not written at
    // all, so callers set it beforehand.
    if (consumed != nullptr) *consumed = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    return json;
}

void JsonToValue(json_object* json, RValue* result)
{
    // The result must already hold a valid value, as it is freed first; the recursive calls pass a
    // real 0 for that reason.
    RValueFree(result);
    switch (json_object_get_type(json)) {
    case json_type_object: {
        Struct_Create(result);
        result->object->className = "___struct___";
        json_object_object_foreach(json, name, member)
        {
            RValue value = RValue_Real(0);
            JsonToValue(member, &value);
            KWObjectBase::AddValueMember(result->object, name, &value, 0);
            RValueFree(&value);
        }
        return;
    }
    case json_type_array: {
        *result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        const auto count = int32_t(std::min<size_t>(json_object_array_length(json), INT32_MAX));
        // The loop below does not run for an empty array, and the result would stay undefined.
        if (count == 0) Array_MakeEmpty(result);
        for (int32_t i = count - 1; i >= 0; --i) {
            RValue element = RValue_Real(0);
            JsonToValue(json_object_array_get_idx(json, size_t(i)), &element);
            Array_SetValue(result, &element, nullptr, i);
            RValueFree(&element);
        }
        return;
    }
    default: *result = ScalarToValue(json);
    }
}

int32_t JsonObjectToNewDsMap(json_object* object)
{
    DsMutexLock lock;
    auto* map = new CDS_Map();
    JsonObjectIntoDsMap(object, map);
    // The map is filled before it gets its handle; if none is issued, it is deleted and the caller
    // sees the negative number.
    const int32_t handle = DsMap_AllocIndex(map);
    if (handle < 0) delete map;
    return handle;
}

int32_t JsonToDsMap(const char* text, int32_t map)
{
    json_object* json = Json_Parse(text, std::strlen(text));
    int32_t result = -1;
    if (json_object_get_type(json) == json_type_object) {
        DsMutexLock lock;
        CDS_Map* target = map < 0 ? nullptr : static_cast<CDS_Map*>(DsTable_FindHeld(DsKind_Map, map));
        // Only a new map yields a handle. Filling an existing map leaves the result at -1, and
        // keys it already holds keep their values.
        if (map < 0) result = JsonObjectToNewDsMap(json);
        else if (target != nullptr) JsonObjectIntoDsMap(json, target);
    }
    json_object_put(json);
    return result;
}
