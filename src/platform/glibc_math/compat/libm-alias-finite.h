/*
 * Turns glibc's finite-alias macro into nothing, so uses of it define no symbols.
 */
#ifndef GYRACAL_GLIBC_LIBM_ALIAS_FINITE_H
#define GYRACAL_GLIBC_LIBM_ALIAS_FINITE_H
#define libm_alias_finite(from, to)
#endif
