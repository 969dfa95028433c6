// The running game's frame rates and room size that the ready-made particle effects scale by.
#pragma once

// Hands the effects their source of facts; start-up calls it once.
void EffectGameFacts_Install();
