// The host buffer manager as plain components; seam/bufferseam.cpp puts each behind its symbol.
#pragma once

#include "chi/chibuffermanager.h"
#include "chi/chistream.h"
#include "internal/faultpoint.h"

namespace host
{
namespace buffers
{

/// Maps `size` bytes of the buffer, with a ledger entry; null (and a null answer to give back) when it
/// cannot, `fault` fails, or the test's mapping switch says so.
VOID* MapCpu(FaultPoint fault, const ChiBufferInfo* pBufferInfo, SIZE_T size);
VOID  UnmapCpu(const ChiBufferInfo* pBufferInfo, SIZE_T size, VOID* pAddress);

buffer_handle_t* GrallocHandleOf(const ChiBufferInfo* pBufferInfo);
INT              FileDescriptorOf(const ChiBufferInfo* pBufferInfo);

} // namespace buffers
} // namespace host
