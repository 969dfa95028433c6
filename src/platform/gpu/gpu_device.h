// The graphics device layer, the only way the graphics subsystem reaches the GPU: shaped like the
// Direct3D 11 device, immediate context and swap chain that subsystem was designed for. Back ends
// (OpenGL on an SDL window; a recording device for tests) differ only in the factory that makes
// the device. Objects are reference counted and start with one reference; they keep their device
// alive, and the context keeps what is bound to it alive. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SdlGlWindow;

// Result codes. Failures are negative; the values are those of the Windows codes they stand for,
// so reports of failed calls read the same on every platform.
enum GpuResult : int32_t {
    GpuResult_Ok = 0,
    GpuResult_Fail = int32_t(0x80004005),
    GpuResult_InvalidArg = int32_t(0x80070057),
    GpuResult_OutOfMemory = int32_t(0x8007000E),
    GpuResult_Unsupported = int32_t(0x887A0004),
    GpuResult_InvalidCall = int32_t(0x887A0001),
    GpuResult_DeviceRemoved = int32_t(0x887A0005),
    GpuResult_DeviceHung = int32_t(0x887A0006),
    GpuResult_DeviceReset = int32_t(0x887A0007),
    GpuResult_NotFound = int32_t(0x887A0002),
    GpuResult_NotCurrentlyAvailable = int32_t(0x887A0022),
    GpuResult_Occluded = 0x087A0001,  // a success: the window cannot be seen
};

inline bool GpuSucceeded(GpuResult result) { return result >= 0; }

// Ordered, so that "level 9_3 or lower" is a comparison.
enum GpuFeatureLevel : int32_t {
    GpuFeatureLevel_9_1 = 0x9100,
    GpuFeatureLevel_9_2 = 0x9200,
    GpuFeatureLevel_9_3 = 0x9300,
    GpuFeatureLevel_10_0 = 0xA000,
    GpuFeatureLevel_10_1 = 0xA100,
    GpuFeatureLevel_11_0 = 0xB000,
};

// A hardware device runs on a GPU; a warp device is a software renderer (llvmpipe for OpenGL).
enum GpuDriverType { GpuDriverType_Hardware, GpuDriverType_Warp };

enum GpuFormat {
    GpuFormat_Unknown,
    GpuFormat_R8G8B8A8_UNorm,  // bytes R, G, B, A in memory: colours 0xAABBGGRR
    GpuFormat_B5G6R5_UNorm,    // 16-bit, blue in the low 5 bits
    GpuFormat_R16_Float,
    GpuFormat_R32_Float,
    GpuFormat_D24_UNorm_S8_UInt,
    GpuFormat_R32G32_Float,  // vertex elements only, from here on
    GpuFormat_R32G32B32_Float,
    GpuFormat_R32G32B32A32_Float,
    GpuFormat_R8G8B8A8_UInt,
};

uint32_t GpuFormat_BytesPerElement(GpuFormat format);

enum GpuUsage { GpuUsage_Default, GpuUsage_Dynamic, GpuUsage_Staging };

enum GpuBindFlag : uint32_t {
    GpuBind_VertexBuffer = 0x1,
    GpuBind_ConstantBuffer = 0x2,
    GpuBind_ShaderResource = 0x4,
    GpuBind_RenderTarget = 0x8,
    GpuBind_DepthStencil = 0x10,
    GpuBind_IndexBuffer = 0x20,  // 16-bit indices; default usage only, written by UpdateSubresource
};

// Dynamic buffers are CPU-writable through Map; staging textures CPU-readable.
struct GpuBufferDesc {
    uint32_t byteWidth;
    GpuUsage usage;
    uint32_t bindFlags;
};

// mipLevels is the exact level count (1 up to the full chain). A multisampled texture
// (sampleCount above 1) has one level and is only a render target or depth target; a
// staging texture has one level, one sample and no binding.
struct GpuTexture2DDesc {
    uint32_t width;
    uint32_t height;
    uint32_t mipLevels;
    GpuFormat format;
    uint32_t sampleCount;
    GpuUsage usage;
    uint32_t bindFlags;
};

// Blend factors, comparisons and stencil operations carry the numbers the graphics subsystem's
// own state numbering uses, so its maps onto them are the identity where they agree.
enum GpuBlend {
    GpuBlend_Zero = 1,
    GpuBlend_One = 2,
    GpuBlend_SrcColor = 3,
    GpuBlend_InvSrcColor = 4,
    GpuBlend_SrcAlpha = 5,
    GpuBlend_InvSrcAlpha = 6,
    GpuBlend_DestAlpha = 7,
    GpuBlend_InvDestAlpha = 8,
    GpuBlend_DestColor = 9,
    GpuBlend_InvDestColor = 10,
    GpuBlend_SrcAlphaSat = 11,
    GpuBlend_BlendFactor = 14,  // the blend factor is always (0, 0, 0, 0)
    GpuBlend_InvBlendFactor = 15,
};

enum GpuComparison {
    GpuComparison_Never = 1,
    GpuComparison_Less = 2,
    GpuComparison_Equal = 3,
    GpuComparison_LessEqual = 4,
    GpuComparison_Greater = 5,
    GpuComparison_NotEqual = 6,
    GpuComparison_GreaterEqual = 7,
    GpuComparison_Always = 8,
};

enum GpuStencilOp {
    GpuStencilOp_Keep = 1,
    GpuStencilOp_Zero = 2,
    GpuStencilOp_Replace = 3,
    GpuStencilOp_IncrementSaturate = 4,
    GpuStencilOp_DecrementSaturate = 5,
    GpuStencilOp_Invert = 6,
    GpuStencilOp_Increment = 7,  // wraps
    GpuStencilOp_Decrement = 8,  // wraps
};

// Render target 0's blending, applied to every bound target; the equation is always add.
// writeMask: bit 0 red, 1 green, 2 blue, 3 alpha.
struct GpuBlendDesc {
    bool blendEnable;
    GpuBlend srcBlend, destBlend, srcBlendAlpha, destBlendAlpha;
    uint8_t writeMask;
};

struct GpuStencilOps {
    GpuStencilOp fail, depthFail, pass;
    GpuComparison func;
};

// The stencil operations apply to front and back faces alike.
struct GpuDepthStencilDesc {
    bool depthEnable;
    bool depthWrite;
    GpuComparison depthFunc;
    bool stencilEnable;
    uint8_t stencilReadMask, stencilWriteMask;
    GpuStencilOps stencil;
};

enum GpuFill { GpuFill_Solid, GpuFill_Wireframe };
enum GpuCull { GpuCull_None, GpuCull_Front, GpuCull_Back };

// Front faces are clockwise on the target (y down) unless frontCounterClockwise is set.
struct GpuRasterizerDesc {
    GpuFill fill;
    GpuCull cull;
    bool frontCounterClockwise;
    bool depthClipEnable;
    bool scissorEnable;
};

// Filter bits combine; anisotropic stands alone.
enum GpuFilter : uint32_t {
    GpuFilter_Point = 0x0,
    GpuFilter_MipLinear = 0x1,
    GpuFilter_MagLinear = 0x4,
    GpuFilter_MinLinear = 0x10,
    GpuFilter_Anisotropic = 0x55,
};

enum GpuAddress { GpuAddress_Wrap, GpuAddress_Clamp };

// The w address is clamp and the border colour (0, 0, 0, 0). maxAnisotropy (1 to 16) is read
// only by the anisotropic filter.
struct GpuSamplerDesc {
    uint32_t filter;
    GpuAddress addressU, addressV;
    float mipLodBias;
    uint32_t maxAnisotropy;
    float minLod, maxLod;
};

// One per-vertex element of input slot 0. The name is copied at creation.
struct GpuInputElementDesc {
    const char* semanticName;
    uint32_t semanticIndex;
    GpuFormat format;
    uint32_t offset;
};

// Target coordinates, origin at the top left; depth always 0 to 1.
struct GpuViewport {
    float x, y, width, height;
};

struct GpuRect {
    int32_t left, top, right, bottom;
};

// Texels [left, right) x [top, bottom); for buffers only left and right, in bytes.
struct GpuBox {
    uint32_t left, top, right, bottom;
};

enum GpuMap { GpuMap_Read, GpuMap_WriteDiscard, GpuMap_WriteNoOverwrite };

struct GpuMapped {
    void* data;
    uint32_t rowPitch;
};

// The topology numbers are the graphics subsystem's primitive kinds.
enum GpuTopology {
    GpuTopology_Undefined = 0,
    GpuTopology_PointList = 1,
    GpuTopology_LineList = 2,
    GpuTopology_LineStrip = 3,
    GpuTopology_TriangleList = 4,
    GpuTopology_TriangleStrip = 5,
};

enum GpuClearFlag : uint32_t { GpuClear_Depth = 0x1, GpuClear_Stencil = 0x2 };

constexpr uint32_t kGpuRenderTargetSlots = 4;
constexpr uint32_t kGpuTextureSlots = 16;
constexpr uint32_t kGpuConstantBufferSlots = 14;

class GpuDevice;

// Drops the reference a handle holds, if any, and empties the handle, so that a second release
// finds nothing. Takes device objects and the context alike.
template <typename T>
void GpuReleaseAndNull(T*& object)
{
    if (object) object->Release();
    object = nullptr;
}

class GpuObject {
public:
    void AddRef() { ++references_; }
    void Release();
    uint32_t ReferenceCount() const { return references_; }

protected:
    GpuObject() = default;
    virtual ~GpuObject() = default;
    // Runs when the last reference goes; objects delete themselves.
    virtual void LastReferenceReleased() { delete this; }

private:
    GpuObject(const GpuObject&) = delete;
    GpuObject& operator=(const GpuObject&) = delete;

    uint32_t references_ = 1;
};

// Every object made by a device; it holds its device alive. The serial numbers a device's
// objects in creation order (1, 2, ...), which the recording device's log shows.
class GpuDeviceChild : public GpuObject {
public:
    GpuDevice* Device() const { return device_; }
    uint32_t Serial() const { return serial_; }

protected:
    explicit GpuDeviceChild(GpuDevice* device);
    ~GpuDeviceChild() override;

private:
    GpuDevice* device_;
    uint32_t serial_;
};

class GpuResource : public GpuDeviceChild {
public:
    bool IsMapped() const { return mapped_; }

protected:
    using GpuDeviceChild::GpuDeviceChild;

private:
    friend class GpuContext;
    bool mapped_ = false;
};

class GpuBuffer : public GpuResource {
public:
    const GpuBufferDesc& Desc() const { return desc_; }
    // The largest of an index buffer's first `count` indices (as written; never written is 0), so
    // that an indexed draw can be kept inside its vertex buffer without reading the GPU's copy.
    uint32_t HighestIndex(uint32_t count) const { return count == 0 ? 0 : indexReach_[count - 1]; }

protected:
    GpuBuffer(GpuDevice* device, const GpuBufferDesc& desc);

private:
    friend class GpuContext;
    void IndicesWritten(uint32_t first, const void* data, uint32_t count);

    GpuBufferDesc desc_;
    std::vector<uint16_t> indices_;     // index buffers only: what was written
    std::vector<uint16_t> indexReach_;  // the running maximum of indices_
};

// The swap chain's back buffer is a texture too: it only takes a render-target view.
class GpuTexture2D : public GpuResource {
public:
    const GpuTexture2DDesc& Desc() const { return desc_; }
    bool IsBackBuffer() const { return backBuffer_; }

protected:
    GpuTexture2D(GpuDevice* device, const GpuTexture2DDesc& desc, bool backBuffer)
        : GpuResource(device), desc_(desc), backBuffer_(backBuffer)
    {
    }

private:
    GpuTexture2DDesc desc_;
    bool backBuffer_;
};

// A view of the whole texture (all levels for reading, level 0 as a target; a multisampled
// texture gives a multisampled target view). It holds its texture alive.
class GpuTextureView : public GpuDeviceChild {
public:
    GpuTexture2D* Texture() const { return texture_; }

protected:
    GpuTextureView(GpuDevice* device, GpuTexture2D* texture);
    ~GpuTextureView() override;

private:
    GpuTexture2D* texture_;
};

class GpuShaderResourceView final : public GpuTextureView {
    using GpuTextureView::GpuTextureView;
    friend class GpuDevice;
};

class GpuRenderTargetView final : public GpuTextureView {
    using GpuTextureView::GpuTextureView;
    friend class GpuDevice;
};

class GpuDepthStencilView final : public GpuTextureView {
    using GpuTextureView::GpuTextureView;
    friend class GpuDevice;
};

template <typename Description>
class GpuStateObject : public GpuDeviceChild {
public:
    const Description& Desc() const { return desc_; }

protected:
    GpuStateObject(GpuDevice* device, const Description& desc) : GpuDeviceChild(device), desc_(desc) {}

private:
    Description desc_;
};

class GpuBlendState final : public GpuStateObject<GpuBlendDesc> {
    using GpuStateObject::GpuStateObject;
    friend class GpuDevice;
};

class GpuDepthStencilState final : public GpuStateObject<GpuDepthStencilDesc> {
    using GpuStateObject::GpuStateObject;
    friend class GpuDevice;
};

class GpuRasterizerState final : public GpuStateObject<GpuRasterizerDesc> {
    using GpuStateObject::GpuStateObject;
    friend class GpuDevice;
};

class GpuSamplerState : public GpuStateObject<GpuSamplerDesc> {
protected:
    using GpuStateObject::GpuStateObject;
};

class GpuInputLayout final : public GpuDeviceChild {
public:
    uint32_t ElementCount() const { return count_; }
    const GpuInputElementDesc& Element(uint32_t i) const { return elements_[i]; }
    // The bytes one vertex needs: the end of the furthest element.
    uint32_t VertexExtent() const { return extent_; }

private:
    friend class GpuDevice;
    GpuInputLayout(GpuDevice* device, const GpuInputElementDesc* elements, uint32_t count);
    ~GpuInputLayout() override;

    GpuInputElementDesc* elements_;
    uint32_t count_;
    uint32_t extent_ = 0;
};

class GpuVertexShader : public GpuDeviceChild {
protected:
    using GpuDeviceChild::GpuDeviceChild;
};

class GpuPixelShader : public GpuDeviceChild {
protected:
    using GpuDeviceChild::GpuDeviceChild;
};

// A display the device's adapter drives, in desktop coordinates. refreshRate is its current
// mode's, in Hz, 0 when unknown; index is its number among the adapter's outputs.
struct GpuOutputDesc {
    GpuRect desktop;
    uint32_t refreshRate;
    uint32_t index;
};

class GpuOutput : public GpuObject {
public:
    virtual GpuOutputDesc Desc() const = 0;
    // Returns at the output's next vertical blank.
    virtual GpuResult WaitForVBlank() = 0;

protected:
    GpuOutput() = default;
};

// The window's back buffer chain. GetBuffer hands out the back buffer with a new reference;
// ResizeBuffers needs every such reference (and every view of it) released first.
class GpuSwapChain : public GpuDeviceChild {
public:
    GpuResult GetBuffer(GpuTexture2D** backBuffer);
    GpuResult ResizeBuffers(uint32_t width, uint32_t height);
    // Shows the back buffer; syncInterval 0 presents at once, 1 at the next vertical blank.
    virtual GpuResult Present(uint32_t syncInterval) = 0;
    // The window takes its whole output (true) or goes back to a window; GpuResult_NotCurrentlyAvailable
    // when the switch cannot be made now.
    virtual GpuResult SetFullscreenState(bool fullscreen) = 0;
    // The output that holds most of the window, with a new reference; fails when none can be
    // named or its vertical blanks cannot be waited for.
    virtual GpuResult GetContainingOutput(GpuOutput** output) = 0;

protected:
    explicit GpuSwapChain(GpuDevice* device) : GpuDeviceChild(device) {}
    ~GpuSwapChain() override;
    void SetBackBuffer(GpuTexture2D* backBuffer);
    virtual void OnResize(uint32_t width, uint32_t height) = 0;

private:
    GpuTexture2D* backBuffer_ = nullptr;
};

// What is bound to the immediate context. A null state object stands for the default state
// (GpuDefault* below).
struct GpuBindings {
    GpuRenderTargetView* renderTargets[kGpuRenderTargetSlots];
    GpuDepthStencilView* depthStencil;
    GpuBlendState* blend;
    GpuDepthStencilState* depthStencilState;
    uint32_t stencilRef;
    GpuRasterizerState* rasterizer;
    GpuViewport viewport;
    GpuRect scissor;
    GpuSamplerState* samplers[kGpuTextureSlots];
    GpuShaderResourceView* textures[kGpuTextureSlots];
    GpuVertexShader* vertexShader;
    GpuPixelShader* pixelShader;
    GpuBuffer* vertexConstants[kGpuConstantBufferSlots];
    GpuBuffer* pixelConstants[kGpuConstantBufferSlots];
    GpuInputLayout* inputLayout;
    GpuBuffer* vertexBuffer;
    uint32_t vertexStride, vertexOffset;
    GpuBuffer* indexBuffer;
    uint32_t indexOffset;  // bytes
    GpuTopology topology;
};

extern const GpuBlendDesc GpuDefaultBlend;
extern const GpuDepthStencilDesc GpuDefaultDepthStencil;
extern const GpuRasterizerDesc GpuDefaultRasterizer;

// The immediate context. Its references count as references to its device. Calls with
// arguments it cannot honour (a box outside the resource, a mapped buffer, a wrong kind of
// resource) change nothing; those that return a result say so with GpuResult_InvalidArg.
class GpuContext {
public:
    void AddRef();
    void Release();
    GpuDevice* Device() const { return device_; }
    const GpuBindings& Bindings() const { return bindings_; }

    // The back buffer's view binds alone: other views given with it are not bound, because a
    // window's framebuffer cannot share attachments with textures.
    void OMSetRenderTargets(uint32_t count, GpuRenderTargetView* const* views, GpuDepthStencilView* depth);
    void OMSetBlendState(GpuBlendState* state);
    void OMSetDepthStencilState(GpuDepthStencilState* state, uint32_t stencilRef);
    void RSSetState(GpuRasterizerState* state);
    void RSSetViewport(const GpuViewport& viewport);
    void RSSetScissorRect(const GpuRect& rect);
    void PSSetSamplers(uint32_t start, uint32_t count, GpuSamplerState* const* samplers);
    void PSSetShaderResources(uint32_t start, uint32_t count, GpuShaderResourceView* const* views);
    void VSSetShader(GpuVertexShader* shader);
    void PSSetShader(GpuPixelShader* shader);
    void VSSetConstantBuffers(uint32_t start, uint32_t count, GpuBuffer* const* buffers);
    void PSSetConstantBuffers(uint32_t start, uint32_t count, GpuBuffer* const* buffers);
    void IASetInputLayout(GpuInputLayout* layout);
    void IASetVertexBuffer(GpuBuffer* buffer, uint32_t stride, uint32_t offset);
    void IASetPrimitiveTopology(GpuTopology topology);
    // Draws nothing when a shader, the layout, the vertex buffer or a target is missing, the
    // vertex buffer is mapped, or the vertices would run past the buffer's end.
    void Draw(uint32_t vertexCount, uint32_t startVertex);
    void IASetIndexBuffer(GpuBuffer* buffer, uint32_t byteOffset);
    // Draws indices [startIndex, startIndex + indexCount) of the bound index buffer, each added to
    // baseVertex; nothing where Draw would draw nothing, without an index buffer, or when the
    // indices, or the highest index up to the last one drawn, would run past a buffer's end.
    void DrawIndexed(uint32_t indexCount, uint32_t startIndex, uint32_t baseVertex);

    // Dynamic buffers map for writing (discard gives fresh contents, no-overwrite keeps what
    // was written and promises not to touch it); staging textures map for reading.
    GpuResult Map(GpuResource* resource, GpuMap type, GpuMapped* mapped);
    void Unmap(GpuResource* resource);
    // Writes a box (null: the whole level) of a default-usage buffer or texture; rowPitch is
    // in bytes and a multiple of the texel size.
    GpuResult UpdateSubresource(GpuResource* resource, uint32_t level, const GpuBox* box, const void* data,
                                uint32_t rowPitch);
    // Copies a box (null: all) of level 0 of a colour texture to (x, y) of a staging texture.
    // The back buffer is a source too, its rows top first as the window shows them.
    GpuResult CopySubresourceRegion(GpuTexture2D* destination, uint32_t x, uint32_t y, GpuTexture2D* source,
                                    const GpuBox* sourceBox);
    GpuResult ResolveSubresource(GpuTexture2D* destination, GpuTexture2D* multisampled);
    // Clears ignore the write masks and the scissor.
    void ClearRenderTargetView(GpuRenderTargetView* view, const float rgba[4]);
    void ClearDepthStencilView(GpuDepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil);
    // Unbinds everything and returns every state to its default.
    void ClearState();

protected:
    explicit GpuContext(GpuDevice* device);
    virtual ~GpuContext();

    // Back-end work, called after the arguments were checked and the bindings updated.
    virtual void OnSetRenderTargets() = 0;
    virtual void OnSetBlendState() = 0;
    virtual void OnSetDepthStencilState() = 0;
    virtual void OnSetRasterizerState() = 0;
    virtual void OnSetViewport() = 0;
    virtual void OnSetScissorRect() = 0;
    virtual void OnSetSamplers(uint32_t start, uint32_t count) = 0;
    virtual void OnSetShaderResources(uint32_t start, uint32_t count) = 0;
    virtual void OnSetShader(bool pixelStage) = 0;
    virtual void OnSetConstantBuffers(bool pixelStage, uint32_t start, uint32_t count) = 0;
    virtual void OnSetInputLayout() = 0;
    virtual void OnSetVertexBuffer() = 0;
    virtual void OnSetTopology() = 0;
    virtual void OnDraw(uint32_t vertexCount, uint32_t startVertex) = 0;
    virtual void OnSetIndexBuffer() = 0;
    virtual void OnDrawIndexed(uint32_t indexCount, uint32_t startIndex, uint32_t baseVertex) = 0;
    virtual GpuResult OnMap(GpuResource* resource, GpuMap type, GpuMapped* mapped) = 0;
    virtual void OnUnmap(GpuResource* resource) = 0;
    virtual void OnUpdateSubresource(GpuResource* resource, uint32_t level, const GpuBox& box, const void* data,
                                     uint32_t rowPitch) = 0;
    virtual void OnCopySubresourceRegion(GpuTexture2D* destination, uint32_t x, uint32_t y, GpuTexture2D* source,
                                         const GpuBox& box) = 0;
    virtual void OnResolveSubresource(GpuTexture2D* destination, GpuTexture2D* multisampled) = 0;
    virtual void OnClearRenderTargetView(GpuRenderTargetView* view, const float rgba[4]) = 0;
    virtual void OnClearDepthStencilView(GpuDepthStencilView* view, uint32_t clearFlags, float depth,
                                         uint8_t stencil) = 0;
    virtual void OnClearState() = 0;

    const GpuBlendDesc& BlendDesc() const;
    const GpuDepthStencilDesc& DepthStencilDesc() const;
    const GpuRasterizerDesc& RasterizerDesc() const;
    // The bound back buffer, or null when textures (or nothing) are the targets.
    GpuTexture2D* BoundBackBuffer() const;

private:
    friend class GpuDevice;
    bool DrawIsPossible(uint32_t vertexCount, uint32_t startVertex) const;
    bool IndicesFit(uint32_t indexCount, uint32_t startIndex) const;
    void SetConstantBuffers(bool pixelStage, uint32_t start, uint32_t count, GpuBuffer* const* buffers);

    GpuDevice* device_;
    GpuBindings bindings_{};
};

// Creates a device with its immediate context (one reference each) on a driver type; the
// OpenGL factory needs the window whose context it draws with, the recording one none.
using GpuDeviceFactory = GpuResult (*)(SdlGlWindow* window, GpuDriverType type, GpuDevice** device,
                                       GpuContext** context, GpuFeatureLevel* level);

// A hardware device needs a GPU renderer, a warp device a software one.
GpuResult GpuCreateDevice_OpenGL(SdlGlWindow* window, GpuDriverType type, GpuDevice** device, GpuContext** context,
                                 GpuFeatureLevel* level);

// The device. Creation calls check their descriptions the same way on every back end and
// answer a description they cannot honour with GpuResult_InvalidArg and a null object.
class GpuDevice : public GpuObject {
public:
    GpuResult CreateBuffer(const GpuBufferDesc& desc, GpuBuffer** buffer);
    GpuResult CreateTexture2D(const GpuTexture2DDesc& desc, GpuTexture2D** texture);
    GpuResult CreateShaderResourceView(GpuTexture2D* texture, GpuShaderResourceView** view);
    GpuResult CreateRenderTargetView(GpuTexture2D* texture, GpuRenderTargetView** view);
    GpuResult CreateDepthStencilView(GpuTexture2D* texture, GpuDepthStencilView** view);
    GpuResult CreateBlendState(const GpuBlendDesc& desc, GpuBlendState** state);
    GpuResult CreateDepthStencilState(const GpuDepthStencilDesc& desc, GpuDepthStencilState** state);
    GpuResult CreateRasterizerState(const GpuRasterizerDesc& desc, GpuRasterizerState** state);
    GpuResult CreateSamplerState(const GpuSamplerDesc& desc, GpuSamplerState** state);
    // Shader code is GLSL 3.30 core source text. The vertex inputs are named by semantic and
    // index (POSITION0, COLOR0, TEXCOORD1; case does not matter, a missing index is 0); the
    // layout must give every input the shader uses, or creation fails.
    GpuResult CreateInputLayout(const GpuInputElementDesc* elements, uint32_t count, const void* vertexShaderCode,
                                size_t codeLength, GpuInputLayout** layout);
    // Constant buffers are std140 uniform blocks whose names end in _vs<slot> or _ps<slot>;
    // textures are sampler2D uniforms whose names end in _s<slot> and sample with the sampler
    // state of that slot. A shader pair that breaks these names draws nothing.
    GpuResult CreateVertexShader(const void* code, size_t length, GpuVertexShader** shader);
    GpuResult CreatePixelShader(const void* code, size_t length, GpuPixelShader** shader);
    // Links a pair as its first draw would: Ok when it can draw, else InvalidArg with the
    // linker's reason in LastShaderLog.
    GpuResult LinkShaders(GpuVertexShader* vertexShader, GpuPixelShader* pixelShader);
    // Why the last shader creation or link failed ("" when the back end cannot tell).
    const char* LastShaderLog() const { return shaderLog_; }
    GpuResult CreateSwapChain(uint32_t width, uint32_t height, GpuSwapChain** swapChain);
    // Quality levels of a format at a sample count: above 0 when the count is supported.
    uint32_t CheckMultisampleQualityLevels(GpuFormat format, uint32_t sampleCount);
    // Ok while the device works, else why it stopped.
    virtual GpuResult GetDeviceRemovedReason() = 0;
    // Output `index` of the device's adapter (new reference); GpuResult_NotFound past the last.
    virtual GpuResult EnumOutputs(uint32_t index, GpuOutput** output) = 0;
    // The rate at which the desktop is composed, as a fraction in Hz; fails when unknown.
    virtual GpuResult GetCompositionRate(uint32_t* numerator, uint32_t* denominator) = 0;
    GpuFeatureLevel FeatureLevel() const { return featureLevel_; }
    const char* AdapterDescription() const { return adapterDescription_; }
    GpuContext* ImmediateContext() const { return context_; }

protected:
    GpuDevice(GpuFeatureLevel level, const char* adapterDescription);
    ~GpuDevice() override;
    void LastReferenceReleased() override;
    void SetImmediateContext(GpuContext* context) { context_ = context; }

    // Back-end work, called with checked arguments.
    virtual GpuResult MakeBuffer(const GpuBufferDesc& desc, GpuBuffer** buffer) = 0;
    virtual GpuResult MakeTexture2D(const GpuTexture2DDesc& desc, GpuTexture2D** texture) = 0;
    virtual GpuResult MakeSamplerState(const GpuSamplerDesc& desc, GpuSamplerState** state) = 0;
    virtual GpuResult CheckInputLayout(const GpuInputElementDesc* elements, uint32_t count, const void* code,
                                       size_t length) = 0;
    virtual GpuResult MakeVertexShader(const char* source, size_t length, GpuVertexShader** shader) = 0;
    virtual GpuResult MakePixelShader(const char* source, size_t length, GpuPixelShader** shader) = 0;
    virtual GpuResult CheckShaderPair(GpuVertexShader*, GpuPixelShader*) { return GpuResult_Ok; }
    // Where a back end writes why a shader failed; kShaderLogSize bytes, kept terminated.
    static constexpr size_t kShaderLogSize = 4096;
    char* ShaderLog() { return shaderLog_; }
    virtual GpuResult MakeSwapChain(uint32_t width, uint32_t height, GpuSwapChain** swapChain) = 0;
    virtual uint32_t SupportedSampleCounts(GpuFormat format) = 0;  // bit n: n samples
    // Lets a back end refuse every creation (a removed device does).
    virtual GpuResult CreationStatus() { return GpuResult_Ok; }
    // Told about each object made and destroyed, for logging.
    virtual void OnCreated(GpuDeviceChild*, const char* /*call*/) {}
    virtual void OnDestroyed(GpuDeviceChild*) {}

private:
    friend class GpuDeviceChild;
    void ChildDestroyed();
    GpuResult Admit(bool descriptionIsValid);
    template <typename T>
    GpuResult Finish(GpuResult result, T* object, T** out, const char* what);

    GpuContext* context_ = nullptr;
    GpuFeatureLevel featureLevel_;
    char adapterDescription_[128];
    uint32_t children_ = 0;
    uint32_t nextSerial_ = 1;
    char shaderLog_[kShaderLogSize] = {};
};

// The largest texture side the feature level allows.
uint32_t GpuFeatureLevel_MaxTextureSize(GpuFeatureLevel level);
