#include "utf8_sequence.h"

namespace cjk {

namespace {

struct LeadByte {
    std::size_t length;  // 0: the byte begins no character
    unsigned char second_min, second_max;  // the range of the byte after it
};

// The lead byte decides the length and the range of the second byte, which
// excludes the overlong forms (E0, F0), the surrogates (ED) and everything
// above U+10FFFF (F4); every later byte is 80 to BF.
LeadByte lead_byte(unsigned char b) {
    if (b < 0x80)
        return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF)
        return {2, 0x80, 0xBF};
    if (b == 0xE0)
        return {3, 0xA0, 0xBF};
    if (b == 0xED)
        return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF)
        return {3, 0x80, 0xBF};
    if (b == 0xF0)
        return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {4, 0x80, 0xBF};
    if (b == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};  // 80 to C1 and F5 to FF
}

} // namespace

Utf8Sequence classify_utf8(std::span<const unsigned char> bytes) {
    const LeadByte lead = lead_byte(bytes[0]);
    if (lead.length == 0)
        return {Utf8Sequence::Kind::ill_formed, 1};
    unsigned char low = lead.second_min, high = lead.second_max;
    for (std::size_t i = 1; i < lead.length; ++i) {
        if (i == bytes.size())
            return {Utf8Sequence::Kind::truncated, i};
        if (bytes[i] < low || bytes[i] > high)
            return {Utf8Sequence::Kind::ill_formed, i};
        low = 0x80;
        high = 0xBF;
    }
    return {Utf8Sequence::Kind::valid, lead.length};
}

bool begins_no_utf8_sequence(unsigned char b) { return lead_byte(b).length == 0; }

} // namespace cjk
