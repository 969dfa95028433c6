// Drawing the particle systems: as the room draw's layer element, by depth in rooms without
// layers, and on request. Particles draw as sprites or as the built-in shape images; an additive
// type switches the blend only while its particles draw, and normal blending always returns
// once a system is drawn, however its drawing ends.
#include "draw/particles/particle_draw.h"
#include "draw/particles/particles.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/matrix.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns particle systems into sprite draws, replacement images or hand-built quads. The entry
// points pick systems by index or by depth and hand them to one routine, which walks the particle
// list in draw order and carries a blend flag from particle to particle, so the blend mode changes
// just where the additive setting does. The depth queries let a caller visit the automatically
// drawn systems from the greatest depth downward, and the value below tells it that none is left.
constexpr float kNoDepth = -1e9f;

struct ShapeVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(ShapeVertex) == VertexFormat_Textured);

// Triangle wave for w in 0..4: 0 gives -1, 1 gives 0, 2 gives 1 and 3 gives 0 again.
float Tri(float w) { return (w > 2 ? 4 - w : w) - 1; }

float WigglePhase(const Particle& p, int64_t k, float width)
{
    // The seed shifts the phase, so particles of one age do not wiggle in unison. Adding 16 after
    // the first remainder brings a negative value into 0..15; with width 4 the phase runs from 0
    // to 3.75 and repeats after 16 steps.
    const int64_t value = int64_t(p.age) + k * int64_t(p.seed);
    return float(((value % 16) + 16) % 16) / width;
}

uint32_t AlphaByte(float alpha)
{
    const float scaled = std::trunc(alpha * 255);
    // The negated test also catches NaN, which ends as 0 like a negative alpha; 0.5 becomes 127.
    if (!(scaled >= 0)) return 0;
    return scaled >= 255 ? 0xFF : uint32_t(scaled);
}

void DrawShape(int32_t shape, float px, float py, float z, const CParticleType& t, float o, const Particle& p)
{
    D3DTexture* texture = ParticleShape_Texture(shape) != nullptr ? ParticleShape_Texture(shape) : GR_WhiteTexture;
    auto* out = static_cast<ShapeVertex*>(VertexBuilder_Alloc(PrimitiveKind_TriangleList, texture, VertexFormat_Textured, 6));
    if (out == nullptr) return;
    // Half extents: size 1 at scale 1 makes a quad 64 units wide and high, centred on the position
    // cut to whole numbers.
    const float hx = 32 * z * t.xscale, hy = 32 * z * t.yscale;
    const float cx = std::trunc(px), cy = std::trunc(py);
    const float theta = o * kDegreesToRadians;
    const bool rotated = std::fabs(o) >= 0.0001f;
    const float cosT = std::cos(theta), sinT = std::sin(theta);
    const uint32_t colour = (p.colour & 0xFFFFFFu) | AlphaByte(p.alpha) << 24;
    auto corner = [&](float dx, float dy, float u, float v) {
        if (!rotated) return ShapeVertex{u, v, colour, cx + dx, cy + dy, GR_DrawDepth};
        // With y growing downward this turns counter-clockwise on screen: at 90 degrees the right
        // edge ends up on top.
        return ShapeVertex{u, v, colour, cx + cosT * dx + sinT * dy, cy - sinT * dx + cosT * dy, GR_DrawDepth};
    };
    const ShapeVertex topLeft = corner(-hx, -hy, 0, 0), topRight = corner(hx, -hy, 1, 0);
    const ShapeVertex bottomRight = corner(hx, hy, 1, 1), bottomLeft = corner(-hx, hy, 0, 1);
    out[0] = topLeft;
    out[1] = topRight;
    out[2] = bottomRight;
    out[3] = bottomRight;
    out[4] = bottomLeft;
    out[5] = topLeft;
}

// The frame of a sprite particle, widened so frames x age cannot overflow.
double SpriteFrame(const CParticleType& t, const Particle& p, int32_t frames)
{
    if (!t.animate) return p.frameStart;
    // Spreads the frames over the life: 8 frames at age 5 of 20 give 2, plus the start frame.
    // DrawParticle has already turned away lives below 1, so the divisor is positive.
    if (t.stretch) return std::trunc(double(frames) * p.age / p.life) + p.frameStart;
    return double(p.frameStart) + p.age;
}

// False when the system's drawing must stop here.
bool DrawParticle(const CParticleSystem& s, const Particle& p, bool& additive)
{
    if (p.life < 1) return false;
    const CParticleType* t = ParticleType_Get(p.type);
    // A particle whose type is gone is skipped and the walk goes on; the checks that return false
    // end the drawing of the whole system.
    if (t == nullptr) return true;
    CSprite* sprite = Sprite_GetByIndex(t->sprite);
    if (sprite == nullptr && (t->shape < 0 || t->shape >= kParticleShapeCount)) return false;
    if (sprite != nullptr && sprite->frameCount < 1) return false;
    float o = p.angle + (t->angleRelative ? p.direction : 0) + Tri(WigglePhase(p, 2, 4)) * t->angleWiggle;
    const float z = p.size + Tri(WigglePhase(p, 1, 4)) * t->sizeWiggle;
    // The flag mirrors the blend mode now set, so a run of particles of the same kind costs at
    // most one switch.
    if (t->additive != additive) {
        GR_SetBlendMode(t->additive ? 1 : 0);
        additive = t->additive;
    }
    const float px = p.x + s.x, py = p.y + s.y;
    if (sprite == nullptr && ParticleShape_Replacement(t->shape) != nullptr) {
        GR_TPE_Draw(ParticleShape_Replacement(t->shape), 32, 32, px, py, z * t->xscale, z * t->yscale, o * kDegreesToRadians,
            p.colour, p.alpha);
    } else if (sprite != nullptr) {
        sprite->Draw(SpriteFrame(*t, p, sprite->frameCount), px, py, z * t->xscale, z * t->yscale, o, p.colour, p.alpha);
    } else {
        DrawShape(t->shape, px, py, z, *t, o, p);
    }
    return true;
}

void ParticleSystem_Draw(const CParticleSystem& s)
{
    bool additive = false;
    const size_t count = s.particles.size();
    for (size_t n = 0; n < count; ++n) {
        // New particles are appended, so index order is oldest first and puts the newest on top.
        // Reversed, three particles draw as 2, 1, 0 and the oldest ends on top.
        const Particle& p = s.particles[s.oldToNew ? n : count - 1 - n];
        if (!DrawParticle(s, p, additive)) break;
    }
    GR_SetBlendMode(0);
}

// Calls `visit` with each system drawn by the room draw, in index order.
template <typename Visit>
void ForEachAutoDrawn(Visit visit)
{
    int32_t last = 0, size = 0;
    ParticleSystems_Count(last, size);
    // `last` is an index, not a count, so the bound is inclusive; unused slots in between come
    // back null.
    for (int32_t i = 0; i <= last; ++i) {
        const CParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->autoDraw) visit(i, *s);
    }
}

}  // namespace

void ParticleSystem_DrawNow(int32_t system)
{
    if (const CParticleSystem* s = ParticleSystem_Get(system)) ParticleSystem_Draw(*s);
}

void ParticleSystem_DrawAuto(int32_t system)
{
    const CParticleSystem* s = ParticleSystem_Get(system);
    if (s != nullptr && s->autoDraw) ParticleSystem_Draw(*s);
}

void ParticleSystems_DrawAtDepth(float depth)
{
    ForEachAutoDrawn([depth](int32_t, const CParticleSystem& s) {
        if (std::fabs(s.depth - depth) < 0.01f) ParticleSystem_Draw(s);
    });
}

float ParticleSystems_MaxDepth()
{
    float most = kNoDepth;
    ForEachAutoDrawn([&most](int32_t, const CParticleSystem& s) { most = std::max(most, s.depth); });
    return most;
}

float ParticleSystems_NextDepthBelow(float depth)
{
    float next = kNoDepth;
    ForEachAutoDrawn([&](int32_t, const CParticleSystem& s) {
        // The strict comparison keeps a walk downward moving: with depths 100, 100 and 50, asking
        // below 100 gives 50, and asking below 50 gives the no-depth value.
        if (s.depth < depth) next = std::max(next, s.depth);
    });
    return next;
}
