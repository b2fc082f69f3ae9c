/* No SVID error handling: the functions report through errno only. */
#ifndef GYRACAL_GLIBC_MATH_SVID_COMPAT_H
#define GYRACAL_GLIBC_MATH_SVID_COMPAT_H
#define LIBM_SVID_COMPAT 0
#endif
