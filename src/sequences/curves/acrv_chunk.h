// The game data's animation curves (ACRV): {unused; count; offset of each curve record}, a
// record being {name; unused; channel count; channels {name; curve type; iterations; point count;
// points of six floats}}. Curve i goes to slot i of the curve table; an offset of 0 leaves its
// slot empty.
#pragma once

#include "core/data_image/data_image_reader.h"

class CAnimCurve;

// Reads a curve's body, {unused; channel count; channels}, into `curve`: the ACRV record after its
// name, and the curves sequences embed. Returns the offset after it.
uint32_t AnimCurve_ReadBody(const DataImageReader& reader, uint32_t at, CAnimCurve* curve);

// Reads every curve into the curve table, which must be empty. Throws DataFileError for a bad
// chunk, and for a channel that would make more than AnimCurve_MaxSamples samples.
bool ACRV_Load(DataImageReader& reader);
