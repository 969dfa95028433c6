// The graphics device on the recording back end: start-up, anti-aliasing levels, failed-call
// reports, a lost device re-created within the frame that lost it, shutdown, and the binding of
// textures to stages.
#include "gfx/support/graphics_test_support.h"

#include "gfx/batch/builtin_shaders.h"
#include "gfx/state/d3d_state.h"
#include "gfx/textures/d3d_texture.h"
#include "gfx/textures/render_target_stack.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Start-up is checked through its results: the device and its swap chain, the sizes and options
// copied into GR_Display, and the textures the device makes for itself. The other tests rely on
// this state, above all on the device render target having its own size, separate from that of the
// swap chain.
TEST_F(DeviceStartUp, StartUpMakesTheSwapChainAndTheDeviceTextures)
{
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(GR_D3D_Init(nullptr, 800, 600, GR_InitFlag_Vsync | GR_InitFlag_Interpolate));
    std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(console, HasSubstr("DirectX11: Using hardware device\n"));
    ASSERT_NE(GR_D3D_Device, nullptr);
    EXPECT_EQ(GR_Display.window, (GraphicsSize{800, 600}));
    EXPECT_EQ(GR_Display.swapChain, (GraphicsSize{800, 600}));
    EXPECT_EQ(GR_Display.display, (GraphicsSize{1920, 1080}));  // output 0's right and bottom
    EXPECT_STREQ(GR_Display.adapterDescription, "Recording device");
    EXPECT_TRUE(GR_D3D_DeviceReady);
    EXPECT_TRUE(GR_VsyncOn);
    EXPECT_TRUE(GR_IsInterpolationOn());
    EXPECT_EQ(GR_Display.antiAliasingSupported, 2u | 4u | 8u);
    ASSERT_NE(GR_D3D_DeviceRenderTarget, nullptr);
    EXPECT_EQ(GR_D3D_DeviceRenderTarget->width, 640u);  // the render-target size the window chose
    EXPECT_EQ(GR_D3D_WhiteStageTexture->width, 16u);
    ASSERT_NE(GR_WhiteTexture, nullptr);
    EXPECT_EQ(GR_WhiteTexture->width, 1u);
    EXPECT_THAT(Lines({"CreateSwapChain", "BackBuffer"}), ElementsAre(HasSubstr(" 800x600"), "CreateSwapChain #1"));
    EXPECT_THAT(Lines({"ClearRenderTargetView"}), ::testing::Not(IsEmpty()));
}

TEST_F(DeviceStartUp, AWarpDeviceServesWhenThereIsNoHardwareOne)
{
    // The options decide which kinds of device can be created, so they have to be set before
    // GR_D3D_Init asks for one.
    GpuRecordingOptions options;
    options.hardware = false;
    GpuRecording_SetOptions(options);
    ::testing::internal::CaptureStdout();
    GR_D3D_Init(nullptr, 640, 480, 0);
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("DirectX11: Using warp device\n"));
    EXPECT_NE(GR_D3D_Device, nullptr);
    // Neither flag was passed to the start-up, so both settings are off, in contrast to the test
    // above.
    EXPECT_FALSE(GR_IsInterpolationOn());
    EXPECT_FALSE(GR_VsyncOn);
}

TEST_F(DeviceStartUp, WithoutADeviceEveryFrameOperationAnswersFalse)
{
    GpuRecordingOptions options;
    options.hardware = options.warp = false;
    GpuRecording_SetOptions(options);
    ::testing::internal::CaptureStdout();
    // Start-up answers true even when neither kind of device could be made. A caller has to look
    // at GR_D3D_Device to learn whether there is one.
    EXPECT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
    std::string console = ::testing::internal::GetCapturedStdout();
    // The code is DXGI's error for something unsupported.
    EXPECT_THAT(console, HasSubstr("Win32 function failed: HRESULT: 0x887a0004"));
    EXPECT_THAT(console, HasSubstr("no device could be made"));
    EXPECT_EQ(GR_D3D_Device, nullptr);
    EXPECT_EQ(g_SwapChain, nullptr);
    EXPECT_FALSE(GR_BeginFrame());
    EXPECT_FALSE(GR_EndFrame(true));
    EXPECT_EQ(GR_ReadBackBufferPixel(0, 0), 0u);
    // There is no result to compare; the call only has to return without touching the device that
    // is not there.
    GR_SetRenderSize(100, 100);
    EXPECT_TRUE(GR_DisplayResetApply());
}

TEST_F(DeviceStartUp, AntiAliasingTakesOnlyExactSupportedSampleCounts)
{
    GpuRecordingOptions options;
    // Bit n stands for n samples here, so bit 1, a single sample, is set as well. It does not show
    // up as an anti-aliasing level.
    options.sampleCounts = (1u << 1) | (1u << 2) | (1u << 8);  // 2 and 8 samples
    GpuRecording_SetOptions(options);
    Init(640, 480, 0);
    // The supported levels are kept as the sample counts themselves, joined by OR: 2 | 8 is 10.
    EXPECT_EQ(GR_Display.antiAliasingSupported, 2u | 8u);
    // A plain bit test against that mask would let wrong levels through: 3 and 6 both share bit 2
    // with 10, 10 is the mask itself, and -2 has both bits set. Each of them has to give 0.
    const std::pair<int32_t, uint32_t> cases[] = {
        {2, 2}, {8, 8}, {4, 0}, {3, 0}, {6, 0}, {10, 0}, {16, 0}, {0, 0}, {-2, 0}, {1, 0},
    };
    for (auto [level, expected] : cases) {
        // 99 is no level at all, so a 0 found afterwards was written by the call and not left over
        // from the row before.
        GR_Display.antiAliasingLevel = 99;
        GR_SetAALevel(level);
        EXPECT_EQ(GR_Display.antiAliasingLevel, expected) << level;
    }
}

TEST_F(DeviceStartUp, FailedCallsAreReportedWithTheirCallAndFileName)
{
    Init(640, 480, 0);
    ::testing::internal::CaptureStdout();
    GR_D3D_CheckHR(GpuResult_Ok, "fine", "src/gfx/a.cpp", 1);
    // Occlusion is a status and not an error: its code counts as a success, so nothing is printed.
    GR_D3D_CheckHR(GpuResult_Occluded, "a success", "src/gfx/a.cpp", 1);
    GR_D3D_CheckHR(GpuResult_InvalidArg, "GR_D3D_Device->CreateTexture2D", "C:\\src\\gfx\\d3d.cpp", 42);
    // One report is all there is, so the two successes printed nothing. The path is cut at its
    // last separator, which stays in front of the file name.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Win32 function failed: HRESULT: 0x80070057\n\nCall: GR_D3D_Device->CreateTexture2D at line 42 in file "
              "\\d3d.cpp\n");
    // An ordinary failure is reported without marking the device as lost.
    EXPECT_FALSE(GR_D3D_DeviceLost);
}

TEST_F(DeviceStartUp, ARemovedDeviceIsReportedOnceThenSilenced)
{
    Init(640, 480, 0);
    // The reason is deliberately different from the code of the failed call below, so the report
    // shows which is which: 0x887a0005 for the call and 0x887a0006 for the reason.
    GpuRecording_RemoveDevice(GR_D3D_Device, GpuResult_DeviceHung);
    ::testing::internal::CaptureStdout();
    GR_D3D_CheckHR(GpuResult_DeviceRemoved, "Present", "/x/frame.cpp", 7);
    // The device is already marked as lost, so this failure adds nothing to the text.
    GR_D3D_CheckHR(GpuResult_InvalidArg, "later", "/x/frame.cpp", 8);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Win32 function failed: HRESULT: 0x887a0005\n\nCall: Present at line 7 in file /frame.cpp"
              "\nDevice lost - reason: 0x887a0006\n\n");
    EXPECT_TRUE(GR_D3D_DeviceLost);
}

TEST_F(DeviceStartUp, ADeviceRemovedForThatVeryReasonGoesToTheConsoleOnly)
{
    Init(640, 480, 0);
    GpuRecording_RemoveDevice(GR_D3D_Device, GpuResult_DeviceRemoved);
    ::testing::internal::CaptureStdout();
    GR_D3D_CheckHR(GpuResult_DeviceRemoved, "", "f.cpp", 3);
    // Call and reason carry the same code here, and the text ends in one newline where the report
    // above ends in two. A file name without a separator is printed whole.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Win32 function failed: HRESULT: 0x887a0005\n\nCall:  at line 3 in file f.cpp"
              "\nDevice lost - reason: 0x887a0005\n");
}

TEST_F(DeviceStartUp, ALostDeviceIsRecreatedInTheFrameThatLostIt)
{
    for (GpuResult reason : {GpuResult_DeviceRemoved, GpuResult_DeviceReset}) {
        // The loop starts the device twice in one test, so each pass begins with a default display
        // state and ends with a shutdown.
        GR_Display = GraphicsDisplay{};
        Init(800, 600, GR_InitFlag_Vsync);
        // The device is marked as lost before it really is. Re-creating it must not depend on a
        // report being printed, since from here on reports are silent.
        GR_D3D_CheckHR(GpuResult_DeviceRemoved, "", "f.cpp", 1);  // an earlier report silenced the reports
        ASSERT_TRUE(GR_D3D_DeviceLost);
        GpuDevice* lost = GR_D3D_Device;
        // The extra reference keeps the lost device alive, so its log and reference count can be
        // read after the frame. It also means that the new device cannot be given the same
        // address, which makes the comparison below meaningful.
        lost->AddRef();
        GpuRecording_RemoveDevice(lost, reason);
        ASSERT_TRUE(GR_BeginFrame());
        ASSERT_TRUE(GR_EndFrame(true));
        // The frame gets as far as its present on the old device; the loss is handled after that,
        // still within GR_EndFrame.
        EXPECT_THAT(GpuRecording_Log(lost), ::testing::Contains("Present 1"));
        // The one reference left is the test's own.
        EXPECT_EQ(lost->ReferenceCount(), 1u) << "everything made on the lost device was released";
        lost->Release();
        ASSERT_NE(GR_D3D_Device, nullptr);
        EXPECT_NE(GR_D3D_Device, lost);
        EXPECT_FALSE(GR_D3D_DeviceLost);
        EXPECT_TRUE(GR_D3D_DeviceReady);
        ASSERT_NE(g_SwapChain, nullptr);
        // The swap chain and the textures have to belong to the new device; one made on the old
        // device could not be used with it.
        EXPECT_EQ(g_SwapChain->Device(), GR_D3D_Device);
        EXPECT_EQ(GR_D3D_DeviceRenderTarget->texture->Device(), GR_D3D_Device);
        EXPECT_EQ(GR_WhiteTexture->texture->Device(), GR_D3D_Device);
        EXPECT_THAT(Lines({"CreateSwapChain", "BackBuffer"}), ElementsAre(HasSubstr(" 800x600"), "CreateSwapChain #1"));
        // The copy's pair and layout, and the batch's pairs (each with its plain pixel shader) and
        // its three built-in layouts.
        EXPECT_THAT(Lines({"CreateVertexShader", "CreatePixelShader", "CreateInputLayout"}),
                    ::testing::SizeIs(3 + 3 * ShaderPair_Count + 3));
        // The next frame draws and presents on the new device.
        GpuRecording_ClearLog(GR_D3D_Device);
        RunFrame();
        EXPECT_THAT(Lines({"Draw", "Present"}), ElementsAre("Draw 4 0", "Present 1"));
        GR_Shutdown();
    }
}

TEST_F(DeviceStartUp, ShutdownReleasesEverythingOnceInReverseOrder)
{
    ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
    GpuDevice* device = GR_D3D_Device;
    // This reference lets the log be read after the shutdown has given up its own references to
    // the device.
    device->AddRef();
    // Serials number the objects in the order they were made.
    int made = 0;
    // Searching backwards from position 0 finds only a match at the very start, so this counts
    // lines that begin with either word. The back buffer has a serial of its own although its line
    // does not start with Create.
    for (const std::string& line : GpuRecording_Log(device))
        if (line.rfind("Create", 0) == 0 || line.rfind("BackBuffer", 0) == 0) ++made;
    // The serials are already counted, so the log can now be emptied.
    GpuRecording_ClearLog(device);
    GR_Shutdown();
    // Any object released a second time would add a line and break the exact list below.
    GR_Shutdown();  // a second shutdown finds nothing
    std::vector<std::string> expected;
    // With three objects made, the list would be Destroy #3, Destroy #2, Destroy #1: the newest
    // goes first, so nothing is released before the things made after it.
    for (int serial = made; serial >= 1; --serial) expected.push_back("Destroy #" + std::to_string(serial));
    // The device is passed explicitly because GR_D3D_Device is null by now.
    EXPECT_EQ(Lines({"Destroy"}, device), expected);
    EXPECT_EQ(device->ReferenceCount(), 1u);
    EXPECT_EQ(GR_D3D_Device, nullptr);
    EXPECT_EQ(GR_D3D_Context, nullptr);
    EXPECT_EQ(g_SwapChain, nullptr);
    EXPECT_EQ(GR_WhiteTexture, nullptr);
    EXPECT_FALSE(GR_D3D_DeviceReady);
    device->Release();
}

TEST_F(DeviceStartUp, ReadBackBufferPixelReadsTheDeviceRenderTarget)
{
    Init(640, 480, 0);
    // The pixel is read by way of a 1x1 staging texture: create it, copy one texel into it, map
    // it. The copied box runs from 5,6 to 6,7 with its right and bottom edges left out.
    EXPECT_EQ(GR_ReadBackBufferPixel(5, 6), 0u);  // the recording device reads back zeros
    EXPECT_THAT(Lines({"CreateTexture2D", "CopySubresourceRegion", "Map"}),
                ElementsAre(HasSubstr(" 1x1 levels=1 format=R8G8B8A8_UNorm samples=1 usage=staging"),
                            HasSubstr(" 5,6,6,7"), HasSubstr(" read")));
    // The render target is 640 wide, so 639 is the last valid column. The count below stays at 1,
    // the copy made for the valid pixel.
    EXPECT_EQ(GR_ReadBackBufferPixel(640, 0), 0u);  // outside: nothing is read
    EXPECT_EQ(GR_ReadBackBufferPixel(-1, 0), 0u);
    EXPECT_THAT(Lines({"CopySubresourceRegion"}), ::testing::SizeIs(1));
}

TEST_F(DeviceStartUp, ResetDeviceStateFollowsTheInterpolationFlag)
{
    Init(640, 480, 0);
    EXPECT_FALSE(GR_IsInterpolationOn());
    GR_D3D_SetTexture(0, GR_WhiteTexture);  // something for the reset to take off stage 0
    GpuRecording_ClearLog(GR_D3D_Device);
    // Setting the field has no effect yet; GR_ResetDeviceState is what carries it over to the
    // device.
    GR_Display.interpolation = true;
    GR_ResetDeviceState();
    EXPECT_TRUE(GR_IsInterpolationOn());
    // The number sign shows that stage 0 is given an object and is not left empty.
    EXPECT_THAT(Lines({"PSSetShaderResources"}), ElementsAre(HasSubstr("PSSetShaderResources 0 #")));
}

TEST_F(DeviceStartUp, AStageHoldsWhatWasBoundAndShowsTheWhiteStageTextureForNothing)
{
    Init(640, 480, 0);
    // A reference and not a copy, so each check below sees the bindings as they are at that
    // moment.
    const GpuBindings& bound = GR_D3D_Context->Bindings();
    D3DTexture* record = D3DTexture_CreateFilled(2, 2, 0xFF00FF00);
    D3DState_Apply(true);  // clean, so that only the binding marks a sampler
    GR_D3D_SetTexture(2, record);
    EXPECT_EQ(GR_D3D_StageTexture(2), record);
    EXPECT_EQ(bound.textures[2], record->shaderView);
    // Binding a texture marks that stage's sampler and nothing else, which is why the state had to
    // be applied first.
    EXPECT_EQ(D3DState_DirtyWord(), D3DDirty_Sampler(2));
    GpuRecording_ClearLog(GR_D3D_Device);
    GR_D3D_SetTexture(2, record);  // already held: nothing reaches the device
    // The stages run from 0 to 7, so -1 and 8 lie just outside on either side and are ignored.
    for (int stage : {-1, 8}) GR_D3D_SetTexture(stage, record);
    EXPECT_THAT(Log(), IsEmpty());
    GR_D3D_SetTexture(3, record);
    D3DTexture_Free(record);  // taken off both stages it was on
    for (int stage : {2, 3}) {
        EXPECT_EQ(GR_D3D_StageTexture(stage), nullptr) << stage;
        EXPECT_EQ(bound.textures[stage], GR_D3D_WhiteStageTexture->shaderView) << stage;
    }
    D3DTexture* empty = D3DTexture_Create(0, 0, 0, 0, D3DTextureFormat_RGBA8);  // nothing to make a texture of
    // A record without a texture behind it counts as nothing: the stage reports null, and the
    // white stage texture is bound in its place.
    GR_D3D_SetTexture(4, empty);
    EXPECT_EQ(GR_D3D_StageTexture(4), nullptr);
    EXPECT_EQ(bound.textures[4], GR_D3D_WhiteStageTexture->shaderView);
    D3DTexture_Free(empty);
}

}  // namespace
