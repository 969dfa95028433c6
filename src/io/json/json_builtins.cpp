/*
 * Carries out the script functions that turn values into JSON text and back. The writing pair
 * leaves the printing to json_conversion and copies the finished text into the result; the reading
 * pair parses into a json-c tree, converts it and releases the tree here. json_decode answers with
 * a map handle, wrapping text that is no object under the key "default", and gives -1 when that
 * fails too. json_parse raises a script error instead when the text yields no tree.
 */
#include "io/json/json_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/json/json_conversion.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_kinds.h"
#include "stdlib/containers/ds_map.h"

#include <json-c/json.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <string>

namespace {

bool IsJsonSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The text as the body of one JSON string, so its escapes decode; null unless it is consumed whole.
json_object* StringBody(const std::string& text)
{
    const std::string quoted = "\"" + text + "\"";
    size_t consumed = 0;
    json_object* json = Json_Parse(quoted.c_str(), quoted.size(), &consumed);
    // A text with a bare quote, such as a"b, ends the string early, so less than the whole is
    // consumed and it is refused. A failed parse takes the same way out: json-c gives a null
    // object the null type and ignores it in json_object_put.
    if (json_object_get_type(json) == json_type_string && consumed == quoted.size()) return json;
    json_object_put(json);
    return nullptr;
}

// One array and nothing after it but blanks.
json_object* WholeArray(const std::string& text)
{
    size_t consumed = 0;
    json_object* json = Json_Parse(text.c_str(), text.size(), &consumed);
    bool whole = json_object_get_type(json) == json_type_array;
    // The tokener is also handed the NUL after the text, hence the clamp. "[1] x" is refused at
    // the x.
    for (size_t i = std::min(consumed, text.size()); whole && i < text.size(); ++i) whole = IsJsonSpace(text[i]) || text[i] == 0;
    if (whole) return json;
    json_object_put(json);
    return nullptr;
}

// The text as an object. Other texts become its member "default", built here rather than by
// pasting the text into an object's text, so no text can add members of its own.
json_object* DecodedObject(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsJsonSpace(text[first])) ++first;
    while (last > first && IsJsonSpace(text[last - 1])) --last;
    // The length is tested first, so a blank text never reaches last - 1.
    const bool object = last - first >= 2 && text[first] == '{' && text[last - 1] == '}';
    const bool array = last - first >= 2 && text[first] == '[' && text[last - 1] == ']';
    if (object) {
        // Braces alone prove nothing: {oops} does not parse, so it falls through and becomes the
        // string member "default".
        if (json_object* json = Json_Parse(text.c_str(), text.size()); json_object_get_type(json) == json_type_object)
            return json;
        else json_object_put(json);
    }
    // A bracketed text that is not one whole array fails here; it is not tried again as a string.
    json_object* member = array && !object ? WholeArray(text) : StringBody(text);
    if (member == nullptr) return nullptr;
    json_object* wrapper = json_object_new_object();
    // The wrapper takes over the member's reference, so releasing the wrapper releases both.
    json_object_object_add(wrapper, "default", member);
    return wrapper;
}

void F_JsonEncode(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Stays the answer when the handle names no map.
    RValueSetString(&result, "");
    std::string text;
    if (DsMapToJsonString(ArgInt32(args, 0), &text)) RValueSetStringBytes(&result, text.data(), std::strlen(text.c_str()));
}

void F_JsonDecode(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    std::string text;
    if (RValueKind(&args[0]) == ValueKind_String) {
        if (RValueStringText(&args[0]) == nullptr) return;
        text = RValueStringText(&args[0]);
    } else {
        // The longest double needs 313 characters here: a sign, 309 digits, the point and 2
        // decimals. The number 5 becomes "5.00" and ends up as the string under "default".
        char number[400];
        const auto end = std::to_chars(number, number + sizeof number, ArgReal(args, 0), std::chars_format::fixed, 2).ptr;
        text.assign(number, end);
    }
    // The UTF-8 byte order mark goes first, as it would hide the opening brace or bracket from
    // DecodedObject.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    json_object* json = DecodedObject(text);
    if (json != nullptr) RValueSetReal(&result, JsonObjectToNewDsMap(json));
    json_object_put(json);
}

void F_JsonStringify(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc < 1) {
        ScriptError("json_stringify expects a parameter");
        return;
    }
    const std::string text = Json_ValueText(&args[0]);
    RValueSetStringBytes(&result, text.data(), std::strlen(text.c_str()));
}

void F_JsonParse(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (RValueKind(&args[0]) != ValueKind_String) {
        ScriptError("json_parse : expects a string argument");
        return;
    }
    const char* text = RValueStringText(&args[0]);
    if (text == nullptr) return;
    json_object* json = Json_Parse(text, std::strlen(text));
    if (json == nullptr) {
        ScriptError("JSON parse error");
        return;
    }
    JsonToValue(json, &result);
    json_object_put(json);
}

}  // namespace

void JsonBuiltins_Register()
{
    Builtin_Register("json_encode", F_JsonEncode, 1);
    Builtin_Register("json_decode", F_JsonDecode, 1);
    Builtin_Register("json_stringify", F_JsonStringify, 1);
    Builtin_Register("json_parse", F_JsonParse, 1);
}
