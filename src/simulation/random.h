#ifndef GYRACAL_SIMULATION_RANDOM_H
#define GYRACAL_SIMULATION_RANDOM_H

// The random numbers of both simulators: splitmix64, its top 53 bits as a double in [0, 1), and
// Box–Muller normals in pairs. Every step is written out here rather than left to <random>, whose
// distributions differ between standard libraries: a seed gives the same uniform numbers with every
// compiler and library, and the same normals as far as their std::log, std::sin and std::cos
// agree. Test figures and the documentation's examples are made from these streams.

#include <cstdint>

namespace gyracal::simulation {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // [0, 1), every value a multiple of 2⁻⁵³.
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    double Uniform(double low, double high) { return low + (high - low) * Unit(); }
    // Standard normal. Each pair of draws makes two values; the second is kept for the next call.
    double Normal();
    // Normal with standard deviation `sd`; a zero `sd` gives 0 without drawing, so that turning a
    // noise off leaves the rest of the stream as it was.
    double Gaussian(double sd) { return sd == 0.0 ? 0.0 : sd * Normal(); }
    bool Chance(double probability) { return Unit() < probability; }
    // Heavy-tailed noise of standard deviation `sd`: Student's t with `dof` degrees of freedom
    // (rounded, at least 3) scaled to that deviation, from dof + 1 normals; 0 without drawing for a
    // zero `sd`. A `dof` of 0 gives Gaussian(sd).
    double Noise(double sd, double dof);

private:
    std::uint64_t state_;
    bool hasSpare_ = false;
    double spare_ = 0.0;
};

}  // namespace gyracal::simulation

#endif
