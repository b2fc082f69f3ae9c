/* Raises the underflow exception for tiny results, as glibc does. */
#ifndef GYRACAL_GLIBC_MATH_UNDERFLOW_H
#define GYRACAL_GLIBC_MATH_UNDERFLOW_H
#include <float.h>
#include <math.h>
#include <math-barriers.h>
/* The square of a nonzero value below DBL_MIN is too small for a double, so computing it raises
   the flag; zero squares exactly and raises nothing, and NaN fails the comparison. The forced
   evaluation keeps the otherwise unused product from being dropped. */
#define math_check_force_underflow(x)                         \
    do {                                                      \
        double force_underflow_tmp = (x);                     \
        if (fabs(force_underflow_tmp) < DBL_MIN) {            \
            double force_underflow_tmp2 = force_underflow_tmp * force_underflow_tmp; \
            math_force_eval(force_underflow_tmp2);            \
        }                                                     \
    } while (0)
/* Without fabs, x must not be negative: -1e200 would pass the test and overflow when squared. */
#define math_check_force_underflow_nonneg(x)                  \
    do {                                                      \
        double force_underflow_tmp = (x);                     \
        if (force_underflow_tmp < DBL_MIN) {                  \
            double force_underflow_tmp2 = force_underflow_tmp * force_underflow_tmp; \
            math_force_eval(force_underflow_tmp2);            \
        }                                                     \
    } while (0)
#endif
