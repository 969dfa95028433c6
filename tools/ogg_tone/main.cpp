// Writes a sine tone as an Ogg Vorbis file: the compressed sounds the tests and the fuzz seeds
// play. It runs as a program of its own because libvorbis, which encodes, and Tremor, which the
// runner decodes with, define functions of the same names.
//
//   zorove_ogg_tone <file> <rate> <channels> <seconds> <frequency>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace {

// Without `flush`, pages come out as enough packets gather to fill them; with it, whatever waits
// is forced out as a shorter page.
void WritePages(ogg_stream_state* stream, std::FILE* file, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(stream, &page) : ogg_stream_pageout(stream, &page)) {
        std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file);
        std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file);
    }
}

// Hands every block the analysis has ready to the stream, then writes the full pages.
void Drain(vorbis_dsp_state* dsp, vorbis_block* block, ogg_stream_state* stream, std::FILE* file)
{
    ogg_packet packet;
    while (vorbis_analysis_blockout(dsp, block) == 1) {
        // No packet is taken here, because the bitrate manager holds the blocks and gives out the
        // packets below.
        vorbis_analysis(block, nullptr);
        vorbis_bitrate_addblock(block);
        while (vorbis_bitrate_flushpacket(dsp, &packet)) {
            ogg_stream_packetin(stream, &packet);
            WritePages(stream, file, false);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <file> <rate> <channels> <seconds> <frequency>\n", argv[0]);
        return 2;
    }
    const long rate = std::atol(argv[2]);
    const int channels = std::atoi(argv[3]);
    // Half a second at 44100 Hz makes 22050 frames. Text that is not a number reads as 0, which
    // the check below refuses for rate and channels but accepts as an empty tone for seconds.
    const long frames = std::lround(std::atof(argv[4]) * static_cast<double>(rate));
    const double frequency = std::atof(argv[5]);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file || rate <= 0 || channels < 1 || frames < 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }

    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) {
        std::fprintf(stderr, "%s: the encoder refuses %ld Hz with %d channels\n", argv[0], rate, channels);
        return 1;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // An Ogg stream carries a serial number; a fixed one is enough for a file with a single
    // stream.
    ogg_stream_init(&stream, 1);

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    // Vorbis wants its three headers first and in this order. The flush then ends their page, so
    // that audio starts on a fresh one.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    WritePages(&stream, file, true);

    constexpr long kPiece = 1024;
    for (long done = 0; done < frames; done += kPiece) {
        // The last piece may be shorter: 2500 frames go in as 1024, 1024 and 452.
        const long count = std::min(kPiece, frames - done);
        float** pcm = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (long i = 0; i < count; ++i) {
            // Time counts from the start of the tone, not of the piece, so the sine runs on
            // without a jump between pieces.
            const double t = static_cast<double>(done + i) / static_cast<double>(rate);
            const float sample = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequency * t));
            for (int c = 0; c < channels; ++c) {
                pcm[c][i] = sample;
            }
        }
        // The encoder must be told how much of the buffer was filled before Drain can fetch blocks
        // from it.
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        Drain(&dsp, &block, &stream, file);
    }
    // Writing zero frames marks the end of the sound, which lets the encoder release its last
    // blocks. The flush after the drain writes the final page even when it is not full.
    vorbis_analysis_wrote(&dsp, 0);
    Drain(&dsp, &block, &stream, file);
    WritePages(&stream, file, true);

    // Taken down in reverse order of setting up, as the block depends on the analysis state and
    // that on the info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // Closing writes out what is still buffered, so a failure there must reach the exit code.
    return std::fclose(file) == 0 ? 0 : 1;
}
