// The names of events, keys and event subtypes that error reports print. Each call returns its
// own text. Main thread only (the collision name reads the object table).
#pragma once

#include <cstdint>
#include <string>

std::string EventName(int32_t type, int32_t subtype);
std::string KeyName(int32_t code);
std::string MouseEventName(int32_t subtype);
std::string OtherEventName(int32_t subtype);
std::string AsyncEventName(int32_t subtype);
