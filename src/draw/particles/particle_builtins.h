// The part_* builtins over the particle tables, registered by the "Particle.." module.
#pragma once

void Particles_RegisterBuiltins();
