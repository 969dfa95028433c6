/*
 * Reads gamepad mapping lines into GamepadMapping objects, keeps them in one database, and uses a
 * mapping to turn raw axes, buttons and hats into standard inputs. Text flows from
 * GamepadMappings_LoadFile or GamepadMappings_ParseText through GamepadMapping_Parse to
 * GamepadMappings_Add, which appends to the shared Database. Lookups walk that list from its end,
 * so a line added later overrides an earlier one with the same GUID. GamepadMapping_Apply then
 * works from the found mapping and one snapshot of raw values, and does not touch the database.
 */
#include "shell/input/gamepad_mapping.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "io/sandbox/sandbox_files.h"

#include <strings.h>

#include <algorithm>
#include <charconv>

namespace {

// The position of a key is its MappingInput value, so the order must match the enum. Each stick
// takes three places in a row, full axis, positive half and negative half, and the value lookup
// reaches the halves as input + 1 and input + 2.
constexpr const char* kInputKeys[kMappingInputs] = {
    "a",       "b",        "x",      "y",       "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "guide",   "start",    "leftstick", "rightstick", "dpup",   "dpdown",        "dpleft",      "dpright",
    "leftx",   "+leftx",   "-leftx", "lefty",   "+lefty",       "-lefty",        "rightx",      "+rightx",
    "-rightx", "righty",   "+righty", "-righty", "back",
};

// Bounds axis, button and hat indices and also the hat mask, since all of them go through
// ReadIndex.
constexpr int kLargestIndex = 255;

// Newest last; walked backwards.
std::vector<std::unique_ptr<GamepadMapping>> Database;

bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

int InputOf(const std::string& key)
{
    for (int input = 0; input < kMappingInputs; ++input)
        if (SameText(key, kInputKeys[input])) return input;
    return -1;
}

// An unknown platform text falls through to Windows, and GamepadMappings_Find then treats that
// mapping as usable.
int32_t PlatformOf(const std::string& value)
{
    if (SameText(value, "mac os x")) return Platform_MacOsX;
    if (SameText(value, "linux")) return Platform_Linux;
    if (SameText(value, "android")) return Platform_Android;
    return Platform_Windows;
}

const char* PlatformText(int32_t platform)
{
    switch (platform) {
    case Platform_MacOsX: return "Mac OS X";
    case Platform_Android: return "android";
    case Platform_Linux: return "linux";
    default: return "Windows";
    }
}

// A decimal index of 0 to 255 at `at`; false for no digits, a sign or a larger number.
bool ReadIndex(const std::string& text, size_t& at, int32_t* value)
{
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    // The first character is tested by hand because from_chars would accept a minus sign.
    if (first == last || *first < '0' || *first > '9') return false;
    const auto [end, error] = std::from_chars(first, last, *value);
    if (error != std::errc{} || *value > kLargestIndex) return false;
    at = size_t(end - text.data());
    return true;
}

// Parses an optional sign, a kind letter and its numbers, so "+a2" becomes axis 2 with the
// positive half flag. The value must not be empty, which ReadField checks. Characters left over
// after a complete binding are ignored.
bool ReadBinding(const std::string& value, MappingBinding* binding)
{
    size_t at = 0;
    if (value[at] == '+' || value[at] == '-') binding->flags = value[at++] == '+' ? Binding_PositiveHalf : Binding_NegativeHalf;
    if (at == value.size()) return false;
    const char kind = value[at++];
    // Type, index and mask are built in a copy, so a value that fails halfway cannot leave a
    // binding that looks bound.
    MappingBinding read = *binding;
    if (kind == 'a') {
        read.type = Binding_Axis;
        if (!ReadIndex(value, at, &read.index)) return false;
        if (at < value.size() && value[at] == '~') read.flags |= Binding_Inverted;
    } else if (kind == 'b') {
        read.type = Binding_Button;
        if (!ReadIndex(value, at, &read.index)) return false;
    } else if (kind == 'h') {
        read.type = Binding_Hat;
        // For "h0.4" the index is 0, the dot is stepped over and the mask read next is 4.
        if (!ReadIndex(value, at, &read.index) || at >= value.size() || value[at++] != '.') return false;
        if (!ReadIndex(value, at, &read.hatMask)) return false;
    } else {
        return false;
    }
    *binding = read;
    return true;
}

void ReadField(GamepadMapping& mapping, const std::string& key, const std::string& value)
{
    if (SameText(key, "platform")) {
        mapping.platform = PlatformOf(value);
        return;
    }
    const int input = InputOf(key);
    // Unknown keys and empty values are passed over without a message and leave an earlier binding
    // of the input in place.
    if (value.empty() || input < 0) return;
    MappingBinding& binding = mapping.bindings[input];
    // A key that occurs twice in a line takes its last value; the reset keeps parts of the earlier
    // binding from surviving.
    binding = MappingBinding{};
    if (!ReadBinding(value, &binding)) {
        ErrorConsolePrintf("Unable to parse gamepad mapping value - %s", value.c_str());
        binding = MappingBinding{.flags = binding.flags};
    }
}

// Gives the binding's level, which the caller scales to the range of the input. `counts` turns
// false when the binding has no say, either because it is unbound or because the axis is on the
// other half, and the caller then tries its next candidate.
float BindingLevel(const MappingBinding& binding, const RawPadValues& raw, bool* counts)
{
    *counts = true;
    switch (binding.type) {
    case Binding_Axis: {
        if (binding.index >= raw.axisCount) return 0.0f;
        const float v = raw.axes[binding.index];
        if (binding.flags & Binding_PositiveHalf) {
            *counts = v >= 0.0f;
            return v;
        }
        if (binding.flags & Binding_NegativeHalf) {
            *counts = v <= 0.0f;
            return v + 1.0f;
        }
        // A full axis runs from -1 to 1 and is brought to 0 to 1, so a resting 0 becomes 0.5.
        return (v + 1.0f) / 2.0f;
    }
    case Binding_Button: return binding.index < raw.buttonCount ? raw.buttons[binding.index] : 0.0f;
    case Binding_Hat:
        // One shared bit is enough: a hat value of 6 satisfies a mask of 4.
        return binding.index < raw.hatCount && (raw.hats[binding.index] & uint32_t(binding.hatMask)) != 0 ? 1.0f : 0.0f;
    default: *counts = false; return 0.0f;
    }
}

bool IsFullStick(int input)
{
    return input == MappingInput_LeftX || input == MappingInput_LeftY || input == MappingInput_RightX ||
           input == MappingInput_RightY;
}

// The negative half lies two places after its full axis in kInputKeys.
bool IsNegativeHalf(int input) { return IsFullStick(input - 2); }

// A mapping may name an index up to 255 on a device with fewer inputs, so indices beyond the list
// are dropped.
void Mark(std::vector<bool>& marks, int32_t index)
{
    if (index >= 0 && size_t(index) < marks.size()) marks[size_t(index)] = true;
}

}  // namespace

// The text before the first comma is the GUID and the text up to the second is the name; a line
// without two commas gives null. The remaining fields are key and value pairs in any order.
std::unique_ptr<GamepadMapping> GamepadMapping_Parse(const std::string& line)
{
    const size_t guidEnd = line.find(',');
    if (guidEnd == std::string::npos) return nullptr;
    const size_t nameEnd = line.find(',', guidEnd + 1);
    if (nameEnd == std::string::npos) return nullptr;
    auto mapping = std::make_unique<GamepadMapping>();
    mapping->guid = line.substr(0, guidEnd);
    mapping->name = line.substr(guidEnd + 1, nameEnd - guidEnd - 1);
    for (size_t at = nameEnd + 1; at < line.size();) {
        size_t end = line.find(',', at);
        if (end == std::string::npos) end = line.size();
        const std::string field = line.substr(at, end - at);
        const size_t colon = field.find(':');
        // A field without a colon ends the line, so anything after it is dropped. The usual
        // trailing comma does not get here, because the loop has already reached the end.
        if (colon == std::string::npos) break;
        ReadField(*mapping, field.substr(0, colon), field.substr(colon + 1));
        at = end + 1;
    }
    return mapping;
}

std::string GamepadMapping_ToText(const GamepadMapping& mapping)
{
    std::string text = mapping.guid + "," + mapping.name + ",platform:" + PlatformText(mapping.platform) + ",";
    for (int input = 0; input < kMappingInputs; ++input) {
        const MappingBinding& binding = mapping.bindings[input];
        if (binding.type == Binding_Unbound) continue;
        text += kInputKeys[input];
        text += ':';
        if (binding.type == Binding_Axis) text += "a" + std::to_string(binding.index);
        if (binding.type == Binding_Button) text += "b" + std::to_string(binding.index);
        if (binding.type == Binding_Hat) text += "h" + std::to_string(binding.index) + "." + std::to_string(binding.hatMask);
        text += ',';
    }
    return text;
}

int32_t GamepadMappings_ParseText(const char* text, size_t length)
{
    int32_t added = 0;
    const std::string copy(text, length);
    for (size_t at = 0; at < copy.size();) {
        // The last line may lack a line break; the npos result is then cut down to the text's
        // length.
        const size_t end = std::min(copy.find_first_of("\r\n", at), copy.size());
        const std::string line = copy.substr(at, end - at);
        // Skips a whole run of line break characters, which handles "\r\n" and blank lines alike.
        at = copy.find_first_not_of("\r\n", end);
        if (at == std::string::npos) at = copy.size();
        if (line.empty() || line[0] == '#') continue;
        std::unique_ptr<GamepadMapping> mapping = GamepadMapping_Parse(line);
        if (!mapping) {
            DebugConsolePrintf("Unable to parse mapping string - %s\n", line.c_str());
            continue;
        }
        GamepadMappings_Add(std::move(mapping));
        ++added;
    }
    return added;
}

int32_t GamepadMappings_LoadFile(const char* name)
{
    uint64_t size = 0;
    uint8_t* bytes = File_ExistsInSaveArea(name) ? File_ReadSaveFile(name, &size)
                     : File_ExistsInBundle(name) ? File_ReadBundleFile(name, &size)
                                                 : nullptr;
    if (bytes == nullptr) return 0;
    // An oversized file counts as no mappings, but its buffer must still be freed below.
    const int32_t added = size <= kMappingFileLimit ? GamepadMappings_ParseText(reinterpret_cast<const char*>(bytes), size) : 0;
    MemoryManager_Free(bytes);
    return added;
}

// Takes ownership of a mapping that must not be null. Duplicates are not looked for: both stay in
// the list and the later one is found first.
void GamepadMappings_Add(std::unique_ptr<GamepadMapping> mapping)
{
    mapping->inDatabase = true;
    Database.push_back(std::move(mapping));
}

// The result stays owned by Database. Each mapping is a separate heap object, so the pointer
// survives later additions that make the vector grow.
const GamepadMapping* GamepadMappings_Find(const std::string& guidText)
{
    for (auto it = Database.rbegin(); it != Database.rend(); ++it)
        if ((*it)->platform == Platform_Windows && SameText((*it)->guid, guidText.c_str())) return it->get();
    return nullptr;
}

// Reading this text back in would turn the precedence round, because the oldest line comes last
// here and the last line added wins.
std::string GamepadMappings_AllText()
{
    std::string text;
    for (auto it = Database.rbegin(); it != Database.rend(); ++it) text += GamepadMapping_ToText(**it) + "\n";
    return text;
}

std::string GamepadMapping_GuidText(const uint8_t guid[16])
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text += kDigits[guid[i] >> 4];
        text += kDigits[guid[i] & 0xF];
    }
    return text;
}

float getMappedPadValueForMappingInput(const GamepadMapping& mapping, int input, const RawPadValues& raw)
{
    // For a stick the two halves are tried before the full axis, so separate half bindings win
    // over a full one. Other inputs have one candidate, and -1 ends the list.
    int candidates[3] = {input, -1, -1};
    if (IsFullStick(input)) {
        candidates[0] = input + 1;
        candidates[1] = input + 2;
        candidates[2] = input;
    }
    for (int candidate : candidates) {
        if (candidate < 0) break;
        bool counts = false;
        const float d = BindingLevel(mapping.bindings[candidate], raw, &counts);
        if (!counts) continue;
        // Scales the level to the input's range. With "leftx:a0" at -0.5 the level is 0.25, and -1
        // + 2 * 0.25 gives -0.5 again. With "-leftx:-a0" at -0.5 the level is 0.5 and the range -1
        // to 0, which also gives -0.5. Buttons and triggers keep 0 to 1.
        const float low = IsFullStick(candidate) || IsNegativeHalf(candidate) ? -1.0f : 0.0f;
        const float high = IsNegativeHalf(candidate) ? 0.0f : 1.0f;
        return low + (high - low) * d;
    }
    return 0.0f;
}

void GamepadMapping_Apply(const GamepadMapping& mapping, const RawPadValues& raw, std::vector<float>* buttons,
                          std::vector<float>* axes)
{
    buttons->clear();
    axes->clear();
    for (int input = MappingInput_A; input <= MappingInput_DpRight; ++input)
        buttons->push_back(getMappedPadValueForMappingInput(mapping, input, raw));
    // Back comes after the stick entries in the enum, so the loop above cannot reach it; here it
    // becomes button 16.
    buttons->push_back(getMappedPadValueForMappingInput(mapping, MappingInput_Back, raw));
    for (int input : {MappingInput_LeftX, MappingInput_LeftY, MappingInput_RightX, MappingInput_RightY})
        axes->push_back(getMappedPadValueForMappingInput(mapping, input, raw));
    // Negative counts are raised to 0, since converting them to size_t would ask for an enormous
    // vector.
    std::vector<bool> usedAxes(size_t(std::max(raw.axisCount, 0)));
    std::vector<bool> usedButtons(size_t(std::max(raw.buttonCount, 0)));
    for (const MappingBinding& binding : mapping.bindings) {
        if (binding.type == Binding_Axis) Mark(usedAxes, binding.index);
        if (binding.type == Binding_Button) Mark(usedButtons, binding.index);
    }
    // Unused raw inputs follow in raw order, so their positions in the output depend on which ones
    // the mapping binds.
    for (size_t b = 0; b < usedButtons.size(); ++b)
        if (!usedButtons[b]) buttons->push_back(raw.buttons[b]);
    for (size_t a = 0; a < usedAxes.size(); ++a)
        if (!usedAxes[a]) axes->push_back(raw.axes[a]);
}

const char* GamepadMappings_BuiltinText()
{
    // The lines the runner carries for Windows devices; a rewritten raw device GUID matches them.
    return "# Windows\n"
           "03000000300f00000a01000000000000,3 In 1 Conversion Box,a:b2,b:b1,back:b9,dpdown:h0.4,dpleft:h0.8,"
           "dpright:h0.2,dpup:h0.1,leftshoulder:b6,leftstick:b10,lefttrigger:b4,leftx:a0,lefty:a1,rightshoulder:b7,"
           "rightstick:b11,righttrigger:b5,rightx:a3,righty:a2,start:b8,x:b3,y:b0,platform:Windows,\n"
           "03000000fa2d00000100000000000000,3dRudder Foot Motion Controller,leftx:a0,lefty:a1,rightx:a5,righty:a2,"
           "platform:Windows,\n"
           "030000005e0400008e02000000000000,Xbox 360 Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,"
           "dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b8,lefttrigger:+a2,leftx:a0,lefty:a1,rightshoulder:b5,"
           "rightstick:b9,righttrigger:-a2,rightx:a3,righty:a4,start:b7,x:b2,y:b3,platform:Windows,\n";
}
