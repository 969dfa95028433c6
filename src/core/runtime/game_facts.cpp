// The source of the running game's facts, handed down by the shell.
#include "core/runtime/game_facts.h"

namespace {

GameFacts (*Source)() = nullptr;

}  // namespace

void GameFacts_SetSource(GameFacts (*source)()) { Source = source; }

GameFacts GameFacts_Get() { return Source != nullptr ? Source() : GameFacts{}; }
