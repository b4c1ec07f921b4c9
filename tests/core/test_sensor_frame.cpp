/*
 * Tests the frame functions from the bottom up: validity and checksum, then each descrambling step
 * alone, then the whole descrambler against test::Scramble. The steps have expected bytes that can
 * be worked out by hand, while the round trip takes random frames from a fixed seed. The last test
 * fixes the order of two steps, the swaps before the XOR.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/sensor_frame.h"
#include "descramble_constant.h"
#include "support/scramble.h"

using namespace co2;

TEST(FrameTests, ValidityAndChecksum)
{
    struct Case {
        const char* name;
        SensorFrame frame;
        bool valid;
        bool checksum;
    };
    // Bytes 1 and 2 hold the value, high byte first, and byte 3 the sum of the first three: 0x0320
    // is 800, and 0x50 + 0x03 + 0x20 = 0x73. A valid frame has 0x0D in byte 4 and zeros after it.
    // Neither test implies the other.
    const Case cases[] = {
        {"co2_800_plain", {0x50, 0x03, 0x20, 0x73, 0x0D, 0, 0, 0}, true, true},
        {"temperature_4745_plain", {0x42, 0x12, 0x89, 0xDD, 0x0D, 0, 0, 0}, true, true},
        // the sum wraps modulo 256: 0x50 + 0x04 + 0xB0 = 0x104
        {"checksum_wraps", {0x50, 0x04, 0xB0, 0x04, 0x0D, 0, 0, 0}, true, true},
        {"valid_but_bad_checksum", {0x50, 0x03, 0x20, 0x00, 0x0D, 0, 0, 0}, true, false},
        // the validity test looks only at the terminator
        {"good_checksum_bad_terminator", {0x50, 0x03, 0x20, 0x73, 0x0D, 0, 0, 1}, false, true},
        {"terminator_not_0D", {0x50, 0x03, 0x20, 0x73, 0x0C, 0, 0, 0}, false, true},
        {"all_zero", {0, 0, 0, 0, 0, 0, 0, 0}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FrameIsValid(c.frame), c.valid);
        EXPECT_EQ(FrameChecksumOk(c.frame), c.checksum);
    }
}

TEST(FrameTests, DescramblerSteps)
{
    using namespace descramble_steps;
    {
        SensorFrame f{0, 1, 2, 3, 4, 5, 6, 7};
        SwapPairs(f);  // new bytes are old 2, 4, 0, 7, 1, 6, 5, 3
        EXPECT_EQ(f, (SensorFrame{2, 4, 0, 7, 1, 6, 5, 3}));
    }
    {
        SensorFrame f{0x00, 0xFF, 0x0F, 0xF0, 0xAA, 0x55, 0x01, 0x80};
        ApplyXor(f, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x01, 0x80});
        EXPECT_EQ(f, (SensorFrame{0xFF, 0x00, 0xF0, 0x0F, 0xAA, 0x55, 0x00, 0x00}));
    }
    struct RotateCase {
        const char* name;
        SensorFrame in, out;
    };
    // The eight bytes turn as one 64-bit number with the first byte on top. The low bits 101 of
    // 0x05 move to the top of the next byte, which gives 0xA0.
    const RotateCase rotations[] = {
        {"low_bits_of_last_wrap_to_top_of_first", {0, 0, 0, 0, 0, 0, 0, 0x07}, {0xE0, 0, 0, 0, 0, 0, 0, 0}},
        {"shift_within_a_byte", {0x08, 0, 0, 0, 0, 0, 0, 0}, {0x01, 0, 0, 0, 0, 0, 0, 0}},
        {"carry_into_next_byte", {0x05, 0, 0, 0, 0, 0, 0, 0}, {0, 0xA0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : rotations) {
        SCOPED_TRACE(c.name);
        SensorFrame f = c.in;
        RotateRight3(f);
        EXPECT_EQ(f, c.out);
    }
    {
        // k is the constant byte with its nibbles swapped: 0x12 -> 0x21;
        // a byte below k wraps: 0x10 - 0x21 = 0xEF.
        SensorFrame f{0x10, 0x21, 0xFF, 0, 0, 0, 0, 0};
        // The third byte has a constant of its own: 0x0F becomes 0xF0, and 0xFF - 0xF0 = 0x0F.
        SubtractConstant(f, {0x12, 0x12, 0x0F, 0, 0, 0, 0, 0});
        EXPECT_EQ(f, (SensorFrame{0xEF, 0x00, 0x0F, 0, 0, 0, 0, 0}));
    }
}

TEST(FrameTests, ScrambleThenDescrambleGivesThePlainFrameBack)
{
    std::mt19937 random(20261215);
    // Draws int because the standard distribution is not defined for 8-bit types, hence the cast
    // below.
    std::uniform_int_distribution<int> byte(0, 255);
    const XorTable tables[] = {XorTable{}, XorTable{0x01, 0x80, 0x7F, 0xFE, 0x00, 0x33, 0xC4, 0x9A}};
    for (const XorTable& table : tables) {
        for (int n = 0; n < 2000; ++n) {
            SensorFrame plain{};
            for (auto& b : plain)
                b = static_cast<std::uint8_t>(byte(random));
            SensorFrame frame = test::Scramble(plain, table);
            DescrambleFrame(frame, table);
            ASSERT_EQ(frame, plain);
        }
    }
}

TEST(FrameTests, XorIsAppliedAfterTheSwaps)
{
    // Only position 0 of the table is set: after the swap, position 0 holds
    // what arrived at position 2, so only that byte may be changed.
    const XorTable table{0xFF, 0, 0, 0, 0, 0, 0, 0};
    SensorFrame a{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    SensorFrame b = a;
    // Makes by hand the change the table should make to a. If the XOR came before the swaps, it
    // would alter byte 0 of a instead and the results would differ.
    b[2] ^= 0xFF;
    DescrambleFrame(a, table);
    DescrambleFrame(b, XorTable{});
    EXPECT_EQ(a, b);
}
