// The file of an audio group, "audiogroup<n>.dat": a container header and one AUDO chunk whose
// entries the group's sounds name by their AUDO index, as the game data file's own AUDO does.
#pragma once

#include "datafile/game.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace datafile {

std::vector<uint8_t> WriteAudioGroupFile(const std::vector<std::optional<AudioEntry>>& entries);

}  // namespace datafile
