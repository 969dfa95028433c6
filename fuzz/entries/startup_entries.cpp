#include "fuzz/entries/reader_entries.h"

#include "core/data_image/data_file_format.h"
#include "core/runtime/startup_settings.h"
#include "core/values/value_copy.h"
#include "io/files/ini_file.h"
#include "core/streams/buffer.h"
#include "io/json/device_bound_map.h"
#include "io/json/json_conversion.h"
#include "platform/system/clock.h"
#include "shell/input/gamepad_mapping.h"
#include "shell/startup/command_line.h"
#include "shell/startup/options.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"

#include <json-c/json.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void ForgetSettings()
{
    Startup = StartupSettings{};
    Startup.headless = true;
    Startup.showErrorMessageBoxes = false;
    Options = RunnerOptions{};
    Orientation = OrientationSettings{};
    SleepMargin.store(10);
}

// The value as its printed text reads back.
json_object* PrintedJson(const RValue* value)
{
    const std::string text = Json_ValueText(value);
    return Json_Parse(text.c_str(), text.size());
}

// A text in the form of a 64-bit integer reads back as that integer, as any such text does.
json_object* ReadBack(json_object* text)
{
    RValue value = RValue_Real(0);
    JsonToValue(text, &value);
    json_object* json = PrintedJson(&value);
    RValueFree(&value);
    return json;
}

// Values as a round trip through the text keeps them: numbers by value (an integer may come back
// as a double), a non-finite number as the word it is printed as, a text as it reads back, members
// whatever their order.
bool SameJsonValue(json_object* first, json_object* second)
{
    const json_type type = json_object_get_type(first);
    const json_type secondType = json_object_get_type(second);
    if (type == json_type_string && secondType != json_type_string) {
        json_object* number = ReadBack(first);
        const bool same = json_object_get_type(number) != json_type_string && SameJsonValue(number, second);
        json_object_put(number);
        return same;
    }
    if (type == json_type_double || type == json_type_int) {
        const double number = json_object_get_double(first);
        if (!std::isfinite(number)) {
            const char* word = std::isnan(number) ? "nan" : number < 0 ? "-infinity" : "infinity";
            return secondType == json_type_string && std::strcmp(json_object_get_string(second), word) == 0;
        }
        return (secondType == json_type_double || secondType == json_type_int) && json_object_get_double(second) == number;
    }
    if (type != secondType) return false;
    switch (type) {
    case json_type_string:
        return json_object_get_string_len(first) == json_object_get_string_len(second) &&
               std::memcmp(json_object_get_string(first), json_object_get_string(second),
                           size_t(json_object_get_string_len(first))) == 0;
    case json_type_array: {
        const size_t count = json_object_array_length(first);
        if (count != json_object_array_length(second)) return false;
        for (size_t i = 0; i < count; ++i)
            if (!SameJsonValue(json_object_array_get_idx(first, i), json_object_array_get_idx(second, i))) return false;
        return true;
    }
    case json_type_object: {
        if (json_object_object_length(first) != json_object_object_length(second)) return false;
        json_object_object_foreach(first, name, member)
        {
            json_object* other = nullptr;
            if (!json_object_object_get_ex(second, name, &other) || !SameJsonValue(member, other)) return false;
        }
        return true;
    }
    case json_type_boolean: return json_object_get_boolean(first) == json_object_get_boolean(second);
    default: return true;
    }
}

}  // namespace

void FuzzRead_OptionsIni(std::span<const uint8_t> bytes)
{
    IniFile ini;
    ini.ParseString(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ForgetSettings();
    OptionsIni_Apply(ini);
    ForgetSettings();
}

// Serialising writes newest first, so a second round restores the first text; a text that reads
// back otherwise was written wrongly.
void FuzzRead_IniText(std::span<const uint8_t> bytes)
{
    std::string texts[3];
    std::string input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (std::string& text : texts) {
        IniFile ini;
        ini.ParseString(input.data(), input.size());
        text = ini.Serialise();
        input = text;
    }
    if (texts[0] != texts[2]) std::abort();
}

void FuzzRead_JsonText(std::span<const uint8_t> bytes)
{
    // Member names are kept only in the newer data-file format, as a game of today has them.
    const bool format15 = DataFileFormat15;
    DataFileFormat15 = true;
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const int32_t map = JsonToDsMap(text.c_str(), -1);
    if (json_object* json = Json_Parse(text.c_str(), std::strlen(text.c_str()))) {
        RValue value = RValue_Real(0);
        JsonToValue(json, &value);
        json_object_put(json);
        const std::string printedText = Json_ValueText(&value);
        RValueFree(&value);
        json_object* printed = Json_Parse(printedText.c_str(), printedText.size());
        if (printed == nullptr && printedText != "null") std::abort();
        RValue again = RValue_Real(0);
        JsonToValue(printed, &again);
        json_object* printedAgain = PrintedJson(&again);
        RValueFree(&again);
        if (!SameJsonValue(printed, printedAgain)) std::abort();
        json_object_put(printed);
        json_object_put(printedAgain);
    }
    if (map >= 0) DsMap_Destroy(map);
    Ds_DestroyAll();
    // Each input's structs and arrays would otherwise pile up until the process runs out.
    FuzzHost_CollectAll();
    DataFileFormat15 = format15;
}

// The first byte picks the form: bit 0 puts this machine's signature before the rest, so the
// base64 and JSON behind it are reached; bit 1 reads through a buffer, bit 2 makes it a wrap buffer.
void FuzzRead_DeviceBoundMap(std::span<const uint8_t> bytes)
{
    if (bytes.empty()) return;
    const uint8_t mode = bytes[0];
    std::string text = mode & 1 ? DsSecure_BuildSignature() : std::string();
    text.append(reinterpret_cast<const char*>(bytes.data()) + 1, bytes.size() - 1);
    const char* reason = nullptr;
    int32_t map = -1;
    if (mode & 2) {
        Buffer_Standard buffer(int32_t(text.size()), mode & 4 ? BufferKind_Wrap : BufferKind_Fixed, 1);
        buffer.WriteBytes(text.data(), 1, int32_t(text.size()));
        buffer.Seek(0, 0);
        map = DeviceBoundMap_LoadFromBuffer(&buffer, &reason);
    } else {
        map = DeviceBoundMap_Load(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &reason);
    }
    if ((map < 0) != (reason != nullptr)) std::abort();
    if (map >= 0) DsMap_Destroy(map);
    Ds_DestroyAll();
}

void FuzzRead_CommandLine(std::span<const uint8_t> bytes)
{
    std::vector<std::string> arguments{"zorove"};
    std::string token;
    for (uint8_t byte : bytes) {
        if (byte != 0) {
            token += char(byte);
            continue;
        }
        arguments.push_back(token);
        token.clear();
    }
    if (!token.empty()) arguments.push_back(token);
    ForgetSettings();
    ParseCommandLine(&arguments);
    ForgetSettings();
}

void FuzzRead_GamepadMapping(std::span<const uint8_t> bytes)
{
    const std::string line(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const std::unique_ptr<GamepadMapping> mapping = GamepadMapping_Parse(line)) GamepadMapping_ToText(*mapping);
}
