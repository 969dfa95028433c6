// A frame as the runner's frame capture (ZOROVE_CAPTURE_FRAME) writes it: a binary PAM of
// RGB_ALPHA tuples, rows from the top. For the tests that run the runner whole and look at what it
// drew.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

struct CapturedFrame {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAABBGGRR

    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    // The bytes R, G, B, A of each pixel in turn.
    std::vector<uint8_t> Rgba() const
    {
        std::vector<uint8_t> bytes(pixels.size() * 4);
        std::memcpy(bytes.data(), pixels.data(), bytes.size());
        return bytes;
    }

    // How many colours the frame shows, alpha left out.
    size_t ColourCount() const
    {
        std::set<uint32_t> colours;
        for (uint32_t pixel : pixels) colours.insert(pixel & 0xFFFFFFu);
        return colours.size();
    }
};

// The frame in the file; an empty frame when the file is not one.
inline CapturedFrame ReadCapturedFrame(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    CapturedFrame frame;
    std::string line;
    while (std::getline(file, line) && line != "ENDHDR") {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "WIDTH") fields >> frame.width;
        if (key == "HEIGHT") fields >> frame.height;
    }
    if (frame.width <= 0 || frame.height <= 0) return {};
    frame.pixels.resize(size_t(frame.width) * size_t(frame.height));
    file.read(reinterpret_cast<char*>(frame.pixels.data()), std::streamsize(frame.pixels.size() * 4));
    return file ? frame : CapturedFrame{};
}
