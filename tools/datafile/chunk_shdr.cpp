// SHDR: shaders, {u32 count; u32 entry[count]}; entry {str name; i32 kind; u32 text[6] (0);
// u32 vertexStage; u32 pixelStage; i32 attributeCount; str attribute[]}. A stage slot points at a
// compiled stage, or at the message of a stage that failed. A compiled stage is {i32 header;
// i32 bufferCount, uniformCount, samplerCount, 0, inputCount, codeLength; u32 bufferList,
// uniformList, samplerList, 0, inputList, code} with offsets and names relative to its start:
// buffer {name, slot, 0, 0, size}, uniform {name, buffer, offset, size, type, columns, rows,
// elements}, sampler {name, slot, 0}, input {semantic, index, 0, 0, 0}; the code is the GLSL text.
#include "datafile/chunks.h"
#include "datafile/glsl_layout.h"

#include "core/collections/little_endian.h"

#include <stdexcept>

namespace datafile {

namespace {

constexpr uint32_t shaderEntryBytes = 44, stageHeaderBytes = 52;

// The stage's bytes, laid out from its own start: header, lists, names, code.
std::vector<uint8_t> StageBytes(const std::string& code, const GlslLayout& layout)
{
    std::vector<uint8_t> bytes(stageHeaderBytes);
    std::vector<std::pair<uint32_t, std::string>> names;  // where each name's offset goes
    auto put = [&bytes](uint32_t at, uint32_t value) { LittleEndian_Write(bytes.data() + at, value); };
    auto list = [&](uint32_t countAt, uint32_t listAt, size_t count, uint32_t entrySize) {
        put(countAt, uint32_t(count));
        put(listAt, count ? uint32_t(bytes.size()) : 0);
        uint32_t first = uint32_t(bytes.size());
        bytes.resize(bytes.size() + count * entrySize);
        return first;
    };
    uint32_t at = list(4, 28, layout.blocks.size(), 20);
    for (const GlslBlock& block : layout.blocks) {
        names.emplace_back(at, block.name);
        put(at + 4, uint32_t(block.slot));
        put(at + 16, uint32_t(block.size));
        at += 20;
    }
    at = list(8, 32, layout.uniforms.size(), 32);
    for (const GlslUniform& u : layout.uniforms) {
        names.emplace_back(at, u.name);
        const int32_t fields[7] = {u.block, u.offset, u.size, u.type, u.columns, u.rows, u.elements};
        for (uint32_t i = 0; i < 7; ++i) put(at + 4 + 4 * i, uint32_t(fields[i]));
        at += 32;
    }
    at = list(12, 36, layout.samplers.size(), 12);
    for (const GlslSampler& sampler : layout.samplers) {
        names.emplace_back(at, sampler.name);
        put(at + 4, uint32_t(sampler.slot));
        at += 12;
    }
    at = list(20, 44, layout.inputs.size(), 20);
    for (const GlslInput& input : layout.inputs) {
        names.emplace_back(at, input.semantic);
        put(at + 4, uint32_t(input.index));
        at += 20;
    }
    for (const auto& [slot, name] : names) {
        put(slot, uint32_t(bytes.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
    }
    put(24, uint32_t(code.size()));
    put(48, uint32_t(bytes.size()));
    bytes.insert(bytes.end(), code.begin(), code.end());
    return bytes;
}

void WriteStage(ImageWriter& writer, uint32_t slot, const Shader& shader, const ShaderStageSource& stage, bool vertex)
{
    GlslLayout layout = Glsl_ReadLayout(stage.text, shader.name + (vertex ? " (vertex)" : " (pixel)"), vertex);
    writer.Align(4);
    writer.PointHere(slot);
    writer.Bytes(StageBytes(stage.text, layout));
}

void WriteShdr(ImageWriter& writer, const Game& game)
{
    WriteRecordSlots(writer, game.shaders, [](ImageWriter& w, const Shader& shader) {
        const bool compiled = shader.vertex && shader.pixel;
        if (compiled && (shader.vertex->message || shader.pixel->message))
            throw std::invalid_argument("shader \"" + shader.name + "\" has two stages, one of them a message");
        w.TextRef(shader.name);
        w.I32(shader.kind);
        w.Zeros(24);
        uint32_t slots[2] = {0, 0};
        const std::optional<ShaderStageSource>* stages[2] = {&shader.vertex, &shader.pixel};
        for (int i = 0; i < 2; ++i) {
            if (!*stages[i]) w.U32(0);
            else if (compiled) slots[i] = w.Reserve();
            else w.TextRef((*stages[i])->text);
        }
        w.I32(static_cast<int32_t>(shader.attributes.size()));
        for (const std::string& attribute : shader.attributes) w.TextRef(attribute);
        if (!compiled) return;
        WriteStage(w, slots[0], shader, *shader.vertex, true);
        WriteStage(w, slots[1], shader, *shader.pixel, false);
    });
}

// A place inside a stage, its offset read at `offsetAt`; refused past the image.
uint32_t StagePlace(ImageChecker& checker, uint32_t stage, uint32_t offsetAt, std::string_view field)
{
    uint64_t at = uint64_t(stage) + checker.U32(offsetAt, field);
    if (at >= checker.Size()) checker.Fail(offsetAt, field, "points past the image");
    return uint32_t(at);
}

void CheckStageText(ImageChecker& checker, uint32_t at, std::string_view field)
{
    while (checker.Read<uint8_t>(at, field) != 0) ++at;
}

// Every list entry, name and the code inside the chunk; buffer indices below the buffer count
// and each uniform inside its buffer.
void CheckStage(ImageChecker& checker, uint32_t stage)
{
    checker.Need(stage, stageHeaderBytes, "stage header");
    auto list = [&](uint32_t countAt, uint32_t listAt, uint32_t entrySize, std::string_view field) {
        int32_t count = checker.I32(stage + countAt, field);
        if (count < 0) checker.Fail(stage + countAt, field, Format("count %d is negative", count));
        uint32_t at = count ? StagePlace(checker, stage, stage + listAt, field) : 0;
        if (count) checker.NeedAt(at, uint64_t(count) * entrySize, stage + listAt, field);
        for (int32_t i = 0; i < count; ++i)
            CheckStageText(checker, StagePlace(checker, stage, at + uint32_t(i) * entrySize, field), field);
        return std::pair<uint32_t, int32_t>{at, count};
    };
    auto [buffers, bufferCount] = list(4, 28, 20, "constant buffers");
    auto [uniforms, uniformCount] = list(8, 32, 32, "uniforms");
    list(12, 36, 12, "samplers");
    list(20, 44, 20, "inputs");
    for (int32_t i = 0; i < uniformCount; ++i) {
        uint32_t at = uniforms + uint32_t(i) * 32;
        int32_t buffer = checker.I32(at + 4, "uniform buffer");
        if (buffer < 0 || buffer >= bufferCount) checker.Fail(at + 4, "uniform buffer", Format("%d is not below %d", buffer, bufferCount));
        int64_t end = int64_t(checker.I32(at + 8, "uniform offset")) + checker.I32(at + 12, "uniform size");
        int32_t size = checker.I32(buffers + uint32_t(buffer) * 20 + 16, "constant buffer size");
        if (checker.I32(at + 8, "uniform offset") < 0 || end > size)
            checker.Fail(at + 8, "uniform offset", Format("the uniform ends at %lld, past its buffer's %d bytes", static_cast<long long>(end), size));
    }
    int32_t length = checker.I32(stage + 24, "code length");
    if (length < 0) checker.Fail(stage + 24, "code length", "is negative");
    checker.NeedAt(StagePlace(checker, stage, stage + 48, "code"), uint64_t(length), stage + 48, "code");
}

void CheckShdr(ImageChecker& checker, const ChunkView& chunk)
{
    CheckRecords(checker, chunk.data, "shader", shaderEntryBytes, [&checker](uint32_t entry) {
        checker.TextRef(entry, "name");
        uint32_t attributes = checker.SignedCount(entry + 40, 4, "attribute count");
        for (uint32_t i = 0; i < attributes; ++i) checker.TextRef(entry + 44 + 4 * i, Format("attribute %u", i));
        uint32_t vertex = checker.U32(entry + 32, "vertex stage"), pixel = checker.U32(entry + 36, "pixel stage");
        if (vertex && pixel) {
            CheckStage(checker, vertex);
            CheckStage(checker, pixel);
        } else if (vertex || pixel) {
            checker.TextRef(entry + (vertex ? 32 : 36), "stage message");
        }
    });
}

}  // namespace

const ChunkKind chunkShdr = {
    "SHDR",
    4,
    [](const Game& game) { return !game.shaders.empty(); },
    WriteShdr,
    CheckShdr,
    nullptr,
};

}  // namespace datafile
