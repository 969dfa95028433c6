// The global-variables struct: the object whose members are the game's global variables, holding
// the collector's root container as its member "ObjectContainer". The game data loader makes it;
// until then it is null. Writes that no object on the collector's owner stack receives count as
// stores into it. Main thread only.
#pragma once

#include <cstdint>

class KWObjectBase;

extern KWObjectBase* GlobalObject;

// Makes the struct with room for `slots` variables, and its root container, once: a second load
// keeps them. Objects rooted before this join the container now.
void GlobalObject_Create(uint32_t slots);
// Hands both to the collector at shutdown, so that the final collection frees everything.
void GlobalObject_Release();
