// The buffer manager symbols the product links: CPU mappings, gralloc handles, file descriptors.
#include "buffers/buffercomponents.h"
#include "seam/recorders.h"

using host::seam::Call;
using host::seam::CallKind;
namespace buffers = host::buffers;

// clang-format off
VOID* CHIBufferManager::GetCPUAddress(const ChiBufferInfo* pBufferInfo, SIZE_T size) { return Call<CallKind::CpuMap, &buffers::MapCpu>(pBufferInfo, size); }
VOID CHIBufferManager::PutCPUAddress(const ChiBufferInfo* pBufferInfo, SIZE_T size, VOID* pAddress) { Call<CallKind::CpuUnmap, &buffers::UnmapCpu>(pBufferInfo, size, pAddress); }
buffer_handle_t* CHIBufferManager::GetGrallocHandle(const ChiBufferInfo* pBufferInfo) { return Call<CallKind::GrallocHandle, &buffers::GrallocHandleOf>(pBufferInfo); }
INT CHIBufferManager::GetFileDescriptor(const ChiBufferInfo* pBufferInfo) { return Call<CallKind::BufferFd, &buffers::FileDescriptorOf>(pBufferInfo); }
// clang-format on
