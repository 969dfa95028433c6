// The game module's builtins of movement, collision queries, instances, room and game control and
// the geometry tests, registered by the "Game.." module. Main thread only.
#pragma once

void GameBuiltins_Register();
