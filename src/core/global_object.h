// The global-variables struct: the object whose members are the game's global variables. The
// game data loader makes it; until then it is null. Writes that no object on the collector's
// owner stack receives count as stores into it. Main thread only.
#pragma once

class KWObjectBase;

extern KWObjectBase* GlobalObject;
