// The byte length of one frame of a RAW stream, as the device lays its buffers out.
#pragma once

#include "chi/chistream.h"

/// RAW16: w × h × 2; RAW12: round_up(w, 64) × h × 3 / 2; RAW10 and every other format: w × h × 5 / 4.
/// False when the length does not fit 32 bits (such a stream is not supported).
bool StreamBufferLength(const ChiStream& stream, UINT32* pLength);
