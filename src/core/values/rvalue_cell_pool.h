// RValueCellPool: the 16-byte cells that hold struct members, so that adding a member costs no
// general allocation. Cells are carved from 1 MiB pages that are never given back; a free cell's
// first 8 bytes link it to the next free one. The pool is main-thread only: the collector thread
// returns cells to a chain of its own, which the main thread splices back in one step.
// In the address sanitizer's build every cell is its own allocation, so a stale cell is a visible fault.
#pragma once

#include "core/values/value.h"

#include <cstdint>

struct RValueCellChain {
    RValue* first;
    RValue* last;
    int64_t count;
};

constexpr uint64_t RValueCellPool_PageBytes = 1048608;
constexpr int32_t RValueCellPool_CellsPerPage = 65535;

RValue* RValueCellPool_Alloc();

// Returns the cell to `chain` when one is given (prepended), else to the recycled list.
void RValueCellPool_Free(RValue* cell, RValueCellChain* chain);

// Moves every cell of the chain onto the recycled list and empties the chain.
void RValueCellPool_SpliceChain(RValueCellChain* chain);

// 16 times the free cells, fresh and recycled.
uint64_t RValueCellPool_FreeBytes();
