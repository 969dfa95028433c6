// The object indices the game's code names, as the game data numbers its objects.
#pragma once

#include <cstdint>

constexpr int32_t ObjectIndex_Arrow = 5;
constexpr int32_t ObjectIndex_BinaryLight = 7;
constexpr int32_t ObjectIndex_PanelFrame = 9;
constexpr int32_t ObjectIndex_DialogSystem = 11;
constexpr int32_t ObjectIndex_FrozenByDialogue = 12;  // an object without events of its own
constexpr int32_t ObjectIndex_Shroud = 13;
constexpr int32_t ObjectIndex_LabLights = 14;
constexpr int32_t ObjectIndex_Cutscene1 = 17;
constexpr int32_t ObjectIndex_Run = 23;
constexpr int32_t ObjectIndex_Mascot = 25;
constexpr int32_t ObjectIndex_Player = 29;
constexpr int32_t ObjectIndex_Robot = 30;
constexpr int32_t ObjectIndex_MazeWall = 31;
constexpr int32_t ObjectIndex_ProgramTape = 33;
constexpr int32_t ObjectIndex_ReactorHologram = 34;
constexpr int32_t ObjectIndex_EmergencyLight = 19;
constexpr int32_t ObjectIndex_Pause = 26;
constexpr int32_t ObjectIndex_ColliderLow = 21;
constexpr int32_t ObjectIndex_Door = 27;
constexpr int32_t ObjectIndex_BoxCollider = 28;
