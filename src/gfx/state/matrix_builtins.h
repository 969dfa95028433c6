// The matrix builtins: the three transform slots read and written from scripts, matrices built
// from arguments, products and vertex transformation (matrix_builtins.cpp), and the scripts' own
// matrix stack (matrix_stack_builtins.cpp), which nothing in the runner draws with. Registered by
// the 3D module at start-up; main thread only.
#pragma once

constexpr int kMatrixStackEntries = 51;

// Registers matrix_get to matrix_transform_vertex.
void Matrix_Register();
// Registers matrix_stack_push to matrix_stack_is_empty and sets entry 0 to the identity.
void MatrixStack_Register();
