// The platform's read-only builtin variables: os_type, os_device, os_version, os_browser,
// browser_width and browser_height (the back buffer's size).
#pragma once

// Registers them in their fixed order; the game variables' registration calls it last.
void PlatformVariables_Register();
