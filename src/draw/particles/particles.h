// The particle types, systems and their emitters: three process-wide tables indexed by the
// numbers scripts hold, the step that ages, spawns and moves particles, and their drawing. A
// null slot is free for the next creation; every operation checks its index and does nothing
// for one that names nothing. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

constexpr int32_t kParticleShapeCount = 14;

struct CParticleType {
    int32_t sprite = -1;
    bool animate = true;
    bool stretch = false;
    bool randomFrame = false;
    int32_t shape = 0;
    float sizeMin = 1, sizeMax = 1, sizeIncr = 0, sizeWiggle = 0;
    float xscale = 1, yscale = 1;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
    float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
    float gravityAmount = 0, gravityDir = 270;
    float angleMin = 0, angleMax = 0, angleIncr = 0, angleWiggle = 0;
    bool angleRelative = false;
    int32_t colourMode = 0;
    uint32_t colour1 = 0xFFFFFF, colour2 = 0xFFFFFF, colour3 = 0xFFFFFF;
    // Kept by a clear, as is the additive flag.
    uint32_t colourParam4 = 0, colourParam5 = 0, colourParam6 = 0;
    float alpha1 = 1, alpha2 = 1, alpha3 = 1;
    bool additive = false;
};

struct Particle {
    bool alive = false;
    int32_t type = 0;
    int32_t age = 0;
    int32_t life = 0;
    float x = 0, y = 0, xPrevious = 0, yPrevious = 0;
    float speed = 0, direction = 0, angle = 0;
    uint32_t colour = 0;
    float alpha = 0, size = 0;
    int32_t frameStart = 0;
    int32_t seed = 0;
};

// Shapes: 0 rectangle, 1 ellipse, 2 diamond, 3 line. Distributions: 0 linear, 1 gaussian,
// 2 inverse gaussian.
struct CParticleEmitter {
    bool exists = false;
    int32_t streamNumber = 0;
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int32_t distribution = 0;
    int32_t shape = 0;
    int32_t streamType = 0;
};

struct CParticleSystem {
    // The live particles in creation order.
    std::vector<Particle> particles;
    // A destroyed emitter keeps its slot until part_emitter_create reuses it.
    std::vector<CParticleEmitter> emitters;
    bool oldToNew = true;
    float depth = 0;
    float x = 0, y = 0;
    bool autoUpdate = true;
    bool autoDraw = true;
    int32_t elementId = -1;
    bool destroyAtRoomEnd = false;
};

// Early start-up and shutdown: both tables emptied.
void Particles_Init();
void Particles_Shutdown();

int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t type);
void ParticleType_Clear(int32_t type);
bool ParticleType_Exists(int32_t type);
// Null for a type that does not exist.
CParticleType* ParticleType_Get(int32_t type);
void ParticleType_DestroyAll();

// The system with no layer element; the room draw finds it by its depth.
int32_t ParticleSystem_Create();
void ParticleSystem_Destroy(int32_t system);
bool ParticleSystem_Exists(int32_t system);
CParticleSystem* ParticleSystem_Get(int32_t system);
// Particles and emitters freed and every field back to its reset value.
void ParticleSystem_Clear(int32_t system);
void ParticleSystem_DestroyAll();
// Stores the depth and queues the system, once, for ParticleSystems_ApplyQueuedDepths.
void ParticleSystem_SetDepth(int32_t system, float depth);
// After each event pass: every queued system's layer element moves to its depth, in queue order.
void ParticleSystems_ApplyQueuedDepths();

int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
// Null unless the emitter exists.
CParticleEmitter* ParticleEmitter_Get(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
// Emitters that exist over all systems, for the debug statistics.
int32_t ParticleEmitter_Count();

// Existing entries of each table; `last` the highest existing index, -1 when none.
void ParticleTypes_Count(int32_t& last, int32_t& size);
void ParticleSystems_Count(int32_t& last, int32_t& size);
// The slots of each table, empty ones included.
int32_t ParticleTypes_Slots();
int32_t ParticleSystems_Slots();

// The particles one life pass may add before it stops spawning, so a type that dies into
// itself within the pass cannot keep it running for ever.
constexpr int64_t kParticleSpawnsPerPass = 1000000;

void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number);
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, uint32_t colour,
    int32_t number);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);
void ParticleSystem_Step(int32_t system);
// Every system with automatic update, in index order.
void ParticleSystems_StepAll();
// A value in min..max spread by the distribution kind.
float Particle_Distribution(float min, float max, int32_t kind);
