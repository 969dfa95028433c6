// Helpers for tests of the device layer: an owning pointer for its reference-counted objects
// and the little shader pairs the OpenGL tests draw with.
#pragma once

#include "gfx/batch/vertex_builder.h"
#include "platform/gpu/gpu_device.h"

#include <cstring>
#include <utility>

template <typename T>
class GpuPtr {
public:
    GpuPtr() = default;
    GpuPtr(GpuPtr&& other) : object_(std::exchange(other.object_, nullptr)) {}
    GpuPtr& operator=(GpuPtr&&) = delete;
    ~GpuPtr() { Reset(); }

    void Reset()
    {
        if (object_) object_->Release();
        object_ = nullptr;
    }
    // For creation calls: drops what was held and receives the new object.
    T** Out()
    {
        Reset();
        return &object_;
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    operator T*() const { return object_; }

private:
    T* object_ = nullptr;
};

// 20-byte vertex: texture coordinates, then position (the colour vertex is the batch's own).
struct UvVertex {
    float u, v;
    float x, y, z;
};

inline constexpr const char kColourVertexShader[] = R"(#version 330 core
in vec3 POSITION0;
in vec4 COLOR0;
out vec4 colour;
void main() { gl_Position = vec4(POSITION0, 1.0); colour = COLOR0; }
)";

inline constexpr const char kColourPixelShader[] = R"(#version 330 core
in vec4 colour;
out vec4 target;
void main() { target = colour; }
)";

inline constexpr const char kTexturedVertexShader[] = R"(#version 330 core
in vec2 TEXCOORD0;
in vec3 POSITION;
out vec2 uv;
void main() { gl_Position = vec4(POSITION, 1.0); uv = TEXCOORD0; }
)";

inline constexpr const char kTexturedPixelShader[] = R"(#version 330 core
layout(std140) uniform Tint_ps0 { vec4 tint; };
uniform sampler2D image_s0;
in vec2 uv;
out vec4 target;
void main() { target = texture(image_s0, uv) * tint; }
)";

inline constexpr GpuInputElementDesc kColourLayout[] = {
    {"POSITION", 0, GpuFormat_R32G32B32_Float, 0},
    {"COLOR", 0, GpuFormat_R8G8B8A8_UNorm, 12},
};

inline constexpr GpuInputElementDesc kTexturedLayout[] = {
    {"TEXCOORD", 0, GpuFormat_R32G32_Float, 0},
    {"POSITION", 0, GpuFormat_R32G32B32_Float, 8},
};

inline uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
