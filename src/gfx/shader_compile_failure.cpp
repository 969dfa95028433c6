/*
 * Defines the single shared LastShaderCompileFailure record.
 */
#include "gfx/shader_compile_failure.h"

ShaderCompileFailure LastShaderCompileFailure;
