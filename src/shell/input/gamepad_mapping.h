// Gamepad mappings: lines of the SDL game-controller mapping format that name a raw device's
// buttons, axes and hats as the 29 standard inputs, the runner's own database of them (built-in
// lines, "gamecontrollerdb.txt", SDL_GAMECONTROLLERCONFIG and script lines, newest first, never
// emptied and never handed to SDL), and the mapped read of a raw device. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int kMappingInputs = 29;

// Indices of the standard inputs named in the mapping keys.
enum MappingInput : int {
    MappingInput_A = 0,
    MappingInput_DpRight = 15,
    MappingInput_LeftX = 16,
    MappingInput_LeftY = 19,
    MappingInput_RightX = 22,
    MappingInput_RightY = 25,
    MappingInput_Back = 28,
};

enum MappingBindingType : int32_t { Binding_Unbound = 0, Binding_Axis = 1, Binding_Button = 2, Binding_Hat = 3 };
enum MappingBindingFlags : int32_t { Binding_PositiveHalf = 1, Binding_NegativeHalf = 2, Binding_Inverted = 4 };

struct MappingBinding {
    int32_t type = Binding_Unbound;
    int32_t index = -1;    // 0 to 255 when bound
    int32_t hatMask = -1;  // 0 to 255 for a hat
    int32_t flags = 0;
};

enum MappingPlatform : int32_t { Platform_Windows = 0, Platform_MacOsX = 1, Platform_Android = 4, Platform_Linux = 6 };

struct GamepadMapping {
    std::string guid;
    std::string name;
    int32_t platform = Platform_Windows;  // the runner reports itself as Windows
    bool inDatabase = false;              // pads never free a database mapping
    MappingBinding bindings[kMappingInputs];
};

// One line; null when it holds no GUID and name. Values that are not a binding, or whose index
// or hat mask lies outside 0 to 255, are reported and leave their input unbound.
std::unique_ptr<GamepadMapping> GamepadMapping_Parse(const std::string& line);
std::string GamepadMapping_ToText(const GamepadMapping& mapping);

// Adds every mapping line of the text ('#' lines are comments); the number added.
int32_t GamepadMappings_ParseText(const char* text, size_t length);
// The file from the save area, else from beside the game; 0 when neither exists or it is larger
// than kMappingFileLimit.
int32_t GamepadMappings_LoadFile(const char* name);
inline constexpr uint64_t kMappingFileLimit = 16u << 20;
void GamepadMappings_Add(std::unique_ptr<GamepadMapping> mapping);
// The newest database mapping for the running platform whose GUID equals the text (case ignored).
const GamepadMapping* GamepadMappings_Find(const std::string& guidText);
// Every database mapping's text with "\n", newest first.
std::string GamepadMappings_AllText();
// The built-in lines, parsed once by the gamepad module's registration.
const char* GamepadMappings_BuiltinText();

// The 16 GUID bytes as 32 lowercase hex digits.
std::string GamepadMapping_GuidText(const uint8_t guid[16]);

struct RawPadValues {
    const float* axes;
    int axisCount;
    const float* buttons;
    int buttonCount;
    const uint32_t* hats;
    int hatCount;
};

// The standard input's value from the raw values: the first bound candidate that counts.
float getMappedPadValueForMappingInput(const GamepadMapping& mapping, int input, const RawPadValues& raw);

// The 17 standard buttons (16 inputs and back) then every raw button no binding uses; the 4
// standard axes then every unused raw axis.
void GamepadMapping_Apply(const GamepadMapping& mapping, const RawPadValues& raw, std::vector<float>* buttons,
                          std::vector<float>* axes);
