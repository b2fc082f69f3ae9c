/*
 * Checks the conversion between rotation vectors and matrices and, built on it, between a 4×4
 * transform and the six pose parameters. ConvertRotation picks its direction from the shapes: a
 * 3×1 input is turned into a 3×3 matrix, a 3×3 input into a vector. The helpers ToMatrix and
 * ToVector size the output accordingly, and MaxDifference reduces a comparison to one number. Some
 * results are compared as matrices, because two vectors can stand for the same rotation.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <newmat/newmatap.h>

#include "multifile/MultiFileCalibration.h"
#include "multifile/rotation_conversions.h"
#include "support/message_log.h"

namespace {

using gyracal::BuildTransform;
using gyracal::ConvertRotation;
using gyracal::SetParametersFromMatrix;

constexpr double kPi = 3.14159265358979323846;

// Values are given row by row, and there must be rows × columns of them, since << from a bare
// pointer reads that many. An empty list leaves zeros.
NEWMAT::Matrix Make(int rows, int columns, std::vector<double> values) {
    NEWMAT::Matrix m(rows, columns);
    m = 0.0;
    if (!values.empty()) m << values.data();
    return m;
}

NEWMAT::Matrix ToMatrix(double rx, double ry, double rz) {
    NEWMAT::Matrix R(3, 3);
    EXPECT_TRUE(ConvertRotation(Make(3, 1, {rx, ry, rz}), R, gyracal::SilentObserver()));
    return R;
}

NEWMAT::Matrix ToVector(const NEWMAT::Matrix& R) {
    NEWMAT::Matrix r(3, 1);
    EXPECT_TRUE(ConvertRotation(R, r, gyracal::SilentObserver()));
    return r;
}

double MaxDifference(const NEWMAT::Matrix& a, const NEWMAT::Matrix& b) {
    return NEWMAT::Matrix(a - b).MaximumAbsoluteValue();
}

TEST(ConvertRotation, VectorToMatrix) {
    EXPECT_EQ(MaxDifference(ToMatrix(0.0, 0.0, 0.0), NEWMAT::IdentityMatrix(3)), 0.0);
    // Below the machine epsilon the angle counts as zero.
    EXPECT_EQ(MaxDifference(ToMatrix(1e-16, 0.0, 0.0), NEWMAT::IdentityMatrix(3)), 0.0);
    // A quarter turn about z takes x to y. cos(π/2) comes out near 6e-17 rather than 0, hence a
    // tolerance instead of equality.
    EXPECT_LT(MaxDifference(ToMatrix(0.0, 0.0, kPi / 2), Make(3, 3, {0, -1, 0, 1, 0, 0, 0, 0, 1})), 1e-15);
    const double c = std::cos(0.3), s = std::sin(0.3);
    EXPECT_LT(MaxDifference(ToMatrix(0.3, 0.0, 0.0), Make(3, 3, {1, 0, 0, 0, c, -s, 0, s, c})), 1e-15);
}

// Half turns have no antisymmetric part: the axis comes from the diagonal and the signs of the
// off-diagonal elements.
TEST(ConvertRotation, HalfTurnsGoThroughTheDiagonal) {
    // Keeps the mixed axes at unit length, so the angle is π. In a half turn the off-diagonal
    // elements are 2·a·b: axis (h, −h, 0) gives −1 there, axis (h, h, 0) gives +1.
    const double h = std::sqrt(0.5);
    const struct {
        double axis[3];
    } cases[] = {{{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}, {{h, h, 0}}, {{h, -h, 0}}, {{h, 0, -h}},
                 {{0.6, 0.0, 0.8}}, {{0.48, 0.6, -0.64}}};
    for (const auto& c : cases) {
        const NEWMAT::Matrix R = ToMatrix(kPi * c.axis[0], kPi * c.axis[1], kPi * c.axis[2]);
        // The checks on this vector are looser than elsewhere: a square root taken of a diagonal
        // term near 0 turns a rounding error of 1e-16 into 1e-8.
        const NEWMAT::Matrix r = ToVector(R);
        // (π, axis) and (π, −axis) are the same rotation: compare the matrices and the angle.
        EXPECT_LT(MaxDifference(ToMatrix(r(1, 1), r(2, 1), r(3, 1)), R), 1e-7)
            << c.axis[0] << ' ' << c.axis[1] << ' ' << c.axis[2];
        EXPECT_NEAR(std::sqrt(r(1, 1) * r(1, 1) + r(2, 1) * r(2, 1) + r(3, 1) * r(3, 1)), kPi, 1e-7);
    }
    const NEWMAT::Matrix r = ToVector(Make(3, 3, {1, 0, 0, 0, -1, 0, 0, 0, -1}));
    EXPECT_DOUBLE_EQ(r(1, 1), kPi);
    EXPECT_EQ(r(2, 1), 0.0);
    EXPECT_EQ(r(3, 1), 0.0);
}

TEST(ConvertRotation, MatrixToVectorRoundTripsAndOrthogonalises) {
    // All lengths stay below π, the longest about 3.003. A longer vector would come back as the
    // equivalent shorter turn about the opposite axis and fail the comparison.
    const double vectors[][3] = {{0.1, -0.2, 0.3}, {1.2, 0.4, -0.9}, {0.0, 2.5, 0.0}, {-0.01, 0.0, 0.02},
                                 {3.0, 0.1, 0.1}};
    for (const auto& v : vectors) {
        const NEWMAT::Matrix r = ToVector(ToMatrix(v[0], v[1], v[2]));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r(i + 1, 1), v[i], 1e-12) << v[0] << ' ' << v[1] << ' ' << v[2];
    }
    // A matrix a little off orthogonal converts to the vector of its nearest rotation.
    NEWMAT::Matrix skewed = ToMatrix(0.2, 0.5, -0.4);
    skewed(1, 1) += 1e-4;
    skewed(2, 3) -= 2e-4;
    NEWMAT::DiagonalMatrix D;
    NEWMAT::Matrix U, V;
    NEWMAT::SVD(skewed, D, U, V);
    // The decomposition is U·D·Vᵀ; leaving out the stretch D gives the closest orthogonal matrix.
    const NEWMAT::Matrix nearest = U * V.t();
    const NEWMAT::Matrix r = ToVector(skewed);
    EXPECT_LT(MaxDifference(ToMatrix(r(1, 1), r(2, 1), r(3, 1)), nearest), 1e-12);
    // A 1×3 output receives the same three values.
    NEWMAT::Matrix row(1, 3);
    ASSERT_TRUE(ConvertRotation(skewed, row, gyracal::SilentObserver()));
    EXPECT_EQ(MaxDifference(row.t(), r), 0.0);
}

TEST(ConvertRotation, ShapeErrorsPrintTheirMessageAndLeaveTheOutput) {
    // A 1×3 vector is accepted as output but refused as input; a 4×1 input gets a different
    // message from a 4×4 one.
    const struct {
        int inRows, inColumns, outRows, outColumns;
        const char* message;
    } cases[] = {
        {3, 1, 3, 1, "Output matrix must be 3x3, or 3x1 matrix\n"},
        {3, 1, 4, 4, "Output matrix must be 3x3, or 3x1 matrix\n"},
        {3, 3, 3, 3, "Output matrix must be 1x3 or 3x1\n"},
        {3, 3, 2, 1, "Output matrix must be 1x3 or 3x1\n"},
        {4, 1, 3, 3, "Input matrix must be 3x1 or 3x3\n"},
        {1, 1, 3, 3, "Input matrix must be 3x1 or 3x3\n"},
        {1, 3, 3, 3, "Input/output matrix must be 3x1 or 3x3\n"},
        {4, 4, 3, 1, "Input/output matrix must be 3x1 or 3x3\n"},
    };
    for (const auto& c : cases) {
        NEWMAT::Matrix input(c.inRows, c.inColumns);
        input = 0.5;
        NEWMAT::Matrix output(c.outRows, c.outColumns);
        output = 7.0;
        gyracal::testing::MessageLog log;
        EXPECT_FALSE(ConvertRotation(input, output, log.observer()));
        EXPECT_EQ(log.lines(), c.message);
        // The output starts with 7 everywhere, so largest and smallest magnitude both being 7
        // rules out even a single overwritten element.
        EXPECT_EQ(output.MaximumAbsoluteValue(), 7.0);
        EXPECT_EQ(output.MinimumAbsoluteValue(), 7.0);
    }
}

TEST(TransformParameters, MatrixToParametersAndBack) {
    MultiFileCalibration context;
    NEWMAT::Matrix T(4, 4);
    T = 0.0;
    // SubMatrix takes first and last row, then first and last column, counted from 1. The vector
    // is about 1.34 long, below π, so the same vector comes back.
    T.SubMatrix(1, 3, 1, 3) = ToMatrix(0.3, -0.7, 1.1);
    T(1, 4) = 12.5;
    T(2, 4) = -40.0;
    T(3, 4) = 250.25;
    T(4, 4) = 1.0;
    ASSERT_TRUE(SetParametersFromMatrix(context, T));
    const double expected[6] = {0.3, -0.7, 1.1, 12.5, -40.0, 250.25};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(context.parameters[i], expected[i], 1e-12);
    EXPECT_LT(MaxDifference(BuildTransform(context), T), 1e-12);

    // Not 4×4: false, parameters untouched. The fourth row is never read.
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(SetParametersFromMatrix(context, NEWMAT::Matrix(BuildTransform(context).Rows(1, 3))));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(context.parameters[i], expected[i], 1e-12);
    T(4, 1) = 99.0;
    std::vector<double> parameters;
    ASSERT_TRUE(gyracal::ParametersFromMatrix(T, parameters));
    EXPECT_EQ(parameters, context.parameters);
}

}  // namespace
