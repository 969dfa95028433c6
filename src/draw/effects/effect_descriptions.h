// Effect descriptions: what a layer filter or scripted effect is called, which shader or
// constructor script it runs and which parameters it takes with their defaults and limits. Parsed
// from the JSON texts games store, or made up from a name; kept by name until the process ends.
// Main thread only. Invariant: a parameter's value blocks hold elements x max(arraysize, 1)
// values, at most kEffectMaxParameterValues.
#pragma once

#include "core/data_image/data_image_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum EffectKind : int32_t { EffectKind_None = 0, EffectKind_Filter = 1, EffectKind_Effect = 2 };

enum EffectParameterType : int32_t {
    EffectParameter_None = 0,
    EffectParameter_Float = 1,
    EffectParameter_Int = 2,
    EffectParameter_Bool = 3,
    EffectParameter_Sampler = 4,
};

// The floats of the largest constant buffer: no parameter holds more values.
constexpr int64_t kEffectMaxParameterValues = 16384;

// One value of a parameter, in the field its type uses (a sampler's is a sprite name).
struct EffectValue {
    float real;
    int32_t integer;
    bool truth;
    std::string text;
};

using EffectValueBlock = std::optional<std::vector<EffectValue>>;

struct EffectParameter {
    std::string name, displayName;
    int32_t type;
    int32_t elements;
    int32_t arraySize;
    EffectValueBlock defaults, min, max;
    bool repeat;
    bool filter;
};

struct EffectDescription {
    std::string name, displayName;
    std::string shaderName;  // a filter's shader, or an effect's constructor script
    int32_t kind;
    std::vector<EffectParameter> parameters;  // the well-formed ones only
};

// Reads every entry of the FEDS chunk, {unused word; count; entry offsets} with each entry {name
// text; description text}, and stores its description under its name.
void FX_LoadChunk(DataImageReader& reader);
// A description from its JSON text: a text that does not parse reports "JSON parse error" and
// gives an empty description; a text whose value is no object gives an empty one silently.
EffectDescription FX_ParseDescription(const char* text);
// Stores a description under a name; one stored before under it is replaced in place.
void FX_StoreDescription(const char* name, EffectDescription description);
// The stored description of that name; else one parsed from the text of the game's global
// variable named the name followed by "_info", stored; else a default one made up from the name
// and stored: an
// effect running the script of that name when it begins with "effect_" or "_effect_", else a
// filter running the shader of the name followed by "_shader".
const EffectDescription& FX_GetEffectDescription(const char* name);
