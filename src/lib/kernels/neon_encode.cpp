// The encoder's NEON kernel, for aarch64.
//
// The source is read from the start of a character.  A read that begins
// with eight 7-bit bytes or more has the whole run copied sixteen bytes at
// a time (copy_ascii_run_neon).  Sixteen three-byte forms in a row, 48
// bytes and the usual case of CJK text, are taken together: a
// de-interleaving load puts their lead, middle and last bytes in three
// registers, one compare of each against its marks (1110xxxx, 10xxxxxx)
// checks all sixteen, and the code points' high and low bytes are put
// together in two byte registers.  A form's bits are taken as the core's
// fold takes them, without a range test: an overlong form gives its value,
// a surrogate its own.  Each code is read from the flat reverse table by
// one scalar load (Advanced SIMD has no gather).  When all
// sixteen characters have a code, the codes' lead and trail bytes go out
// as 32 bytes by one interleaving store; otherwise the characters are
// written one by one as the steps write them (a value below 0x80, from an
// overlong form, as that byte; one without a code as the substitute).
//
// Anything else (forms of mixed lengths, such as Korean words between
// spaces) goes to the baseline kernel's loop, bounded to the next 32
// bytes; where that loop takes nothing (four- to six-byte forms, a byte
// that begins no sequence), the steps take over.  The last 47 bytes of the
// source and the last 31 bytes of room go to the baseline kernel, whose
// loop leaves the source's last sequences and the room's last bytes to the
// steps.
#include "kernels/neon.h"

#if CJK_NEON_KERNELS

#include <arm_neon.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernels/ascii_run.h"
#include "kernels/baseline.h"

#define CJK_NEON_INLINE inline __attribute__((always_inline))

namespace cjk {
namespace {

// Sixteen three-byte forms, and the most they write: a code each.
constexpr std::ptrdiff_t kFormsBytes = 48;
constexpr std::ptrdiff_t kFormsRoom = 32;
// How far the baseline loop goes at a time where the forms are mixed.
constexpr std::ptrdiff_t kMixedStretch = 32;

CJK_NEON_INLINE uint8x16_t splat(std::uint8_t b) { return vdupq_n_u8(b); }

// Whether the three registers (lead, middle and last bytes) hold sixteen
// three-byte forms.
CJK_NEON_INLINE bool three_byte_forms(const uint8x16x3_t& forms) {
    const uint8x16_t leads = vceqq_u8(vandq_u8(forms.val[0], splat(0xF0)), splat(0xE0));
    const uint8x16_t middles = vceqq_u8(vandq_u8(forms.val[1], splat(0xC0)), splat(0x80));
    const uint8x16_t lasts = vceqq_u8(vandq_u8(forms.val[2], splat(0xC0)), splat(0x80));
    return vminvq_u8(vandq_u8(leads, vandq_u8(middles, lasts))) == 0xFF;
}

// The sixteen characters of `forms` written at `out`; returns the position
// after them.  In the stopping mode, when one of them has no code, nothing
// is written and null returned: the baseline stops in front of it.
template <OnError on_error>
CJK_NEON_INLINE uchar* encode_three_byte_forms(const std::uint16_t* codes_of, const uint8x16x3_t& forms,
                                               uchar* out, uchar sub) {
    // 1110aaaa 10bbbbcc 10dddddd: high byte aaaabbbb, low byte ccdddddd.
    const uint8x16_t middle = vandq_u8(forms.val[1], splat(0x3F));
    const uint8x16_t high = vorrq_u8(vshlq_n_u8(forms.val[0], 4), vshrq_n_u8(middle, 2));
    const uint8x16_t low = vsliq_n_u8(vandq_u8(forms.val[2], splat(0x3F)), middle, 6);
    alignas(16) std::uint8_t pages_of[16];
    alignas(16) std::uint8_t entries_of[16];
    vst1q_u8(pages_of, high);
    vst1q_u8(entries_of, low);
    alignas(16) std::uint16_t codes[16];
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k)
        codes[k] = codes_of[pages_of[k] << 8 | entries_of[k]];
    const uint16x8_t first = vld1q_u16(codes);
    const uint16x8_t second = vld1q_u16(codes + 8);
    // Values below 0x80 (from overlong forms) are plain bytes, not codes.
    const bool none_below_0x80 = vminvq_u8(vorrq_u8(high, vandq_u8(low, splat(0x80)))) != 0;
    if (none_below_0x80 && vminvq_u16(vminq_u16(first, second)) != 0) {
        uint8x16x2_t bytes; // lead bytes (the codes' high bytes), then trail bytes
        bytes.val[0] = vuzp2q_u8(vreinterpretq_u8_u16(first), vreinterpretq_u8_u16(second));
        bytes.val[1] = vuzp1q_u8(vreinterpretq_u8_u16(first), vreinterpretq_u8_u16(second));
        vst2q_u8(out, bytes);
        return out + 32;
    }
    if constexpr (on_error == OnError::stop)
        for (int k = 0; k < 16; ++k)
            if (codes[k] == 0 && !(pages_of[k] == 0 && entries_of[k] < 0x80))
                return nullptr;
    for (int k = 0; k < 16; ++k) {
        if (pages_of[k] == 0 && entries_of[k] < 0x80) {
            *out++ = entries_of[k];
        } else if (codes[k] == 0) {
            *out++ = sub;
        } else {
            out[0] = static_cast<uchar>(codes[k] >> 8);
            out[1] = static_cast<uchar>(codes[k] & 0xFF);
            out += 2;
        }
    }
    return out;
}

template <OnError on_error>
void encode_runs(const std::uint16_t* codes_of, Cursor& cursor, uchar sub) {
    const EncoderRuns baseline = kBaselineEncoder.runs(on_error);
    // Local copies: stores through `out` could alias the cursor.
    const uchar* in = cursor.read;
    uchar* out = cursor.out;
    const uchar* const in_end = cursor.read_end;
    uchar* const out_end = cursor.out_end;
    bool stopped = false;
    while (in_end - in >= kFormsBytes && out_end - out >= kFormsRoom) {
        if (vmaxv_u8(vld1_u8(in)) < 0x80) { // eight 7-bit bytes or more
            const std::size_t run = copy_ascii_run_neon(
                in, out, static_cast<std::size_t>(std::min(in_end - in, out_end - out)), false);
            in += run;
            out += run;
            continue;
        }
        if (const uint8x16x3_t forms = vld3q_u8(in); three_byte_forms(forms)) {
            if (uchar* done = encode_three_byte_forms<on_error>(codes_of, forms, out, sub)) {
                out = done;
                in += kFormsBytes;
                continue;
            }
        }
        Cursor stretch{in, in + kMixedStretch, out, out_end};
        baseline(codes_of, stretch, sub);
        if (stretch.read == in) {
            stopped = true; // the steps take what is there
            break;
        }
        in = stretch.read;
        out = stretch.out;
    }
    cursor.read = in;
    cursor.out = out;
    if (!stopped)
        baseline(codes_of, cursor, sub);
}

} // namespace

const EncoderKernel kNeonEncoder{encode_runs<OnError::substitute>, encode_runs<OnError::stop>};

} // namespace cjk

#endif
