#include "core/data_image/game_data.h"

#include "core/collections/little_endian.h"

// Never destroyed: the runner's threads (audio, job workers, network, HTTP) may still read it
// while the process exits, whichever way it exits.
GameDataState& GameData = *new GameDataState();

const char* GameData_String(uint32_t index)
{
    if (index >= GameData.stringCount) return nullptr;
    const uint32_t entry = LittleEndian_Read<uint32_t>(GameData.image + GameData.strings.data + 4 + 4 * index);
    return entry == 0 ? nullptr : reinterpret_cast<const char*>(GameData.image + entry + 4);
}
