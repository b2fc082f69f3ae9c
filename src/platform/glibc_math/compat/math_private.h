/* Word access to doubles and the declarations glibc's math files share (little-endian x86-64). */
#ifndef GYRACAL_GLIBC_MATH_PRIVATE_H
#define GYRACAL_GLIBC_MATH_PRIVATE_H

#include <errno.h>
#include <math.h>
#include <stdbool.h>
#include <stdint.h>

#include <math-barriers.h>

#define attribute_hidden
#ifndef __always_inline
#define __always_inline __inline __attribute__((__always_inline__))
#endif
#define __set_errno(e) (errno = (e))
#ifndef __glibc_likely
/* The hint affects code layout, not the value of cond. It expects exactly 1, so pass a comparison
   or other 0-or-1 value; a mask result of 4 counts as the unexpected case. */
#define __glibc_likely(cond) __builtin_expect((cond), 1)
#define __glibc_unlikely(cond) __builtin_expect((cond), 0)
#endif

/* One set of eight bytes seen three ways. lsw comes first because the low half lies at the lower
   address on little-endian machines: 1.0 has word 0x3FF0000000000000, so msw is 0x3FF00000 and lsw
   is 0. */
typedef union {
    double value;
    struct {
        uint32_t lsw;
        uint32_t msw;
    } parts;
    uint64_t word;
} ieee_double_shape_type;

/* The high half goes to the first argument, the low half to the second. */
#define EXTRACT_WORDS(ix0, ix1, d) \
    do {                           \
        ieee_double_shape_type ew_u; \
        ew_u.value = (d);          \
        (ix0) = ew_u.parts.msw;    \
        (ix1) = ew_u.parts.lsw;    \
    } while (0)
#define GET_HIGH_WORD(i, d)        \
    do {                           \
        ieee_double_shape_type gh_u; \
        gh_u.value = (d);          \
        (i) = gh_u.parts.msw;      \
    } while (0)
#define GET_LOW_WORD(i, d)         \
    do {                           \
        ieee_double_shape_type gl_u; \
        gl_u.value = (d);          \
        (i) = gl_u.parts.lsw;      \
    } while (0)
#define EXTRACT_WORDS64(i, d)      \
    do {                           \
        ieee_double_shape_type gh_u; \
        gh_u.value = (d);          \
        (i) = gh_u.word;           \
    } while (0)
/* Replaces all 64 bits, so d need not hold a value beforehand. */
#define INSERT_WORDS(d, ix0, ix1)  \
    do {                           \
        ieee_double_shape_type iw_u; \
        iw_u.parts.msw = (ix0);    \
        iw_u.parts.lsw = (ix1);    \
        (d) = iw_u.value;          \
    } while (0)
#define INSERT_WORDS64(d, i)       \
    do {                           \
        ieee_double_shape_type iw_u; \
        iw_u.word = (i);           \
        (d) = iw_u.value;          \
    } while (0)
/* Reads d first to keep its low half, so d must be an initialized variable, not an expression. */
#define SET_HIGH_WORD(d, v)        \
    do {                           \
        ieee_double_shape_type sh_u; \
        sh_u.value = (d);          \
        sh_u.parts.msw = (v);      \
        (d) = sh_u.value;          \
    } while (0)
/* Keeps sign, exponent and the top 20 fraction bits; with v = 0 this cuts d to 21 significant
   bits, counting the implicit one. */
#define SET_LOW_WORD(d, v)         \
    do {                           \
        ieee_double_shape_type sl_u; \
        sl_u.value = (d);          \
        sl_u.parts.lsw = (v);      \
        (d) = sl_u.value;          \
    } while (0)

extern int __branred(double x, double* a, double* aa);

#endif
