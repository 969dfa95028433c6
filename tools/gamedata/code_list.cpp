/*
 * Expands the code list into a table of names once, on first use; a name's position in that table
 * is its code index, found by linear search.
 */
#include "gamedata/code_list.h"

#include <algorithm>

namespace gamedata {

const std::vector<std::string>& CodeNames()
{
    static const std::vector<std::string> names = {
#define ZOROVE_CODE(name) #name,
#include "game/code_list.inc"
#undef ZOROVE_CODE
    };
    return names;
}

std::optional<uint32_t> CodeIndex(std::string_view name)
{
    const std::vector<std::string>& names = CodeNames();
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) return std::nullopt;
    return static_cast<uint32_t>(found - names.begin());
}

}  // namespace gamedata
