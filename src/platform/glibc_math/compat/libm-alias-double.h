/* The public names are given by the selection between the builds (glibc_math.c), not by aliases. */
#ifndef GYRACAL_GLIBC_LIBM_ALIAS_DOUBLE_H
#define GYRACAL_GLIBC_LIBM_ALIAS_DOUBLE_H
#define libm_alias_double(from, to)
#define libm_alias_double_other(from, to)
#define strong_alias(from, to)
#endif
