// The picture ZOROVE_CAPTURE_FRAME writes: a binary PAM of RGB_ALPHA tuples, rows from the top.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAABBGGRR, rows from the top

    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// An empty picture when the file is not one.
inline Picture ReadPam(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    Picture picture;
    std::string line;
    while (std::getline(file, line) && line != "ENDHDR") {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "WIDTH") fields >> picture.width;
        if (key == "HEIGHT") fields >> picture.height;
    }
    if (picture.width <= 0 || picture.height <= 0) return {};
    picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
    file.read(reinterpret_cast<char*>(picture.pixels.data()), std::streamsize(picture.pixels.size() * 4));
    return file ? picture : Picture{};
}
