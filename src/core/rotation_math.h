#ifndef GYRACAL_CORE_ROTATION_MATH_H
#define GYRACAL_CORE_ROTATION_MATH_H

// Small rotation algebra on plain arrays, for the refinement's residuals and Jacobians: 3×3
// matrices are 9 doubles, row-major; a rotation vector is axis × angle (rad). The value types of
// vector_math.h share the layout (Mat3::m).

namespace gyracal {

// exp([v]×): the rotation by |v| about v (series near 0, so v = 0 gives the identity exactly).
void RotationOfVector(const double v[3], double R[9]);

// The left Jacobian of the rotation group at v: exp([v + ε]×) ≈ exp([J·ε]×)·exp([v]×).
void LeftJacobian(const double v[3], double J[9]);

// C = A·B for 3×3 matrices; C may not alias A or B.
void Multiply3(const double A[9], const double B[9], double C[9]);

// The angle (rad) of the rotation A·Bᵀ that carries B into A, accurate for small angles too.
double AngleBetweenRotations(const double A[9], const double B[9]);

// The upper-left 3×3 block of a row-major 4×4 matrix, and back (with a translation and the last
// row 0, 0, 0, 1).
void RotationBlock(const double matrix[16], double R[9]);
void ComposeTransform(const double R[9], const double t[3], double matrix[16]);

}  // namespace gyracal

#endif
