#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/math_constants.h"
#include "core/work_pool.h"
#include "core/text_format.h"
#include "gyracal/plan.h"
#include "uncertainty/plan_constants.h"
#include "uncertainty/prediction_summary.h"
#include "uncertainty/symmetric_eigen.h"

namespace gyracal {

namespace {

using uncertainty::Information;

// The parameters are ordered as in AddFile's row j: three small rotations (rad) first, then three
// translations (mm). Planes, covariances and index arithmetic such as a * kParameters + b all
// depend on this order.
constexpr int kParameters = 6;
constexpr int kRotations = 3;
// The representative poses of file f come from this seed and f: the same plan always gives the same
// prediction.
constexpr std::uint64_t kRepresentativeSeed = 0x6779726163616cULL;
// Listed poses whose rotations all agree within this angle do not rotate (rad).
constexpr double kSameRotationRad = 1e-6;
// Fewer records than this on the grid, over all files, leave few independent pose errors.
constexpr int kFewGridRecords = 12;

struct V3 {
    double x = 0.0, y = 0.0, z = 0.0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// The vector must not be zero, which would give NaN components. CheckPlan refuses zero normals,
// and Direction and SurfaceOf keep away from near-zero vectors themselves.
V3 Unit(V3 a) { return (1.0 / std::sqrt(Dot(a, a))) * a; }
V3 Of(const Vector3& v) { return {v[0], v[1], v[2]}; }

// Row-major: row r, column c is m[3 * r + c]. A default-constructed matrix is the identity, not
// zero, so the functions below must overwrite all nine elements.
struct M3 {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
V3 operator*(const M3& a, V3 v) {
    return {a.m[0] * v.x + a.m[1] * v.y + a.m[2] * v.z, a.m[3] * v.x + a.m[4] * v.y + a.m[5] * v.z,
            a.m[6] * v.x + a.m[7] * v.y + a.m[8] * v.z};
}
M3 operator*(const M3& a, const M3& b) {
    M3 c;
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) c.m[3 * r + k] = a.m[3 * r] * b.m[k] + a.m[3 * r + 1] * b.m[3 + k] + a.m[3 * r + 2] * b.m[6 + k];
    }
    return c;
}
M3 Transposed(const M3& a) {
    M3 t;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) t.m[3 * r + c] = a.m[3 * c + r];
    }
    return t;
}
// Rodrigues' formula, right-handed, with the angle in radians. For the z axis and 90 degrees, c =
// 0, s = 1 and t = 1 give a first column of (0, 1, 0), so x turns into y.
M3 AxisAngle(V3 axis, double angle) {
    const V3 u = Unit(axis);
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    M3 r;
    const double values[9] = {t * u.x * u.x + c,       t * u.x * u.y - s * u.z, t * u.x * u.z + s * u.y,
                              t * u.x * u.y + s * u.z, t * u.y * u.y + c,       t * u.y * u.z - s * u.x,
                              t * u.x * u.z - s * u.y, t * u.y * u.z + s * u.x, t * u.z * u.z + c};
    std::copy(values, values + 9, r.m);
    return r;
}
// The result takes the x, y and z axes to a, b and c. It is a rotation only if these are
// orthonormal and right-handed, which the caller must see to.
M3 FromColumns(V3 a, V3 b, V3 c) {
    M3 r;
    const double values[9] = {a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z};
    std::copy(values, values + 9, r.m);
    return r;
}
// The 4x4 matrix is row-major with column vectors: the rotation fills the first three places of
// rows 0 to 2, and the translation sits at 3, 7 and 11.
M3 RotationOf(const Matrix4& T) {
    M3 r;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) r.m[3 * i + k] = T[static_cast<std::size_t>(4 * i + k)];
    }
    return r;
}
V3 TranslationOf(const Matrix4& T) { return {T[3], T[7], T[11]}; }

// A small fixed generator: the same numbers on every platform.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : state_(seed) {}
    // The top 53 bits, as many as a double's mantissa holds, become a fraction from 0 up to but
    // not including 1. Equal bounds return that bound but still use up a draw, so later draws do
    // not shift.
    double Uniform(double low, double high) { return low + (high - low) * static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // Draws points in a cube until one falls inside the unit ball. Scaling cube points directly
    // would favour the corners, and the lower limit avoids dividing by a tiny length. About half
    // the draws (pi/6) are accepted.
    V3 Direction() {
        for (;;) {
            const V3 v{Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
            const double l = Dot(v, v);
            if (l > 1e-6 && l <= 1.0) return Unit(v);
        }
    }

private:
    // The state moves by a fixed odd step and wraps modulo 2^64, which is well defined for
    // unsigned integers, so a seed of 0 works as well as another.
    std::uint64_t Next() {  // splitmix64
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

// A plane through `point` with an orthonormal frame: u and v lie in the plane and u x v = normal.
struct Surface {
    V3 normal, u, v, point;
};

Surface SurfaceOf(const PlannedFile& file) {
    Surface s;
    s.normal = Unit(Of(file.normal));
    // The helper axis must not be near the normal, or the cross product would vanish. A normal of
    // (0, 0, 1) takes the y axis and gives u = (1, 0, 0) and v = (0, 1, 0); a normal near y takes
    // x instead.
    const V3 helper = std::fabs(s.normal.y) < 0.9 ? V3{0, 1, 0} : V3{1, 0, 0};
    s.u = Unit(Cross(helper, s.normal));
    // Needs no Unit: the normal and u are already perpendicular unit vectors.
    s.v = Cross(s.normal, s.u);
    s.point = Of(file.point);
    return s;
}

// A rigid transform in two parts. For the accessory, a scanner point x lies at rotation * x +
// translation in the body frame.
struct Nominal {
    M3 rotation;
    V3 translation;
};

// One realisation of a file's geometry: its records (listed, or drawn from the spread), each with
// the rays of its points on the grid, and its plane file's points; their residuals' derivatives
// and the errors they share, added to `info`. Body-frame points go to `points` when given.
void AddFile(const MultiFilePlan& plan, const PlannedFile& file, Generator& random, Information& info,
             std::vector<double>* points, bool& rotates) {
    const Surface surface = SurfaceOf(file);
    const Nominal X{RotationOf(plan.accessory), TranslationOf(plan.accessory)};
    const PlanNoise& noise = plan.noise;
    const int k = (file.points_per_record + uncertainty::kGridPointStep - 1) / uncertainty::kGridPointStep;
    const int records = file.poses.empty()
                            ? (file.records + uncertainty::kGridRecordStep - 1) / uncertainty::kGridRecordStep
                            : static_cast<int>(file.poses.size());
    // A file of more grid records than this is represented by this many drawn ones, each counting
    // for its share: the prediction's work stays bounded however long the planned files are.
    const int drawn = file.poses.empty() ? std::min(records, uncertainty::kMaxDrawnRecords) : records;
    const double weight = static_cast<double>(records) / drawn;
    const double scan = noise.point_mm * noise.point_mm / uncertainty::kHuberEfficiency;
    const double poseT = noise.pose_mm * noise.pose_mm;
    // A rotation error of angle σ about a random axis: each component has variance σ²/3.
    const double poseR = std::pow(noise.pose_deg * kRadiansPerDegree, 2) / 3.0;
    const M3 looking = FromColumns(surface.u, -1.0 * surface.v, -1.0 * surface.normal);
    const PoseSpread& spread = plan.spread;
    const V3 centroid = surface.point + uncertainty::kReflectorRadiusMm * surface.normal;
    double planeMap[kParameters][3] = {};
    rotates = file.poses.empty();
    double counted = 0.0;  // samples on the grid, drawn ones counting for their share
    for (int r = 0; r < drawn; ++r) {
        M3 Ra;
        V3 o;
        if (!file.poses.empty()) {
            const Matrix4& pose = file.poses[static_cast<std::size_t>(r)];
            const M3 D = RotationOf(pose) * Transposed(RotationOf(file.poses.front()));
            rotates = rotates || 3.0 - (D.m[0] + D.m[4] + D.m[8]) > kSameRotationRad * kSameRotationRad;
            // The accessory's pose A = P·X.
            Ra = RotationOf(pose) * X.rotation;
            o = RotationOf(pose) * X.translation + TranslationOf(pose);
        } else {
            const M3 spin = AxisAngle({0, 0, 1}, random.Uniform(0.0, 2.0 * kPi));
            const M3 tilt = AxisAngle(random.Direction(), random.Uniform(0.0, spread.max_view_tilt_deg * kRadiansPerDegree));
            Ra = tilt * looking * spin;
            o = surface.point + random.Uniform(-spread.lateral_half_width_mm, spread.lateral_half_width_mm) * surface.u +
                random.Uniform(-spread.lateral_half_width_mm, spread.lateral_half_width_mm) * surface.v +
                random.Uniform(spread.stand_off_min_mm, spread.stand_off_max_mm) * surface.normal;
        }
        const M3 poseRotation = Ra * Transposed(X.rotation);
        const V3 poseTranslation = o - poseRotation * X.translation;
        const V3 g = Transposed(poseRotation) * surface.normal;
        const double height = Dot(surface.point - o, surface.normal);
        double sum[kParameters] = {}, lever[3][kParameters] = {};
        for (int i = 0; i < k; ++i) {
            const V3 ray{std::tan(random.Uniform(-plan.fan.half_angle_deg, plan.fan.half_angle_deg) * kRadiansPerDegree),
                         std::tan(random.Uniform(-plan.fan.depth_half_angle_deg, plan.fan.depth_half_angle_deg) *
                                  kRadiansPerDegree),
                         1.0};
            const double along = Dot(surface.normal, Ra * ray);
            if (!(std::fabs(along) > 1e-9) || !(height / along > 0.0)) continue;  // a ray that misses the surface
            const V3 x = (height / along) * ray;
            const V3 w = X.rotation * x;
            const V3 q = Ra * x + o;
            const V3 wg = Cross(w, g);
            const double j[kParameters] = {wg.x, wg.y, wg.z, g.x, g.y, g.z};
            const V3 z = Cross(q - poseTranslation, surface.normal);
            const double zs[3] = {z.x, z.y, z.z};
            const V3 d = q - centroid;
            const double dr[3] = {-1.0, -Dot(surface.u, d), -Dot(surface.v, d)};
            info.AddNormal(j, weight);
            info.AddMeat(j, weight * scan);
            for (int a = 0; a < kParameters; ++a) {
                sum[a] += j[a];
                for (int c = 0; c < 3; ++c) {
                    lever[c][a] += zs[c] * j[a];
                    planeMap[a][c] += weight * j[a] * dr[c];
                }
            }
            if (points != nullptr) {
                const V3 body = w + X.translation;
                points->insert(points->end(), {body.x, body.y, body.z});
            }
            counted += weight;
        }
        // A record's pose error is shared by its points.
        info.AddMeat(sum, weight * poseT);
        for (const auto& l : lever) info.AddMeat(l, weight * poseR);
    }
    info.samples += static_cast<int>(std::lround(counted));
    info.residuals += static_cast<int>(std::lround(counted));
    // The file's fitted plane: its errors (offset, two tilts) from its points' scatter, shared by
    // every sample of the file.
    double M[9] = {};
    for (int i = 0; i < file.plane_points; ++i) {
        const double row[3] = {1.0, random.Uniform(-file.plane_half_width_mm, file.plane_half_width_mm),
                               random.Uniform(-file.plane_half_width_mm, file.plane_half_width_mm)};
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) M[3 * a + b] += row[a] * row[b];
        }
    }
    const std::vector<double> inverse =
        uncertainty::PseudoInverse(uncertainty::Decompose(std::vector<double>(M, M + 9), 3), 1e-14);
    std::vector<double> C(9);
    for (int i = 0; i < 9; ++i) C[static_cast<std::size_t>(i)] = noise.plane_point_mm * noise.plane_point_mm * inverse[static_cast<std::size_t>(i)];
    C[0] += noise.plane_offset_mm * noise.plane_offset_mm;
    for (int a = 0; a < kParameters; ++a) {
        for (int b = 0; b < kParameters; ++b) {
            double v = 0.0;
            for (int c = 0; c < 3; ++c) {
                for (int e = 0; e < 3; ++e) v += planeMap[a][c] * C[static_cast<std::size_t>(3 * c + e)] * planeMap[b][e];
            }
            info.meat[static_cast<std::size_t>(a * kParameters + b)] += v;
        }
    }
}

bool FiniteMatrix(const Matrix4& m) {
    return std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); });
}

bool Finite3(const Vector3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Returns the first problem found, or an empty string for a usable plan. Tests are written as !(x
// > 0) rather than x <= 0 so that NaN, which fails every ordered comparison, is refused too.
std::string CheckPlan(const MultiFilePlan& plan) {
    if (plan.files.empty()) return "the plan has no files";
    if (plan.files.size() > static_cast<std::size_t>(uncertainty::kMaxPlanFiles))
        return FormatText("the plan has more than %d files", uncertainty::kMaxPlanFiles);
    const PlanNoise& n = plan.noise;
    if (!(n.point_mm > 0.0) || !std::isfinite(n.point_mm)) return "the scan-point noise must be a positive number of mm";
    for (double v : {n.plane_point_mm, n.plane_offset_mm, n.pose_mm, n.pose_deg}) {
        if (!(v >= 0.0) || !std::isfinite(v)) return "the plane, offset and pose noise must be numbers, 0 or more";
    }
    if (!FiniteMatrix(plan.accessory)) return "the accessory transform must be 16 finite numbers";
    const M3 R = RotationOf(plan.accessory);
    // A rotation's transpose is its inverse, so this product must be the identity; places 0, 4 and
    // 8 are its diagonal. AddFile relies on it when it inverts the accessory.
    const M3 RtR = Transposed(R) * R;
    for (int i = 0; i < 9; ++i) {
        if (std::fabs(RtR.m[i] - (i % 4 == 0 ? 1.0 : 0.0)) > 1e-6) return "the accessory transform's rotation is not a rotation";
    }
    const PoseSpread& s = plan.spread;
    if (!(s.stand_off_min_mm > 0.0) || !(s.stand_off_max_mm >= s.stand_off_min_mm) || !std::isfinite(s.stand_off_max_mm) ||
        !(s.lateral_half_width_mm >= 0.0) || !std::isfinite(s.lateral_half_width_mm) || !(s.max_view_tilt_deg >= 0.0) ||
        !(s.max_view_tilt_deg < 80.0))
        return "the pose spread needs 0 < stand-off min <= max, a lateral half width of 0 or more and a view tilt below 80 deg";
    // Staying below 80 deg keeps the ray's tangents moderate (tan 80 deg is about 5.7), and the
    // upper limit also refuses infinity.
    if (!(plan.fan.half_angle_deg >= 0.0) || !(plan.fan.half_angle_deg < 80.0) || !(plan.fan.depth_half_angle_deg >= 0.0) ||
        !(plan.fan.depth_half_angle_deg < 80.0))
        return "the fan's half angles must lie in [0, 80) deg";
    std::size_t listed = 0;
    for (std::size_t f = 0; f < plan.files.size(); ++f) {
        const PlannedFile& file = plan.files[f];
        const double length = std::sqrt(Dot(Of(file.normal), Of(file.normal)));
        if (!Finite3(file.point) || !Finite3(file.normal) || !(length > 0.0))
            return FormatText("file %zu: its surface point and normal must be finite and its normal not zero", f + 1);
        // The record count matters only for a file without listed poses; with them, the list's
        // length is used and `records` may hold anything.
        if (file.poses.empty() && (file.records < 1 || file.records > uncertainty::kMaxPlanCount))
            return FormatText("file %zu: its record count must be a whole number from 1 to %d", f + 1, uncertainty::kMaxPlanCount);
        if (file.points_per_record < 1 || file.points_per_record > uncertainty::kMaxRecordPoints)
            return FormatText("file %zu: its points per record must be a whole number from 1 to %d", f + 1,
                              uncertainty::kMaxRecordPoints);
        if (file.plane_points < 4 || file.plane_points > uncertainty::kMaxPlanCount)
            return FormatText("file %zu: its plane file needs at least 4 points to fit a plane with a scatter", f + 1);
        if (!(file.plane_half_width_mm > 0.0) || !std::isfinite(file.plane_half_width_mm))
            return FormatText("file %zu: the plane points' half width must be a positive number of mm", f + 1);
        // The running total is tested before this file's poses are walked, so an overlong list is
        // refused without reading it.
        listed += file.poses.size();
        if (listed > static_cast<std::size_t>(uncertainty::kMaxListedPoses))
            return FormatText("more than %d listed poses in all", uncertainty::kMaxListedPoses);
        for (std::size_t p = 0; p < file.poses.size(); ++p) {
            if (!FiniteMatrix(file.poses[p])) return FormatText("file %zu, pose %zu: not 16 finite numbers", f + 1, p + 1);
        }
    }
    // Counted in int further on: a plan of more grid samples than this is no plan of a real run.
    long long gridSamples = 0;
    // Summed in long long because the separate limits allow far more than an int: 1000 files of
    // 100000000 records and 800 points come to about 2.1e11 grid samples.
    for (const PlannedFile& file : plan.files) {
        const long long records = file.poses.empty() ? (file.records + uncertainty::kGridRecordStep - 1) / uncertainty::kGridRecordStep
                                                     : static_cast<long long>(file.poses.size());
        gridSamples += records * ((file.points_per_record + uncertainty::kGridPointStep - 1) / uncertainty::kGridPointStep);
    }
    if (gridSamples > 1000000000LL) return FormatText("%lld samples on the sample grid in all: more than 1000000000", gridSamples);
    return {};
}

// Realisations of the geometry a plan leaves to chance that the prediction averages over: as many
// as keep the work near this many samples, within these bounds.
constexpr double kRealisationSamples = 4e5;
constexpr int kFewestRealisations = 8;
constexpr int kMostRealisations = 128;

struct Averaged {
    Information mean{kParameters, kRotations};  // the mean information (which directions are fixed)
    std::vector<double> covariance;             // the mean of the realisations' covariances
    std::vector<bool> rotates;                  // per file: its listed poses rotate
};

// Measures work, not data: unlike the sum in CheckPlan, it counts the drawn records, so a very
// long file costs no more than one of 15000 records.
int SamplesPerRealisation(const MultiFilePlan& plan) {
    long long total = 0;
    for (const PlannedFile& f : plan.files) {
        const long long records =
            f.poses.empty() ? std::min<long long>((f.records + uncertainty::kGridRecordStep - 1) / uncertainty::kGridRecordStep,
                                                  uncertainty::kMaxDrawnRecords)
                            : static_cast<long long>(f.poses.size());
        total += records * ((f.points_per_record + uncertainty::kGridPointStep - 1) / uncertainty::kGridPointStep);
    }
    return static_cast<int>(std::min<long long>(total, 1LL << 30));
}

// One file of 1500 records with 800 points has 100 * 32 = 3200 samples, so 400000 / 3200 = 125
// realisations, or 15 with a divisor of 8. The lower bound shrinks with the divisor too, but not
// below 2.
int RealisationsFor(const MultiFilePlan& plan, int divisor) {
    const double per = std::max(1, SamplesPerRealisation(plan));
    const int wanted = static_cast<int>(kRealisationSamples / per) / divisor;
    return std::clamp(wanted, std::max(2, kFewestRealisations / divisor), kMostRealisations);
}

// The generator of file f in realisation r.
Generator RandomFor(std::size_t f, int r) {
    return Generator(kRepresentativeSeed + 7919u * f + 104729u * static_cast<std::uint64_t>(r));
}

// Realisations of a plan's files, each kept as the information after its last file. A realisation
// of the plan with one file added is then that file's samples added to a copy: the very sums, in
// the same order, as realising the extended plan from its first file, at a fraction of the work
// (the next best file tries every candidate on top of the same files). Realisations are
// independent, so they are shared out over the pool and combined in their own order afterwards:
// the figures do not depend on the number of threads.
class Realiser {
public:
    Realiser(const MultiFilePlan& plan, int threads)
        : plan_(plan), pool_(WorkPool::ThreadsFor(threads, RealisationsFor(plan, 1))) {}

    // The box of the body-frame points of realisation 0.
    WorkingVolume DefaultVolume() {
        std::vector<double> points;
        Realise(1, &points);
        return uncertainty::BoxAround(points);
    }

    // The covariance averaged over `realisations` draws of the poses, rays and plane points of the
    // plan, with `added` (when given) as its last file.
    Averaged Average(const WorkingVolume& volume, int realisations, const PlannedFile* added) {
        Realise(realisations, nullptr);
        const double reach = uncertainty::Reach(volume);
        const std::size_t addedIndex = plan_.files.size();
        std::vector<Information> infos(static_cast<std::size_t>(realisations), Information(kParameters, kRotations));
        std::vector<std::vector<double>> covariances(static_cast<std::size_t>(realisations));
        bool addedRotates = true;
        auto task = [&](int r) {
            Information& info = infos[static_cast<std::size_t>(r)];
            info = base_[static_cast<std::size_t>(r)];
            if (added != nullptr) {
                Generator random = RandomFor(addedIndex, r);
                bool rotates = true;
                AddFile(plan_, *added, random, info, nullptr, rotates);
                if (r == 0) addedRotates = rotates;
            }
            covariances[static_cast<std::size_t>(r)] = uncertainty::SandwichCovariance(info, reach);
        };
        pool_.Run(realisations, task);

        Averaged out;
        out.rotates = rotates_;
        if (added != nullptr) out.rotates.push_back(addedRotates);
        out.covariance.assign(kParameters * kParameters, 0.0);
        for (int r = 0; r < realisations; ++r) {
            const Information& info = infos[static_cast<std::size_t>(r)];
            const std::vector<double>& covariance = covariances[static_cast<std::size_t>(r)];
            for (std::size_t i = 0; i < covariance.size(); ++i) out.covariance[i] += covariance[i] / realisations;
            for (std::size_t i = 0; i < info.normal.size(); ++i) {
                out.mean.normal[i] += info.normal[i] / realisations;
                out.mean.meat[i] += info.meat[i] / realisations;
            }
            out.mean.samples = info.samples;
            out.mean.residuals = info.residuals;
        }
        return out;
    }

private:
    // Realisations [0, count) of the plan's files kept; the body-frame points of realisation 0 go
    // to `points` when given and it is realised now.
    void Realise(int count, std::vector<double>* points) {
        const int have = static_cast<int>(base_.size());
        if (count <= have) return;
        base_.resize(static_cast<std::size_t>(count), Information(kParameters, kRotations));
        if (have == 0) rotates_.assign(plan_.files.size(), true);
        auto task = [&](int item) {
            const int r = have + item;
            Information& info = base_[static_cast<std::size_t>(r)];
            for (std::size_t f = 0; f < plan_.files.size(); ++f) {
                Generator random = RandomFor(f, r);
                bool rotates = true;
                AddFile(plan_, plan_.files[f], random, info, r == 0 ? points : nullptr, rotates);
                if (r == 0) rotates_[f] = rotates;
            }
        };
        pool_.Run(count - have, task);
    }

    const MultiFilePlan& plan_;
    WorkPool pool_;
    std::vector<Information> base_;
    std::vector<bool> rotates_;  // per file, from realisation 0
};

// Must run after Summarise, because the last warning reads the degenerate flag, condition number
// and weakest direction from `out`.
void NameCauses(const MultiFilePlan& plan, const Averaged& averaged, Prediction& out) {
    const double parallel = std::cos(uncertainty::kParallelDegrees * kRadiansPerDegree);
    bool allParallel = true;
    int gridRecords = 0;
    const V3 first = Unit(Of(plan.files.front().normal));
    for (std::size_t f = 0; f < plan.files.size(); ++f) {
        // The absolute value makes opposite normals count as parallel. Each normal is compared
        // with the first file's, not with all the others.
        allParallel = allParallel && std::fabs(Dot(Unit(Of(plan.files[f].normal)), first)) >= parallel;
        const PlannedFile& file = plan.files[f];
        // Counts the whole grid, not the capped draw. A single file of 165 records gives 11 and is
        // warned about; 166 give 12 and are not.
        gridRecords += file.poses.empty() ? (file.records + uncertainty::kGridRecordStep - 1) / uncertainty::kGridRecordStep
                                          : static_cast<int>(file.poses.size());
        if (!averaged.rotates[f])
            out.warnings.push_back(FormatText("file %zu: its body poses do not rotate, so its samples see the accessory "
                                              "from one orientation only",
                                              f + 1));
    }
    if (averaged.mean.samples == 0)
        out.warnings.push_back("no ray of the scanner's fan meets a surface from the poses: the plan measures nothing");
    if (plan.files.size() == 1) {
        out.warnings.push_back("one file: every sample lies on one plane, so only the poses' spread separates the "
                               "transform's parameters, and an offset of that plane shifts the translation unseen");
    } else if (allParallel) {
        out.warnings.push_back("all surfaces are parallel (normal " + uncertainty::DirectionText(&first.x) +
                               "): only the poses' spread separates the transform's parameters");
    }
    if (gridRecords < kFewGridRecords)
        out.warnings.push_back(FormatText("%d records on the sample grid: each record's pose error is shared by its points, "
                                          "so the uncertainty rests on few independent poses",
                                          gridRecords));
    if (!out.degenerate && out.condition_number > uncertainty::kPoorCondition)
        out.warnings.push_back(FormatText("poorly conditioned (condition number %.3g): %s", out.condition_number,
                                          out.weakest_direction.c_str()));
}

// The prediction of `plan` (the realiser's plan, with `added` as its last file when given).
Prediction Predict(Realiser& realiser, const MultiFilePlan& plan, const PlannedFile* added, const WorkingVolume& volume,
                   int realisations) {
    Prediction out;
    out.job = "multi";
    const Averaged averaged = realiser.Average(volume, realisations, added);
    uncertainty::Summarise(averaged.mean, volume, out, &averaged.covariance);
    NameCauses(plan, averaged, out);
    out.ok = true;
    return out;
}

}  // namespace

Prediction PredictMultiFile(const MultiFilePlan& plan, const PlanOptions& options) {
    Prediction out;
    out.job = "multi";
    out.problem = CheckPlan(plan);
    if (!out.problem.empty()) return out;
    Realiser realiser(plan, options.threads);
    const WorkingVolume volume = options.has_volume ? options.volume : realiser.DefaultVolume();
    out = Predict(realiser, plan, nullptr, volume, RealisationsFor(plan, 1));
    if (!options.suggest_next) return out;

    // The next best file: a surface of each candidate normal at the files' mean point, scanned like
    // the first file; ranked on fewer realisations, the best one then predicted in full.
    const double before = uncertainty::WorstDisplacement(out);
    PlannedFile added = plan.files.front();
    added.point = {0.0, 0.0, 0.0};
    for (const PlannedFile& f : plan.files) {
        for (int k = 0; k < 3; ++k) added.point[static_cast<std::size_t>(k)] += f.point[static_cast<std::size_t>(k)] / static_cast<double>(plan.files.size());
    }
    if (!added.poses.empty()) added.records = static_cast<int>(added.poses.size()) * uncertainty::kGridRecordStep;
    added.poses.clear();
    NextBestPlane best;
    const std::vector<Vector3> candidates =
        options.candidate_normals.empty() ? uncertainty::DefaultCandidates() : options.candidate_normals;
    for (const Vector3& normal : candidates) {
        const double length = std::sqrt(Dot(Of(normal), Of(normal)));
        if (!(length > 0.0) || !Finite3(normal)) continue;
        MultiFilePlan extended = plan;
        added.normal = {normal[0] / length, normal[1] / length, normal[2] / length};
        extended.files.push_back(added);
        const Prediction p = Predict(realiser, extended, &added, volume, RealisationsFor(extended, 8));
        const double after = uncertainty::WorstDisplacement(p);
        out.candidates.push_back({added.normal, p.rank, after});
        if (best.found && !(p.rank > best.rank_after || (p.rank == best.rank_after && after < best.worst_after_mm))) continue;
        best.found = true;
        best.normal = added.normal;
        best.point = added.point;
        best.samples = added.records;
        best.rank_after = p.rank;
        best.worst_after_mm = after;
    }
    if (best.found) {
        MultiFilePlan extended = plan;
        added.normal = best.normal;
        extended.files.push_back(added);
        best.worst_after_mm =
            uncertainty::WorstDisplacement(Predict(realiser, extended, &added, volume, RealisationsFor(extended, 1)));
        const std::string where = FormatText("a file on a surface with normal %s through (%.0f, %.0f, %.0f) mm of the tracker frame (where the "
                                             "plane files are), %d records",
                                             uncertainty::DirectionText(best.normal.data()).c_str(), best.point[0],
                                             best.point[1], best.point[2], best.samples);
        uncertainty::DescribeNextBest(best, before, where, "file", 6, out.rank);
        out.next_best = best;
    }
    return out;
}

}  // namespace gyracal
