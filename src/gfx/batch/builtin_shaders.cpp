/*
 * Builds the GLSL text of six vertex and pixel shader pairs at compile time, by joining string
 * macros with adjacent literals, and hands each pair out from one constant table. Data runs from
 * the vertex inputs through the matrix transform to a colour, a fog amount and, where textured, a
 * uv; the pixel stage then multiplies, tests and fogs, or just multiplies. Lighting happens wholly
 * in the vertex stage, so lit and unlit pairs share their pixel shaders. The stages are joined by
 * the names colour, uv and fog, so renaming one means changing both sides. The macros are
 * undefined once the sources are built, and nothing here changes at run time.
 */
#include "gfx/batch/builtin_shaders.h"

#include "gfx/state/vertex_format.h"

namespace {

// Matrices arrive row-major as the runner keeps them, so GLSL sees their transposes and
// M * p computes the runner's p x M.
#define TRANSFORM_BLOCK                                                \
    "layout(std140) uniform ModelViewProjectionConstantBuffer_vs0 {\n" \
    "    mat4 worldmat;\n"                                             \
    "    mat4 worldviewmat;\n"                                         \
    "    mat4 worldviewprojmat;\n"                                     \
    "};\n"

// Both stages have a material block with a fogenable: GLSL keeps them apart only by instance name.
#define VERTEX_MATERIAL_BLOCK                               \
    "layout(std140) uniform MaterialConstantBuffer_vs1 {\n" \
    "    int lightingenable;\n"                             \
    "    int fogenable;\n"                                  \
    "    float fogstart;\n"                                 \
    "    float rcpfogrange;\n"                              \
    "} vertexMaterial;\n"

// The fog colour is three separate floats so that it keeps its packed place after the int.
#define PIXEL_MATERIAL_BLOCK                                \
    "layout(std140) uniform MaterialConstantBuffer_ps0 {\n" \
    "    int fogenable;\n"                                  \
    "    float fogcol_r, fogcol_g, fogcol_b;\n"             \
    "    int alphatestenable;\n"                            \
    "    float alpharef;\n"                                 \
    "} pixelMaterial;\n"

// Turns view-space depth into a fog amount: with fogstart 100 and rcpfogrange 0.0025, a vertex at
// depth 300 gives 0.5 and one at 900 gives 2.0. The result is deliberately not clamped here,
// because it is interpolated across the primitive; clamping at the vertices would bend the ramp on
// a triangle that crosses the start or end of the fog. Finish clamps it per pixel. The transform
// and vertex material blocks must come before this text.
#define FOG_FACTOR                                                                                \
    "float FogFactor(vec4 p)\n"                                                                   \
    "{\n"                                                                                         \
    "    if (vertexMaterial.fogenable == 0) return 0.0;\n"                                        \
    "    return ((worldviewmat * p).z - vertexMaterial.fogstart) * vertexMaterial.rcpfogrange;\n" \
    "}\n"

// Half a pixel down and right in window space: OpenGL lights a line or point lying on a pixel edge
// in the pixel above or to the left, the runner's coordinates mean the pixel below and to the right.
#define PIXEL_SHIFT_BLOCK                                        \
    "layout(std140) uniform PixelShiftConstantBuffer_vs3 {\n" \
    "    vec2 pixelshift;\n"                                     \
    "};\n"

// The alpha test passes only when alpha is strictly greater than alpharef, so a pixel equal to the
// reference is discarded, and a reference of 0 still drops fully transparent pixels. Fog changes
// rgb only, leaving alpha as it was for blending. Finish reads the input named fog, so a shader
// must declare that, and the pixel material block, before this text.
#define FINISH_PIXEL                                                                                       \
    "vec4 Finish(vec4 c)\n"                                                                                \
    "{\n"                                                                                                  \
    "    if (pixelMaterial.alphatestenable != 0 && pixelMaterial.alpharef >= c.a) discard;\n"              \
    "    vec3 fogColour = vec3(pixelMaterial.fogcol_r, pixelMaterial.fogcol_g, pixelMaterial.fogcol_b);\n" \
    "    if (pixelMaterial.fogenable != 0) c.rgb = mix(c.rgb, fogColour, clamp(fog, 0.0, 1.0));\n"         \
    "    return c;\n"                                                                                      \
    "}\n"

// The 2D vertex shaders' bodies; SHIFT is the line the edge variants add after the transform.
#define COLOUR_VERTEX_MAIN(SHIFT)                 \
    "in vec3 POSITION0;\n"                        \
    "in vec4 COLOR0;\n"                           \
    "out vec4 colour;\n"                          \
    "out float fog;\n"                            \
    "void main()\n"                               \
    "{\n"                                         \
    "    vec4 p = vec4(POSITION0, 1.0);\n"        \
    "    gl_Position = worldviewprojmat * p;\n"   \
    SHIFT                                         \
    "    fog = FogFactor(p);\n"                   \
    "    colour = COLOR0;\n"                      \
    "}\n"

// SHIFT has to be a string literal, since it is joined to its neighbours by the compiler; an empty
// one adds nothing. Fog is computed from the untransformed p rather than gl_Position, so the shift
// never alters it.
#define TEXTURED_VERTEX_MAIN(SHIFT)               \
    "in vec2 TEXCOORD0;\n"                        \
    "in vec4 COLOR0;\n"                           \
    "in vec3 POSITION0;\n"                        \
    "out vec4 colour;\n"                          \
    "out vec2 uv;\n"                              \
    "out float fog;\n"                            \
    "void main()\n"                               \
    "{\n"                                         \
    "    vec4 p = vec4(POSITION0, 1.0);\n"        \
    "    gl_Position = worldviewprojmat * p;\n"   \
    SHIFT                                         \
    "    fog = FogFactor(p);\n"                   \
    "    colour = COLOR0;\n"                      \
    "    uv = TEXCOORD0;\n"                       \
    "}\n"

// The shift is scaled by w because the hardware divides by w afterwards. With a pixelshift of
// 0.005 and w of 4 this adds 0.02, which the division brings back to 0.005, so the offset on
// screen is the same at any depth.
#define PIXEL_SHIFT_LINE "    gl_Position.xy += pixelshift * gl_Position.w;\n"

// The order of the pieces matters: GLSL wants the version directive first, and FogFactor can only
// use blocks declared above it.
constexpr char kColourVertex[] = "#version 330 core\n" TRANSFORM_BLOCK VERTEX_MATERIAL_BLOCK FOG_FACTOR COLOUR_VERTEX_MAIN("");

// The raw string is closed and reopened around FINISH_PIXEL because macros are not expanded inside
// a literal.
constexpr char kColourPixel[] = "#version 330 core\n" PIXEL_MATERIAL_BLOCK R"(
in vec4 colour;
in float fog;
out vec4 target;
)" FINISH_PIXEL R"(
void main() { target = Finish(colour); }
)";

constexpr char kTexturedVertex[] =
    "#version 330 core\n" TRANSFORM_BLOCK VERTEX_MATERIAL_BLOCK FOG_FACTOR TEXTURED_VERTEX_MAIN("");

// Without alpha test and fog, the pixel shaders that most 2D drawing needs: a software rasteriser
// runs every instruction of the full shaders for every pixel, whatever their uniforms say.
constexpr char kColourPlainPixel[] = R"(#version 330 core
in vec4 colour;
out vec4 target;
void main() { target = colour; }
)";

// Gives the same result as the full shader when both of its enable flags are 0, as Finish then
// returns its argument unchanged. The vertex shader's fog output simply goes unread, which GLSL
// allows.
constexpr char kTexturedPlainPixel[] = R"(#version 330 core
uniform sampler2D simpleTexture_s0;
in vec4 colour;
in vec2 uv;
out vec4 target;
void main() { target = colour * texture(simpleTexture_s0, uv); }
)";

constexpr char kTexturedPixel[] = "#version 330 core\n" PIXEL_MATERIAL_BLOCK R"(
uniform sampler2D simpleTexture_s0;
in vec4 colour;
in vec2 uv;
in float fog;
out vec4 target;
)" FINISH_PIXEL R"(
void main() { target = Finish(colour * texture(simpleTexture_s0, uv)); }
)";

// Inputs and outputs match the unshifted shader, so the edge pair reuses its pixel shaders and
// input list.
constexpr char kColourEdgeVertex[] = "#version 330 core\n" TRANSFORM_BLOCK VERTEX_MATERIAL_BLOCK FOG_FACTOR
    PIXEL_SHIFT_BLOCK COLOUR_VERTEX_MAIN(PIXEL_SHIFT_LINE);

constexpr char kTexturedEdgeVertex[] = "#version 330 core\n" TRANSFORM_BLOCK VERTEX_MATERIAL_BLOCK FOG_FACTOR
    PIXEL_SHIFT_BLOCK TEXTURED_VERTEX_MAIN(PIXEL_SHIFT_LINE);

// Takes the same four inputs as the lit shader, so both can share kNormalInputs, and passes the
// vertex colour through whatever lightingenable says.
constexpr char kNormalUnlitVertex[] = "#version 330 core\n" TRANSFORM_BLOCK VERTEX_MATERIAL_BLOCK FOG_FACTOR R"(
in vec3 POSITION0;
in vec3 NORMAL0;
in vec4 COLOR0;
in vec2 TEXCOORD0;
out vec4 colour;
out vec2 uv;
out float fog;
void main()
{
    vec4 p = vec4(POSITION0, 1.0);
    gl_Position = worldviewprojmat * p;
    fog = FogFactor(p);
    colour = COLOR0;
    uv = TEXCOORD0;
}
)";

// Directional lights shine along posdir; point lights reach as far as their range.
constexpr char kNormalLitVertex[] = "#version 330 core\n" TRANSFORM_BLOCK VERTEX_MATERIAL_BLOCK FOG_FACTOR R"(
struct Light {
    vec3 posdir;
    float range;
    vec4 diffusecol;
};
layout(std140) uniform LightingConstantBuffer_vs2 {
    vec4 ambientcol;
    Light m_dirlights[8];
    Light m_pointlights[8];
};
in vec3 POSITION0;
in vec3 NORMAL0;
in vec4 COLOR0;
in vec2 TEXCOORD0;
out vec4 colour;
out vec2 uv;
out float fog;

vec4 Lit(vec4 p)
{
    vec3 n = normalize(mat3(worldmat) * NORMAL0);
    vec3 position = (worldmat * p).xyz;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 8; ++i) sum += max(dot(-n, m_dirlights[i].posdir), 0.0) * m_dirlights[i].diffusecol.rgb;
    for (int i = 0; i < 8; ++i) {
        vec3 offset = position - m_pointlights[i].posdir;
        float distance = length(offset);
        float inRange = distance < m_pointlights[i].range ? 1.0 : 0.0;
        sum += inRange * max(dot(-n, offset / distance), 0.0) * m_pointlights[i].diffusecol.rgb;
    }
    return vec4(min(sum * COLOR0.rgb + ambientcol.rgb, vec3(1.0)), COLOR0.a);
}

void main()
{
    vec4 p = vec4(POSITION0, 1.0);
    gl_Position = worldviewprojmat * p;
    fog = FogFactor(p);
    colour = vertexMaterial.lightingenable != 0 ? Lit(p) : COLOR0;
    uv = TEXCOORD0;
}
)";

#undef TRANSFORM_BLOCK
#undef VERTEX_MATERIAL_BLOCK
#undef PIXEL_MATERIAL_BLOCK
#undef FOG_FACTOR
#undef PIXEL_SHIFT_BLOCK
#undef PIXEL_SHIFT_LINE
#undef COLOUR_VERTEX_MAIN
#undef TEXTURED_VERTEX_MAIN
#undef FINISH_PIXEL

// Each entry is a usage and its index, matching names such as POSITION0 and COLOR0 in the shader.
// A new shader input needs an entry here and a higher count in kSources.
constexpr ShaderInputSemantic kColourInputs[] = {{VertexUsage_Position, 0}, {VertexUsage_Colour, 0}};
// Position comes last, in the order TEXTURED_VERTEX_MAIN declares its inputs.
constexpr ShaderInputSemantic kTexturedInputs[] = {
    {VertexUsage_TexCoord, 0}, {VertexUsage_Colour, 0}, {VertexUsage_Position, 0}};
constexpr ShaderInputSemantic kNormalInputs[] = {
    {VertexUsage_Position, 0}, {VertexUsage_Normal, 0}, {VertexUsage_Colour, 0}, {VertexUsage_TexCoord, 0}};

// Rows are found by position, so they must follow the order of BuiltinShaderPair. The last number
// is the length of the input list and is written by hand; the compiler does not check it against
// the array. A row left out would compile and hold null pointers.
constexpr BuiltinShaderSource kSources[ShaderPair_Count] = {
    {kColourVertex, kColourPixel, kColourPlainPixel, kColourInputs, 2},
    {kTexturedVertex, kTexturedPixel, kTexturedPlainPixel, kTexturedInputs, 3},
    {kNormalUnlitVertex, kTexturedPixel, kTexturedPlainPixel, kNormalInputs, 4},
    {kNormalLitVertex, kTexturedPixel, kTexturedPlainPixel, kNormalInputs, 4},
    {kColourEdgeVertex, kColourPixel, kColourPlainPixel, kColourInputs, 2},
    {kTexturedEdgeVertex, kTexturedPixel, kTexturedPlainPixel, kTexturedInputs, 3},
};

}  // namespace

// The pair must be below ShaderPair_Count, as the index is not checked. The reference points into
// static storage, so callers may keep it and never free it.
const BuiltinShaderSource& BuiltinShader_Source(BuiltinShaderPair pair) { return kSources[pair]; }
