// The process-wide font table: one slot per font index, each holding a font (or nothing) and the
// asset name scripts find it by. Slots are never removed; a deleted font leaves its slot empty.
// Main thread only.
#pragma once

#include "draw/text/font.h"

#include <cstdint>

// The font in a slot; null for an index outside the table or an empty slot.
CFontVL* Font_Get(int32_t index);
bool Font_IndexValid(int32_t index);
int32_t Font_Count();
// "<undefined>" when the font does not exist.
const char* Font_GetName(int32_t index);
// The first slot holding a font whose asset name is `name` exactly; -1 when none.
int32_t Font_FindByName(const char* name);

// Takes the font. A valid one goes into a new slot named "__newfont<index>" and its index is
// returned; an invalid one is deleted and -1 returned.
int32_t Font_Append(CFontVL* font);
// Puts the font and its asset name into a slot, deleting what was there; the table grows to hold
// the index. A null font leaves the slot empty.
void Font_SetSlot(int32_t index, CFontVL* font, const char* name);
// Deletes the font and its asset name; true when a font was there.
bool Font_Delete(int32_t index);

// Run when the game data's chunks start loading: deletes every font and empties the table.
void Font_InitTable();
// Run by shutdown once the texture tables are freed: frees each font's own texture, then the same.
void Font_Shutdown();
