// The OpenGL device: creation on a window's context, and the objects it makes.
#include "platform/gpu/gpu_device_gl.h"

#include "platform/system/clock.h"
#include "platform/system/platform_log.h"
#include "platform/window/sdl_gl_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

namespace {

// A display as SDL reports it. SDL cannot wait for a vertical blank, so the wait is timed: blanks
// are taken to fall a whole number of refresh periods after the window's last swap, which with
// swap interval 1 returns at a blank.
class GlOutput final : public GpuOutput {
public:
    GlOutput(const SdlGlWindow* window, uint32_t index, const SdlDisplay& display) : window_(window)
    {
        // SDL's position and size become edges: a 1280x1024 display at (1920, 0) gives {1920, 0,
        // 3200, 1024}. A negative refresh rate is stored as 0, the value that WaitForVBlank and
        // GetContainingOutput take as unknown.
        desc_ = {{display.x, display.y, display.x + display.width, display.y + display.height},
                 uint32_t(std::max(display.refreshRate, 0)),
                 index};
    }

    GpuOutputDesc Desc() const override { return desc_; }

    GpuResult WaitForVBlank() override
    {
        if (!window_ || desc_.refreshRate == 0) return GpuResult_Unsupported;
        int64_t period = 1000000 / desc_.refreshRate;
        int64_t since = MicrosecondClock() - SdlGlWindow_LastSwapTime(window_);
        // Sleeps out the period in progress. At 60 Hz the period is 16666 us; 40000 us after a
        // swap, 40000 % 16666 = 6668 us have passed since the last assumed blank, so the sleep is
        // 9998 us. Exactly on a blank a whole period is slept, so a caller looping on this does
        // not spin.
        SleepMicroseconds(period - since % period, false);
        return GpuResult_Ok;
    }

private:
    // Borrowed, not owned: the window must outlive the output, because WaitForVBlank reads its
    // last swap time.
    const SdlGlWindow* window_;
    GpuOutputDesc desc_;
};

// On success the caller owns the new output's reference; on GpuResult_NotFound *output is not
// written.
GpuResult MakeOutput(const SdlGlWindow* window, int index, GpuOutput** output)
{
    SdlDisplay display;
    if (index < 0 || !SdlGlWindow_Display(index, &display)) return GpuResult_NotFound;
    *output = new GlOutput(window, uint32_t(index), display);
    return GpuResult_Ok;
}

class GlSwapChain final : public GpuSwapChain {
public:
    GlSwapChain(GpuDevice* device, SdlGlWindow* window, uint32_t width, uint32_t height)
        : GpuSwapChain(device), window_(window)
    {
        // A virtual call in a constructor runs this class's own version, which makes the first
        // back buffer.
        OnResize(width, height);
    }

    // Some drivers' swaps (SDL's offscreen one) do not flush, and a frame that draws nothing
    // else would leave every back-buffer copy queued in the driver, growing without end.
    GpuResult Present(uint32_t syncInterval) override
    {
        glFlush();
        // Intervals above 1 are cut to 1, so asking for 2 gives the same swap as asking for 1.
        SdlGlWindow_Swap(window_, syncInterval > 0 ? 1 : 0);
        return GpuResult_Ok;
    }

    GpuResult SetFullscreenState(bool fullscreen) override
    {
        return SdlGlWindow_SetFullscreen(window_, fullscreen) ? GpuResult_Ok : GpuResult_NotCurrentlyAvailable;
    }

    // A display without a known refresh rate (SDL's offscreen driver reports none) gives no
    // vertical blanks to wait for.
    GpuResult GetContainingOutput(GpuOutput** output) override
    {
        GpuResult result = MakeOutput(window_, SdlGlWindow_DisplayIndex(window_), output);
        if (GpuSucceeded(result) && (*output)->Desc().refreshRate == 0) {
            (*output)->Release();
            *output = nullptr;
            return GpuResult_Unsupported;
        }
        return result;
    }

protected:
    void OnResize(uint32_t width, uint32_t height) override
    {
        // The texture object merely stands for framebuffer 0, so a resize allocates no GL storage.
        // The height must be right, since the viewport, the scissor and reads from the window flip
        // their rows by it.
        GpuTexture2DDesc desc = {width, height, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, GpuBind_RenderTarget};
        SetBackBuffer(new GlTexture(Device(), desc, true));
    }

private:
    SdlGlWindow* window_;
};

class GlDevice final : public GpuDevice {
public:
    GlDevice(GpuFeatureLevel level, const char* renderer, SdlGlWindow* window, GLint maxSamples)
        : GpuDevice(level, renderer), window_(window),
          anisotropicFiltering_(epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
    {
        // Sets bit n for n samples, over the powers of two up to 16. With maxSamples 4, the bits
        // for 1, 2 and 4 give 2 + 4 + 16 = 22. A limit of 0 or less counts as 1, so single
        // sampling stays in the mask.
        for (uint32_t count = 1; count <= 16 && count <= uint32_t(std::max(maxSamples, 1)); count *= 2)
            sampleCounts_ |= 1u << count;
    }

    // Must run before the device is handed out, because CheckShaderPair and shader deletion go
    // through the immediate context.
    void Start() { SetImmediateContext(new GlContext(this)); }

    GpuResult GetDeviceRemovedReason() override { return GpuResult_Ok; }

    GpuResult EnumOutputs(uint32_t index, GpuOutput** output) override
    {
        *output = nullptr;
        // A negative count becomes 0, so the unsigned comparison refuses every index instead of
        // letting nearly all through.
        if (index >= uint32_t(std::max(SdlGlWindow_DisplayCount(), 0))) return GpuResult_NotFound;
        return MakeOutput(window_, int(index), output);
    }

    // The desktop is composed at the rate of the window's display.
    GpuResult GetCompositionRate(uint32_t* numerator, uint32_t* denominator) override
    {
        SdlDisplay display;
        if (!SdlGlWindow_Display(SdlGlWindow_DisplayIndex(window_), &display) || display.refreshRate <= 0)
            return GpuResult_Unsupported;
        *numerator = uint32_t(display.refreshRate);
        *denominator = 1;
        return GpuResult_Ok;
    }

protected:
    GpuResult MakeBuffer(const GpuBufferDesc& desc, GpuBuffer** buffer) override;
    GpuResult MakeTexture2D(const GpuTexture2DDesc& desc, GpuTexture2D** texture) override;
    GpuResult MakeSamplerState(const GpuSamplerDesc& desc, GpuSamplerState** state) override;
    GpuResult CheckInputLayout(const GpuInputElementDesc* elements, uint32_t count, const void* code,
                               size_t length) override;
    GpuResult MakeVertexShader(const char* source, size_t length, GpuVertexShader** shader) override;
    GpuResult MakePixelShader(const char* source, size_t length, GpuPixelShader** shader) override;
    GpuResult CheckShaderPair(GpuVertexShader* vertexShader, GpuPixelShader* pixelShader) override;

    GpuResult MakeSwapChain(uint32_t width, uint32_t height, GpuSwapChain** swapChain) override
    {
        *swapChain = new GlSwapChain(this, window_, width, height);
        return GpuResult_Ok;
    }

    uint32_t SupportedSampleCounts(GpuFormat) override { return sampleCounts_; }

private:
    SdlGlWindow* window_;
    // Asked once: the answer walks every extension name, and samplers are made every frame.
    bool anisotropicFiltering_;
    uint32_t sampleCounts_ = 0;
};

// Creations check GL's error flag, so errors of earlier calls are cleared first.
void ClearErrors()
{
    // GL may hold several error flags at once, and each glGetError returns and clears one.
    while (glGetError() != GL_NO_ERROR) {}
}

// Out of memory is the one failure a well-formed creation can meet.
GpuResult ResultOfCalls()
{
    GLenum error = glGetError();
    ClearErrors();
    if (error == GL_NO_ERROR) return GpuResult_Ok;
    return error == GL_OUT_OF_MEMORY ? GpuResult_OutOfMemory : GpuResult_Fail;
}

GpuResult GlDevice::MakeBuffer(const GpuBufferDesc& desc, GpuBuffer** buffer)
{
    ClearErrors();
    GLuint name = 0;
    glGenBuffers(1, &name);
    // GL_COPY_WRITE_BUFFER is a binding point that draws do not use. Binding to
    // GL_ELEMENT_ARRAY_BUFFER instead would replace the index buffer recorded in the context's
    // vertex array.
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    // The null pointer leaves the contents undefined until a map or an update fills them.
    glBufferData(GL_COPY_WRITE_BUFFER, desc.byteWidth, nullptr,
                 desc.usage == GpuUsage_Dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    GpuResult result = ResultOfCalls();
    if (!GpuSucceeded(result)) {
        glDeleteBuffers(1, &name);
        return result;
    }
    *buffer = new GlBuffer(this, desc, name);
    return GpuResult_Ok;
}

GpuResult GlDevice::MakeTexture2D(const GpuTexture2DDesc& desc, GpuTexture2D** texture)
{
    ClearErrors();
    // Made before its storage, so that on failure one Release frees whatever was generated: the
    // destructor deletes the names, and GL ignores those still 0.
    auto* made = new GlTexture(this, desc, false);
    const GlFormat& format = GlFormat_Of(desc.format);
    GLsizei width = GLsizei(desc.width), height = GLsizei(desc.height);
    if (desc.usage == GpuUsage_Staging) {
        // The trailing () zeroes the block. Rows are tightly packed, as OnMap and
        // OnCopySubresourceRegion assume: 640 x 480 at 4 bytes a texel takes 1228800 bytes.
        made->staging.reset(new uint8_t[size_t(desc.width) * desc.height * GpuFormat_BytesPerElement(desc.format)]());
    } else if (desc.sampleCount > 1 || desc.format == GpuFormat_D24_UNorm_S8_UInt) {
        glGenRenderbuffers(1, &made->renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, made->renderbuffer);
        // Single-sample depth-stencil targets come here too; 0 samples then asks for ordinary
        // storage.
        GLsizei samples = desc.sampleCount > 1 ? GLsizei(desc.sampleCount) : 0;
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format.internalFormat, width, height);
    } else {
        glGenTextures(1, &made->texture);
        // Using the scratch unit leaves the textures that OnSetShaderResources bound for draws in
        // place.
        glActiveTexture(kGlScratchTextureUnit);
        glBindTexture(GL_TEXTURE_2D, made->texture);
        // The exact level count keeps the texture complete under a mipmapping filter.
        glTexStorage2D(GL_TEXTURE_2D, GLsizei(desc.mipLevels), format.internalFormat, width, height);
        // A slot without a sampler state samples like the default sampler state.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    GpuResult result = ResultOfCalls();
    if (!GpuSucceeded(result)) {
        made->Release();
        return result;
    }
    *texture = made;
    return GpuResult_Ok;
}

// Picks among the four mipmapped modes, so even point filtering selects a level. MinLinear without
// MipLinear gives GL_LINEAR_MIPMAP_NEAREST, which blends texels inside the nearest level.
GLint MinificationFilter(uint32_t filter)
{
    bool linear = filter & GpuFilter_MinLinear, mipLinear = filter & GpuFilter_MipLinear;
    if (linear) return mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    return mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

GpuResult GlDevice::MakeSamplerState(const GpuSamplerDesc& desc, GpuSamplerState** state)
{
    GLuint name = 0;
    glGenSamplers(1, &name);
    bool anisotropic = desc.filter == GpuFilter_Anisotropic;
    GLint minification = anisotropic ? GL_LINEAR_MIPMAP_LINEAR : MinificationFilter(desc.filter);
    GLint magnification = anisotropic || (desc.filter & GpuFilter_MagLinear) ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, minification);
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, magnification);
    // Setting this parameter without the extension would raise a GL error. A value of 1 means no
    // anisotropy.
    if (anisotropicFiltering_)
        glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropic ? float(desc.maxAnisotropy) : 1.0f);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, desc.addressU == GpuAddress_Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, desc.addressV == GpuAddress_Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, desc.mipLodBias);
    glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, desc.minLod);
    glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, desc.maxLod);
    *state = new GlSampler(this, desc, name);
    return GpuResult_Ok;
}

// Names match without regard to case and the index must be equal, so an input texcoord1 is fed by
// TEXCOORD with index 1. Among duplicate elements the first wins, as it does in
// SpecifyVertexInputs at draw time. Null means that no element feeds the input.
const GpuInputElementDesc* FindElement(const GpuInputElementDesc* elements, uint32_t count, const GlInput& input)
{
    for (uint32_t i = 0; i < count; ++i)
        if (elements[i].semanticIndex == input.index && strcasecmp(elements[i].semanticName, input.semantic) == 0)
            return &elements[i];
    return nullptr;
}

// Links the vertex shader alone to learn its inputs, and checks that the layout feeds each one
// with a value of its kind (integer inputs from integer elements, the others from the rest).
// Linked alone, a vertex shader loses the inputs of outputs no stage reads, unless the program
// is separable; where it cannot be, the draw still refuses a layout that lacks an input.
GpuResult GlDevice::CheckInputLayout(const GpuInputElementDesc* elements, uint32_t count, const void* code,
                                     size_t length)
{
    // Without a log buffer, a compile error here reaches the debug log but not ShaderLog().
    GLuint shader = GlShader_Compile(GL_VERTEX_SHADER, static_cast<const char*>(code), length, nullptr, 0);
    if (!shader) return GpuResult_InvalidArg;
    GLuint program = glCreateProgram();
    // The flag takes effect at the next link, so it is set before glLinkProgram.
    // epoxy_gl_version() is major * 10 + minor, so 41 means OpenGL 4.1.
    if (epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_separate_shader_objects"))
        glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    std::vector<GlInput> inputs;
    bool named = linked && GlProgram_ReadInputs(program, &inputs);
    // The inputs have been copied out, so both GL objects can go now and no return below leaks
    // them.
    glDeleteProgram(program);
    glDeleteShader(shader);
    if (!named) return GpuResult_InvalidArg;
    for (const GlInput& input : inputs) {
        const GpuInputElementDesc* element = FindElement(elements, count, input);
        // The format test is true for the one integer format and must equal input.integer: an
        // R8G8B8A8_UNorm element for an integer input compares false with true and is refused.
        // Elements that no input asks for are accepted.
        if (!element || (element->format == GpuFormat_R8G8B8A8_UInt) != input.integer) {
            PlatformLog_Printf("OpenGL: the input layout does not feed vertex input %s%u\n", input.semantic,
                               input.index);
            return GpuResult_InvalidArg;
        }
    }
    return GpuResult_Ok;
}

GpuResult GlDevice::MakeVertexShader(const char* source, size_t length, GpuVertexShader** shader)
{
    GLuint name = GlShader_Compile(GL_VERTEX_SHADER, source, length, ShaderLog(), kShaderLogSize);
    if (!name) return GpuResult_InvalidArg;
    *shader = new GlVertexShader(this, name);
    return GpuResult_Ok;
}

// Links through the context's cache, so a pair that passes here needs no linking at its first
// draw. For a pair that fails, the stored reason is copied to the shader log, also when the
// failure is an earlier one.
GpuResult GlDevice::CheckShaderPair(GpuVertexShader* vertexShader, GpuPixelShader* pixelShader)
{
    const GlProgram* program = static_cast<GlContext*>(ImmediateContext())
                                   ->LinkedProgram(static_cast<GlVertexShader*>(vertexShader)->name,
                                       static_cast<GlPixelShader*>(pixelShader)->name);
    if (program->name) return GpuResult_Ok;
    std::snprintf(ShaderLog(), kShaderLogSize, "%s", program->failure.c_str());
    return GpuResult_InvalidArg;
}

GpuResult GlDevice::MakePixelShader(const char* source, size_t length, GpuPixelShader** shader)
{
    GLuint name = GlShader_Compile(GL_FRAGMENT_SHADER, source, length, ShaderLog(), kShaderLogSize);
    if (!name) return GpuResult_InvalidArg;
    *shader = new GlPixelShader(this, name);
    return GpuResult_Ok;
}

// Looks for the names of Mesa's software rasterizers anywhere in the renderer string, since the
// driver adds other details around them. The match is case-sensitive.
bool IsSoftwareRenderer(const char* renderer)
{
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (std::strstr(renderer, name)) return true;
    return false;
}

// Picks the highest level whose size threshold is met: 8192 gives 10_0, and so does 16383.
// Anything under 4096, including the 0 left by a failed query, gives 9_1.
GpuFeatureLevel FeatureLevelForTextureSize(GLint size)
{
    if (size >= 16384) return GpuFeatureLevel_11_0;
    if (size >= 8192) return GpuFeatureLevel_10_0;
    if (size >= 4096) return GpuFeatureLevel_9_3;
    return GpuFeatureLevel_9_1;
}

// What the layer cannot do without: a top-left clip origin and immutable texture storage.
bool ContextIsCapable()
{
    // Needs a current context. A feature counts as present from the core version that includes it
    // or through its extension, so a 4.2 context has texture storage but still needs
    // GL_ARB_clip_control.
    int version = epoxy_gl_version();
    if (version < 33) {
        PlatformLog_Printf("OpenGL: version 3.3 or later is needed, this context has %d.%d\n", version / 10,
                           version % 10);
        return false;
    }
    if (version < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) {
        PlatformLog_Printf("OpenGL: clip control (OpenGL 4.5 or GL_ARB_clip_control) is missing\n");
        return false;
    }
    if (version < 42 && !epoxy_has_gl_extension("GL_ARB_texture_storage")) {
        PlatformLog_Printf("OpenGL: texture storage (OpenGL 4.2 or GL_ARB_texture_storage) is missing\n");
        return false;
    }
    return true;
}

}  // namespace

GLuint GlShader_Compile(GLenum stage, const char* source, size_t length, char* log, size_t logSize)
{
    GLuint shader = glCreateShader(stage);
    // glShaderSource takes a signed 32-bit length, hence the cap. Because a length is passed, the
    // source needs no terminator.
    GLint sourceLength = GLint(std::min<size_t>(length, INT32_MAX));
    glShaderSource(shader, 1, &source, &sourceLength);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    char message[2048] = {};
    glGetShaderInfoLog(shader, sizeof message, nullptr, message);
    const char* kind = stage == GL_VERTEX_SHADER ? "vertex" : "pixel";
    PlatformLog_Printf("OpenGL: %s shader does not compile:\n%s\n", kind, message);
    if (log && logSize > 0) std::snprintf(log, logSize, "%s", message);
    glDeleteShader(shader);
    return 0;
}

void GlShader_Delete(GpuDevice* device, GLuint name)
{
    // The order matters: GL may give a freed name to the next shader, and a program still cached
    // under that name would be taken for the new shader's. The immediate context must still exist
    // here.
    static_cast<GlContext*>(device->ImmediateContext())->ForgetShader(name);
    glDeleteShader(name);
}

// GL ignores the name 0, so this also suits staging textures and the back buffer, which have
// neither object.
GlTexture::~GlTexture()
{
    glDeleteTextures(1, &texture);
    glDeleteRenderbuffers(1, &renderbuffer);
}

const GlFormat& GlFormat_Of(GpuFormat format)
{
    // Row n describes the GpuFormat of value n, so the rows must keep the enum's order. Values
    // past the end get row 0, which GL refuses as a storage format.
    static const GlFormat formats[] = {
        {GL_NONE, GL_NONE, GL_NONE},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},  // the same bit layout as blue-low B5G6R5
        {GL_R16F, GL_RED, GL_HALF_FLOAT},
        {GL_R32F, GL_RED, GL_FLOAT},
        {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
    };
    return size_t(format) < std::size(formats) ? formats[format] : formats[0];
}

// Both outputs are null after any failure. Only level may be passed as null.
GpuResult GpuCreateDevice_OpenGL(SdlGlWindow* window, GpuDriverType type, GpuDevice** device, GpuContext** context,
                                 GpuFeatureLevel* level)
{
    *device = nullptr;
    *context = nullptr;
    if (!window) return GpuResult_InvalidArg;
    if (!SdlGlWindow_MakeCurrent(window)) return GpuResult_Fail;
    if (!ContextIsCapable()) return GpuResult_Unsupported;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer) renderer = "OpenGL";
    // Refuses a mismatch in either direction. Hardware requested on llvmpipe makes both sides
    // true; another type requested on a hardware renderer makes both false.
    if ((type == GpuDriverType_Hardware) == IsSoftwareRenderer(renderer)) return GpuResult_Unsupported;
    GLint maxTextureSize = 0, maxSamples = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    auto* made = new GlDevice(FeatureLevelForTextureSize(maxTextureSize), renderer, window, maxSamples);
    made->Start();
    made->AddRef();  // the context's reference
    *device = made;
    *context = made->ImmediateContext();
    if (level) *level = made->FeatureLevel();
    return GpuResult_Ok;
}
