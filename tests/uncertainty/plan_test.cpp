// The prediction of a plan's uncertainty: the closed form of the basic job against the same
// geometry sampled, degenerate plans named (never a NaN where a number is due, never a hang), plans
// that are not plans refused, and the next best plane's gain what adding it gives.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/math_constants.h"
#include "gyracal/plan.h"
#include "simulation/basic_simulation.h"

namespace gyracal {
namespace {

// Tilt is measured from +Z and azimuth from +X towards +Y, both in degrees, and the result has
// unit length: Tilted(30, 0) is (0.5, 0, 0.866). A negative tilt leans the opposite way, so
// Tilted(-40, 90) equals Tilted(40, 270).
Vector3 Tilted(double tiltDeg, double azimuthDeg) {
    const double t = tiltDeg * kRadiansPerDegree, a = azimuthDeg * kRadiansPerDegree;
    return {std::sin(t) * std::cos(a), std::sin(t) * std::sin(a), std::cos(t)};
}

// A well-conditioned base plan that the tests below copy and then spoil. The tilts of 30, 45 and
// 60 degrees at azimuths 120 degrees apart give three independent normals, which fix the
// translation. The count is per plane, so the default makes 120 samples in total.
BasicPlan ThreePlanes(int samples = 40) {
    BasicPlan plan;
    plan.planes = {{{100, -50, 30}, Tilted(30, 0), samples},
                   {{-80, 120, -40}, Tilted(45, 120), samples},
                   {{40, 90, 110}, Tilted(60, 240), samples}};
    return plan;
}

// A substring is enough, so a test pins the telling phrase of a message and not its full wording.
// An empty list gives false.
bool Contains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts) {
        if (t.find(part) != std::string::npos) return true;
    }
    return false;
}

TEST(PredictBasic, ClosedFormMatchesTheSameLayoutSampled) {
    // Many lines drawn as the simulator draws them on the plan's planes: their exact information
    // must come out as the closed form's expectation.
    const BasicPlan plan = ThreePlanes(3000);
    // The sample count is the total over the planes: 3 planes of 3000 samples in the plan are 9000
    // here. The two have to change together, or the sampled axes shrink or grow against the closed
    // form by the square root of the ratio.
    simulation::BasicSimulationOptions options;
    options.planeCount = 3;
    options.sampleCount = 9000;
    // With no rotation and no translation the sampled lines lie in the same frame as the plan's
    // planes, so both predictions see one geometry.
    options.angleZ = 0.0;
    options.translation[0] = options.translation[1] = options.translation[2] = 0.0;
    // Points and normals are pushed in pairs, because the simulator takes them as two parallel
    // lists matched by index.
    for (const PlannedPlane& p : plan.planes) {
        options.planePoints.push_back({p.point[0], p.point[1], p.point[2]});
        options.planeNormals.push_back({p.normal[0], p.normal[1], p.normal[2]});
    }
    const simulation::BasicSimulation simulation = simulation::SimulateBasicCalibration(options);
    std::vector<BasicSample> samples;
    for (const auto& s : simulation.samples) {
        BasicSample b;
        b.start = {s.startPoint.x, s.startPoint.y, s.startPoint.z};
        b.direction = {s.direction.x, s.direction.y, s.direction.z};
        b.end = {s.endPoint.x, s.endPoint.y, s.endPoint.z};
        b.plane_point = {s.planePoint.x, s.planePoint.y, s.planePoint.z};
        b.plane_normal = {s.planeNormal.x, s.planeNormal.y, s.planeNormal.z};
        samples.push_back(b);
    }
    // The first prediction is made for its volume alone, which is then imposed on both sides of
    // the comparison. Otherwise each side could judge its displacements over a box of its own. The
    // search for a next plane is switched off because nothing here reads it.
    PlanOptions same;
    same.suggest_next = false;
    const Prediction closed = PredictBasic(plan, same);
    same.has_volume = true;
    same.volume = closed.volume;
    for (const double offset : {0.0, 0.01}) {
        BasicPlan withOffset = plan;
        withOffset.noise.plane_offset_mm = offset;
        // The sampled prediction gets the noise of the plan with the offset already set. Taking it
        // from the original plan would compare two different noise models in the second round.
        PlanNoise noise = withOffset.noise;
        const Prediction expected = PredictBasic(withOffset, same);
        const Prediction sampled = PredictBasicFromSamples(samples, true, noise, same);
        ASSERT_TRUE(expected.ok && sampled.ok) << expected.problem << sampled.problem;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(sampled.translation_axes_mm[k] / expected.translation_axes_mm[k], 1.0, 0.05) << offset << " " << k;
        }
        // With offsets, how much of a plane's offset reaches the angle depends on where its lines
        // happen to lie (the closed form takes its expectation): the angle is compared without them.
        if (offset == 0.0) {
            // Index 2 is the rotation about Z, the one angle the basic job solves for.
            EXPECT_NEAR(sampled.rotation_axes_deg[2] / expected.rotation_axes_deg[2], 1.0, 0.05);
        }
    }
}

TEST(PredictBasic, DegeneratePlansAreNamed) {
    // Three parallel planes at different places still fix the shift along their common normal and
    // the angle about Z, hence rank 2 of 4. The normal is deliberately not of unit length: its
    // length is 0.98995, so the message must show the normalised (0.505, 0.303, 0.808).
    BasicPlan parallel = ThreePlanes();
    for (PlannedPlane& p : parallel.planes) p.normal = {0.5, 0.3, 0.8};
    // With normals along Z, neither a turn about Z nor a shift in X or Y changes a distance to a
    // plane, so the shift along Z is what remains and the rank is 1. The lengths 1 and 2 and the
    // reversed sign check that neither matters.
    BasicPlan horizontal = ThreePlanes();
    horizontal.planes[0].normal = {0, 0, 1};
    horizontal.planes[1].normal = {0, 0, 2};
    horizontal.planes[2].normal = {0, 0, -1};
    // These normals lie in the YZ plane, so a shift along X slides along each plane unseen. The
    // angle about Z and the shifts in Y and Z stay fixed, which gives rank 3.
    BasicPlan coplanar = ThreePlanes();
    coplanar.planes[0].normal = Tilted(40, 90);
    coplanar.planes[1].normal = Tilted(-40, 90);
    coplanar.planes[2].normal = {0, 0, 1};
    const struct {
        BasicPlan plan;
        int rank;
        const char* free;
        const char* cause;
    } cases[] = {
        {parallel, 2, "translation along any direction perpendicular to (0.505, 0.303, 0.808)", "all planes are parallel"},
        {horizontal, 1, "the rotation about Z", "perpendicular to Z"},
        {coplanar, 3, "translation along (1.000, 0.000, 0.000)", "normals all lie in one plane"},
    };
    for (const auto& c : cases) {
        // A degenerate plan is still a valid one: ok stays true and the defect is told by the
        // rank, the free directions and the warnings. The worst displacement is NaN because a free
        // direction has no bound, while the covariance must stay finite.
        const Prediction p = PredictBasic(c.plan);
        ASSERT_TRUE(p.ok) << p.problem;
        EXPECT_TRUE(p.degenerate);
        EXPECT_EQ(p.rank, c.rank) << c.cause;
        EXPECT_TRUE(Contains(p.unobservable, c.free)) << c.cause << ": " << (p.unobservable.empty() ? "" : p.unobservable.back());
        EXPECT_TRUE(Contains(p.warnings, c.cause)) << c.cause;
        EXPECT_TRUE(std::isnan(p.worst_displacement_mm));
        for (double v : p.covariance) EXPECT_TRUE(std::isfinite(v));
        EXPECT_NE(p.weakest_direction.find("not fixed"), std::string::npos) << p.weakest_direction;
        EXPECT_TRUE(p.next_best.found);
        // For a degenerate plan a gain cannot be a ratio of displacements, since the one before is
        // NaN. The suggestion has to show its worth by raising the rank.
        EXPECT_GT(p.next_best.rank_after, p.rank) << c.cause;
    }
}

TEST(PredictBasic, TheNextBestPlaneGivesTheGainItNames) {
    // The normals now lie within a few degrees of each other, at tilts 30, 33 and 28 degrees. The
    // plan keeps full rank but is badly conditioned, so one well-placed plane has much to give.
    BasicPlan weak = ThreePlanes();
    weak.planes[1].normal = Tilted(33, 4);
    weak.planes[2].normal = Tilted(28, -3);
    const Prediction before = PredictBasic(weak);
    ASSERT_TRUE(before.ok && !before.degenerate) << before.problem;
    ASSERT_TRUE(before.next_best.found);
    // The gain is the fraction by which the worst displacement falls: above 0.5 it is more than
    // halved. A gain of 0.6 on 1.0 mm would leave 0.4 mm, which is the relation checked below on
    // the plan with the plane added.
    EXPECT_GT(before.next_best.gain, 0.5);
    BasicPlan applied = weak;
    applied.planes.push_back({before.next_best.point, before.next_best.normal, before.next_best.samples});
    // The volume of the first prediction is kept, since the worst displacement depends on the box
    // it is searched over and an added plane could otherwise bring another one.
    PlanOptions same;
    same.has_volume = true;
    same.volume = before.volume;
    const Prediction after = PredictBasic(applied, same);
    EXPECT_NEAR(after.worst_displacement_mm, before.next_best.worst_after_mm, 1e-12 * before.next_best.worst_after_mm);
    EXPECT_NEAR(after.worst_displacement_mm / before.worst_displacement_mm, 1.0 - before.next_best.gain, 1e-9);
    // No candidate of the set does better.
    for (const CandidateOutcome& c : before.candidates) EXPECT_GE(c.worst_after_mm, before.next_best.worst_after_mm);
}

// Each plan but the empty one spoils a single field of a good plan, so the refusal can have one
// cause. Messages count planes from 1, so planes[1] is reported as "plane 2".
TEST(PredictBasic, WhatIsNotAPlanIsRefused) {
    BasicPlan none;
    BasicPlan zeroNormal = ThreePlanes();
    zeroNormal.planes[1].normal = {0, 0, 0};
    BasicPlan noSamples = ThreePlanes();
    noSamples.planes[2].samples = 0;
    // One sample on each plane makes 3 in total, fewer than the 4 parameters, though no single
    // plane is at fault. The message therefore names the total.
    BasicPlan tooFew = ThreePlanes(1);
    BasicPlan noNoise = ThreePlanes();
    noNoise.noise.point_mm = 0.0;
    BasicPlan nanPoint = ThreePlanes();
    nanPoint.planes[0].point[1] = std::nan("");
    BasicPlan lengths = ThreePlanes();
    lengths.min_line_length_mm = 90.0;
    const struct {
        BasicPlan plan;
        const char* says;
    } cases[] = {{none, "no planes"},       {zeroNormal, "plane 2"},       {noSamples, "plane 3"},
                 {tooFew, "3 samples"},      {noNoise, "point noise"},      {nanPoint, "plane 1"},
                 {lengths, "longest at least the shortest"}};
    for (const auto& c : cases) {
        const Prediction p = PredictBasic(c.plan);
        EXPECT_FALSE(p.ok) << c.says;
        EXPECT_NE(p.problem.find(c.says), std::string::npos) << p.problem;
    }
}

// Surfaces tilted by 0, 25 and 40 degrees at azimuths 0, 137.5 and 275 degrees, so no two normals
// are parallel. The pose lists stay empty, which leaves the poses to be drawn by the prediction.
MultiFilePlan ThreeFiles() {
    MultiFilePlan plan;
    const double tilts[] = {0.0, 25.0, 40.0};
    for (int f = 0; f < 3; ++f) {
        PlannedFile file;
        file.normal = Tilted(tilts[f], 137.5 * f);
        file.point = {1200.0 + 100.0 * f, -300.0 + 150.0 * f, -500.0 + 40.0 * f};
        plan.files.push_back(file);
    }
    return plan;
}

TEST(PredictMultiFile, WeakAndDegeneratePlansAreNamed) {
    const Prediction good = PredictMultiFile(ThreeFiles());
    ASSERT_TRUE(good.ok) << good.problem;
    EXPECT_FALSE(good.degenerate);
    EXPECT_TRUE(good.warnings.empty()) << good.warnings.front();
    for (double v : good.translation_axes_mm) EXPECT_GT(v, 0.0);

    MultiFilePlan one = ThreeFiles();
    one.files.resize(1);
    MultiFilePlan parallel = ThreeFiles();
    for (PlannedFile& f : parallel.files) f.normal = {0, 0, 1};
    // Listed poses that all share one rotation: the accessory looks straight down from above each.
    MultiFilePlan still = ThreeFiles();
    // The matrices are row-major, with the translation at indices 3, 7 and 11. The rotation is
    // diag(1, -1, -1) in each pose, so the Z axis points down at a surface 300 mm below. Only the
    // position changes from record to record, and shifts alone cannot fix every parameter.
    for (PlannedFile& f : still.files) {
        f.normal = {0, 0, 1};
        for (int r = 0; r < 12; ++r) {
            Matrix4 pose = {1, 0, 0, f.point[0] + 10.0 * r, 0, -1, 0, f.point[1] - 7.0 * r, 0, 0, -1, f.point[2] + 300.0, 0, 0, 0, 1};
            f.poses.push_back(pose);
        }
    }
    // Poses that look away from their surfaces: nothing is measured, and every parameter is free.
    MultiFilePlan away = still;
    // Setting the two diagonal terms back to 1 makes the rotation the identity, so Z points up and
    // away from the surface. This relies on the copy being taken after the poses of the other plan
    // were filled in.
    for (PlannedFile& f : away.files) {
        for (Matrix4& pose : f.poses) {
            pose[5] = 1.0;
            pose[10] = 1.0;
        }
    }
    MultiFilePlan fewRecords = ThreeFiles();
    for (PlannedFile& f : fewRecords.files) f.records = 15;
    // The flag separates weak plans from degenerate ones. One file, parallel surfaces or few
    // records earn a warning but keep a finite worst displacement; the two plans with listed poses
    // leave parameters free and must give NaN.
    const struct {
        MultiFilePlan plan;
        const char* cause;
        bool degenerate;
    } cases[] = {{one, "one file", false},
                 {parallel, "all surfaces are parallel", false},
                 {still, "do not rotate", true},
                 {away, "the plan measures nothing", true},
                 {fewRecords, "3 records on the sample grid", false}};
    for (const auto& c : cases) {
        const Prediction p = PredictMultiFile(c.plan);
        ASSERT_TRUE(p.ok) << p.problem;
        EXPECT_TRUE(Contains(p.warnings, c.cause)) << c.cause;
        EXPECT_EQ(p.degenerate, c.degenerate) << c.cause;
        if (p.degenerate) {
            EXPECT_FALSE(p.unobservable.empty());
            EXPECT_TRUE(std::isnan(p.worst_displacement_mm));
        } else {
            EXPECT_TRUE(std::isfinite(p.worst_displacement_mm)) << c.cause;
        }
        for (double v : p.covariance) EXPECT_TRUE(std::isfinite(v)) << c.cause;
    }
}

TEST(PredictMultiFile, WhatIsNotAPlanIsRefused) {
    MultiFilePlan none;
    MultiFilePlan points = ThreeFiles();
    points.files[1].points_per_record = 900;
    MultiFilePlan planePoints = ThreeFiles();
    planePoints.files[0].plane_points = 3;
    MultiFilePlan accessory = ThreeFiles();
    // A first element of 2 gives the first row and column a length above 1, which no rotation
    // matrix can have.
    accessory.accessory[0] = 2.0;
    MultiFilePlan pose = ThreeFiles();
    // The list was empty, so the pushed pose is the first of the third file and the message must
    // read "file 3, pose 1". The NaN sits inside an otherwise valid identity, so it has to be
    // found element by element.
    pose.files[2].poses.push_back(IdentityMatrix());
    pose.files[2].poses.back()[5] = std::nan("");
    MultiFilePlan noise = ThreeFiles();
    noise.noise.pose_deg = -1.0;
    const struct {
        MultiFilePlan plan;
        const char* says;
    } cases[] = {{none, "no files"},          {points, "file 2: its points per record"}, {planePoints, "file 1"},
                 {accessory, "not a rotation"}, {pose, "file 3, pose 1"},                  {noise, "0 or more"}};
    for (const auto& c : cases) {
        const Prediction p = PredictMultiFile(c.plan);
        EXPECT_FALSE(p.ok) << c.says;
        EXPECT_NE(p.problem.find(c.says), std::string::npos) << p.problem;
    }
}

// Every figure of a prediction as text, numbers in hexadecimal: two texts are equal only when the
// figures are bit for bit.
std::string Figures(const Prediction& p) {
    std::string text;
    // Text also lets NaN match NaN, which a comparison of doubles would refuse, and tells -0 from
    // 0. The longest finite double takes about 25 characters in this format, so the buffer does
    // not cut it short.
    const auto number = [&text](double v) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%a ", v);
        text += buffer;
    };
    const auto numbers = [&number](const auto& values) {
        for (double v : values) number(v);
    };
    const auto texts = [&text](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) text += line + "\n";
    };
    text += p.problem + "\n" + std::to_string(p.rank) + (p.degenerate ? " degenerate\n" : "\n");
    numbers(p.covariance);
    texts(p.unobservable);
    texts(p.warnings);
    for (double v : {p.condition_number, p.rotation_deg, p.translation_mm, p.worst_displacement_mm}) number(v);
    for (const Vector3& v : {p.rotation_axes_deg, p.translation_axes_mm, p.volume.centre, p.volume.half_size,
                             p.worst_point, p.worst_direction, p.next_best.normal, p.next_best.point})
        numbers(v);
    text += p.weakest_direction + "\n" + std::to_string(p.samples) + " " + std::to_string(p.residuals) + "\n";
    for (double v : {p.next_best.worst_before_mm, p.next_best.worst_after_mm, p.next_best.gain}) number(v);
    text += p.next_best.text + "\n";
    // Candidates are written in list order, so a thread count that changed their order would show
    // up even if the values were the same.
    for (const CandidateOutcome& c : p.candidates) {
        numbers(c.normal);
        number(c.worst_after_mm);
        text += std::to_string(c.rank_after) + "\n";
    }
    return text;
}

// Three drawn files and one of listed poses that look at its surface from a circle of tilts.
MultiFilePlan DrawnAndListed() {
    MultiFilePlan plan = ThreeFiles();
    PlannedFile listed;
    listed.normal = {0, 0, 1};
    listed.point = {1000.0, 200.0, -450.0};
    for (int r = 0; r < 20; ++r) {
        // The axis angle runs from 0 to 5.7 rad in 20 steps, nearly a full turn, while the tilt
        // stays at 0.15 rad, about 8.6 degrees. The changing axis makes the poses rotate against
        // each other, which the plan of constant rotation lacks.
        const double a = 0.3 * r, t = 0.15;
        const double c = std::cos(t), s = std::sin(t);
        // Looking down (−Z) tilted by t about an axis at angle a in the plane.
        const double ux = std::cos(a), uy = std::sin(a);
        // Negating the second and third columns afterwards is a half turn about the tool's X, so
        // the matrix remains a proper rotation. For r = 0 the third column goes from (0, 0.149,
        // 0.989) to (0, -0.149, -0.989), pointing down at the surface.
        Matrix4 pose = {c + ux * ux * (1 - c), ux * uy * (1 - c), -uy * s, listed.point[0] + 5.0 * r,
                        ux * uy * (1 - c), c + uy * uy * (1 - c), ux * s, listed.point[1] - 3.0 * r,
                        uy * s, -ux * s, c, 0.0,
                        0, 0, 0, 1};
        // Turned upside down, 300 mm above the surface.
        for (int k : {1, 2, 5, 6, 9, 10}) pose[static_cast<std::size_t>(k)] = -pose[static_cast<std::size_t>(k)];
        pose[11] = listed.point[2] + 300.0;
        listed.poses.push_back(pose);
    }
    plan.files.push_back(listed);
    return plan;
}

TEST(PredictMultiFile, TheSameForAnyNumberOfThreads) {
    for (const MultiFilePlan& plan : {ThreeFiles(), DrawnAndListed()}) {
        PlanOptions options;
        // The single-threaded run is the reference for the other counts. Three threads are among
        // them so that the work is also split unevenly.
        options.threads = 1;
        const Prediction one = PredictMultiFile(plan, options);
        ASSERT_TRUE(one.ok) << one.problem;
        // Without candidates the comparison would pass without touching the figures of the
        // candidate search.
        ASSERT_FALSE(one.candidates.empty());
        EXPECT_TRUE(one.warnings.empty()) << one.warnings.front();  // every file measures, the listed one rotates
        for (int threads : {2, 3, 8}) {
            options.threads = threads;
            EXPECT_EQ(Figures(PredictMultiFile(plan, options)), Figures(one)) << threads << " threads";
        }
    }
}

// The candidates are predicted on top of the plan's own files, realised once: the next best file's
// figure must be that of the plan with the file added, predicted from the start.
TEST(PredictMultiFile, TheNextBestFileIsPredictedAsThePlanWithItAdded) {
    for (const MultiFilePlan& plan : {ThreeFiles(), DrawnAndListed()}) {
        const Prediction p = PredictMultiFile(plan);
        ASSERT_TRUE(p.next_best.found);
        MultiFilePlan extended = plan;
        // The first file lends the settings that the suggestion does not carry. It has no listed
        // poses, so the added file is drawn around its new point and normal as well.
        PlannedFile added = plan.files.front();
        added.point = p.next_best.point;
        added.normal = p.next_best.normal;
        added.records = p.next_best.samples;
        // The file goes last, behind the plan's own files, as a candidate does. Floating-point
        // sums depend on their order, and the comparison below allows no difference in the last
        // bit.
        extended.files.push_back(added);
        PlanOptions options;
        // The volume is pinned to that of the first prediction, because the extended plan could
        // otherwise be judged over a different box. The search is off, as only the figures of this
        // plan are compared.
        options.has_volume = true;
        options.volume = p.volume;
        options.suggest_next = false;
        const Prediction direct = PredictMultiFile(extended, options);
        ASSERT_TRUE(direct.ok) << direct.problem;
        EXPECT_EQ(std::to_string(direct.rank), std::to_string(p.next_best.rank_after));
        char a[40], b[40];
        std::snprintf(a, sizeof a, "%a", direct.worst_displacement_mm);
        std::snprintf(b, sizeof b, "%a", p.next_best.worst_after_mm);
        EXPECT_STREQ(a, b);
    }
}

}  // namespace
}  // namespace gyracal
