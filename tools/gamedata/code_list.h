// The game's code list (game/code_list.inc): the name of every function the game links, at its
// code index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gamedata {

const std::vector<std::string>& CodeNames();

std::optional<uint32_t> CodeIndex(std::string_view name);

}  // namespace gamedata
