#include "fuzz/entries/reader_entries.h"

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
