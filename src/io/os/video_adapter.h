// The graphics adapter's PCI ids as the kernel lists them for the first card
// (/sys/class/drm/card0/device); 0 for each id it does not give.
#pragma once

#include <cstdint>
#include <string>

struct VideoAdapterIds {
    uint32_t vendor = 0;
    uint32_t device = 0;
    uint32_t subsystem = 0;
    uint32_t revision = 0;
};

VideoAdapterIds VideoAdapter_ReadIds(const std::string& folder = "/sys/class/drm/card0/device");

// A sysfs id text ("0x10de\n"); 0 unless it is hexadecimal digits after "0x", at most 8 of them.
uint32_t VideoAdapter_ParseId(const std::string& text);
