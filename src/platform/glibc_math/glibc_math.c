/* The public double-precision sin, cos, sincos, tan, acos, asin, atan2, exp, log and pow of the
   Windows build: glibc's own implementations (Debian's glibc source package, LGPL-2.1-or-later),
   compiled three times as glibc's x86-64 libm is (plain SSE2, and with FMA/AVX2 or FMA4 code
   generation), the build chosen by the processor as glibc chooses it. The results are then those
   of the Linux build's libm on the same machine, bit for bit, where mingw-w64's own functions
   differ in the last bit for a few per cent of arguments, and the exported results with them.

   Each function returns what glibc's of that name returns and sets errno where glibc's does
   (tests/windows/libm_sample compares them with the host's). */

#include <errno.h>
#include <fenv.h>
#include <math.h>
#include <stdatomic.h>

#define GYRACAL_GLIBC_BUILDS(ret, name, params) \
    ret name##_sse2 params;                     \
    ret name##_fma params;                      \
    ret name##_fma4 params;

GYRACAL_GLIBC_BUILDS(double, __sin, (double))
GYRACAL_GLIBC_BUILDS(double, __cos, (double))
GYRACAL_GLIBC_BUILDS(void, __sincos, (double, double*, double*))
GYRACAL_GLIBC_BUILDS(double, __tan, (double))
GYRACAL_GLIBC_BUILDS(double, __ieee754_acos, (double))
GYRACAL_GLIBC_BUILDS(double, __ieee754_asin, (double))
GYRACAL_GLIBC_BUILDS(double, __ieee754_atan2, (double, double))
GYRACAL_GLIBC_BUILDS(double, __exp, (double))
GYRACAL_GLIBC_BUILDS(double, __log, (double))
GYRACAL_GLIBC_BUILDS(double, __pow, (double, double))

enum Build { kUnknown, kSse2, kFma, kFma4 };

/* glibc's choice: FMA with AVX2 (both usable by the system), else FMA4, else SSE2 (glibc's AVX
   builds of some functions are the SSE2 arithmetic in other instructions). Threads that race to
   make it make the same one. */
static enum Build ChosenBuild(void) {
    static atomic_int chosen = kUnknown;
    int build = atomic_load_explicit(&chosen, memory_order_relaxed);
    if (build != kUnknown) return (enum Build)build;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2")) {
        build = kFma;
    } else if (__builtin_cpu_supports("fma4")) {
        build = kFma4;
    } else {
        build = kSse2;
    }
    atomic_store_explicit(&chosen, build, memory_order_relaxed);
    return (enum Build)build;
}

#define GYRACAL_GLIBC_CALL(name, ...)                \
    switch (ChosenBuild()) {                         \
    case kFma: return name##_fma(__VA_ARGS__);       \
    case kFma4: return name##_fma4(__VA_ARGS__);     \
    default: return name##_sse2(__VA_ARGS__);        \
    }

double sin(double x) { GYRACAL_GLIBC_CALL(__sin, x) }
double cos(double x) { GYRACAL_GLIBC_CALL(__cos, x) }
void sincos(double x, double* s, double* c) { GYRACAL_GLIBC_CALL(__sincos, x, s, c) }
double tan(double x) { GYRACAL_GLIBC_CALL(__tan, x) }
double exp(double x) { GYRACAL_GLIBC_CALL(__exp, x) }
double log(double x) { GYRACAL_GLIBC_CALL(__log, x) }
double pow(double x, double y) { GYRACAL_GLIBC_CALL(__pow, x, y) }

static double Acos(double x) { GYRACAL_GLIBC_CALL(__ieee754_acos, x) }
static double Asin(double x) { GYRACAL_GLIBC_CALL(__ieee754_asin, x) }
static double Atan2(double y, double x) { GYRACAL_GLIBC_CALL(__ieee754_atan2, y, x) }

/* glibc's wrappers around the last three, as x86-64 hosts link them (the compatible ones): beyond
   [-1, 1] acos and asin raise the invalid exception, set EDOM and return a positive quiet NaN. */
double acos(double x) {
    if (isgreater(fabs(x), 1.0)) {
        feraiseexcept(FE_INVALID);
        errno = EDOM;
        return NAN;
    }
    return Acos(x);
}

double asin(double x) {
    if (isgreater(fabs(x), 1.0)) {
        feraiseexcept(FE_INVALID);
        errno = EDOM;
        return NAN;
    }
    return Asin(x);
}

double atan2(double y, double x) {
    const double z = Atan2(y, x);
    if (z == 0.0 && y != 0.0 && isfinite(x)) errno = ERANGE;
    return z;
}
