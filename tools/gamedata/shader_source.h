// shaders/<name>.vsh and shaders/<name>.fsh: one shader per pair, its two stages in GLSL as the
// data file stores them. Shaders are numbered in name order.
#pragma once

#include "datafile/game.h"

#include <filesystem>

namespace gamedata {

// The shader of one vertex-stage file and the pixel-stage file beside it.
datafile::Shader ReadShaderSource(const std::filesystem::path& vertexFile);

}  // namespace gamedata
