// One run of a step's conversion, as glibc's own conversion loops run:
// from *in to `in_end` into *out to `out_end`, stopping at the first
// sequence that cannot be converted with the input in front of it.
#pragma once

#include <cstddef>

#include "charsets.h"

namespace cjk::gconv {

// What the step keeps in its descriptor's state word, above the three low
// bits that glibc's own skeleton reserves: whether an HZ GB section is
// open (in the text read, or in the text written).
inline constexpr int kSectionOpen = 1 << 3;

// Returns __GCONV_EMPTY_INPUT (all the input converted),
// __GCONV_FULL_OUTPUT, __GCONV_INCOMPLETE_INPUT (the input ends inside a
// sequence, left in front of *in) or __GCONV_ILLEGAL_INPUT (a sequence
// that is no character of the input, or a character with no code in the
// output, in front of *in), with *in and *out moved past what was
// converted and `state` kept up to date.  With `skip_errors` (//IGNORE,
// iconv -c) each such sequence is stepped over and counted in `skipped`
// instead, and a run that uses up its input then ends in
// __GCONV_ILLEGAL_INPUT, as glibc's loops end.
int run_step(const StepPlan& plan, int& state, const unsigned char*& in,
             const unsigned char* in_end, unsigned char*& out, unsigned char* out_end,
             bool skip_errors, std::size_t& skipped);

// Writes what takes an encoder's output back to its initial state (HZ:
// "~}" when a section is open) and resets `state`; __GCONV_FULL_OUTPUT,
// with nothing written and `state` kept, when it does not fit.
int finish_step(const StepPlan& plan, int& state, unsigned char*& out, unsigned char* out_end);

} // namespace cjk::gconv
