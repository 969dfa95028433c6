// The ready-made effects' recipes over the particle tables. The two systems are ordinary
// persistent systems, made again when a script destroyed them; a type a script destroyed stays
// missing, so its particles are refused as creation refuses any missing type.
#include "draw/particles/particle_effects.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/data_image/game_header.h"
#include "core/runtime/game_facts.h"
#include "core/runtime/random.h"
#include "draw/particles/particle_rooms.h"
#include "draw/particles/particles.h"

#include <cmath>

namespace {

// Builds ready-made effects out of ordinary particle types and two systems it owns. A call first
// makes sure that the systems and the types exist, then gathers the position, colour, size variant
// and frame-rate factor into a recipe and hands it to the routine for the kind. That routine
// writes the settings into the shared types again and creates the particles. The type and system
// indices are kept between calls, so they must be dropped with Effects_Forget whenever the tables
// behind them are emptied.
enum ParticleEffectKind {
    Effect_Explosion,
    Effect_Ring,
    Effect_Ellipse,
    Effect_Firework,
    Effect_Smoke,
    Effect_SmokeUp,
    Effect_Star,
    Effect_Spark,
    Effect_Flare,
    Effect_Cloud,
    Effect_Rain,
    Effect_Snow,
    Effect_KindCount,
};

// Types per kind, in the order they are made: explosion two per size, firework, rain and snow one.
constexpr int32_t kTypesPerKind[Effect_KindCount] = {6, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 1};

// Stays true when a script destroys one of the types, so a destroyed type is not made again until
// Effects_Forget.
bool TypesMade = false;
// Index of the first type of a kind; the others are reached by adding an offset, which relies on
// types created back to back having consecutive indices.
int32_t FirstType[Effect_KindCount] = {};
int32_t BelowSystem = -1;
int32_t AboveSystem = -1;

// The integer nearest to v, halves to the even neighbour, kept within int32.
int32_t Near(double v)
{
    const double nearest = std::nearbyint(v);
    // The negated test sends NaN to the lower limit as well, so the cast below stays in range.
    if (!(nearest > -2147483648.0)) return INT32_MIN;
    return nearest >= 2147483647.0 ? INT32_MAX : int32_t(nearest);
}

void MakeTypes()
{
    if (TypesMade) return;
    for (int32_t kind = 0; kind < Effect_KindCount; ++kind) {
        FirstType[kind] = ParticleType_Create();
        for (int32_t i = 1; i < kTypesPerKind[kind]; ++i) ParticleType_Create();
    }
    TypesMade = true;
}

void EnsureSystem(int32_t& system, float depth)
{
    // The index is held by reference, so a system made again replaces the old index for later
    // calls. It is created as persistent, which keeps it through the end of a room, and it gets
    // its real depth afterwards because creation without a layer starts at depth 0.
    if (ParticleSystem_Exists(system)) return;
    system = ParticleSystem_CreateOnLayer(-1, true);
    ParticleSystem_SetDepth(system, depth);
}

// Variant index: 0 small, 1 medium, 2 large.
int32_t Variant(int32_t size) { return size == 0 ? 0 : size == 2 ? 2 : 1; }

// What one call hands to its recipe. `f` is the frame-rate factor: speeds and growth per step are
// multiplied by it and lives divided by it, so an effect covers about the same distance in the
// same time.
struct Recipe {
    int32_t system;
    float x, y;
    uint32_t colour;
    int32_t variant;
    float f;

    // The setters leave a type a script destroyed alone.
    CParticleType* Type(int32_t kind, int32_t offset) const { return ParticleType_Get(FirstType[kind] + offset); }
    int32_t TypeIndex(int32_t kind, int32_t offset) const { return FirstType[kind] + offset; }
    template <typename T>
    T Pick(T small, T medium, T large) const
    {
        return variant == 0 ? small : variant == 1 ? medium : large;
    }
    // At a factor of 0.5, 20 steps become 40, while a speed of 4 becomes 2: both cover 80 units.
    int32_t Life(double steps) const { return Near(steps / f); }
    void Create(int32_t type, int32_t number, uint32_t withColour) const
    {
        // The colour given here replaces the one drawn from the type's own colour settings.
        ParticleSystem_CreateParticlesColour(system, x, y, type, withColour, number);
    }
};

void SetSize(CParticleType* t, float min, float max, float incr)
{
    // The setters accept null, so a recipe runs through even when its type was destroyed. They
    // also reset the wiggle or increment fields of their group, which clears what a script may
    // have changed there; groups that a recipe does not set keep their values.
    if (t == nullptr) return;
    t->sizeMin = min;
    t->sizeMax = max;
    t->sizeIncr = incr;
    t->sizeWiggle = 0;
}

void SetLife(CParticleType* t, int32_t min, int32_t max)
{
    if (t == nullptr) return;
    t->lifeMin = min;
    t->lifeMax = max;
}

void SetSpeed(CParticleType* t, float min, float max, float incr, float wiggle)
{
    if (t == nullptr) return;
    t->speedMin = min;
    t->speedMax = max;
    t->speedIncr = incr;
    t->speedWiggle = wiggle;
}

void SetDirection(CParticleType* t, float min, float max, float incr, float wiggle)
{
    if (t == nullptr) return;
    t->dirMin = min;
    t->dirMax = max;
    t->dirIncr = incr;
    t->dirWiggle = wiggle;
}

void SetOrientation(CParticleType* t, float min, float max, bool relative)
{
    if (t == nullptr) return;
    t->angleMin = min;
    t->angleMax = max;
    t->angleIncr = 0;
    t->angleWiggle = 0;
    t->angleRelative = relative;
}

void SetAlphas(CParticleType* t, float a1, float a2, float a3)
{
    if (t == nullptr) return;
    t->alpha1 = a1;
    t->alpha2 = a2;
    t->alpha3 = a3;
}

void SetAlpha2(CParticleType* t, float a1, float a3) { SetAlphas(t, a1, (a1 + a3) * 0.5f, a3); }

void SetShape(CParticleType* t, int32_t shape)
{
    if (t == nullptr) return;
    t->shape = shape;
    // Drawing prefers a sprite to a shape, so a sprite left on the type would hide the shape.
    t->sprite = -1;
}

void SetScale(CParticleType* t, float xscale, float yscale)
{
    if (t == nullptr) return;
    t->xscale = xscale;
    t->yscale = yscale;
}

void Explosion(const Recipe& r)
{
    const float f = r.f;
    // Two neighbouring types per size: medium uses offsets 2 and 3. The first is the flying
    // debris, the second a single still puff that grows twice as fast.
    CParticleType* a = r.Type(Effect_Explosion, r.variant * 2);
    CParticleType* b = r.Type(Effect_Explosion, r.variant * 2 + 1);
    SetShape(a, 10);
    SetSize(a, r.Pick(0.1f, 0.3f, 0.4f), r.Pick(0.1f, 0.3f, 0.4f), r.Pick(0.05f, 0.1f, 0.2f) * f);
    SetOrientation(a, 0, 360, false);
    SetDirection(a, 0, 360, 0, 0);
    const float speed = r.Pick(2.0f, 4.0f, 7.0f) * f;
    // The negative increment slows the debris: at factor 1 a medium piece starts at 4 and loses
    // 0.18 a step, so it still moves when its longest life of 17 steps ends.
    SetSpeed(a, speed, speed, r.Pick(-0.1f, -0.18f, -0.2f) * f, 0);
    SetAlpha2(a, 0.6f, 0);
    const int32_t longest = r.Life(r.Pick(15, 17, 20));
    SetLife(a, r.Life(r.Pick(10, 12, 15)), longest);
    SetShape(b, 10);
    SetSize(b, r.Pick(0.1f, 0.3f, 0.4f), r.Pick(0.1f, 0.3f, 0.4f), r.Pick(0.1f, 0.2f, 0.4f) * f);
    SetOrientation(b, 0, 360, false);
    SetAlpha2(b, 0.8f, 0);
    // The puff lives as long as the longest-lived debris, so it does not vanish before the pieces
    // do.
    SetLife(b, longest, longest);
    r.Create(r.TypeIndex(Effect_Explosion, r.variant * 2), 20, r.colour);
    // Colour 0 makes the puff black whatever colour the caller asked for.
    r.Create(r.TypeIndex(Effect_Explosion, r.variant * 2 + 1), 1, 0);
}

void RingOrEllipse(const Recipe& r, int32_t kind)
{
    CParticleType* t = r.Type(kind, r.variant);
    SetShape(t, 6);
    SetAlpha2(t, 1, 0);
    if (kind == Effect_Ellipse) SetScale(t, 1, 0.5f);
    const float growth = kind == Effect_Ring ? r.Pick(0.15f, 0.25f, 0.4f) : r.Pick(0.2f, 0.35f, 0.6f);
    // Starts at size 0 and grows until it dies: a medium ring at factor 1 with a life of 15 is
    // last seen at age 14 with size 3.5.
    SetSize(t, 0, 0, growth * r.f);
    SetLife(t, r.Life(r.Pick(10, 13, 18)), r.Life(r.Pick(12, 15, 20)));
    r.Create(r.TypeIndex(kind, r.variant), 1, r.colour);
}

void Firework(const Recipe& r)
{
    const float f = r.f;
    // One type serves the three sizes. Particles read their type at each step, so a call with
    // another size also changes the gravity and fade of those still in flight.
    CParticleType* t = r.Type(Effect_Firework, 0);
    SetShape(t, 8);
    SetSize(t, 0.1f, 0.2f, 0);
    SetSpeed(t, 0.5f * f, r.Pick(3.0f, 6.0f, 8.0f) * f, 0, 0);
    SetDirection(t, 0, 360, 0, 0);
    SetAlpha2(t, 1, 0.4f);
    SetLife(t, r.Life(r.Pick(15, 20, 30)), r.Life(r.Pick(25, 30, 40)));
    if (t != nullptr) {
        t->gravityAmount = r.Pick(0.1f, 0.15f, 0.17f) * f;
        // Directions run counter-clockwise from the right, so 270 pulls down the screen.
        t->gravityDir = 270;
    }
    r.Create(r.TypeIndex(Effect_Firework, 0), r.Pick(75, 150, 250), r.colour);
}

void Smoke(const Recipe& r, int32_t kind)
{
    const float f = r.f;
    CParticleType* t = r.Type(kind, r.variant);
    SetShape(t, 10);
    SetSize(t, r.Pick(0.2f, 0.4f, 0.4f), r.Pick(0.4f, 0.7f, 1.0f), -0.01f * f);
    SetAlpha2(t, 0.4f, 0);
    const int32_t life = r.Life(r.Pick(25, 30, 50));
    SetLife(t, life, life);
    if (kind == Effect_SmokeUp) {
        SetSpeed(t, r.Pick(3.0f, 5.0f, 6.0f) * f, r.Pick(4.0f, 6.0f, 7.0f) * f, 0, 0);
        SetDirection(t, 90, 90, 0, 0);
    }
    const int32_t radius = r.Pick(5, 15, 30);
    // The particles are created one at a time because each needs its own place in a square of side
    // twice the radius. For medium, 11 particles get offsets from -15 to 14 on both axes.
    for (int32_t n = r.Pick(6, 11, 16); n > 0; --n) {
        // The vertical offset is drawn before the horizontal one; swapping the two would change
        // what a seeded game replays.
        const int32_t j = Random_IntBelow(2 * radius);
        const int32_t i = Random_IntBelow(2 * radius);
        ParticleSystem_CreateParticlesColour(r.system, r.x - float(radius) + float(i), r.y - float(radius) + float(j),
            r.TypeIndex(kind, r.variant), r.colour, 1);
    }
}

void Star(const Recipe& r, int32_t kind, int32_t shape)
{
    const float f = r.f;
    CParticleType* t = r.Type(kind, r.variant);
    SetShape(t, shape);
    SetOrientation(t, 0, 360, false);
    const float size = r.Pick(0.4f, 0.75f, 1.2f);
    // Shrinks to nothing just as the life ends: 0.4 - 20 * 0.02, 0.75 - 25 * 0.03 and 1.2 - 30 *
    // 0.04 are all 0. Change a size, a rate or a life and the other two must follow.
    SetSize(t, size, size, r.Pick(-0.02f, -0.03f, -0.04f) * f);
    const int32_t life = r.Life(r.Pick(20, 25, 30));
    SetLife(t, life, life);
    r.Create(r.TypeIndex(kind, r.variant), 1, r.colour);
}

void Cloud(const Recipe& r)
{
    CParticleType* t = r.Type(Effect_Cloud, r.variant);
    SetShape(t, 10);
    const float size = r.Pick(2.0f, 4.0f, 8.0f);
    SetSize(t, size, size, 0);
    SetScale(t, 1, 0.5f);
    // Fades in from 0 to 0.3 at half life and out again, so a cloud neither pops up nor cuts off.
    SetAlphas(t, 0, 0.3f, 0);
    const int32_t life = r.Life(100);
    SetLife(t, life, life);
    r.Create(r.TypeIndex(Effect_Cloud, r.variant), 1, r.colour);
}

void Weather(const Recipe& r, int32_t kind, const GameFacts& facts)
{
    // Room size sets the life and the spread, so without a room there is nothing to work from. The
    // position passed by the caller is not used for weather.
    if (!facts.hasRoom) return;
    const float f = r.f;
    CParticleType* t = r.Type(kind, 0);
    const bool rain = kind == Effect_Rain;
    SetShape(t, rain ? 3 : 13);
    SetSize(t, rain ? 0.2f : 0.1f, rain ? 0.3f : 0.25f, 0);
    // Rain turns with its direction of travel, so its streaks lie along the fall; snow gets a
    // random angle of its own.
    SetOrientation(t, 0, rain ? 0 : 360, rain);
    if (rain) {
        SetSpeed(t, 7 * f, 7 * f, 0, 0);
        SetDirection(t, 260, 260, 0, 0);
        SetAlphas(t, 0.4f, 0.4f, 0.4f);
    } else {
        SetSpeed(t, 2.5f * f, 3 * f, 0, 0);
        SetDirection(t, 240, 300, 0, 20);
        SetAlphas(t, 0.6f, 0.6f, 0.6f);
    }
    // The life is long enough to cross the room: at height 480 and factor 1, rain lives 96 steps
    // at speed 7, or 672 units along its path, and snow 240 steps at 2.5 to 3, or 600 to 720.
    const int32_t life = r.Life(double(facts.roomHeight) * (rain ? 0.2 : 0.5));
    SetLife(t, life, life);
    const int32_t count = rain ? r.Pick(2, 5, 9) : r.Pick(1, 3, 7);
    for (int32_t n = 0; n < count; ++n) {
        const double spread = double(facts.roomWidth) * (Random_Real(1) * 1.2);
        // Births cover 1.2 room widths. Rain drifts left at 260 degrees, so its surplus lies past
        // the right edge; snow can drift either way and is shifted 60 to the left.
        const float x = float(rain ? spread : spread - 60);
        const float y = float(Random_Real(20) - 30);
        ParticleSystem_CreateParticlesColour(r.system, x, y, r.TypeIndex(kind, 0), r.colour, 1);
    }
}

GameFacts Facts() { return GameFacts_Get(); }

float SpeedFactorOf(const GameFacts& facts)
{
    if (!facts.hasRoom && !NewRuntime) return 1;
    const double target = std::trunc(facts.targetFps);
    if (!(target > 30 && facts.measuredFps > 30)) return 1;
    // Uses the target rate while the game nearly keeps up, otherwise the measured one: a target of
    // 60 measured at 58 gives 0.5, measured at 40 it gives 0.75.
    return float(target / facts.measuredFps < 1.2 ? 30 / target : 30 / facts.measuredFps);
}

void F_EffectCreateAbove(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Effect_Create(false, ArgInt32(args, 0), float(ArgReal(args, 1)), float(ArgReal(args, 2)), ArgInt32(args, 3),
        ArgUInt32(args, 4));
}

void F_EffectCreateBelow(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Effect_Create(true, ArgInt32(args, 0), float(ArgReal(args, 1)), float(ArgReal(args, 2)), ArgInt32(args, 3),
        ArgUInt32(args, 4));
}

void F_EffectClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { Effects_ClearAll(); }

}  // namespace


float Effect_SpeedFactor() { return SpeedFactorOf(Facts()); }

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    // The larger depth lies further back. Both systems are made on the first call, whichever of
    // the two it draws into.
    EnsureSystem(BelowSystem, NewRuntime ? 50 : 100000);
    EnsureSystem(AboveSystem, NewRuntime ? -15000 : -100000);
    MakeTypes();
    // Read once, so the speed factor and the weather's room size come from the same snapshot.
    const GameFacts facts = Facts();
    const Recipe r{below ? BelowSystem : AboveSystem, x, y, colour, Variant(size), SpeedFactorOf(facts)};
    switch (kind) {
    case Effect_Explosion: Explosion(r); break;
    case Effect_Ring:
    case Effect_Ellipse: RingOrEllipse(r, kind); break;
    case Effect_Firework: Firework(r); break;
    case Effect_Smoke:
    case Effect_SmokeUp: Smoke(r, kind); break;
    case Effect_Star: Star(r, kind, 4); break;
    case Effect_Spark: Star(r, kind, 9); break;
    case Effect_Flare: Star(r, kind, 8); break;
    case Effect_Cloud: Cloud(r); break;
    case Effect_Rain:
    case Effect_Snow: Weather(r, kind, facts); break;
    // An unknown kind creates no particles, though the systems and types have been made by now.
    default: break;
    }
}

void Effects_ClearAll()
{
    for (int32_t system : {BelowSystem, AboveSystem}) {
        if (CParticleSystem* s = ParticleSystem_Get(system)) s->particles.clear();
    }
}

void Effects_Forget()
{
    // The indices are dropped without destroying what they name, because the emptied tables may
    // hand the same numbers to a script's own types and systems. FirstType needs no reset, as
    // MakeTypes overwrites it.
    TypesMade = false;
    BelowSystem = AboveSystem = -1;
}

void Effects_RegisterBuiltins()
{
    Builtin_Register("effect_create_above", F_EffectCreateAbove, 5);
    Builtin_Register("effect_create_below", F_EffectCreateBelow, 5);
    Builtin_Register("effect_clear", F_EffectClear, 0);
}
