#version 330 core
// utimer counts the steps since the hit: the sprite turns white for the first 8 steps, shows
// itself for the next 8, and so on while the flash lasts.
layout(std140) uniform HitFlash_ps0 { float utimer; };
uniform sampler2D vl_BaseTexture_s0;
in vec2 uv;
in vec4 colour;
out vec4 result;
void main()
{
    vec4 texel = texture(vl_BaseTexture_s0, uv) * colour;
    float white = mod(floor(utimer / 8.0), 2.0) < 1.0 ? 1.0 : 0.0;
    result = vec4(mix(texel.rgb, vec3(1.0), white), texel.a);
}
