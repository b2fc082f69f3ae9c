/* The IBM Accurate Mathematical Library's files pick their tables' word order from this. */
#ifndef GYRACAL_GLIBC_ENDIAN_H
#define GYRACAL_GLIBC_ENDIAN_H
#if defined(__has_include_next)
#if __has_include_next(<endian.h>)
#include_next <endian.h>
#endif
#endif
#define LITTLE_ENDI 1
#define HIGH_HALF 1
#define LOW_HALF 0
#endif
