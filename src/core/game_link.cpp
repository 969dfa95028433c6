/*
 * Starts as null by static initialisation, so check it before reading either count.
 */
#include "core/game_link.h"

GameLink* CurrentGameLink;
