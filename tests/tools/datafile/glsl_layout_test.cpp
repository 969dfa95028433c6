// The builder's reading of GLSL declarations: std140 places of members and arrays, samplers and
// inputs, and the declarations it refuses with the file and line.
#include "datafile/glsl_layout.h"

#include <gmock/gmock.h>

#include <stdexcept>

namespace {

using ::testing::HasSubstr;

// The commented-out uniform must not be read as a declaration, or the count of four uniforms below
// fails.
TEST(GlslLayout, MembersSamplersAndInputsAsTheListsNeedThem)
{
    const char source[] = R"(#version 330 core
// a comment naming uniform float nothing;
layout(std140) uniform Values_vs2 { float a; vec3 b; vec2 pairs[3]; mat4 m; };
uniform sampler2D vl_BaseTexture_s1;
in vec3 POSITION0;
in vec2 TEXCOORD1;
void main() { }
)";
    datafile::GlslLayout layout = datafile::Glsl_ReadLayout(source, "values.vsh", true);
    ASSERT_EQ(layout.blocks.size(), 1u);
    EXPECT_EQ(layout.blocks[0].slot, 2);
    EXPECT_EQ(layout.blocks[0].size, 144);  // a and b take 32 bytes, pairs 48, m 64
    // A vec3 starts on a 16-byte boundary, so b is at 16 and not at 4. Array elements are 16 bytes
    // apart, so pairs occupies 48 bytes and m starts at 32 + 48 = 80, but its size leaves out the
    // padding after the last element: 2 * 16 + 8 = 40. An element count of 0 means the member is
    // not an array.
    const struct {
        const char* name;
        int32_t offset, size, type, columns, rows, elements;
    } members[] = {{"a", 0, 4, 3, 1, 1, 0}, {"b", 16, 12, 3, 3, 1, 0}, {"pairs", 32, 40, 3, 2, 1, 3}, {"m", 80, 64, 5, 4, 4, 0}};
    ASSERT_EQ(layout.uniforms.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const datafile::GlslUniform& u = layout.uniforms[i];
        EXPECT_EQ(u.name, members[i].name);
        EXPECT_EQ(u.offset, members[i].offset) << u.name;
        EXPECT_EQ(u.size, members[i].size) << u.name;
        EXPECT_EQ(u.type, members[i].type) << u.name;
        EXPECT_EQ(u.columns, members[i].columns) << u.name;
        EXPECT_EQ(u.rows, members[i].rows) << u.name;
        EXPECT_EQ(u.elements, members[i].elements) << u.name;
    }
    ASSERT_EQ(layout.samplers.size(), 1u);
    // The suffix _s1 is cut from the name and becomes the slot, as _vs2 does for the block.
    EXPECT_EQ(layout.samplers[0].name, "vl_BaseTexture");
    EXPECT_EQ(layout.samplers[0].slot, 1);
    ASSERT_EQ(layout.inputs.size(), 2u);
    EXPECT_EQ(layout.inputs[1].semantic, "TEXCOORD");
    EXPECT_EQ(layout.inputs[1].index, 1);
}

TEST(GlslLayout, DeclarationsItCannotLayOutAreRefusedWithFileAndLine)
{
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"#version 330 core\nlayout(std140) uniform A_ps0 {\n  mat3 m;\n};\n", "shader.fsh:3: member type mat3"},
        {"#version 330 core\nlayout(std140) uniform A_ps0 { double d; };\n", "shader.fsh:2: member type double"},
        {"#version 330 core\n\nuniform float loose;\n", "shader.fsh:3: uniform loose"},
        {"#version 330 core\nlayout(std140) uniform A_vs0 { float f; };\n", "shader.fsh:2: uniform block A_vs0"},
        {"#version 330 core\nlayout(std140) uniform A_ps14 { float f; };\n", "uniform block A_ps14"},
        {"#version 330 core\nuniform sampler2D tex_s8;\n", "uniform tex_s8"},
    };
    for (const auto& c : cases) {
        try {
            datafile::Glsl_ReadLayout(c.source, "shader.fsh", false);
            ADD_FAILURE() << "accepted: " << c.source;
        } catch (const std::invalid_argument& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

}  // namespace
