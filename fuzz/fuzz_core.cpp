// libFuzzer target: the conversion core's modes and forms against each
// other, through the kernel the library chose.  An input is read as
//
//   byte 0       what: bit 0 decode or encode, bits 1-2 the tables (GB 2312,
//                Big5, UHC), bit 3 the HZ escapes (decoding) or HZ writing
//                (encoding, GB 2312 only), bit 4 a GB section open at the start
//   byte 1       where the source is cut in two (as a share of 256)
//   byte 2       room for each call (mod 64, at least what one character needs)
//   the rest     the text: raw bytes to decode, or to encode as UTF-8 as the
//                library reads it; and, two bytes each, code points to encode
//                as well-formed UTF-8 and as UCS-4
//
// and must hold to: stopping at each bad sequence (or character without a
// code) and substituting it by hand writes what the substituting mode
// writes, and the counting substituting mode the same with as many
// counted; UCS-4 gives the characters, substitutes and stops of UTF-8; HZ
// that the core writes its decoder reads back.  Every call is checked
// against the core's promises (tests/core_stream.h).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "conversion_fuzz.h"
#include "core_stream.h"
#include "ucs4_text.h"
#include "utf8_build.h"

namespace {

const cjk::Encoding* const kTables[] = {&cjk::kGbk, &cjk::kBig5, &cjk::kUhc, &cjk::kGbk};

struct Setup {
    bool decoding, hz, in_section;
    const cjk::Encoding* tables;
    std::size_t split_share, room;
    std::string_view text;
};

void expect(bool holds, const std::string& what) {
    if (!holds)
        fuzz::finding(what);
}

void expect_sound(const core_stream::Outcome& o, const char* what) {
    expect(o.fault.empty(), std::string(what) + ": " + o.fault);
}

std::size_t split_of(const Setup& s, std::size_t size) { return size * s.split_share / 256; }

void check_decoding(const Setup& s) {
    const std::string text(s.text);
    const cjk::Decoder utf8{cjk::decoder_tables(*s.tables), s.hz};
    const cjk::Decoder ucs4{cjk::decoder_tables(*s.tables), s.hz, cjk::UnicodeForm::ucs4};
    const cjk::Kernel kernel = cjk::chosen_decoder_kernel();
    const std::string question = "?";
    const std::uint32_t question_unit = '?';
    const std::string question4(reinterpret_cast<const char*>(&question_unit), 4);
    const std::size_t split = split_of(s, text.size());

    const core_stream::Decoding substituting{utf8, cjk::substituting('?'), kernel, {s.in_section}};
    const core_stream::Outcome want = core_stream::stream(text, split, s.room, substituting);
    expect_sound(want, "substituting");
    const core_stream::Decoding stopping{utf8, cjk::kStopAtErrors, kernel, {s.in_section}};
    const core_stream::Outcome by_hand = core_stream::stream(text, split, s.room, stopping, &question);
    expect_sound(by_hand, "stopping");
    expect(by_hand.output == want.output, "stopping and substituting by hand differs");
    expect(stopping.state.in_gb_section == substituting.state.in_gb_section, "states differ");
    const core_stream::Decoding counting{utf8, cjk::substituting_counted('?'), kernel, {s.in_section}};
    const core_stream::Outcome counted = core_stream::stream(text, split, s.room, counting);
    expect_sound(counted, "counting");
    expect(counted.output == want.output, "counting writes otherwise");
    expect(counted.substitutions == by_hand.substitutions, "counted otherwise than stopped");

    const core_stream::Decoding in_ucs4{ucs4, cjk::kStopAtErrors, kernel, {s.in_section}};
    const core_stream::Outcome units = core_stream::stream(text, split, 4 * s.room, in_ucs4, &question4);
    expect_sound(units, "UCS-4");
    expect(units_of(units.output) == code_points_of_utf8(by_hand.output), "UCS-4 differs from UTF-8");
    expect(units.stop == by_hand.stop && units.offset == by_hand.offset, "UCS-4 stops elsewhere");
}

void check_encoding(const Setup& s) {
    const cjk::LegacyForm form = s.hz ? cjk::LegacyForm::hz : cjk::LegacyForm::plain;
    const cjk::Encoding* tables = s.hz ? &cjk::kGbk : s.tables;
    const cjk::Kernel kernel = cjk::chosen_encoder_kernel();
    const std::string question = "?";

    // The text as UTF-8 that the library reads, whatever its bytes.
    const std::string raw(s.text);
    const std::size_t split = split_of(s, raw.size());
    const cjk::Encoder from_utf8{tables, cjk::UnicodeForm::utf8, form};
    const core_stream::Encoding substituting{from_utf8, cjk::substituting('?'), kernel};
    const core_stream::Outcome want = core_stream::stream(raw, split, s.room, substituting, &question);
    expect_sound(want, "substituting");
    const core_stream::Encoding stopping{from_utf8, cjk::kStopAtErrors, kernel};
    const core_stream::Outcome by_hand = core_stream::stream(raw, split, s.room, stopping, &question);
    expect_sound(by_hand, "stopping");
    expect(by_hand.output == want.output, "stopping and substituting by hand differs");
    const core_stream::Encoding counting{from_utf8, cjk::substituting_counted('?'), kernel};
    const core_stream::Outcome counted = core_stream::stream(raw, split, s.room, counting, &question);
    expect_sound(counted, "counting");
    expect(counted.output == want.output && counted.substitutions == by_hand.substitutions,
           "counting differs");

    // Code points, two bytes each, as well-formed UTF-8 and as UCS-4.
    std::string well_formed, ucs4;
    std::string mapped_utf8; // those GB 2312 has, for HZ read back
    for (std::size_t i = 0; i + 1 < s.text.size(); i += 2) {
        const std::uint32_t cp = static_cast<unsigned char>(s.text[i]) << 8 |
                                 static_cast<unsigned char>(s.text[i + 1]);
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue; // a surrogate: no UTF-8 of its own in the tests' writer
        well_formed += utf8(cp);
        ucs4.append(reinterpret_cast<const char*>(&cp), 4);
        if (cp < 0x80 || cjk::reverse_lookup(cjk::kGbk.reverse, cp) != 0)
            mapped_utf8 += utf8(cp);
    }
    for (const cjk::ErrorMode errors : {cjk::kStopAtErrors, cjk::substituting('?')}) {
        const core_stream::Outcome a = core_stream::stream(
            well_formed, split_of(s, well_formed.size()), s.room,
            core_stream::Encoding{from_utf8, errors, kernel}, &question);
        const core_stream::Outcome b = core_stream::stream(
            ucs4, split_of(s, ucs4.size()), s.room,
            core_stream::Encoding{{tables, cjk::UnicodeForm::ucs4, form}, errors, kernel}, &question);
        expect_sound(a, "UTF-8 code points");
        expect_sound(b, "UCS-4 code points");
        expect(a.output == b.output && a.substitutions == b.substitutions,
               "UCS-4 encodes otherwise than UTF-8");
    }

    // HZ read back.
    const cjk::Encoder hz{&cjk::kGbk, cjk::UnicodeForm::utf8, cjk::LegacyForm::hz};
    const core_stream::Encoding writing{hz, cjk::kStopAtErrors, kernel};
    core_stream::Outcome written =
        core_stream::stream(mapped_utf8, split_of(s, mapped_utf8.size()), s.room, writing);
    expect_sound(written, "HZ writing");
    expect(written.stop == cjk::Stop::source_used_up, "HZ writing stopped on mapped text");
    uchar end[2];
    written.output.append(reinterpret_cast<const char*>(end),
                          cjk::finish_encoding(hz, end, writing.state).written);
    const core_stream::Decoding reading{{cjk::decoder_tables(cjk::kGbk), true}, cjk::kStopAtErrors, kernel};
    const core_stream::Outcome read = core_stream::stream(written.output, written.output.size(), 64, reading);
    expect(read.output == mapped_utf8 && !reading.state.in_gb_section, "HZ not read back as written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    Setup s;
    s.decoding = (data[0] & 1) == 0;
    s.tables = kTables[data[0] >> 1 & 3];
    s.hz = (data[0] & 8) != 0 && s.tables == &cjk::kGbk;
    s.in_section = (data[0] & 16) != 0;
    s.split_share = data[1];
    // The most one character takes: 3 bytes of UTF-8 ("~x" 2), 4 of HZ.
    s.room = std::max<std::size_t>(data[2] % 64, 4);
    s.text = std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3);
    if (s.decoding)
        check_decoding(s);
    else
        check_encoding(s);
    return 0;
}
