// The typed description of a game that WriteDataFile turns into a data file. Plain structs whose
// defaults are the values a fresh asset has, so a fixture sets only what its test is about.
// Invariant: nothing here knows about offsets; layout belongs to the chunk writers alone.
#pragma once

#include "datafile/vector_sprite.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace datafile {

// A text field that may be absent (written as offset 0). Required texts are plain std::string.
using Text = std::optional<std::string>;

// Window flags of the header.
enum WindowFlag : uint32_t {
    WindowFullscreen = 0x1,
    WindowVsync = 0x2,
    WindowInterpolate = 0x8,
    WindowKeepAspect = 0x10,
    WindowShowCursor = 0x20,
    WindowResizable = 0x40,
    WindowBorderless = 0x4000,
};

// GEN8. `formatVersion` and `runtimeGeneration` also choose the layouts of other chunks.
struct Header {
    uint8_t debuggingDisabled = 1;
    uint8_t formatVersion = 17;
    Text configurationName{};
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 0;
    std::string projectName = "Game";
    uint32_t runtimeGeneration = 2;
    uint32_t windowWidth = 640;
    uint32_t windowHeight = 480;
    uint32_t windowFlags = WindowVsync | WindowShowCursor;
    std::string displayName = "Game";
    uint64_t optionFlags = 0;
    std::vector<uint32_t> roomOrder{};
    float gameSpeed = 60.0f;
};

// Flag bits of the options chunk.
enum OptionFlag : uint64_t {
    OptionFullscreen = 1ull << 0,
    OptionAudioOn = 1ull << 2,
    OptionShowCursor = 1ull << 4,
    OptionAllowFullscreenSwitching = 1ull << 9,
    OptionFreezeOnFocusLoss = 1ull << 15,
    OptionAbortOnAnyError = 1ull << 21,
    OptionPixelRoundedBoxes = 1ull << 27,
    OptionNoFileSandbox = 1ull << 28,
    OptionCompiledCodeCompatibility = 1ull << 29,
};

struct Constant {
    std::string name{};
    std::string value{};
};

// OPTN, written in the newer layout (version 2).
struct Options {
    uint64_t flags = OptionShowCursor | OptionAllowFullscreenSwitching;
    int32_t scale = 100;
    uint32_t windowColour = 0xFFFFFF;
    std::vector<Constant> constants{};
};

struct Language {
    std::string name{};
    std::string region{};
    std::vector<std::string> texts{};  // one per entry id
};

// LANG.
struct Languages {
    std::vector<std::string> entryIds{};
    std::vector<Language> languages{};
};

struct ExtensionFunction {
    std::string name{};
    uint32_t id = 0;
    uint32_t kind = 12;
    uint32_t returnType = 2;
    std::string externalName{};
    std::vector<uint32_t> argumentTypes{};  // 1 text, anything else a number
};

struct ExtensionFile {
    std::string fileName{};
    std::string finalFunction{};
    std::string initFunction{};
    uint32_t kind = 0;
    std::vector<ExtensionFunction> functions{};
};

struct ExtensionOption {
    std::string name{};
    std::string valueBase64{};
    uint32_t type = 2;  // 0 bool, 1 real, 2 text
};

// One package of EXTN; an empty slot of the package list is std::nullopt.
struct ExtensionPackage {
    std::string sourceTag{};
    std::string name{};
    std::string extraText{};
    std::vector<ExtensionFile> files{};
    std::vector<ExtensionOption> options{};
};

// SCPT record. The top bit of `codeIndex` is the constructor marker.
struct Script {
    std::string name{};
    uint32_t codeIndex = 0;
};

// One entry of CODE: a name and where in which bytecode block it starts. Entries of the newer
// format may share a block; older-format entries each own theirs and have no start offset,
// locals or argument word.
struct CodeEntry {
    std::string name{};
    uint32_t block = 0;
    uint32_t startOffset = 0;
    uint16_t locals = 0;
    uint16_t argumentWord = 0;  // argument count in bits 0-12, flags in bits 13-15
};

// A place in a bytecode block that the loader patches with a variable or function id.
struct Occurrence {
    uint32_t block = 0;
    uint32_t offset = 0;  // the instruction's byte offset in the block
};

// CODE.
struct Code {
    std::vector<std::vector<uint8_t>> blocks{};
    std::vector<CodeEntry> entries{};
};

// A VARI record; the chain through its occurrences is built by the writer.
struct Variable {
    std::string name{};
    int32_t kind = 0;
    int32_t id = 0;
    std::vector<Occurrence> occurrences{};
};

// VARI. The counts are written only in the newer format.
struct Variables {
    uint32_t globalCount = 0;
    uint32_t instanceCount = 0;
    uint32_t maxLocals = 0;
    std::vector<Variable> list{};
};

// A FUNC record.
struct Function {
    std::string name{};
    std::vector<Occurrence> occurrences{};
};

// One event of an object; `codeIndex` runs when the event fires. Collision events have type 4
// and the other object's index as subtype.
struct ObjectEvent {
    int32_t type = 0;
    int32_t subtype = 0;
    uint32_t codeIndex = 0;
};

struct PhysicsVertex {
    float x = 0;
    float y = 0;
};

struct ObjectPhysics {
    bool enabled = false;
    bool sensor = false;
    int32_t shape = 0;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;
    bool awake = true;
    bool kinematic = false;
    std::vector<PhysicsVertex> vertices{};
};

// OBJT record; an empty slot of the object list is std::nullopt.
struct Object {
    std::string name{};
    int32_t sprite = -1;
    bool visible = true;
    bool managed = false;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    ObjectPhysics physics{};
    std::vector<ObjectEvent> events{};
};

struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t background = -1;
    int32_t x = 0;
    int32_t y = 0;
    bool tileHorizontally = true;
    bool tileVertically = true;
    int32_t hspeed = 0;
    int32_t vspeed = 0;
    bool stretch = false;
};

struct RoomView {
    bool enabled = false;
    int32_t viewX = 0;
    int32_t viewY = 0;
    int32_t viewWidth = 640;
    int32_t viewHeight = 480;
    int32_t portX = 0;
    int32_t portY = 0;
    int32_t portWidth = 640;
    int32_t portHeight = 480;
    int32_t hborder = 32;
    int32_t vborder = 32;
    int32_t hspeed = -1;
    int32_t vspeed = -1;
    int32_t followObject = -1;
};

struct RoomInstance {
    int32_t x = 0;
    int32_t y = 0;
    int32_t object = 0;
    int32_t id = 100001;
    int32_t creationCode = -1;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float imageSpeed = 1.0f;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;  // blend in the low 24 bits, alpha in the top byte
    float angle = 0.0f;
    int32_t preCreateCode = -1;
};

struct RoomTile {
    int32_t x = 0;
    int32_t y = 0;
    int32_t background = 0;
    int32_t sourceX = 0;
    int32_t sourceY = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t id = 10000001;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
};

struct LayerEffectProperty {
    int32_t type = 0;  // 0 number, 1 colour, 2 texture
    std::string name{};
    std::string value{};
};

// Layer type 1.
struct LayerBackground {
    bool visible = true;
    bool foreground = false;
    int32_t sprite = -1;
    bool tileHorizontally = false;
    bool tileVertically = false;
    bool stretch = false;
    uint32_t colour = 0xFFFFFFFF;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
};

// Layer type 2: the ids of the room's instances that live on this layer.
struct LayerInstances {
    std::vector<int32_t> ids{};
};

struct LayerSprite {
    std::string name{};
    int32_t sprite = -1;
    int32_t x = 0;
    int32_t y = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float imageIndex = 0.0f;
    float angle = 0.0f;
};

struct LayerSequence {
    std::string name{};
    int32_t sequence = -1;
    int32_t x = 0;
    int32_t y = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float speedScale = 1.0f;
    int32_t speedType = 0;
    float headPosition = 0.0f;
    float angle = 0.0f;
};

// Layer type 3. An absent list is written as offset 0.
struct LayerAssets {
    std::optional<std::vector<RoomTile>> tiles{};
    std::optional<std::vector<LayerSprite>> sprites{};
    std::optional<std::vector<LayerSequence>> sequences{};
};

// Layer type 4: `cells` holds width x height tile words, row by row.
struct LayerTilemap {
    int32_t tileset = -1;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> cells{};
};

// Layer type 6.
struct LayerEffect {};

// A layer type without content (5, 7 and any other value).
struct LayerEmpty {
    int32_t type = 5;
};

using LayerContent = std::variant<LayerInstances, LayerBackground, LayerAssets, LayerTilemap, LayerEffect, LayerEmpty>;

struct Layer {
    std::string name{};
    int32_t id = 0;
    int32_t depth = 0;
    float x = 0.0f;
    float y = 0.0f;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    bool visible = true;
    bool effectEnabled = true;
    Text effectType{};
    std::vector<LayerEffectProperty> effectProperties{};  // one parameter's properties consecutive
    LayerContent content{};
};

enum RoomFlag : uint16_t {
    RoomViewsEnabled = 0x1,
    RoomClearViewBackgrounds = 0x2,
    RoomDoNotClearDisplay = 0x4,
};

// ROOM record; an empty slot of the room list is std::nullopt. Version 2 carries layers; version
// 0 or 1 is a legacy room drawn through its backgrounds and tiles.
struct Room {
    std::string name{};
    Text caption{};
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 60;
    bool persistent = false;
    uint32_t colour = 0;
    bool showColour = true;
    int32_t creationCode = -1;
    uint16_t flags = 0;
    int16_t version = 2;
    std::vector<RoomBackground> backgrounds{};
    std::vector<RoomView> views{};
    std::vector<RoomInstance> instances{};
    std::vector<RoomTile> tiles{};
    bool physics = false;
    float gravityX = 0.0f;
    float gravityY = 0.0f;
    float pixelsToMetres = 0.1f;
    std::vector<Layer> layers{};
    // Version 3: the sequences the room plays on a "Sequence" layer of its own, {u32 count; ids}.
    std::vector<int32_t> sequences{};
};

// TPAG entry: where an image lies on its texture page (`page` indexes Game::texturePages).
struct TexturePageEntry {
    int16_t sourceX = 0;
    int16_t sourceY = 0;
    int16_t sourceWidth = 0;
    int16_t sourceHeight = 0;
    int16_t targetX = 0;
    int16_t targetY = 0;
    int16_t targetWidth = 0;
    int16_t targetHeight = 0;
    int16_t boundingWidth = 0;
    int16_t boundingHeight = 0;
    int16_t page = 0;
};

// TXTR record. An empty `data` is a page kept outside the data file (a texture group's file).
struct TexturePage {
    uint32_t flags = 0;  // bit 0: scalable
    uint32_t mipCount = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t groupPage = 0;
    std::vector<uint8_t> data{};  // PNG, "fioq", "2zoq" or "RAW " image
};

// BGND record; an empty slot of the background list is std::nullopt. The tileset fields are
// written from `tilesetVersion` 2 on; `frames` then holds tileCount x frameCount tile indices.
struct Background {
    std::string name{};
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    std::optional<uint32_t> texturePageEntry{};  // index into Game::texturePageEntries
    int32_t tilesetVersion = 0;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t horizontalSeparator = 0;
    int32_t verticalSeparator = 0;
    int32_t tileColumns = 0;
    int32_t frameCount = 0;
    int32_t tileCount = 0;
    int64_t frameLength = 0;  // microseconds
    std::vector<int32_t> frames{};
};

// An animation curve's channel: its points are {posx, value, inHandleX, inHandleY, outHandleX,
// outHandleY}, the handles relative to the point. `curveType`: 0 linear, 1 catmull-rom, 2 bezier.
struct AnimCurveChannel {
    std::optional<std::string> name{};
    int32_t curveType = 0;
    int32_t iterations = 16;
    std::vector<std::array<float, 6>> points{};
};

// ACRV record; an empty slot of the curve list is std::nullopt (written as offset 0). Embedded in
// a track or a key, it is written without its name.
struct AnimCurve {
    std::optional<std::string> name{};
    std::vector<AnimCurveChannel> channels{};
};

// One channel's key where a number does not say it all. `value` is what a number says for the
// track's type: the sprite, object, sequence, sound, shown frame or bool (whole numbers), the real
// value, or a colour's 32 bits. A text key also has its text, wrap word, alignment word and font;
// a string key its text; an audio key its emitter and playback mode; a real or colour key the id
// of the curve it follows or a curve of its own.
struct SequenceKey {
    int32_t channel = 0;
    double value = 0;
    std::string text{};  // none when empty
    int32_t wrap = 0;    // the runner wraps on 1 only
    int32_t alignment = 0;
    int32_t font = -1;
    int32_t emitter = -1;
    int32_t playbackMode = 0;
    int32_t curveId = -1;
    std::optional<AnimCurve> curve{};
};

// A keyframe of a sequence track: where it starts, how many frames it lasts, and one key per
// channel from 0 up. A graphic track keys a sprite index (a whole number) on channel 0, a
// sprite-frames track the frame a sprite shows (a whole number) on channel 0; a real
// track keys a number per channel, as its parent's "position" track keys x on 0 and y on 1.
// Non-empty `keys` are written in place of `channels`, in their order.
struct SequenceKeyframe {
    float frame = 0;
    float length = 1;
    std::vector<float> channels{};
    bool stretch = false;
    bool disabled = false;
    std::vector<SequenceKey> keys{};
};

enum class SequenceTrackType : uint8_t {
    Graphic,
    Real,
    SpriteFrames,
    Instance,
    Colour,
    Sequence,
    Audio,
    Text,
    Group,
    ClipMask,
    ClipMaskMask,
    ClipMaskSubject,
    String,
    Bool,
};

// A track's tag: 0 links the track to the track of id `linkedTrack` (ids count the tracks of SPRT's
// sequences and then SEQN's in the order they are read: a track before its sub-tracks), 1 hides
// it, 2 disables it.
struct SequenceTag {
    int32_t type = 0;
    int32_t linkedTrack = -1;
};

// `subType` defaults to the parameter the track's name gives (src/sequences/model/track_parameters.h).
// `curves` are the track's own curve resources. Group and clip-mask tracks carry no keys.
struct SequenceTrack {
    SequenceTrackType type = SequenceTrackType::Graphic;
    std::string name{};
    std::vector<SequenceTrack> subTracks{};
    std::vector<SequenceKeyframe> keyframes{};
    std::optional<int32_t> subType{};
    int32_t traits = 0;
    int32_t flag = 0;
    std::vector<SequenceTag> tags{};
    std::vector<AnimCurve> curves{};
    int32_t interpolation = 0;  // real and colour tracks
};

// A message or moment keyframe: per channel from 0 up, the message texts, or for a moment none or
// the one function it names.
struct SequenceEventKeyframe {
    float frame = 0;
    float length = 0;
    bool stretch = false;
    bool disabled = false;
    std::vector<std::vector<std::string>> channels{};
};

// An event override: the event's index (0 create .. 6 async system, -1 none) and the function.
struct SequenceFunction {
    int32_t event = -1;
    std::string name{};
};

// SEQN record; an empty slot of the sequence list is std::nullopt. `loopMode`: 0 once, 1 loop,
// 2 ping-pong; `playbackSpeedType`: 0 frames per second, 1 frames per game frame. The tracks are
// stored in this order (the runner lists them last first). An empty name writes none.
struct Sequence {
    std::string name{};
    int32_t loopMode = 0;
    float playbackSpeed = 60.0f;
    int32_t playbackSpeedType = 0;
    float length = 60.0f;
    int32_t xorigin = 0;
    int32_t yorigin = 0;
    float volume = 1.0f;
    std::vector<SequenceTrack> tracks{};
    std::vector<SequenceEventKeyframe> messages{};
    std::vector<SequenceFunction> functions{};
    std::vector<SequenceEventKeyframe> moments{};
};

// The ten words of a sprite's nine-slice record.
struct NineSlice {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool enabled = false;
    int32_t tileModes[5] = {};
};

// SPRT record; an empty slot of the sprite list is std::nullopt. Without `headerVersion` the record
// has the short header (its frame count at +56); with it, the extended header of that version,
// whose playback fields, sequence and nine-slice are written only under header.runtimeGeneration 2
// or more. A mask is height x ((width + 7) >> 3) bytes of bit rows (SpriteMaskFromPixels).
// An atlas page of a skeleton sprite: its size and a spare word.
struct SkeletonPage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t spare = 0;
};

struct Sprite {
    std::string name{};
    int32_t width = 1;
    int32_t height = 1;
    int32_t bboxLeft = 0;
    int32_t bboxRight = 0;
    int32_t bboxBottom = 0;
    int32_t bboxTop = 0;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    int32_t bboxMode = 0;
    int32_t collisionKind = 1;  // 1 precise, 2 rotated rectangle, other values neither
    int32_t originX = 0;
    int32_t originY = 0;
    std::optional<int32_t> headerVersion{};
    int32_t kind = 0;  // 0 bitmap, 1 vector, 2 skeleton
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    std::optional<Sequence> sequence{};  // the sprite's own sequence, a whole record
    std::optional<NineSlice> nineSlice{};
    // Under runtime generation 2 or more a short-header record may give its frame count as 0 at +56
    // and the real count in the payload's first word; a record without frames always does.
    bool frameCountInPayload = false;
    std::vector<std::optional<uint32_t>> frames{};  // indices into Game::texturePageEntries
    std::vector<std::vector<uint8_t>> masks{};
    uint32_t vectorVersion = 8;        // kind 1 with raw vectorData: entries follow from version 8 on
    std::vector<uint8_t> vectorData{};  // kind 1: the payload as it stands, for damaged input
    std::optional<VectorSprite> vector{};  // kind 1: encoded, the wrapper's version its version
    uint32_t skeletonVersion = 2;       // kind 2
    std::string skeletonJson{};          // written scrambled
    std::string skeletonAtlas{};         // written scrambled
    // Versions 0 and 1 write the first page's size (zeros without one); versions 2 and 3 write
    // every page's record. Page i draws from frame i's entry.
    std::vector<SkeletonPage> skeletonPages{};
};

// A stage of a shader: GLSL source, or the message of a stage that failed to compile.
struct ShaderStageSource {
    std::string text;
    bool message = false;
};

// The SHDR entry of a shader. Kind 1 receives its 4x4 uniforms transposed.
struct Shader {
    std::string name;
    int32_t kind = 2;
    std::vector<std::string> attributes{};
    std::optional<ShaderStageSource> vertex{};
    std::optional<ShaderStageSource> pixel{};
};

// A kerning pair of a glyph: drawn directly after `other`, the glyph moves by `amount`.
struct KerningPair {
    int16_t other = 0;
    int16_t amount = 0;
};

// Where one character lies on its font's texture-page entry and how the pen moves past it.
struct Glyph {
    uint16_t character = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t w = 0;
    int16_t h = 0;
    int16_t shift = 0;
    int16_t offset = 0;
    std::vector<KerningPair> kerning{};  // ascending `other`
};

// PATH record; an empty slot of the path list is std::nullopt. Kind 0 joins the points with
// straight lines, kind 1 with a smooth curve.
struct PathRecordPoint {
    float x = 0;
    float y = 0;
    float speed = 100;
};

struct Path {
    std::string name{};
    uint32_t kind = 0;
    bool closed = false;
    uint32_t precision = 4;
    std::vector<PathRecordPoint> points{};
};

// FONT record; an empty slot of the font list is std::nullopt. From header format version 17 on
// the record carries a float size and the ascender fields; before it an integer size. `antialias`
// is the level the range word stores plus one; -1 stores none.
struct Font {
    std::string name{};
    std::string displayName{};
    float size = 12.0f;
    bool bold = false;
    bool italic = false;
    uint16_t firstChar = 32;
    uint8_t charset = 0;
    int32_t antialias = -1;
    uint32_t lastChar = 127;
    std::optional<uint32_t> texturePageEntry{};  // index into Game::texturePageEntries
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    int32_t ascenderOffset = 0;
    int32_t ascender = 0;
    std::vector<Glyph> glyphs{};  // ascending `character`
};

// SOND record; an empty slot of the sound list is std::nullopt. `kind`: 100 streamed from its
// file, 101 a WAV image in AUDO, 102 Ogg data kept compressed, 103 Ogg data decoded on load.
struct Sound {
    std::string name{};
    int32_t kind = 101;
    Text fileName{};
    float volume = 1.0f;
    int32_t group = 0;       // index into Game::audioGroups
    int32_t audioEntry = -1;  // index into Game::audioEntries; -1 for none
};

// An AUDO entry: a WAV image (EncodeWav) or an Ogg file. An entry at an odd offset puts its
// samples at odd addresses, as files may; empty slots of the entry list are std::nullopt.
struct AudioEntry {
    std::vector<uint8_t> data{};
    bool oddOffset = false;
};

// The FEDS entry of a layer effect: its name and its description as JSON text.
struct EffectDescriptionEntry {
    std::string name;
    std::string description;
};

// EMBI record: an image the runner finds by name.
struct EmbeddedImage {
    std::string name;
    std::optional<uint32_t> texturePageEntry{};  // index into Game::texturePageEntries
};

// TGIN group: its texture list holds positions in Game::texturePages; a load type of 0 keeps the
// pages in the data file, any other makes the group dynamic (its pages in files of their own).
struct TextureGroup {
    std::string name{};
    std::optional<std::string> directory{};
    std::optional<std::string> extension{};
    int32_t loadType = 0;
    std::vector<uint32_t> textures{};
    std::vector<uint32_t> sprites{};
    std::vector<uint32_t> fonts{};
    std::vector<uint32_t> tilesets{};
};

// A moment of a timeline: its time step and the code index of the event code it runs.
struct TimelineMoment {
    int32_t time = 0;
    uint32_t codeIndex = 0;
};

// TMLN record; an empty slot of the timeline list is std::nullopt. The moments are stored in
// this order, which the runner's lookups expect in non-decreasing time.
struct Timeline {
    std::string name{};
    std::vector<TimelineMoment> moments{};
};

// The key of a tagged asset: its type (0 object .. 12 animation curve) above its index; scripts
// are keyed by their id, 100000 plus their index.
constexpr uint32_t TagKey(uint32_t type, uint32_t index) { return type << 24 | (index & 0xFFFFFFu); }

// A TAGS asset record. `tags` reference the STRG texts, as the tag list does; `copiedTags` are
// written as copies of their own inside the chunk, to show a record that names a text by an
// offset the tag list does not hold.
struct AssetTags {
    uint32_t key = 0;
    std::vector<std::string> tags{};
    std::vector<std::string> copiedTags{};
};

// TAGS, version 1: the tag list and the asset records, in order (a repeated key is written as given).
struct Tags {
    uint32_t version = 1;
    std::vector<std::string> tags{};
    std::vector<AssetTags> assets{};
};

struct Game {
    Header header{};
    std::vector<std::string> strings{};  // the first STRG entries, in this order (bytecode indexes them)
    std::optional<Options> options{};
    std::optional<Languages> languages{};
    std::vector<std::optional<ExtensionPackage>> extensions{};
    std::vector<std::optional<Script>> scripts{};
    std::vector<uint32_t> globalInitCodes{};
    Code code{};
    std::optional<Variables> variables{};
    std::vector<Function> functions{};
    std::vector<uint32_t> gameEndCodes{};
    std::vector<std::string> features{};
    std::vector<std::optional<Object>> objects{};
    std::vector<std::optional<Sprite>> sprites{};
    std::vector<std::optional<Background>> backgrounds{};
    std::vector<std::optional<Room>> rooms{};
    std::vector<TexturePageEntry> texturePageEntries{};
    std::vector<TexturePage> texturePages{};
    std::vector<std::optional<Shader>> shaders{};
    std::vector<std::optional<Font>> fonts{};
    std::vector<std::optional<Path>> paths{};  // none writes no PATH
    std::vector<std::optional<Sound>> sounds{};
    std::vector<std::optional<AudioEntry>> audioEntries{};
    std::vector<std::string> audioGroups{};  // AGRP's names; none writes no AGRP
    std::vector<EffectDescriptionEntry> effectDescriptions{};
    std::vector<EmbeddedImage> embeddedImages{};
    std::vector<TextureGroup> textureGroups{};  // none writes no TGIN
    std::vector<std::optional<AnimCurve>> animCurves{};  // none writes no ACRV
    std::vector<std::optional<Sequence>> sequences{};  // none writes no SEQN
    std::vector<std::optional<Timeline>> timelines{};  // none writes no TMLN
    std::optional<Tags> tags{};                        // none writes no TAGS
};

// The smallest game that runs: one 640 x 480 room whose instances layer holds one instance
// (id 100001) of one object without sprite or events.
Game MinimalGame();

}  // namespace datafile
