// Resizing a tilemap element's cell grid. Cell counts are computed in 64 bits and bounded by
// TilemapCellLimit, so a script's size can neither overflow nor ask for an unbounded block.
#include "rooms/layers/layer.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"

#include <algorithm>
#include <cstring>

bool LayerTilemap_Resize(LayerTilemapElement* tilemap, int32_t width, int32_t height)
{
    if (tilemap == nullptr) return false;
    if (width == tilemap->width && height == tilemap->height) return true;
    width = std::max(width, 1);
    height = std::max(height, 1);
    const int64_t cells = int64_t(width) * int64_t(height);
    if (cells > TilemapCellLimit) {
        DebugConsolePrintf("tilemap of %d x %d cells is larger than %lld cells, not resizing\n", width, height,
                           (long long)TilemapCellLimit);
        return false;
    }
    auto* grid = static_cast<uint32_t*>(MemoryManager_Alloc(uint64_t(cells) * sizeof(uint32_t), __FILE__, __LINE__, true));
    if (tilemap->cells != nullptr) {
        const int32_t rows = std::min(height, tilemap->height);
        const int32_t columns = std::min(width, tilemap->width);
        for (int32_t row = 0; row < rows; ++row)
            std::memcpy(grid + int64_t(row) * width, tilemap->cells + int64_t(row) * tilemap->width,
                        sizeof(uint32_t) * size_t(std::max(columns, 0)));
        if (!IsInGameData(tilemap->cells)) MemoryManager_Free(tilemap->cells);
    }
    tilemap->cells = grid;
    tilemap->width = width;
    tilemap->height = height;
    return true;
}
