/* Keeps the compiler from moving or dropping an evaluation (x86-64, SSE2 arithmetic). */
#ifndef GYRACAL_GLIBC_MATH_BARRIERS_H
#define GYRACAL_GLIBC_MATH_BARRIERS_H
#define math_opt_barrier(x)                    \
    ({                                         \
        __typeof(x) __x;                       \
        __asm("" : "=x"(__x) : "0"(x));        \
        __x;                                   \
    })
#define math_force_eval(x)                     \
    do {                                       \
        __asm __volatile("" : : "x"(x));       \
    } while (0)
#endif
