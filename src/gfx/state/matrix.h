// The 4x4 matrix arithmetic of the whole runner: products, look-at views, projections and
// rotations. Matrices are row-major with points as row vectors, so (x, y, z, w) x M transforms a
// point, the translation sits in elements 12 to 14 and A x B applies A first. Projections are
// left-handed with depth 0 at the near plane and 1 at the far one. All arithmetic is single
// precision and nothing here allocates.
#pragma once

struct Matrix {
    float m[16];  // element index = row * 4 + column
};

struct Vector3 {
    float x, y, z;
};

// Degrees to radians as the runner turns them, in single precision.
constexpr float kDegreesToRadians = 0.017453292f;

void Matrix_SetIdentity(Matrix* destination);
// destination = a x b; the destination must be a third matrix, neither a nor b.
void Matrix_Multiply(Matrix* destination, const Matrix* a, const Matrix* b);
Matrix* Matrix_MultiplyInto(Matrix* destination, const Matrix* a, const Matrix* b);
// Nothing guards against zero-length vectors: degenerate input gives what the arithmetic gives.
void Matrix_BuildLookAt(Matrix* destination, Vector3 eye, Vector3 target, Vector3 up);
// The identity when width or height is 0 or near equals far.
void Matrix_BuildOrtho(Matrix* destination, float width, float height, float nearZ, float farZ);
// From the size of the view at the near plane; the identity in the degenerate cases of the ortho.
void Matrix_BuildPerspective(Matrix* destination, float width, float height, float nearZ, float farZ);
// Field of view in radians, aspect width / height; the identity when either is 0 or near equals far.
void Matrix_BuildPerspectiveFov(Matrix* destination, float fieldOfView, float aspect, float nearZ, float farZ);
void Matrix_BuildRotationZ(Matrix* destination, float degrees);
// Translation, then rotations about y, x and z applied as RY x RX x RZ, with the scale applied to
// the columns of that rotation; angles in degrees.
void Matrix_BuildTransform(Matrix* destination, Vector3 position, Vector3 rotationDegrees, Vector3 scale);
// The inverse by cofactors, in place; false, with the matrix unchanged, when the determinant is 0.
bool Matrix_Invert(Matrix* matrix);
