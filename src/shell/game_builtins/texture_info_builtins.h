// The texture information builtins of the "Graphic.." module: the texture references and UV
// arrays of sprite frames and of texture references, a struct describing a sprite, the used
// fraction of a texture, texture residency and the global texture scale. Main thread only.
#pragma once

void TextureInfoBuiltins_Register();
