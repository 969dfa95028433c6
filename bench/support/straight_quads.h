// The floor under the bare device loop: the same quads drawn the way a program with no device
// layer draws them, in OpenGL 3.3 on a context of its own on the benchmark's window. One dynamic
// vertex buffer written through a map that invalidates it, one static 16-bit index buffer (one
// indexed draw per 16,384 quads), the simplest texture-times-colour shader, the filter set on the
// texture itself, and the bare loop's blending. Straight into the window's framebuffer, or, as the
// runner's frame goes, into a texture of the window's size that one unblended full-window quad
// then copies into the window before the swap.
// The window's framebuffer has its first row at the bottom, so the quads' top edges get the
// larger y; the texture is drawn the same way up and copied with its first row at the bottom.
// Own context, own objects: nothing of the device layer's state changes, and a frame of this loop
// between two of the runner's needs no state put back.
#pragma once

#include "platform/window/sdl_gl_window.h"
#include "platform/window/sdl_gl_window_sdl.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

enum class StraightTarget { Window, CopiedTexture };

class StraightQuads {
public:
    // Room for `quads` quads of a width x height image (RGBA bytes) on the window, whose client
    // area is targetWidth x targetHeight. Leaves the window's own context current.
    StraightQuads(SdlGlWindow* window, int64_t quads, int32_t width, int32_t height, const std::vector<uint8_t>& rgba,
        bool interpolate, int32_t targetWidth, int32_t targetHeight, StraightTarget target = StraightTarget::Window)
        : window_(window), sdlWindow_(SdlGlWindow_SdlWindow(window)), width_(width), height_(height),
          targetWidth_(targetWidth), targetHeight_(targetHeight), bytes_(GLsizeiptr(quads * 4 * sizeof(Vertex)))
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        context_ = SDL_GL_CreateContext(sdlWindow_);
        if (context_ == nullptr) {
            SdlGlWindow_MakeCurrent(window_);
            return;
        }
        SDL_GL_SetSwapInterval(0);
        program_ = LinkedProgram();
        if (target == StraightTarget::CopiedTexture) MakeCopiedTarget();
        vertexArray_ = VertexArray(&vertices_, bytes_, nullptr);
        std::vector<uint16_t> indices;
        for (uint32_t quad = 0; quad < IndexedQuads; ++quad) {
            const uint16_t first = uint16_t(quad * 4);
            indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 2), uint16_t(first + 3), first});
        }
        glGenBuffers(1, &indices_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        texture_ = Texture(width, height, rgba.data(), interpolate ? GL_LINEAR : GL_NEAREST);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glViewport(0, 0, targetWidth, targetHeight);
        glClearColor(0, 0, 0, 1);
        SdlGlWindow_MakeCurrent(window_);
    }

    ~StraightQuads()
    {
        if (context_ == nullptr) return;
        SDL_GL_MakeCurrent(sdlWindow_, context_);
        glDeleteFramebuffers(1, &framebuffer_);
        for (GLuint texture : {texture_, targetTexture_}) glDeleteTextures(1, &texture);
        for (GLuint buffer : {indices_, vertices_, copyVertices_}) glDeleteBuffers(1, &buffer);
        for (GLuint array : {vertexArray_, copyArray_}) glDeleteVertexArrays(1, &array);
        glDeleteProgram(program_);
        SDL_GL_DeleteContext(context_);
        SdlGlWindow_MakeCurrent(window_);
    }

    StraightQuads(const StraightQuads&) = delete;
    StraightQuads& operator=(const StraightQuads&) = delete;

    bool Ready() const { return program_ != 0; }

    // Makes this loop's context current for the scope, and the window's own one again after it.
    class Current {
    public:
        explicit Current(const StraightQuads& quads) : quads_(quads) { SDL_GL_MakeCurrent(quads_.sdlWindow_, quads_.context_); }
        ~Current() { SdlGlWindow_MakeCurrent(quads_.window_); }
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;

    private:
        const StraightQuads& quads_;
    };

    // A whole frame inside a Current: clear, one quad with its top-left corner at each item's x and
    // y, the copy into the window when drawing into the texture, and the swap; with `wait`, a
    // one-pixel read-back before the swap waits for the drawing (as the other loops' timed frames
    // wait for theirs).
    template <typename Items>
    void Frame(const Items& items, bool wait) const
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glClear(GL_COLOR_BUFFER_BIT);
        auto* out = static_cast<Vertex*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes_, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
        if (out == nullptr) return;
        const float sx = 2.0f / float(targetWidth_), sy = -2.0f / float(targetHeight_);
        for (const auto& item : items) {
            const float l = item.x * sx - 1, t = item.y * sy + 1, r = (item.x + float(width_)) * sx - 1,
                        b = (item.y + float(height_)) * sy + 1;
            *out++ = {l, t, 0, 0, ~0u}, *out++ = {r, t, 1, 0, ~0u}, *out++ = {r, b, 1, 1, ~0u}, *out++ = {l, b, 0, 1, ~0u};
        }
        glUnmapBuffer(GL_ARRAY_BUFFER);
        for (uint32_t first = 0; first < items.size(); first += IndexedQuads)
            glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(std::min(uint32_t(items.size()) - first, IndexedQuads) * 6),
                GL_UNSIGNED_SHORT, nullptr, GLint(first * 4));
        if (framebuffer_ != 0) CopyIntoWindow();
        if (wait) {
            uint32_t pixel = 0;
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
        }
        SDL_GL_SwapWindow(sdlWindow_);
    }

    // The red channel of the window's pixel (x, y), counted from the top-left, in a frame drawn.
    uint8_t RedAt(int32_t x, int32_t y) const
    {
        uint8_t rgba[4] = {};
        glReadPixels(x, targetHeight_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return rgba[0];
    }

private:
    static constexpr char VertexShader[] = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 tint;
out vec2 uv;
out vec4 colour;
void main() { gl_Position = vec4(position, 0.0, 1.0); uv = texcoord; colour = tint; }
)";

    static constexpr char FragmentShader[] = R"(#version 330 core
uniform sampler2D image;
in vec2 uv;
in vec4 colour;
out vec4 target;
void main() { target = texture(image, uv) * colour; }
)";

    static constexpr uint32_t IndexedQuads = 16384;

    struct Vertex {
        float x, y, u, v;
        uint32_t colour;
    };

    static GLuint CompiledShader(GLenum stage, const char* source)
    {
        const GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint compiled = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled == GL_TRUE) return shader;
        glDeleteShader(shader);
        return 0;
    }

    // The program in use, or 0 when it does not build.
    static GLuint LinkedProgram()
    {
        const GLuint vertex = CompiledShader(GL_VERTEX_SHADER, VertexShader);
        const GLuint fragment = CompiledShader(GL_FRAGMENT_SHADER, FragmentShader);
        GLuint program = 0;
        if (vertex != 0 && fragment != 0) {
            program = glCreateProgram();
            glAttachShader(program, vertex);
            glAttachShader(program, fragment);
            glLinkProgram(program);
            GLint linked = GL_FALSE;
            glGetProgramiv(program, GL_LINK_STATUS, &linked);
            if (linked != GL_TRUE) glDeleteProgram(program), program = 0;
        }
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        if (program != 0) glUseProgram(program);
        return program;
    }

    // A vertex array over a new buffer of `bytes` (with `data`, a static one) in the Vertex layout,
    // bound with it.
    static GLuint VertexArray(GLuint* buffer, GLsizeiptr bytes, const void* data)
    {
        GLuint array = 0;
        glGenVertexArrays(1, &array);
        glBindVertexArray(array);
        glGenBuffers(1, buffer);
        glBindBuffer(GL_ARRAY_BUFFER, *buffer);
        glBufferData(GL_ARRAY_BUFFER, bytes, data, data != nullptr ? GL_STATIC_DRAW : GL_STREAM_DRAW);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(8));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(16));
        for (GLuint input = 0; input < 3; ++input) glEnableVertexAttribArray(input);
        return array;
    }

    // A width x height RGBA texture (`rgba`, or undefined when null) with the filter, clamped, bound.
    static GLuint Texture(int32_t width, int32_t height, const void* rgba, GLint filter)
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return texture;
    }

    // The texture the frame is drawn into, its framebuffer, and the full-window quad that copies
    // it point for point (point sampling, white corners, its first row at the window's bottom).
    void MakeCopiedTarget()
    {
        targetTexture_ = Texture(targetWidth_, targetHeight_, nullptr, GL_NEAREST);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetTexture_, 0);
        const Vertex quad[4] = {{-1, -1, 0, 0, ~0u}, {1, -1, 1, 0, ~0u}, {-1, 1, 0, 1, ~0u}, {1, 1, 1, 1, ~0u}};
        copyArray_ = VertexArray(&copyVertices_, sizeof quad, quad);
    }

    // Unblended, as a copy; the frame's own bindings come back after it.
    void CopyIntoWindow() const
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_BLEND);
        glBindVertexArray(copyArray_);
        glBindTexture(GL_TEXTURE_2D, targetTexture_);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glBindVertexArray(vertexArray_);
        glBindBuffer(GL_ARRAY_BUFFER, vertices_);
        glEnable(GL_BLEND);
    }

    SdlGlWindow* window_;
    SDL_Window* sdlWindow_;
    SDL_GLContext context_ = nullptr;
    int32_t width_, height_, targetWidth_, targetHeight_;
    GLsizeiptr bytes_;
    GLuint program_ = 0, vertexArray_ = 0, vertices_ = 0, indices_ = 0, texture_ = 0;
    // Drawing into the copied texture only; framebuffer_ 0 draws straight into the window.
    GLuint framebuffer_ = 0, targetTexture_ = 0, copyArray_ = 0, copyVertices_ = 0;
};
