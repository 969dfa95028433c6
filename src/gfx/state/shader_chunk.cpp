// SHDR: the shader entries and their compiled stages. The chunk is outside input: every offset,
// count, list, name and code range is checked against the image, in 64-bit arithmetic, before it
// is read, and a bad one fails the load through the reader.
#include "gfx/state/shaders.h"

#include "core/consoles/console.h"

#include <cstring>

namespace {

// Sizes as stored in the image, not those of the loaded structs. An entry's fixed part ends after
// the attribute count at 40, so 40 + 4 = 44; a stage header ends after the code offset at 48, so
// 48 + 4 = 52.
constexpr uint32_t kEntryBytes = 44;
constexpr uint32_t kStageHeaderBytes = 52;
constexpr uint32_t kBufferBytes = 20, kUniformBytes = 32, kSamplerBytes = 12, kInputBytes = 20;

int32_t Field(const DataImageReader& reader, uint64_t at, const char* field)
{
    // Tested before the cast: 0x100000004 would otherwise shrink to 4 and pass the range check on
    // the wrong bytes. The code after a Fail relies on Fail not returning.
    if (at > UINT32_MAX) reader.Fail(UINT32_MAX, field, "points past the image");
    reader.Need(uint32_t(at), 4, field);
    return LittleEndian_Read<int32_t>(reader.Image() + at);
}

// A place inside a stage: its start plus an offset, refused past the 32-bit image.
uint32_t PlaceStage(const DataImageReader& reader, uint32_t stage, uint64_t offset, const char* field)
{
    uint64_t at = uint64_t(stage) + offset;
    if (at > UINT32_MAX) reader.Fail(stage, field, "points past the image");
    return uint32_t(at);
}

// The list whose count is at +countAt and offset at +listAt of the stage; its place, with every
// entry inside the image.
uint32_t List(const DataImageReader& reader, uint32_t stage, uint32_t countAt, uint32_t listAt, uint32_t entryBytes,
    int32_t* count, const char* field)
{
    *count = Field(reader, uint64_t(stage) + countAt, field);
    // A negative count has to stop here, since the cast to uint64_t below would turn it into a
    // huge one.
    if (*count < 0) reader.Fail(stage + countAt, field, "count %d is negative", *count);
    // An empty list's offset is not even read, so it may hold anything; the caller's loop then
    // never uses the 0.
    if (*count == 0) return 0;
    // The offset is taken as unsigned, so a stored -4 becomes 4294967292 and is refused instead of
    // pointing back before the stage.
    uint32_t at = PlaceStage(reader, stage, uint32_t(Field(reader, uint64_t(stage) + listAt, field)), field);
    reader.Need(at, uint64_t(*count) * entryBytes, field);
    return at;
}

// nameAt is the absolute place of the offset field, while the offset stored there counts from the
// start of the stage.
std::string StageText(const DataImageReader& reader, uint32_t stage, uint32_t nameAt, const char* field)
{
    return reader.TextAt(PlaceStage(reader, stage, uint32_t(Field(reader, nameAt, field)), field), nameAt, field);
}

// Copies a stage out of the image. Each list's offset lies 24 bytes after its count (4 and 28, 8
// and 32, 12 and 36, 20 and 44), as does the code's offset after its length (24 and 48). The pair
// at 16 and 40 is not read.
ShaderStage LoadStage(const DataImageReader& reader, uint32_t stage)
{
    reader.Need(stage, kStageHeaderBytes, "compiled stage");
    ShaderStage loaded;
    loaded.header = Field(reader, stage, "stage header");
    int32_t count = 0;
    uint32_t list = List(reader, stage, 4, 28, kBufferBytes, &count, "constant buffers");
    for (int32_t i = 0; i < count; ++i) {
        // Cannot wrap in 32 bits, because List has already checked that the whole list lies inside
        // the image.
        uint32_t at = list + uint32_t(i) * kBufferBytes;
        // The words at +8 and +12 of an entry are skipped. A negative size is let through here and
        // becomes 0 in AddStageBuffers.
        loaded.buffers.push_back({StageText(reader, stage, at, "constant buffer name"), Field(reader, at + 4, "slot"),
                                  Field(reader, at + 16, "constant buffer size")});
    }
    list = List(reader, stage, 8, 32, kUniformBytes, &count, "uniforms");
    for (int32_t i = 0; i < count; ++i) {
        uint32_t at = list + uint32_t(i) * kUniformBytes;
        // The seven words from +4 to +28 come in the order of the fields after the name in
        // ShaderStage::Uniform; reordering that struct would silently mix them up.
        int32_t values[7];
        for (int v = 0; v < 7; ++v) values[v] = Field(reader, at + 4 + 4 * uint32_t(v), "uniform");
        loaded.uniforms.push_back({StageText(reader, stage, at, "uniform name"), values[0], values[1], values[2],
                                   values[3], values[4], values[5], values[6]});
    }
    list = List(reader, stage, 12, 36, kSamplerBytes, &count, "samplers");
    for (int32_t i = 0; i < count; ++i) {
        uint32_t at = list + uint32_t(i) * kSamplerBytes;
        loaded.samplers.push_back({StageText(reader, stage, at, "sampler name"), Field(reader, at + 4, "sampler slot")});
    }
    list = List(reader, stage, 20, 44, kInputBytes, &count, "inputs");
    for (int32_t i = 0; i < count; ++i) {
        uint32_t at = list + uint32_t(i) * kInputBytes;
        loaded.inputs.push_back({StageText(reader, stage, at, "input semantic"), Field(reader, at + 4, "semantic index")});
    }
    int32_t length = Field(reader, uint64_t(stage) + 24, "code length");
    if (length < 0) reader.Fail(stage + 24, "code length", "is negative");
    uint32_t code = PlaceStage(reader, stage, uint32_t(Field(reader, uint64_t(stage) + 48, "code")), "code");
    reader.Need(code, uint64_t(length), "code");
    // Copied by length, so the code needs no terminator in the image.
    loaded.code.assign(reinterpret_cast<const char*>(reader.Image() + code), size_t(length));
    return loaded;
}

// The result points into the image and copies nothing, so the image must outlive the shader. A
// zero offset means no blob, whatever the length says.
ShaderBlob Blob(const DataImageReader& reader, uint32_t at)
{
    uint32_t offset = reader.U32(at, "blob");
    int32_t length = reader.I32(at + 4, "blob length");
    if (offset == 0) return {nullptr, 0};
    if (length < 0) reader.Fail(at + 4, "blob length", "is negative");
    reader.Need(offset, uint64_t(length), "blob");
    return {reader.Image() + offset, length};
}

Shader* LoadEntry(DataImageReader& reader, uint32_t entry)
{
    auto* shader = new Shader{};
    // The table owns the record before any field is read, so Shader_FreeAll can still delete it
    // when a later check stops the load.
    ShaderTable.push_back(shader);
    shader->index = int32_t(ShaderTable.size() - 1);
    // Zero is a valid index, so the zeroed record needs -1 here to say "none" until
    // Shader_CreateNative looks the handles up.
    shader->d3dIndex = -1;
    shader->baseTextureSlot = shader->matrices = shader->lightDirection = shader->lightPosRange = -1;
    shader->lightColour = shader->ambientColour = shader->lightingEnabled = -1;
    shader->name = reader.Text(entry, "shader name");
    int32_t kind = reader.I32(entry + 4, "kind");
    // Bit 31 only tells that an extension follows the attributes: 0x80000001 gives kind 1 with an
    // extension.
    shader->kind = kind & INT32_MAX;
    for (uint32_t i = 0; i < 6; ++i) shader->texts[i] = reader.OptionalText(entry + 8 + 4 * i, "shader text");
    uint32_t vertexSlot = reader.U32(entry + 32, "vertex stage");
    uint32_t pixelSlot = reader.U32(entry + 36, "pixel stage");
    int32_t attributes = reader.I32(entry + 40, "attribute count");
    if (attributes < 0) reader.Fail(entry + 40, "attribute count", "%d is negative", attributes);
    reader.NeedInChunk(entry + kEntryBytes, uint64_t(attributes) * 4, "attributes");
    for (int32_t i = 0; i < attributes; ++i)
        shader->attributes.push_back(reader.Text(entry + kEntryBytes + 4 * uint32_t(i), "attribute name"));
    if (kind < 0) {
        // With 3 attributes the extension starts at entry + 44 + 12 = entry + 56. Its version word
        // is followed by four 8-byte blob records at +4 to +35, then from version 2 on by two more
        // at +36.
        uint32_t extension = entry + kEntryBytes + 4 * uint32_t(attributes);
        int32_t version = reader.I32(extension, "extension version");
        if (version >= 1)
            for (uint32_t i = 0; i < 4; ++i) shader->blobs[i] = Blob(reader, extension + 4 + 8 * i);
        if (version >= 2)
            for (uint32_t i = 0; i < 2; ++i) shader->moreBlobs[i] = Blob(reader, extension + 36 + 8 * i).data;
    }
    if (vertexSlot && pixelSlot) {
        shader->vertex = LoadStage(reader, vertexSlot);
        shader->pixel = LoadStage(reader, pixelSlot);
    } else if (vertexSlot) {
        // The result is dropped; the call is made for its check, because Shader_CreateNative later
        // reads this place as a C string.
        reader.TextAt(vertexSlot, entry + 32, "stage message");
    } else if (pixelSlot) {
        reader.TextAt(pixelSlot, entry + 36, "stage message");
    }
    shader->vertexStage = vertexSlot ? reader.Image() + vertexSlot : nullptr;
    shader->pixelStage = pixelSlot ? reader.Image() + pixelSlot : nullptr;
    return shader;
}

}  // namespace

// Earlier shaders go first, so a load that fails part way leaves only entries of the new chunk. A
// shader the device refuses does not stop the loop; only a malformed chunk does.
void Shader_LoadChunk(DataImageReader& reader)
{
    Shader_FreeAll();
    const uint32_t data = reader.Chunk().data;
    uint32_t count = reader.Count(data, 4, "shader count");
    for (uint32_t i = 0; i < count; ++i) {
        if (reader.U32(data + 4 + 4 * i, "shader entry") == 0) continue;
        reader.SetRecord("shader", i);
        Shader* shader = LoadEntry(reader, reader.RecordRef(data + 4 + 4 * i, kEntryBytes, "shader entry"));
        // Failure without the failed flag happens when the entry has neither stage, so there is no
        // message to keep and a general one is set.
        if (!Shader_CreateNative(shader) && !shader->failed) {
            DebugConsolePrintf(
                "Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n", shader->name);
            shader->failed = true;
            shader->errorText = "Invalid shader";
        }
    }
    reader.SetRecord(nullptr, 0);
}
