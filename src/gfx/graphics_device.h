// The current graphics device: the device, its immediate context and the feature level it was
// made at, and the report of failed device calls. Device start-up and shutdown set and clear
// them; everything that draws reads them. Main thread only. Invariant: the device and the
// context are both set or both null.
#pragma once

#include "platform/gpu_device.h"

extern GpuDevice* GR_D3D_Device;
extern GpuContext* GR_D3D_Context;
extern GpuFeatureLevel GR_D3D_FeatureLevel;

// Reports a failed call (a negative result) once on the debug console; the caller goes on with
// what it has. Successful results are ignored.
void GR_D3D_CheckHR(GpuResult result, const char* call, const char* sourceFile, int line);
