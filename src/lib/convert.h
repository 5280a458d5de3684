// The conversion core: the one definition of each direction, over caller
// buffers, with the reason each call stopped.  Every face of the project
// is built on it: the exported wrappers (the platform's conversion call,
// which substitutes), cjkconv (which stops at each bad sequence to report
// or replace it) and a converter for the C library's iconv(3).  Nothing
// here is exported from libcjkcodeshims.so.
//
// A call converts from the start of the source into the destination and
// says how far it got and why it stopped.  It consumes and writes whole
// characters and escapes only, reads no source byte past the source and
// writes no byte past what it reports written, keeps nothing between calls
// but the caller's state object, allocates nothing, and gives the same
// result with every kernel.  The Unicode side is UTF-8 or UCS-4 (32-bit
// code points in the machine's byte order, counted in bytes like every
// count here); UCS-4 is read and written by the steps alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "encodings.h"
#include "kernels/kernel.h"
#include "on_error.h"
#include "tables.h"
#include "textencoding.h"

namespace cjk {

// What becomes of what cannot be converted, chosen per call.
struct ErrorMode {
    OnError on_error;
    // Written in its place in the substituting mode: a byte of UTF-8 or
    // legacy output (the low 8 bits, whatever they are), a code point of
    // UCS-4 output.
    std::uint32_t substitute;
    // In the substituting mode, whether the substitutes are counted
    // (Progress::substituted).  The kernels then leave every one of them
    // to the steps, as in the stopping mode, which costs nothing on valid
    // text; a caller that counts need not stop at each.
    bool counted = false;
};

inline constexpr ErrorMode kStopAtErrors{OnError::stop, 0};
constexpr ErrorMode substituting(std::uint32_t substitute) {
    return {OnError::substitute, substitute};
}
constexpr ErrorMode substituting_counted(std::uint32_t substitute) {
    return {OnError::substitute, substitute, true};
}

// Why a call stopped.
enum class Stop : std::uint8_t {
    source_used_up,   // every byte of the source was consumed
    destination_full, // the next character (with its escape) does not fit
    incomplete,       // the source ends inside a sequence: its first `length` bytes
    bad_sequence,     // `length` bytes that are no character of the source
    no_code,          // a character of `length` bytes, `code_point`, has no code in the target
};

// A call's result.  `stop` names the sequence at the source's offset
// `consumed` (for incomplete, bad_sequence and no_code): the call stopped
// in front of it.  bad_sequence and no_code come in the stopping mode, and
// out of UTF-8 bad_sequence also in the substituting mode, for a byte that
// begins no sequence, which nothing replaces.  A caller that goes on past
// such a sequence (substituting it itself, or skipping it) calls again at
// `consumed + length` with the state as this call left it.
struct Progress {
    std::size_t consumed = 0; // source bytes
    std::size_t written = 0;  // destination bytes
    Stop stop = Stop::source_used_up;
    std::uint8_t length = 0;
    char32_t code_point = 0;
    std::size_t substituted = 0; // substitutes written, when they are counted

    std::size_t offset() const { return consumed; }
};

enum class UnicodeForm : std::uint8_t { utf8, ucs4 };

// Decoding a double-byte text: through which tables, with or
// without the HZ escapes ("~{" opens a GB section, "~}" closes it, "~~" is
// '~', '~' before a line end joins the lines), into which form.
//
// How a lead byte is read before a byte that can be no trail (below
// `lowest_trail`, or 0xFF; inside a GB section a line end, which closes the
// section): the platform takes that byte with the lead byte into one bad
// pair, and so does the substituting mode always.  The faces, which report
// or skip each bad sequence, read the lead byte alone as the bad sequence
// (`lone_leads`), so that the byte after it is read again and no character
// is lost.
struct Decoder {
    DecoderTables tables;
    bool hz_escapes;
    UnicodeForm target = UnicodeForm::utf8;
    bool lone_leads = false; // in the stopping mode only
    std::uint8_t lowest_trail = kTrailFirst;
};

// How the faces read an encoding: as plain double-byte text (GB 2312 as
// EUC-CN) or with the HZ escapes, whose text outside a GB section is read
// with every trail byte the tables have.
constexpr Decoder decoder_for(const Encoding& encoding, bool hz_escapes,
                              UnicodeForm target = UnicodeForm::utf8) {
    return {decoder_tables(encoding), hz_escapes, target, true,
            hz_escapes ? kTrailFirst : encoding.lowest_trail};
}

// Kept by the caller from one call to the next, false at the start of a
// text: whether an HZ GB section is open.
struct DecodeState {
    bool in_gb_section = false;
};

Progress decode(const Decoder& decoder, std::span<const uchar> source,
                std::span<uchar> destination, DecodeState& state, ErrorMode errors,
                Kernel kernel = chosen_decoder_kernel());

// (The exported decoder's call, decode() into UTF-8 substituting, is
// decode_substituting in substituting.h.)

// How the legacy text is written: plain double-byte text, or HZ (each run
// of GB 2312 codes inside "~{" ... "~}" as 7-bit bytes, every 7-bit
// character closing an open section first, '~' written "~~", as Python's
// `hz` codec writes it; for the GB 2312 tables only).
enum class LegacyForm : std::uint8_t { plain, hz };

// Encoding Unicode text: read in which form, through which encoding's
// reverse index, written in which form.  UTF-8 is read as the exported
// encoder has always read it: forms of up to six bytes and overlong forms,
// the bytes after the lead byte unexamined; a caller that wants it strict
// checks it first.
struct Encoder {
    const Encoding* tables;
    UnicodeForm source = UnicodeForm::utf8;
    LegacyForm target = LegacyForm::plain;
};

// Kept by the caller from one call to the next, false at the start of a
// text: whether an HZ section is open in what was written.
struct EncodeState {
    bool hz_section_open = false;
};

Progress encode(const Encoder& encoder, std::span<const uchar> source,
                std::span<uchar> destination, EncodeState& state, ErrorMode errors,
                Kernel kernel = chosen_encoder_kernel());

// (The exported encoder's call, encode() of UTF-8 into plain text
// substituting, is encode_substituting in substituting.h.)

// Ends a text: writes what takes the output back to its initial state (for
// HZ, "~}" when a section is open) and resets `state`.  Stops with
// destination_full, writing nothing and keeping `state`, when it does not
// fit.
Progress finish_encoding(const Encoder& encoder, std::span<uchar> destination,
                         EncodeState& state);

// The UTF-8 writer and reader under the steps.  writeUtf8 writes the
// utf8_length(code_point) bytes of the form at dst; the caller has made
// sure of the room.  readUtf8 folds the sequence at `lead` into
// *code_point: it reads exactly utf8_sequence_length(*lead) bytes (only
// the lead byte when that is 0, and stores 0) and checks no bound, the
// caller having made sure that the whole sequence is there.  Following
// bytes are not examined, so overlong and malformed forms give whatever
// value they fold to; callers look that value up and never trust it.
void writeUtf8(std::uint32_t code_point, uchar* dst);
void readUtf8(const uchar* lead, uint32* code_point);

} // namespace cjk
