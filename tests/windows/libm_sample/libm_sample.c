/* Prints, for each double-precision function the library calls and each domain it is sampled on,
   a digest of the arguments and of the results' bits and errno values: a deterministic
   pseudo-random sample of 100000 arguments per domain (one generator from integers, the same
   arguments on every system) and the edge cases. Built for the host (against its glibc) and for
   Windows (against the glibc functions the Windows build carries); libm_identity_test.sh compares
   the two outputs line by line. With an argument, a domain's name, it prints that domain's every
   argument and result instead, to look at a difference. */

#define _GNU_SOURCE
#include <errno.h>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

void sincos(double x, double* s, double* c);

enum { kSamples = 100000 };

static uint64_t state;
static uint64_t Next(void) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}
/* Uniform on [a, b). */
static double Uniform(double a, double b) { return a + (b - a) * ((double)(Next() >> 11) * 0x1p-53); }
/* A uniform binary exponent between those of a and b (a, b > 0) and a uniform significand: exact
   arithmetic only, so that no function under test makes the arguments. */
static double LogUniform(double a, double b) {
    int lo = 0, hi = 0;
    frexp(a, &lo);
    frexp(b, &hi);
    return ldexp(1.0 + (double)(Next() >> 12) * 0x1p-52, lo + (int)(Next() % (uint64_t)(hi - lo)));
}

static uint64_t Bits(double x) {
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    return bits;
}

/* FNV-1a over 64-bit words. */
static void Mix(uint64_t* digest, uint64_t word) {
    for (int i = 0; i < 8; ++i) {
        *digest ^= (word >> (8 * i)) & 0xff;
        *digest *= 0x100000001b3ull;
    }
}

typedef struct {
    const char* name;
    int arity;          /* 1 or 2 arguments */
    int logarithmic;    /* the first argument's sampling */
    double lo, hi;      /* the first argument */
    double lo2, hi2;    /* the second argument */
} Domain;

static const char* only;  /* the domain to list, or none */

/* One result of function `f` at (x, y): its bits (two for sincos) and errno into the digest. */
static void Evaluate(const char* f, double x, double y, uint64_t* digest, const char* domain) {
    double r = 0.0, r2 = 0.0;
    errno = 0;
    if (!strcmp(f, "sin")) r = sin(x);
    else if (!strcmp(f, "cos")) r = cos(x);
    else if (!strcmp(f, "sincos")) sincos(x, &r, &r2);
    else if (!strcmp(f, "tan")) r = tan(x);
    else if (!strcmp(f, "acos")) r = acos(x);
    else if (!strcmp(f, "asin")) r = asin(x);
    else if (!strcmp(f, "atan2")) r = atan2(x, y);
    else if (!strcmp(f, "exp")) r = exp(x);
    else if (!strcmp(f, "log")) r = log(x);
    else if (!strcmp(f, "pow")) r = pow(x, y);
    const int error = errno;
    Mix(digest, Bits(x));
    Mix(digest, Bits(y));
    Mix(digest, Bits(r));
    Mix(digest, Bits(r2));
    Mix(digest, (uint64_t)error);
    if (only != NULL && !strcmp(only, domain)) {
        printf("%s %a %a -> %a %a errno %d\n", f, x, y, r, r2, error);
    }
}

static void Sample(const char* f, const Domain* d, uint64_t seed) {
    char name[96];
    snprintf(name, sizeof name, "%s:%s", f, d->name);
    state = seed;
    uint64_t digest = 0xcbf29ce484222325ull;
    for (int i = 0; i < kSamples; ++i) {
        const double x = d->logarithmic ? LogUniform(d->lo, d->hi) : Uniform(d->lo, d->hi);
        const double y = d->arity == 2 ? Uniform(d->lo2, d->hi2) : 0.0;
        Evaluate(f, x, y, &digest, name);
    }
    if (only == NULL) printf("%-24s %016llx\n", name, (unsigned long long)digest);
}

static void Edges(const char* f, int arity) {
    static const double edges[] = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, 1.0 + DBL_EPSILON, 1.0 - DBL_EPSILON / 2,
        M_PI, -M_PI, M_PI_2, -M_PI_2, M_PI_4, 2 * M_PI, 3 * M_PI_2, 1e-300, DBL_MIN, DBL_TRUE_MIN, 1e22, 1e300,
        DBL_MAX, -DBL_MAX, 709.78, -745.2, 1e-8, 100.0, INFINITY, -INFINITY, NAN};
    const int count = (int)(sizeof edges / sizeof edges[0]);
    char name[96];
    snprintf(name, sizeof name, "%s:edges", f);
    uint64_t digest = 0xcbf29ce484222325ull;
    for (int i = 0; i < count; ++i) {
        if (arity == 1) {
            Evaluate(f, edges[i], 0.0, &digest, name);
        } else {
            for (int j = 0; j < count; ++j) Evaluate(f, edges[i], edges[j], &digest, name);
        }
    }
    if (only == NULL) printf("%-24s %016llx\n", name, (unsigned long long)digest);
}

int main(int argc, char** argv) {
    only = argc > 1 ? argv[1] : NULL;
    const Domain trig[] = {
        {"quarter", 1, 0, -M_PI_4, M_PI_4, 0, 0}, {"turn", 1, 0, -M_PI, M_PI, 0, 0},
        {"turns", 1, 0, -100.0, 100.0, 0, 0},      {"large", 1, 0, -1e6, 1e6, 0, 0},
        {"huge", 1, 1, 1e6, 1e300, 0, 0},          {"tiny", 1, 1, 1e-300, 1e-4, 0, 0},
    };
    const Domain inverse[] = {
        {"unit", 1, 0, -1.0, 1.0, 0, 0}, {"near-one", 1, 0, 0.999, 1.0, 0, 0},
        {"near-minus-one", 1, 0, -1.0, -0.999, 0, 0}, {"tiny", 1, 1, 1e-300, 1e-4, 0, 0},
    };
    const Domain atan2Domains[] = {
        {"square", 2, 0, -10.0, 10.0, -10.0, 10.0}, {"unit", 2, 0, -1.0, 1.0, -1.0, 1.0},
        {"flat", 2, 0, -1e-6, 1e-6, -1e3, 1e3},
    };
    const Domain expDomains[] = {
        {"small", 1, 0, -1.0, 1.0, 0, 0}, {"range", 1, 0, -745.0, 709.0, 0, 0}, {"moderate", 1, 0, -50.0, 50.0, 0, 0},
    };
    const Domain logDomains[] = {
        {"near-one", 1, 0, 0.5, 2.0, 0, 0}, {"range", 1, 1, 1e-300, 1e300, 0, 0},
    };
    const Domain powDomains[] = {
        {"moderate", 2, 0, 0.01, 100.0, -20.0, 20.0}, {"near-one", 2, 0, 0.9, 1.1, -1000.0, 1000.0},
        {"squares", 2, 1, 1e-100, 1e100, 2.0, 2.0},
    };
    const char* trigFunctions[] = {"sin", "cos", "sincos", "tan"};
    uint64_t seed = 0x9e3779b97f4a7c15ull;
    for (int f = 0; f < 4; ++f) {
        for (size_t d = 0; d < sizeof trig / sizeof trig[0]; ++d) Sample(trigFunctions[f], &trig[d], seed += 0x1234567);
        Edges(trigFunctions[f], 1);
    }
    const char* inverseFunctions[] = {"acos", "asin"};
    for (int f = 0; f < 2; ++f) {
        for (size_t d = 0; d < sizeof inverse / sizeof inverse[0]; ++d) Sample(inverseFunctions[f], &inverse[d], seed += 0x1234567);
        Edges(inverseFunctions[f], 1);
    }
    for (size_t d = 0; d < sizeof atan2Domains / sizeof atan2Domains[0]; ++d) Sample("atan2", &atan2Domains[d], seed += 0x1234567);
    Edges("atan2", 2);
    for (size_t d = 0; d < sizeof expDomains / sizeof expDomains[0]; ++d) Sample("exp", &expDomains[d], seed += 0x1234567);
    Edges("exp", 1);
    for (size_t d = 0; d < sizeof logDomains / sizeof logDomains[0]; ++d) Sample("log", &logDomains[d], seed += 0x1234567);
    Edges("log", 1);
    for (size_t d = 0; d < sizeof powDomains / sizeof powDomains[0]; ++d) Sample("pow", &powDomains[d], seed += 0x1234567);
    Edges("pow", 2);
    return 0;
}
