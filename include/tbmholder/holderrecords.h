// Small records a holder keeps for its held and mapped buffers.
#pragma once

#include <cstddef>

#include "chi/chistream.h"

/// Parameters kept from a range hold for a later second selection.
struct InfoForSecondSelectFrame
{
    INT32  startOffset;
    INT32  endOffset;
    INT32  anchorOffset;
    UINT32 frameNumber;
};

/// One buffer mapped into the CPU for post-processing: its address and the 48 bytes of its stream
/// buffer that start at `bufferInfo`.
struct CpuMappedBuffer
{
    VOID*         pCpuAddress;
    ChiBufferInfo bufferInfo;
    BYTE          streamBufferTail[32];
};

static_assert(sizeof(InfoForSecondSelectFrame) == 16, "InfoForSecondSelectFrame layout");
static_assert(sizeof(CpuMappedBuffer) == 56, "CpuMappedBuffer layout");
static_assert(offsetof(CpuMappedBuffer, bufferInfo) == 8, "CpuMappedBuffer::bufferInfo offset");
