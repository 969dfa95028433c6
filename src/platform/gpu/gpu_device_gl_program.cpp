// Linking shader pairs and reading the names by which shaders tell the layer what goes where:
// vertex inputs by semantic and index, uniform blocks by constant-buffer stage and slot,
// samplers by texture slot.
#include "platform/gpu/gpu_device_gl.h"

#include "platform/system/platform_log.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The slot named by a suffix such as "_vs2" at the end of a name, or -1.
int SlotOfSuffix(const char* name, const char* marker, int limit)
{
    // Keeps the last match, because the marker may also begin an ordinary word: in
    // "shadow_scene_s3" with "_s", the match at "_scene" gives way to "_s3", and the slot is 3.
    const char* found = nullptr;
    for (const char* at = std::strstr(name, marker); at; at = std::strstr(at + 1, marker)) found = at;
    if (!found) return -1;
    const char* digits = found + std::strlen(marker);
    // Only one or two digits running to the very end of the name count. An array, which GL reports
    // as "tex_s1[0]", is therefore refused, and atoi can't overflow.
    if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits) || std::strlen(digits) > 2)
        return -1;
    int slot = std::atoi(digits);
    return slot < limit ? slot : -1;
}

bool IsIntegerType(GLenum type)
{
    switch (type) {
    case GL_INT: case GL_INT_VEC2: case GL_INT_VEC3: case GL_INT_VEC4:
    case GL_UNSIGNED_INT: case GL_UNSIGNED_INT_VEC2: case GL_UNSIGNED_INT_VEC3: case GL_UNSIGNED_INT_VEC4:
        return true;
    default:
        return false;
    }
}

// Any other sampler type counts as a plain uniform here, so BindSamplers refuses the program that
// uses it.
bool IsSamplerType(GLenum type)
{
    return type == GL_SAMPLER_2D || type == GL_INT_SAMPLER_2D || type == GL_UNSIGNED_INT_SAMPLER_2D;
}

// Turns a half-built program into a failed one: the text is kept in failure, the GL object is
// deleted, and the lists are emptied because an earlier step may have filled them. The caller
// still gets an object, with name 0.
std::unique_ptr<GlProgram> Unusable(std::unique_ptr<GlProgram> program, const char* reason, const char* name)
{
    PlatformLog_Printf("OpenGL: shader pair not usable: %s%s\n", reason, name);
    program->failure = std::string(reason) + name;
    glDeleteProgram(program->name);
    program->name = 0;
    program->inputs.clear();
    program->blockBindings.clear();
    program->blockSizes.clear();
    return program;
}

// Binds each uniform block to its stage and slot; false, with the block's name, when a block's
// name gives neither.
bool BindBlocks(GlProgram* program, char (&name)[128])
{
    GLint count = 0;
    glGetProgramiv(program->name, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    for (GLint i = 0; i < count; ++i) {
        glGetActiveUniformBlockName(program->name, GLuint(i), sizeof name, nullptr, name);
        int vertexSlot = SlotOfSuffix(name, "_vs", kGpuConstantBufferSlots);
        int pixelSlot = SlotOfSuffix(name, "_ps", kGpuConstantBufferSlots);
        if (vertexSlot < 0 && pixelSlot < 0) return false;
        // The digits must reach the end of the name, so at most one of the two lookups can
        // succeed, and the order of this test decides nothing.
        GLuint binding = vertexSlot >= 0 ? GlConstantBinding(false, vertexSlot) : GlConstantBinding(true, pixelSlot);
        glUniformBlockBinding(program->name, GLuint(i), binding);
        GLint size = 0;
        glGetActiveUniformBlockiv(program->name, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        // Both lists grow together, so entry i of blockSizes belongs to entry i of blockBindings.
        program->blockBindings.push_back(binding);
        program->blockSizes.push_back(size);
    }
    return true;
}

// Points each sampler at its texture slot; false, with the uniform's name, for a sampler
// without a slot or a uniform outside every block (nothing could set it).
bool BindSamplers(GlProgram* program, char (&name)[128])
{
    // glUniform1i acts on the current program, so this must come before the loop. The program is
    // still current on return.
    glUseProgram(program->name);
    GLint count = 0;
    glGetProgramiv(program->name, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0, block = -1;
        GLenum type = GL_NONE;
        glGetActiveUniform(program->name, GLuint(i), sizeof name, nullptr, &size, &type, name);
        GLuint index = GLuint(i);
        glGetActiveUniformsiv(program->name, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        // Members of a uniform block get their values from a buffer. Only uniforms of the default
        // block, whose index is -1, go on to the slot check.
        if (block >= 0) continue;
        int slot = IsSamplerType(type) ? SlotOfSuffix(name, "_s", kGpuTextureSlots) : -1;
        if (slot < 0) return false;
        glUniform1i(glGetUniformLocation(program->name, name), slot);
    }
    return true;
}

}  // namespace

// Splits a name into letters and a trailing number: "TEXCOORD1" gives semantic "TEXCOORD" and
// index 1. Underscores count as letters. The input is written only when the whole name fits the
// pattern.
bool GlInput_Parse(const char* name, GlInput* input)
{
    size_t letters = 0;
    while (std::isalpha(static_cast<unsigned char>(name[letters])) || name[letters] == '_') ++letters;
    const char* digits = name + letters;
    // The >= leaves room in semantic for the terminating zero.
    if (letters == 0 || letters >= sizeof input->semantic || std::strspn(digits, "0123456789") != std::strlen(digits) ||
        std::strlen(digits) > 2)
        return false;
    std::memcpy(input->semantic, name, letters);
    input->semantic[letters] = '\0';
    // A name without digits, such as "POSITION", gets index 0, as atoi gives 0 for empty text.
    input->index = uint32_t(std::atoi(digits));
    return true;
}

// Appends to the list as it goes, so after a false return the inputs read before the bad name are
// still in it.
bool GlProgram_ReadInputs(GLuint program, std::vector<GlInput>* inputs)
{
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[64] = {};
        GLint size = 0;
        GLenum type = GL_NONE;
        glGetActiveAttrib(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
        // Built-ins such as gl_VertexID can be listed as active, but they have no location to
        // feed.
        if (std::strncmp(name, "gl_", 3) == 0) continue;
        GlInput input = {};
        if (!GlInput_Parse(name, &input)) {
            PlatformLog_Printf("OpenGL: vertex input %s is not named by semantic and index\n", name);
            return false;
        }
        input.location = glGetAttribLocation(program, name);
        input.integer = IsIntegerType(type);
        inputs->push_back(input);
    }
    return true;
}

// Never returns null: callers must look at the program's name or failure to learn whether the pair
// can be used. Inputs, blocks and samplers are read only after a successful link, since GL has no
// reliable lists of them before.
std::unique_ptr<GlProgram> GlProgram_Link(GLuint vertexShader, GLuint pixelShader)
{
    auto program = std::make_unique<GlProgram>();
    program->vertexShader = vertexShader;
    program->pixelShader = pixelShader;
    program->name = glCreateProgram();
    glAttachShader(program->name, vertexShader);
    glAttachShader(program->name, pixelShader);
    glLinkProgram(program->name);
    GLint linked = GL_FALSE;
    glGetProgramiv(program->name, GL_LINK_STATUS, &linked);
    // Holds the linker's log; a longer log is cut to fit.
    char name[2048] = {};
    if (!linked) {
        glGetProgramInfoLog(program->name, sizeof name, nullptr, name);
        return Unusable(std::move(program), "link failed:\n", name);
    }
    if (!GlProgram_ReadInputs(program->name, &program->inputs))
        return Unusable(std::move(program), "vertex inputs", "");
    char uniform[128] = {};
    if (!BindBlocks(program.get(), uniform))
        return Unusable(std::move(program), "uniform block without _vs<slot> or _ps<slot>: ", uniform);
    if (!BindSamplers(program.get(), uniform))
        return Unusable(std::move(program), "uniform outside a block, or sampler without _s<slot>: ", uniform);
    return program;
}
