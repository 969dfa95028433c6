// Particle creation, the step that ages, spawns, moves and recolours particles, and emitter
// bursts. The random draws follow a fixed order per particle, so a seeded game replays the same
// particles; counts and ages are widened to 64 bits wherever scripts can make them large.
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/runtime/random.h"
#include "draw/particles/particles.h"
#include "gfx/device/colour_conversion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// The most particles one system holds: 256 MiB of them, far past what a frame can draw, and well
// inside what memory holds; a script asking for more gets as many as fit.
constexpr int64_t kMostParticles = int64_t{256} * 1024 * 1024 / int64_t(sizeof(Particle));

// Creates particles and advances them by one step. A step runs in a fixed order: the life pass
// ages the particles, lets them spawn others and removes the dead, then the survivors move, then
// they change size, colour and alpha, and last the emitters stream new ones, which wait for the
// next step to age. Requests for several particles pass through Reserve, which holds a system to
// its limit, before particles are built one by one. The random draws are shared by the whole game,
// so their number and order are part of the behaviour.
float Uniform(float a, float b) { return b > a ? a + float(Random_Real(1)) * (b - a) : a; }

// Truncates toward zero in floating point, so no value is ever cast out of range.
double Trunc(double value) { return std::trunc(value); }

// A triangle wave in -1..1 over w in 0..4.
float SimulationTri(float w) { return (w > 2 ? 4 - w : w) - 1; }

// (age + k * seed) mod period in 64 bits: a script life can make the age large.
float SimulationWigglePhase(const Particle& p, int64_t k, int64_t period, float width)
{
    const int64_t value = int64_t(p.age) + k * int64_t(p.seed);
    // The second remainder brings a negative value into range. Age 5 with seed 7, k 3, period 24
    // and width 6 gives 26, then 2, then a phase of 0.33.
    return float(((value % period) + period) % period) / width;
}

uint32_t BirthColour(const CParticleType& t)
{
    // Modes 3 and 4 draw three channels from pairs of limits, and mode 5 draws one mix of two
    // colours. The other modes start at the first colour; modes 1 and 2 blend on from there in
    // Age.
    switch (t.colourMode) {
    case 3: {
        const double red = Trunc(Uniform(float(t.colour1), float(t.colour2)));
        const double green = Trunc(Uniform(float(t.colour3), float(t.colourParam4)));
        const double blue = Trunc(Uniform(float(t.colourParam5), float(t.colourParam6)));
        // Red goes into the lowest byte. The mask wraps a channel beyond 255, so 300 becomes 44.
        return (uint32_t(int64_t(red)) & 0xFF) | (uint32_t(int64_t(green)) & 0xFF) << 8 |
               (uint32_t(int64_t(blue)) & 0xFF) << 16;
    }
    case 4: {
        const float hue = float(Trunc(Uniform(float(t.colour1), float(t.colour2))));
        const float saturation = float(Trunc(Uniform(float(t.colour3), float(t.colourParam4))));
        const float value = float(Trunc(Uniform(float(t.colourParam5), float(t.colourParam6))));
        return HSV_ToColour(HSV_Make(hue, saturation, value));
    }
    case 5: return Colour_Merge(t.colour1, t.colour2, float(Random_Real(1)));
    default: return t.colour1;
    }
}

// A script life of any size stays within int32 once truncated in floating point.
int32_t LifeOf(float life)
{
    const double whole = Trunc(life);
    // NaN fails the comparison and becomes the lowest life, which ends at the first step.
    if (!(whole > double(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
    if (whole >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(whole);
}

Particle Particle_Init(const CParticleType& t, int32_t type, float x, float y)
{
    Particle p;
    p.x = p.xPrevious = x;
    p.y = p.yPrevious = y;
    p.alive = true;
    p.type = type;
    // The draws run in the order speed, direction, angle, life, colour, size, frame, seed, and
    // moving a line changes seeded replays. Uniform draws nothing when its range is empty, so a
    // type's settings also decide how many numbers are used up.
    p.speed = Uniform(t.speedMin, t.speedMax);
    p.direction = Uniform(t.dirMin, t.dirMax);
    p.angle = Uniform(t.angleMin, t.angleMax);
    p.life = LifeOf(Uniform(float(t.lifeMin), float(t.lifeMax)));
    p.colour = BirthColour(t);
    p.alpha = t.alpha1;
    p.size = Uniform(t.sizeMin, t.sizeMax);
    p.frameStart = t.randomFrame ? Random_IntBelow(10000) : 0;
    p.seed = Random_IntBelow(100000);
    return p;
}

// Room for up to `number` more particles: the count that fits under the system's cap, with one
// console line when the request is cut.
int64_t Reserve(CParticleSystem& s, int64_t number)
{
    const int64_t held = int64_t(s.particles.size());
    if (held + number > kMostParticles) {
        DebugConsolePrintf("particle system can not hold %lld particles\n", static_cast<long long>(held + number));
        number = std::max<int64_t>(kMostParticles - held, 0);
    }
    const int64_t wanted = held + number;
    // Grows to at least twice the old capacity, so repeated small requests do not copy the list
    // each time: a full list of 100 asked for 1 more gets 200, asked for 500 more gets 600. The
    // limit caps the doubling too.
    if (size_t(wanted) > s.particles.capacity()) s.particles.reserve(std::min(std::max(size_t(wanted), 2 * s.particles.capacity()), size_t(kMostParticles)));
    return number;
}

// One particle as creation makes it, with creation's console lines.
void CreateOne(int32_t system, float x, float y, int32_t type)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) {
        DebugConsolePrintf("part_particles_create :: particle system does not exist!\n");
        return;
    }
    const CParticleType* t = ParticleType_Get(type);
    if (t == nullptr) {
        DebugConsolePrintf("part_particles_create :: particle type does not exist!\n");
        return;
    }
    s->particles.push_back(Particle_Init(*t, type, x, y));
}

// True for a chance of one in n.
bool OneIn(int64_t n) { return Trunc(Random_Real(1) * double(n)) == 0; }

// The spawn count of a count field: a negative one is a chance of one particle.
int64_t SpawnCount(int32_t number)
{
    if (number >= 0) return number;
    // Widened before the sign change, because the lowest int32 has no positive counterpart.
    return OneIn(-int64_t(number)) ? 1 : 0;
}

// One pass over a system in which particles age, die and spawn. Spawned ones are appended and
// visited in the same pass, so they can spawn in turn; the spawn counter is what ends a chain that
// would otherwise feed itself.
class LifePass {
public:
    LifePass(int32_t system, CParticleSystem& s) : system_(system), s_(s) {}

    void Run()
    {
        // Goes by index and reads the size anew each time, because spawning lengthens the list and
        // may move it in memory.
        for (size_t i = 0; i < s_.particles.size(); ++i) {
            Particle& p = s_.particles[i];
            p.age = p.age == std::numeric_limits<int32_t>::max() ? p.age : p.age + 1;
            const CParticleType* t = ParticleType_Get(p.type);
            // Copied out, since a spawn on death may leave `p` pointing at the list's old memory;
            // the code after it indexes the list again for the same reason.
            const float x = p.x, y = p.y;
            if (p.age >= p.life) {
                p.alive = false;
                if (t != nullptr) Spawn(x, y, t->deathType, SpawnCount(t->deathNumber));
            }
            if (!s_.particles[i].alive || t == nullptr) continue;
            StepSpawn(*t, s_.particles[i].type, x, y);
        }
        // The dead are removed at the end, so indices hold during the pass and the survivors keep
        // their order from oldest to newest.
        std::erase_if(s_.particles, [](const Particle& p) { return !p.alive; });
    }

private:
    void StepSpawn(const CParticleType& t, int32_t ownType, float x, float y)
    {
        // The chance is drawn before the type check, so the error appears just in steps where a
        // spawn is due.
        const int64_t number = SpawnCount(t.stepNumber);
        if (number == 0) return;
        if (t.stepType == ownType) {
            ScriptErrorText("Error: a particle cannot spawn another of the same type");
            return;
        }
        Spawn(x, y, t.stepType, number);
    }

    void Spawn(float x, float y, int32_t type, int64_t number)
    {
        if (number <= 0) return;
        // A request that would pass the limit is dropped whole, not cut, and reported once per
        // pass; a smaller one later may still fit.
        if (spawned_ + number > kParticleSpawnsPerPass) {
            if (!capReported_) DebugConsolePrintf("particle system %d spawned too many particles in one step\n", system_);
            capReported_ = true;
            return;
        }
        number = Reserve(s_, number);
        spawned_ += number;
        for (int64_t n = 0; n < number; ++n) CreateOne(system_, x, y, type);
    }

    int32_t system_;
    CParticleSystem& s_;
    int64_t spawned_ = 0;
    bool capReported_ = false;
};

void Move(Particle& p, const CParticleType& t)
{
    p.xPrevious = p.x;
    p.yPrevious = p.y;
    p.speed = std::max(0.0f, p.speed + t.speedIncr);
    p.direction += t.dirIncr;
    p.angle += t.angleIncr;
    if (t.gravityAmount != 0) {
        const float d = p.direction * std::numbers::pi_v<float> / 180, g = t.gravityDir * std::numbers::pi_v<float> / 180;
        // Gravity is added to the velocity as a vector, then speed and direction are taken back
        // from the sum. Speed 3 to the right with gravity 4 downward gives (3, 4): speed 5,
        // direction 306.87.
        const float vx = std::cos(d) * p.speed + std::cos(g) * t.gravityAmount;
        const float vy = -(std::sin(d) * p.speed + std::sin(g) * t.gravityAmount);
        if (vx != 0) {
            const float a = std::atan2(vy, vx) * 180 / std::numbers::pi_v<float>;
            // `vy` is positive downward while directions count counter-clockwise, hence the
            // flipped sign.
            p.direction = a <= 0 ? -a : 360 - a;
        } else if (vy != 0) {
            p.direction = vy > 0 ? 270 : 90;
        }
        // Wraps into 0..360: 370 becomes 10 and -30 becomes 330.
        p.direction -= 360 * std::trunc(std::floor(p.direction / 360));
        p.speed = std::sqrt(vx * vx + vy * vy);
    }
    // The wiggle bends this step's movement alone and is not stored, so it does not build up in
    // the particle's speed or direction.
    const float dirNow = p.direction + SimulationTri(SimulationWigglePhase(p, 3, 24, 6)) * t.dirWiggle;
    const float speedNow = p.speed + SimulationTri(SimulationWigglePhase(p, 4, 20, 5)) * t.speedWiggle;
    p.x += std::cos(dirNow * std::numbers::pi_v<float> / 180) * speedNow;
    p.y -= std::sin(dirNow * std::numbers::pi_v<float> / 180) * speedNow;
}

void Age(Particle& p, const CParticleType& t)
{
    p.size = std::max(0.0f, p.size + t.sizeIncr);
    if (p.age >= 1 && p.life >= 1) {
        const float lived = float(p.age) / float(p.life);
        if (t.colourMode == 1) p.colour = Colour_Merge(t.colour1, t.colour2, std::min(1.0f, lived));
        if (t.colourMode == 2) {
            // Runs from 0 to 2 over the life: at three quarters it is 1.5, halfway between the
            // second and third colour.
            const float f = std::min(2.0f, 2 * lived);
            p.colour = f < 1 ? Colour_Merge(t.colour1, t.colour2, f) : Colour_Merge(t.colour2, t.colour3, f - 1);
        }
    } else if (t.colourMode == 1 || t.colourMode == 2) {
        p.colour = BirthColour(t);
    }
    // 0 at birth, 1 at half life and 2 at the end. Age 15 of 20 gives 1.5, an even mix of the
    // second and third alpha.
    const float e = p.life >= 1 ? 2 * float(p.age) / float(p.life) : 1;
    p.alpha = e < 1 ? (1 - e) * t.alpha1 + e * t.alpha2 : (e - 1) * t.alpha3 + (2 - e) * t.alpha2;
}

float NormalDeviate()
{
    float g;
    // Proposes a value between -3 and 3 and accepts it with a probability that follows the bell
    // curve: 0 nearly always passes, 2 about 14 times in 100. The number of random draws therefore
    // varies from call to call.
    do {
        g = float((Random_Real(1) - 0.5) * 6);
    } while (!(std::exp(-g * g / 2) > Random_Real(1)));
    return g;
}

}  // namespace

// A missing system or type is reported once for the whole request, not once per particle asked.
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number)
{
    if (number < 1) return;
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || ParticleType_Get(type) == nullptr) return CreateOne(system, x, y, type);
    const int64_t count = Reserve(*s, number);
    for (int64_t n = 0; n < count; ++n) CreateOne(system, x, y, type);
}

void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, uint32_t colour,
    int32_t number)
{
    if (number < 1) return;
    CParticleSystem* s = ParticleSystem_Get(system);
    // The new particles are those from this index on, so exactly as many are coloured as were
    // really created. Types with colour mode 1 or 2 replace this colour at the next step.
    const size_t first = s != nullptr ? s->particles.size() : 0;
    ParticleSystem_CreateParticles(system, x, y, type, number);
    if (s == nullptr) return;
    for (size_t i = first; i < s->particles.size(); ++i) s->particles[i].colour = colour;
}

float Particle_Distribution(float min, float max, int32_t kind)
{
    if (max <= min) return min;
    float u;
    if (kind == 1) {
        // Peaks in the middle: a deviate of 0 gives 0.5.
        u = (NormalDeviate() + 3) / 6;
    } else if (kind == 2) {
        const float g = NormalDeviate();
        // Peaks at both ends: 0.6 gives 0.1 and -0.6 gives 0.9.
        u = (g < 0 ? g + 6 : g) / 6;
    } else {
        u = float(Random_Real(1));
    }
    return min + u * (max - min);
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number)
{
    const CParticleEmitter* e = ParticleEmitter_Get(system, emitter);
    if (e == nullptr) return;
    int64_t count = number;
    if (count < 0) {
        if (Random_IntBelow(number) != 0) return;
        // A negative number yields at most one particle, when the chance comes up.
        count = 1;
    }
    if (ParticleType_Get(type) == nullptr) return CreateOne(system, e->xMin, e->yMin, type);
    count = Reserve(*ParticleSystem_Get(system), count);
    for (int64_t n = 0; n < count; ++n) {
        float c, d;
        // Draws points in a unit square until one lies inside the shape, then stretches it over
        // the emitter's region. The draws used per particle vary with the rejections.
        for (;;) {
            c = Particle_Distribution(0, 1, e->distribution);
            d = Particle_Distribution(0, 1, e->distribution);
            // With both axes favouring the ends, the points would gather in the four corners.
            // Making one axis uniform spreads them along the edges; a line is left out because it
            // has just one coordinate that counts.
            if (e->distribution == 2 && e->shape != 3) {
                if (Random_Real(1) < 0.5) c = float(Random_Real(1));
                else d = float(Random_Real(1));
            }
            // The ellipse and the diamond are tested about the centre: (0.9, 0.9) gives 0.32
            // against 0.25 here and 0.8 against 0.5 below, so both refuse it.
            if (e->shape == 1 && (c - 0.5f) * (c - 0.5f) + (d - 0.5f) * (d - 0.5f) > 0.25f) continue;
            if (e->shape == 2 && std::fabs(c - 0.5f) + std::fabs(d - 0.5f) > 0.5f) continue;
            break;
        }
        const float x = e->xMin + (e->xMax - e->xMin) * c;
        // A line uses `c` for both axes, running from the minimum corner to the maximum corner.
        const float y = e->yMin + (e->yMax - e->yMin) * (e->shape == 3 ? c : d);
        CreateOne(system, x, y, type);
    }
}

void ParticleSystem_Step(int32_t system)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return;
    LifePass(system, *s).Run();
    // The moving and ageing passes make no random draws. Particles whose type is gone stay as they
    // are here, yet still age and die in the life pass.
    for (Particle& p : s->particles) {
        if (const CParticleType* t = ParticleType_Get(p.type)) Move(p, *t);
    }
    for (Particle& p : s->particles) {
        if (const CParticleType* t = ParticleType_Get(p.type)) Age(p, *t);
    }
    for (size_t i = 0; i < s->emitters.size(); ++i) {
        const CParticleEmitter e = s->emitters[i];
        if (e.exists && e.streamNumber != 0) ParticleEmitter_Burst(system, int32_t(i), e.streamType, e.streamNumber);
    }
}

void ParticleSystems_StepAll()
{
    int32_t last = 0, size = 0;
    ParticleSystems_Count(last, size);
    // Systems step in index order, which also fixes the order in which they take numbers from the
    // shared random sequence.
    for (int32_t i = 0; i <= last; ++i) {
        const CParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->autoUpdate) ParticleSystem_Step(i);
    }
}
