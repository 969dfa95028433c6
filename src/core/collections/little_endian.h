// Field access for byte images whose records sit at offsets the file chooses (the game data
// file, saved games): every field is copied with memcpy, never read through a cast pointer, so a
// field may sit at any alignment. Callers check the bounds first; these helpers do not.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "the runner's images are read in host order");

template <typename T>
concept LittleEndianField = std::is_arithmetic_v<T>;

template <LittleEndianField T>
T LittleEndian_Read(const void* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <LittleEndianField T>
void LittleEndian_Write(void* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}
