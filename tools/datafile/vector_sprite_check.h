// The check of a vector payload inside SPRT, with the bounds the runner's reader keeps: every
// count against the chunk, every index against the array it names, the bounds that become
// integers finite and within range, the mask sides within 16384.
#pragma once

#include "datafile/image_checker.h"

#include <cstdint>

namespace datafile {

// The payload at `at`; `entries` texture-page entries stand before it.
void CheckVectorData(ImageChecker& checker, uint32_t at, uint32_t entries);

}  // namespace datafile
