// The host platform's ledgers: what the library took from the platform and has not given back,
// and every broken contract. Tests read them; the shared fixture fails a test that ends unclean.
#pragma once

#include <string>
#include <vector>

#include "chi/chitypes.h"

namespace host
{

struct OutstandingHandle
{
    std::string tbmName;
    UINT32      sequenceId;
    UINT32      mode; ///< TargetBufferAcquire or TargetBufferPeek
    VOID*       handle;
};

struct OutstandingMapping
{
    VOID*       address;
    SIZE_T      size;
    const VOID* bufferHandle = nullptr; ///< the host buffer the address belongs to
};

/// The kinds of OutstandingEntry the host records; read `kind` against these, never against text.
struct LedgerKind
{
    static constexpr const char* SensorDataBlock = "sensor data block"; ///< a sensor window's data
    static constexpr const char* HeapBlock       = "heap block";        ///< a HeapMemory block
};

/// Any other resource taken from the platform and not given back (e.g. sensor data).
struct OutstandingEntry
{
    std::string kind; ///< one of LedgerKind
    UINT64      key;
    std::string description;
};

/// Process-wide record of what the library holds from the platform. Thread safe; its lock is a leaf
/// lock (nothing else is locked under it). The host components record into it through
/// internal/ledgerrecord.h; ResetPlatform clears it.
class Ledger
{
public:
    static Ledger& Get();

    std::vector<OutstandingHandle>  OutstandingHandles() const;
    std::vector<OutstandingMapping> OutstandingMappings() const;
    UINT32                          OpenSensorConnections() const;
    std::vector<OutstandingEntry>   OutstandingEntries() const;
    std::vector<std::string>        Violations() const;

    /// Records a broken contract (wrong release form, double release, unknown handle, use of a
    /// destroyed TBM, unmap with another size, ...). Never aborts.
    VOID RecordViolation(const std::string& what);

    /// One readable block of everything that is not clean; empty when clean.
    std::string Report() const;

    bool IsClean() const { return Report().empty(); }

    struct State;
    State& Internal();

private:
    Ledger();
    State* m_pState;
};

/// Destroys every host TBM and buffer, clears the ledgers, captured logs, properties and settings.
VOID ResetPlatform();

} // namespace host
