/*
 * Implements the GPU device interface without drawing anything: calls that reach the device, its
 * context, swap chain or outputs are written as text lines to one log owned by the device. The
 * context's hooks format what the base class passes in or holds in its bindings, and objects
 * appear by serial number. Buffers and staging textures have real memory, so mapping works and
 * buffer contents can be read back. Results are steered from outside: the file-wide options apply
 * when a device is created, the file-wide displays are read again at each call, and the removal
 * reason and present result belong to one device.
 */
#include "platform/gpu/gpu_device_recording.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Read only while a device is being created. A device copies what it needs, so later changes don't
// reach it.
GpuRecordingOptions options;
// Shared by all recording devices and looked up at the time of each call, so a change also affects
// devices and swap chains that already exist.
GpuRecordingDisplays displays;

// The enum value is the index, so the table must keep the order of GpuFormat. A format added there
// needs a name here, or the read runs past the end.
const char* FormatName(GpuFormat format)
{
    static const char* const names[] = {"Unknown", "R8G8B8A8_UNorm", "B5G6R5_UNorm", "R16_Float", "R32_Float",
                                        "D24_UNorm_S8_UInt", "R32G32_Float", "R32G32B32_Float",
                                        "R32G32B32A32_Float", "R8G8B8A8_UInt"};
    return names[format];
}

// Indexed by enum value like FormatName, so the order must follow GpuUsage.
const char* UsageName(GpuUsage usage)
{
    static const char* const names[] = {"default", "dynamic", "staging"};
    return names[usage];
}

// Declared apart from its definition to carry the attribute, which lets the compiler check
// arguments against the format string; GCC doesn't accept it in this place on a definition.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Printf(const char* format, ...)
{
    // Longer text is cut to 511 characters by vsnprintf, which still terminates it. Lists of
    // unknown length are therefore joined as std::string outside this function.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// Gives "#7" for the object with serial 7 and "-" for an empty slot.
std::string Id(const GpuDeviceChild* object) { return object ? "#" + std::to_string(object->Serial()) : "-"; }

// Keeps empty slots in place, so the position in the list tells the slot: serial 4, null and
// serial 9 give "#4,-,#9". A count of 0 gives an empty string.
template <typename T>
std::string IdList(T* const* objects, uint32_t count)
{
    std::string list;
    for (uint32_t i = 0; i < count; ++i) list += (i ? "," : "") + Id(objects[i]);
    return list;
}

// Keeps the buffer's contents in ordinary memory, zeroed at creation. OnMap hands out this memory,
// OnUpdateSubresource writes to it, and GpuRecording_BufferBytes shows it.
class RecordingBuffer final : public GpuBuffer {
public:
    RecordingBuffer(GpuDevice* device, const GpuBufferDesc& desc)
        : GpuBuffer(device, desc), bytes(new uint8_t[desc.byteWidth]())
    {
    }
    std::unique_ptr<uint8_t[]> bytes;
};

class RecordingTexture final : public GpuTexture2D {
public:
    RecordingTexture(GpuDevice* device, const GpuTexture2DDesc& desc, bool backBuffer)
        : GpuTexture2D(device, desc, backBuffer)
    {
        // Only staging textures get memory; for the others the pointer stays null. The size covers
        // one level with tightly packed rows: 4 by 2 elements of 4 bytes take 32 bytes. The cast
        // comes first so that the product is computed in size_t.
        if (desc.usage == GpuUsage_Staging)
            staging.reset(new uint8_t[size_t(desc.width) * desc.height * GpuFormat_BytesPerElement(desc.format)]());
    }
    std::unique_ptr<uint8_t[]> staging;
};

class RecordingSampler final : public GpuSamplerState {
public:
    RecordingSampler(GpuDevice* device, const GpuSamplerDesc& desc) : GpuSamplerState(device, desc) {}
};

class RecordingVertexShader final : public GpuVertexShader {
public:
    explicit RecordingVertexShader(GpuDevice* device) : GpuVertexShader(device) {}
};

class RecordingPixelShader final : public GpuPixelShader {
public:
    explicit RecordingPixelShader(GpuDevice* device) : GpuPixelShader(device) {}
};

// Declared early because outputs, swap chains and the context point to the device. Their methods
// that touch its log are defined after the full class, where the casts and the member are known.
class RecordingDevice;

// Logs its waits on the device that handed it out, which it keeps alive.
class RecordingOutput final : public GpuOutput {
public:
    RecordingOutput(RecordingDevice* device, const GpuOutputDesc& desc);
    ~RecordingOutput() override;
    GpuOutputDesc Desc() const override { return desc_; }
    GpuResult WaitForVBlank() override;

private:
    // A counted reference: the constructor takes it and the destructor gives it back.
    RecordingDevice* device_;
    GpuOutputDesc desc_;
};

// Shared by EnumOutputs and GetContainingOutput. With two outputs configured, indexes 0 and 1
// succeed; a negative index or 2 and above gives GpuResult_NotFound and a null output.
GpuResult MakeRecordedOutput(RecordingDevice* device, int index, GpuOutput** output)
{
    *output = nullptr;
    if (index < 0 || size_t(index) >= displays.outputs.size()) return GpuResult_NotFound;
    *output = new RecordingOutput(device, displays.outputs[size_t(index)]);
    return GpuResult_Ok;
}

class RecordingSwapChain final : public GpuSwapChain {
public:
    RecordingSwapChain(RecordingDevice* device, uint32_t width, uint32_t height);
    GpuResult Present(uint32_t syncInterval) override;
    GpuResult SetFullscreenState(bool fullscreen) override;
    GpuResult GetContainingOutput(GpuOutput** output) override;

protected:
    void OnResize(uint32_t width, uint32_t height) override;

private:
    void MakeBackBuffer(uint32_t width, uint32_t height);
};

// Most hooks only turn the call into one log line. OnMap and OnUpdateSubresource also work on the
// memory of the resources.
class RecordingContext final : public GpuContext {
public:
    explicit RecordingContext(RecordingDevice* device);

protected:
    void OnSetRenderTargets() override
    {
        // Lists every render target slot, bound or not, so the line has the same number of entries
        // each time.
        Log("OMSetRenderTargets " + IdList(Bindings().renderTargets, kGpuRenderTargetSlots) + " depth=" +
            Id(Bindings().depthStencil));
    }
    void OnSetBlendState() override { Log("OMSetBlendState " + Id(Bindings().blend)); }
    void OnSetDepthStencilState() override
    {
        Log("OMSetDepthStencilState " + Id(Bindings().depthStencilState) + Printf(" ref=%u", Bindings().stencilRef));
    }
    void OnSetRasterizerState() override { Log("RSSetState " + Id(Bindings().rasterizer)); }
    void OnSetViewport() override
    {
        const GpuViewport& v = Bindings().viewport;
        Log(Printf("RSSetViewport %g,%g %gx%g", v.x, v.y, v.width, v.height));
    }
    void OnSetScissorRect() override
    {
        const GpuRect& r = Bindings().scissor;
        Log(Printf("RSSetScissorRect %d,%d,%d,%d", r.left, r.top, r.right, r.bottom));
    }
    void OnSetSamplers(uint32_t start, uint32_t count) override
    {
        // Logs only the range that was set, read from the bindings: start 2 and count 2 give the
        // first slot number and the two ids in slots 2 and 3.
        Log(Printf("PSSetSamplers %u ", start) + IdList(Bindings().samplers + start, count));
    }
    void OnSetShaderResources(uint32_t start, uint32_t count) override
    {
        Log(Printf("PSSetShaderResources %u ", start) + IdList(Bindings().textures + start, count));
    }
    void OnSetShader(bool pixelStage) override
    {
        if (pixelStage)
            Log("PSSetShader " + Id(Bindings().pixelShader));
        else
            Log("VSSetShader " + Id(Bindings().vertexShader));
    }
    void OnSetConstantBuffers(bool pixelStage, uint32_t start, uint32_t count) override
    {
        GpuBuffer* const* buffers = pixelStage ? Bindings().pixelConstants : Bindings().vertexConstants;
        Log(Printf("%sSetConstantBuffers %u ", pixelStage ? "PS" : "VS", start) + IdList(buffers + start, count));
    }
    void OnSetInputLayout() override { Log("IASetInputLayout " + Id(Bindings().inputLayout)); }
    void OnSetVertexBuffer() override
    {
        Log("IASetVertexBuffer " + Id(Bindings().vertexBuffer) +
            Printf(" stride=%u offset=%u", Bindings().vertexStride, Bindings().vertexOffset));
    }
    void OnSetTopology() override { Log(Printf("IASetPrimitiveTopology %d", Bindings().topology)); }
    void OnDraw(uint32_t vertexCount, uint32_t startVertex) override
    {
        Log(Printf("Draw %u %u", vertexCount, startVertex));
    }
    void OnSetIndexBuffer() override
    {
        Log("IASetIndexBuffer " + Id(Bindings().indexBuffer) + Printf(" offset=%u", Bindings().indexOffset));
    }
    void OnDrawIndexed(uint32_t indexCount, uint32_t startIndex, uint32_t baseVertex) override
    {
        Log(Printf("DrawIndexed %u %u %u", indexCount, startIndex, baseVertex));
    }
    GpuResult OnMap(GpuResource* resource, GpuMap type, GpuMapped* mapped) override;
    void OnUnmap(GpuResource* resource) override { Log("Unmap " + Id(resource)); }
    void OnUpdateSubresource(GpuResource* resource, uint32_t level, const GpuBox& box, const void* data,
                             uint32_t rowPitch) override;
    // Moves no pixels. A staging texture that is mapped after a copy still shows the bytes it held
    // before.
    void OnCopySubresourceRegion(GpuTexture2D* destination, uint32_t x, uint32_t y, GpuTexture2D* source,
                                 const GpuBox& box) override
    {
        Log("CopySubresourceRegion " + Id(destination) + Printf(" %u,%u ", x, y) + Id(source) +
            Printf(" %u,%u,%u,%u", box.left, box.top, box.right, box.bottom));
    }
    void OnResolveSubresource(GpuTexture2D* destination, GpuTexture2D* multisampled) override
    {
        Log("ResolveSubresource " + Id(destination) + " " + Id(multisampled));
    }
    void OnClearRenderTargetView(GpuRenderTargetView* view, const float rgba[4]) override
    {
        Log("ClearRenderTargetView " + Id(view) + Printf(" %g,%g,%g,%g", rgba[0], rgba[1], rgba[2], rgba[3]));
    }
    void OnClearDepthStencilView(GpuDepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil) override
    {
        Log("ClearDepthStencilView " + Id(view) + Printf(" flags=%u depth=%g stencil=%u", clearFlags, depth, stencil));
    }
    void OnClearState() override { Log("ClearState"); }

private:
    void Log(std::string line);
};

// Owns the log and the state that decides whether calls succeed. The Make methods always build an
// object; a removed device is reported through CreationStatus instead.
class RecordingDevice final : public GpuDevice {
public:
    RecordingDevice() : GpuDevice(options.featureLevel, "Recording device"), sampleCounts_(options.sampleCounts)
    {
        // The log member is already constructed when the constructor body runs, so anything made
        // here may write to it.
        SetImmediateContext(new RecordingContext(this));
    }

    GpuResult GetDeviceRemovedReason() override { return removedReason; }

    GpuResult EnumOutputs(uint32_t index, GpuOutput** output) override
    {
        log.push_back(Printf("EnumOutputs %u", index));
        // The index is compared while still unsigned. A huge value such as 4294967295 becomes -1
        // and is answered with GpuResult_NotFound, after the call has been logged.
        return MakeRecordedOutput(this, index < displays.outputs.size() ? int(index) : -1, output);
    }

    GpuResult GetCompositionRate(uint32_t* numerator, uint32_t* denominator) override
    {
        log.push_back("GetCompositionRate");
        // A rate of 0 stands for no known rate: the call fails and leaves both outputs as they
        // were. A rate of 60 is reported as 60 over 1.
        if (displays.compositionRate == 0) return GpuResult_Fail;
        *numerator = displays.compositionRate;
        *denominator = 1;
        return GpuResult_Ok;
    }

    // One line per event in the order of the calls. It is public so that the context, swap chain
    // and outputs can append to it.
    std::vector<std::string> log;
    // A failing value here makes Map and Present fail and changes CreationStatus. Calls go on
    // being logged.
    GpuResult removedReason = GpuResult_Ok;
    // What Present returns as long as the device isn't removed.
    GpuResult presentResult = GpuResult_Ok;

protected:
    GpuResult MakeBuffer(const GpuBufferDesc& desc, GpuBuffer** buffer) override
    {
        *buffer = new RecordingBuffer(this, desc);
        return GpuResult_Ok;
    }
    GpuResult MakeTexture2D(const GpuTexture2DDesc& desc, GpuTexture2D** texture) override
    {
        *texture = new RecordingTexture(this, desc, false);
        return GpuResult_Ok;
    }
    GpuResult MakeSamplerState(const GpuSamplerDesc& desc, GpuSamplerState** state) override
    {
        *state = new RecordingSampler(this, desc);
        return GpuResult_Ok;
    }
    // Accepts any layout without comparing its elements with the shader.
    GpuResult CheckInputLayout(const GpuInputElementDesc*, uint32_t, const void*, size_t) override
    {
        return GpuResult_Ok;
    }
    // The source is ignored and nothing is compiled, so a broken shader also yields an object.
    GpuResult MakeVertexShader(const char*, size_t, GpuVertexShader** shader) override
    {
        *shader = new RecordingVertexShader(this);
        return GpuResult_Ok;
    }
    GpuResult MakePixelShader(const char*, size_t, GpuPixelShader** shader) override
    {
        *shader = new RecordingPixelShader(this);
        return GpuResult_Ok;
    }
    GpuResult MakeSwapChain(uint32_t width, uint32_t height, GpuSwapChain** swapChain) override
    {
        *swapChain = new RecordingSwapChain(this, width, height);
        return GpuResult_Ok;
    }
    // Gives the same answer for every format.
    uint32_t SupportedSampleCounts(GpuFormat) override { return sampleCounts_; }
    // Whatever the failing reason, creation reports GpuResult_DeviceRemoved; only
    // GetDeviceRemovedReason gives the exact value.
    GpuResult CreationStatus() override { return GpuSucceeded(removedReason) ? GpuResult_Ok : GpuResult_DeviceRemoved; }
    void OnCreated(GpuDeviceChild* object, const char* call) override
    {
        // The brackets matter: without them the first + would try to add two char pointers, which
        // doesn't compile.
        log.push_back(call + (" " + Describe(object)));
    }
    void OnDestroyed(GpuDeviceChild* object) override { log.push_back("Destroy " + Id(object)); }

private:
    static std::string Describe(GpuDeviceChild* object);

    uint32_t sampleCounts_;
};

// Starts with a space because Describe appends it straight after the id.
std::string DescribeTexture(const GpuTexture2D* texture)
{
    const GpuTexture2DDesc& d = texture->Desc();
    return Printf(" %ux%u levels=%u format=%s samples=%u usage=%s bind=0x%x", d.width, d.height, d.mipLevels,
                  FormatName(d.format), d.sampleCount, UsageName(d.usage), d.bindFlags);
}

// Adds one piece per element, for example " TEXCOORD1:R32G32_Float@12" for semantic index 1 at
// byte offset 12.
std::string DescribeLayout(const GpuInputLayout* layout)
{
    std::string text;
    for (uint32_t i = 0; i < layout->ElementCount(); ++i) {
        const GpuInputElementDesc& e = layout->Element(i);
        text += Printf(" %s%u:%s@%u", e.semanticName, e.semanticIndex, FormatName(e.format), e.offset);
    }
    return text;
}

// Tries the object's type step by step and prints the fields of its description. Enums and flags
// are printed as numbers, so renumbering an enum changes the log text.
std::string RecordingDevice::Describe(GpuDeviceChild* object)
{
    std::string text = Id(object);
    if (auto* buffer = dynamic_cast<GpuBuffer*>(object)) {
        const GpuBufferDesc& d = buffer->Desc();
        return text + Printf(" bytes=%u usage=%s bind=0x%x", d.byteWidth, UsageName(d.usage), d.bindFlags);
    }
    if (auto* texture = dynamic_cast<GpuTexture2D*>(object)) return text + DescribeTexture(texture);
    // Caught through the common view class, so the kind of view isn't told here; the call name in
    // front of the line has to show it.
    if (auto* view = dynamic_cast<GpuTextureView*>(object)) return text + " texture=" + Id(view->Texture());
    if (auto* blend = dynamic_cast<GpuBlendState*>(object)) {
        const GpuBlendDesc& d = blend->Desc();
        return text + Printf(" enable=%d blend=%d,%d alpha=%d,%d mask=0x%x", d.blendEnable, d.srcBlend, d.destBlend,
                             d.srcBlendAlpha, d.destBlendAlpha, d.writeMask);
    }
    if (auto* depth = dynamic_cast<GpuDepthStencilState*>(object)) {
        const GpuDepthStencilDesc& d = depth->Desc();
        return text + Printf(" depth=%d write=%d func=%d stencil=%d masks=0x%x,0x%x ops=%d,%d,%d func=%d",
                             d.depthEnable, d.depthWrite, d.depthFunc, d.stencilEnable, d.stencilReadMask,
                             d.stencilWriteMask, d.stencil.fail, d.stencil.depthFail, d.stencil.pass, d.stencil.func);
    }
    if (auto* rasterizer = dynamic_cast<GpuRasterizerState*>(object)) {
        const GpuRasterizerDesc& d = rasterizer->Desc();
        return text + Printf(" fill=%d cull=%d ccw=%d clip=%d scissor=%d", d.fill, d.cull, d.frontCounterClockwise,
                             d.depthClipEnable, d.scissorEnable);
    }
    if (auto* sampler = dynamic_cast<GpuSamplerState*>(object)) {
        const GpuSamplerDesc& d = sampler->Desc();
        return text + Printf(" filter=0x%x address=%d,%d bias=%g anisotropy=%u lod=%g,%g", d.filter, d.addressU,
                             d.addressV, d.mipLodBias, d.maxAnisotropy, d.minLod, d.maxLod);
    }
    if (auto* layout = dynamic_cast<GpuInputLayout*>(object)) return text + DescribeLayout(layout);
    // Types without a branch above, such as shaders, are logged by id alone.
    return text;
}

RecordingContext::RecordingContext(RecordingDevice* device) : GpuContext(device) {}

void RecordingContext::Log(std::string line)
{
    // The cast relies on recording contexts being created only by a RecordingDevice, in its
    // constructor.
    static_cast<RecordingDevice*>(Device())->log.push_back(std::move(line));
}

// Logs first and checks for removal second, so a failed map also leaves a line. On failure the
// mapped result isn't written.
GpuResult RecordingContext::OnMap(GpuResource* resource, GpuMap type, GpuMapped* mapped)
{
    // Indexed by the map type, so the order must follow GpuMap.
    static const char* const names[] = {"read", "discard", "nooverwrite"};
    Log("Map " + Id(resource) + " " + names[type]);
    if (!GpuSucceeded(static_cast<RecordingDevice*>(Device())->removedReason)) return GpuResult_DeviceRemoved;
    if (auto* buffer = dynamic_cast<RecordingBuffer*>(resource)) {
        *mapped = {buffer->bytes.get(), buffer->Desc().byteWidth};
    } else {
        // What isn't a buffer is taken to be a texture. It should be a staging one, since others
        // have no memory to hand out. The pitch is one packed row: a width of 64 with 4-byte
        // elements gives 256.
        auto* texture = static_cast<RecordingTexture*>(resource);
        *mapped = {texture->staging.get(), texture->Desc().width * GpuFormat_BytesPerElement(texture->Desc().format)};
    }
    return GpuResult_Ok;
}

void RecordingContext::OnUpdateSubresource(GpuResource* resource, uint32_t level, const GpuBox& box, const void* data,
                                           uint32_t rowPitch)
{
    // The box is logged as received; for buffers, left and right are byte offsets.
    Log("UpdateSubresource " + Id(resource) +
        Printf(" level=%u box=%u,%u,%u,%u pitch=%u", level, box.left, box.top, box.right, box.bottom, rowPitch));
    // With left 16 and right 48, 32 bytes go to offset 16. The range must lie within the buffer,
    // as nothing here checks it. Texture data is logged by its box and pitch but not kept.
    if (auto* buffer = dynamic_cast<RecordingBuffer*>(resource))
        std::memcpy(buffer->bytes.get() + box.left, data, box.right - box.left);
}

RecordingSwapChain::RecordingSwapChain(RecordingDevice* device, uint32_t width, uint32_t height) : GpuSwapChain(device)
{
    MakeBackBuffer(width, height);
}

void RecordingSwapChain::MakeBackBuffer(uint32_t width, uint32_t height)
{
    // One level, one sample and default usage, so the back buffer has no memory and can't be read
    // back through a map.
    GpuTexture2DDesc desc = {width, height, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, GpuBind_RenderTarget};
    auto* backBuffer = new RecordingTexture(Device(), desc, true);
    auto* device = static_cast<RecordingDevice*>(Device());
    // The back buffer is built directly instead of through MakeTexture2D, so it writes its own
    // line to make its id known in the log.
    device->log.push_back("BackBuffer " + Id(backBuffer) + Printf(" %ux%u", width, height));
    SetBackBuffer(backBuffer);
}

// Produces two lines in this order, the resize and then the new back buffer with a new id.
void RecordingSwapChain::OnResize(uint32_t width, uint32_t height)
{
    static_cast<RecordingDevice*>(Device())->log.push_back(Printf("ResizeBuffers %ux%u", width, height));
    MakeBackBuffer(width, height);
}

GpuResult RecordingSwapChain::Present(uint32_t syncInterval)
{
    auto* device = static_cast<RecordingDevice*>(Device());
    device->log.push_back(Printf("Present %u", syncInterval));
    // While the device works, the result set by GpuRecording_SetPresentResult is returned. After
    // removal that setting is ignored: a reset is passed on as it is, and any other failing reason
    // becomes GpuResult_DeviceRemoved.
    if (GpuSucceeded(device->removedReason)) return device->presentResult;
    return device->removedReason == GpuResult_DeviceReset ? GpuResult_DeviceReset : GpuResult_DeviceRemoved;
}

GpuResult RecordingSwapChain::SetFullscreenState(bool fullscreen)
{
    auto* device = static_cast<RecordingDevice*>(Device());
    device->log.push_back(Printf("SetFullscreenState %d", fullscreen));
    // Only entering fullscreen can be refused; going back to a window always succeeds.
    return fullscreen && !displays.fullscreenAvailable ? GpuResult_NotCurrentlyAvailable : GpuResult_Ok;
}

GpuResult RecordingSwapChain::GetContainingOutput(GpuOutput** output)
{
    auto* device = static_cast<RecordingDevice*>(Device());
    device->log.push_back(Printf("GetContainingOutput %d", displays.containingOutput));
    // A negative containingOutput plays a window that is on no output: the caller gets
    // GpuResult_NotFound.
    return MakeRecordedOutput(device, displays.containingOutput, output);
}

RecordingOutput::RecordingOutput(RecordingDevice* device, const GpuOutputDesc& desc) : device_(device), desc_(desc)
{
    device_->AddRef();
}

RecordingOutput::~RecordingOutput() { device_->Release(); }

GpuResult RecordingOutput::WaitForVBlank()
{
    // Logged before the callback runs, so lines caused by the callback come after this one. The
    // callback runs on the caller's thread, and without one the wait returns at once.
    device_->log.push_back(Printf("WaitForVBlank %u", desc_.index));
    if (displays.onWaitForVBlank) displays.onWaitForVBlank();
    return GpuResult_Ok;
}

// The reference cast throws std::bad_cast for a device of another kind, so a mix-up shows at once.
// The pointer must not be null.
RecordingDevice& Recording(GpuDevice* device) { return dynamic_cast<RecordingDevice&>(*device); }

}  // namespace

// Creates a device if the options allow the requested driver type; types other than hardware are
// judged by the warp option. The window isn't used. On refusal both outputs are null, and there is
// no device whose log could show the attempt.
GpuResult GpuCreateDevice_Recording(SdlGlWindow*, GpuDriverType type, GpuDevice** device, GpuContext** context,
                                    GpuFeatureLevel* level)
{
    *device = nullptr;
    *context = nullptr;
    if (!(type == GpuDriverType_Hardware ? options.hardware : options.warp)) return GpuResult_Unsupported;
    auto* made = new RecordingDevice();
    made->AddRef();  // the context's reference
    *device = made;
    *context = made->ImmediateContext();
    // The level is optional and is left untouched when creation is refused.
    if (level) *level = made->FeatureLevel();
    return GpuResult_Ok;
}

// Set this before creating the device it is meant for.
void GpuRecording_SetOptions(const GpuRecordingOptions& newOptions) { options = newOptions; }

// Replaces the whole set, the callback included. Outputs already handed out keep their copied
// description but use the new callback.
void GpuRecording_SetDisplays(const GpuRecordingDisplays& newDisplays) { displays = newDisplays; }

// Returns the live list, not a copy: it grows with further calls and is valid only as long as the
// device. Copy it to compare two moments.
const std::vector<std::string>& GpuRecording_Log(GpuDevice* device) { return Recording(device).log; }

// Empties only the lines; removal reason, present result and existing objects stay as they are.
void GpuRecording_ClearLog(GpuDevice* device) { Recording(device).log.clear(); }

// Takes effect from the next call on. Passing GpuResult_Ok makes the device work again.
void GpuRecording_RemoveDevice(GpuDevice* device, GpuResult reason) { Recording(device).removedReason = reason; }

void GpuRecording_SetPresentResult(GpuDevice* device, GpuResult result) { Recording(device).presentResult = result; }

// Shows the current contents, including writes through a mapped pointer. The pointer is valid as
// long as the buffer lives, and a buffer from another kind of device throws std::bad_cast.
const uint8_t* GpuRecording_BufferBytes(GpuBuffer* buffer)
{
    return dynamic_cast<RecordingBuffer&>(*buffer).bytes.get();
}
