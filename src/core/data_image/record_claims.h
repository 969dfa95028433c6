// The records of one kind that a chunk's reader has reached. Lists hold offsets, so a damaged file
// can name one record from many slots; a reader that followed each slot would read the record once
// per slot, and a small file could make millions of layers, elements or events, or rewrite the
// same bytes twice. A record reached from a second slot, or one whose bytes overlap another
// record of its kind, is bad data. A reader keeps one RecordClaims per kind for one chunk.
#pragma once

#include "core/data_image/data_image_reader.h"

#include <cstdint>
#include <map>

class RecordClaims {
public:
    // Claims the `size` bytes of the record at `record`, which the slot at `slot` names; fails the
    // load when another record of this kind holds any of them.
    void Claim(const DataImageReader& reader, uint32_t slot, uint32_t record, uint32_t size, const char* field);

private:
    std::map<uint32_t, uint32_t> claimed_;  // first byte -> one past the last
};
