#version 330 core
layout(std140) uniform Matrices_vs0 { mat4 vl_Matrices[5]; };
in vec2 TEXCOORD0;
in vec4 COLOR0;
in vec3 POSITION0;
out vec2 uv;
out vec4 colour;
void main()
{
    gl_Position = vl_Matrices[4] * vec4(POSITION0, 1.0);
    uv = TEXCOORD0;
    colour = COLOR0;
}
