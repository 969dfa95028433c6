// The parameter a track animates, by the track's name: the runtime's "name" property and the
// data-file builder both take a parameter track's `subType` from this one table, so the two
// cannot differ. Plain data and constexpr code only, for the builder's sake.
#pragma once

#include <cstdint>

struct NamedTrackParameter {
    const char* name;
    int32_t subType;
};

// The first match wins; letter case does not count.
inline constexpr NamedTrackParameter NamedTrackParameters[] = {
    {"position", 14}, {"scale", 15}, {"gain", 5}, {"pitch", 6}, {"falloff", 7}, {"rotation", 8},
    {"blend_add", 9}, {"blend_multiply", 10}, {"mask", 12}, {"subject", 13}, {"origin", 16},
    {"image_speed", 17}, {"image_index", 18}, {"image_angle", 8}, {"image_blend", 10}, {"frameSize", 20},
    {"characterSpacing", 21}, {"lineSpacing", 22}, {"paragraphSpacing", 23}, {"frame_size", 20},
    {"character_spacing", 21}, {"line_spacing", 22}, {"paragraph_spacing", 23},
};

constexpr char TrackParameter_Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// 0 for no name and for a name the table lacks.
constexpr int32_t TrackParameter_SubTypeOf(const char* name)
{
    if (name == nullptr) return 0;
    for (const NamedTrackParameter& parameter : NamedTrackParameters) {
        int32_t i = 0;
        while (name[i] != 0 && TrackParameter_Lower(name[i]) == TrackParameter_Lower(parameter.name[i])) ++i;
        if (name[i] == 0 && parameter.name[i] == 0) return parameter.subType;
    }
    return 0;
}

static_assert(TrackParameter_SubTypeOf("Position") == 14 && TrackParameter_SubTypeOf("scale") == 15);
