// The room record and the runner's current room (null between rooms). Main thread only.
#pragma once

class CInstance;

class CRoom {};

extern CRoom* CurrentRoom;

// The placeholder instance that runs layer begin and end scripts, made on first use.
extern CInstance* LayerScriptInstance;
