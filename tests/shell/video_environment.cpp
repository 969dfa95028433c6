// Keeps SDL's video subsystem and its GL library loaded for the whole test process, as the
// graphics tests do: the main window tests would otherwise load and unload the GL driver with
// every window, and the driver's one-time allocations would show up as leaks of a gone module.
#include <SDL.h>
#include <gtest/gtest.h>

namespace {

class VideoEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_EQ(SDL_GL_LoadLibrary(nullptr), 0) << SDL_GetError();
    }
};

::testing::Environment* const video = ::testing::AddGlobalTestEnvironment(new VideoEnvironment);

}  // namespace
