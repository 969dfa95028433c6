// The sequence manager as far as layer sequence elements need it: the sequence assets by index
// and the running sequence instances by id. Until the sequence chunk and player are built, the
// asset table holds whatever the program (or a test) puts in it, and instances only keep their
// playback state. Main thread only.
// Invariant: an instance id names the same instance until FreeInstance; ids are not reused.
#pragma once

#include <cstdint>

class CSequence {
public:
    int32_t index = -1;
    float length = 0;
};

class CSequenceInstance {
public:
    int32_t id = -1;
    int32_t sequenceIndex = -1;
    float headPosition = 0;
    float previousHeadPosition = 0;
    float headDirection = 1.0f;
    float speedScale = 1.0f;
    bool paused = false;
    bool finished = false;
};

struct SequenceTable {
    CSequence* const* sequences = nullptr;  // an entry may be null
    int32_t count = 0;
};

extern SequenceTable Sequences;

class CSequenceManager {
public:
    // A new running instance with the next id.
    static CSequenceInstance* NewInstance();
    static CSequenceInstance* GetInstance(int32_t id);
    static CSequence* GetSequence(int32_t index);
    static void FreeInstance(CSequenceInstance* instance);
    // Runs the sequence's event override for the instance (0 create, 1 destroy, 12 clean-up);
    // sequences carry no overrides yet.
    static void PerformInstanceEvent(CSequenceInstance* instance, int32_t event, int32_t argument);
};
