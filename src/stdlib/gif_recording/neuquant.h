// NeuQuant colour quantisation (Dekker, 1994), in floating point: a network of 256 neurons learns
// a frame's colours from a sample of its pixels, neurons 0, 1 and 2 kept for black, white and the
// first sampled colour. The learned palette is sorted by green, and a colour's palette index is
// found by searching outwards from its green value. Pixel words hold red in the low byte, then
// green, then blue; the top byte is ignored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct NeuQuantColour {
    uint8_t red, green, blue;
};

class NeuQuant {
public:
    static constexpr int32_t kNeurons = 256;

    // Learns from `count` pixel words (at least one).
    void Learn(const uint32_t* pixels, size_t count);
    // The learned colours in palette order; after Learn.
    std::array<NeuQuantColour, kNeurons> Palette() const;
    // The palette index of a pixel word; after Learn.
    uint8_t Index(uint32_t pixel) const;

private:
    void Reset();
    int32_t Contest(double blue, double green, double red);
    void MoveSingle(double alpha, int32_t neuron, double blue, double green, double red);
    void MoveNeighbours(double alpha, int32_t radius, int32_t neuron, double blue, double green, double red);
    void BuildIndex();

    double network_[kNeurons][3];  // blue, green, red
    double bias_[kNeurons];
    double frequency_[kNeurons];
    int32_t sorted_[kNeurons][4];  // blue, green, red and the neuron, sorted by green
    int32_t greenIndex_[256];
};
