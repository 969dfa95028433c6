// Keeps SDL's video subsystem and its GL library loaded for the whole test process. Each window
// would otherwise load and unload the GL driver: slower, and the driver's one-time allocations
// would then show up as leaks of a module that no longer exists.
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
