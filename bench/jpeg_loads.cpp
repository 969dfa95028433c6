// JPEG loads of files of a few bytes that declare a large CMYK picture, as ReadJPEG decodes them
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
// which the reader refuses: its time over libjpeg's load of the one-scan picture
// (`of_flat_picture`, at most 0.01) and its peak. EmptyScansAtTheWorkBound: as many scans without
// data as the reader's work bound lets a 4096 x 4096 picture read, against libjpeg's load of a real
// file of that picture written with the busiest scan script of libjpeg's tools
// (`of_busiest_script` at most 2).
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
constexpr int kBoundSide = 4096;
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

// The reader on `bytes` against libjpeg's load of `baseline`, a real file of the same picture.
void AgainstRealFile(benchmark::State& state, const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& baseline,
    bool refused, const char* ratioName)
{
    if (LoadWithReader(bytes) == refused) return state.SkipWithError("the reader's answer is not the one expected");
    const PairedTimes times = PairedRoundsOf(state, Repeated([&] { LoadWithReader(bytes); }),
        Repeated([&] { LoadWithLibjpeg(baseline); }), kRounds);
    ReportSpread(state, ratioName, RatioSpread(times.a, times.b));
    ReportSideTime(state, "reader_ms", times.a, 1e3);
    ReportSideTime(state, "real_file_ms", times.b, 1e3);
    state.counters["file_bytes"] = double(bytes.size());
}

// The most scans without data of one component each that the reader's work bound lets a picture of
// `side` read: each visits a component's blocks for 32 and their DC values for 1, against 11 visits
// of every block, 89 of each block of one component, 11 sends of each coefficient and 128 a byte;
// and the visits may not outnumber those and 8 a byte.
std::vector<uint8_t> EmptyScansAtTheBound(int side)
{
    const uint64_t componentBlocks = uint64_t(side / 8) * uint64_t(side / 8), blocks = 4 * componentBlocks;
    const uint64_t visits = 11 * blocks + 89 * componentBlocks;
    const auto fits = [&](uint64_t scans) {
        const uint64_t bytes = EmptyScansJpeg(side, int(scans), 0).size();
        return scans * componentBlocks <= visits + bytes * 8 &&
               scans * 33 * componentBlocks <= visits * 32 + blocks * 11 * 64 + bytes * 128;
    };
    int scans = 1;
    while (fits(uint64_t(scans) + 1)) ++scans;
    return EmptyScansJpeg(side, scans, 0);
}

void FlatCmykOneScan(benchmark::State& state) { AgainstLibjpeg(state, FlatCmyk(kSide)); }
BENCHMARK(FlatCmykOneScan)->Iterations(1)->Unit(benchmark::kSecond);

void FlatCmykEmptyScans(benchmark::State& state) { AgainstLibjpeg(state, EmptyScansJpeg(kSide, 4, 0)); }
BENCHMARK(FlatCmykEmptyScans)->Iterations(1)->Unit(benchmark::kSecond);

void MissingRestartMarkers(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = EmptyScansJpeg(kSide, 469, 1);
    AgainstRealFile(state, bytes, FlatCmyk(kSide), true, "of_flat_picture");
    state.counters["peak_over_picture"] = double(PeakBytesOf([&] { LoadWithReader(bytes); })) / kPictureBytes;
}
BENCHMARK(MissingRestartMarkers)->Iterations(1)->Unit(benchmark::kSecond);

void EmptyScansAtTheWorkBound(benchmark::State& state)
{
    const JpegSettings busiest{75, 1, false, false, true, 0, BusiestScript(4)};
    AgainstRealFile(state, EmptyScansAtTheBound(kBoundSide),
        EncodeFlatJpeg(JCS_CMYK, kBoundSide, kBoundSide, {40, 90, 140, 190}, busiest), false, "of_busiest_script");
}
BENCHMARK(EmptyScansAtTheWorkBound)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
