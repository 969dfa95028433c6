// Graphics fixtures on the recording back end and helpers that read its log. DeviceStartUp runs
// the real graphics start-up and frame with a clock that only moves when the test (or a sleep, or
// a vertical-blank wait) moves it; RecordingGraphics (and GraphicsDevice, also on OpenGL) makes a
// device current as start-up leaves it for the batch and the state objects, without a window.
#pragma once

#include "core/memory/memory_manager.h"
#include "core/runtime/frame_pacing_state.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/game_window.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/graphics_frame.h"
#include "gfx/state/d3d_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/state/transforms.h"
#include "gfx/state/vertex_format.h"
#include "gfx/support/gpu_test_support.h"
#include "gfx/textures/d3d_texture.h"
#include "platform/gpu/gpu_device_recording.h"
#include "shell/frame/frame_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

struct TestClock {
    static inline int64_t now = 1000000;
    static inline int64_t vblankWait = 0;  // how long each vertical-blank wait takes
    static inline std::vector<int64_t> sleeps;

    static int64_t Now() { return now; }
    static void Sleep(int64_t microseconds)
    {
        sleeps.push_back(microseconds);
        now += microseconds;
    }
    static void WaitForVBlank() { now += vblankWait; }
};

// The process-wide graphics state as before start-up, timed by TestClock.
inline void ResetGraphicsState()
{
    GR_Display = GraphicsDisplay{};
    GR_WindowFocusByte = 1;
    GR_FullscreenByte = 0;
    GR_Frame_Reset();
    GR_VsyncOn = true;
    GR_SleepTimingForced = false;
    GR_RefreshRate = GR_CompositionRate = 60.0f;
    FrameTargetRate = 60.0;
    FrameVsyncMultiple = 1;
    SleepTimingSelected = false;
    TestClock::now = 1000000;
    TestClock::vblankWait = 0;
    TestClock::sleeps.clear();
    GR_Frame_SetClock({TestClock::Now, TestClock::Sleep});
}

class DeviceStartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        GpuRecording_SetOptions(GpuRecordingOptions{});
        GpuRecordingDisplays displays;
        displays.onWaitForVBlank = TestClock::WaitForVBlank;
        SetDisplays(displays);
        GR_D3D_SetDeviceFactory(GpuCreateDevice_Recording);
        ResetGraphicsState();
    }

    void TearDown() override
    {
        GR_Shutdown();
        GR_D3D_SetDeviceFactory(GpuCreateDevice_OpenGL);
        GpuRecording_SetOptions(GpuRecordingOptions{});
        GpuRecording_SetDisplays(GpuRecordingDisplays{});
    }

    // Keeps the test's view of the displays, which later changes start from.
    void SetDisplays(const GpuRecordingDisplays& displays)
    {
        displays_ = displays;
        GpuRecording_SetDisplays(displays_);
    }

    void Init(int32_t width, int32_t height, uint32_t flags)
    {
        GR_Display.renderTarget = GR_Display.savedWindowed = {width, height};
        ASSERT_TRUE(GR_D3D_Init(nullptr, width, height, flags));
        ASSERT_NE(GR_D3D_Device, nullptr);
        GpuRecording_ClearLog(GR_D3D_Device);
    }

    const std::vector<std::string>& Log() { return GpuRecording_Log(GR_D3D_Device); }

    // The log lines that start with one of the prefixes, in order.
    std::vector<std::string> Lines(std::initializer_list<const char*> prefixes, GpuDevice* device = nullptr)
    {
        std::vector<std::string> found;
        for (const std::string& line : GpuRecording_Log(device ? device : GR_D3D_Device))
            for (const char* prefix : prefixes)
                if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }

    // One frame the way the frame driver runs it.
    void RunFrame(bool present = true)
    {
        RunFrame_DisplayReset();
        GR_BeginFrame();
        GR_EndFrame(present);
    }

    GpuRecordingDisplays displays_;
};

// The parts of a graphics start-up the batch and the state objects need, without a window.
class GraphicsDevice {
public:
    // Makes the device globals current; the device and context are released by Stop.
    void Start(GpuDevice* device, GpuContext* context, GpuFeatureLevel level, uint32_t width, uint32_t height)
    {
        GR_D3D_Device = device;
        GR_D3D_Context = context;
        GR_D3D_FeatureLevel = level;
        D3DState_Release();
        VertexBuilder_CreateDeviceObjects();
        GpuTexture2DDesc desc = {width,
                                 height,
                                 1,
                                 GpuFormat_R8G8B8A8_UNorm,
                                 1,
                                 GpuUsage_Default,
                                 GpuBind_RenderTarget | GpuBind_ShaderResource};
        ASSERT_EQ(device->CreateTexture2D(desc, target.Out()), GpuResult_Ok);
        ASSERT_EQ(device->CreateRenderTargetView(target, targetView.Out()), GpuResult_Ok);
        GpuTexture2DDesc depthDesc = {
            width, height, 1, GpuFormat_D24_UNorm_S8_UInt, 1, GpuUsage_Default, GpuBind_DepthStencil};
        ASSERT_EQ(device->CreateTexture2D(depthDesc, depth.Out()), GpuResult_Ok);
        ASSERT_EQ(device->CreateDepthStencilView(depth, depthView.Out()), GpuResult_Ok);
        GpuRenderTargetView* view = targetView;
        context->OMSetRenderTargets(1, &view, depthView);
        context->RSSetViewport({0, 0, float(width), float(height)});
        context->RSSetScissorRect({0, 0, int32_t(width), int32_t(height)});
        Matrix identity;
        Matrix_SetIdentity(&identity);
        GR_SetMatrices(&identity, &identity, &identity);
        RenderStates.SetDefaults();
        RenderStates.ApplyAll();
    }

    void Stop()
    {
        VertexBuilder_EndFrame();
        VertexBuilder_ReleaseAll();
        D3DState_Release();
        for (int stage = 0; stage < kTextureStages; ++stage) GR_D3D_SetTexture(stage, nullptr);
        target.Reset();
        targetView.Reset();
        depth.Reset();
        depthView.Reset();
        if (GR_D3D_Context) GR_D3D_Context->Release();
        if (GR_D3D_Device) GR_D3D_Device->Release();
        GR_D3D_Device = nullptr;
        GR_D3D_Context = nullptr;
    }

    GpuPtr<GpuTexture2D> target, depth;
    GpuPtr<GpuRenderTargetView> targetView;
    GpuPtr<GpuDepthStencilView> depthView;
};

// The recording device as the current graphics device, with its log emptied after start-up.
class RecordingGraphics : public ::testing::Test {
protected:
    void SetUp() override { StartWith(GpuRecordingOptions{}); }

    void StartWith(const GpuRecordingOptions& options)
    {
        graphics_.Stop();
        GpuRecording_SetOptions(options);
        GpuDevice* device = nullptr;
        GpuContext* context = nullptr;
        GpuFeatureLevel level = GpuFeatureLevel_11_0;
        ASSERT_EQ(GpuCreateDevice_Recording(nullptr, GpuDriverType_Hardware, &device, &context, &level), GpuResult_Ok);
        GpuRecording_SetOptions(GpuRecordingOptions{});
        graphics_.Start(device, context, level, kWidth, kHeight);
        startLog_ = Log();
        ClearLog();
    }

    void TearDown() override { graphics_.Stop(); }

    const std::vector<std::string>& Log() const { return GpuRecording_Log(GR_D3D_Device); }
    void ClearLog() { GpuRecording_ClearLog(GR_D3D_Device); }

    // The log lines that start with a prefix ("Draw ", "CreateBlendState", ...).
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : Log()) {
            if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
        }
        return lines;
    }

    // The vertices a draw line reads, counted as a triangle list counts them: an indexed draw
    // reads one per index. 0 for any other line.
    static uint32_t DrawnVertices(const std::string& line)
    {
        unsigned count = 0, start = 0, base = 0;
        if (std::sscanf(line.c_str(), "DrawIndexed %u %u %u", &count, &start, &base) == 3) return count;
        if (std::sscanf(line.c_str(), "Draw %u %u", &count, &start) == 2) return count;
        return 0;
    }

    // Every vertex drawn since the log was cleared.
    uint32_t DrawnVertices() const
    {
        uint32_t total = 0;
        for (const std::string& line : Log()) total += DrawnVertices(line);
        return total;
    }

    // The bytes of the vertices the last draw read, one vertex per index of an indexed draw, in
    // the order drawn; empty when nothing was drawn.
    std::vector<uint8_t> LastDrawnBytes(uint32_t stride) const
    {
        std::string last;
        for (const std::string& line : Log()) {
            if (DrawnVertices(line) != 0) last = line;
        }
        unsigned count = 0, start = 0, base = 0;
        const bool indexed = std::sscanf(last.c_str(), "DrawIndexed %u %u %u", &count, &start, &base) == 3;
        if (!indexed && std::sscanf(last.c_str(), "Draw %u %u", &count, &start) != 2) return {};
        const GpuBindings& bound = GR_D3D_Context->Bindings();
        const uint8_t* vertices = GpuRecording_BufferBytes(bound.vertexBuffer) + bound.vertexOffset;
        std::vector<uint8_t> bytes;
        for (unsigned i = 0; i < count; ++i) {
            uint32_t vertex = start + i;
            if (indexed) {
                uint16_t index;
                std::memcpy(&index, GpuRecording_BufferBytes(bound.indexBuffer) + bound.indexOffset + vertex * 2, 2);
                vertex = base + index;
            }
            bytes.insert(bytes.end(), vertices + size_t(vertex) * stride, vertices + size_t(vertex + 1) * stride);
        }
        return bytes;
    }

    // A line with its "#serial " object number taken out, so tests need not count objects.
    static std::string WithoutSerial(const std::string& line)
    {
        size_t hash = line.find('#');
        if (hash == std::string::npos) return line;
        size_t end = line.find(' ', hash);
        return line.substr(0, hash) + (end == std::string::npos ? "" : line.substr(end + 1));
    }

    std::vector<std::string> Created(const std::string& call) const
    {
        std::vector<std::string> lines = Lines(call + " ");
        std::transform(lines.begin(), lines.end(), lines.begin(), WithoutSerial);
        return lines;
    }

    // "#serial" of the n-th object start-up made with a creation call (0 first).
    std::string StartObject(const std::string& call, size_t n) const
    {
        for (const std::string& line : startLog_) {
            if (line.compare(0, call.size() + 1, call + " ") == 0 && n-- == 0)
                return line.substr(call.size() + 1, line.find(' ', call.size() + 1) - call.size() - 1);
        }
        return "?";
    }

    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 32;
    GraphicsDevice graphics_;
    std::vector<std::string> startLog_;
};

// A script format with the (type, usage) elements given, entered in the table as
// vertex_format_end enters it; its id.
inline int32_t MakeVertexFormat(std::initializer_list<std::pair<int32_t, int32_t>> elements)
{
    auto* format = static_cast<VertexFormat*>(MM_Alloc(sizeof(VertexFormat), true));
    uint32_t bit = 1;
    for (const auto& [type, usage] : elements) {
        VertexFormat_AddElement(format, type, usage, bit);
        bit <<= 1;
    }
    return VertexFormat_Insert(format);
}

// Reserves and writes vertices of the untextured 2D format; false when the batch refused them.
inline bool AddVertices(int kind, std::initializer_list<ColourVertex> vertices, D3DTexture* texture = nullptr)
{
    auto* memory =
        static_cast<ColourVertex*>(VertexBuilder_Alloc(kind, texture, VertexFormat_Colour, int32_t(vertices.size())));
    if (!memory) return false;
    std::copy(vertices.begin(), vertices.end(), memory);
    return true;
}
