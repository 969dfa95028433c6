// GIFs recorded from surfaces on OpenGL, headless: a missing surface refused, a red surface's
// frame read back by the runner's own GIF reader, the file gif_save writes into the save area,
// the buffer gif_save_buffer hands over, and a GIF saved once answering -1 after.
#include "draw/surfaces/gif_builtins.h"

#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "draw/registered_builtin.h"
#include "draw/surfaces/surface_builtins.h"
#include "error_capture.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "io/sandbox/sandbox_folders.h"
#include "stdlib/gif_recording/gif_recording.h"
#include "temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const uint32_t kGifRed = Rgba(255, 0, 0, 255);

// Runs one GIF builtin and reduces its answer to a number. The argument vector is taken by value,
// and its entries are freed here after the call together with the result, so a test can pass a
// string argument without freeing it.
double CallGifBuiltin(BuiltinFn function, std::vector<RValue> args)
{
    RValue result = CallBuiltinFunction(function, args);
    // An answer that is not a number becomes -999, which no test expects, so it fails the
    // comparison instead of passing for 0 or -1.
    const double number = RValueKind(&result) == ValueKind_Number ? result.real : -999;
    RValueFree(&result);
    for (RValue& argument : args) RValueFree(&argument);
    return number;
}

std::vector<RValue> NumberArgs(std::initializer_list<double> numbers)
{
    std::vector<RValue> args;
    for (double n : numbers) args.push_back(RValue_Real(n));
    return args;
}

class GifBuiltins : public GlGraphicsTest<32, true> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        int32_t index = -1;
        // Registration outlives a single test when several run in one process, so the builtins are
        // registered only while the name is still unknown.
        if (!Function_Find("surface_create", &index)) Surface_RegisterBuiltins();
        // The value is copied into a string at once, because the setenv below may invalidate the
        // pointer getenv returned.
        if (const char* previous = std::getenv("XDG_DATA_HOME")) savedXdg_ = previous;
        setenv("XDG_DATA_HOME", folder_.c_str(), 1);
        LoadedGameHeader.projectName = "Proj";
        // Comes after both the environment and the project name are in place, so that saves land
        // under Proj in the temporary folder, where the test looks for them.
        SaveFolder_Reset();
    }

    void TearDown() override
    {
        // The objects go first and the OpenGL fixture last, since freeing surfaces and textures
        // still needs its context.
        Gif_FreeAll();
        Buffer_FreeAll();
        GR_Surface_FreeAll();
        Surface_ResetStack();
        RenderTargetStack_Reset();
        GR_Texture_FreeAll();
        GameHeader_Reset();
        SaveFolder_Reset();
        // An empty string stands for a variable that was not set. One that was set to nothing is
        // removed too, which the XDG rules treat alike.
        if (savedXdg_.empty()) unsetenv("XDG_DATA_HOME");
        else setenv("XDG_DATA_HOME", savedXdg_.c_str(), 1);
        GlGraphicsTest::TearDown();
    }

    // Makes the surface through the registered builtin and clears it while it is target 0. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    static int32_t RedSurface(int32_t width, int32_t height)
    {
        int32_t count = 0;
        std::vector<RValue> args = NumberArgs({double(width), double(height)});
        const auto id = int32_t(CallBuiltinFunction(RegisteredBuiltin("surface_create", &count), args).real);
        EXPECT_TRUE(Surface_PushTarget(0, id));
        GR_Clear(kGifRed, 1.0f, 0, ClearFlag_Colour);
        EXPECT_TRUE(Surface_PopTarget());
        return id;
    }

    // Being a member, the folder is there before SetUp runs and until TearDown has finished.
    const TempFolder folder_{"gifs"};
    std::string savedXdg_;
};

TEST_F(GifBuiltins, ARedSurfaceBecomesARedFrameInTheSavedFile)
{
    const int32_t surface = RedSurface(16, 16);
    const double gif = CallGifBuiltin(F_GifOpen, NumberArgs({16, 16}));
    // The first GIF gets handle 0, because TearDown empties the table after each test. That makes
    // gif + 1 below a handle nobody opened.
    ASSERT_EQ(gif, 0);
    EXPECT_EQ(CallGifBuiltin(F_GifAddSurface, NumberArgs({gif, double(surface + 5), 4})), -1) << "no such surface";
    EXPECT_EQ(CallGifBuiltin(F_GifAddSurface, NumberArgs({gif + 1, double(surface), 4})), -1) << "no such GIF";
    // The three trailing zeros are optional: the next test adds its frame without them.
    EXPECT_EQ(CallGifBuiltin(F_GifAddSurface, NumberArgs({gif, double(surface), 4, 0, 0, 0})), 0);
    std::vector<RValue> save = NumberArgs({gif, 0});
    // The 0 put at index 1 just makes room; the file name takes its place.
    RValueSetString(&save[1], "clip.gif");
    EXPECT_EQ(CallGifBuiltin(F_GifSave, save), 0);
    save = NumberArgs({gif, 0});
    RValueSetString(&save[1], "again.gif");
    EXPECT_EQ(CallGifBuiltin(F_GifSave, save), -1) << "saved already";

    std::stringstream file;
    // Copies the whole file in binary. If the file is missing nothing is copied, and the size
    // check below stops the test before substr or the reader touch the bytes.
    file << std::ifstream(folder_ / "Proj" / "clip.gif", std::ios::binary).rdbuf();
    const std::string bytes = file.str();
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = ReadGIF(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), &width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    // Index 224's colour: the fixed palette's reddest entry.
    EXPECT_EQ(std::vector<int>(pixels, pixels + 3), std::vector<int>({239, 15, 31}));
    // The reader hands over a buffer of its own, which the test has to release with the runner's
    // allocator.
    MemoryManager_Free(pixels);
}

TEST_F(GifBuiltins, TheBufferOfAFinishedGifBelongsToTheCaller)
{
    const int32_t surface = RedSurface(8, 8);
    // The GIF is 64 x 64 and the surface 8 x 8: a surface smaller than the GIF still gives a
    // frame.
    const double gif = CallGifBuiltin(F_GifOpen, NumberArgs({64, 64, 0xFF0000}));
    EXPECT_EQ(CallGifBuiltin(F_GifAddSurface, NumberArgs({gif, double(surface), 2})), 0) << "a learned palette";
    const double buffer = CallGifBuiltin(F_GifSaveBuffer, NumberArgs({gif}));
    ASSERT_GE(buffer, 0);
    const IBuffer* bytes = Buffer_Get(int32_t(buffer));
    ASSERT_NE(bytes, nullptr);
    // The length is given because the buffer holds raw bytes with no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data), 6), "GIF89a");
    // 0x3B is the trailer that ends a GIF, so usedSize must stop exactly at the file's last byte
    // and count no spare room behind it.
    EXPECT_EQ(bytes->data[bytes->usedSize - 1], 0x3B);
    // The first save used the handle up, as gif_save does. The buffer lives on apart from it until
    // Buffer_FreeAll in TearDown.
    EXPECT_EQ(CallGifBuiltin(F_GifSaveBuffer, NumberArgs({gif})), -1);
}

TEST_F(GifBuiltins, OpeningWithoutASizeIsReported)
{
    ErrorsShown shown;
    const std::string printed = ErrorsOf([] { EXPECT_EQ(CallGifBuiltin(F_GifOpen, NumberArgs({64})), -1); });
    EXPECT_TRUE(Mentions(printed, "gif_open: must specify dimensions for gif")) << printed;
}

}  // namespace
