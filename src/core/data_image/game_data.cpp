#include "core/data_image/game_data.h"

#include "core/collections/little_endian.h"

GameDataState GameData;

const char* GameData_String(uint32_t index)
{
    if (index >= GameData.stringCount) return nullptr;
    const uint32_t entry = LittleEndian_Read<uint32_t>(GameData.image + GameData.strings.data + 4 + 4 * index);
    return entry == 0 ? nullptr : reinterpret_cast<const char*>(GameData.image + entry + 4);
}
