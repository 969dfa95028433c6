// The machine identifier games see ("udid" of os_get_info) and device-bound files are signed
// with. The system's raw machine id never leaves the process: what is answered is an identifier
// of this runner's own, HMAC-SHA1 keyed with the raw id over a fixed label, its first 16 bytes
// printed as "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case. The label never changes, or
// every device-bound file already written would stop loading.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kMachineGuidUnsupported = "NOT SUPPORTED";

// The identifier from /etc/machine-id, else /var/lib/dbus/machine-id; false with
// kMachineGuidUnsupported when neither holds an id of 32 hexadecimal digits.
bool MachineGuid_Read(std::string* guid);
bool MachineGuid_ReadFrom(const std::vector<std::string>& paths, std::string* guid);

// The identifier for a raw machine id.
std::string MachineGuid_FromRawId(std::string_view rawId);
