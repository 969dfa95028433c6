// The owners that bytecode and the "@@array_set_owner@@" builtin name by number. The number is
// outside input, never an address: each distinct number stands for one token object of its own,
// kept for the life of the process and only ever compared, so copy-on-write tells the writers
// apart without reading memory the number points at. Main thread only.
#pragma once

#include <cstdint>

class KWObjectBase;

// At most this many distinct owner numbers get a token; later ones are refused.
constexpr int32_t ArrayOwnerTokenLimit = 65536;

// The token of `number`, made on first use; null for 0 (no owner). Past the limit, null after a
// script error.
KWObjectBase* ArrayOwner_Token(int64_t number);
