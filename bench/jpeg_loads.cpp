// JPEG loads of files of a few bytes that declare a large CMYK or grey picture, as ReadJPEG decodes them
// into the runner's RGBA against libjpeg decoding a file into a CMYK picture of its own (the same
// four bytes a pixel, without the conversion): CPU time in paired rounds, and the peak memory a
// load adds over the 1 GiB of a 16384 x 16384 picture's RGBA, each side measured once in a child
// process.
//
// FlatCmykOneScan: a flat 16384 x 16384 picture arithmetic-coded in one scan, 145 bytes.
// FlatCmykEmptyScans: the same picture as one scan without data for each component, 151 bytes,
// whose coefficients libjpeg would hold whole, two bytes each, before the first row. Against
// libjpeg on the same file: `of_libjpeg` at most 2 and `peak_over_picture` at most 1.1 for both.
// MissingRestartMarkers: 469 such scans with a restart interval of 1 and no markers, 4,807 bytes,
// which the reader refuses: its time over the reader's load of the one-scan picture
// (`of_real_picture`, at most 0.01) and its peak. EmptyScansCmyk: the same 469 scans without the
// restart interval, 4,801 bytes, and EmptyScansGrey: 117 of a grey picture, 1,256 bytes, which the
// reader refuses once their scans have spent libjpeg's own progressive script over the picture
// (after 24 and 6): their time against the reader's load of a real flat picture of the same
// side and components, written in one scan (`of_real_picture`, at most 2) and, for the record,
// with libjpeg's progressive script (`of_progressive_picture`).
#include "core/memory/memory_manager.h"
#include "gfx/textures/image_decode.h"

#include "encoded_jpeg.h"
#include "support/paired_counters.h"
#include "support/paired_rounds.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 16384;
// A load of the large pictures takes seconds: fewer rounds than usual keep a run to minutes.
constexpr int kRounds = 6;

// A field of /proc/self/status in bytes: VmRSS, the resident memory now; VmHWM, its peak.
uint64_t StatusBytes(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    uint64_t kilobytes = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, length) == 0) kilobytes = std::strtoull(line + length, nullptr, 10);
    std::fclose(status);
    return kilobytes * 1024;
}

// The peak resident memory `work` adds, in bytes, measured in a child process: a new process's
// peak starts at what it holds.
uint64_t PeakBytesOf(const std::function<void()>& work)
{
    int ends[2];
    if (pipe(ends) != 0) return 0;
    const pid_t child = fork();
    if (child == 0) {
        const uint64_t start = StatusBytes("VmRSS:");
        work();
        const uint64_t added = StatusBytes("VmHWM:") - start;
        _exit(write(ends[1], &added, sizeof added) == sizeof added ? 0 : 1);
    }
    close(ends[1]);
    uint64_t added = 0;
    if (child < 0 || read(ends[0], &added, sizeof added) != sizeof added) added = 0;
    close(ends[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return added;
}

// The reader's load, the picture freed after it; false when the reader refuses the file.
bool LoadWithReader(const std::vector<uint8_t>& bytes)
{
    int32_t width = 0, height = 0;
    uint8_t* pixels = ReadJPEGQuietly(bytes.data(), uint32_t(bytes.size()), &width, &height);
    benchmark::DoNotOptimize(pixels);
    MemoryManager_Free(pixels);
    return pixels != nullptr;
}

// libjpeg's own decoding of the file into a picture of its samples, a few rows a call.
void LoadWithLibjpeg(const std::vector<uint8_t>& bytes)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const size_t rowBytes = size_t(info.output_width) * size_t(info.output_components);
    auto* picture = static_cast<uint8_t*>(std::malloc(rowBytes * info.output_height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[16];
        for (JDIMENSION i = 0; i < 16; ++i)
            rows[i] = picture + std::min<size_t>(info.output_scanline + i, info.output_height - 1) * rowBytes;
        jpeg_read_scanlines(&info, rows, 16);
    }
    benchmark::DoNotOptimize(picture);
    std::free(picture);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

std::vector<uint8_t> FlatCmyk(int side)
{
    return EncodeFlatJpeg(JCS_CMYK, side, side, {40, 90, 140, 190}, {75, 1, false, false, true});
}

constexpr double kPictureBytes = double(kSide) * kSide * 4;

void ReportPeaks(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    state.counters["peak_over_picture"] = double(PeakBytesOf([&] { LoadWithReader(bytes); })) / kPictureBytes;
    state.counters["libjpeg_peak_over_picture"] = double(PeakBytesOf([&] { LoadWithLibjpeg(bytes); })) / kPictureBytes;
    state.counters["file_bytes"] = double(bytes.size());
}

// The reader against libjpeg on one file that both load.
void AgainstLibjpeg(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    if (!LoadWithReader(bytes)) return state.SkipWithError("the reader refuses the file");
    const PairedTimes times = PairedRoundsOf(state, Repeated([&] { LoadWithReader(bytes); }),
        Repeated([&] { LoadWithLibjpeg(bytes); }), kRounds);
    ReportSpread(state, "of_libjpeg", RatioSpread(times.a, times.b));
    ReportSideTime(state, "reader_s", times.a, 1);
    ReportSideTime(state, "libjpeg_s", times.b, 1);
    ReportPeaks(state, bytes);
}

// The reader's refusal of `bytes` against its load of `real`, a real file of the same picture: the
// ratio named `ratioName`.
void AgainstRealFile(benchmark::State& state, const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& real,
    const char* ratioName)
{
    if (LoadWithReader(bytes) || !LoadWithReader(real))
        return state.SkipWithError("the reader does not refuse the file, or refuses the real one");
    const PairedTimes times = PairedRoundsOf(state, Repeated([&] { LoadWithReader(bytes); }),
        Repeated([&] { LoadWithReader(real); }), kRounds);
    ReportSpread(state, ratioName, RatioSpread(times.a, times.b));
    ReportSideTime(state, "refusal_ms", times.a, 1e3);
    ReportSideTime(state, "real_file_ms", times.b, 1e3);
    state.counters["file_bytes"] = double(bytes.size());
}

// A flat picture of the side and the components' samples, arithmetic-coded in one scan or with
// libjpeg's progressive script.
std::vector<uint8_t> FlatPicture(const std::vector<uint8_t>& samples, bool progressive)
{
    const J_COLOR_SPACE space = samples.size() == 1 ? JCS_GRAYSCALE : JCS_CMYK;
    return EncodeFlatJpeg(space, kSide, kSide, samples, {75, 1, progressive, false, true});
}

// Empty scans of a picture of the samples' components, refused, against the reader's loads of the
// real pictures of one scan and of libjpeg's script.
void EmptyScansAgainstRealPictures(benchmark::State& state, const std::vector<uint8_t>& samples, int scans)
{
    const std::vector<uint8_t> bytes = EmptyScansJpeg(kSide, scans, 0, int(samples.size()));
    const std::vector<uint8_t> oneScan = FlatPicture(samples, false), progressive = FlatPicture(samples, true);
    if (LoadWithReader(bytes) || !LoadWithReader(oneScan) || !LoadWithReader(progressive))
        return state.SkipWithError("the reader does not refuse the file, or refuses a real one");
    const PairedSide refusal = Repeated([&] { LoadWithReader(bytes); });
    PairedTimes againstOneScan, againstProgressive;
    for (auto _ : state) {
        againstOneScan = RunPairedRounds(refusal, Repeated([&] { LoadWithReader(oneScan); }), kRounds);
        againstProgressive = RunPairedRounds(refusal, Repeated([&] { LoadWithReader(progressive); }), kRounds);
    }
    ReportSpread(state, "of_real_picture", RatioSpread(againstOneScan.a, againstOneScan.b));
    ReportSpread(state, "of_progressive_picture", RatioSpread(againstProgressive.a, againstProgressive.b));
    ReportSideTime(state, "refusal_ms", againstOneScan.a, 1e3);
    ReportSideTime(state, "real_file_ms", againstOneScan.b, 1e3);
    ReportSideTime(state, "progressive_file_ms", againstProgressive.b, 1e3);
    state.counters["file_bytes"] = double(bytes.size());
}

void FlatCmykOneScan(benchmark::State& state) { AgainstLibjpeg(state, FlatCmyk(kSide)); }
BENCHMARK(FlatCmykOneScan)->Iterations(1)->Unit(benchmark::kSecond);

void FlatCmykEmptyScans(benchmark::State& state) { AgainstLibjpeg(state, EmptyScansJpeg(kSide, 4, 0)); }
BENCHMARK(FlatCmykEmptyScans)->Iterations(1)->Unit(benchmark::kSecond);

void MissingRestartMarkers(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = EmptyScansJpeg(kSide, 469, 1);
    AgainstRealFile(state, bytes, FlatCmyk(kSide), "of_real_picture");
    state.counters["peak_over_picture"] = double(PeakBytesOf([&] { LoadWithReader(bytes); })) / kPictureBytes;
}
BENCHMARK(MissingRestartMarkers)->Iterations(1)->Unit(benchmark::kSecond);

void EmptyScansCmyk(benchmark::State& state) { EmptyScansAgainstRealPictures(state, {40, 90, 140, 190}, 469); }
BENCHMARK(EmptyScansCmyk)->Iterations(1)->Unit(benchmark::kSecond);

void EmptyScansGrey(benchmark::State& state) { EmptyScansAgainstRealPictures(state, {128}, 117); }
BENCHMARK(EmptyScansGrey)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
