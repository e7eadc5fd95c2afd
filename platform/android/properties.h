// Android system properties.
#pragma once

#include <cstdint>

#define PROPERTY_KEY_MAX   32
#define PROPERTY_VALUE_MAX 92

extern "C" {
/// Copies the property's value (or `default_value`, or "" when that is null) into `value`, which
/// holds PROPERTY_VALUE_MAX bytes. Returns the length of the value.
int property_get(const char* key, char* value, const char* default_value);

/// The property parsed as a 32-bit integer, or `default_value` when absent or not a number.
int32_t property_get_int32(const char* key, int32_t default_value);
}
