/*
 * Holds the registered fill function and one static descriptor, which GameLink_Load clears, fills
 * and only then publishes through CurrentGameLink, so readers see null while it is being filled.
 */
#include "script/code/game_link.h"

GameLink* CurrentGameLink;

namespace {

GameLinkFillFn registeredFill;
GameLink runnerLink;

}  // namespace

void GameLink_SetFill(GameLinkFillFn fill) { registeredFill = fill; }

void GameLink_Load()
{
    CurrentGameLink = nullptr;
    if (registeredFill == nullptr) return;
    runnerLink = GameLink{};
    registeredFill(&runnerLink);
    CurrentGameLink = &runnerLink;
}

uint32_t GameLink_InstanceSlotCount()
{
    if (CurrentGameLink == nullptr || CurrentGameLink->instanceSlotCount < 1) return 0;
    return static_cast<uint32_t>(CurrentGameLink->instanceSlotCount);
}

