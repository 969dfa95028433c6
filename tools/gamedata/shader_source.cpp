/*
 * Builds a shader from a vertex-stage path: the pixel stage is looked up beside it under the same
 * stem, and both texts are stored as read. A missing or unreadable stage throws SourceError, so no
 * half shader is returned.
 */
#include "gamedata/shader_source.h"

#include "gamedata/source_text.h"

#include <fstream>
#include <sstream>

namespace gamedata {

namespace {

std::string ReadStage(const std::filesystem::path& path)
{
    std::ifstream in(path);
    if (!in) throw SourceError(path.string() + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

datafile::Shader ReadShaderSource(const std::filesystem::path& vertexFile)
{
    // The path is copied and only its extension changes, so "a/glow.vsh" pairs with "a/glow.fsh"
    // and the shader is named "glow".
    std::filesystem::path pixelFile = vertexFile;
    pixelFile.replace_extension(".fsh");
    if (!std::filesystem::exists(pixelFile))
        throw SourceError(vertexFile.string() + ": has no pixel stage " + pixelFile.filename().string() + " beside it");
    return datafile::Shader{.name = vertexFile.stem().string(),
                            .kind = 2,
                            .attributes = {"in_Position", "in_Colour", "in_TextureCoord"},
                            .vertex = datafile::ShaderStageSource{ReadStage(vertexFile)},
                            .pixel = datafile::ShaderStageSource{ReadStage(pixelFile)}};
}

}  // namespace gamedata
