// One gamepad slot's pad: its buttons, axes and hats with the values of the tick before, the
// button threshold and axis dead zone the reads apply, the vibration levels, description, GUID
// text and mapping. The back ends (shell/input/gamepad_devices.h) write the values once a tick;
// the gamepad builtins read them. Main thread only.
#pragma once

#include "shell/input/gamepad_mapping.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Bits of a value code: an axis read as a button, its negative half, a negated axis.
inline constexpr int32_t GamepadCode_AxisAsButton = 0x1000;
inline constexpr int32_t GamepadCode_NegativeHalf = 0x2000;
inline constexpr int32_t GamepadCode_HalfMark = 0x4000;
inline constexpr int32_t GamepadCode_Negated = 0x8000;

inline constexpr size_t kGamepadDescriptionBytes = 512;

class GamepadDevice {
public:
    GamepadDevice(int buttons, int axes);

    bool Connected() const { return connected_; }
    // A change posts "gamepad discovered" or "gamepad lost"; a lost pad reads zero everywhere.
    void SetConnected(bool connected);

    const std::string& Description() const { return description_; }
    // Keeps at most 512 bytes; null changes nothing.
    void SetDescription(const char* text);

    // The current values become the previous ones; an empty array keeps its current values.
    void SetValues(const std::vector<float>& buttons, const std::vector<float>& axes);
    void SetValuesWithHats(const std::vector<float>& buttons, const std::vector<float>& axes,
                           const std::vector<uint32_t>& hats);
    void Resize(int buttons, int axes);
    void ResizeWithHats(int buttons, int axes, int hats);

    // 0 while disconnected.
    int ButtonCount() const;
    int AxisCount() const;
    int HatCount() const;
    uint32_t HatValue(int hat) const;

    // Codes below 0 read as 0 or false; GamepadCode_AxisAsButton reads an axis half.
    bool ButtonCheck(int32_t code) const;
    bool ButtonPressed(int32_t code) const;
    bool ButtonReleased(int32_t code) const;
    float ButtonValue(int32_t code) const;
    float AxisValue(int32_t code) const;

    float Threshold() const { return threshold_; }
    void SetThreshold(float threshold) { threshold_ = threshold; }
    float DeadZone() const { return deadZone_; }
    void SetDeadZone(float deadZone) { deadZone_ = deadZone; }

    float LeftVibration() const { return leftVibration_; }
    float RightVibration() const { return rightVibration_; }
    // Each level clamped to 0 to 1.
    void SetVibration(float left, float right);

    const GamepadMapping* Mapping() const { return mapping_; }
    // The pad owns a mapping that is not the database's.
    void SetOwnMapping(std::unique_ptr<GamepadMapping> mapping);
    void RemoveMapping();
    const std::string& GuidText() const { return guidText_; }
    // The GUID text from the 16 bytes and the database's mapping for it, when there is one.
    void AssignMappingByGUID(const uint8_t guid[16]);

private:
    float Level(int32_t code, bool previous, bool* known) const;

    bool connected_ = false;
    std::vector<float> buttons_, previousButtons_;
    std::vector<float> axes_, previousAxes_;
    std::vector<uint32_t> hats_, previousHats_;
    const GamepadMapping* mapping_ = nullptr;
    std::unique_ptr<GamepadMapping> ownMapping_;
    std::string guidText_;
    float threshold_ = 0.5f;
    float deadZone_ = 0.0f;
    float leftVibration_ = 0.0f;
    float rightVibration_ = 0.0f;
    std::string description_;
};
