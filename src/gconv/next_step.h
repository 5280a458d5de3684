// The conversion function of the step after ours.  glibc keeps the function
// pointers of the modules it loads from files mangled with its pointer
// guard (its own modules undo that before each call, iconv/skeleton.c);
// the steps built into the C library are kept plain.  Calling a mangled
// pointer crashes the host, so this is the one way this module calls on.
#pragma once

#include <gconv.h>

#include <cstdint>

namespace cjk::gconv {

inline __gconv_fct next_function(const __gconv_step* next) {
    __gconv_fct function = next->__fct;
    if (next->__shlib_handle == nullptr)
        return function;
#if defined(__x86_64__)
    // glibc's PTR_MANGLE on x86-64: xor with the guard in the thread's
    // control block, then rotate left by 17 bits.
    std::uintptr_t guard;
    asm("mov %%fs:0x30, %0" : "=r"(guard));
    auto value = reinterpret_cast<std::uintptr_t>(function);
    value = (value >> 17 | value << 47) ^ guard;
    return reinterpret_cast<__gconv_fct>(value);
#else
#error "the pointer guard of this architecture's glibc is not known here"
#endif
}

} // namespace cjk::gconv
