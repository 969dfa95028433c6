// The OpenGL immediate context: state and bindings are applied as they are set; shaders are
// linked in pairs and the vertex inputs specified when a draw needs them.
#include "platform/gpu/gpu_device_gl.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

GLenum BlendFactor(GpuBlend blend)
{
    switch (blend) {
    case GpuBlend_Zero: return GL_ZERO;
    case GpuBlend_One: return GL_ONE;
    case GpuBlend_SrcColor: return GL_SRC_COLOR;
    case GpuBlend_InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case GpuBlend_SrcAlpha: return GL_SRC_ALPHA;
    case GpuBlend_InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case GpuBlend_DestAlpha: return GL_DST_ALPHA;
    case GpuBlend_InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case GpuBlend_DestColor: return GL_DST_COLOR;
    case GpuBlend_InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case GpuBlend_SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case GpuBlend_BlendFactor: return GL_CONSTANT_COLOR;
    case GpuBlend_InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    return GL_ZERO;
}

GLenum Comparison(GpuComparison comparison)
{
    // Indexed by the distance from GpuComparison_Never, so the entries must keep the enum's order
    // and the argument must be one of its eight values.
    static const GLenum functions[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                       GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return functions[comparison - GpuComparison_Never];
}

// The saturating operations are GL's plain increment and decrement; the wrapping ones are
// GL's wrapping ones.
GLenum StencilOp(GpuStencilOp op)
{
    static const GLenum ops[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return ops[op - GpuStencilOp_Keep];
}

GLenum Primitive(GpuTopology topology)
{
    switch (topology) {
    case GpuTopology_PointList: return GL_POINTS;
    case GpuTopology_LineList: return GL_LINES;
    case GpuTopology_LineStrip: return GL_LINE_STRIP;
    case GpuTopology_TriangleStrip: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLES;
    }
}

// Describes how an element's bytes reach the shader. Normalized bytes are scaled to 0..1, so 51
// arrives as 0.2; integer ones stay whole numbers and take the glVertexAttribIPointer path in
// SpecifyVertexInputs.
struct GlVertexFormat {
    GLint components;
    GLenum type;
    bool normalized, integer;
};

GlVertexFormat VertexFormat(GpuFormat format)
{
    switch (format) {
    case GpuFormat_R32_Float: return {1, GL_FLOAT, false, false};
    case GpuFormat_R32G32_Float: return {2, GL_FLOAT, false, false};
    case GpuFormat_R32G32B32_Float: return {3, GL_FLOAT, false, false};
    case GpuFormat_R8G8B8A8_UNorm: return {4, GL_UNSIGNED_BYTE, true, false};
    case GpuFormat_R8G8B8A8_UInt: return {4, GL_UNSIGNED_BYTE, false, true};
    default: return {4, GL_FLOAT, false, false};
    }
}

// Works on whichever framebuffer is bound to target. A null texture, or one with neither GL name
// such as the back buffer, attaches texture 0, which detaches whatever was there. Callers
// therefore handle the back buffer themselves.
void Attach(GLenum target, GLenum attachment, GpuTexture2D* texture)
{
    auto* gl = static_cast<GlTexture*>(texture);
    if (gl && gl->renderbuffer)
        glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, gl->renderbuffer);
    else
        glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, gl ? gl->texture : 0, 0);
}

void SetEnabled(GLenum capability, bool enabled)
{
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

}  // namespace

GlContext::GlContext(GpuDevice* device) : GpuContext(device)
{
    glGenVertexArrays(1, &vertexArray_);
    // This one vertex array stays bound for the context's life. It has to be bound before
    // OnClearState, which records the index buffer in it.
    glBindVertexArray(vertexArray_);
    glGenFramebuffers(1, &targetFramebuffer_);
    glGenFramebuffers(1, &scratchRead_);
    glGenFramebuffers(1, &scratchDraw_);
    // By default GL expects rows to start at multiples of 4 bytes. Three R16F texels take 6 bytes,
    // and GL would look for the next tightly packed row at byte 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBlendColor(0, 0, 0, 0);
    glBlendEquation(GL_FUNC_ADD);
    // Triangles on multisampled targets stay multisampled whatever the rasterizer state says.
    glEnable(GL_MULTISAMPLE);
    // Brings GL in line with the base class's initial bindings. It binds targetFramebuffer_, so
    // the framebuffers must have been generated.
    OnClearState();
}

GlContext::~GlContext()
{
    for (const auto& program : programs_) glDeleteProgram(program->name);
    glDeleteFramebuffers(1, &targetFramebuffer_);
    glDeleteFramebuffers(1, &scratchRead_);
    glDeleteFramebuffers(1, &scratchDraw_);
    glDeleteVertexArrays(1, &vertexArray_);
}

// current_ points into programs_, so it is cleared before the entry is destroyed;
// ProgramForBoundShaders would otherwise read freed memory. The GL programs are deleted in a pass
// of their own, because remove_if overwrites the entries it drops.
void GlContext::ForgetShader(GLuint name)
{
    auto uses = [name](const std::unique_ptr<GlProgram>& p) {
        return p->vertexShader == name || p->pixelShader == name;
    };
    for (const auto& program : programs_) {
        if (!uses(program)) continue;
        if (program.get() == current_) current_ = nullptr;
        glDeleteProgram(program->name);
    }
    programs_.erase(std::remove_if(programs_.begin(), programs_.end(), uses), programs_.end());
}

// ---- Targets ----

// Sets every attachment of the framebuffer bound to target: the bound views, or nothing.
void GlContext::DetachAll(GLenum target)
{
    for (uint32_t slot = 0; slot < kGpuRenderTargetSlots; ++slot) Attach(target, GL_COLOR_ATTACHMENT0 + slot, nullptr);
    Attach(target, GL_DEPTH_STENCIL_ATTACHMENT, nullptr);
}

// Clears and resolves bind another draw framebuffer and end with this call, so that the next draw
// reaches the bound targets again.
void GlContext::BindTargetFramebuffer()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, BoundBackBuffer() ? 0 : targetFramebuffer_);
}

void GlContext::OnSetRenderTargets()
{
    const GpuBindings& b = Bindings();
    // Old views are detached even when the back buffer comes next. GL detaches a deleted texture
    // only from the bound framebuffers, so one left attached here would keep its storage alive.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targetFramebuffer_);
    DetachAll(GL_DRAW_FRAMEBUFFER);
    if (BoundBackBuffer()) {
        // The window's framebuffer has its first row at the bottom.
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    } else {
        GLenum drawBuffers[kGpuRenderTargetSlots];
        for (uint32_t slot = 0; slot < kGpuRenderTargetSlots; ++slot) {
            GpuRenderTargetView* view = b.renderTargets[slot];
            // An empty slot keeps its place as GL_NONE, so shader output n still goes to
            // attachment n when a lower slot is empty.
            drawBuffers[slot] = view ? GL_COLOR_ATTACHMENT0 + slot : GL_NONE;
            if (view) Attach(GL_DRAW_FRAMEBUFFER, drawBuffers[slot], view->Texture());
        }
        if (b.depthStencil) Attach(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, b.depthStencil->Texture());
        glDrawBuffers(kGpuRenderTargetSlots, drawBuffers);
        // GL_ZERO_TO_ONE makes clip depth run from 0 to w instead of GL's default of -w to w.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    }
    BindTargetFramebuffer();
    // Both flip their y by the window's height when the back buffer is bound, so a change of
    // target means computing them again.
    OnSetViewport();
    OnSetScissorRect();
}

// ---- State ----

void GlContext::ApplyMasksAndScissor()
{
    // Bits 0 to 3 are red, green, blue and alpha, so a mask of 7 writes colour and keeps alpha.
    // Clears and resolves override parts of this state and call this method to restore it.
    uint8_t mask = BlendDesc().writeMask;
    glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
    glDepthMask(DepthStencilDesc().depthWrite ? GL_TRUE : GL_FALSE);
    glStencilMask(DepthStencilDesc().stencilWriteMask);
    SetEnabled(GL_SCISSOR_TEST, RasterizerDesc().scissorEnable);
}

void GlContext::OnSetBlendState()
{
    const GpuBlendDesc& desc = BlendDesc();
    SetEnabled(GL_BLEND, desc.blendEnable);
    glBlendFuncSeparate(BlendFactor(desc.srcBlend), BlendFactor(desc.destBlend), BlendFactor(desc.srcBlendAlpha),
                        BlendFactor(desc.destBlendAlpha));
    ApplyMasksAndScissor();
}

void GlContext::OnSetDepthStencilState()
{
    const GpuDepthStencilDesc& desc = DepthStencilDesc();
    SetEnabled(GL_DEPTH_TEST, desc.depthEnable);
    glDepthFunc(Comparison(desc.depthFunc));
    SetEnabled(GL_STENCIL_TEST, desc.stencilEnable);
    // The reference value comes from the bindings rather than the state object, so a change of it
    // alone also has to come through here. The settings apply to front and back faces alike.
    glStencilFunc(Comparison(desc.stencil.func), GLint(Bindings().stencilRef), desc.stencilReadMask);
    glStencilOp(StencilOp(desc.stencil.fail), StencilOp(desc.stencil.depthFail), StencilOp(desc.stencil.pass));
    ApplyMasksAndScissor();
}

void GlContext::OnSetRasterizerState()
{
    const GpuRasterizerDesc& desc = RasterizerDesc();
    glPolygonMode(GL_FRONT_AND_BACK, desc.fill == GpuFill_Wireframe ? GL_LINE : GL_FILL);
    SetEnabled(GL_CULL_FACE, desc.cull != GpuCull_None);
    glCullFace(desc.cull == GpuCull_Front ? GL_FRONT : GL_BACK);
    // Facing is decided in clip space under either clip origin, so the window needs no swap.
    glFrontFace(desc.frontCounterClockwise ? GL_CCW : GL_CW);
    // Inverted because GL either clips depth or clamps it: with depth clipping off, geometry
    // beyond the near and far planes is kept and its depth clamped.
    SetEnabled(GL_DEPTH_CLAMP, !desc.depthClipEnable);
    ApplyMasksAndScissor();
}

void GlContext::OnSetViewport()
{
    const GpuViewport& v = Bindings().viewport;
    GLint x = GLint(std::lround(v.x)), y = GLint(std::lround(v.y));
    // Negative sizes become 0, because glViewport refuses them with an error.
    GLint width = std::max(GLint(std::lround(v.width)), 0), height = std::max(GLint(std::lround(v.height)), 0);
    // GL wants the lower edge counted from the bottom: in a window 720 high, y 20 and height 100
    // give 720 - 20 - 100 = 600.
    if (GpuTexture2D* window = BoundBackBuffer()) y = GLint(window->Desc().height) - y - height;
    glViewport(x, y, width, height);
}

void GlContext::OnSetScissorRect()
{
    const GpuRect& r = Bindings().scissor;
    GLint width = std::max(r.right - r.left, 0), height = std::max(r.bottom - r.top, 0);
    GLint y = r.top;
    // The bottom edge becomes the origin: in a window 720 high, a rectangle from row 20 to row 120
    // starts at 720 - 120 = 600.
    if (GpuTexture2D* window = BoundBackBuffer()) y = GLint(window->Desc().height) - r.bottom;
    glScissor(r.left, y, width, height);
}

void GlContext::OnSetSamplers(uint32_t start, uint32_t count)
{
    for (uint32_t slot = start; slot < start + count; ++slot) {
        auto* sampler = static_cast<GlSampler*>(Bindings().samplers[slot]);
        // Sampler 0 hands the unit back to the texture's own parameters, which MakeTexture2D set.
        glBindSampler(slot, sampler ? sampler->name : 0);
    }
}

void GlContext::OnSetShaderResources(uint32_t start, uint32_t count)
{
    for (uint32_t slot = start; slot < start + count; ++slot) {
        GpuShaderResourceView* view = Bindings().textures[slot];
        glActiveTexture(GL_TEXTURE0 + slot);
        // The last unit touched stays active, so uploads must select the scratch unit before they
        // bind.
        glBindTexture(GL_TEXTURE_2D, view ? static_cast<GlTexture*>(view->Texture())->texture : 0);
    }
}

void GlContext::OnSetConstantBuffers(bool pixelStage, uint32_t start, uint32_t count)
{
    GpuBuffer* const* buffers = pixelStage ? Bindings().pixelConstants : Bindings().vertexConstants;
    for (uint32_t slot = start; slot < start + count; ++slot) {
        auto* buffer = static_cast<GlBuffer*>(buffers[slot]);
        // Giving the stages separate binding ranges lets both use the same slot number with
        // different buffers. ConstantBuffersCover undoes the mapping.
        glBindBufferBase(GL_UNIFORM_BUFFER, GlConstantBinding(pixelStage, slot), buffer ? buffer->name : 0);
    }
}

// Sends the bindings and state to GL afresh. It attaches no views and picks the clip origin of
// textures, so the bindings must already hold no render targets.
void GlContext::OnClearState()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targetFramebuffer_);
    DetachAll(GL_DRAW_FRAMEBUFFER);
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    OnSetBlendState();
    OnSetDepthStencilState();
    OnSetRasterizerState();
    OnSetViewport();
    OnSetScissorRect();
    OnSetSamplers(0, kGpuTextureSlots);
    OnSetShaderResources(0, kGpuTextureSlots);
    OnSetConstantBuffers(false, 0, kGpuConstantBufferSlots);
    OnSetConstantBuffers(true, 0, kGpuConstantBufferSlots);
    OnSetIndexBuffer();
    inputsDirty_ = true;
}

// ---- Draw ----

const GlProgram* GlContext::ProgramForBoundShaders()
{
    // Both shaders must be bound by the time of a draw.
    GLuint vertexShader = static_cast<GlVertexShader*>(Bindings().vertexShader)->name;
    GLuint pixelShader = static_cast<GlPixelShader*>(Bindings().pixelShader)->name;
    if (current_ && current_->vertexShader == vertexShader && current_->pixelShader == pixelShader) return current_;
    const GlProgram* found = LinkedProgram(vertexShader, pixelShader);
    // A failed pair has no program to use, so GL keeps the previous one. current_ still records
    // the failed pair, and ReadyToDraw refuses the draw because its name is 0.
    if (found->name) glUseProgram(found->name);
    current_ = found;
    // Attribute locations belong to a program, so another program needs its inputs specified
    // again.
    inputsDirty_ = true;
    return found;
}

const GlProgram* GlContext::LinkedProgram(GLuint vertexShader, GLuint pixelShader)
{
    // The entries are held by pointer, so the returned address survives growth of the vector and
    // stays valid until ForgetShader drops the program.
    for (const auto& program : programs_)
        if (program->vertexShader == vertexShader && program->pixelShader == pixelShader) return program.get();
    programs_.push_back(GlProgram_Link(vertexShader, pixelShader));
    return programs_.back().get();
}

// A block reading past its buffer, or with none, would read memory GL does not promise.
bool GlContext::ConstantBuffersCover(const GlProgram& program) const
{
    for (size_t i = 0; i < program.blockBindings.size(); ++i) {
        GLuint binding = program.blockBindings[i];
        // Undoes GlConstantBinding: binding kGpuConstantBufferSlots + 2 is past the vertex stage's
        // range, so it means the pixel stage's slot 2.
        bool pixelStage = binding >= kGpuConstantBufferSlots;
        GpuBuffer* const* slots = pixelStage ? Bindings().pixelConstants : Bindings().vertexConstants;
        GpuBuffer* buffer = slots[binding % kGpuConstantBufferSlots];
        if (!buffer || buffer->Desc().byteWidth < uint32_t(program.blockSizes[i])) return false;
    }
    return true;
}

bool GlContext::SpecifyVertexInputs(const GlProgram& program)
{
    const GpuBindings& b = Bindings();
    // Must come before the pointer calls, which capture the buffer bound to GL_ARRAY_BUFFER at
    // that moment.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GlBuffer*>(b.vertexBuffer)->name);
    uint32_t enabled = 0;
    for (const GlInput& input : program.inputs) {
        const GpuInputElementDesc* element = nullptr;
        for (uint32_t i = 0; i < b.inputLayout->ElementCount() && !element; ++i) {
            const GpuInputElementDesc& candidate = b.inputLayout->Element(i);
            if (candidate.semanticIndex == input.index && strcasecmp(candidate.semanticName, input.semantic) == 0)
                element = &candidate;
        }
        // A location must fit the 32-bit masks. No array has been enabled or disabled yet, so
        // enabledInputs_ still matches GL after this return, and inputsDirty_ stays set so that
        // the next draw tries again.
        if (!element || input.location < 0 || input.location >= 32) return false;
        GlVertexFormat format = VertexFormat(element->format);
        // With a buffer bound, GL takes the pointer as a byte offset: a vertex offset of 256 and
        // an element offset of 12 give 268.
        const void* offset = reinterpret_cast<const void*>(uintptr_t(b.vertexOffset) + element->offset);
        GLuint location = GLuint(input.location);
        if (format.integer)
            glVertexAttribIPointer(location, format.components, format.type, GLsizei(b.vertexStride), offset);
        else
            glVertexAttribPointer(location, format.components, format.type, format.normalized, GLsizei(b.vertexStride),
                                  offset);
        enabled |= 1u << location;
    }
    // Changes just the arrays that differ. Going from 0b011 to 0b101 enables location 2, disables
    // 1 and leaves 0 alone. An array left enabled would go on fetching through an outdated
    // pointer.
    for (GLuint location = 0; location < 32; ++location) {
        uint32_t bit = 1u << location;
        if ((enabled & bit) && !(enabledInputs_ & bit)) glEnableVertexAttribArray(location);
        if (!(enabled & bit) && (enabledInputs_ & bit)) glDisableVertexAttribArray(location);
    }
    enabledInputs_ = enabled;
    return true;
}

// The program is looked up first because that may set inputsDirty_. Constant buffers are checked
// at every draw, since binding one sets no flag. When this returns false the draw is dropped and
// no error is reported.
bool GlContext::ReadyToDraw()
{
    const GlProgram* program = ProgramForBoundShaders();
    if (!program->name || !ConstantBuffersCover(*program)) return false;
    if (inputsDirty_) {
        if (!SpecifyVertexInputs(*program)) return false;
        inputsDirty_ = false;
    }
    return true;
}

void GlContext::OnDraw(uint32_t vertexCount, uint32_t startVertex)
{
    if (ReadyToDraw()) glDrawArrays(Primitive(Bindings().topology), GLint(startVertex), GLsizei(vertexCount));
}

// The index buffer is part of the vertex array's state, which the context never changes.
void GlContext::OnSetIndexBuffer()
{
    auto* buffer = static_cast<GlBuffer*>(Bindings().indexBuffer);
    // Buffer creation, mapping and updates bind GL_COPY_WRITE_BUFFER instead, which leaves this
    // binding alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer ? buffer->name : 0);
}

void GlContext::OnDrawIndexed(uint32_t indexCount, uint32_t startIndex, uint32_t baseVertex)
{
    if (!ReadyToDraw()) return;
    // Indices are 16-bit, hence the 2: an index offset of 100 and a start index of 6 begin at byte
    // 112.
    const void* first = reinterpret_cast<const void*>(uintptr_t(Bindings().indexOffset) + uintptr_t(startIndex) * 2);
    glDrawElementsBaseVertex(Primitive(Bindings().topology), GLsizei(indexCount), GL_UNSIGNED_SHORT, first,
                             GLint(baseVertex));
}

// ---- Transfers ----

GpuResult GlContext::OnMap(GpuResource* resource, GpuMap type, GpuMapped* mapped)
{
    if (auto* texture = dynamic_cast<GlTexture*>(resource)) {
        // Staging memory lives on the CPU, so mapping needs no GL call and OnUnmap does nothing
        // for textures. Other textures have no such memory, so the one mapped must be a staging
        // texture.
        mapped->data = texture->staging.get();
        mapped->rowPitch = texture->Desc().width * GpuFormat_BytesPerElement(texture->Desc().format);
        return GpuResult_Ok;
    }
    auto* buffer = static_cast<GlBuffer*>(resource);
    // A discard hands out fresh storage; a no-overwrite append must not wait for draws still
    // reading the earlier part of the buffer.
    GLbitfield access =
        GL_MAP_WRITE_BIT | (type == GpuMap_WriteDiscard ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT);
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
    mapped->data = glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, buffer->Desc().byteWidth, access);
    mapped->rowPitch = buffer->Desc().byteWidth;
    return mapped->data ? GpuResult_Ok : GpuResult_OutOfMemory;
}

void GlContext::OnUnmap(GpuResource* resource)
{
    if (auto* buffer = dynamic_cast<GlBuffer*>(resource)) {
        // Bound again because another buffer may have taken this binding point since OnMap.
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
        glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    }
}

void GlContext::OnUpdateSubresource(GpuResource* resource, uint32_t level, const GpuBox& box, const void* data,
                                    uint32_t rowPitch)
{
    if (auto* buffer = dynamic_cast<GlBuffer*>(resource)) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
        // For a buffer the box's left and right are byte positions: 64 to 128 writes 64 bytes.
        glBufferSubData(GL_COPY_WRITE_BUFFER, box.left, box.right - box.left, data);
        return;
    }
    auto* texture = static_cast<GlTexture*>(resource);
    const GlFormat& format = GlFormat_Of(texture->Desc().format);
    glActiveTexture(kGlScratchTextureUnit);
    glBindTexture(GL_TEXTURE_2D, texture->texture);
    // GL counts the row length in texels: a pitch of 1024 bytes at 4 bytes a texel is 256. The
    // pitch must therefore be a whole number of texels. The 0 set afterwards makes GL use the
    // upload's own width again.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowPitch / GpuFormat_BytesPerElement(texture->Desc().format)));
    glTexSubImage2D(GL_TEXTURE_2D, GLint(level), GLint(box.left), GLint(box.top), GLsizei(box.right - box.left),
                    GLsizei(box.bottom - box.top), format.format, format.type, data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GlContext::OnCopySubresourceRegion(GpuTexture2D* destination, uint32_t x, uint32_t y, GpuTexture2D* source,
                                        const GpuBox& box)
{
    const GpuTexture2DDesc& desc = destination->Desc();
    uint32_t texel = GpuFormat_BytesPerElement(desc.format);
    // The destination must be a staging texture, and the box must fit at (x, y), since nothing is
    // clipped. With width 100 and 4-byte texels, (3, 2) begins at byte (2 * 100 + 3) * 4 = 812.
    uint8_t* target = static_cast<GlTexture*>(destination)->staging.get() + (size_t(y) * desc.width + x) * texel;
    const GlFormat& format = GlFormat_Of(desc.format);
    if (source->IsBackBuffer()) {
        // The window's first row is the bottom one: read a row at a time, top first.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        GLint height = GLint(source->Desc().height);
        // Of 720 rows, row 0 from the top is read at GL row 719, while the write position moves
        // forward one staging row each time.
        for (uint32_t row = box.top; row < box.bottom; ++row)
            glReadPixels(GLint(box.left), height - 1 - GLint(row), GLsizei(box.right - box.left), 1, format.format,
                         format.type, target + size_t(row - box.top) * desc.width * texel);
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scratchRead_);
    Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, source);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Places the rows a full staging width apart even when the box is narrower.
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(desc.width));
    // Framebuffer rows are memory rows, so the copy needs no flip.
    glReadPixels(GLint(box.left), GLint(box.top), GLsizei(box.right - box.left), GLsizei(box.bottom - box.top),
                 format.format, format.type, target);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Detached so that the scratch framebuffer does not hold on to the source after the call.
    Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
}

void GlContext::OnResolveSubresource(GpuTexture2D* destination, GpuTexture2D* multisampled)
{
    // Both blit rectangles use the destination's size, as GL wants equal ones for a multisampled
    // source. The two textures must therefore match in size.
    GLint width = GLint(destination->Desc().width), height = GLint(destination->Desc().height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scratchRead_);
    Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, multisampled);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratchDraw_);
    Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, destination);
    GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &drawBuffer);
    // A resolve copies the whole target, where GL's blit would keep to the scissor box.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
    Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
    ApplyMasksAndScissor();
    BindTargetFramebuffer();
}

// Clears reach the whole view whatever the write masks and the scissor say, so both are lifted
// for the clear and put back after it. glClear rather than glClearBuffer: Mesa ignores the
// latter on a single-buffered window surface.
void GlContext::OnClearRenderTargetView(GpuRenderTargetView* view, const float rgba[4])
{
    GpuTexture2D* texture = view->Texture();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    if (texture->IsBackBuffer()) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        // The view need not be among the bound targets, so it is attached to a scratch framebuffer
        // and targetFramebuffer_ keeps its attachments.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratchDraw_);
        Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture);
        GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &drawBuffer);
        glClear(GL_COLOR_BUFFER_BIT);
        Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
    }
    ApplyMasksAndScissor();
    BindTargetFramebuffer();
}

void GlContext::OnClearDepthStencilView(GpuDepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil)
{
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratchDraw_);
    Attach(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, view->Texture());
    GLenum none = GL_NONE;
    // The draw buffer list is stored in the framebuffer, and a colour clear leaves it naming
    // attachment 0, which is empty here. Each kind of clear therefore sets its own list.
    glDrawBuffers(1, &none);
    glClearDepth(depth);
    glClearStencil(stencil);
    // Depth and stencil share one image, and the flags choose the part to clear: with
    // GpuClear_Depth alone the stencil values survive.
    glClear((clearFlags & GpuClear_Depth ? GL_DEPTH_BUFFER_BIT : 0) |
            (clearFlags & GpuClear_Stencil ? GL_STENCIL_BUFFER_BIT : 0));
    Attach(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, nullptr);
    ApplyMasksAndScissor();
    BindTargetFramebuffer();
}
