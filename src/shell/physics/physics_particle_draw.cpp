// physics_particle_draw and physics_particle_draw_ext: every particle that passes the filter drawn
// as a quad of a sprite frame's texture-page entry, at its position in pixels, through the vertex
// batch as a triangle list. A particle passes when its flags are 0 or meet the type mask, and its
// category is the one asked for (0: any).
#include "shell/physics/physics_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/state/draw_state.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "motion/physics/particles/particle_system.h"
#include "motion/physics/physics_world.h"
#include "rooms/rooms/room.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The batch takes 16,384 vertices at most: whole quads of six.
constexpr int32_t ParticlesPerBatch = 16380 / 6;

// Six four-byte fields, 24 bytes in all, written straight into the memory the vertex batch hands
// out, so their order is part of the format.
struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
// VertexFormat_Textured doubles as the vertex size in bytes; a field added or widened stops the
// build here instead of shifting later vertices.
static_assert(sizeof(Vertex) == VertexFormat_Textured);

// Filled by FindFrame only when it returns true. Both pointers are borrowed, and the origin is in
// sprite pixels, unscaled.
struct FrameImage {
    TexturePageEntry* page;
    TextureEntry* texture;
    float originX, originY;
};

// The frame of the sprite (wrapped into its frames, negative ones from the end) when its texture
// is ready.
bool FindFrame(int32_t spriteIndex, int32_t frame, FrameImage* image)
{
    const CSprite* sprite = Sprite_GetByIndex(spriteIndex);
    if (sprite == nullptr || sprite->frameCount <= 0) return false;
    // With 4 frames, 9 becomes 1, while -1 stays -1 after the remainder and the next line makes it
    // 3. The frameCount test above keeps this from dividing by zero.
    frame %= sprite->frameCount;
    if (frame < 0) frame += sprite->frameCount;
    TexturePageEntry* page = sprite->GetFrameTexture(frame).entry;
    if (page == nullptr) return false;
    TextureEntry* texture = GR_Texture_Get(page->textureId, false, false, false, true);
    if (texture == nullptr || texture->native == nullptr) return false;
    // The entry itself is changed, not a copy, so an empty target size stays 1 for later users of
    // this entry too.
    if (page->targetWidth == 0) page->targetWidth = 1;
    if (page->targetHeight == 0) page->targetHeight = 1;
    *image = {page, texture, float(sprite->originX), float(sprite->originY)};
    return true;
}

// Collects indices in ascending order, so particles are drawn in the system's order, and the
// caller knows how many vertices to reserve before it writes any.
std::vector<int32_t> Passing(const PhysicsParticleSystem& particles, uint32_t typeMask, int32_t category)
{
    std::vector<int32_t> passing;
    for (int32_t i = 0; i < particles.Count(); ++i) {
        const uint32_t flags = particles.flags[size_t(i)];
        // Flags of 6 meet a mask of 2 but not a mask of 1; flags of 0 pass even a mask of 0.
        if ((flags == 0 || (flags & typeMask) != 0) && (category == 0 || particles.userData[size_t(i)] == category))
            passing.push_back(i);
    }
    return passing;
}

// Two triangles (top-left, top-right, bottom-right) and (bottom-right, bottom-left, top-left).
Vertex* PutQuad(Vertex* out, const Vertex corners[4])
{
    // Corners must come in the order top-left, top-right, bottom-right, bottom-left. The returned
    // pointer is where the next quad starts.
    for (int corner : {0, 1, 2, 2, 3, 0}) *out++ = corners[corner];
    return out;
}

// The defaults describe the plain draw, which ignores colour here and takes each particle's own.
struct Style {
    bool ext = false;
    float xScale = 1, yScale = 1, angle = 0;
    uint32_t colour = 0;
};

// Both builtins share their first four arguments: type mask, category, sprite and frame. A missing
// world is reported, but an unready frame or an empty selection just draws nothing.
void Draw(const RValue* args, const Style& style)
{
    CPhysicsWorld* world = CurrentRoom != nullptr ? CurrentRoom->physicsWorld : nullptr;
    if (world == nullptr) {
        ScriptErrorText("physics_particles_draw() The current room does not have a physics world representation");
        return;
    }
    FrameImage image;
    if (!FindFrame(ArgInt32(args, 2), ArgInt32(args, 3), &image)) return;
    const PhysicsParticleSystem& particles = world->Particles();
    const std::vector<int32_t> passing = Passing(particles, ArgUInt32(args, 0), ArgInt32(args, 1));
    if (passing.empty()) return;
    const TexturePageEntry& page = *image.page;
    // Page pixels become texture coordinates: sourceX 64 and sourceWidth 32 with a texelWidth of
    // 1/256 give 0.25 to 0.375.
    const float uL = float(page.sourceX) * image.texture->texelWidth;
    const float vT = float(page.sourceY) * image.texture->texelHeight;
    const float uR = float(page.sourceX + page.sourceWidth) * image.texture->texelWidth;
    const float vB = float(page.sourceY + page.sourceHeight) * image.texture->texelHeight;
    // Offsets from the particle, placing the sprite's origin on it: targetX 2, originX 16 and
    // xScale 2 give left -28, and a targetWidth of 32 then gives right 36.
    const float left = (float(page.targetX) - image.originX) * style.xScale;
    const float top = (float(page.targetY) - image.originY) * style.yScale;
    const float right = left + float(page.targetWidth) * style.xScale;
    const float bottom = top + float(page.targetHeight) * style.yScale;
    // The angle is in radians here; below 0.001 the corners skip the rotation.
    const bool turned = style.ext && std::fabs(style.angle) >= 0.001f;
    const float c = std::cos(style.angle);
    const float s = std::sin(style.angle);
    const float scale = world->pixelsToMetres;
    const auto corner = [&](float px, float py, float cx, float cy, float u, float v, uint32_t colour) {
        if (!turned) return Vertex{u, v, colour, px + cx, py + cy, GR_DrawDepth};
        // Screen y grows downwards, hence the minus on the sine for y: at 90 degrees the corner
        // (10, 0) lands at (0, -10), above the particle.
        return Vertex{u, v, colour, px + cx * c + cy * s, py - cx * s + cy * c, GR_DrawDepth};
    };
    const int32_t perBatch = style.ext ? int32_t(passing.size()) : ParticlesPerBatch;
    for (size_t done = 0; done < passing.size();) {
        // A plain draw of 6000 particles goes out as 2730, 2730 and 540.
        const int32_t count = int32_t(std::min(passing.size() - done, size_t(perBatch)));
        auto* out = static_cast<Vertex*>(
            VertexBuilder_Alloc(PrimitiveKind_TriangleList, image.texture->native, VertexFormat_Textured, count * 6));
        if (out == nullptr) return;
        for (int32_t n = 0; n < count; ++n) {
            const size_t i = size_t(passing[done + size_t(n)]);
            const PhysicsParticleColour& own = particles.colours[i];
            // Alpha takes the top byte and red the lowest: a 255, b 0, g 128, r 64 pack to
            // 0xFF008040.
            const uint32_t colour = style.ext ? style.colour
                                              : uint32_t(own.a) << 24 | uint32_t(own.b) << 16 | uint32_t(own.g) << 8 | own.r;
            // Positions are kept in metres, so dividing by metres per pixel gives pixels: 3.2 at a
            // scale of 0.1 is 32.
            const float px = particles.positions[i].x / scale;
            const float py = particles.positions[i].y / scale;
            const Vertex corners[4] = {corner(px, py, left, top, uL, vT, colour), corner(px, py, right, top, uR, vT, colour),
                                       corner(px, py, right, bottom, uR, vB, colour),
                                       corner(px, py, left, bottom, uL, vB, colour)};
            out = PutQuad(out, corners);
        }
        done += size_t(count);
    }
}

void F_PhysicsParticleDraw(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { Draw(args, Style{}); }

// Turned counter-clockwise on screen by a positive angle, every vertex in the one colour.
void F_PhysicsParticleDrawExt(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const uint8_t alpha = PhysicsParticle_AlphaByte(ArgFloat(args, 8));
    Style style;
    style.ext = true;
    style.xScale = ArgFloat(args, 4);
    style.yScale = ArgFloat(args, 5);
    style.angle = ArgFloat(args, 6) * std::numbers::pi_v<float> / 180.0f;
    // The top byte of the script's colour is dropped, so opacity comes from the alpha argument
    // alone: 0x0000FF with an alpha byte of 128 gives 0x800000FF.
    style.colour = (ArgUInt32(args, 7) & 0xFFFFFF) | uint32_t(alpha) << 24;
    Draw(args, style);
}

}  // namespace

void PhysicsParticleDraw_RegisterBuiltins()
{
    Builtin_Register("physics_particle_draw", F_PhysicsParticleDraw, 4);
    Builtin_Register("physics_particle_draw_ext", F_PhysicsParticleDrawExt, 9);
}
