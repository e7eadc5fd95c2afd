// The host ledger: outstanding handles, CPU mappings, sensor connections, other entries, violations.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <sstream>

#include "control/ledger.h"
#include "internal/ledgerrecord.h"
#include "internal/resethooks.h"

namespace host
{

// Process-wide record of what has been handed out and not yet given back, plus the contract
// violations seen. The recording functions in detail reach the single Ledger through Get() and its
// State through Internal(), then take the state's mutex themselves; the public members take the
// same mutex and return copies. std::mutex is not recursive, so code holding it must not call a
// Ledger member that locks. Handles, mappings and entries leave the lists when given back, while
// violations stay until ResetLedger empties everything.
struct Ledger::State
{
    mutable std::mutex              mutex;    ///< leaf lock over every member below
    std::vector<OutstandingHandle>  handles;  ///< in the order they were handed out
    std::vector<OutstandingMapping> mappings; ///< in the order they were made
    UINT32                          sensorConnections = 0;
    std::vector<OutstandingEntry>   entries;    ///< in the order they were recorded
    std::vector<std::string>        violations; ///< in the order they happened
};

namespace
{

// The default case keeps Report usable for a mode outside 0 and 1: mode 7 prints as "mode 7
// (unknown mode)".
const CHAR* ModeName(UINT32 mode)
{
    switch (mode)
    {
    case 0:
        return "peek";
    case 1:
        return "acquire";
    default:
        return "unknown mode";
    }
}

} // namespace

Ledger::Ledger() : m_pState(new State()) {}

// C++ runs the initialisation of a function-local static once, with concurrent first callers
// waiting for it, so no lock is needed here.
Ledger& Ledger::Get()
{
    // Never destroyed: components may still record from static destructors at process exit.
    static Ledger* s_pLedger = new Ledger();
    return *s_pLedger;
}

// Gives out the state unlocked; the caller must hold its mutex before touching any other member.
Ledger::State& Ledger::Internal()
{
    return *m_pState;
}

// The returned copy is made before the lock is released, so a caller can walk it while other
// threads record. It may be out of date as soon as it is returned.
std::vector<OutstandingHandle> Ledger::OutstandingHandles() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->handles;
}

std::vector<OutstandingMapping> Ledger::OutstandingMappings() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->mappings;
}

UINT32 Ledger::OpenSensorConnections() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->sensorConnections;
}

std::vector<OutstandingEntry> Ledger::OutstandingEntries() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->entries;
}

std::vector<std::string> Ledger::Violations() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->violations;
}

VOID Ledger::RecordViolation(const std::string& what)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    m_pState->violations.push_back(what);
}

// Holds one lock throughout, so that all sections describe the same moment. It reads the state
// directly because the snapshot members would lock the mutex a second time. A section with nothing
// in it is left out, so an empty ledger gives an empty string.
std::string Ledger::Report() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    std::ostringstream          out;
    if (!m_pState->handles.empty())
    {
        out << "outstanding TBM handles (" << m_pState->handles.size() << "):\n";
        for (const OutstandingHandle& handle : m_pState->handles)
        {
            out << "  tbm '" << handle.tbmName << "' seq " << handle.sequenceId << " mode " << handle.mode << " ("
                << ModeName(handle.mode) << ") handle " << handle.handle << "\n";
        }
    }
    if (!m_pState->mappings.empty())
    {
        out << "outstanding CPU mappings (" << m_pState->mappings.size() << "):\n";
        for (const OutstandingMapping& mapping : m_pState->mappings)
        {
            out << "  address " << mapping.address << " size " << mapping.size << " buffer " << mapping.bufferHandle
                << "\n";
        }
    }
    if (m_pState->sensorConnections != 0)
    {
        out << "open sensor connections: " << m_pState->sensorConnections << "\n";
    }
    if (!m_pState->entries.empty())
    {
        out << "outstanding platform resources (" << m_pState->entries.size() << "):\n";
        for (const OutstandingEntry& entry : m_pState->entries)
        {
            out << "  " << entry.kind << " #" << entry.key << ": " << entry.description << "\n";
        }
    }
    if (!m_pState->violations.empty())
    {
        out << "contract violations (" << m_pState->violations.size() << "):\n";
        for (const std::string& violation : m_pState->violations)
        {
            out << "  " << violation << "\n";
        }
    }
    return out.str();
}

namespace detail
{

// Duplicates are not checked: a handle recorded twice needs two removals.
VOID LedgerAddHandle(const OutstandingHandle& handle)
{
    Ledger::State&              state = Ledger::Get().Internal();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.handles.push_back(handle);
}

// Removes the oldest record of the handle and leaves any later duplicate in place.
bool LedgerRemoveHandle(const VOID* handle)
{
    Ledger::State&              state = Ledger::Get().Internal();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (auto it = state.handles.begin(); it != state.handles.end(); ++it)
    {
        if (it->handle == handle)
        {
            // Erasing invalidates the iterator, so the loop must not go on after this.
            state.handles.erase(it);
            return true;
        }
    }
    return false;
}

VOID LedgerAddMapping(const VOID* bufferHandle, VOID* address, SIZE_T size)
{
    Ledger::State&              state = Ledger::Get().Internal();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The record takes the address first and the buffer last, unlike the parameters.
    state.mappings.push_back(OutstandingMapping{address, size, bufferHandle});
}

// Searches once, oldest first. With sizes 4096 and 8192 mapped at one address of a buffer, a
// request for 8192 removes the second as Exact; a request for 100 removes the first as OtherSize
// and reports 4096.
MappingRemoval LedgerRemoveMapping(const VOID* bufferHandle, VOID* address, SIZE_T size, SIZE_T* pMappedSize)
{
    Ledger::State&              state = Ledger::Get().Internal();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The end iterator stands for "no candidate yet". It stays valid through the loop because the
    // only erase there returns at once.
    auto                        other = state.mappings.end();
    for (auto it = state.mappings.begin(); it != state.mappings.end(); ++it)
    {
        if (it->bufferHandle != bufferHandle || it->address != address)
        {
            continue;
        }
        if (it->size == size)
        {
            state.mappings.erase(it);
            return MappingRemoval::Exact;
        }
        // Keeps the earliest mapping of another size, while the loop goes on looking for an exact
        // one.
        if (other == state.mappings.end())
        {
            other = it;
        }
    }
    if (other == state.mappings.end())
    {
        return MappingRemoval::NotFound;
    }
    // The size must be read before the erase below invalidates the iterator. Exact and NotFound
    // leave the caller's variable untouched.
    if (pMappedSize != nullptr)
    {
        *pMappedSize = other->size;
    }
    state.mappings.erase(other);
    return MappingRemoval::OtherSize;
}

VOID LedgerOpenSensorConnection()
{
    Ledger::State&              state = Ledger::Get().Internal();
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.sensorConnections;
}

bool LedgerCloseSensorConnection()
{
    Ledger::State&              state = Ledger::Get().Internal();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The count is unsigned, so decrementing zero would wrap to its largest value.
    if (state.sensorConnections == 0)
    {
        return false;
    }
    --state.sensorConnections;
    return true;
}

// Uniqueness of the key within its kind is left to the caller; a repeat is stored as a second
// entry.
VOID LedgerAddEntry(const std::string& kind, UINT64 key, const std::string& description)
{
    Ledger::State&              state = Ledger::Get().Internal();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.entries.push_back(OutstandingEntry{kind, key, description});
}

bool LedgerRemoveEntry(const std::string& kind, UINT64 key)
{
    Ledger::State&              state = Ledger::Get().Internal();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (auto it = state.entries.begin(); it != state.entries.end(); ++it)
    {
        // Both must match, since different kinds may use the same key.
        if (it->kind == kind && it->key == key)
        {
            state.entries.erase(it);
            return true;
        }
    }
    return false;
}

VOID LedgerViolation(const CHAR* pFormat, ...)
{
    CHAR    text[512];
    va_list args;
    va_start(args, pFormat);
    // Text beyond 511 characters is cut, leaving room for the terminating null.
    vsnprintf(text, sizeof(text), pFormat, args);
    va_end(args);
    // RecordViolation takes the lock itself, so this function must not be called with the ledger's
    // mutex held.
    Ledger::Get().RecordViolation(text);
}

// Clears the members in place, since the mutex being held is part of the same state. Something
// handed out before the reset and given back after it is reported as not found.
void ResetLedger()
{
    Ledger::State&              state = Ledger::Get().Internal();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.handles.clear();
    state.mappings.clear();
    state.sensorConnections = 0;
    state.entries.clear();
    state.violations.clear();
}

} // namespace detail
} // namespace host
