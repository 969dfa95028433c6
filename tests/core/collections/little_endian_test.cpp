/*
 * Stores integers and a float at odd offsets of a byte buffer, checks single bytes for
 * lowest-first order, and reads the values back.
 */
#include "core/collections/little_endian.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(LittleEndian, ReadsAndWritesFieldsAtAnyAlignment)
{
    alignas(8) uint8_t bytes[16] = {};
    LittleEndian_Write<uint32_t>(bytes + 1, 0x04030201);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[4], 0x04);
    EXPECT_EQ(LittleEndian_Read<uint32_t>(bytes + 1), 0x04030201u);

    LittleEndian_Write<uint64_t>(bytes + 5, 0x8877665544332211ull);
    EXPECT_EQ(bytes[5], 0x11);
    EXPECT_EQ(bytes[12], 0x88);
    EXPECT_EQ(LittleEndian_Read<uint64_t>(bytes + 5), 0x8877665544332211ull);

    LittleEndian_Write<int16_t>(bytes + 3, -2);
    EXPECT_EQ(bytes[3], 0xFE);
    EXPECT_EQ(bytes[4], 0xFF);
    EXPECT_EQ(LittleEndian_Read<int16_t>(bytes + 3), -2);

    // 60.0f has the IEEE 754 bits 0x42700000, so the integer read shows that the float's
    // representation is stored, not a converted number.
    LittleEndian_Write<float>(bytes + 7, 60.0f);
    EXPECT_EQ(LittleEndian_Read<uint32_t>(bytes + 7), 0x42700000u);
    EXPECT_EQ(LittleEndian_Read<float>(bytes + 7), 60.0f);
}
