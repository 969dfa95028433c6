// Shared by the extension tests: extension chunks written by the data-file builder and read by
// the runtime's reader, console capture, and the process-wide tables put back after each test.
#pragma once

#include "datafile/game.h"
#include "datafile/writer.h"

#include "core/data_image/data_image_reader.h"
#include "core/runtime/startup_settings.h"
#include "core/values/value.h"
#include "script/extensions/extension.h"
#include "script/extensions/extension_chunk.h"
#include "script/extensions/native_library.h"

#include "data_file_image.h"
#include "error_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using datafile::ExtensionFile;
using datafile::ExtensionFunction;
using datafile::ExtensionOption;
using datafile::ExtensionPackage;

// The test library under its two file forms in the program's folder.
inline constexpr const char* TestLibrary = "zorovetestext.dll";     // loads as "libzorovetestext.so"
inline constexpr const char* PlainLibrary = "plaintestext.dll";     // loads as "plaintestext.so"

inline std::vector<uint32_t> TextTypes(std::initializer_list<int> texts)
{
    return std::vector<uint32_t>(texts.begin(), texts.end());
}

// A function of `file`, with the given id, argument types (1 text) and result (1 text).
inline ExtensionFunction Function(const char* name, uint32_t id, std::vector<uint32_t> types, uint32_t result = 2)
{
    return ExtensionFunction{.name = name, .id = id, .returnType = result, .externalName = name, .argumentTypes = types};
}

inline std::vector<uint8_t> ExtensionImage(std::vector<std::optional<ExtensionPackage>> packages)
{
    datafile::Game game = datafile::MinimalGame();
    game.extensions = std::move(packages);
    return datafile::WriteDataFile(game);
}

inline std::string StdoutOf(const std::function<void()>& action) { return ErrorsOf(action); }

class ExtensionTest : public testing::Test {
protected:
    void TearDown() override
    {
        Extension_Free();
        NativeFunctions_Free();
        Startup.extensionCalls = true;
    }

    // Reads and binds the packages as the loader's first pass does; the console text it printed.
    std::string Load(std::vector<std::optional<ExtensionPackage>> packages)
    {
        image_ = ExtensionImage(std::move(packages));
        return StdoutOf([&] {
            DataImageReader reader(image_.data(), uint32_t(image_.size()), ReaderChunkOf(image_, "EXTN"));
            EXTN_Load(reader);
        });
    }

    std::vector<uint8_t> image_;
};

inline RValue Number(double real)
{
    RValue value{};
    value.real = real;
    value.kind = ValueKind_Number;
    return value;
}
