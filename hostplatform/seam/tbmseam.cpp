// The target buffer manager symbols the product calls: the host TBM's members and the handle lookups.
#include "seam/recorders.h"
#include "tbm/tbmqueue.h"

using host::HostTbm;
using host::seam::Call;
using host::seam::CallKind;

// clang-format off
std::vector<UINT32> HostTbm::GetAllSequenceId(SearchOption option, UINT32 lock) { return Call<CallKind::TbmAllSequenceIds, &State::AllSequenceIds>(this, option, lock); }
// State is found because this is a member's body, and its functions must be static: the seam calls
// them as plain functions with the manager as first argument.
INT HostTbm::CheckSequenceIdExists(UINT32 sequenceId) { return Call<CallKind::TbmSequenceIdExists, &State::SequenceIdExists>(this, sequenceId); }
CDKResult HostTbm::GetTargetStreamBufferStatus(CHITARGETBUFFERINFOHANDLE handle, UINT64 targetKey, UINT32* pStatus) { return Call<CallKind::TbmStreamStatus, &State::StreamStatus>(this, handle, targetKey, pStatus); }
// Neighbouring arguments share the type UINT32 (sequenceId and numBuffers, reserved and mode), so
// a swapped pair would still compile. Keep them in the order of State::Fetch.
CDKResult HostTbm::GetTargetBuffers(UINT32 sequenceId, UINT32 numBuffers, CHITARGETBUFFERINFOHANDLE* phTargetBuffers, INT flag, VOID* pCallbackData, UINT32 reserved, UINT32 mode, UINT64 timeoutMs) { return Call<CallKind::TbmFetch, &State::Fetch>(this, sequenceId, numBuffers, phTargetBuffers, flag, pCallbackData, reserved, mode, timeoutMs); }
VOID* HostTbm::GetTarget(CHITARGETBUFFERINFOHANDLE handle, UINT64 targetKey) { return Call<CallKind::TbmGetTarget, &State::Target>(this, handle, targetKey); }
// The overload chooses the kind: a call that passes `acquired`, even as 0, goes to
// ReleaseAcquired, and the one-argument form goes to ReleasePeeked.
CDKResult HostTbm::ReleaseTargetBuffer(CHITARGETBUFFERINFOHANDLE handle, UINT32 acquired) { return Call<CallKind::TbmReleaseAcquired, &State::ReleaseAcquired>(this, handle, acquired); }
CDKResult HostTbm::ReleaseTargetBuffer(CHITARGETBUFFERINFOHANDLE handle) { return Call<CallKind::TbmReleasePeeked, &State::ReleasePeeked>(this, handle); }
VOID HostTbm::Destroy() { Call<CallKind::TbmDestroy, &State::Destroy>(this); }

// No manager is passed here, so the component has to find it from the handle alone.
CHITargetBufferManager* CHITargetBufferManager::GetTargetBufferManager(CHITARGETBUFFERINFOHANDLE handle) { return Call<CallKind::TbmGetManager, &host::tbm::ManagerOf>(handle); }
UINT32 CHITargetBufferManager::GetSequenceId(CHITARGETBUFFERINFOHANDLE handle) { return Call<CallKind::TbmGetSequenceId, &host::tbm::SequenceIdOf>(handle); }
// clang-format on
