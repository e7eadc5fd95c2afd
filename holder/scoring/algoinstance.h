// The holder's frame-selection library instance, shared by best-shot scoring and the jitter rating.
#pragma once

#include "tbmholder/chitbmholder.h"

/// Opens the library wrapper (m_pAlgoLib) when there is none, and until an instance was made
/// (m_algoInited 0) calls InitSelectAllocator, clears m_algoHandle and creates the instance into it. False
/// when no instance could be made (m_algoInited stays 0, so the next use tries again); the caller logs it
/// under its own name. Selection thread; no lock.
bool EnsureFrameSelectInstance(ChiTBMHolder& holder);

/// m_algoHandle as the scoring entry points take it.
VOID* FrameSelectInstanceOf(const ChiTBMHolder& holder);
