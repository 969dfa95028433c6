// Writes the seed corpus of every fuzz target at build time: the builder's minimal game whole and
// chunk by chunk, PNG images of every colour type, "fioq" and "2zoq" images, an options file, a
// command line, an input recording, stream and ds text samples, buffer files, file streams, zip
// archives, bytecode blocks and saved records. Small valid inputs only; the fuzzer grows its own
// corpus from them. Usage: zorove_fuzz_seeds <corpus folder>.
#include "datafile/audio_group_file.h"
#include "datafile/bytecode_assembler.h"
#include "datafile/png.h"
#include "datafile/wav.h"
#include "datafile/writer.h"
#include "tools/datafile/rich_game.h"

#include <bzlib.h>
#include <png.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

fs::path corpus;

void Put(const std::string& target, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(corpus / target);
    std::ofstream(corpus / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void PutText(const std::string& target, const std::string& name, const std::string& text)
{
    Put(target, name, Bytes(text.begin(), text.end()));
}

uint32_t Word(const Bytes& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
}

// A font of two glyphs, one with a kerning pair, on a one-entry page.
datafile::Game FontGame()
{
    using namespace datafile;
    Game game = MinimalGame();
    game.texturePageEntries = {{.sourceWidth = 16, .sourceHeight = 16}};
    game.texturePages = {TexturePageFromPixels(16, 16, Bytes(16 * 16 * 4, 0xFF))};
    game.fonts = {Font{.name = "fnt", .displayName = "Font", .texturePageEntry = 0,
        .glyphs = {{.character = 65, .x = 2, .y = 2, .w = 4, .h = 8, .shift = 5, .kerning = {}},
            {.character = 86, .x = 8, .y = 2, .w = 4, .h = 8, .shift = 5, .kerning = {{65, -1}}}}}};
    return game;
}

// The font's game with its page in the default group and in a dynamic one.
datafile::Game GroupGame()
{
    datafile::Game game = FontGame();
    game.textureGroups = {{.name = "__KW__default", .textures = {0}},
        {.name = "level", .directory = "levels", .extension = ".png", .loadType = 1, .textures = {0}, .fonts = {0}}};
    return game;
}

// The file whole, and each chunk's body on its own for that chunk's target.
void DataFileSeeds(const std::string& name, const Bytes& image)
{
    Put("data_file", name + ".win", image);
    for (size_t at = 8; at + 8 <= image.size();) {
        const uint32_t length = Word(image, at + 4);
        const std::string tag(reinterpret_cast<const char*>(image.data() + at), 4);
        Put("chunk_" + tag, name, Bytes(image.begin() + long(at + 8), image.begin() + long(at + 8 + length)));
        at += 8 + size_t(length);
    }
}

// A 3 x 2 image of the colour type at bit depth 8 (and a palette image at depth 4).
Bytes Png(int colourType, int bitDepth)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, [](png_structp p, png_bytep data, png_size_t length) {
        Bytes* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
    }, nullptr);
    const int width = 3, height = 2;
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const png_color palette[2] = {{255, 0, 0}, {0, 0, 255}};
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    Bytes row(size_t(width) * 8, 0x5A);
    if (colourType == PNG_COLOR_TYPE_PALETTE) std::memset(row.data(), 0x10, row.size());
    for (int y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

void ImageSeeds()
{
    Put("image_png", "gray", Png(PNG_COLOR_TYPE_GRAY, 8));
    Put("image_png", "gray_alpha", Png(PNG_COLOR_TYPE_GRAY_ALPHA, 8));
    Put("image_png", "rgb", Png(PNG_COLOR_TYPE_RGB, 8));
    Put("image_png", "rgba", Png(PNG_COLOR_TYPE_RGBA, 8));
    Put("image_png", "palette", Png(PNG_COLOR_TYPE_PALETTE, 4));
    // {tag, u16 width, u16 height, u32 unpacked size for "2zoq"} then the pixel ops.
    const Bytes ops = {0xFF, 9, 8, 7, 6, 0xF1, 100, 0x43, 0xC0 | 0x1F, 0x8F, 0xE0 | 0x8, 0x00, 0x1F, 0xF0};
    Bytes fioq = {'f', 'i', 'o', 'q', 4, 0, 2, 0, 0, 0, 0, 0};
    fioq.insert(fioq.end(), ops.begin(), ops.end());
    Put("image_fioq", "fioq", fioq);
    Bytes packed(fioq.size() * 2 + 600);
    unsigned int length = unsigned(packed.size());
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &length, reinterpret_cast<char*>(fioq.data()),
                             unsigned(fioq.size()), 9, 0, 0);
    Bytes zoq = {'2', 'z', 'o', 'q', 4, 0, 2, 0, uint8_t(fioq.size()), 0, 0, 0};
    zoq.insert(zoq.end(), packed.begin(), packed.begin() + length);
    Put("image_fioq", "2zoq", zoq);
}

void PutWord(Bytes& out, uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(word >> shift));
}

// An input replay of two mouse frames: marker, generator, reserved word, frame count, content
// flags and the empty info text, then 21 words a frame, packed with zlib as the runner saves it.
void ReplaySeeds()
{
    Bytes data;
    PutWord(data, 20817);
    for (uint32_t word = 0; word < 18; ++word) PutWord(data, word);
    for (uint32_t word : {0u, 2u, 1u}) PutWord(data, word);
    data.push_back(4);
    data.push_back(0);
    for (uint32_t value = 0; value < 2 * 21; ++value) PutWord(data, value % 3);
    Bytes packed(compressBound(uLong(data.size())));
    uLongf size = uLongf(packed.size());
    compress(packed.data(), &size, data.data(), uLong(data.size()));
    packed.resize(size);
    Put("input_replay", "two_mouse_frames", packed);
}

void TextSeeds()
{
    PutText("options_ini", "options.ini",
            "[DEFAULT]\nOrientLandscape=True\nDebug=1\nTrace=0\n; comment\n[Windows]\nSleepMargin=20\n"
            "[Ext]\nPreGraphicsInitFile=none.so|other.so\nPreGraphicsInitArg=x\n");
    const char line[] = "-game\0data.win\0-debug\0-sleepmargin\0005\0-headless\0-profiledump\0p.txt\0003\0-noaudio";
    Put("command_line", "switches", Bytes(line, line + sizeof line - 1));
    Put("input_recording", "two_frames", Bytes(2 * 5146, 0));
    // ds texts: the first byte picks the kind (0 list, 1 map, 2 grid), the rest is the text.
    PutText("ds_text", "list", std::string("\x00", 1) + "2F0100000200000000000000000000000000F03F01000000020000006162");
    PutText("ds_text", "map", "\x01" "1:6964:3FF0000000000000,3:78:7979,");
    PutText("csv_grid", "quoted", "name,score\r\n\"Smith, J\",\"say \"\"hi\"\"\"\n\n\ra,b,c\nd\n");
    PutText("ds_text", "grid", "\x02" "5B02000002000000010000000000000000000000000014400700000005000000");
    // Value streams: a real, a string, an array of two reals.
    Put("value_stream", "real", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
    Put("value_stream", "string", {1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'});
    Put("value_stream", "array", {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40});
    // Memory streams: an op byte per read (0 int, 1 real, 2 string, 3 zlib block).
    Put("memory_stream", "reads", {0, 7, 0, 0, 0, 2, 2, 0, 0, 0, 'h', 'i', 3, 0, 0, 0, 0, 0x78, 0x9C, 0x03, 0, 0, 0, 0, 1});
}

// A group file of a mono, a stereo and a missing entry; the stereo one at an odd offset.
void AudioGroupSeeds()
{
    const int16_t samples[] = {0, 1000, -1000, 32767, -32768, 0};
    Put("audio_group_file", "three", datafile::WriteAudioGroupFile({datafile::AudioEntry{datafile::EncodeWav(1, 8000, samples)},
                                                                  datafile::AudioEntry{datafile::EncodeWav(2, 44100, samples), true},
                                                                  std::nullopt}));
}

// The Ogg Vorbis tones the build writes, as compressed sounds hold them.
void OggSeeds()
{
    for (const char* name : {"mono_440", "stereo_330", "short_loop"}) {
        std::ifstream file(std::string(ZOROVE_OGG_FIXTURES) + "/" + name + ".ogg", std::ios::binary);
        Put("ogg_sound", name, Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    }
}

// Buffer files behind their header (kind, size, source offset, count, destination offset), file
// streams behind theirs (mode, reads), a high-score table and a gamepad mapping line.
void FileSeeds()
{
    PutText("buffer_file", "grow_whole", std::string("\x01\x00\x00\x00\xff\xff\x00\x00", 8) + "bytes of a file");
    PutText("buffer_file", "fixed_partial", std::string("\x00\x08\x02\x00\x04\x00\x03\x00", 8) + "0123456789");
    PutText("buffer_file", "wrap_past_end", std::string("\x02\x04\x00\x00\x09\x00\x02\x00", 8) + "abcdefghi");
    PutText("file_stream", "text_reals", std::string("\x01\x55", 2) + "\xEF\xBB\xBF" "1.5 -2e3\r\n.25\nword 7\r\n");
    PutText("file_stream", "binary_mixed", std::string("\x00\xE4", 2) + "12 ab\ncd\r\n3.0e+2x");
    PutText("file_stream", "append_text", std::string("\x03\x1B", 2) + "line one\nline two\n");
    Bytes scores;
    PutWord(scores, 0x43534948);
    PutWord(scores, 0);
    for (const char* name : {"Ann", "Bartholomew", "", "<nobody>", "<nobody>", "<nobody>", "<nobody>", "<nobody>",
                             "<nobody>", "<nobody>"}) {
        const std::string text(name);
        PutWord(scores, uint32_t(text.size()));
        scores.insert(scores.end(), text.begin(), text.end());
        scores.resize((scores.size() + 3) & ~size_t(3), ' ');
        PutWord(scores, 100);
    }
    for (int b = 0; b < 4; ++b) scores[size_t(4 + b)] = uint8_t(scores.size() >> (8 * b));
    Put("high_score_file", "hiscore.dat", scores);
    PutText("gamepad_mapping", "pad", "03000000300f00000a01000000000000,Pad,a:b2,b:b1,back:b9,dpdown:h0.4,"
                                      "leftx:a0,lefty:~a1,+rightx:a3,-righty:a4,lefttrigger:+a5,platform:Linux,");
}

// Archives as the writer of the libzip the runner reads with makes them: stored and deflated
// entries, a folder, a nested name and an empty entry.
void ZipSeeds()
{
    struct Entry {
        const char* name;
        std::string bytes;
        zip_int32_t method;
    };
    const Entry entries[] = {{"a.txt", "stored text", ZIP_CM_STORE},
                             {"dir/", "", ZIP_CM_DEFAULT},
                             {"dir/b.bin", std::string(300, 'z') + "tail", ZIP_CM_DEFLATE},
                             {"empty.txt", "", ZIP_CM_DEFAULT}};
    fs::create_directories(corpus / "zip_archive");
    const std::string path = (corpus / "zip_archive" / "entries.zip").string();
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const Entry& entry : entries) {
        if (std::string(entry.name).back() == '/') {
            zip_dir_add(archive, entry.name, ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name, source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, zip_uint64_t(index), entry.method, 0);
    }
    zip_close(archive);
}

// Blocks with branches back and forth, with-blocks, calls and operands of every width.
void BytecodeSeeds()
{
    const char* blocks[][2] = {
        {"loop", "push.i 0\npop.v.i local.i\ntop:\npush.v local.i\npush.i 10\nset.i.i lt\nbf done\n"
                 "push.v local.i\npush.i 1\nadd.i.v\npop.v.v local.i\nb top\ndone:\nexit.i"},
        {"with", "push.i -1\npushenv end\nstart:\npush.d 1.5\npop.v.d self.x\nend:\npopenv start\nexit.i"},
        {"calls", "push.s \"#0\"\ncall.i #3 1\npopz.v\npush.l 5\npush.e 2\npopz.i\npopz.l\nret.v"},
    };
    for (const auto& [name, text] : blocks) Put("bytecode_dispatch", name, datafile::AssembleBytecode(text).bytes);
}

void PutFloat(Bytes& out, float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, 4);
    PutWord(out, word);
}

// An instance record of object 3 with and without its path and timeline part (after the byte
// that asks for relinking), and a table of two virtual keys.
void RecordSeeds()
{
    for (const bool withPath : {false, true}) {
        Bytes record = {1};
        for (uint32_t word : {100001u, 0u, 3u, uint32_t(-1)}) PutWord(record, word);
        for (float field : {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f}) PutFloat(record, field);
        PutWord(record, 0xFFFFFF);
        PutWord(record, uint32_t(-1));
        for (int field = 0; field < 18; ++field) PutFloat(record, float(field));
        PutWord(record, 1);
        for (int alarm = 0; alarm < 12; ++alarm) PutWord(record, uint32_t(alarm == 3 ? 5 : -1));
        PutWord(record, withPath ? 1 : 0);
        if (withPath) {
            for (float field : {2.0f, 0.5f, 0.25f, 1.0f, 1.0f, 0.0f}) PutFloat(record, field);
            PutWord(record, 1);
            for (float field : {4.0f, 8.0f}) PutFloat(record, field);
            PutWord(record, 0);
            for (float field : {0.0f, 1.0f, 3.0f}) PutFloat(record, field);
        }
        PutWord(record, 9);
        PutWord(record, 0);
        Put("instance_record", withPath ? "with_path" : "plain", record);
    }
    Bytes keys;
    PutWord(keys, 852);
    PutWord(keys, 2);
    for (uint32_t key = 0; key < 2; ++key) {
        for (uint32_t half : {1u, 0u, key, 0u}) keys.push_back(uint8_t(half));
        for (uint32_t field : {5u, 6u, 12u, 13u, 7u, 7u, 0u, 0u, 65u + key, 0u}) PutWord(keys, field);
    }
    Put("virtual_keys", "two_keys", keys);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorove_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    corpus = argv[1];
    DataFileSeeds("minimal", datafile::WriteDataFile(datafile::MinimalGame()));
    DataFileSeeds("rich", datafile::WriteDataFile(RichGame()));
    DataFileSeeds("font", datafile::WriteDataFile(FontGame()));
    DataFileSeeds("groups", datafile::WriteDataFile(GroupGame()));
    ImageSeeds();
    TextSeeds();
    AudioGroupSeeds();
    OggSeeds();
    ReplaySeeds();
    FileSeeds();
    ZipSeeds();
    BytecodeSeeds();
    RecordSeeds();
    return 0;
}
