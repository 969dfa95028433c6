/*
 * Holds the device globals that drawing reads and prints failed device results to the debug
 * console.
 */
#include "gfx/graphics_device.h"

#include "core/console.h"

#include <cstring>

GpuDevice* GR_D3D_Device = nullptr;
GpuContext* GR_D3D_Context = nullptr;
GpuFeatureLevel GR_D3D_FeatureLevel = GpuFeatureLevel_11_0;

void GR_D3D_CheckHR(GpuResult result, const char* call, const char* sourceFile, int line)
{
    if (GpuSucceeded(result)) return;
    // Shortens the path but keeps the slash: src/gfx/a.cpp prints as /a.cpp.
    const char* slash = std::strrchr(sourceFile, '/');
    DebugConsolePrintf("Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s\n", uint32_t(result),
                       call, line, slash ? slash : sourceFile);
}
