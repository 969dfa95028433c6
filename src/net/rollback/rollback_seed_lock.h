// Whether a rollback session needs every peer to draw the same random sequence, so the scripts
// may not reseed the generator. No rollback session exists yet, so it never is.
#pragma once

inline bool Rollback_SeedLock() { return false; }
