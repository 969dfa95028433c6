/*
 * Turns one frame's pixels into a 256-colour palette and then maps pixel words onto it. Learn
 * resets the network, walks a spread of sampled pixels, lets Contest pick a neuron for each colour
 * that is not a special, and pulls that neuron and its neighbours towards the colour. The result
 * is rounded into sorted_, which BuildIndex orders. Palette and Index read only sorted_ and
 * greenIndex_, so an index is valid only with the palette of the same Learn call.
 */
#include "stdlib/gif_recording/neuquant.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t kSpecials = 3;  // black, white and the background
constexpr int32_t kBackground = 2;
constexpr int32_t kLargest = NeuQuant::kNeurons - 1;
constexpr int32_t kCycles = 100;
constexpr int32_t kRadiusBiasShift = 6;
// The radius is kept scaled by 64 so that it can shrink by fractions: 2048 means 32 neurons, and
// the first decay takes off 2048 / 30 = 68, leaving 1980, or 30 neurons.
constexpr int32_t kInitialRadius = 32 << kRadiusBiasShift;
constexpr int32_t kRadiusDecrement = 30;
constexpr int32_t kInitialAlpha = 1 << 10;
constexpr int32_t kSampleFactor = 30;
// 30 + 29 / 3 is 39 in integers, so the first decay takes alpha from 1024 to 1024 - 26 = 998.
constexpr int32_t kAlphaDecrement = 30 + (kSampleFactor - 1) / 3;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;
constexpr double kLargeDistance = 3.4028234663852886e38;

// Steps that are prime to most pixel counts, so the samples spread over the frame.
int32_t SampleStep(size_t count)
{
    // A prime that does not divide the count shares no factor with it, so no position repeats
    // before all have been visited. Only a multiple of all three, 119,319,383 at the least,
    // reaches 503.
    for (int32_t prime : {499, 491, 487}) {
        if (count % size_t(prime) != 0) return prime;
    }
    return 503;
}

int32_t Component(double value) { return std::clamp(int32_t(value + 0.5), 0, 255); }

}  // namespace

void NeuQuant::Reset()
{
    for (int32_t i = 0; i < kNeurons; ++i) {
        // The 253 trainable neurons start as a grey ramp from 0 to about 254; the specials start
        // black, and white is set after the loop.
        const double grey = i >= kSpecials ? double(i - kSpecials) * 255.0 / double(kNeurons - kSpecials) : 0.0;
        network_[i][0] = network_[i][1] = network_[i][2] = grey;
        frequency_[i] = 1.0 / kNeurons;
        bias_[i] = 0.0;
    }
    network_[1][0] = network_[1][1] = network_[1][2] = 255.0;
}

// Two winners are tracked. The nearest neuron gets the frequency credit and loses bias, while the
// one returned for training is nearest after its bias is subtracted. Neurons that seldom win
// gather bias and so get their turn, which keeps a common colour from claiming the whole palette.
int32_t NeuQuant::Contest(double blue, double green, double red)
{
    double best = kLargeDistance;
    double bestBiased = kLargeDistance;
    int32_t bestNeuron = -1;
    int32_t bestBiasedNeuron = -1;
    for (int32_t i = kSpecials; i < kNeurons; ++i) {
        const double distance = std::fabs(network_[i][0] - blue) + std::fabs(network_[i][1] - green) + std::fabs(network_[i][2] - red);
        if (distance < best) {
            best = distance;
            bestNeuron = i;
        }
        const double biased = distance - bias_[i];
        if (biased < bestBiased) {
            bestBiased = biased;
            bestBiasedNeuron = i;
        }
        frequency_[i] -= kBeta * frequency_[i];
        bias_[i] += kBetaGamma * frequency_[i];
    }
    frequency_[bestNeuron] += kBeta;
    bias_[bestNeuron] -= kBetaGamma;
    return bestBiasedNeuron;
}

void NeuQuant::MoveSingle(double alpha, int32_t neuron, double blue, double green, double red)
{
    double* n = network_[neuron];
    n[0] -= alpha * (n[0] - blue);
    n[1] -= alpha * (n[1] - green);
    n[2] -= alpha * (n[2] - red);
}

void NeuQuant::MoveNeighbours(double alpha, int32_t radius, int32_t neuron, double blue, double green, double red)
{
    // Both bounds are exclusive. Stopping at kSpecials - 1 keeps the specials from moving, and
    // radius 32 reaches at most 31 neurons on each side.
    const int32_t low = std::max(neuron - radius, kSpecials - 1);
    const int32_t high = std::min(neuron + radius, kNeurons);
    const double square = double(radius) * double(radius);
    int32_t up = neuron + 1;
    int32_t down = neuron - 1;
    for (int32_t k = 0; up < high || down > low; ++k) {
        // The pull fades with distance: at radius 32 the adjacent neurons (k = 0) get the full
        // alpha, and those at k = 30 get (1024 - 900) / 1024, about 0.12 of it.
        const double factor = alpha * (square - double(k) * double(k)) / square;
        if (up < high) MoveSingle(factor, up++, blue, green, red);
        if (down > low) MoveSingle(factor, down--, blue, green, red);
    }
}

void NeuQuant::Learn(const uint32_t* pixels, size_t count)
{
    Reset();
    const size_t samples = count / kSampleFactor;
    // A frame under 3,000 pixels would give no samples between two decays.
    const size_t delta = std::max<size_t>(1, samples / kCycles);
    const int32_t step = SampleStep(count);
    int32_t alpha = kInitialAlpha;
    int32_t radius = kInitialRadius;
    int32_t rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    size_t position = 0;
    for (size_t i = 0; i < samples;) {
        const uint32_t word = pixels[position];
        const double blue = double((word >> 16) & 0xFF);
        const double green = double((word >> 8) & 0xFF);
        const double red = double(word & 0xFF);
        // This comes before the search for specials, so the first sample always matches one and
        // trains nothing.
        if (i == 0) {
            network_[kBackground][0] = blue;
            network_[kBackground][1] = green;
            network_[kBackground][2] = red;
        }
        int32_t winner = -1;
        for (int32_t special = 0; special < kSpecials && winner < 0; ++special) {
            const double* n = network_[special];
            // Exact comparison works because the components are whole numbers and training never
            // moves the specials.
            if (n[0] == blue && n[1] == green && n[2] == red) winner = special;
        }
        if (winner < 0) winner = Contest(blue, green, red);
        if (winner >= kSpecials) {
            const double share = double(alpha) / kInitialAlpha;
            MoveSingle(share, winner, blue, green, red);
            if (rad > 0) MoveNeighbours(share, rad, winner, blue, green, red);
        }
        position += size_t(step);
        while (position >= count) position -= count;
        ++i;
        // A 1920 x 1080 frame gives 69,120 samples and a delta of 691, hence 100 decays.
        if (i % delta == 0) {
            alpha -= alpha / kAlphaDecrement;
            radius -= radius / kRadiusDecrement;
            rad = radius >> kRadiusBiasShift;
            // Radius 1 covers no neighbours under the exclusive bounds, so 0 just skips the call.
            if (rad <= 1) rad = 0;
        }
    }
    for (int32_t i = 0; i < kNeurons; ++i) {
        for (int32_t c = 0; c < 3; ++c) sorted_[i][c] = Component(network_[i][c]);
        sorted_[i][3] = i;
    }
    BuildIndex();
}

// A selection sort by green that takes the first smallest, then the start of each green value's run.
void NeuQuant::BuildIndex()
{
    int32_t previous = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < kNeurons; ++i) {
        int32_t smallest = i;
        for (int32_t j = i + 1; j < kNeurons; ++j) {
            if (sorted_[j][1] < sorted_[smallest][1]) smallest = j;
        }
        if (smallest != i) std::swap(sorted_[i], sorted_[smallest]);
        const int32_t green = sorted_[i][1];
        if (green != previous) {
            // A green that occurs maps to the middle of its run, and the missing greens below the
            // next one map to that next entry. With greens 0, 0, 0, 5, entry 0 becomes (0 + 3) >>
            // 1 = 1 and entries 1 to 4 become 3.
            greenIndex_[previous] = (start + i) >> 1;
            for (int32_t g = previous + 1; g < green; ++g) greenIndex_[g] = i;
            previous = green;
            start = i;
        }
    }
    greenIndex_[previous] = (start + kLargest) >> 1;
    for (int32_t g = previous + 1; g < 256; ++g) greenIndex_[g] = kLargest;
}

std::array<NeuQuantColour, NeuQuant::kNeurons> NeuQuant::Palette() const
{
    std::array<NeuQuantColour, kNeurons> palette{};
    for (int32_t i = 0; i < kNeurons; ++i)
        palette[size_t(i)] = {uint8_t(sorted_[i][2]), uint8_t(sorted_[i][1]), uint8_t(sorted_[i][0])};
    return palette;
}

uint8_t NeuQuant::Index(uint32_t pixel) const
{
    const int32_t blue = int32_t((pixel >> 16) & 0xFF);
    const int32_t green = int32_t((pixel >> 8) & 0xFF);
    const int32_t red = int32_t(pixel & 0xFF);
    // Above the largest possible distance, 3 * 255 = 765, so the first entry considered is taken.
    int32_t bestDistance = 1000;
    int32_t best = 0;
    int32_t up = greenIndex_[green];
    int32_t down = up - 1;
    const auto consider = [&](int32_t position, int32_t greenDistance) {
        const int32_t* entry = sorted_[position];
        const int32_t distance = greenDistance + std::abs(entry[0] - blue) + std::abs(entry[2] - red);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = position;
        }
    };
    // Entries are sorted by green, so once the green difference alone reaches the best distance,
    // nothing further that way can be closer and that direction is closed.
    while (up < kNeurons || down >= 0) {
        if (up < kNeurons) {
            // Negative when the pixel's green is above every entry's, since the search then starts
            // at the last entry; hence the absolute value.
            const int32_t greenDistance = sorted_[up][1] - green;
            if (greenDistance >= bestDistance) up = kNeurons;
            else consider(up++, std::abs(greenDistance));
        }
        if (down >= 0) {
            const int32_t greenDistance = green - sorted_[down][1];
            if (greenDistance >= bestDistance) down = -1;
            else consider(down--, std::abs(greenDistance));
        }
    }
    return uint8_t(best);
}
