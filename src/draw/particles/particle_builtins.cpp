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

// Looks up the type named by argument 0 and runs the store only when there is one. The setters
// read their other arguments inside the store, so with an unknown index those are not even
// converted.
template <typename Store>
void WithType(RValue* args, Store store)
{
    if (CParticleType* t = ParticleType_Get(ArgInt32(args, 0))) store(*t);
}

// The same guard for systems: argument 0 names the system, and an unknown one leaves everything as
// it was.
template <typename Store>
void WithSystem(RValue* args, Store store)
{
    if (CParticleSystem* s = ParticleSystem_Get(ArgInt32(args, 0))) store(*s);
}

// Takes no arguments; the new type's index goes back to the script as a real, and the other
// part_type_* calls expect it as their first argument.
void F_PartTypeCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, ParticleType_Create());
}

void F_PartTypeDestroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { ParticleType_Destroy(ArgInt32(args, 0)); }

void F_PartTypeExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, ParticleType_Exists(ArgInt32(args, 0)) ? 1 : 0);
}

void F_PartTypeClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { ParticleType_Clear(ArgInt32(args, 0)); }

void F_PartTypeShape(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.shape = ArgInt32(args, 1);
        // A shape and a sprite don't add up: setting the shape drops the sprite. The reverse does
        // not hold, since part_type_sprite leaves the stored shape alone, so the order of the two
        // calls matters.
        t.sprite = -1;
    });
}

// Stores the sprite index as given, without checking here that such a sprite exists, together with
// the three flags that go with it.
void F_PartTypeSprite(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.sprite = ArgInt32(args, 1);
        t.animate = ArgBool(args, 2);
        t.stretch = ArgBool(args, 3);
        t.randomFrame = ArgBool(args, 4);
    });
}

// The bounds are stored as given, neither swapped nor clamped: a call with 3 and 1 leaves sizeMin
// at 3 and sizeMax at 1. The life, speed, direction and orientation setters treat their bounds the
// same way.
void F_PartTypeSize(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.sizeMin = ArgFloat(args, 1);
        t.sizeMax = ArgFloat(args, 2);
        t.sizeIncr = ArgFloat(args, 3);
        t.sizeWiggle = ArgFloat(args, 4);
    });
}

void F_PartTypeScale(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.xscale = ArgFloat(args, 1);
        t.yscale = ArgFloat(args, 2);
    });
}

// Unlike the size and speed bounds, the life bounds are whole numbers, so they are read with
// ArgInt32.
void F_PartTypeLife(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.lifeMin = ArgInt32(args, 1);
        t.lifeMax = ArgInt32(args, 2);
    });
}

// Only the number and the type index are kept. The index is not looked up here, so it can name a
// type that does not exist at the time of the call.
void F_PartTypeStep(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.stepNumber = ArgInt32(args, 1);
        t.stepType = ArgInt32(args, 2);
    });
}

// Separate fields from those of part_type_step, so a type can hold both settings at once.
void F_PartTypeDeath(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.deathNumber = ArgInt32(args, 1);
        t.deathType = ArgInt32(args, 2);
    });
}

void F_PartTypeSpeed(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.speedMin = ArgFloat(args, 1);
        t.speedMax = ArgFloat(args, 2);
        t.speedIncr = ArgFloat(args, 3);
        t.speedWiggle = ArgFloat(args, 4);
    });
}

void F_PartTypeDirection(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.dirMin = ArgFloat(args, 1);
        t.dirMax = ArgFloat(args, 2);
        t.dirIncr = ArgFloat(args, 3);
        t.dirWiggle = ArgFloat(args, 4);
    });
}

// Has one argument more than the size, speed and direction setters: the flag in argument 5, which
// is why its table entry says 6.
void F_PartTypeOrientation(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.angleMin = ArgFloat(args, 1);
        t.angleMax = ArgFloat(args, 2);
        t.angleIncr = ArgFloat(args, 3);
        t.angleWiggle = ArgFloat(args, 4);
        t.angleRelative = ArgBool(args, 5);
    });
}

void F_PartTypeGravity(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.gravityAmount = ArgFloat(args, 1);
        t.gravityDir = ArgFloat(args, 2);
    });
}

// Mode 0 writes colour1 only. What an earlier call put into colour2 and colour3 stays in the
// record, so code that reads those fields must look at colourMode first.
void F_PartTypeColour1(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.colourMode = 0;
        t.colour1 = ArgUInt32(args, 1);
    });
}

void F_PartTypeColour2(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.colourMode = 1;
        t.colour1 = ArgUInt32(args, 1);
        t.colour2 = ArgUInt32(args, 2);
    });
}

void F_PartTypeColour3(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.colourMode = 2;
        t.colour1 = ArgUInt32(args, 1);
        t.colour2 = ArgUInt32(args, 2);
        t.colour3 = ArgUInt32(args, 3);
    });
}

// Fills the same two fields as part_type_colour2; only the mode, 5 instead of 1, tells the two
// apart.
void F_PartTypeColourMix(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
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
    // The first three bounds share their fields with the plain colours, so a later
    // part_type_colour3 overwrites them and leaves colourParam4 to colourParam6 behind. The mode
    // has to change together with the values, or the old mode would read them with the wrong
    // meaning.
    t.colourMode = mode;
    t.colour1 = ArgUInt32(args, 1);
    t.colour2 = ArgUInt32(args, 2);
    t.colour3 = ArgUInt32(args, 3);
    t.colourParam4 = ArgUInt32(args, 4);
    t.colourParam5 = ArgUInt32(args, 5);
    t.colourParam6 = ArgUInt32(args, 6);
}

// The RGB and HSV forms differ only in the mode they pass, 3 here and 4 for HSV; the meaning of
// the six bounds follows from it.
void F_PartTypeColourRgb(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) { StoreChannelRanges(t, 3, args); });
}

void F_PartTypeColourHsv(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) { StoreChannelRanges(t, 4, args); });
}

// A constant alpha is stored as three equal values, so no separate alpha mode is needed.
void F_PartTypeAlpha1(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) { t.alpha1 = t.alpha2 = t.alpha3 = ArgFloat(args, 1); });
}

void F_PartTypeAlpha2(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.alpha1 = ArgFloat(args, 1);
        t.alpha3 = ArgFloat(args, 2);
        // The two given values go to the ends and the middle is their mean, which makes the three
        // values lie on a straight line: 1 and 0.5 give 0.75 for alpha2.
        t.alpha2 = (t.alpha1 + t.alpha3) * 0.5f;
    });
}

// Sets the middle value freely, where part_type_alpha2 would derive it from the ends.
void F_PartTypeAlpha3(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) {
        t.alpha1 = ArgFloat(args, 1);
        t.alpha2 = ArgFloat(args, 2);
        t.alpha3 = ArgFloat(args, 3);
    });
}

void F_PartTypeBlend(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithType(args, [args](CParticleType& t) { t.additive = ArgBool(args, 1); });
}

// The -1 stands for no layer and the true makes the system persistent. part_system_create_layer
// reaches the same function but refuses -1, so a system without a layer comes from here.
void F_PartSystemCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, ParticleSystem_CreateOnLayer(-1, true));
}

void F_PartSystemDestroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { ParticleSystem_Destroy(ArgInt32(args, 0)); }

void F_PartSystemExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, ParticleSystem_Exists(ArgInt32(args, 0)) ? 1 : 0);
}

void F_PartSystemClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Clears before relinking, so the relink sees the system as the clear left it. Both calls get
    // the same index.
    ParticleSystem_Clear(ArgInt32(args, 0));
    ParticleSystem_Relink(ArgInt32(args, 0));
}

void F_PartSystemDrawOrder(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithSystem(args, [args](CParticleSystem& s) { s.oldToNew = ArgBool(args, 1); });
}

// Goes through ParticleSystem_SetDepth and not through WithSystem and a plain store, as position
// and draw order do. Keep that route when changing this, since a direct store would bypass
// whatever the function does besides.
void F_PartSystemDepth(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleSystem_SetDepth(ArgInt32(args, 0), ArgFloat(args, 1));
}

// Moves the system's own origin fields only; the particles' records are not touched here.
void F_PartSystemPosition(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithSystem(args, [args](CParticleSystem& s) {
        s.x = ArgFloat(args, 1);
        s.y = ArgFloat(args, 2);
    });
}

// Stores the flag and nothing else. part_system_update does not test it before calling the step,
// so a script can turn automatic updates off and step the system itself.
void F_PartSystemAutomaticUpdate(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithSystem(args, [args](CParticleSystem& s) { s.autoUpdate = ArgBool(args, 1); });
}

void F_PartSystemAutomaticDraw(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WithSystem(args, [args](CParticleSystem& s) { s.autoDraw = ArgBool(args, 1); });
}

void F_PartSystemUpdate(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { ParticleSystem_Step(ArgInt32(args, 0)); }

// The drawing counterpart of part_system_update: called on request, with no test of autoDraw here.
void F_PartSystemDrawit(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { ParticleSystem_DrawNow(ArgInt32(args, 0)); }

// A layer named by a string or given by its id, in the layer builtins' target room.
int32_t LayerArgument(RValue* args, int32_t i)
{
    // Only a string is looked up by name; any other kind is read as a layer id. Both callers take
    // -1 as no layer.
    if (RValueKind(&args[i]) == ValueKind_String) return ParticleLayers_FindByName(ArgString(args, i));
    return ArgInt32(args, i);
}

void F_PartSystemCreateLayer(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Registered with an argument count of -1, so it has to test argc before touching args. A
    // missing layer counts as -1 and a missing second argument as not persistent.
    const int32_t layer = argc > 0 ? LayerArgument(args, 0) : -1;
    const bool persistent = argc > 1 && ArgBool(args, 1);
    // For layer -1 the script gets -1 and no system is created. Passing it on would ask for a
    // system without a layer, as part_system_create does.
    BuiltinResult_Real(result, layer == -1 ? -1 : ParticleSystem_CreateOnLayer(layer, persistent));
}

void F_PartSystemGetLayer(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, ParticleSystem_GetLayer(ArgInt32(args, 0)));
}

void F_PartSystemLayer(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t layer = LayerArgument(args, 1);
    // An unresolved layer leaves the system where it is. The result is -1 whether or not the
    // system was moved, so a script can't tell from it.
    if (layer != -1) ParticleSystem_SetLayer(ArgInt32(args, 0), layer);
    BuiltinResult_Real(result, -1);
}

// System, position, type and number, in that order; no emitter is involved.
void F_PartParticlesCreate(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleSystem_CreateParticles(ArgInt32(args, 0), ArgFloat(args, 1), ArgFloat(args, 2), ArgInt32(args, 3),
        ArgInt32(args, 4));
}

// The colour sits in argument 4, between type and number, so the number moves to argument 5
// compared with part_particles_create.
void F_PartParticlesCreateColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleSystem_CreateParticlesColour(ArgInt32(args, 0), ArgFloat(args, 1), ArgFloat(args, 2), ArgInt32(args, 3),
        ArgUInt32(args, 4), ArgInt32(args, 5));
}

void F_PartParticlesClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Empties the particle list alone; the system's emitters, position and flags keep their
    // values, whereas part_system_clear hands the whole system to ParticleSystem_Clear.
    WithSystem(args, [](CParticleSystem& s) { s.particles.clear(); });
}

void F_PartParticlesCount(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Looks the system up itself, because WithSystem would skip the store and leave the result
    // unset for an unknown system; here that case must answer 0.
    const CParticleSystem* s = ParticleSystem_Get(ArgInt32(args, 0));
    BuiltinResult_Real(result, s != nullptr ? double(s->particles.size()) : 0);
}

void F_PartEmitterCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, ParticleEmitter_Create(ArgInt32(args, 0)));
}

// The emitter builtins take the system first and the emitter second, as an emitter index only has
// meaning within its system.
void F_PartEmitterDestroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleEmitter_Destroy(ArgInt32(args, 0), ArgInt32(args, 1));
}

void F_PartEmitterDestroyAll(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleEmitter_DestroyAll(ArgInt32(args, 0));
}

void F_PartEmitterExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, ParticleEmitter_Exists(ArgInt32(args, 0), ArgInt32(args, 1)) ? 1 : 0);
}

void F_PartEmitterClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleEmitter_Clear(ArgInt32(args, 0), ArgInt32(args, 1));
}

void F_PartEmitterRegion(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CParticleEmitter* e = ParticleEmitter_Get(ArgInt32(args, 0), ArgInt32(args, 1));
    // Covers an unknown system as well as an unknown emitter, since both indices went into the one
    // lookup.
    if (e == nullptr) return;
    // The bounds come in pairs, both x values before both y values, and are stored without
    // ordering them. Shape and distribution are kept as plain numbers.
    e->xMin = ArgFloat(args, 2);
    e->xMax = ArgFloat(args, 3);
    e->yMin = ArgFloat(args, 4);
    e->yMax = ArgFloat(args, 5);
    e->shape = ArgInt32(args, 6);
    e->distribution = ArgInt32(args, 7);
}

// Arguments 2 and 3 are the particle type and the number, the same order as in
// part_emitter_stream.
void F_PartEmitterBurst(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ParticleEmitter_Burst(ArgInt32(args, 0), ArgInt32(args, 1), ArgInt32(args, 2), ArgInt32(args, 3));
}

// Checks the emitter index against the slots only, so a destroyed emitter's stream can be set.
void F_PartEmitterStream(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Looks up system and emitter in two steps, so that each failure prints its own message before
    // returning.
    CParticleSystem* s = ParticleSystem_Get(ArgInt32(args, 0));
    if (s == nullptr) {
        DebugConsolePrintf("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    const int32_t emitter = ArgInt32(args, 1);
    // The sign is tested before the cast, which would turn a negative index into a huge one. With
    // three slots, 0 to 2 pass and 3 is refused.
    if (emitter < 0 || size_t(emitter) >= s->emitters.size()) {
        DebugConsolePrintf("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    // Only records what to stream; no particle is created by this call.
    s->emitters[size_t(emitter)].streamType = ArgInt32(args, 2);
    s->emitters[size_t(emitter)].streamNumber = ArgInt32(args, 3);
}

// Ties a script name to its handler and argument count. The handlers index args without checking,
// so the count must cover the highest index they read; -1 is used for the one handler that tests
// argc itself.
struct ParticleEntry {
    const char* name;
    BuiltinFn function;
    int arguments;
};

// Counts are the highest index read plus one: part_emitter_region reads up to argument 7 and is
// listed with 8. The colour and color spellings are separate rows with the same handler, so a
// change to a count has to be made in both.
constexpr ParticleEntry ParticleEntries[] = {
    {"part_type_create", F_PartTypeCreate, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1},
    {"part_type_exists", F_PartTypeExists, 1},
    {"part_type_clear", F_PartTypeClear, 1},
    {"part_type_shape", F_PartTypeShape, 2},
    {"part_type_sprite", F_PartTypeSprite, 5},
    {"part_type_size", F_PartTypeSize, 5},
    {"part_type_scale", F_PartTypeScale, 3},
    {"part_type_life", F_PartTypeLife, 3},
    {"part_type_step", F_PartTypeStep, 3},
    {"part_type_death", F_PartTypeDeath, 3},
    {"part_type_speed", F_PartTypeSpeed, 5},
    {"part_type_direction", F_PartTypeDirection, 5},
    {"part_type_orientation", F_PartTypeOrientation, 6},
    {"part_type_gravity", F_PartTypeGravity, 3},
    {"part_type_colour1", F_PartTypeColour1, 2},
    {"part_type_color1", F_PartTypeColour1, 2},
    {"part_type_colour2", F_PartTypeColour2, 3},
    {"part_type_color2", F_PartTypeColour2, 3},
    {"part_type_colour3", F_PartTypeColour3, 4},
    {"part_type_color3", F_PartTypeColour3, 4},
    {"part_type_colour_mix", F_PartTypeColourMix, 3},
    {"part_type_color_mix", F_PartTypeColourMix, 3},
    {"part_type_colour_rgb", F_PartTypeColourRgb, 7},
    {"part_type_color_rgb", F_PartTypeColourRgb, 7},
    {"part_type_colour_hsv", F_PartTypeColourHsv, 7},
    {"part_type_color_hsv", F_PartTypeColourHsv, 7},
    {"part_type_alpha1", F_PartTypeAlpha1, 2},
    {"part_type_alpha2", F_PartTypeAlpha2, 3},
    {"part_type_alpha3", F_PartTypeAlpha3, 4},
    {"part_type_blend", F_PartTypeBlend, 2},
    {"part_system_create", F_PartSystemCreate, 0},
    {"part_system_destroy", F_PartSystemDestroy, 1},
    {"part_system_exists", F_PartSystemExists, 1},
    {"part_system_clear", F_PartSystemClear, 1},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2},
    {"part_system_depth", F_PartSystemDepth, 2},
    {"part_system_position", F_PartSystemPosition, 3},
    {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2},
    {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2},
    {"part_system_update", F_PartSystemUpdate, 1},
    {"part_system_drawit", F_PartSystemDrawit, 1},
    {"part_particles_create", F_PartParticlesCreate, 5},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6},
    {"part_particles_clear", F_PartParticlesClear, 1},
    {"part_particles_count", F_PartParticlesCount, 1},
    {"part_emitter_create", F_PartEmitterCreate, 1},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
    {"part_emitter_exists", F_PartEmitterExists, 2},
    {"part_emitter_clear", F_PartEmitterClear, 2},
    {"part_emitter_region", F_PartEmitterRegion, 8},
    {"part_emitter_burst", F_PartEmitterBurst, 4},
    {"part_emitter_stream", F_PartEmitterStream, 4},
};

// Only the new runtime places systems on layers.
constexpr ParticleEntry LayerEntries[] = {
    {"part_system_create_layer", F_PartSystemCreateLayer, -1},
    {"part_system_get_layer", F_PartSystemGetLayer, 1},
    {"part_system_layer", F_PartSystemLayer, 2},
};

}  // namespace

// Reads NewRuntime once, so the flag must have its final value before this runs.
void Particles_RegisterBuiltins()
{
    for (const ParticleEntry& entry : ParticleEntries) Builtin_Register(entry.name, entry.function, entry.arguments);
    // Under the old runtime the three layer builtins stay unregistered, while those of the first
    // table are registered in either case.
    if (!NewRuntime) return;
    for (const ParticleEntry& entry : LayerEntries) Builtin_Register(entry.name, entry.function, entry.arguments);
}
