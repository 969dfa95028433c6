/*
 * Keeps one process-wide table of effect descriptions by name and fills it from JSON or by rule.
 * Loading the data chunk parses each entry's text and stores the result under the entry's name. A
 * lookup returns the stored object; failing that, it parses a global info text or makes up a
 * default, and stores what it made. Parsing goes from the JSON root through the parameter list
 * down to single values. Malformed parameters are reported and left out, while the rest of the
 * description stays.
 */
#include "draw/effects/effect_descriptions.h"

#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/objects/global_object.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/text/shared_text.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Descriptions by name; each lives until the process ends, so references handed out stay valid.
std::map<std::string, std::unique_ptr<EffectDescription>>& Descriptions()
{
    static std::map<std::string, std::unique_ptr<EffectDescription>> descriptions;
    return descriptions;
}

// A missing key and a value that is not a string both give the empty text. The characters belong
// to the JSON tree, so they are copied before FX_ParseDescription releases it.
std::string TextOf(json_object* object, const char* key)
{
    json_object* value = nullptr;
    if (!json_object_object_get_ex(object, key, &value) || !json_object_is_type(value, json_type_string)) return "";
    return json_object_get_string(value);
}

json_object* MemberOf(json_object* object, const char* key)
{
    json_object* value = nullptr;
    // json-c represents a JSON null as a null pointer, so a key set to null looks the same to
    // callers as an absent key.
    return json_object_object_get_ex(object, key, &value) ? value : nullptr;
}

int64_t IntegerOf(json_object* object, const char* key)
{
    json_object* value = MemberOf(object, key);
    return value ? json_object_get_int64(value) : 0;
}

// Matching is exact and case-sensitive, so "Float" gives EffectParameter_None; such a parameter is
// still kept, and ValueOf leaves its values at zero.
int32_t ParameterType(const std::string& text)
{
    if (text == "float") return EffectParameter_Float;
    if (text == "int") return EffectParameter_Int;
    if (text == "bool") return EffectParameter_Bool;
    if (text == "sampler") return EffectParameter_Sampler;
    return EffectParameter_None;
}

// A JSON value as a value of the parameter's type: numbers as script numbers are converted, a
// truth as a number above one half, a sampler as its text.
EffectValue ValueOf(json_object* json, int32_t type)
{
    EffectValue value = {0.0f, 0, false, ""};
    // json-c would convert numeric text, so a string is turned to zero by hand: "0.7" gives 0 for
    // a float and false for a bool.
    const double number = json_object_is_type(json, json_type_string) ? 0.0 : json_object_get_double(json);
    switch (type) {
    case EffectParameter_Float: value.real = float(number); break;
    // Keeps the low 32 bits instead of saturating: 4294967295 becomes -1 and 4294967297 becomes 1.
    case EffectParameter_Int: value.integer = int32_t(uint32_t(uint64_t(json_object_get_int64(json)))); break;
    case EffectParameter_Bool: value.truth = json_object_is_type(json, json_type_boolean)
                                                 ? json_object_get_boolean(json) != 0
                                                 : number > 0.5;
        break;
    case EffectParameter_Sampler:
        if (json_object_is_type(json, json_type_string)) value.text = json_object_get_string(json);
        break;
    default: break;
    }
    return value;
}

// The values under `arrayKey`/`singleKey`: from whichever is an array, `count` values with the
// missing ones zero; otherwise, for a single value (one element, no array), the plain value.
EffectValueBlock ValuesOf(json_object* parameter, const char* first, const char* second, int32_t type, int64_t count,
    bool single)
{
    json_object* firstValue = MemberOf(parameter, first);
    json_object* secondValue = MemberOf(parameter, second);
    json_object* array = json_object_is_type(firstValue, json_type_array)    ? firstValue
                         : json_object_is_type(secondValue, json_type_array) ? secondValue
                                                                             : nullptr;
    if (array) {
        // Starting from zeros settles short lists: with count 4, [1, 2] gives 1, 2, 0, 0, and a
        // fifth element would be ignored. A count of 0 gives an empty block, not an absent one.
        std::vector<EffectValue> values(size_t(count), EffectValue{0.0f, 0, false, ""});
        const size_t given = std::min(size_t(count), json_object_array_length(array));
        for (size_t i = 0; i < given; ++i) values[i] = ValueOf(json_object_array_get_idx(array, i), type);
        return values;
    }
    // A plain value for a parameter of several values is not spread over them; the block stays
    // absent.
    if (!single) return std::nullopt;
    json_object* plain = firstValue ? firstValue : secondValue;
    if (!plain || json_object_is_type(plain, json_type_null)) return std::nullopt;
    return std::vector<EffectValue>{ValueOf(plain, type)};
}

void ReadOptions(EffectParameter& parameter, const std::string& options)
{
    size_t start = 0;
    // The loop ends because end is at most the size and start then moves past it: for
    // "repeat|filter", of length 13, start goes 0, 7, 14.
    while (start <= options.size()) {
        const size_t end = std::min(options.find('|', start), options.size());
        const std::string word = options.substr(start, end - start);
        if (word == "repeat") parameter.repeat = true;
        if (word == "filter") parameter.filter = true;
        start = end + 1;
    }
}

// The parameter an element describes, or false when it is malformed: not an object, or a value
// count that is negative or beyond what any constant buffer holds.
bool ReadParameter(json_object* json, EffectParameter* parameter)
{
    if (!json_object_is_type(json, json_type_object)) return false;
    const int64_t elements = IntegerOf(json, "elements"), arraySize = IntegerOf(json, "arraysize");
    // Each factor is bounded before the multiplication below, so the product is at most 16384 *
    // 16384 = 268435456 and cannot overflow. The bound also makes the narrowing to int32_t
    // lossless.
    if (elements < 0 || elements > kEffectMaxParameterValues || arraySize < 0 || arraySize > kEffectMaxParameterValues)
        return false;
    // An arraysize of 0 counts as one group: 4 elements give 4 values with arraysize 0 and 12 with
    // arraysize 3.
    const int64_t count = elements * std::max<int64_t>(arraySize, 1);
    if (count > kEffectMaxParameterValues) return false;
    parameter->name = TextOf(json, "name");
    parameter->displayName = TextOf(json, "displayname");
    parameter->type = ParameterType(TextOf(json, "type"));
    parameter->elements = int32_t(elements);
    parameter->arraySize = int32_t(arraySize);
    const bool single = elements == 1 && arraySize == 0;
    const int32_t type = parameter->type;
    parameter->defaults = ValuesOf(json, "defaults", "default", type, count, single);
    if (type == EffectParameter_Float || type == EffectParameter_Int) {
        parameter->min = ValuesOf(json, "min", "min", type, count, single);
        parameter->max = ValuesOf(json, "max", "max", type, count, single);
    }
    // EffectParameter gives its flags no initial value, so they must be set here whatever the
    // type; only samplers then read the options.
    parameter->repeat = parameter->filter = false;
    if (type == EffectParameter_Sampler) ReadOptions(*parameter, TextOf(json, "options"));
    return true;
}

void ReadDescription(json_object* json, EffectDescription* description)
{
    description->name = TextOf(json, "name");
    description->displayName = TextOf(json, "displayname");
    const std::string type = TextOf(json, "type");
    description->kind = type == "filter" ? EffectKind_Filter : type == "effect" ? EffectKind_Effect : EffectKind_None;
    // Built from the JSON "name", not from the name the description is stored under: a filter
    // "blur" runs "blur_shader", while other kinds keep the name unchanged.
    description->shaderName = description->kind == EffectKind_Filter ? description->name + "_shader" : description->name;
    json_object* parameters = MemberOf(json, "parameters");
    if (!json_object_is_type(parameters, json_type_array)) return;
    for (size_t i = 0; i < json_object_array_length(parameters); ++i) {
        EffectParameter parameter;
        if (ReadParameter(json_object_array_get_idx(parameters, i), &parameter))
            description->parameters.push_back(std::move(parameter));
        else
            DebugConsolePrintf("Malformed parameter in filter/effect %s\n", description->name.c_str());
    }
}

bool BeginsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The text of the game's global variable named the name followed by "_info"; null when there is
// none or it holds no text.
const char* InfoText(const char* name)
{
    if (!GlobalObject) return nullptr;
    const int32_t id = VarName_Find((std::string(name) + "_info").c_str());
    const RValue* value = id < 0 ? nullptr : GlobalObject->FindMember(id);
    return value && RValueKind(value) == ValueKind_String ? RValueStringText(value) : nullptr;
}

}  // namespace

EffectDescription FX_ParseDescription(const char* text)
{
    EffectDescription description = {"", "", "", EffectKind_None, {}};
    json_tokener* tokener = json_tokener_new();
    // The caller owns the finished tree, so the tokener can be freed before the tree is read.
    json_object* json = tokener ? json_tokener_parse_ex(tokener, text, int(std::strlen(text))) : nullptr;
    if (tokener) json_tokener_free(tokener);
    if (!json) {
        ScriptErrorText("JSON parse error");
        return description;
    }
    if (json_object_is_type(json, json_type_object)) ReadDescription(json, &description);
    json_object_put(json);
    return description;
}

// A description stored again under its name is replaced in place, so references stay valid.
void FX_LoadChunk(DataImageReader& reader)
{
    const uint32_t data = reader.Chunk().data;
    const uint32_t count = reader.Count(data + 4, 4, "effect count");
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("effect", i);
        // Entry offsets follow two header words, so the one for i = 2 lies at data + 16. An entry
        // holds its name at 0 and its description at 4.
        const uint32_t entry = reader.RecordRef(data + 8 + 4 * i, 8, "effect entry");
        const char* name = reader.Text(entry, "name");
        FX_StoreDescription(name, FX_ParseDescription(reader.Text(entry + 4, "description")));
    }
    reader.SetRecord(nullptr, 0);
}

void FX_StoreDescription(const char* name, EffectDescription description)
{
    std::unique_ptr<EffectDescription>& stored = Descriptions()[name];
    if (stored)
        *stored = std::move(description);
    else
        stored = std::make_unique<EffectDescription>(std::move(description));
}

const EffectDescription& FX_GetEffectDescription(const char* name)
{
    auto found = Descriptions().find(name);
    if (found != Descriptions().end()) return *found->second;
    // Reached only for a name not stored yet; once the parsed text is stored, later changes to the
    // global variable have no effect on this lookup.
    if (const char* info = InfoText(name)) {
        DebugConsolePrintf("Info string found for filter/effect \"%s\":\n%s\n", name, info);
        auto& stored = Descriptions()[name];
        stored = std::make_unique<EffectDescription>(FX_ParseDescription(info));
        return *stored;
    }
    const bool effect = BeginsWith(name, "effect_") || BeginsWith(name, "_effect_");
    // For example, "blur" becomes a filter running "blur_shader", and "effect_rain" an effect
    // running the script "effect_rain"; neither has parameters.
    EffectDescription made = {name, name, effect ? std::string(name) : std::string(name) + "_shader",
        effect ? EffectKind_Effect : EffectKind_Filter, {}};
    auto& stored = Descriptions()[name];
    stored = std::make_unique<EffectDescription>(std::move(made));
    return *stored;
}
