// The atlas and skeleton JSON readers on the fixture skeleton, and on damaged texts, each of
// which must fail with the reader's error text rather than give data.
#include "datafile/skeleton_fixture.h"
#include "sprites/skeleton_kit/kit_json.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// An atlas made by Atlas_Create is given back through Atlas_Dispose, which the default deleter of
// unique_ptr would not call. With this one an early return from a failed ASSERT still releases it.
struct AtlasDeleter {
    void operator()(skel::Atlas* atlas) const { skel::Atlas_Dispose(atlas); }
};
using AtlasPtr = std::unique_ptr<skel::Atlas, AtlasDeleter>;

// Null when the text is refused. Without hooks the page sizes stay as the text gives them.
// Atlas_Create is handed a string for its error even when the caller wants none.
AtlasPtr ReadAtlas(const std::string& text, std::string* error = nullptr)
{
    std::string ignored;
    return AtlasPtr(skel::Atlas_Create(text.data(), text.size(), "", nullptr, error != nullptr ? error : &ignored));
}

// The data, or null with `error` set.
std::unique_ptr<skel::SkeletonData> ReadJson(const skel::Atlas* atlas, const std::string& text, std::string* error = nullptr)
{
    skel::SkeletonJson* reader = skel::SkeletonJson_Create(atlas);
    std::unique_ptr<skel::SkeletonData> data(skel::SkeletonJson_ReadSkeletonData(reader, text.data(), text.size()));
    // Copied while the reader still exists, as the text goes with it. A caller's string is
    // overwritten on success too, so it never keeps an older error.
    if (error != nullptr) *error = reader->error;
    skel::SkeletonJson_Dispose(reader);
    return data;
}

// Changes the first occurrence only, in a copy, so the caller's fixture stays whole for the next
// case. When `from` is missing, the test fails with its name and the text comes back unchanged;
// calling replace with npos would throw instead. This catches a case that no longer matches the
// fixture.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(SkeletonAtlasReader, ReadsTheFixturesPagesAndRegions)
{
    const AtlasPtr atlas = ReadAtlas(datafile::MakeSkeletonFixture().atlas);
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(atlas->pages.size(), 1u);
    EXPECT_EQ(atlas->pages[0]->name, "arm.png");
    EXPECT_EQ(atlas->pages[0]->width, 64);
    EXPECT_TRUE(atlas->pages[0]->linear);
    EXPECT_FALSE(atlas->pages[0]->pma);
    ASSERT_EQ(atlas->regions.size(), 3u);
    const skel::AtlasRegion* lower = skel::Atlas_FindRegion(*atlas, "lower");
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->x, 16);
    // Texture coordinates are pixels over the page size of 64 by 32: the region starts at 16 / 64
    // = 0.25, ends at 32 / 64 = 0.5 and reaches down to 16 / 32 = 0.5.
    EXPECT_FLOAT_EQ(lower->u, 0.25f);
    EXPECT_FLOAT_EQ(lower->u2, 0.5f);
    EXPECT_FLOAT_EQ(lower->v2, 0.5f);
    EXPECT_EQ(lower->page, atlas->pages[0].get());
}

TEST(SkeletonAtlasReader, PagesReachTheHookInTextOrderWithTheirPaths)
{
    // Static so that the hook, a lambda without captures, can reach it. It keeps its contents
    // between runs of the test in one process, hence the clear.
    static std::vector<std::string> paths;
    paths.clear();
    const skel::AtlasHooks hooks{[](skel::AtlasPage& page, const std::string& path) {
                                     paths.push_back(path);
                                     // Replaces the width of 8 in the text. The check on u2 then
                                     // shows that regions are measured after the hook has run: 8 /
                                     // 128, where the text's own size would give 1.
                                     page.width = 128;
                                 },
        nullptr};
    // The blank line ends the first page, so the name after it starts a new page and not another
    // region. The second page has no regions at all.
    const std::string text = "a.png\nsize: 8,8\nr\n bounds: 0,0,8,8\n\nb.png\nsize: 4,4\n";
    std::string error;
    skel::Atlas* atlas = skel::Atlas_Create(text.data(), text.size(), "dir/", &hooks, &error);
    ASSERT_NE(atlas, nullptr) << error;
    EXPECT_EQ(paths, (std::vector<std::string>{"dir/a.png", "dir/b.png"}));
    EXPECT_FLOAT_EQ(atlas->regions[0]->u2, 8.0f / 128.0f);  // coordinates over the size the hook gave
    skel::Atlas_Dispose(atlas);
}

TEST(SkeletonAtlasReader, RefusesDamagedTexts)
{
    const std::string fixture = datafile::MakeSkeletonFixture().atlas;
    // Each row spoils one thing in an otherwise whole fixture, so a refusal can only come from
    // that change. For example, bounds starting at 60 with a width of 16 reach 76 on a page 64
    // wide.
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"size: 64,32", "size: 0,32"},
        {"size: 64,32", "size: 64"},
        {"size: 64,32", "size: 99999,32"},
        {"filter: linear", "filter: cubic"},
        {"pma: false", "pma: maybe"},
        {"bounds: 0,0,16,16", "bounds: 60,0,16,16"},
        {"bounds: 0,0,16,16", "bounds: -1,0,16,16"},
        {"bounds: 0,0,16,16", "bounds: 0,0,16,1e3"},
        {"rotate: 0", "rotate: 45"},
        {"index: -1", "index: x"},
        {"size: 64,32\n", "colour: red\nsize: 64,32\n"},
        {"arm.png\nsize: 64,32\n", "arm.png\nupper0\nsize: 64,32\n"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ReadAtlas(Replaced(fixture, c.from, c.to), &error), nullptr) << c.to;
        // Refusals within the text say which line they met, so the wording is checked as well as
        // the null.
        EXPECT_NE(error.find("atlas line"), std::string::npos) << error;
    }
    std::string error;
    // A control character in a page name is refused. The escape ends at the "p" because that is no
    // hex digit; a name starting with a letter from a to f would be swallowed into it.
    EXPECT_EQ(ReadAtlas("\x01page\nsize: 4,4\n", &error), nullptr);
    // One byte over the limit, made of blanks, so it is the size that must be reported and not the
    // content.
    const std::string huge(skel::MaxTextBytes + 1, ' ');
    EXPECT_EQ(ReadAtlas(huge, &error), nullptr);
    EXPECT_NE(error.find("16 MiB"), std::string::npos);
}

TEST(SkeletonJsonReader, ReadsTheFixture)
{
    const datafile::SkeletonFixture fixture = datafile::MakeSkeletonFixture();
    // Declared before the data and so destroyed after it, which the attachments need as they refer
    // to the atlas regions.
    const AtlasPtr atlas = ReadAtlas(fixture.atlas);
    std::string error;
    const auto data = ReadJson(atlas.get(), fixture.json, &error);
    ASSERT_NE(data, nullptr) << error;
    ASSERT_EQ(data->bones.size(), 3u);
    EXPECT_EQ(data->bones[2].parent, 1);
    EXPECT_EQ(data->bones[2].x, 20);
    ASSERT_EQ(data->slots.size(), 5u);
    EXPECT_EQ(data->slots[2].blendMode, skel::BlendMode_Additive);
    EXPECT_TRUE(data->slots[2].hasDarkColor);
    // The dark colour is written as "202020"; hex 20 is 32, and channels are kept as fractions of
    // 255.
    EXPECT_NEAR(data->slots[2].darkColor.r, 32.0f / 255.0f, 1e-6);
    ASSERT_EQ(data->skins.size(), 2u);
    ASSERT_NE(data->defaultSkin, nullptr);
    EXPECT_EQ(data->defaultSkin->name, "default");
    // Looked up by slot index and attachment name. The cast does not check the kind, so the type
    // is compared before any member of the mesh itself is read.
    const auto* mesh = static_cast<const skel::MeshAttachment*>(data->defaultSkin->GetAttachment(0, "skin"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->type, skel::AttachmentType::Mesh);
    EXPECT_EQ(mesh->triangles.size(), 6u);
    EXPECT_FLOAT_EQ(mesh->uvs[2], 1.0f);  // u of point 1: the region's right edge
    ASSERT_EQ(data->animations.size(), 2u);
    EXPECT_EQ(data->animations[0].name, "walk");
    EXPECT_FLOAT_EQ(data->animations[0].duration, 1.0f);
    EXPECT_FLOAT_EQ(data->animations[1].duration, 0.5f);
    ASSERT_EQ(data->events.size(), 1u);
    EXPECT_EQ(data->transformConstraints.size(), 1u);
}

// A weighted vertex is a bone count followed by index, x, y and weight for each bone. The three
// vertices here have 1, 2 and 1 bones, so the list holds 5 + 9 + 5 = 19 numbers where plain
// positions would take 6.
TEST(SkeletonJsonReader, ReadsWeightedVertices)
{
    const std::string json = R"({"bones":[{"name":"a"},{"name":"b","parent":"a"}],"slots":[{"name":"s","bone":"a"}],
        "skins":[{"name":"default","attachments":{"s":{"box":{"type":"boundingbox","vertexCount":3,
        "vertices":[1,0,0,0,1, 2,0,1,0,0.5,1,1,0,0.5, 1,1,5,5,1]}}}}]})";
    std::string error;
    const auto data = ReadJson(nullptr, json, &error);
    ASSERT_NE(data, nullptr) << error;
    const auto* box = static_cast<const skel::VertexAttachment*>(data->defaultSkin->GetAttachment(0, "box"));
    // Counts and indexes are split off in reading order: one bone (0), two bones (0 and 1), one
    // bone (1). The x, y and weight of the four influences make the 12 numbers left in the other
    // list.
    EXPECT_EQ(box->bones, (std::vector<int32_t>{1, 0, 2, 0, 1, 1, 1}));
    EXPECT_EQ(box->vertices.size(), 12u);
}

TEST(SkeletonJsonReader, RefusesDamagedTexts)
{
    const datafile::SkeletonFixture fixture = datafile::MakeSkeletonFixture();
    // The atlas stays whole for all the cases, so what fails is the changed skeleton text.
    const AtlasPtr atlas = ReadAtlas(fixture.atlas);
    const struct {
        const char* from;
        const char* to;
        // A part of the message the case must give, so that it cannot pass on some unrelated
        // fault. For example, a mesh of four points has indexes 0 to 3, and changing one to 4 must
        // say "out of range".
        const char* error;
    } cases[] = {
        {R"("x": 20, "length": 20)", R"("x": NaN, "length": 20)", "finite"},
        {R"("x": 20, "length": 20)", R"("x": Infinity, "length": 20)", "finite"},
        {R"("x": 20, "length": 20)", R"("x": 1e400, "length": 20)", "finite"},
        {R"("x": 20, "length": 20)", R"("x": "12abc", "length": 20)", "not a number"},
        {R"({"name": "root"},)", R"({"name": "root", "parent": "lower"},)", "names no bone"},
        {R"({"name": "root"},)", R"({"name": "root"}, {"name": "root"},)", "repeats"},
        {R"("triangles": [0,1,2, 2,3,0])", R"("triangles": [0,1,2, 2,3,4])", "out of range"},
        {R"("triangles": [0,1,2, 2,3,0])", R"("triangles": [0,1,2, 2,3])", "whole number of triangles"},
        {R"("uvs": [0,0, 1,0, 1,1, 0,1])", R"("uvs": [0,0, 1,0, 1,1, 0,2])", "out of range"},
        {R"({"path": "lower", "x": 10)", R"({"path": "nothing", "x": 10)", "region the atlas lacks"},
        {R"("end": "clip")", R"("end": "elsewhere")", "names no slot"},
        {R"("vertexCount": 4, "vertices": [-8,-8)", R"("vertexCount": 5, "vertices": [-8,-8)", "bone count"},
        {R"({"time": 1, "value": 0})", R"({"time": 0.25, "value": 0})", "goes back in time"},
        {R"("offset": 2)", R"("offset": 9)", "out of range"},
        {R"("offset": 2})", R"("offset": 2}, {"slot": "upper", "offset": 1})", "permutation"},
        {R"({"time": 0.25, "name": "step"})", R"({"time": 0.25, "name": "jump"})", "names no event"},
        {R"("blend": 1)", R"("blend": 4)", "out of range"},
        {R"("blend": 1)", R"("blend": 1.5)", "whole number"},
        {R"("dark": "202020")", R"("dark": "20202g")", "colour"},
        {R"("curve": [0.25, 0, 0.75, 1])", R"("curve": [1.5, 0, 0.75, 1])", "out of range"},
        {R"("curve": [0.25, 0, 0.75, 1])", R"("curve": "smooth")", "stepped"},
        {R"("mixRotate": 0, "mixX": 0, "mixY": 0})", R"("mixRotate": 2, "mixX": 0, "mixY": 0})", "out of range"},
        {R"("transform": "normal")", R"("transform": "sideways")", "transform mode"},
        {R"("bones": [)", R"("bones": {}, "x": [)", "not an array"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ReadJson(atlas.get(), Replaced(fixture.json, c.from, c.to), &error), nullptr) << c.to;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.to << ": " << error;
    }
    // Faults of the text as a whole: nothing at all, an array at the top, an object left open,
    // text after the end, a bone that is no object, and a hundred arrays opened and never closed.
    // Only some error text is asked for here, not its wording.
    const std::string texts[] = {"", "[]", "{", "{} x", "{\"bones\":[1]}", std::string(100, '[')};
    for (const std::string& text : texts) {
        std::string error;
        EXPECT_EQ(ReadJson(atlas.get(), text, &error), nullptr) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
