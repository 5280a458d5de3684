// libFuzzer target: the decoder kernels against the scalar core on texts
// shaped to reach them.  An input is read as
//
//   byte 0       conversion number: 4, 6, 16, 17, 20 or 18, by its value mod 6
//   bytes 1-4    the initial state word, little-endian
//   byte 5       the substitute byte
//   byte 6       how many chunk steps follow (mod 32)
//   2 bytes each a step: source bytes made available, room for the call
//   the rest     a recipe: pieces of two bytes (what, how many) or three
//                (a run of cells: what, and the first cell's number in two
//                bytes), each adding a piece to the text (see add_piece)
//
// as fuzz/conversion_fuzz.h reads its inputs, except that the text is built
// from the recipe: long runs of pairs, cells from every row of the tables,
// runs of 7-bit bytes, single spaces between pairs, stray 0x80/0xFF, HZ
// sections, unmapped pairs and pairs cut by the end are rare in random bytes, and these are what the block kernels
// must get right.  Every kernel the machine has must do, call by call, what
// the scalar core does (kernel_diff.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sanitizer/common_interface_defs.h>

#include "conversion_fuzz.h"
#include "kernel_diff.h"

namespace {

// Pairs worth having often: mapped in the three tables (GB 2312, Big5 with
// a second byte below 0x80, UHC), two-byte code points (GB 2312's row of
// symbols), unmapped ones, and the table's last cell.
constexpr const char* kPairs[] = {"\xB0\xA1", "\xD2\xBB", "\xA4\x40", "\xA5\x7E", "\xB0\xA2",
                                  "\xA1\xA4", "\xA6\xA1", "\x81\x41", "\x81\x40", "\xFE\xFE",
                                  "\xC8\xFE", "\xB0\x30"};

// The cell `n` of the 126 x 191 cells of a forward table (any value, taken
// modulo their number), as a lead and a trail byte.
void add_cell(std::string& text, unsigned n) {
    n %= 126 * 191;
    text += static_cast<char>(0x81 + n / 191);
    text += static_cast<char>(0x40 + n % 191);
}

// The recipe, read a byte at a time; missing bytes read as 0.
struct Recipe {
    const std::uint8_t* at;
    const std::uint8_t* end;
    std::uint8_t next() { return at < end ? *at++ : 0; }
    bool empty() const { return at >= end; }
};

void add_piece(std::string& text, Recipe& recipe) {
    const std::uint8_t what = recipe.next();
    const std::uint8_t n = recipe.next();
    const char* pair = kPairs[n % std::size(kPairs)];
    switch (what % 11) {
    case 0: // a run of pairs
        for (int i = 0; i < n; ++i)
            text += kPairs[(n + i / 8) % std::size(kPairs)];
        break;
    case 1: // a run of 7-bit bytes
        for (int i = 0; i < n; ++i)
            text += static_cast<char>('a' + i % 26);
        break;
    case 2: // pairs with single spaces between
        for (int i = 0; i < n % 16; ++i)
            (text += pair) += ' ';
        break;
    case 3: // a stray byte
        text += (n & 1) ? '\x80' : '\xFF';
        break;
    case 4: // an HZ section of 7-bit pairs
        text += "~{";
        for (int i = 0; i < n % 40; ++i)
            text += static_cast<char>(0x21 + (n + i) % 0x5E);
        text += (n & 1) ? "~}" : "\n";
        break;
    case 5: // a lead byte with a second byte that is no trail byte
        text += '\xB0';
        text += "0\n~\x7F\xFF"[n % 5];
        break;
    case 6: // a '~' and the byte after it
        text += '~';
        text += static_cast<char>(n);
        break;
    case 7: // a lead byte alone (at the end of the text: a cut pair)
        text += static_cast<char>(0x81 + n % 0x7E);
        break;
    case 8: // one pair
        text += pair;
        break;
    case 9: { // a run of cells from anywhere in the table, in steps of one
              // cell or of a row, so that every cell can be drawn
        const unsigned start = n << 8 | recipe.next();
        const unsigned step = what & 0x80 ? 191 : 1;
        for (unsigned i = 0; i <= (what >> 4 & 7) * 5u; ++i)
            add_cell(text, start + i * step);
        break;
    }
    default: // one raw byte
        text += static_cast<char>(n);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Input in = fuzz::parse(data, size);
    if (in.conversion == 18)
        return 0;
    std::string text;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(in.text.data());
    Recipe recipe{bytes, bytes + in.text.size()};
    while (!recipe.empty() && text.size() < 8192)
        add_piece(text, recipe);
    const std::string diff = fuzz::kernels_against_scalar(
        kernels::Direction::ToUtf8, in.conversion, text, in.state, in.substitute, in.steps,
        static_cast<std::int32_t>(text.size() * 3 + 8));
    if (!diff.empty())
        fuzz::finding(diff);
    return 0;
}
