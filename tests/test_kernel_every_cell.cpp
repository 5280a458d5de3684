// Every cell of every forward table through the kernel under test, against
// the scalar core.  Each table's 126 x 191 cells (mapped or not, the last
// one included) are converted as one text, in order and shuffled, behind
// every number of leading pairs that moves each cell through every lane of
// a 32- and a 64-byte block, behind 0 to 70 bytes of ASCII, and with a
// 7-bit byte after every cell (so that the blocks' mixed paths take them
// too); GB 2312's cells once more inside an HZ section.  A single cell that
// a kernel converts wrongly in any of its paths fails the test, and the
// tables are copies that end at an inaccessible page, so a read past a
// table's last cell crashes it.  All of it in both of the core's modes:
// substituting (the wrappers'), and stopping in front of every cell that
// is no character and going on after it (fewer placements there: every
// such cell ends a call, and the next call's blocks start after it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core_stream.h"
#include "differential_stream.h"
#include "guarded_tables.h"
#include "kernel_calls.h"
#include "to_utf8.h"

namespace {

using cjk::Kernel;

struct Cell {
    std::uint8_t lead, trail;
};

std::vector<Cell> every_cell() {
    std::vector<Cell> cells;
    for (int lead = cjk::kLeadFirst; lead <= cjk::kLeadLast; ++lead)
        for (int trail = cjk::kTrailFirst; trail <= cjk::kTrailLast; ++trail)
            cells.push_back({static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)});
    return cells;
}

std::vector<Cell> shuffled(std::vector<Cell> cells, unsigned seed) {
    std::mt19937 rng(seed);
    std::shuffle(cells.begin(), cells.end(), rng);
    return cells;
}

// The cells as plain text, each followed by `between` (if any).
std::string plain_text(const std::vector<Cell>& cells, std::string_view between = {}) {
    std::string text;
    for (const Cell& c : cells) {
        text += static_cast<char>(c.lead);
        text += static_cast<char>(c.trail);
        text += between;
    }
    return text;
}

// Inside a GB section every byte is read with its high bit set, so only
// cells with a trail byte from 0x80 are reachable.  They are written as
// 7-bit bytes (as HZ text has them), or, where the 7-bit lead would be a
// '~' or a line end, as the raw bytes, which read the same.
std::string section_text(const std::vector<Cell>& cells, bool raw) {
    std::string text;
    for (const Cell& c : cells) {
        if (c.trail < 0x80)
            continue;
        const auto lead7 = static_cast<char>(c.lead & 0x7F);
        const bool lead_stops = lead7 == '~' || lead7 == '\n' || lead7 == '\r';
        text += raw || lead_stops ? static_cast<char>(c.lead) : lead7;
        text += raw ? static_cast<char>(c.trail) : static_cast<char>(c.trail & 0x7F);
    }
    return text;
}

struct Reading {
    const char* name;
    bool hz_escapes;
    std::int32_t state;
    cjk::OnError mode = cjk::OnError::substitute;
};

differential::Call decode(const cjk::DecoderTables& table, const Reading& setup, Kernel kernel,
                          const char* src, std::int32_t count, std::int32_t room,
                          std::int32_t state) {
    std::string dst(static_cast<std::size_t>(room) + 16, '\xA5');
    if (setup.mode == cjk::OnError::substitute) {
        differential::Call c{0, count, room, state, std::move(dst)};
        c.result = cjk::dbcs_to_utf8(table, reinterpret_cast<const uchar*>(src), &c.consumed,
                                     reinterpret_cast<uchar*>(c.dst.data()), &c.written, &c.state,
                                     '?', setup.hz_escapes, kernel);
        return c;
    }
    cjk::DecodeState resting{state == cjk::STATE_ALT_NORMAL};
    const cjk::Progress p = cjk::decode(
        {table, setup.hz_escapes},
        {reinterpret_cast<const uchar*>(src), static_cast<std::size_t>(count)},
        {reinterpret_cast<uchar*>(dst.data()), static_cast<std::size_t>(room)}, resting,
        cjk::kStopAtErrors, kernel);
    return core_stream::stopping_call(
        p, resting.in_gb_section ? cjk::STATE_ALT_NORMAL : cjk::STATE_NORMAL, std::move(dst));
}

// The offsets that a run in front of the cells takes in the stopping mode:
// around the edges of 16-, 32- and 64-byte blocks.
constexpr std::size_t kEdges[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65};

bool placed(const Reading& setup, std::size_t length) {
    return setup.mode == cjk::OnError::substitute ||
           std::find(std::begin(kEdges), std::end(kEdges), length) != std::end(kEdges);
}

// The text in one call with room for all of it, then in calls of an odd
// room that cuts the output at ever other places.
void expect_like_scalar(const cjk::DecoderTables& table, const Reading& setup, const std::string& text,
                        const std::string& what) {
    const Kernel kernel = kernels::kernel_under_test();
    auto convert = [&](Kernel k, const char* src, std::int32_t count, std::int32_t room,
                       std::int32_t state) {
        return decode(table, setup, k, src, count, room, state);
    };
    // (In the stopping mode, where a call ends at every cell without a
    // character, only the smaller room: each call's destination is fresh.)
    const bool stopping = setup.mode == cjk::OnError::stop;
    for (const std::int32_t room : {static_cast<std::int32_t>(3 * text.size() + 16), 4099}) {
        if (stopping && room != 4099)
            continue;
        const std::string diff =
            differential::first_difference(kernel, text, room, setup.state, convert);
        ASSERT_TRUE(diff.empty()) << setup.name << ", " << what << ", room " << room << ": "
                                  << diff;
    }
}

// The variations of one text of cells: behind 0-31 copies of a mapped pair
// (every lane of either block width), behind 0-70 ASCII bytes (every
// offset of a block, runs long enough to be copied as runs).
void expect_every_placement(const cjk::DecoderTables& table, const Reading& setup,
                            const std::string& cells, std::string_view pair_in_front,
                            const std::string& what) {
    for (int pairs = 0; pairs < 32; ++pairs) {
        std::string text;
        for (int i = 0; i < pairs; ++i)
            text += pair_in_front;
        expect_like_scalar(table, setup, text + cells,
                           what + " behind " + std::to_string(pairs) + " pairs");
    }
    if (setup.state != cjk::STATE_NORMAL)
        return; // in a GB section 7-bit bytes are pairs as well
    for (std::size_t ascii = 0; ascii <= 70; ++ascii)
        if (placed(setup, ascii))
            expect_like_scalar(table, setup, std::string(ascii, 'a') + cells,
                               what + " behind " + std::to_string(ascii) + " ASCII bytes");
}

class EveryCell : public testing::TestWithParam<TableSet> {};

TEST_P(EveryCell, InPlainText) {
    const GuardedTables tables(GetParam());
    const std::vector<Cell> cells = every_cell();
    // The plain paths with the HZ escapes off and on (a '~' trail byte is
    // part of its pair either way).
    for (const Reading setup :
         {Reading{"plain text", false, cjk::STATE_NORMAL},
          Reading{"plain HZ text", true, cjk::STATE_NORMAL},
          Reading{"plain text, stopping", false, cjk::STATE_NORMAL, cjk::OnError::stop},
          Reading{"plain HZ text, stopping", true, cjk::STATE_NORMAL, cjk::OnError::stop}}) {
        expect_every_placement(tables.decoder_tables(), setup, plain_text(cells), "\xB0\xA1", "in order");
        expect_every_placement(tables.decoder_tables(), setup, plain_text(shuffled(cells, 1)), "\xB0\xA1",
                               "shuffled");
        // A 7-bit byte after each cell: no block is made of pairs alone.
        for (std::size_t ascii = 0; ascii < 64; ++ascii)
            if (placed(setup, ascii))
                expect_like_scalar(tables.decoder_tables(), setup,
                                   std::string(ascii, 'a') + plain_text(cells, " "),
                                   "each cell before a space, behind " + std::to_string(ascii) +
                                       " ASCII bytes");
    }
}

TEST_P(EveryCell, InAGbSection) {
    const GuardedTables tables(GetParam());
    const std::vector<Cell> cells = every_cell();
    // With the escapes on, as HZ text brings it, and off, as only a caller
    // passing the state word can.
    for (const Reading setup :
         {Reading{"GB section", true, cjk::STATE_ALT_NORMAL},
          Reading{"GB section, escapes off", false, cjk::STATE_ALT_NORMAL},
          Reading{"GB section, stopping", true, cjk::STATE_ALT_NORMAL, cjk::OnError::stop},
          Reading{"GB section, escapes off, stopping", false, cjk::STATE_ALT_NORMAL,
                  cjk::OnError::stop}})
        for (const bool raw : {false, true}) {
            const char* form = raw ? "raw bytes" : "7-bit bytes";
            expect_every_placement(tables.decoder_tables(), setup, section_text(cells, raw), "0!",
                                   std::string("in order, ") + form);
            expect_every_placement(tables.decoder_tables(), setup, section_text(shuffled(cells, 2), raw),
                                   "0!", std::string("shuffled, ") + form);
        }
}

// The library's own tables, not copies, as each encoding carries them:
// through their pair forms (and Korean's through the windows of character
// starts, which its text shape asks for) in more texts than above.
// Every cell in order and shuffled, alone and with a 7-bit byte after each
// (odd runs whose last lead takes it as its second byte, where the
// encoding has such pairs, lone 7-bit bytes between pairs, and "~~"), behind
// every number of ASCII bytes that moves a cell through every offset of a
// window; both modes, the HZ escapes off and on.
TEST_P(EveryCell, InPlainTextThroughTheLibrarysOwnTable) {
    const cjk::DecoderTables table = cjk::decoder_tables(*GetParam().encoding);
    const std::vector<Cell> cells = every_cell();
    // (After each cell a '~' too: with the escapes on, a window ends in
    // front of one that begins a character.)
    const std::string texts[] = {plain_text(cells), plain_text(shuffled(cells, 3)),
                                 plain_text(cells, "a"), plain_text(shuffled(cells, 4), " "),
                                 plain_text(shuffled(cells, 5), "~~")};
    for (const Reading setup :
         {Reading{"plain text", false, cjk::STATE_NORMAL},
          Reading{"plain HZ text", true, cjk::STATE_NORMAL},
          Reading{"plain text, stopping", false, cjk::STATE_NORMAL, cjk::OnError::stop},
          Reading{"plain HZ text, stopping", true, cjk::STATE_NORMAL, cjk::OnError::stop}})
        for (std::size_t t = 0; t < std::size(texts); ++t)
            for (std::size_t ascii = 0; ascii < 64; ++ascii)
                if (placed(setup, ascii) && (setup.mode == cjk::OnError::stop || ascii % 7 == 0 ||
                                             ascii == 63))
                    expect_like_scalar(table, setup, std::string(ascii, 'a') + texts[t],
                                       "text " + std::to_string(t) + " behind " +
                                           std::to_string(ascii) + " ASCII bytes");
}

INSTANTIATE_TEST_SUITE_P(Tables, EveryCell, testing::Values(kGbk, kBig5, kUhc),
                         [](const testing::TestParamInfo<TableSet>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
