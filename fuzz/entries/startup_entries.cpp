#include "fuzz/entries/reader_entries.h"

#include "core/runtime/startup_settings.h"
#include "core/values/value_copy.h"
#include "io/files/ini_file.h"
#include "io/json/json_conversion.h"
#include "platform/system/clock.h"
#include "shell/input/gamepad_mapping.h"
#include "shell/startup/command_line.h"
#include "shell/startup/options.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"

#include <json-c/json.h>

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
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const int32_t map = JsonToDsMap(text.c_str(), -1);
    if (json_object* json = Json_Parse(text.c_str(), std::strlen(text.c_str()))) {
        RValue value = RValue_Real(0);
        JsonToValue(json, &value);
        json_object_put(json);
        json_object* again = ValueToJson(&value);
        const std::string printed = Json_Text(again);
        json_object_put(again);
        RValueFree(&value);
        json_object* reparsed = Json_Parse(printed.c_str(), printed.size());
        if (reparsed == nullptr && printed != "null") std::abort();
        json_object_put(reparsed);
    }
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
