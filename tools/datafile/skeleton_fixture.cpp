// The fixture skeleton. Its page holds three regions of distinct colours: "upper" red, "lower"
// blue and "skin" (the mesh's) green, so a test reading pixels back knows which slot drew.
#include "datafile/skeleton_fixture.h"

namespace datafile {

// Fills three parts that must agree: the JSON attachments name atlas regions, the atlas gives each
// region's rectangle, and the loop below paints those rectangles. Moving or renaming a region
// means changing each part that mentions it.
SkeletonFixture MakeSkeletonFixture()
{
    SkeletonFixture fixture;
    // Bounds are x, y, width, height: "upper" takes columns 0 to 15, "lower" 16 to 31 and "skin"
    // 32 to 63. The size line must match the default pageWidth and pageHeight.
    fixture.atlas =
        "arm.png\n"
        "size: 64,32\n"
        "filter: linear\n"
        "pma: false\n"
        "upper\n"
        "  bounds: 0,0,16,16\n"
        "lower\n"
        "  bounds: 16,0,16,16\n"
        "  offsets: 0,0,16,16\n"
        "skin\n"
        "  bounds: 32,0,32,32\n"
        "  rotate: 0\n"
        "  index: -1\n";
    // Bone "lower" starts at x 20, the length of its parent "upper". The "blue" skin keeps the
    // attachment name "upper" but its path leads to region "lower", so a change of skin shows as
    // red turning blue. The second "step" key carries its own string, "right", in place of the
    // event's "left". Each vertexCount of 4 goes with eight numbers, one x and y pair per vertex.
    fixture.json = R"({
  "bones": [
    {"name": "root"},
    {"name": "upper", "parent": "root", "length": 20},
    {"name": "lower", "parent": "upper", "x": 20, "length": 20, "transform": "normal"}
  ],
  "slots": [
    {"name": "mesh", "bone": "root", "attachment": "skin"},
    {"name": "upper", "bone": "upper", "attachment": "upper"},
    {"name": "lower", "bone": "lower", "attachment": "lower", "color": "ffffffff", "dark": "202020", "blend": 1},
    {"name": "hitbox", "bone": "root", "attachment": "hitbox"},
    {"name": "clip", "bone": "root", "attachment": "clip"}
  ],
  "transform": [
    {"name": "follow", "bones": ["lower"], "target": "upper", "mixRotate": 0, "mixX": 0, "mixY": 0}
  ],
  "skins": [
    {"name": "default", "attachments": {
      "mesh": {"skin": {"type": "mesh", "uvs": [0,0, 1,0, 1,1, 0,1], "triangles": [0,1,2, 2,3,0],
               "vertices": [-40,-40, -24,-40, -24,-24, -40,-24], "hull": 4}},
      "upper": {"upper": {"x": 10, "width": 16, "height": 16}},
      "lower": {"lower": {"x": 10, "width": 16, "height": 16}},
      "hitbox": {"hitbox": {"type": "boundingbox", "vertexCount": 4, "vertices": [-8,-8, 48,-8, 48,8, -8,8]}},
      "clip": {"clip": {"type": "clipping", "end": "clip", "vertexCount": 4, "vertices": [-100,-100, 100,-100, 100,100, -100,100]}}
    }},
    {"name": "blue", "attachments": {
      "upper": {"upper": {"path": "lower", "x": 10, "width": 16, "height": 16}}
    }}
  ],
  "events": {"step": {"int": 1, "float": 0.5, "string": "left"}},
  "animations": {
    "walk": {
      "bones": {"upper": {"rotate": [{"time": 0, "value": 0, "curve": [0.25, 0, 0.75, 1]}, {"time": 0.5, "value": 90}, {"time": 1, "value": 0}]},
                "lower": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 4, "y": 0}]}},
      "slots": {"lower": {"rgba": [{"time": 0, "color": "ffffffff"}, {"time": 1, "color": "ff8080ff"}]}},
      "events": [{"time": 0.25, "name": "step"}, {"time": 0.75, "name": "step", "string": "right"}],
      "draworder": [{"time": 0.5, "offsets": [{"slot": "mesh", "offset": 2}]}]
    },
    "wave": {
      "bones": {"upper": {"rotate": [{"time": 0, "value": 0}, {"time": 0.5, "value": 45}]}},
      "transform": {"follow": [{"time": 0, "mixRotate": 0, "mixX": 0, "mixY": 0}]}
    }
  }
})";
    // The page starts fully transparent, and pixels outside the regions stay so.
    fixture.pagePixels.assign(size_t(fixture.pageWidth) * size_t(fixture.pageHeight) * 4, 0);
    for (int32_t y = 0; y < fixture.pageHeight; ++y) {
        for (int32_t x = 0; x < fixture.pageWidth; ++x) {
            // Rows follow each other without padding: x 33, y 1 starts at byte (64 + 33) * 4 =
            // 388.
            uint8_t* pixel = &fixture.pagePixels[(size_t(y) * size_t(fixture.pageWidth) + size_t(x)) * 4];
            // Only "skin" reaches below row 15, so the pixel at 5, 20 is skipped while the one at
            // 40, 20 is painted.
            const bool region = y < 16 || x >= 32;
            if (!region) continue;
            // The three column ranges do not overlap, so exactly one colour channel is 255 in a
            // painted pixel.
            pixel[0] = x < 16 ? 255 : 0;
            pixel[1] = x >= 32 ? 255 : 0;
            pixel[2] = x >= 16 && x < 32 ? 255 : 0;
            pixel[3] = 255;
        }
    }
    return fixture;
}

}  // namespace datafile
