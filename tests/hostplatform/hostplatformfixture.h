// Fixture of the host platform's own tests: a reset platform at both ends, a clean ledger at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostplatform/control/ledger.h"

namespace test
{

class HostPlatformTest : public ::testing::Test
{
protected:
    void SetUp() override { host::ResetPlatform(); }

    void TearDown() override
    {
        std::string report = host::Ledger::Get().Report();
        EXPECT_TRUE(report.empty()) << "ledger not clean at the end of the test:\n" << report;
        host::ResetPlatform();
    }

    /// Asserts that the violations recorded so far are exactly one per fragment, in order, each
    /// containing its fragment; then resets the platform so the test can go on clean.
    static void ExpectViolationsAndReset(const std::vector<std::string>& fragments)
    {
        std::vector<std::string> violations = host::Ledger::Get().Violations();
        EXPECT_EQ(violations.size(), fragments.size()) << host::Ledger::Get().Report();
        for (size_t index = 0; index < fragments.size() && index < violations.size(); ++index)
        {
            EXPECT_NE(violations[index].find(fragments[index]), std::string::npos)
                << "violation " << index << " is \"" << violations[index] << "\", expected it to name \""
                << fragments[index] << "\"";
        }
        host::ResetPlatform();
    }

    static std::vector<std::string> Violations() { return host::Ledger::Get().Violations(); }
};

} // namespace test
