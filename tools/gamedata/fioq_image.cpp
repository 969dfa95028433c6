/*
 * Turns RGBA pixels into a 12-byte header and a stream of ops. EncodeFioq holds the previous pixel
 * and a table of 64 colours; for each pixel it tries to lengthen the run, then to name a table
 * slot, and last has PutChange write the channel differences. A pending run must go out before any
 * other op, because it repeats the colour that stood before that op.
 */
#include "gamedata/fioq_image.h"

#include <array>

namespace gamedata {

namespace {

using Pixel = std::array<uint8_t, 4>;

// The two-byte run op holds run - 33 in 13 bits, so 33 + 8191 is the most it can carry.
constexpr uint32_t LongestRun = 8224;

int32_t Hash(const Pixel& p) { return (p[0] ^ p[1] ^ p[2] ^ p[3]) & 63; }

void PutRun(uint32_t run, std::vector<uint8_t>& out)
{
    // Runs of 1 to 32 fit one byte. A run of 300 is stored as 267, the bytes 0x61 0x0b.
    if (run <= 32) {
        out.push_back(static_cast<uint8_t>(0x40 | (run - 1)));
    } else {
        out.push_back(static_cast<uint8_t>(0x60 | (run - 33) >> 8));
        out.push_back(static_cast<uint8_t>((run - 33) & 0xff));
    }
}

// The step from one channel value to the next, as the signed byte the decoder adds.
int32_t Step(uint8_t from, uint8_t to) { return static_cast<int8_t>(static_cast<uint8_t>(to - from)); }

bool Within(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// The shortest op that turns `current` into `next` without the index.
void PutChange(const Pixel& current, const Pixel& next, std::vector<uint8_t>& out)
{
    // Steps wrap modulo 256, so 255 to 0 is a step of 1 and still fits the shortest op.
    const int32_t dr = Step(current[0], next[0]), dg = Step(current[1], next[1]), db = Step(current[2], next[2]);
    const int32_t da = Step(current[3], next[3]);
    if (da == 0 && Within(dr, -2, 1) && Within(dg, -2, 1) && Within(db, -2, 1)) {
        out.push_back(static_cast<uint8_t>(0x80 | (dr & 3) << 4 | (dg & 3) << 2 | (db & 3)));
    } else if (da == 0 && Within(dr, -16, 15) && Within(dg, -8, 7) && Within(db, -8, 7)) {
        out.push_back(static_cast<uint8_t>(0xc0 | (dr & 0x1f)));
        out.push_back(static_cast<uint8_t>((dg & 0xf) << 4 | (db & 0xf)));
    } else if (Within(dr, -16, 15) && Within(dg, -16, 15) && Within(db, -16, 15) && Within(da, -16, 15)) {
        const uint32_t v = uint32_t(dr & 0x1f) << 15 | uint32_t(dg & 0x1f) << 10 | uint32_t(db & 0x1f) << 5 | uint32_t(da & 0x1f);
        out.push_back(static_cast<uint8_t>(0xe0 | v >> 16));
        out.push_back(static_cast<uint8_t>(v >> 8 & 0xff));
        out.push_back(static_cast<uint8_t>(v & 0xff));
    } else {
        // The low four bits mark the changed channels, red highest and alpha lowest, and only
        // those values follow: a change of alpha alone is 0xf1 and one byte.
        uint8_t flags = 0xf0;
        for (int c = 0; c < 4; ++c) flags |= current[c] != next[c] ? 8 >> c : 0;
        out.push_back(flags);
        for (int c = 0; c < 4; ++c)
            if (current[c] != next[c]) out.push_back(next[c]);
    }
}

}  // namespace

// The span has to hold width x height x 4 bytes. A side of 0 gives the header alone.
std::vector<uint8_t> EncodeFioq(uint16_t width, uint16_t height, std::span<const uint8_t> rgba)
{
    std::vector<uint8_t> out = {'f', 'i', 'o', 'q', uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                                uint8_t(height >> 8), 0, 0, 0, 0};
    std::array<Pixel, 64> index{};
    Pixel current = {0, 0, 0, 255};
    uint32_t run = 0;
    for (size_t at = 0; at < size_t(width) * height * 4; at += 4) {
        const Pixel next = {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
        if (next == current && run < LongestRun) {
            ++run;
            continue;
        }
        if (run > 0) PutRun(run, out);
        // A matching pixel gets here only when the run was full; it starts the next run.
        run = next == current ? 1 : 0;
        if (run == 1) continue;
        const int32_t hash = Hash(next);
        // The table starts as zeros, so a transparent black pixel matches slot 0 before anything
        // was stored there.
        if (index[hash] == next) {
            out.push_back(static_cast<uint8_t>(hash));
        } else {
            PutChange(current, next, out);
            index[hash] = next;
        }
        current = next;
    }
    if (run > 0) PutRun(run, out);
    return out;
}

}  // namespace gamedata
