// The particle-system elements (kind 6) the particle systems are drawn through: the rooms'
// side of the particle layers. Main thread only.
#pragma once

// Hands the particle systems their layer operations; start-up calls it once.
void ParticleSystemElements_Install();
