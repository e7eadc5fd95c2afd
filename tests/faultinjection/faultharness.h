// The fault-injection harness: a client road run once to count its platform calls, then once per
// counted call with that call failing, each run checked for a clean ledger and a consistent outcome.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hostplatform/control/hostinjection.h"

namespace faultinjection
{

/// The road's view of one run: where the library's part begins and ends. Not thread safe: the road
/// calls Begin and End on its own thread, once each.
class RoadProbe
{
public:
    /// `failAt` 0 only counts; k >= 1 fails the k-th counted call.
    explicit RoadProbe(UINT64 failAt) : m_failAt(failAt) {}

    /// Counting (and failing) starts: the first call of the client's road comes next.
    void Begin();

    /// Counting stops after the road's release steps. An unregistration the device refused leaves its
    /// connection open, as on a device; this closes it (uncounted) so that the ledgers show what the
    /// library left behind. Then the ledgers are read.
    void End();

    UINT64                             FailAt() const { return m_failAt; }
    bool                               Ended() const { return m_ended; }
    UINT64                             Counted() const { return m_counted; }
    const std::vector<host::CallSite>& Sites() const { return m_sites; }
    bool                               Happened() const { return m_happened; }
    const std::string&                 LedgerReport() const { return m_ledger; }

private:
    UINT64                      m_failAt;
    bool                        m_begun    = false;
    bool                        m_ended    = false;
    UINT64                      m_counted  = 0;
    bool                        m_happened = false;
    std::vector<host::CallSite> m_sites;
    std::string                 m_ledger;
};

/// A client's whole road with its release steps. Calls probe.Begin() before the first library call it
/// wants counted and probe.End() after its release steps; answers "" when the outcome was a documented
/// failure answer or a success with consistent outputs, otherwise what was inconsistent.
typedef std::function<std::string(RoadProbe& probe)> Road;

struct RoadFigures
{
    UINT64                   calls = 0; ///< counted calls of the unfaulted road
    std::set<host::CallSite> sites;     ///< distinct sites among them
    UINT64                   held = 0;  ///< runs with one failing call that held
    std::vector<std::string> failures;  ///< one line per run that did not hold
};

/// Runs `road` unfaulted (twice: the first run may create process-wide objects once), then once for
/// every counted call k with call k failing. Prints the figures under `name`.
RoadFigures RunEveryFailure(const std::string& name, const Road& road);

/// Gtest checks of the figures: every run held, and at least one call was counted.
void ExpectAllHeld(const RoadFigures& figures);

} // namespace faultinjection
