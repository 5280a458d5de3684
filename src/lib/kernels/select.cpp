// The kernels this build has, and the choice of one when the library is
// loaded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "kernels/avx_decoders.h"
#include "kernels/baseline.h"
#include "kernels/kernel.h"
#include "kernels/neon.h"
#include "kernels/vector_encoders.h"

namespace cjk {
namespace {

constexpr DecoderKernel kScalarDecoder{{nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr}};
constexpr EncoderKernel kScalarEncoder{nullptr, nullptr};

// The build that tests the AVX-512 kernels where the processor has no
// AVX-512 (tests/avx512_emulation): their AVX-512 instructions are done in
// software, and their speed is not what the build is for.
#if defined(CJK_AVX512_EMULATION)
constexpr bool kAvx512Emulated = true;
#else
constexpr bool kAvx512Emulated = false;
#endif

// The processor's vendor string and signature (cpuid leaves 0 and 1).
bool avx_kernels_lose_here() {
#if defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    char vendor[12];
    std::memcpy(vendor, &ebx, 4); // the string is ebx, edx, ecx
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    return avx_kernels_lose_on(std::string_view(vendor, sizeof vendor), eax);
#else
    return false;
#endif
}

// A kernel that the processor runs and that is not known to lose there.
bool may_run(Kernel k, bool avx_loses, bool (*runs)(Kernel)) {
    if (!runs(k))
        return false;
    return !(avx_loses && (k == Kernel::avx2 || (k == Kernel::avx512 && !kAvx512Emulated)));
}

// The pin CJKCODESHIMS_KERNEL names, if this processor runs it.  A pin
// that cannot be honoured (a misspelt name, or a kernel this processor or
// emulator lacks) says so once, so that nobody measures or tests another
// kernel than the one asked for unknowingly.
bool pinned_kernel(Kernel& pin) {
    const char* pinned = std::getenv("CJKCODESHIMS_KERNEL");
    if (pinned == nullptr)
        return false;
    bool known = false;
    for (Kernel k : kAllKernels) {
        if (std::strcmp(pinned, kernel_name(k)) != 0)
            continue;
        known = true;
        if (kernel_available(k)) {
            pin = k;
            return true;
        }
    }
    const bool avx_loses = avx_kernels_lose_here();
    const Kernel plain = fastest_decoder_kernel(TextShape::unbroken, avx_loses, kernel_available);
    const Kernel spaced =
        fastest_decoder_kernel(TextShape::spaced_words, avx_loses, kernel_available);
    const Kernel encoder = fastest_encoder_kernel(avx_loses, kernel_available);
    std::fprintf(stderr,
                 "libcjkcodeshims: CJKCODESHIMS_KERNEL=%s: %s; running %s to decode (%s for "
                 "Korean) and %s to encode\n",
                 pinned,
                 known ? "this processor cannot run it"
                       : "no such kernel (scalar, baseline, avx2r, avx2, avx512, neon)",
                 kernel_name(plain), kernel_name(spaced), kernel_name(encoder));
    return false;
}

struct Choice {
    Kernel decoders[2]; // by TextShape
    Kernel encoder;
};

Choice choose_kernels() {
    Kernel pin = Kernel::scalar;
    if (pinned_kernel(pin))
        return {{pin, pin}, pin};
    const bool avx_loses = avx_kernels_lose_here();
    return {{fastest_decoder_kernel(TextShape::unbroken, avx_loses, kernel_available),
             fastest_decoder_kernel(TextShape::spaced_words, avx_loses, kernel_available)},
            fastest_encoder_kernel(avx_loses, kernel_available)};
}

// The only global that is not constant data: set by the library's
// initialisation, before any caller can convert, and never changed.  (Were
// it read before, it would read as zeros, the scalar kernel: slower, never
// different.)
const Choice kChosen = choose_kernels();

} // namespace

// AMD's processors before Zen 3 (families 15h to 18h: Excavator, Zen,
// Zen+, Zen 2 and Hygon's Dhyana) run PDEP and PEXT, which the AVX kernels'
// block steps use, in microcode (tens to hundreds of cycles each), and
// split every 256-bit operation and gather in two.  On a Zen 1 EPYC the
// AVX2 kernel decoded and encoded Korean and Chinese text at a third of the
// baseline's speed, and still below it without PDEP and PEXT, its gathers
// being slow there too.  There `avx2r`, the AVX2 kernels without PDEP,
// PEXT and gathers, encodes (faster than the baseline on that EPYC) and
// decodes Korean, and the baseline decodes the rest (fastest_decoder_kernel
// says why).  Elsewhere `avx2` comes
// later in kAllKernels and wins.
bool avx_kernels_lose_on(std::string_view vendor, std::uint32_t signature) {
    if (vendor != "AuthenticAMD" && vendor != "HygonGenuine")
        return false;
    const unsigned base_family = (signature >> 8) & 0xF;
    const unsigned family =
        base_family == 0xF ? base_family + ((signature >> 20) & 0xFF) : base_family;
    return family >= 0x15 && family <= 0x18;
}

const char* kernel_name(Kernel kernel) {
    switch (kernel) {
    case Kernel::scalar:
        return "scalar";
    case Kernel::baseline:
        return "baseline";
    case Kernel::avx2r:
        return "avx2r";
    case Kernel::avx2:
        return "avx2";
    case Kernel::avx512:
        return "avx512";
    case Kernel::neon:
        return "neon";
    }
    return "?";
}

bool kernel_available(Kernel kernel) {
    switch (kernel) {
    case Kernel::scalar:
    case Kernel::baseline:
        return true;
    case Kernel::avx2r:
    case Kernel::avx2:
    case Kernel::avx512:
#if defined(__x86_64__)
        // The processor's features, as the C library's startup has read
        // them (the OS's support for the wider registers included).
        __builtin_cpu_init(); // may run before the runtime's own constructor
        if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi2"))
            return false;
        if (kernel != Kernel::avx512)
            return true;
        // The AVX-512 kernel hands what it does not take to the AVX2 one.
        if (kAvx512Emulated)
            return true;
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
               __builtin_cpu_supports("avx512vbmi2");
#else
        return false;
#endif
    case Kernel::neon:
        // Advanced SIMD is part of every aarch64 processor.
        return CJK_NEON_KERNELS != 0;
    }
    return false;
}

// The fastest kernel of each direction is the last that may run in
// kAllKernels, but for one exception.  Where the AVX kernels lose
// (avx_kernels_lose_on), the avx2r decoder lost on Chinese, whose runs of
// pairs are long and which the baseline's pair loop takes faster, and won
// on Korean only until the baseline took the spaces between pairs without
// a branch too (its windows of character starts).  Whole texts, pinned, on
// a Zen 1 EPYC (MB/s, the baseline against avx2r): ko-uhc 815 against
// 603-612, mixed-uhc 3420 against 2970; zh-gb2312 826 against 614, zh-big5
// 930 against 685, the mostly-ASCII Chinese texts 15% faster.  So there
// the baseline decodes every shape of text.  (avx2r's section blocks take
// HZ faster, zh-hz 620 against 565, but GB 2312 comes with the HZ escapes
// on too, and there it loses; no shape tells them apart.)  Its encoder
// won on every text.
Kernel fastest_decoder_kernel([[maybe_unused]] TextShape text, bool avx_loses, bool (*runs)(Kernel)) {
    Kernel best = Kernel::scalar;
    for (Kernel k : kAllKernels) {
        if (!may_run(k, avx_loses, runs))
            continue;
        if (avx_loses && k == Kernel::avx2r)
            continue;
        best = k;
    }
    return best;
}

Kernel fastest_encoder_kernel(bool avx_loses, bool (*runs)(Kernel)) {
    Kernel best = Kernel::scalar;
    for (Kernel k : kAllKernels)
        if (may_run(k, avx_loses, runs))
            best = k;
    return best;
}

Kernel chosen_decoder_kernel(TextShape text) {
    return kChosen.decoders[text == TextShape::spaced_words ? 1 : 0];
}
Kernel chosen_encoder_kernel() { return kChosen.encoder; }

namespace {

// Each kernel's fast paths in one direction.  The AVX kernels exist on
// x86-64 only and the NEON ones on aarch64 only; elsewhere kernel_available
// never offers them, and their names map to the baseline paths.
template <class Paths>
struct PathsByKernel {
    const Paths& scalar;
    const Paths& baseline;
    const Paths& neon;
    const Paths& avx2r;
    const Paths& avx2;
    const Paths& avx512;

    const Paths& of(Kernel kernel) const {
        switch (kernel) {
        case Kernel::baseline:
            return baseline;
        case Kernel::neon:
            return neon;
        case Kernel::avx2r:
            return avx2r;
        case Kernel::avx2:
            return avx2;
        case Kernel::avx512:
            return avx512;
        case Kernel::scalar:
            break;
        }
        return scalar;
    }
};

#if defined(__x86_64__)
constexpr PathsByKernel<DecoderKernel> kDecoders{
    .scalar = kScalarDecoder, .baseline = kBaselineDecoder, .neon = kBaselineDecoder,
    .avx2r = kAvx2RegisterDecoder, .avx2 = kAvx2Decoder, .avx512 = kAvx512Decoder};
constexpr PathsByKernel<EncoderKernel> kEncoders{
    .scalar = kScalarEncoder, .baseline = kBaselineEncoder, .neon = kBaselineEncoder,
    .avx2r = kAvx2rEncoder, .avx2 = kAvx2Encoder, .avx512 = kAvx512Encoder};
#else
#if CJK_NEON_KERNELS
constexpr const DecoderKernel& kNeonOrBaselineDecoder = kNeonDecoder;
constexpr const EncoderKernel& kNeonOrBaselineEncoder = kNeonEncoder;
#else
constexpr const DecoderKernel& kNeonOrBaselineDecoder = kBaselineDecoder;
constexpr const EncoderKernel& kNeonOrBaselineEncoder = kBaselineEncoder;
#endif
constexpr PathsByKernel<DecoderKernel> kDecoders{
    .scalar = kScalarDecoder, .baseline = kBaselineDecoder, .neon = kNeonOrBaselineDecoder,
    .avx2r = kBaselineDecoder, .avx2 = kBaselineDecoder, .avx512 = kBaselineDecoder};
constexpr PathsByKernel<EncoderKernel> kEncoders{
    .scalar = kScalarEncoder, .baseline = kBaselineEncoder, .neon = kNeonOrBaselineEncoder,
    .avx2r = kBaselineEncoder, .avx2 = kBaselineEncoder, .avx512 = kBaselineEncoder};
#endif

} // namespace

const DecoderKernel& decoder_kernel(Kernel kernel) { return kDecoders.of(kernel); }
const EncoderKernel& encoder_kernel(Kernel kernel) { return kEncoders.of(kernel); }

} // namespace cjk
