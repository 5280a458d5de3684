// What a kernel is and how one is chosen.
//
// The byte-at-a-time steps of the conversion core (decode.cpp, encode.cpp)
// alone define what each direction does.  A kernel adds fast paths to
// them: functions that take, from the read position on, only a stretch that
// the steps would turn into exactly the same bytes, and stop in front of
// anything else (an escape, a stray byte, a character cut by the end of the
// source or one that might not fit), which the steps then take.  The core
// calls the fast path of its state whenever it is in a state where one
// applies, so a kernel can never change the result, only the speed.
//
// Each fast path comes in two modes, one per OnError choice of the call.
// In the substituting mode it writes the substitute for what it cannot
// convert, as the steps do in that mode; in the stopping mode it stops in
// front of anything it would substitute (a stray byte, a lead byte whose
// second byte is no trail byte, a pair or a code point without a code), so
// that the steps meet it and report it.  Valid text takes the same way in
// both modes.  A kernel's two modes are usually one template with the mode
// as a parameter; the stopping one may ignore `sub`.  (The core's counting
// substituting mode runs the stopping paths too, and substitutes in its
// steps.)  A new kernel fills both members of DecoderKernel and
// EncoderKernel; the exhaustive per-kernel tests and the kernel fuzzers
// hold both to the scalar core.
//
// `scalar` is the core alone, with no fast path at all: the reference that
// every kernel is tested and fuzzed against.  `baseline` is the fast paths
// every processor of the architecture can run (SSE2 on x86-64, a 64-bit word
// at a time elsewhere).  The library runs the best kernel the processor
// has, chosen once when the library is loaded; the environment variable
// CJKCODESHIMS_KERNEL (scalar, baseline, ...) can pin a slower one, for
// benchmarking and debugging.  A kernel the processor cannot run is never
// chosen, whatever the variable says.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "on_error.h"
#include "tables.h"
#include "textencoding.h"

namespace cjk {

// `avx2` needs AVX2 and BMI2; `avx512` all that and AVX-512 F, BW, VL, VBMI
// and VBMI2 (a kernel of one direction may use less).  `avx2r` is the AVX2
// kernel with its table look-ups made through general registers and
// without bit deposits, for processors where gathers and PDEP/PEXT are
// microcoded (see avx_kernels_lose_on).  All three exist on x86-64 only;
// `neon` (Advanced SIMD) on little-endian aarch64 only.
enum class Kernel : std::uint8_t { scalar, baseline, avx2, avx512, neon, avx2r };

// Every kernel, slowest first among those of one architecture (`avx2r`
// before `avx2`: slower wherever gathers are not microcoded).
inline constexpr Kernel kAllKernels[] = {Kernel::scalar, Kernel::baseline, Kernel::avx2r,
                                         Kernel::avx2,   Kernel::avx512,   Kernel::neon};

// The kernel's name as CJKCODESHIMS_KERNEL and the benchmarks spell it.
const char* kernel_name(Kernel kernel);

// Whether this processor can run the kernel (and this build has it).
bool kernel_available(Kernel kernel);

// Whether the processor of this cpuid vendor string and signature (leaf 1,
// eax) runs the AVX kernels but slower than the baseline, so that they are
// not chosen there unless CJKCODESHIMS_KERNEL asks for one.
bool avx_kernels_lose_on(std::string_view vendor, std::uint32_t signature);

// What an encoding's texts are like, as far as the decoders' speed goes.
// Chinese runs its characters together, and its runs of pairs break only
// at punctuation and line ends; Korean puts a space between words, every
// two to four pairs, and a decoder that branches on each 7-bit byte
// mispredicts at most of them.
enum class TextShape : std::uint8_t { unbroken, spaced_words };

// The kernels the exported functions run, fixed at load time: one for
// encoding, and one for decoding each shape of text.  They are the same
// unless the fastest of one direction or shape is not the fastest of
// another on this processor.  CJKCODESHIMS_KERNEL pins them all.
Kernel chosen_decoder_kernel(TextShape text = TextShape::unbroken);
Kernel chosen_encoder_kernel();

// The choice behind them, from what the processor offers: `runs` says
// which kernels it can run, `avx_loses` is avx_kernels_lose_on for it.
Kernel fastest_decoder_kernel(TextShape text, bool avx_loses, bool (*runs)(Kernel));
Kernel fastest_encoder_kernel(bool avx_loses, bool (*runs)(Kernel));

// The positions a fast path moves: it reads [read, read_end) and writes
// [out, out_end), and leaves `read` and `out` after what it took.
struct Cursor {
    const uchar* read;
    const uchar* read_end;
    uchar* out;
    uchar* out_end;
};

// What the decoder's fast paths read an encoding through: its forward
// table, the UTF-8 forms of its pairs (pair_forms.h; null for a table that
// has none, such as a test's copy: the paths then look each cell up), and
// the shape of its texts, which says whether the baseline takes its plain
// text in windows of character starts.
struct PairForms;
struct DecoderTables {
    const ForwardRow* forward;
    const PairForms* forms = nullptr;
    TextShape text = TextShape::unbroken;
};

// The decoder's fast paths of one mode, one per resting state.  `plain`
// serves STATE_NORMAL and `plain_hz` the same with the HZ escapes on (it
// stops in front of every '~'); `section` serves STATE_ALT_NORMAL and stops
// in front of every '~' and line end, whether the escapes are on or not.
// Null members (the scalar kernel) mean: no fast path.
struct DecoderPaths {
    void (*plain)(const DecoderTables& tables, Cursor& cursor, uchar sub);
    void (*plain_hz)(const DecoderTables& tables, Cursor& cursor, uchar sub);
    void (*section)(const DecoderTables& tables, Cursor& cursor, uchar sub);
    // With the HZ escapes on, both resting states in one call: `plain_hz`
    // and `section` by turns, the escapes that only switch state ("~{",
    // "~}", '~' before a line end) and a line end that closes a section
    // taken in between, `in_section` following them.  It stops where the
    // steps have something else to do.  Null: the core switches itself.
    void (*hz)(const DecoderTables& tables, Cursor& cursor, uchar sub, bool& in_section) = nullptr;
};

struct DecoderKernel {
    DecoderPaths substituting;
    DecoderPaths stopping;

    const DecoderPaths& paths(OnError on_error) const {
        return on_error == OnError::stop ? stopping : substituting;
    }
};

// The encoder's fast path of one mode: runs of well-formed sequences,
// looked up in the encoding's flat reverse table (FlatReverseTable::code:
// 0x10001 entries, indexed by code point).
using EncoderRuns = void (*)(const std::uint16_t* codes, Cursor& cursor, uchar sub);

struct EncoderKernel {
    EncoderRuns substituting;
    EncoderRuns stopping;

    EncoderRuns runs(OnError on_error) const {
        return on_error == OnError::stop ? stopping : substituting;
    }
};

const DecoderKernel& decoder_kernel(Kernel kernel);
const EncoderKernel& encoder_kernel(Kernel kernel);

} // namespace cjk
