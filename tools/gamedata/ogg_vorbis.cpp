/*
 * Turns 16-bit mono samples into an Ogg Vorbis stream held in memory. EncodeOggVorbis writes the
 * header pages, feeds the samples in short runs and drains finished packets into pages after each
 * run, so the encoder's buffers stay small. The encoder is released before the finished bytes are
 * decoded through an in-memory reader to count their samples.
 */
#include "gamedata/ogg_vorbis.h"

#include "gamedata/waveform.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace gamedata {

namespace {

constexpr int StreamSerial = 0x5a6f726f;
// The failure text in the constructor spells this value out, so the two change together.
constexpr float Quality = 0.4f;
// Samples handed over per write, not a Vorbis block size, which the encoder chooses itself. 2500
// samples go in as 1024, 1024 and 452.
constexpr size_t BlockSamples = 1024;

// The encoder's states, released in the reverse order of their making.
struct VorbisEncoder {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;

    VorbisEncoder()
    {
        vorbis_info_init(&info);
        // A constructor that throws never reaches its destructor, so info is cleared by hand here.
        if (vorbis_encode_init_vbr(&info, 1, SampleRate, Quality) != 0) {
            vorbis_info_clear(&info);
            throw std::runtime_error("libvorbisenc refuses mono at quality 0.4");
        }
        vorbis_comment_init(&comment);
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, StreamSerial);
    }

    ~VorbisEncoder()
    {
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }

    // dsp keeps a pointer to info and block one to dsp, so a copy would point into the original.
    VorbisEncoder(const VorbisEncoder&) = delete;
    VorbisEncoder& operator=(const VorbisEncoder&) = delete;
};

// A page's header and body point into the stream's own memory, which the next call on the stream
// may reuse, so they are copied at once.
void AppendPage(const ogg_page& page, std::vector<uint8_t>& out)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

void WriteHeaders(VorbisEncoder& encoder, std::vector<uint8_t>& out)
{
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&encoder.dsp, &encoder.comment, &identification, &comments, &codebooks);
    // Vorbis requires these three packets in this order, ahead of the first audio packet.
    ogg_stream_packetin(&encoder.stream, &identification);
    ogg_stream_packetin(&encoder.stream, &comments);
    ogg_stream_packetin(&encoder.stream, &codebooks);
    // The audio starts on a page of its own, as decoders expect.
    ogg_page page;
    while (ogg_stream_flush(&encoder.stream, &page) != 0) AppendPage(page, out);
}

// Encodes what the analysis has ready into pages.
void DrainBlocks(VorbisEncoder& encoder, std::vector<uint8_t>& out)
{
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&encoder.dsp, &encoder.block) == 1) {
        // No packet is asked for here, because the bitrate manager takes the block and hands out
        // the packets below.
        vorbis_analysis(&encoder.block, nullptr);
        vorbis_bitrate_addblock(&encoder.block);
        while (vorbis_bitrate_flushpacket(&encoder.dsp, &packet) != 0) {
            // Unlike a flush, pageout gives a page once enough data has gathered, and the rest
            // waits in the stream.
            ogg_stream_packetin(&encoder.stream, &packet);
            while (ogg_stream_pageout(&encoder.stream, &page) != 0) AppendPage(page, out);
        }
    }
}

struct MemoryFile {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
};

size_t ReadMemory(void* into, size_t size, size_t count, void* source)
{
    auto& file = *static_cast<MemoryFile*>(source);
    // The cursor never passes the end, so the subtraction cannot wrap, and at the end zero bytes
    // are taken, which tells the decoder that the file is over.
    const size_t taken = std::min(size * count, file.bytes.size() - file.at);
    std::memcpy(into, file.bytes.data() + file.at, taken);
    file.at += taken;
    return size == 0 ? 0 : taken / size;
}

size_t DecodedSampleCount(const std::vector<uint8_t>& ogg)
{
    MemoryFile file{ogg};
    OggVorbis_File vorbis;
    // Without a seek function libvorbisfile treats the source as a plain stream and reads it front
    // to back. There is nothing to close, since the bytes belong to the caller.
    const ov_callbacks callbacks{ReadMemory, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&file, &vorbis, nullptr, 0, callbacks) != 0) {
        throw std::runtime_error("libvorbisfile cannot open the encoded music");
    }
    size_t samples = 0;
    char buffer[8192];
    int section = 0;
    // ov_read is asked for signed 16-bit little-endian output, so two bytes are one mono sample.
    // It answers zero at the end and a negative number on an error.
    long bytes = 0;
    while ((bytes = ov_read(&vorbis, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) samples += static_cast<size_t>(bytes) / 2;
    ov_clear(&vorbis);
    if (bytes < 0) throw std::runtime_error("libvorbisfile fails to decode the encoded music");
    return samples;
}

}  // namespace

std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    {
        VorbisEncoder encoder;
        WriteHeaders(encoder, out);
        for (size_t at = 0; at < samples.size(); at += BlockSamples) {
            const size_t count = std::min(BlockSamples, samples.size() - at);
            float* channel = vorbis_analysis_buffer(&encoder.dsp, static_cast<int>(count))[0];
            // Scales to the range from -1 up to just under 1: -32768 becomes -1.0 and 16384
            // becomes 0.5.
            for (size_t i = 0; i < count; ++i) channel[i] = samples[at + i] / 32768.0f;
            vorbis_analysis_wrote(&encoder.dsp, static_cast<int>(count));
            DrainBlocks(encoder, out);
        }
        // Writing zero samples marks the end of the stream, which releases the samples still held
        // back for a full block and lets the last page record the true length.
        vorbis_analysis_wrote(&encoder.dsp, 0);
        DrainBlocks(encoder, out);
        ogg_page page;
        while (ogg_stream_flush(&encoder.stream, &page) != 0) AppendPage(page, out);
    }
    // Vorbis is lossy, so the sample count is compared and not the values.
    const size_t decoded = DecodedSampleCount(out);
    if (decoded != samples.size()) {
        throw std::runtime_error("the encoded music decodes to " + std::to_string(decoded) + " samples, not " +
                                 std::to_string(samples.size()));
    }
    return out;
}

}  // namespace gamedata
