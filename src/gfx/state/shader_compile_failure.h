// What the shader compiler leaves for the error report of a failed compilation: which stage
// failed and the shader's name. Main thread only.
#pragma once

struct ShaderCompileFailure {
    bool fragmentStage = false;       // else the vertex stage
    const char* shaderName = nullptr;
    bool reporting = false;  // while set, the error report's header is the shader compilation one
};

extern ShaderCompileFailure LastShaderCompileFailure;
