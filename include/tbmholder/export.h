// Marks the functions and classes that the library exports; everything else stays hidden.
#pragma once

#define TBMHOLDER_EXPORT __attribute__((visibility("default")))
