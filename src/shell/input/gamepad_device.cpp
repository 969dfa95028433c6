/*
 * Holds one pad's state as pairs of arrays, this tick's values and the last tick's, and answers
 * reads from them. A back end sizes the arrays, then hands in new values, which moves the old ones
 * to the previous arrays. Button reads go through Level, which turns a code into a button or an
 * axis half, and then compare with the threshold; edges compare the two ticks. Connection changes
 * go out through Gamepads_PostConnection.
 */
#include "shell/input/gamepad_device.h"

#include "core/consoles/console.h"
#include "shell/input/gamepad_devices.h"

#include <algorithm>
#include <cmath>

namespace {

// The previous values are replaced even when the new array is empty, so such a tick leaves both
// sides equal and shows no press or release.
template <typename T>
void Take(std::vector<T>& current, std::vector<T>& previous, const std::vector<T>& values)
{
    previous = current;
    if (!values.empty()) current = values;
}

float At(const std::vector<float>& values, int32_t index)
{
    return index >= 0 && size_t(index) < values.size() ? values[size_t(index)] : 0.0f;
}

}  // namespace

GamepadDevice::GamepadDevice(int buttons, int axes)
    : buttons_(size_t(buttons)), previousButtons_(size_t(buttons)), axes_(size_t(axes)), previousAxes_(size_t(axes))
{
}

void GamepadDevice::SetConnected(bool connected)
{
    // PollRawDevice calls this after every good read, so without this test each tick would post
    // another event.
    if (connected == connected_) return;
    connected_ = connected;
    Gamepads_PostConnection(this, connected);
    if (connected) return;
    // Both ticks are zeroed, so a button held when the pad is lost gives no release edge. Array
    // sizes, threshold, dead zone and mapping stay as they were.
    for (auto* values : {&buttons_, &previousButtons_, &axes_, &previousAxes_}) std::fill(values->begin(), values->end(), 0.0f);
    std::fill(hats_.begin(), hats_.end(), 0u);
    std::fill(previousHats_.begin(), previousHats_.end(), 0u);
}

void GamepadDevice::SetDescription(const char* text)
{
    if (text == nullptr) return;
    description_.assign(text, std::min(std::char_traits<char>::length(text), kGamepadDescriptionBytes));
}

void GamepadDevice::SetValues(const std::vector<float>& buttons, const std::vector<float>& axes)
{
    Take(buttons_, previousButtons_, buttons);
    Take(axes_, previousAxes_, axes);
}

void GamepadDevice::SetValuesWithHats(const std::vector<float>& buttons, const std::vector<float>& axes,
                                      const std::vector<uint32_t>& hats)
{
    SetValues(buttons, axes);
    Take(hats_, previousHats_, hats);
}

// Values that still fit are kept and added ones start at zero. Sizing before SetValues gives the
// previous array the same length as the new one.
void GamepadDevice::Resize(int buttons, int axes)
{
    for (auto* values : {&buttons_, &previousButtons_}) values->resize(size_t(buttons));
    for (auto* values : {&axes_, &previousAxes_}) values->resize(size_t(axes));
}

void GamepadDevice::ResizeWithHats(int buttons, int axes, int hats)
{
    Resize(buttons, axes);
    hats_.resize(size_t(hats));
    previousHats_.resize(size_t(hats));
}

int GamepadDevice::ButtonCount() const { return connected_ ? int(buttons_.size()) : 0; }
int GamepadDevice::AxisCount() const { return connected_ ? int(axes_.size()) : 0; }
int GamepadDevice::HatCount() const { return connected_ ? int(hats_.size()) : 0; }

uint32_t GamepadDevice::HatValue(int hat) const
{
    return hat >= 0 && size_t(hat) < hats_.size() ? hats_[size_t(hat)] : 0u;
}

// A button's value, or the value of an axis half read as a button; `known` is false for a
// negative code or a button or axis the pad does not have.
float GamepadDevice::Level(int32_t code, bool previous, bool* known) const
{
    *known = code >= 0;
    if (!*known) return 0.0f;
    if (!(code & GamepadCode_AxisAsButton)) {
        const std::vector<float>& values = previous ? previousButtons_ : buttons_;
        *known = size_t(code) < values.size();
        return At(values, code);
    }
    const bool negative = code & GamepadCode_NegativeHalf;
    // With the flag bits cleared only the axis index is left: 0x7001 is the negative half of axis
    // 1.
    const int32_t index = code & ~(GamepadCode_AxisAsButton | GamepadCode_HalfMark | GamepadCode_NegativeHalf);
    const std::vector<float>& values = previous ? previousAxes_ : axes_;
    *known = size_t(index) < values.size();
    const float v = At(values, index);
    // The half reads as a positive level without rescaling: -0.8 with a dead zone of 0.2 gives
    // 0.8.
    if (negative) return v < -deadZone_ ? std::fabs(v) : 0.0f;
    return v > -deadZone_ ? v : 0.0f;
}

bool GamepadDevice::ButtonCheck(int32_t code) const
{
    bool known = false;
    const float level = Level(code, false, &known);
    // A missing button reads 0, which would pass a threshold of 0, so `known` has to be tested
    // too.
    return known && level >= threshold_;
}

// The edge lasts until the next SetValues. With a threshold of 0.5, going from 0.3 to 0.5 is a
// press, since reaching the threshold counts as down.
bool GamepadDevice::ButtonPressed(int32_t code) const
{
    bool known = false;
    const float now = Level(code, false, &known);
    const float before = Level(code, true, &known);
    return known && now >= threshold_ && before < threshold_;
}

bool GamepadDevice::ButtonReleased(int32_t code) const
{
    bool known = false;
    const float now = Level(code, false, &known);
    const float before = Level(code, true, &known);
    return known && now < threshold_ && before >= threshold_;
}

float GamepadDevice::ButtonValue(int32_t code) const
{
    bool known = false;
    return Level(code, false, &known);
}

float GamepadDevice::AxisValue(int32_t code) const
{
    if (code < 0) return 0.0f;
    // Here the flag selects a button: the rest of the code is its index, and its value is returned
    // without the dead zone.
    if (code & GamepadCode_AxisAsButton) return At(buttons_, code & ~GamepadCode_AxisAsButton);
    const float sign = (code & GamepadCode_Negated) ? -1.0f : 1.0f;
    const float v = At(axes_, code & ~GamepadCode_Negated);
    const float z = deadZone_;
    if (z <= 0.0f) return v * sign;
    if (std::fabs(v) < z) return 0.0f;
    const float direction = v < 0.0f ? -1.0f : 1.0f;
    // Only a full deflection gets this far, and the division below would be by zero at a dead zone
    // of 1.
    if (z >= 1.0f) return direction * sign;
    // Rescales what lies beyond the dead zone to start at 0 and end at 1: -0.6 with a dead zone of
    // 0.2 gives -0.4 / 0.8 = -0.5.
    return direction * (std::fabs(v) - z) / (1.0f - z) * sign;
}

// Only stores the levels; ReadControllers sends them on its next pass.
void GamepadDevice::SetVibration(float left, float right)
{
    leftVibration_ = std::clamp(left, 0.0f, 1.0f);
    rightVibration_ = std::clamp(right, 0.0f, 1.0f);
}

void GamepadDevice::SetOwnMapping(std::unique_ptr<GamepadMapping> mapping)
{
    // The mapping owned before is freed here, so a pointer taken earlier from Mapping() must not
    // be kept across this call. Null leaves the pad without a mapping.
    ownMapping_ = std::move(mapping);
    mapping_ = ownMapping_.get();
}

void GamepadDevice::RemoveMapping()
{
    ownMapping_.reset();
    mapping_ = nullptr;
}

void GamepadDevice::AssignMappingByGUID(const uint8_t guid[16])
{
    RemoveMapping();
    guidText_ = GamepadMapping_GuidText(guid);
    // This pointer is borrowed from the database, so the entry must outlive its use here. When it
    // is null, PollRawDevice stores the raw values.
    mapping_ = GamepadMappings_Find(guidText_);
    if (mapping_ == nullptr) DebugConsolePrintf("No gamepad mapping found for GUID %s\n", guidText_.c_str());
}
