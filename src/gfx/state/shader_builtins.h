// The shader builtins: selecting the shader scripts draw with, looking up and writing its
// uniforms, and binding textures to its sampler stages, over the shader state of
// gfx/state/shaders.h. Registered among the "Shaders.." modules; main thread only.
#pragma once

// Registers shader_set to texture_get_texel_height.
void Shader_Register();
