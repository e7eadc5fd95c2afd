// The fault-injection harness: counting run, one run per failing call, the figures.
#include "faultharness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>

#include "hostplatform/control/hostsensor.h"
#include "hostplatform/control/ledger.h"
#include "vev/ovextensionmodule.h"

namespace faultinjection
{
namespace
{

/// Failures listed in full before the rest are only counted.
const size_t kFailuresShown = 20;

/// Closes every sensor connection still open, as the test's own (uncounted) calls.
void CloseOpenSensorConnections()
{
    // Lives until the function returns, so the lookup of the operations and every unregistration
    // below stay out of the count.
    host::UncountedScope uncounted;
    ChiNCSOps            ops = {};
    // The table starts zeroed; if no unregister function is filled in, the loop skips the call
    // instead of jumping through a null pointer.
    OvVev::ChiFramework::OvExtensionModule::GetInstance()->GetNcsOps(&ops);
    for (VOID* pConnection : host::OpenSensorConnections())
    {
        if (ops.pfnUnregister != nullptr)
        {
            ops.pfnUnregister(pConnection);
        }
    }
}

std::string SiteNames(const std::set<host::CallSite>& sites)
{
    std::string names;
    for (host::CallSite site : sites)
    {
        names += (names.empty() ? "" : ", ") + std::string(host::NameOfCallSite(site));
    }
    return names;
}

/// One run of `road` with `failAt`; a description of what did not hold, or "".
std::string RunOnce(const Road& road, UINT64 failAt, RoadProbe& probe)
{
    std::string problem = road(probe);
    if (!probe.Ended())
    {
        // A road that returns early may have left counting armed, which would carry over into the
        // next run.
        host::DisarmCallCounting();
        return "the road never ended its counted part";
    }
    std::string what;
    if (!problem.empty())
    {
        what += "outcome: " + problem + "; ";
    }
    if (!probe.LedgerReport().empty())
    {
        what += "ledger: " + probe.LedgerReport() + "; ";
    }
    // A faulted run can take another path and make fewer calls than the counting run. With failAt
    // 40 and only 38 calls made, nothing was injected, so the run must not pass as held.
    if (failAt > 0 && !probe.Happened())
    {
        what += "the chosen call was never reached (" + std::to_string(probe.Counted()) + " calls counted); ";
    }
    return what;
}

} // namespace

void RoadProbe::Begin()
{
    m_begun = true;
    if (m_failAt == 0)
    {
        host::ArmCallCounting();
    }
    else
    {
        host::FailCountedCall(m_failAt);
    }
}

void RoadProbe::End()
{
    // Without Begin, m_ended stays false and RunOnce reports the road. A second End changes
    // nothing, so the first reading stands.
    if (!m_begun || m_ended)
    {
        return;
    }
    // Counting stops before anything is read, so the harness's own calls below cannot alter the
    // figures.
    host::DisarmCallCounting();
    m_ended    = true;
    m_counted  = host::CountedCalls();
    // Sites are kept in call order from index 0 while calls are numbered from 1, so call 3 is
    // found at m_sites[2].
    m_sites    = host::CountedCallSites();
    m_happened = host::InjectedFailureHappened();
    // The device refused the unregistration: the connection is open on its side, which no client can
    // change. What the library must not do is lose track of connections it could close, so only this
    // case is forgiven.
    if (m_happened && m_failAt <= m_sites.size() && m_sites[m_failAt - 1] == host::CallSite::SensorUnregister)
    {
        CloseOpenSensorConnections();
    }
    // Read last, after any forgiven connection has been closed; otherwise a refused unregistration
    // would be reported as a leak.
    m_ledger = host::Ledger::Get().Report();
}

RoadFigures RunEveryFailure(const std::string& name, const Road& road)
{
    RoadFigures figures;
    auto        start = std::chrono::steady_clock::now();
    for (int warmUp = 0; warmUp < 2; ++warmUp)
    {
        RoadProbe   probe(0);
        std::string problem = RunOnce(road, 0, probe);
        if (!problem.empty())
        {
            // A road that fails without any injection gives no baseline, so no faults are tried.
            // Held stays 0, and ExpectAllHeld fails on the figures whichever of the two runs went
            // wrong.
            figures.failures.push_back("unfaulted run: " + problem);
            return figures;
        }
        if (warmUp == 1 && probe.Counted() != figures.calls)
        {
            std::cout << "[ road     ] " << name << ": the second unfaulted run counted " << probe.Counted()
                      << " calls, the first " << figures.calls << "\n";
        }
        // The second run overwrites the first, so its count sets the range of k. If the runs count
        // 120 and 118 calls, 118 failures are injected; the difference is printed but is not a
        // failure.
        figures.calls = probe.Counted();
        figures.sites = std::set<host::CallSite>(probe.Sites().begin(), probe.Sites().end());
    }
    size_t failed = 0;
    // Starts at 1 because 0 tells the probe only to count. Each run gets a new probe, since a
    // probe can be ended only once.
    for (UINT64 k = 1; k <= figures.calls; ++k)
    {
        RoadProbe   probe(k);
        std::string problem = RunOnce(road, k, probe);
        if (problem.empty())
        {
            figures.held++;
            continue;
        }
        failed++;
        if (figures.failures.size() < kFailuresShown)
        {
            std::ostringstream line;
            // The site is looked up only if this run got as far as call k, because its list may be
            // shorter than that of the counting run.
            line << "call " << k << " ("
                 << (k <= probe.Sites().size() ? host::NameOfCallSite(probe.Sites()[k - 1]) : "not reached")
                 << "): " << problem;
            figures.failures.push_back(line.str());
        }
    }
    if (failed > figures.failures.size())
    {
        // With 25 failed runs, 20 are listed and this adds "5 more runs did not hold" as the last
        // line.
        figures.failures.push_back(std::to_string(failed - figures.failures.size()) + " more runs did not hold");
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "[ road     ] " << name << ": " << figures.calls << " counted calls, " << figures.sites.size()
              << " distinct call sites (" << SiteNames(figures.sites) << "); " << figures.calls
              << " failures injected, " << figures.held << " held; " << seconds << " s\n";
    return figures;
}

void ExpectAllHeld(const RoadFigures& figures)
{
    // A road that counted nothing would have 0 held of 0 calls and pass the equality below, so it
    // is caught here.
    EXPECT_GT(figures.calls, 0u) << "the road made no counted platform call";
    EXPECT_EQ(figures.held, figures.calls);
    for (const std::string& failure : figures.failures)
    {
        ADD_FAILURE() << failure;
    }
}

} // namespace faultinjection
