#pragma once

// Registers the skeleton builtins of the drawing module in their order.
void SkeletonBuiltins_Register();
