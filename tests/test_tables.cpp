// The compiled tables: lookups at their guards, the pages that exist, the
// mapping figures, the departures from the published code pages and the
// round trips between the two directions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "pair_forms.h"
#include "table_sets.h"
#include "tables.h"

namespace {

using cjk::forward_lookup;
using cjk::reverse_lookup;

// The order matters: tests that compare figures by position list them as GBK, Big5, UHC, and `&t
// == &kAll[1]` means Big5. The elements are copies, so that test holds only while loops take `t`
// by reference from this array; the address of kBig5 itself would never match.
const TableSet kAll[] = {kGbk, kBig5, kUhc};

// Splits a two-byte code into the lead and trail that forward_lookup takes: 0xD2BB becomes 0xD2
// and 0xBB, which gives 0x4E00 in the GBK table. An unmapped cell comes back as 0.
std::uint16_t decode(const TableSet& t, std::uint16_t code) {
    return forward_lookup(t.forward, code >> 8, code & 0xFF);
}

// Every mapped code of a forward table, read cell by cell.
std::vector<std::uint16_t> mapped_codes(const TableSet& t) {
    std::vector<std::uint16_t> codes;
    // Both bounds are inclusive and a cell of 0 counts as unmapped. Leads run outermost, so the
    // codes come out ascending and without duplicates.
    for (int lead = cjk::kLeadFirst; lead <= cjk::kLeadLast; ++lead)
        for (int trail = cjk::kTrailFirst; trail <= cjk::kTrailLast; ++trail)
            if (forward_lookup(t.forward, lead, trail))
                codes.push_back(static_cast<std::uint16_t>(lead << 8 | trail));
    return codes;
}

std::vector<std::uint32_t> reverse_points(const TableSet& t) {
    std::vector<std::uint32_t> points;
    // The counter is wider than 16 bits on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would never end.
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u)
        if (reverse_lookup(t.reverse, u))
            points.push_back(u);
    return points;
}

TEST(ForwardLookup, GuardsAnswerWithoutTheTable) {
    // A table of nulls: any read of it would be a fault, so a guard that let
    // a byte through would crash instead of answering 0.
    const cjk::ForwardRow* no_table = nullptr;
    // 0x80 and 0xFF sit just outside the lead range on either side. They are tried with all 256
    // trails, so a trail that is valid by itself must not get a bad lead through.
    for (int lead : {0x00, 0x41, 0x80, 0xFF})
        for (int trail = 0; trail <= 0xFF; ++trail)
            EXPECT_EQ(forward_lookup(no_table, lead, trail), 0) << lead << ' ' << trail;
    // The reverse pairing: here the leads include the valid ones, so for those only the trail
    // guard stands between the call and the null table. 0x3F and 0xFF are the neighbours of the
    // trail range 0x40 to 0xFE.
    for (int lead = 0; lead <= 0xFF; ++lead)
        for (int trail : {0x00, 0x3F, 0xFF})
            EXPECT_EQ(forward_lookup(no_table, lead, trail), 0) << lead << ' ' << trail;
}

TEST(ForwardLookup, Cells) {
    // An expected value of 0 means the cell exists but holds no mapping. Many rows sit at an edge:
    // 0x8140 and 0xFEFE are the corner cells, and 0xD7F9 and 0xD7FA are the last mapped and first
    // unmapped cell of their GBK row. The table is a pointer because one code reads differently in
    // each: 0x8141 is 0 in GBK and 0xAC02 in UHC.
    struct Case {
        const TableSet* table;
        std::uint16_t code;
        std::uint16_t expected;
    } cases[] = {
        {&kGbk, 0x8140, 0},        {&kGbk, 0xFEFE, 0},       {&kBig5, 0x8140, 0},
        {&kBig5, 0xFEFE, 0},       {&kUhc, 0x8140, 0},       {&kUhc, 0xFEFE, 0},
        {&kGbk, 0xD2BB, 0x4E00},   {&kGbk, 0x8141, 0},       {&kUhc, 0x8141, 0xAC02},
        {&kGbk, 0xA1A1, 0x3000},   {&kGbk, 0xB0A1, 0x554A},  {&kGbk, 0xF7FE, 0x9F44},
        {&kGbk, 0xA1A4, 0x30FB},   {&kGbk, 0xA1AA, 0x2015},  {&kGbk, 0xA2A1, 0},
        {&kGbk, 0xA2B1, 0x2488},   {&kGbk, 0xD7F9, 0x5EA7},  {&kGbk, 0xD7FA, 0},
        {&kBig5, 0xA140, 0x3000},  {&kBig5, 0xA440, 0x4E00}, {&kBig5, 0xC67E, 0x7C72},
        {&kBig5, 0xC940, 0x4E42},  {&kBig5, 0xF9D5, 0x9F98}, {&kBig5, 0xF9D6, 0x7881},
        {&kBig5, 0xF9DD, 0x2554},  {&kBig5, 0xF9FE, 0x2593}, {&kBig5, 0xA3E1, 0x20AC},
        {&kBig5, 0xC6A1, 0x2460},  {&kBig5, 0xC6BF, 0x2F02}, {&kBig5, 0xC876, 0},
        {&kBig5, 0xC8FE, 0},       {&kBig5, 0xA2CD, 0x3039}, {&kBig5, 0xA145, 0x2022},
        {&kBig5, 0xA15A, 0},       {&kBig5, 0xA1C3, 0},      {&kBig5, 0xA1C5, 0},
        {&kBig5, 0xA1FE, 0},       {&kBig5, 0xA240, 0},      {&kBig5, 0xA241, 0xFF0F},
        {&kBig5, 0xF9FA, 0},       {&kBig5, 0xF9FD, 0},      {&kBig5, 0xB0A1, 0x965B},
        {&kUhc, 0xA1A1, 0x3000},   {&kUhc, 0xA2E5, 0x2121},  {&kUhc, 0xA2E6, 0},
        {&kUhc, 0xA2E7, 0},        {&kUhc, 0xB0A1, 0xAC00},  {&kUhc, 0xC652, 0xD7A3},
        {&kUhc, 0xCAA1, 0x4F3D},   {&kUhc, 0xFDFE, 0x8A70},  {&kUhc, 0xC9A1, 0},
        {&kUhc, 0xFEA1, 0},        {&kUhc, 0xA4D4, 0x3164},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(*c.table, c.code), c.expected) << c.table->name << ' ' << std::hex << c.code;
}

TEST(ReverseLookup, GuardsAndSlots) {
    // Zeros come about in two ways, and both are covered. GBK has no page for slot 0xAC, so 0xAC00
    // meets a null slot; 0x4E02 lies in the page that also holds 0x4E00, and its own entry is 0.
    // In Big5, 0x5344 and 0x3039 share the code 0xA2CD, which decodes to 0x3039 only.
    struct Case {
        const TableSet* table;
        std::uint32_t code_point;
        std::uint16_t expected;
    } cases[] = {
        {&kGbk, 0xAC00, 0},       {&kGbk, 0x9D5D, 0},       {&kGbk, 0x00B7, 0},
        {&kGbk, 0x2014, 0},       {&kGbk, 0x30FB, 0xA1A4},  {&kGbk, 0x2015, 0xA1AA},
        {&kGbk, 0x4E00, 0xD2BB},  {&kGbk, 0x4E02, 0},       {&kGbk, 0x2170, 0},
        {&kUhc, 0xAC00, 0xB0A1},  {&kUhc, 0xAC02, 0x8141},  {&kUhc, 0x20AC, 0},
        {&kUhc, 0x00AE, 0},       {&kBig5, 0x20AC, 0xA3E1}, {&kBig5, 0x2550, 0xF9F9},
        {&kBig5, 0x4EDD, 0xC6DF}, {&kBig5, 0x5344, 0xA2CD}, {&kBig5, 0x2027, 0},
        {&kBig5, 0xFE51, 0},      {&kBig5, 0x00AF, 0},      {&kBig5, 0x2215, 0},
        {&kBig5, 0x3039, 0xA2CD}, {&kBig5, 0x4E00, 0xA440},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reverse_lookup(c.table->reverse, c.code_point), c.expected)
            << c.table->name << " U+" << std::hex << c.code_point;

    for (const TableSet& t : kAll) {
        // Seven-bit characters have no entry in these tables, although slot 0 is present in all
        // three, so the 0 comes from the page entry and not from a null slot.
        EXPECT_EQ(reverse_lookup(t.reverse, 0x41), 0) << t.name;
        // Values above U+FFFF never reach the index, even a null one.
        for (std::uint32_t u : {0x10000u, 0x1F600u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            // The slot number is the code point shifted right by 8, so 0x10000 would select slot
            // 256, one past the last. The range check therefore has to come before the index is
            // read, which the null index in the next check proves.
            EXPECT_EQ(reverse_lookup(t.reverse, u), 0) << t.name;
            EXPECT_EQ(reverse_lookup(nullptr, u), 0) << t.name;
        }
    }
}

// Expands inclusive spans into single slot numbers, so {0xFF, 0xFF} adds one slot and {0x00, 0x04}
// adds five. The result compares directly with the set of slots found in an index.
std::set<int> slot_set(std::initializer_list<std::pair<int, int>> spans) {
    std::set<int> slots;
    for (auto [first, last] : spans)
        for (int s = first; s <= last; ++s)
            slots.insert(s);
    return slots;
}

TEST(ReverseIndex, PagesExistExactlyWhereSomethingEncodes) {
    // A slot is the high byte of a code point: the UHC span 0xAC to 0xD7 covers U+AC00 to U+D7FF.
    // The spans must agree with page_counts below; for GBK they add up to 5 + 7 + 3 + 79 + 2 + 1 =
    // 97.
    const std::pair<const TableSet*, std::set<int>> expected[] = {
        {&kGbk, slot_set({{0x00, 0x04}, {0x20, 0x26}, {0x30, 0x32}, {0x4E, 0x9C},
                          {0x9E, 0x9F}, {0xFF, 0xFF}})},
        {&kBig5, slot_set({{0x00, 0x00}, {0x02, 0x04}, {0x20, 0x22}, {0x24, 0x26},
                           {0x2E, 0x33}, {0x4E, 0x9F}, {0xFA, 0xFA}, {0xFE, 0xFF}})},
        {&kUhc, slot_set({{0x00, 0x04}, {0x20, 0x26}, {0x30, 0x33}, {0x4E, 0x9F},
                          {0xAC, 0xD7}, {0xF9, 0xFA}, {0xFF, 0xFF}})},
    };
    const std::size_t page_counts[] = {97, 101, 145};
    std::size_t total = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [table, slots] = expected[i];
        std::set<int> present;
        for (int slot = 0; slot < 256; ++slot) {
            const std::uint16_t* page = table->reverse[slot];
            if (!page)
                continue;
            present.insert(slot);
            // A page of zeros answers lookups just as a null slot does, so no lookup test could
            // notice one. Only reading the page entry by entry shows that it has a reason to
            // exist.
            bool any = false;
            for (int low = 0; low < 256; ++low)
                any |= page[low] != 0;
            EXPECT_TRUE(any) << table->name << " slot " << slot << " points to an empty page";
        }
        EXPECT_EQ(present, slots) << table->name;
        EXPECT_EQ(present.size(), page_counts[i]) << table->name;
        total += present.size();
    }
    EXPECT_EQ(total, 343u);
}

// The flat table answers every code point as the index does, except below
// 0x80, where it holds the code point itself; its padding reads 0.  The
// library's encodings carry it.
TEST(ReverseIndex, FlatTableAnswersAsTheIndex) {
    for (const TableSet& t : kAll) {
        int wrong = 0;
        for (std::uint32_t cp = 0; cp < 0x10000; ++cp) {
            const std::uint16_t expected =
                cp < 0x80 ? static_cast<std::uint16_t>(cp) : cjk::reverse_lookup(t.reverse, cp);
            if (t.flat_reverse->code[cp] != expected && ++wrong <= 5)
                ADD_FAILURE() << t.name << " U+" << std::hex << cp << ": " << t.flat_reverse->code[cp]
                              << " instead of " << expected;
        }
        EXPECT_EQ(wrong, 0) << t.name;
        EXPECT_EQ(t.flat_reverse->padding, 0) << t.name;
        EXPECT_EQ(t.encoding->flat_reverse, t.flat_reverse->code) << t.name;
    }
}

TEST(Contents, Figures) {
    // For Big5 the two directions differ by 6. Of its 13810 codes, 7 do not come back from their
    // code point, and U+5344 encodes without being any code's decoding: 13810 - 7 + 1 = 13804. The
    // round-trip test below lists these exceptions, so a table change has to keep both places in
    // step.
    const std::size_t forward_counts[] = {7445, 13810, 17046};
    const std::size_t reverse_counts[] = {7445, 13804, 17046};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mapped_codes(kAll[i]).size(), forward_counts[i]) << kAll[i].name;
        EXPECT_EQ(reverse_points(kAll[i]).size(), reverse_counts[i]) << kAll[i].name;
    }
}

TEST(Contents, GbkRowsHoldGb2312Only) {
    std::vector<int> per_lead(256);
    for (std::uint16_t code : mapped_codes(kGbk)) {
        ++per_lead[code >> 8];
        EXPECT_GE(code & 0xFF, 0xA1) << std::hex << code;
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        // A full row has the 94 trails 0xA1 to 0xFE. Rows 0xB0 to 0xF7 start from that figure, and
        // the switch then sets the partial rows, among them 0xD7, which stops at 0xF9 and so has
        // 89. Leads named in neither place must be empty. The figures sum to the 7445 of the
        // Figures test.
        int expected = (lead >= 0xB0 && lead <= 0xF7) ? 94 : 0;
        switch (lead) {
        case 0xA1: case 0xA3: expected = 94; break;
        case 0xA2: expected = 72; break;
        case 0xA4: expected = 83; break;
        case 0xA5: expected = 86; break;
        case 0xA6: expected = 48; break;
        case 0xA7: expected = 66; break;
        case 0xA8: expected = 63; break;
        case 0xA9: expected = 76; break;
        case 0xD7: expected = 89; break;
        }
        EXPECT_EQ(per_lead[lead], expected) << "lead " << std::hex << lead;
    }
}

TEST(Contents, Big5CountsByArea) {
    // The areas do not overlap, and their counts sum to 13810, the whole forward total, so no
    // mapped code can lie between them. The area with a count of 1 holds 0xA3E1, the euro sign.
    // The last one spans 41 codes but maps 37; 0xF9FA and 0xF9FD are among the gaps.
    struct Area {
        std::uint16_t first, last;
        int count;
    } areas[] = {{0xA140, 0xA3BF, 403}, {0xA3C0, 0xA3FE, 1},   {0xA440, 0xC67E, 5401},
                 {0xC6A1, 0xC8FE, 316}, {0xC940, 0xF9D5, 7652}, {0xF9D6, 0xF9FE, 37}};
    const auto codes = mapped_codes(kBig5);
    for (const Area& a : areas) {
        int n = 0;
        for (std::uint16_t c : codes)
            n += c >= a.first && c <= a.last;
        EXPECT_EQ(n, a.count) << std::hex << a.first << '-' << a.last;
    }
}

TEST(Contents, NoForbiddenCodePoints) {
    for (const TableSet& t : kAll) {
        for (std::uint16_t code : mapped_codes(t)) {
            const std::uint16_t u = decode(t, code);
            // The decoder writes 7-bit bytes without these tables, so a cell holding a value below
            // 0xA1 would be a second way to reach a plain or control character. The next two
            // checks keep out the private use area and the replacement character.
            EXPECT_GE(u, 0xA1) << t.name << ' ' << std::hex << code;
            EXPECT_FALSE(u >= 0xE000 && u <= 0xF8FF) << t.name << ' ' << std::hex << code;
            EXPECT_NE(u, 0xFFFD) << t.name << ' ' << std::hex << code;
        }
        // Reads the page directly instead of through reverse_lookup. That relies on slot 0 being
        // present in all three indexes, which the ReverseIndex test checks.
        for (std::uint32_t u = 0; u < 0x80; ++u)
            EXPECT_EQ(t.reverse[0][u], 0) << t.name << " U+" << std::hex << u;
        // Every reverse code names a cell of the same encoding's forward table.
        for (std::uint32_t u : reverse_points(t)) {
            const std::uint16_t code = reverse_lookup(t.reverse, u);
            EXPECT_TRUE((code >> 8) >= 0x81 && (code >> 8) <= 0xFE && (code & 0xFF) >= 0x40 &&
                        (code & 0xFF) <= 0xFE)
                << t.name << ' ' << std::hex << code;
        }
        // The euro sign is encoded by Big5 alone, so the two sides must be true together for that
        // table and false together for the others.
        EXPECT_EQ(reverse_lookup(t.reverse, 0x20AC) != 0, &t == &kAll[1]) << t.name;
    }
}

TEST(Contents, RoundTripsWithExactlyTheListedExceptions) {
    // Codes that decode to a code point whose reverse entry names another code. The comparison is
    // for equality, so a new exception fails, and so does a listed one that begins to round-trip.
    const std::set<std::uint16_t> big5_decode_only = {0xA1AF, 0xA1B2, 0xA2A4, 0xA2A5,
                                                      0xA2A6, 0xA2A7, 0xC969};
    for (const TableSet& t : kAll) {
        const bool big5 = &t == &kAll[1];
        std::set<std::uint16_t> decode_only;
        for (std::uint16_t code : mapped_codes(t))
            if (reverse_lookup(t.reverse, decode(t, code)) != code)
                decode_only.insert(code);
        EXPECT_EQ(decode_only, big5 ? big5_decode_only : std::set<std::uint16_t>{}) << t.name;

        std::set<std::uint32_t> one_way;
        // Starts from the code points this time, since the first loop cannot see one that no code
        // decodes to. U+5344 encodes to 0xA2CD, which decodes to U+3039, so it lands in the set.
        for (std::uint32_t u : reverse_points(t))
            if (decode(t, reverse_lookup(t.reverse, u)) != u)
                one_way.insert(u);
        EXPECT_EQ(one_way, big5 ? std::set<std::uint32_t>{0x5344} : std::set<std::uint32_t>{})
            << t.name;
    }
}

// The pair forms answer every two bytes: a pair by its code point's UTF-8
// form, a 7-bit first byte by itself (length 1, whatever follows), 0x80
// and 0xFF, and pairs without a character, by 0.  Each encoding's own:
// the ones it carries are those of its forward table.
TEST(PairForms, EveryEntryIsItsPairsFormOrItsSevenBitByte) {
    const struct {
        const TableSet& set;
        const cjk::PairForms& forms;
    } encodings[] = {{kGbk, *kGbk.encoding->pair_forms}, {kBig5, *kBig5.encoding->pair_forms},
                     {kUhc, *kUhc.encoding->pair_forms}};
    for (const auto& e : encodings) {
        int wrong = 0;
        for (unsigned pair = 0; pair < 0x10000; ++pair) {
            const auto first = static_cast<std::uint8_t>(pair >> 8);
            const auto second = static_cast<std::uint8_t>(pair & 0xFF);
            const unsigned index = cjk::pair_index(first, second);
            std::uint8_t want[4] = {};
            if (first < 0x80) {
                want[0] = first;
                want[1] = 0x80; // never written: the windows' mark of a 7-bit byte
                want[3] = 1;
            } else if (const std::uint32_t cp = cjk::forward_lookup(e.set.forward, first, second);
                       cp != 0) {
                if (cp < 0x80) {
                    want[0] = static_cast<std::uint8_t>(cp);
                    want[3] = 1;
                } else if (cp < 0x800) {
                    want[0] = static_cast<std::uint8_t>(0xC0 | cp >> 6);
                    want[1] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
                    want[3] = 2;
                } else {
                    want[0] = static_cast<std::uint8_t>(0xE0 | cp >> 12);
                    want[1] = static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3F));
                    want[2] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
                    want[3] = 3;
                }
            }
            if (std::memcmp(e.forms.form[index], want, 4) != 0 && ++wrong <= 5)
                ADD_FAILURE() << e.set.name << " pair " << std::hex << pair;
        }
        EXPECT_EQ(wrong, 0) << e.set.name;
    }
}

} // namespace
