// The UTF-8 reader and the sequence-length classification it shares with the
// encoder: which bytes begin sequences of which length, what each form folds
// to (malformed ones included), and that exactly the sequence is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "from_utf8.h"
#include "guarded_memory.h"
#include "utf8_build.h"

namespace {

std::uint32_t read(const std::string& bytes) {
    std::uint32_t value = 0xDEADBEEF;
    cjk::readUtf8(reinterpret_cast<const uchar*>(bytes.data()), &value);
    return value;
}

TEST(SequenceLength, EveryLeadByte) {
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const int expected = byte <= 0x7F   ? 1
                             : byte <= 0xBF ? 0
                             : byte <= 0xDF ? 2
                             : byte <= 0xEF ? 3
                             : byte <= 0xF7 ? 4
                             : byte <= 0xFB ? 5
                             : byte <= 0xFD ? 6
                                            : 0;
        EXPECT_EQ(cjk::utf8_sequence_length(static_cast<uchar>(byte)), expected) << byte;
    }
}

TEST(ReadUtf8, WellFormedAndOverlongFormsCarryTheirValue) {
    // Boundaries of every length, each also in every longer (overlong) form.
    const std::uint32_t values[] = {0,        0x41,      0x7F,      0x80,      0x7FF,
                                    0x800,    0x4E00,    0xD800,    0xFFFF,    0x10000,
                                    0x10FFFF, 0x1FFFFF,  0x200000,  0x3FFFFFF, 0x4000000,
                                    0x7FFFFFFF};
    for (std::uint32_t value : values)
        for (int length = static_cast<int>(utf8(value).size()); length <= 6; ++length)
            EXPECT_EQ(read(utf8_of_length(value, length)), value)
                << std::hex << value << " in " << length << " bytes";
}

TEST(ReadUtf8, FoldsWhateverFollowsTheLeadByte) {
    const struct {
        std::string bytes;
        std::uint32_t value;
    } cases[] = {
        {"\xC1\x81", 0x41},                             // overlong 'A'
        {"\xE0\x81\x81", 0x41},                         // overlong 'A'
        {"\xE0\x80\x80", 0x00},                         // overlong NUL
        {"\xF0\x84\xB8\x80", 0x4E00},                   // overlong U+4E00
        {"\xE4\x41\x41", 0x3001},                       // ASCII in place of following bytes
        {std::string("\xC0\x00", 2), 0xFFFFFF80},       // wraps below zero
        {"\xC3\x41", 0x81},                             // the 'A' is taken as a following byte
        {"\xED\xA0\x80", 0xD800},                       // a surrogate, read like any value
        {"\xF8\x88\x80\x80\x80", 0x200000},             // five bytes
        {"\xFC\x84\x80\x80\x80\x80", 0x4000000},        // six bytes
        {"\xFD\xBF\xBF\xBF\xBF\xBF", 0x7FFFFFFF},       // the largest six-byte value
        {"\xFC\x80\x80\x80\x80\x80", 0x00},             // six-byte overlong NUL
        {std::string("\xFC\0\0\0\0\0", 6), 0x7DF7DF80}, // wraps in 32 bits
        {"\xFD\xFF\xFF\xFF\xFF\xFF", 0xC104103F},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.bytes), c.value) << testing::PrintToString(c.bytes);
}

TEST(ReadUtf8, ReadsExactlyTheSequence) {
    // Each sequence ends on the last accessible byte, so one byte more faults.
    GuardedMemory page;
    const std::string sequences[] = {
        "A",        "\xC3\xA9", "\xE4\xB8\x80", "\xF0\x9F\x98\x80", "\xF8\x88\x80\x80\x80",
        "\xFC\x84\x80\x80\x80\x80",
    };
    for (const std::string& bytes : sequences) {
        std::uint32_t value = 0;
        cjk::readUtf8(reinterpret_cast<const uchar*>(page.place(bytes)), &value);
        EXPECT_EQ(value, read(bytes));
    }
    // A byte that begins no sequence: only it is read, and the value is 0.
    for (unsigned char lead : {0x80, 0xBF, 0xFE, 0xFF}) {
        std::uint32_t value = 0xDEADBEEF;
        const char byte = static_cast<char>(lead);
        cjk::readUtf8(reinterpret_cast<const uchar*>(page.place({&byte, 1})), &value);
        EXPECT_EQ(value, 0u) << int{lead};
    }
}

} // namespace
