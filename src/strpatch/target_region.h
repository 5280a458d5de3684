// Code between STRPATCH_TARGET_BEGIN("isa,...") and STRPATCH_TARGET_END is
// compiled for those instruction sets, the templates and inline helpers it
// defines included, so that one generic search is compiled once for each
// vector width inside that width's unit. Headers go in front of the
// region: a function they declare inside it would be declared for the
// region's target.
#pragma once

#define STRPATCH_PRAGMA(text) _Pragma(#text)

#if defined(__clang__)
#define STRPATCH_TARGET_BEGIN(isa)                                                                 \
    STRPATCH_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define STRPATCH_TARGET_END STRPATCH_PRAGMA(clang attribute pop)
#else
#define STRPATCH_TARGET_BEGIN(isa) STRPATCH_PRAGMA(GCC push_options) STRPATCH_PRAGMA(GCC target(isa))
#define STRPATCH_TARGET_END STRPATCH_PRAGMA(GCC pop_options)
#endif
