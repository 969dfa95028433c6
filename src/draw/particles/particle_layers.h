// What the particle systems need of the rooms' layers, which lie above the drawing: the rooms
// fill these in at start-up. Each acts on the running room unless it says otherwise; an element
// id of -1 means none was added. Until they are installed, systems have no layer element and the
// room draw finds them by depth. Main thread only.
#pragma once

#include <cstdint>

enum ParticleLayerPlace {
    ParticleLayer_Missing,        // the target room does not exist or lacks the layer
    ParticleLayer_InRunningRoom,  // the target room is the running room and holds the layer
    ParticleLayer_InOtherRoom,    // the target room holds it, but it is not the running room
};

struct ParticleLayerServices {
    // A new element drawing `system` on a dynamic layer at `depth`.
    int32_t (*addAtDepth)(int32_t system, float depth);
    // A new element on the layer `layerId`, whose depth goes to `depth`.
    int32_t (*addToLayer)(int32_t system, int32_t layerId, float* depth);
    // A new element on the layer of that name, made at `depth` when missing.
    int32_t (*addToNamedLayer)(int32_t system, const char* name, float depth);
    void (*removeElement)(int32_t elementId);
    // The id of the layer holding the element, -1 when none; its depth, whether it is dynamic
    // and its name (null when it has none) go to the outputs.
    int32_t (*layerOf)(int32_t elementId, float* depth, bool* dynamic, const char** name);
    // Where the layer `layerId` lies as the layer builtins' target room sees it.
    ParticleLayerPlace (*placeOf)(int32_t layerId);
    // The id of the target room's layer of that name, -1 when none.
    int32_t (*findByName)(const char* name);
};

void ParticleLayers_Install(const ParticleLayerServices* services);
