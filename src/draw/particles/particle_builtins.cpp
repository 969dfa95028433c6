// The part_* builtins: plain stores into the type, system and emitter records, and the calls of
// creation, the step and drawing. Every one ignores an index that names nothing; results are
// reals.
#include "draw/particles/particle_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "draw/particles/particle_draw.h"
#include "draw/particles/particle_rooms.h"
#include "draw/particles/particles.h"
#include "gfx/state/builtin_values.h"

namespace {

template <typename Store>
void WithType(RValue* args, Store store)
{
    if (CParticleType* t = ParticleType_Get(ArgInt32(args, 0))) store(*t);
}

template <typename Store>
void WithSystem(RValue* args, Store store)
{
    if (CParticleSystem* s = ParticleSystem_Get(ArgInt32(args, 0))) store(*s);
}

void part_type_create(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, ParticleType_Create());
}

void part_type_destroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { ParticleType_Destroy(ArgInt32(args, 0)); }

void part_type_exists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, ParticleType_Exists(ArgInt32(args, 0)) ? 1 : 0);
}

void part_type_clear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { ParticleType_Clear(ArgInt32(args, 0)); }

void part_type_shape(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.shape = ArgInt32(args, 1);
        t.sprite = -1;
    });
}

void part_type_sprite(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.sprite = ArgInt32(args, 1);
        t.animate = ArgBool(args, 2);
        t.stretch = ArgBool(args, 3);
        t.randomFrame = ArgBool(args, 4);
    });
}

void part_type_size(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.sizeMin = ArgFloat(args, 1);
        t.sizeMax = ArgFloat(args, 2);
        t.sizeIncr = ArgFloat(args, 3);
        t.sizeWiggle = ArgFloat(args, 4);
    });
}

void part_type_scale(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.xscale = ArgFloat(args, 1);
        t.yscale = ArgFloat(args, 2);
    });
}

void part_type_life(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.lifeMin = ArgInt32(args, 1);
        t.lifeMax = ArgInt32(args, 2);
    });
}

void part_type_step(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.stepNumber = ArgInt32(args, 1);
        t.stepType = ArgInt32(args, 2);
    });
}

void part_type_death(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.deathNumber = ArgInt32(args, 1);
        t.deathType = ArgInt32(args, 2);
    });
}

void part_type_speed(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.speedMin = ArgFloat(args, 1);
        t.speedMax = ArgFloat(args, 2);
        t.speedIncr = ArgFloat(args, 3);
        t.speedWiggle = ArgFloat(args, 4);
    });
}

void part_type_direction(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.dirMin = ArgFloat(args, 1);
        t.dirMax = ArgFloat(args, 2);
        t.dirIncr = ArgFloat(args, 3);
        t.dirWiggle = ArgFloat(args, 4);
    });
}

void part_type_orientation(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.angleMin = ArgFloat(args, 1);
        t.angleMax = ArgFloat(args, 2);
        t.angleIncr = ArgFloat(args, 3);
        t.angleWiggle = ArgFloat(args, 4);
        t.angleRelative = ArgBool(args, 5);
    });
}

void part_type_gravity(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.gravityAmount = ArgFloat(args, 1);
        t.gravityDir = ArgFloat(args, 2);
    });
}

void part_type_colour1(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.colourMode = 0;
        t.colour1 = ArgUInt32(args, 1);
    });
}

void part_type_colour2(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.colourMode = 1;
        t.colour1 = ArgUInt32(args, 1);
        t.colour2 = ArgUInt32(args, 2);
    });
}

void part_type_colour3(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.colourMode = 2;
        t.colour1 = ArgUInt32(args, 1);
        t.colour2 = ArgUInt32(args, 2);
        t.colour3 = ArgUInt32(args, 3);
    });
}

void part_type_colour_mix(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.colourMode = 5;
        t.colour1 = ArgUInt32(args, 1);
        t.colour2 = ArgUInt32(args, 2);
    });
}

// The six channel bounds of the random colour modes, in argument order.
void StoreChannelRanges(CParticleType& t, int32_t mode, RValue* args)
{
    t.colourMode = mode;
    t.colour1 = ArgUInt32(args, 1);
    t.colour2 = ArgUInt32(args, 2);
    t.colour3 = ArgUInt32(args, 3);
    t.colourParam4 = ArgUInt32(args, 4);
    t.colourParam5 = ArgUInt32(args, 5);
    t.colourParam6 = ArgUInt32(args, 6);
}

void part_type_colour_rgb(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) { StoreChannelRanges(t, 3, args); });
}

void part_type_colour_hsv(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) { StoreChannelRanges(t, 4, args); });
}

void part_type_alpha1(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) { t.alpha1 = t.alpha2 = t.alpha3 = ArgFloat(args, 1); });
}

void part_type_alpha2(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.alpha1 = ArgFloat(args, 1);
        t.alpha3 = ArgFloat(args, 2);
        t.alpha2 = (t.alpha1 + t.alpha3) * 0.5f;
    });
}

void part_type_alpha3(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.alpha1 = ArgFloat(args, 1);
        t.alpha2 = ArgFloat(args, 2);
        t.alpha3 = ArgFloat(args, 3);
    });
}

void part_type_blend(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) { t.additive = ArgBool(args, 1); });
}

void part_system_create(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, ParticleSystem_CreateOnLayer(-1, true));
}

void part_system_destroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { ParticleSystem_Destroy(ArgInt32(args, 0)); }

void part_system_exists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, ParticleSystem_Exists(ArgInt32(args, 0)) ? 1 : 0);
}

void part_system_clear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleSystem_Clear(ArgInt32(args, 0));
    ParticleSystem_Relink(ArgInt32(args, 0));
}

void part_system_draw_order(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithSystem(args, [args](CParticleSystem& s) { s.oldToNew = ArgBool(args, 1); });
}

void part_system_depth(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleSystem_SetDepth(ArgInt32(args, 0), ArgFloat(args, 1));
}

void part_system_position(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithSystem(args, [args](CParticleSystem& s) {
        s.x = ArgFloat(args, 1);
        s.y = ArgFloat(args, 2);
    });
}

void part_system_automatic_update(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithSystem(args, [args](CParticleSystem& s) { s.autoUpdate = ArgBool(args, 1); });
}

void part_system_automatic_draw(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithSystem(args, [args](CParticleSystem& s) { s.autoDraw = ArgBool(args, 1); });
}

void part_system_update(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { ParticleSystem_Step(ArgInt32(args, 0)); }

void part_system_drawit(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { ParticleSystem_DrawNow(ArgInt32(args, 0)); }

// A layer named by a string or given by its id, in the layer builtins' target room.
int32_t LayerArgument(RValue* args, int32_t i)
{
    if (RValueKind(&args[i]) == ValueKind_String) return ParticleLayers_FindByName(ArgString(args, i));
    return ArgInt32(args, i);
}

void part_system_create_layer(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const int32_t layer = LayerArgument(args, 0);
    const bool persistent = argc > 1 && ArgBool(args, 1);
    BuiltinResult_Real(result, layer == -1 ? -1 : ParticleSystem_CreateOnLayer(layer, persistent));
}

void part_system_get_layer(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, ParticleSystem_GetLayer(ArgInt32(args, 0)));
}

void part_system_layer(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t layer = LayerArgument(args, 1);
    if (layer != -1) ParticleSystem_SetLayer(ArgInt32(args, 0), layer);
    BuiltinResult_Real(result, -1);
}

void part_particles_create(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleSystem_CreateParticles(ArgInt32(args, 0), ArgFloat(args, 1), ArgFloat(args, 2), ArgInt32(args, 3),
        ArgInt32(args, 4));
}

void part_particles_create_colour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleSystem_CreateParticlesColour(ArgInt32(args, 0), ArgFloat(args, 1), ArgFloat(args, 2), ArgInt32(args, 3),
        ArgUInt32(args, 4), ArgInt32(args, 5));
}

void part_particles_clear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithSystem(args, [](CParticleSystem& s) { s.particles.clear(); });
}

void part_particles_count(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CParticleSystem* s = ParticleSystem_Get(ArgInt32(args, 0));
    BuiltinResult_Real(result, s != nullptr ? double(s->particles.size()) : 0);
}

void part_emitter_create(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, ParticleEmitter_Create(ArgInt32(args, 0)));
}

void part_emitter_destroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleEmitter_Destroy(ArgInt32(args, 0), ArgInt32(args, 1));
}

void part_emitter_destroy_all(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleEmitter_DestroyAll(ArgInt32(args, 0));
}

void part_emitter_exists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, ParticleEmitter_Exists(ArgInt32(args, 0), ArgInt32(args, 1)) ? 1 : 0);
}

void part_emitter_clear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleEmitter_Clear(ArgInt32(args, 0), ArgInt32(args, 1));
}

void part_emitter_region(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CParticleEmitter* e = ParticleEmitter_Get(ArgInt32(args, 0), ArgInt32(args, 1));
    if (e == nullptr) return;
    e->xMin = ArgFloat(args, 2);
    e->xMax = ArgFloat(args, 3);
    e->yMin = ArgFloat(args, 4);
    e->yMax = ArgFloat(args, 5);
    e->shape = ArgInt32(args, 6);
    e->distribution = ArgInt32(args, 7);
}

void part_emitter_burst(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleEmitter_Burst(ArgInt32(args, 0), ArgInt32(args, 1), ArgInt32(args, 2), ArgInt32(args, 3));
}

// Checks the emitter index against the slots only, so a destroyed emitter's stream can be set.
void part_emitter_stream(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CParticleSystem* s = ParticleSystem_Get(ArgInt32(args, 0));
    if (s == nullptr) {
        DebugConsolePrintf("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    const int32_t emitter = ArgInt32(args, 1);
    if (emitter < 0 || size_t(emitter) >= s->emitters.size()) {
        DebugConsolePrintf("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    s->emitters[size_t(emitter)].streamType = ArgInt32(args, 2);
    s->emitters[size_t(emitter)].streamNumber = ArgInt32(args, 3);
}

struct ParticleEntry {
    const char* name;
    BuiltinFn function;
    int arguments;
};

constexpr ParticleEntry ParticleEntries[] = {
    {"part_type_create", part_type_create, 0},
    {"part_type_destroy", part_type_destroy, 1},
    {"part_type_exists", part_type_exists, 1},
    {"part_type_clear", part_type_clear, 1},
    {"part_type_shape", part_type_shape, 2},
    {"part_type_sprite", part_type_sprite, 5},
    {"part_type_size", part_type_size, 5},
    {"part_type_scale", part_type_scale, 3},
    {"part_type_life", part_type_life, 3},
    {"part_type_step", part_type_step, 3},
    {"part_type_death", part_type_death, 3},
    {"part_type_speed", part_type_speed, 5},
    {"part_type_direction", part_type_direction, 5},
    {"part_type_orientation", part_type_orientation, 6},
    {"part_type_gravity", part_type_gravity, 3},
    {"part_type_colour1", part_type_colour1, 2},
    {"part_type_color1", part_type_colour1, 2},
    {"part_type_colour2", part_type_colour2, 3},
    {"part_type_color2", part_type_colour2, 3},
    {"part_type_colour3", part_type_colour3, 4},
    {"part_type_color3", part_type_colour3, 4},
    {"part_type_colour_mix", part_type_colour_mix, 3},
    {"part_type_color_mix", part_type_colour_mix, 3},
    {"part_type_colour_rgb", part_type_colour_rgb, 7},
    {"part_type_color_rgb", part_type_colour_rgb, 7},
    {"part_type_colour_hsv", part_type_colour_hsv, 7},
    {"part_type_color_hsv", part_type_colour_hsv, 7},
    {"part_type_alpha1", part_type_alpha1, 2},
    {"part_type_alpha2", part_type_alpha2, 3},
    {"part_type_alpha3", part_type_alpha3, 4},
    {"part_type_blend", part_type_blend, 2},
    {"part_system_create", part_system_create, 0},
    {"part_system_destroy", part_system_destroy, 1},
    {"part_system_exists", part_system_exists, 1},
    {"part_system_clear", part_system_clear, 1},
    {"part_system_draw_order", part_system_draw_order, 2},
    {"part_system_depth", part_system_depth, 2},
    {"part_system_position", part_system_position, 3},
    {"part_system_automatic_update", part_system_automatic_update, 2},
    {"part_system_automatic_draw", part_system_automatic_draw, 2},
    {"part_system_update", part_system_update, 1},
    {"part_system_drawit", part_system_drawit, 1},
    {"part_particles_create", part_particles_create, 5},
    {"part_particles_create_colour", part_particles_create_colour, 6},
    {"part_particles_create_color", part_particles_create_colour, 6},
    {"part_particles_clear", part_particles_clear, 1},
    {"part_particles_count", part_particles_count, 1},
    {"part_emitter_create", part_emitter_create, 1},
    {"part_emitter_destroy", part_emitter_destroy, 2},
    {"part_emitter_destroy_all", part_emitter_destroy_all, 1},
    {"part_emitter_exists", part_emitter_exists, 2},
    {"part_emitter_clear", part_emitter_clear, 2},
    {"part_emitter_region", part_emitter_region, 8},
    {"part_emitter_burst", part_emitter_burst, 4},
    {"part_emitter_stream", part_emitter_stream, 4},
};

// Only the new runtime places systems on layers.
constexpr ParticleEntry LayerEntries[] = {
    {"part_system_create_layer", part_system_create_layer, -1},
    {"part_system_get_layer", part_system_get_layer, 1},
    {"part_system_layer", part_system_layer, 2},
};

}  // namespace

void Particles_RegisterBuiltins()
{
    for (const ParticleEntry& entry : ParticleEntries) Builtin_Register(entry.name, entry.function, entry.arguments);
    if (!NewRuntime) return;
    for (const ParticleEntry& entry : LayerEntries) Builtin_Register(entry.name, entry.function, entry.arguments);
}
