// What every back end of the device layer shares: object lifetimes, the checks of descriptions
// and arguments, and the bookkeeping of the context's bindings. The back ends only do the work.
#include "platform/gpu/gpu_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

// These three defaults stand in when no state object is bound: BlendDesc, DepthStencilDesc and
// RasterizerDesc return them, so their callers get a description in either case.
const GpuBlendDesc GpuDefaultBlend = {false, GpuBlend_One, GpuBlend_Zero, GpuBlend_One, GpuBlend_Zero, 0xF};
const GpuDepthStencilDesc GpuDefaultDepthStencil = {
    true, true, GpuComparison_Less, false, 0xFF, 0xFF,
    {GpuStencilOp_Keep, GpuStencilOp_Keep, GpuStencilOp_Keep, GpuComparison_Always}};
const GpuRasterizerDesc GpuDefaultRasterizer = {GpuFill_Solid, GpuCull_Back, false, true, false};

// Unknown gives 0, so a caller that divides by the result, as UpdateSubresource does, relies on
// the format being a known one.
uint32_t GpuFormat_BytesPerElement(GpuFormat format)
{
    switch (format) {
    case GpuFormat_R8G8B8A8_UNorm: return 4;
    case GpuFormat_B5G6R5_UNorm: return 2;
    case GpuFormat_R16_Float: return 2;
    case GpuFormat_R32_Float: return 4;
    case GpuFormat_D24_UNorm_S8_UInt: return 4;
    case GpuFormat_R32G32_Float: return 8;
    case GpuFormat_R32G32B32_Float: return 12;
    case GpuFormat_R32G32B32A32_Float: return 16;
    case GpuFormat_R8G8B8A8_UInt: return 4;
    case GpuFormat_Unknown: break;
    }
    return 0;
}

// Tested from the highest level down, so a level between two steps gets the limit of the lower
// step.
uint32_t GpuFeatureLevel_MaxTextureSize(GpuFeatureLevel level)
{
    if (level >= GpuFeatureLevel_11_0) return 16384;
    if (level >= GpuFeatureLevel_10_0) return 8192;
    if (level >= GpuFeatureLevel_9_3) return 4096;
    return 2048;
}

// What the last release means is left to LastReferenceReleased, because a device must not go away
// at that point while objects made on it still live.
void GpuObject::Release()
{
    if (--references_ == 0) LastReferenceReleased();
}

// A child counts itself in children_ without taking a reference on the device. That count keeps
// the device in memory after its last outside reference is gone, until the destructor below takes
// it back.
GpuDeviceChild::GpuDeviceChild(GpuDevice* device) : device_(device), serial_(device->nextSerial_++)
{
    ++device->children_;
}

GpuDeviceChild::~GpuDeviceChild()
{
    // The order matters: ChildDestroyed may delete the device when this was its last child, so
    // OnDestroyed has to be called first. The derived parts are already destroyed here, which
    // leaves the hook only what the base class holds.
    device_->OnDestroyed(this);
    device_->ChildDestroyed();
}

// The view's reference keeps the texture alive for as long as the view exists. It also shows in
// the texture's count, which is how ResizeBuffers notices views of the back buffer.
GpuTextureView::GpuTextureView(GpuDevice* device, GpuTexture2D* texture) : GpuDeviceChild(device), texture_(texture)
{
    texture_->AddRef();
}

// Even if this frees the texture, the device stays: the view itself is still counted in children_
// until its base destructor runs.
GpuTextureView::~GpuTextureView() { texture_->Release(); }

// Keeps its own copy of the elements and their names, so the caller may free both after creation.
// The names must not be null, which CreateInputLayout checks first.
GpuInputLayout::GpuInputLayout(GpuDevice* device, const GpuInputElementDesc* elements, uint32_t count)
    : GpuDeviceChild(device), elements_(new GpuInputElementDesc[count]), count_(count)
{
    for (uint32_t i = 0; i < count; ++i) {
        elements_[i] = elements[i];
        size_t length = std::strlen(elements[i].semanticName);
        char* name = new char[length + 1];
        std::memcpy(name, elements[i].semanticName, length + 1);
        elements_[i].semanticName = name;
        // The extent is the number of bytes a vertex reaches from its start, whatever the order of
        // the elements: three floats at offset 0 and two floats at offset 12 give max(12, 12 + 8)
        // = 20. DrawIsPossible uses it for the last vertex of a draw.
        extent_ = std::max(extent_, elements[i].offset + GpuFormat_BytesPerElement(elements[i].format));
    }
}

GpuInputLayout::~GpuInputLayout()
{
    for (uint32_t i = 0; i < count_; ++i) delete[] elements_[i].semanticName;
    delete[] elements_;
}

// An index buffer also keeps a copy of its 16-bit indices in main memory, with the running maximum
// of them in indexReach_. Both start as zeros and let DrawIndexed check a draw without reading the
// buffer back.
GpuBuffer::GpuBuffer(GpuDevice* device, const GpuBufferDesc& desc) : GpuResource(device), desc_(desc)
{
    if (desc.bindFlags == GpuBind_IndexBuffer) {
        indices_.assign(desc.byteWidth / 2, 0);
        indexReach_.assign(desc.byteWidth / 2, 0);
    }
}

// The range must lie inside the buffer; UpdateSubresource checks that before it calls.
void GpuBuffer::IndicesWritten(uint32_t first, const void* data, uint32_t count)
{
    std::memcpy(indices_.data() + first, data, size_t(count) * 2);
    // Entry i of indexReach_ is the highest index from 0 through i, so a write changes nothing
    // before first but may change all that follows, and the loop runs to the end. With indices 5,
    // 2, 9 the maxima are 5, 5, 9; writing 1 over the 9 starts from the 5 before it and gives 5,
    // 5, 5.
    uint16_t reach = first == 0 ? 0 : indexReach_[first - 1];
    for (size_t i = first; i < indices_.size(); ++i) indexReach_[i] = reach = std::max(reach, indices_[i]);
}

GpuSwapChain::~GpuSwapChain()
{
    if (backBuffer_) backBuffer_->Release();
}

// Takes over the caller's reference instead of adding one, and gives up the one on the old back
// buffer. The reference held here is the one that ResizeBuffers expects to find alone.
void GpuSwapChain::SetBackBuffer(GpuTexture2D* backBuffer)
{
    if (backBuffer_) backBuffer_->Release();
    backBuffer_ = backBuffer;
}

GpuResult GpuSwapChain::GetBuffer(GpuTexture2D** backBuffer)
{
    // The caller gets a reference of its own and must release it, or later calls of ResizeBuffers
    // are refused.
    backBuffer_->AddRef();
    *backBuffer = backBuffer_;
    return GpuResult_Ok;
}

GpuResult GpuSwapChain::ResizeBuffers(uint32_t width, uint32_t height)
{
    // A count of 1 is the swap chain's own reference. Anything more means that someone still holds
    // the back buffer, be it directly, through a view, or through a view bound in the context, so
    // all of these must be let go before a resize.
    if (backBuffer_->ReferenceCount() != 1) return GpuResult_InvalidCall;
    uint32_t limit = GpuFeatureLevel_MaxTextureSize(Device()->FeatureLevel());
    if (width == 0 || height == 0 || width > limit || height > limit) return GpuResult_InvalidArg;
    OnResize(width, height);
    return GpuResult_Ok;
}

// ---- Device ----

GpuDevice::GpuDevice(GpuFeatureLevel level, const char* adapterDescription) : featureLevel_(level)
{
    // A description longer than the array is cut to fit and still ends in a zero.
    std::snprintf(adapterDescription_, sizeof adapterDescription_, "%s", adapterDescription);
}

GpuDevice::~GpuDevice() { delete context_; }

// The last outside reference is gone: the context lets go of what it binds, and the device
// lives on until its last object is released (a device is often released before its objects).
void GpuDevice::LastReferenceReleased()
{
    ++children_;  // keeps the device while the bindings are dropped
    if (context_) context_->ClearState();
    ChildDestroyed();
}

// Runs when a child is gone and once at the end of LastReferenceReleased, so whichever comes last
// deletes the device. If it is released with two unbound textures alive, children_ goes from 2 to
// 3 and back to 2, and the release of the second texture brings it to 0. While outside references
// remain, a count of 0 deletes nothing.
void GpuDevice::ChildDestroyed()
{
    if (--children_ == 0 && ReferenceCount() == 0) delete this;
}

// A description the layer cannot honour is refused before the back end may refuse the creation.
GpuResult GpuDevice::Admit(bool descriptionIsValid)
{
    return descriptionIsValid ? CreationStatus() : GpuResult_InvalidArg;
}

// The common end of the Create methods: the caller's pointer is set only on success, whatever the
// back end left in object, and OnCreated is told of the new object together with the name of the
// call.
template <typename T>
GpuResult GpuDevice::Finish(GpuResult result, T* object, T** out, const char* what)
{
    *out = GpuSucceeded(result) ? object : nullptr;
    if (GpuSucceeded(result)) OnCreated(object, what);
    return result;
}

namespace {

bool IsTextureFormat(GpuFormat format)
{
    // Rests on the order of the enum: a format added between these two is accepted for textures.
    return format >= GpuFormat_R8G8B8A8_UNorm && format <= GpuFormat_D24_UNorm_S8_UInt;
}

bool IsVertexFormat(GpuFormat format)
{
    // The last test has no upper end, so a format added to the enum after R32G32_Float counts as a
    // vertex format.
    return format == GpuFormat_R32_Float || format == GpuFormat_R8G8B8A8_UNorm || format >= GpuFormat_R32G32_Float;
}

// Counts the levels down to 1x1 by halving the longer side and rounding down: 640x480 goes 640,
// 320, 160, 80, 40, 20, 10, 5, 2, 1, which makes 10 levels. Sides of 0 would give 1, so the caller
// refuses them beforehand.
uint32_t FullMipChain(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side /= 2) ++levels;
    return levels;
}

bool IsPowerOfTwoSampleCount(uint32_t count)
{
    return count == 1 || count == 2 || count == 4 || count == 8 || count == 16;
}

bool IsBlend(GpuBlend blend)
{
    return (blend >= GpuBlend_Zero && blend <= GpuBlend_SrcAlphaSat) || blend == GpuBlend_BlendFactor ||
           blend == GpuBlend_InvBlendFactor;
}

bool IsComparison(GpuComparison comparison)
{
    return comparison >= GpuComparison_Never && comparison <= GpuComparison_Always;
}

bool IsStencilOp(GpuStencilOp op) { return op >= GpuStencilOp_Keep && op <= GpuStencilOp_Decrement; }

bool IsAddress(GpuAddress address) { return address == GpuAddress_Wrap || address == GpuAddress_Clamp; }

bool IsFilter(uint32_t filter)
{
    // Anisotropic is accepted as a value of its own. Otherwise the three linear flags may be
    // combined freely, or all be absent, and any other bit left over refuses the filter.
    return filter == GpuFilter_Anisotropic ||
           (filter & ~uint32_t(GpuFilter_MipLinear | GpuFilter_MagLinear | GpuFilter_MinLinear)) == 0;
}

// The flags are compared for equality rather than tested bit by bit, so a buffer serves exactly
// one kind of binding. The bind methods of the context rely on this when they compare in the same
// way.
bool BufferDescIsValid(const GpuBufferDesc& desc)
{
    if (desc.byteWidth == 0) return false;
    // Constant buffers come in steps of 16 bytes up to 65536: 64 passes, while 100 leaves a
    // remainder of 4 and is refused.
    if (desc.bindFlags == GpuBind_ConstantBuffer)
        return desc.byteWidth % 16 == 0 && desc.byteWidth <= 65536 && desc.usage != GpuUsage_Staging;
    // Indices are 16 bits wide, hence the even size. With default usage Map refuses the buffer,
    // which leaves UpdateSubresource as the way to write it and keeps the copy of the indices in
    // step.
    if (desc.bindFlags == GpuBind_IndexBuffer) return desc.byteWidth % 2 == 0 && desc.usage == GpuUsage_Default;
    return desc.bindFlags == GpuBind_VertexBuffer && desc.usage != GpuUsage_Staging;
}

bool TextureDescIsValid(const GpuTexture2DDesc& desc, GpuFeatureLevel level)
{
    uint32_t limit = GpuFeatureLevel_MaxTextureSize(level);
    // The zero and limit checks stand before the mip check, so FullMipChain sees only sizes that
    // can be real.
    if (!IsTextureFormat(desc.format) || desc.width == 0 || desc.height == 0 || desc.width > limit ||
        desc.height > limit || desc.mipLevels == 0 || desc.mipLevels > FullMipChain(desc.width, desc.height) ||
        !IsPowerOfTwoSampleCount(desc.sampleCount))
        return false;
    bool depth = desc.format == GpuFormat_D24_UNorm_S8_UInt;
    switch (desc.usage) {
    // A staging texture is bound nowhere: it receives copies from CopySubresourceRegion and is
    // then read through Map, so one level and one sample are enough.
    case GpuUsage_Staging: return desc.bindFlags == 0 && desc.mipLevels == 1 && desc.sampleCount == 1 && !depth;
    // Map writes to dynamic buffers only, so a dynamic texture could not be filled.
    case GpuUsage_Dynamic: return false;
    case GpuUsage_Default: break;
    }
    if (depth) return desc.bindFlags == GpuBind_DepthStencil && desc.mipLevels == 1;
    if (desc.bindFlags == 0 || (desc.bindFlags & ~(GpuBind_ShaderResource | GpuBind_RenderTarget)) != 0) return false;
    // A multisampled texture can only be drawn into. To be sampled in a shader its content has to
    // go through ResolveSubresource into a texture with one sample.
    if (desc.sampleCount > 1) return desc.bindFlags == GpuBind_RenderTarget && desc.mipLevels == 1;
    return true;
}

bool BlendDescIsValid(const GpuBlendDesc& desc)
{
    return IsBlend(desc.srcBlend) && IsBlend(desc.destBlend) && IsBlend(desc.srcBlendAlpha) &&
           IsBlend(desc.destBlendAlpha) && desc.writeMask <= 0xF;
}

bool DepthStencilDescIsValid(const GpuDepthStencilDesc& desc)
{
    const GpuStencilOps& ops = desc.stencil;
    return IsComparison(desc.depthFunc) && IsComparison(ops.func) && IsStencilOp(ops.fail) &&
           IsStencilOp(ops.depthFail) && IsStencilOp(ops.pass);
}

bool RasterizerDescIsValid(const GpuRasterizerDesc& desc)
{
    return (desc.fill == GpuFill_Solid || desc.fill == GpuFill_Wireframe) && desc.cull >= GpuCull_None &&
           desc.cull <= GpuCull_Back;
}

bool SamplerDescIsValid(const GpuSamplerDesc& desc)
{
    if (!IsFilter(desc.filter) || !IsAddress(desc.addressU) || !IsAddress(desc.addressV)) return false;
    // The anisotropy counts only with the anisotropic filter; other filters pass with any value in
    // that field.
    return desc.filter != GpuFilter_Anisotropic || (desc.maxAnisotropy >= 1 && desc.maxAnisotropy <= 16);
}

// A view needs a texture made for its kind of binding.
bool BindsAs(const GpuTexture2D* texture, GpuBindFlag flag) { return texture && (texture->Desc().bindFlags & flag); }

}  // namespace

GpuResult GpuDevice::CreateBuffer(const GpuBufferDesc& desc, GpuBuffer** buffer)
{
    *buffer = nullptr;
    // The pattern of the Create methods: clear the caller's pointer, let Admit refuse, have the
    // object made, and pass the result through Finish. Clearing first means that an early return
    // leaves null behind.
    if (GpuResult status = Admit(BufferDescIsValid(desc)); !GpuSucceeded(status)) return status;
    GpuBuffer* made = nullptr;
    GpuResult result = MakeBuffer(desc, &made);
    return Finish(result, made, buffer, "CreateBuffer");
}

GpuResult GpuDevice::CreateTexture2D(const GpuTexture2DDesc& desc, GpuTexture2D** texture)
{
    *texture = nullptr;
    // The back end's sample counts are asked for only once the description has passed and has more
    // than one sample, so plain textures do not depend on SupportedSampleCounts.
    bool valid = TextureDescIsValid(desc, featureLevel_) &&
                 (desc.sampleCount == 1 || CheckMultisampleQualityLevels(desc.format, desc.sampleCount) > 0);
    if (GpuResult status = Admit(valid); !GpuSucceeded(status)) return status;
    GpuTexture2D* made = nullptr;
    GpuResult result = MakeTexture2D(desc, &made);
    return Finish(result, made, texture, "CreateTexture2D");
}

GpuResult GpuDevice::CreateShaderResourceView(GpuTexture2D* texture, GpuShaderResourceView** view)
{
    *view = nullptr;
    if (GpuResult status = Admit(BindsAs(texture, GpuBind_ShaderResource)); !GpuSucceeded(status)) return status;
    // Views, like the blend, depth-stencil and rasterizer states, are built here without a Make
    // method of the back end, so there is no failure to pass on and Finish gets Ok.
    return Finish(GpuResult_Ok, new GpuShaderResourceView(this, texture), view, "CreateShaderResourceView");
}

GpuResult GpuDevice::CreateRenderTargetView(GpuTexture2D* texture, GpuRenderTargetView** view)
{
    *view = nullptr;
    if (GpuResult status = Admit(BindsAs(texture, GpuBind_RenderTarget)); !GpuSucceeded(status)) return status;
    return Finish(GpuResult_Ok, new GpuRenderTargetView(this, texture), view, "CreateRenderTargetView");
}

GpuResult GpuDevice::CreateDepthStencilView(GpuTexture2D* texture, GpuDepthStencilView** view)
{
    *view = nullptr;
    if (GpuResult status = Admit(BindsAs(texture, GpuBind_DepthStencil)); !GpuSucceeded(status)) return status;
    return Finish(GpuResult_Ok, new GpuDepthStencilView(this, texture), view, "CreateDepthStencilView");
}

GpuResult GpuDevice::CreateBlendState(const GpuBlendDesc& desc, GpuBlendState** state)
{
    *state = nullptr;
    if (GpuResult status = Admit(BlendDescIsValid(desc)); !GpuSucceeded(status)) return status;
    return Finish(GpuResult_Ok, new GpuBlendState(this, desc), state, "CreateBlendState");
}

GpuResult GpuDevice::CreateDepthStencilState(const GpuDepthStencilDesc& desc, GpuDepthStencilState** state)
{
    *state = nullptr;
    if (GpuResult status = Admit(DepthStencilDescIsValid(desc)); !GpuSucceeded(status)) return status;
    return Finish(GpuResult_Ok, new GpuDepthStencilState(this, desc), state, "CreateDepthStencilState");
}

GpuResult GpuDevice::CreateRasterizerState(const GpuRasterizerDesc& desc, GpuRasterizerState** state)
{
    *state = nullptr;
    if (GpuResult status = Admit(RasterizerDescIsValid(desc)); !GpuSucceeded(status)) return status;
    return Finish(GpuResult_Ok, new GpuRasterizerState(this, desc), state, "CreateRasterizerState");
}

GpuResult GpuDevice::CreateSamplerState(const GpuSamplerDesc& desc, GpuSamplerState** state)
{
    *state = nullptr;
    if (GpuResult status = Admit(SamplerDescIsValid(desc)); !GpuSucceeded(status)) return status;
    GpuSamplerState* made = nullptr;
    // Unlike the three states above, a sampler is made by the back end and may fail there.
    GpuResult result = MakeSamplerState(desc, &made);
    return Finish(result, made, state, "CreateSamplerState");
}

GpuResult GpuDevice::CreateInputLayout(const GpuInputElementDesc* elements, uint32_t count,
                                       const void* vertexShaderCode, size_t codeLength, GpuInputLayout** layout)
{
    *layout = nullptr;
    // Settled before the loop, which reads the elements only while valid holds. The names are
    // checked because GpuInputLayout measures them with strlen.
    bool valid = count > 0 && elements && vertexShaderCode;
    for (uint32_t i = 0; valid && i < count; ++i)
        valid = elements[i].semanticName && IsVertexFormat(elements[i].format);
    if (GpuResult status = Admit(valid); !GpuSucceeded(status)) return status;
    // The elements are checked against the vertex shader before the layout exists. The layout
    // keeps the elements but not the code, so the caller need not hold on to it.
    GpuResult result = CheckInputLayout(elements, count, vertexShaderCode, codeLength);
    if (!GpuSucceeded(result)) return result;
    return Finish(GpuResult_Ok, new GpuInputLayout(this, elements, count), layout, "CreateInputLayout");
}

GpuResult GpuDevice::CreateVertexShader(const void* code, size_t length, GpuVertexShader** shader)
{
    *shader = nullptr;
    // Cleared before the arguments are checked, so that even a refused call does not leave the log
    // of an earlier shader behind.
    shaderLog_[0] = '\0';
    if (GpuResult status = Admit(code && length > 0); !GpuSucceeded(status)) return status;
    GpuVertexShader* made = nullptr;
    GpuResult result = MakeVertexShader(static_cast<const char*>(code), length, &made);
    return Finish(result, made, shader, "CreateVertexShader");
}

GpuResult GpuDevice::LinkShaders(GpuVertexShader* vertexShader, GpuPixelShader* pixelShader)
{
    shaderLog_[0] = '\0';
    if (GpuResult status = Admit(vertexShader && pixelShader); !GpuSucceeded(status)) return status;
    // Makes no object for the caller, so nothing goes through Finish; the result of the check is
    // the whole answer.
    return CheckShaderPair(vertexShader, pixelShader);
}

GpuResult GpuDevice::CreatePixelShader(const void* code, size_t length, GpuPixelShader** shader)
{
    *shader = nullptr;
    shaderLog_[0] = '\0';
    if (GpuResult status = Admit(code && length > 0); !GpuSucceeded(status)) return status;
    GpuPixelShader* made = nullptr;
    GpuResult result = MakePixelShader(static_cast<const char*>(code), length, &made);
    return Finish(result, made, shader, "CreatePixelShader");
}

GpuResult GpuDevice::CreateSwapChain(uint32_t width, uint32_t height, GpuSwapChain** swapChain)
{
    *swapChain = nullptr;
    // The same limit as in ResizeBuffers, so a swap chain cannot be created at a size it could not
    // be resized to.
    uint32_t limit = GpuFeatureLevel_MaxTextureSize(featureLevel_);
    bool valid = width > 0 && height > 0 && width <= limit && height <= limit;
    if (GpuResult status = Admit(valid); !GpuSucceeded(status)) return status;
    GpuSwapChain* made = nullptr;
    GpuResult result = MakeSwapChain(width, height, &made);
    return Finish(result, made, swapChain, "CreateSwapChain");
}

uint32_t GpuDevice::CheckMultisampleQualityLevels(GpuFormat format, uint32_t sampleCount)
{
    if (!IsTextureFormat(format) || !IsPowerOfTwoSampleCount(sampleCount)) return 0;
    // The mask has bit n set when n samples are supported, so 4 samples look at bit 4, the value
    // 16. The check above keeps the shift at 16 or less, within the 32 bits.
    return (SupportedSampleCounts(format) & (1u << sampleCount)) != 0 ? 1 : 0;
}

// ---- Context ----

namespace {

// Points a binding slot at an object, moving a reference from the old one to the new one.
template <typename T>
void Rebind(T*& slot, T* object)
{
    // The new reference comes first because both may be the same object. If the slot holds its
    // only reference, the count goes from 1 to 2 and back to 1; the other way round it would reach
    // 0 and the object would be destroyed while being bound.
    if (object) object->AddRef();
    if (slot) slot->Release();
    slot = object;
}

template <typename T, size_t N>
void Unbind(T* (&slots)[N])
{
    for (T*& slot : slots) GpuReleaseAndNull(slot);
}

}  // namespace

GpuContext::GpuContext(GpuDevice* device) : device_(device) {}

GpuContext::~GpuContext() = default;

// The context has no count of its own. A reference to it is one on the device, which owns it and
// deletes it in its destructor, so holding the context keeps the device too.
void GpuContext::AddRef() { device_->AddRef(); }

void GpuContext::Release() { device_->Release(); }

const GpuBlendDesc& GpuContext::BlendDesc() const
{
    return bindings_.blend ? bindings_.blend->Desc() : GpuDefaultBlend;
}

const GpuDepthStencilDesc& GpuContext::DepthStencilDesc() const
{
    return bindings_.depthStencilState ? bindings_.depthStencilState->Desc() : GpuDefaultDepthStencil;
}

const GpuRasterizerDesc& GpuContext::RasterizerDesc() const
{
    return bindings_.rasterizer ? bindings_.rasterizer->Desc() : GpuDefaultRasterizer;
}

// Slot 0 is enough to look at, because OMSetRenderTargets moves a back buffer there and binds it
// alone.
GpuTexture2D* GpuContext::BoundBackBuffer() const
{
    GpuRenderTargetView* first = bindings_.renderTargets[0];
    return first && first->Texture()->IsBackBuffer() ? first->Texture() : nullptr;
}

// Replaces the whole set: slots from count on are unbound, and entries past the last slot are
// ignored. A back buffer excludes everything else, so a texture in slot 0, the back buffer in slot
// 1 and a depth view end up as the back buffer in slot 0 and nothing more.
void GpuContext::OMSetRenderTargets(uint32_t count, GpuRenderTargetView* const* views, GpuDepthStencilView* depth)
{
    GpuRenderTargetView* chosen[kGpuRenderTargetSlots] = {};
    for (uint32_t i = 0; i < std::min(count, kGpuRenderTargetSlots); ++i) chosen[i] = views[i];
    for (GpuRenderTargetView* view : chosen) {
        if (view && view->Texture()->IsBackBuffer()) {
            // The loop variable is a copy of the pointer, so wiping the array does not lose the
            // view. No reference has been taken yet, so none has to be given back.
            std::fill(std::begin(chosen), std::end(chosen), nullptr);
            chosen[0] = view;
            depth = nullptr;
            break;
        }
    }
    for (uint32_t i = 0; i < kGpuRenderTargetSlots; ++i) Rebind(bindings_.renderTargets[i], chosen[i]);
    Rebind(bindings_.depthStencil, depth);
    OnSetRenderTargets();
}

void GpuContext::OMSetBlendState(GpuBlendState* state)
{
    Rebind(bindings_.blend, state);
    OnSetBlendState();
}

void GpuContext::OMSetDepthStencilState(GpuDepthStencilState* state, uint32_t stencilRef)
{
    Rebind(bindings_.depthStencilState, state);
    // The stencil reference is kept to 8 bits, so 0x1FF becomes 0xFF and 256 becomes 0.
    bindings_.stencilRef = stencilRef & 0xFF;
    OnSetDepthStencilState();
}

void GpuContext::RSSetState(GpuRasterizerState* state)
{
    Rebind(bindings_.rasterizer, state);
    OnSetRasterizerState();
}

void GpuContext::RSSetViewport(const GpuViewport& viewport)
{
    bindings_.viewport = viewport;
    OnSetViewport();
}

void GpuContext::RSSetScissorRect(const GpuRect& rect)
{
    bindings_.scissor = rect;
    OnSetScissorRect();
}

void GpuContext::PSSetSamplers(uint32_t start, uint32_t count, GpuSamplerState* const* samplers)
{
    // Without this, a start past the last slot would make the unsigned subtraction below wrap to a
    // huge number, and count would no longer be held to the array. Null entries in the range
    // unbind their slots.
    if (start >= kGpuTextureSlots) return;
    count = std::min(count, kGpuTextureSlots - start);
    for (uint32_t i = 0; i < count; ++i) Rebind(bindings_.samplers[start + i], samplers[i]);
    OnSetSamplers(start, count);
}

void GpuContext::PSSetShaderResources(uint32_t start, uint32_t count, GpuShaderResourceView* const* views)
{
    if (start >= kGpuTextureSlots) return;
    count = std::min(count, kGpuTextureSlots - start);
    for (uint32_t i = 0; i < count; ++i) Rebind(bindings_.textures[start + i], views[i]);
    OnSetShaderResources(start, count);
}

void GpuContext::VSSetShader(GpuVertexShader* shader)
{
    Rebind(bindings_.vertexShader, shader);
    // The flag names the stage, false for vertex and true for pixel, as in SetConstantBuffers.
    OnSetShader(false);
}

void GpuContext::PSSetShader(GpuPixelShader* shader)
{
    Rebind(bindings_.pixelShader, shader);
    OnSetShader(true);
}

void GpuContext::VSSetConstantBuffers(uint32_t start, uint32_t count, GpuBuffer* const* buffers)
{
    SetConstantBuffers(false, start, count, buffers);
}

void GpuContext::PSSetConstantBuffers(uint32_t start, uint32_t count, GpuBuffer* const* buffers)
{
    SetConstantBuffers(true, start, count, buffers);
}

// Buffers made for another binding are bound as none.
void GpuContext::SetConstantBuffers(bool pixelStage, uint32_t start, uint32_t count, GpuBuffer* const* buffers)
{
    if (start >= kGpuConstantBufferSlots) return;
    count = std::min(count, kGpuConstantBufferSlots - start);
    GpuBuffer** slots = pixelStage ? bindings_.pixelConstants : bindings_.vertexConstants;
    for (uint32_t i = 0; i < count; ++i) {
        bool constant = buffers[i] && buffers[i]->Desc().bindFlags == GpuBind_ConstantBuffer;
        Rebind(slots[start + i], constant ? buffers[i] : nullptr);
    }
    OnSetConstantBuffers(pixelStage, start, count);
}

void GpuContext::IASetInputLayout(GpuInputLayout* layout)
{
    Rebind(bindings_.inputLayout, layout);
    OnSetInputLayout();
}

void GpuContext::IASetVertexBuffer(GpuBuffer* buffer, uint32_t stride, uint32_t offset)
{
    if (buffer && buffer->Desc().bindFlags != GpuBind_VertexBuffer) buffer = nullptr;
    Rebind(bindings_.vertexBuffer, buffer);
    // Stride and offset are stored as given; DrawIsPossible weighs them against the buffer at each
    // draw, when the layout and the vertex range are known as well.
    bindings_.vertexStride = stride;
    bindings_.vertexOffset = offset;
    OnSetVertexBuffer();
}

void GpuContext::IASetPrimitiveTopology(GpuTopology topology)
{
    bindings_.topology = topology;
    OnSetTopology();
}

// Tells whether all that a draw needs is bound and every vertex lies inside the vertex buffer.
// Draw and DrawIndexed drop the draw without a report when it says no.
bool GpuContext::DrawIsPossible(uint32_t vertexCount, uint32_t startVertex) const
{
    const GpuBindings& b = bindings_;
    if (vertexCount == 0 || !b.vertexShader || !b.pixelShader || !b.inputLayout || !b.vertexBuffer ||
        b.vertexBuffer->IsMapped() || b.topology == GpuTopology_Undefined)
        return false;
    // A depth-stencil view alone is enough, so a pass without colour can draw.
    if (!b.renderTargets[0] && !b.renderTargets[1] && !b.renderTargets[2] && !b.renderTargets[3] && !b.depthStencil)
        return false;
    // Added in 64 bits, so a large start and count cannot wrap into the valid range. The count is
    // at least 1 here, which keeps the subtraction from going below zero.
    uint64_t last = uint64_t(startVertex) + vertexCount - 1;
    // Also keeps the sum below from overflowing.
    if (b.vertexStride != 0 && last >= b.vertexBuffer->Desc().byteWidth) return false;
    // The last vertex needs only its extent, not a full stride. With stride 24, extent 20 and
    // offset 0, three vertices from 1 make last 3 and end 3 * 24 + 20 = 92, so 92 bytes suffice
    // though four strides are 96. A stride of 0 reads the same vertex each time.
    uint64_t end = b.vertexOffset + last * b.vertexStride + b.inputLayout->VertexExtent();
    return end <= b.vertexBuffer->Desc().byteWidth;
}

void GpuContext::Draw(uint32_t vertexCount, uint32_t startVertex)
{
    if (DrawIsPossible(vertexCount, startVertex)) OnDraw(vertexCount, startVertex);
}

void GpuContext::IASetIndexBuffer(GpuBuffer* buffer, uint32_t byteOffset)
{
    if (buffer && buffer->Desc().bindFlags != GpuBind_IndexBuffer) buffer = nullptr;
    Rebind(bindings_.indexBuffer, buffer);
    bindings_.indexOffset = byteOffset;
    OnSetIndexBuffer();
}

bool GpuContext::IndicesFit(uint32_t indexCount, uint32_t startIndex) const
{
    const GpuBindings& b = bindings_;
    // Indices are two bytes wide and must start on an even offset; DrawIndexed also divides the
    // offset by 2 to count in indices.
    if (!b.indexBuffer || b.indexOffset % 2 != 0) return false;
    // In 64 bits again, against wrapping: offset 4, start 2 and count 3 end at 4 + 5 * 2 = 14
    // bytes.
    uint64_t end = b.indexOffset + (uint64_t(startIndex) + indexCount) * 2;
    return end <= b.indexBuffer->Desc().byteWidth;
}

// Every vertex an index can name, from baseVertex to baseVertex plus the highest index, must
// lie in the vertex buffer: OpenGL does not promise what reading past it does.
void GpuContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, uint32_t baseVertex)
{
    // IndicesFit has to come first, since it proves that an index buffer is bound and that the
    // range asked of HighestIndex lies inside it.
    if (indexCount == 0 || !IndicesFit(indexCount, startIndex)) return;
    // HighestIndex gets the end of the range, counted in indices from the start of the buffer:
    // offset 12, start 3 and count 6 give 6 + 3 + 6 = 15. Adding 1 turns the highest index into a
    // number of vertices, so with highest index 7 and base 100 the check covers the 8 vertices
    // from 100 to 107.
    uint32_t reach = bindings_.indexBuffer->HighestIndex(bindings_.indexOffset / 2 + startIndex + indexCount) + 1;
    if (!DrawIsPossible(reach, baseVertex)) return;
    OnDrawIndexed(indexCount, startIndex, baseVertex);
}

// Allows two uses: writing a dynamic buffer and reading a staging texture. Everything else is
// refused before the back end is asked, and so is a resource that is already mapped.
GpuResult GpuContext::Map(GpuResource* resource, GpuMap type, GpuMapped* mapped)
{
    *mapped = {};
    if (!resource || resource->mapped_) return GpuResult_InvalidArg;
    auto* buffer = dynamic_cast<GpuBuffer*>(resource);
    auto* texture = dynamic_cast<GpuTexture2D*>(resource);
    bool writable = buffer && buffer->Desc().usage == GpuUsage_Dynamic && type != GpuMap_Read;
    bool readable = texture && texture->Desc().usage == GpuUsage_Staging && type == GpuMap_Read;
    if (!writable && !readable) return GpuResult_InvalidArg;
    GpuResult result = OnMap(resource, type, mapped);
    // Set only on success, so a failed Map needs no Unmap. While it is set, a second Map, an
    // update, a copy into the resource, and draws from it as vertex buffer are refused.
    resource->mapped_ = GpuSucceeded(result);
    return result;
}

void GpuContext::Unmap(GpuResource* resource)
{
    if (!resource || !resource->mapped_) return;
    // The check above makes a second Unmap do nothing, so OnUnmap is paired with a Map that
    // succeeded.
    resource->mapped_ = false;
    OnUnmap(resource);
}

GpuResult GpuContext::UpdateSubresource(GpuResource* resource, uint32_t level, const GpuBox* box, const void* data,
                                        uint32_t rowPitch)
{
    if (!resource || !data || resource->mapped_) return GpuResult_InvalidArg;
    GpuBox whole;
    if (auto* buffer = dynamic_cast<GpuBuffer*>(resource)) {
        const GpuBufferDesc& desc = buffer->Desc();
        // For a buffer the box counts bytes from left to right; without a box the whole buffer is
        // written.
        whole = box ? *box : GpuBox{0, 0, desc.byteWidth, 1};
        if (desc.usage != GpuUsage_Default || level != 0 || whole.left >= whole.right || whole.right > desc.byteWidth)
            return GpuResult_InvalidArg;
        // Constant buffers are replaced as a whole, never in part.
        if (desc.bindFlags == GpuBind_ConstantBuffer && (whole.left != 0 || whole.right != desc.byteWidth))
            return GpuResult_InvalidArg;
        if (desc.bindFlags == GpuBind_IndexBuffer) {
            if (whole.left % 2 != 0 || whole.right % 2 != 0) return GpuResult_InvalidArg;
            // Brings the copy of the indices and their maxima up to date along with the buffer, or
            // DrawIndexed would judge by old indices. Bytes 8 to 20 become first index 4 and a
            // count of 6.
            buffer->IndicesWritten(whole.left / 2, data, (whole.right - whole.left) / 2);
        }
    } else {
        const GpuTexture2DDesc& desc = static_cast<GpuTexture2D*>(resource)->Desc();
        uint32_t texel = GpuFormat_BytesPerElement(desc.format);
        if (desc.usage != GpuUsage_Default || desc.sampleCount != 1 || desc.format == GpuFormat_D24_UNorm_S8_UInt ||
            level >= desc.mipLevels)
            return GpuResult_InvalidArg;
        // Each level halves the sides, rounding down but never below 1: a 640x5 texture is 80x1 at
        // level 3. The level was checked above, so the shift stays small.
        uint32_t width = std::max(desc.width >> level, 1u), height = std::max(desc.height >> level, 1u);
        whole = box ? *box : GpuBox{0, 0, width, height};
        // The row pitch must be whole texels and cover the box's width. For a box 10 texels wide
        // at 4 bytes each, 40 and 44 pass, 42 splits a texel and 36 is too short. Dividing the
        // pitch, not multiplying the width, avoids overflow.
        if (whole.left >= whole.right || whole.top >= whole.bottom || whole.right > width || whole.bottom > height ||
            rowPitch % texel != 0 || rowPitch / texel < whole.right - whole.left)
            return GpuResult_InvalidArg;
    }
    OnUpdateSubresource(resource, level, whole, data, rowPitch);
    return GpuResult_Ok;
}

GpuResult GpuContext::CopySubresourceRegion(GpuTexture2D* destination, uint32_t x, uint32_t y, GpuTexture2D* source,
                                            const GpuBox* sourceBox)
{
    // Only the destination can be mapped: the source must have default usage, which Map refuses.
    if (!destination || !source || destination->mapped_) return GpuResult_InvalidArg;
    const GpuTexture2DDesc& to = destination->Desc();
    const GpuTexture2DDesc& from = source->Desc();
    if (to.usage != GpuUsage_Staging || from.usage != GpuUsage_Default || from.sampleCount != 1 ||
        from.format != to.format)
        return GpuResult_InvalidArg;
    GpuBox box = sourceBox ? *sourceBox : GpuBox{0, 0, from.width, from.height};
    // x and y are checked first so that the subtractions cannot wrap, and no sum is formed that
    // could overflow. In a destination 100 wide with x at 90, a box may be at most 10 wide.
    if (box.left >= box.right || box.top >= box.bottom || box.right > from.width || box.bottom > from.height ||
        x >= to.width || y >= to.height || box.right - box.left > to.width - x || box.bottom - box.top > to.height - y)
        return GpuResult_InvalidArg;
    OnCopySubresourceRegion(destination, x, y, source, box);
    return GpuResult_Ok;
}

GpuResult GpuContext::ResolveSubresource(GpuTexture2D* destination, GpuTexture2D* multisampled)
{
    if (!destination || !multisampled) return GpuResult_InvalidArg;
    const GpuTexture2DDesc& to = destination->Desc();
    const GpuTexture2DDesc& from = multisampled->Desc();
    // A resolve neither scales nor converts, so sizes and formats must match. The sample counts
    // also rule out a texture resolved into itself.
    if (from.sampleCount < 2 || to.sampleCount != 1 || to.usage != GpuUsage_Default || from.format != to.format ||
        to.format == GpuFormat_D24_UNorm_S8_UInt || from.width != to.width || from.height != to.height ||
        destination->IsBackBuffer())
        return GpuResult_InvalidArg;
    OnResolveSubresource(destination, multisampled);
    return GpuResult_Ok;
}

void GpuContext::ClearRenderTargetView(GpuRenderTargetView* view, const float rgba[4])
{
    if (view) OnClearRenderTargetView(view, rgba);
}

void GpuContext::ClearDepthStencilView(GpuDepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil)
{
    // Unknown bits are dropped, and if no known one is left nothing is cleared.
    clearFlags &= GpuClear_Depth | GpuClear_Stencil;
    if (view && clearFlags) OnClearDepthStencilView(view, clearFlags, std::clamp(depth, 0.0f, 1.0f), stencil);
}

// Also called when the device loses its last outside reference, so that bound objects do not keep
// it alive.
void GpuContext::ClearState()
{
    GpuBindings& b = bindings_;
    Unbind(b.renderTargets);
    GpuReleaseAndNull(b.depthStencil);
    GpuReleaseAndNull(b.blend);
    GpuReleaseAndNull(b.depthStencilState);
    GpuReleaseAndNull(b.rasterizer);
    Unbind(b.samplers);
    Unbind(b.textures);
    GpuReleaseAndNull(b.vertexShader);
    GpuReleaseAndNull(b.pixelShader);
    Unbind(b.vertexConstants);
    Unbind(b.pixelConstants);
    GpuReleaseAndNull(b.inputLayout);
    GpuReleaseAndNull(b.vertexBuffer);
    GpuReleaseAndNull(b.indexBuffer);
    // The references were released above, so overwriting the pointers loses none; a new slot that
    // holds a reference has to be released there too. What this resets is the plain values, such
    // as viewport, scissor, strides, offsets and topology.
    b = GpuBindings{};
    OnClearState();
}
