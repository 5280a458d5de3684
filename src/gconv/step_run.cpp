#include "step_run.h"

#include <gconv.h>

#include <algorithm>
#include <span>

#include "utf8/utf8_prefix.h"
#include "utf8/utf8_sequence.h"

namespace cjk::gconv {
namespace {

// UTF-8 is checked this far ahead of the encoder at most, so that what a
// full output buffer leaves is not checked again on the next call (with
// small output buffers, less: as much as the room can take).
constexpr std::size_t kCheckedAhead = 4096;
constexpr std::size_t kLongestUtf8 = 4;

// The length of the front of `bytes` that is whole well-formed characters.
std::size_t well_formed_length(std::span<const unsigned char> bytes) {
    std::size_t at = chosen_utf8_prefix()(bytes.data(), bytes.size());
    while (at < bytes.size()) {
        const Utf8Sequence s = classify_utf8(bytes.subspan(at));
        if (s.kind != Utf8Sequence::Kind::valid)
            break;
        at += s.length;
    }
    return at;
}

struct Outcome {
    int status;
    std::size_t skip; // bytes of a sequence to step over, with skip_errors
};

// One call of the core in its stopping mode over what is there.
Outcome convert_once(const StepPlan& plan, int& state, const unsigned char*& in,
                     const unsigned char* in_end, unsigned char*& out, unsigned char* out_end) {
    const std::span<uchar> room(out, out_end);
    Progress p;
    if (plan.decoding) {
        const Decoder decoder = decoder_for(*plan.charset->tables, plan.charset->hz, plan.unicode);
        DecodeState s{(state & kSectionOpen) != 0};
        p = decode(decoder, {in, in_end}, room, s, kStopAtErrors,
                   chosen_decoder_kernel(plan.charset->tables->text));
        state = s.in_gb_section ? state | kSectionOpen : state & ~kSectionOpen;
    } else {
        const Encoder encoder{plan.charset->tables, plan.unicode,
                              plan.charset->hz ? LegacyForm::hz : LegacyForm::plain};
        EncodeState s{(state & kSectionOpen) != 0};
        std::span<const uchar> source(in, in_end);
        bool checked_to_the_end = true;
        if (plan.unicode == UnicodeForm::utf8) {
            // The core reads UTF-8 laxly; glibc's converters take only the
            // well-formed kind, so the well-formed front goes to the core.
            const std::size_t window = std::min(
                source.size(), std::min(kCheckedAhead, kLongestUtf8 * (room.size() + 1)));
            checked_to_the_end = window == source.size();
            source = source.first(well_formed_length(source.first(window)));
        }
        p = encode(encoder, source, room, s, kStopAtErrors);
        state = s.hz_section_open ? state | kSectionOpen : state & ~kSectionOpen;
        in += p.consumed;
        out += p.written;
        if (p.stop == Stop::source_used_up && in != in_end) {
            // In front of what is not well-formed, or of where the window
            // ended.
            const Utf8Sequence next = classify_utf8({in, in_end});
            if (next.kind == Utf8Sequence::Kind::valid)
                return {checked_to_the_end ? __GCONV_ILLEGAL_INPUT : __GCONV_OK, 0};
            if (next.kind == Utf8Sequence::Kind::truncated)
                return {__GCONV_INCOMPLETE_INPUT, 0};
            return {__GCONV_ILLEGAL_INPUT, next.length};
        }
        p.consumed = p.written = 0; // moved already
    }
    in += p.consumed;
    out += p.written;
    switch (p.stop) {
    case Stop::source_used_up:
        return {__GCONV_EMPTY_INPUT, 0};
    case Stop::destination_full:
        return {__GCONV_FULL_OUTPUT, 0};
    case Stop::incomplete:
        return {__GCONV_INCOMPLETE_INPUT, 0};
    case Stop::bad_sequence:
    case Stop::no_code:
        break;
    }
    return {__GCONV_ILLEGAL_INPUT, p.length};
}

} // namespace

int run_step(const StepPlan& plan, int& state, const unsigned char*& in,
             const unsigned char* in_end, unsigned char*& out, unsigned char* out_end,
             bool skip_errors, std::size_t& skipped) {
    int result = __GCONV_EMPTY_INPUT;
    for (;;) {
        const Outcome o = convert_once(plan, state, in, in_end, out, out_end);
        if (o.status == __GCONV_OK)
            continue; // the UTF-8 window ended: check the next one
        if (o.status == __GCONV_ILLEGAL_INPUT && skip_errors && o.skip > 0) {
            in += o.skip;
            ++skipped;
            result = __GCONV_ILLEGAL_INPUT;
            if (in == in_end)
                return result;
            continue;
        }
        if (o.status == __GCONV_EMPTY_INPUT)
            return result;
        return o.status;
    }
}

int finish_step(const StepPlan& plan, int& state, unsigned char*& out, unsigned char* out_end) {
    if (plan.decoding) {
        state &= ~kSectionOpen;
        return __GCONV_OK;
    }
    const Encoder encoder{plan.charset->tables, plan.unicode,
                          plan.charset->hz ? LegacyForm::hz : LegacyForm::plain};
    EncodeState s{(state & kSectionOpen) != 0};
    const Progress p = finish_encoding(encoder, {out, out_end}, s);
    if (p.stop == Stop::destination_full)
        return __GCONV_FULL_OUTPUT;
    out += p.written;
    state &= ~kSectionOpen;
    return __GCONV_OK;
}

} // namespace cjk::gconv
