// The shader that draws the distance-field glyphs of fonts read from font files: found by name
// among the game's shaders once the chunks are read, and set around each line such a font draws
// unless a script's own shader is set. Main thread only.
#pragma once

// Remembers the game's "__kw_sdf_shader", or that it has none.
void Font_FindSdfShader();
// Sets the shader and linear filtering on its texture stage, keeping the stage's filters.
void Font_BeginSdf();
// Puts back no shader and the kept filters.
void Font_EndSdf();
