// The objects a sequence's instance tracks create: what sequence_get_objects lists. Main thread
// only.
#pragma once

#include <cstdint>
#include <vector>

class CSequence;

// The distinct object indices the sequence's instance keys name (-1 left out), in the order they
// are first met: each track's own keys, then the two halves of a clip mask, then its sub-tracks,
// and the sequences its sequence keys name, each sequence walked once however often it is reached
// (so a sequence that reaches itself ends), nesting stopping at the sequences' limit.
std::vector<int32_t> Sequence_CollectObjects(const CSequence* sequence);
