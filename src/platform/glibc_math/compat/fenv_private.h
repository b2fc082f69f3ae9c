/* glibc switches to round-to-nearest around some evaluations and back after; the library runs in
   round-to-nearest throughout (its callers' default), so the switch does nothing. */
#ifndef GYRACAL_GLIBC_FENV_PRIVATE_H
#define GYRACAL_GLIBC_FENV_PRIVATE_H
#include <fenv.h>
#define SET_RESTORE_ROUND(RM) ((void)0)
#define SET_RESTORE_ROUND_53BIT(RM) ((void)0)
#endif
