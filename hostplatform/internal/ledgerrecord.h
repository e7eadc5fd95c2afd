// Internal recording side of the host ledger, used by the host components that hand things out.
#pragma once

#include <string>

#include "control/ledger.h"

namespace host
{
namespace detail
{

/// Records a handle handed out by a host TBM. Thread safe; the ledger lock is a leaf lock, so callers
/// may hold their own locks.
VOID LedgerAddHandle(const OutstandingHandle& handle);

/// Forgets a handle given back. False when the ledger did not hold it.
bool LedgerRemoveHandle(const VOID* handle);

/// Records a CPU mapping of `size` bytes at `address` of the host buffer `bufferHandle`.
VOID LedgerAddMapping(const VOID* bufferHandle, VOID* address, SIZE_T size);

enum class MappingRemoval
{
    Exact,     ///< a mapping of that buffer, address and size was removed
    OtherSize, ///< a mapping of that buffer and address was removed; it had another size
    NotFound,  ///< nothing removed
};

/// Removes one mapping of `bufferHandle` at `address`, preferring one of `size`. With OtherSize,
/// `*pMappedSize` (when non-null) receives the size it was mapped with.
MappingRemoval LedgerRemoveMapping(const VOID* bufferHandle, VOID* address, SIZE_T size, SIZE_T* pMappedSize);

/// Counts a sensor service connection opened.
VOID LedgerOpenSensorConnection();

/// Counts one closed. False (and nothing changed) when none was open.
bool LedgerCloseSensorConnection();

/// Records any other resource taken from the platform that must be given back (e.g. sensor data
/// fetched from the sensor service), under `kind` and a key unique within that kind.
VOID LedgerAddEntry(const std::string& kind, UINT64 key, const std::string& description);

/// Forgets one entry of `kind` with `key`. False when there was none.
bool LedgerRemoveEntry(const std::string& kind, UINT64 key);

/// Records a violation from a printf-style format.
VOID LedgerViolation(const CHAR* pFormat, ...) __attribute__((format(printf, 1, 2)));

} // namespace detail
} // namespace host
