/*
 * Answers what scripts ask about the platform, with fixed numbers for the type, device and
 * browser, and with a fresh query to the system or graphics device for the version and the size.
 */
#include "shell/variables/platform_variables.h"

#include "core/values/value.h"
#include "gfx/device/graphics_device.h"
#include "io/os/os_queries.h"
#include "shell/variables/variable_registration.h"

namespace {

// Games were built for the platform whose builtins this runner offers, so os_type stays 0.
constexpr double kOsType = 0;
constexpr double kNoDevice = -1;
constexpr double kNoBrowser = -1;

// Takes a double so that integer and floating-point sources share one path, and returns true
// because these reads have no failing case.
bool Answer(RValue* result, double number)
{
    *result = RValue_Real(number);
    return true;
}

bool GetOsType(CInstance*, int32_t, RValue* result) { return Answer(result, kOsType); }
bool GetOsDevice(CInstance*, int32_t, RValue* result) { return Answer(result, kNoDevice); }
bool GetOsVersion(CInstance*, int32_t, RValue* result) { return Answer(result, OS_GetVersion()); }
bool GetOsBrowser(CInstance*, int32_t, RValue* result) { return Answer(result, kNoBrowser); }
// Nothing is stored, so the answer is the size the device reports at the moment of the read.
bool GetBrowserWidth(CInstance*, int32_t, RValue* result) { return Answer(result, GR_GetRenderTargetWidth()); }
bool GetBrowserHeight(CInstance*, int32_t, RValue* result) { return Answer(result, GR_GetRenderTargetHeight()); }

// The null setters make the rows read-only.
const VariableEntry PlatformVariables[] = {
    {"os_type", GetOsType, nullptr},         {"os_device", GetOsDevice, nullptr},
    {"os_version", GetOsVersion, nullptr},   {"os_browser", GetOsBrowser, nullptr},
    {"browser_width", GetBrowserWidth, nullptr}, {"browser_height", GetBrowserHeight, nullptr},
};

}  // namespace

void PlatformVariables_Register() { RegisterVariables(PlatformVariables); }
