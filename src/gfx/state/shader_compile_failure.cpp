/*
 * Holds the single shared failure record, which ShaderErrorReport fills while reporting.
 */
#include "gfx/state/shader_compile_failure.h"

ShaderCompileFailure LastShaderCompileFailure;
