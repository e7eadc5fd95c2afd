// Comparing a step's outcome with its expectations, key by key, as JSON values.
#include "support/expectations.h"

#include <nlohmann/json.hpp>

namespace zslsim
{
namespace
{

using nlohmann::json;

/// Adds a Mismatch for `key` when the two JSON values differ.
void CompareKey(const char* key, const json& expected, const json& actual, std::vector<Mismatch>& mismatches)
{
    // The JSON values are compared, not their text, so a signed 5 equals an unsigned 5; dump()
    // runs only for a pair that differs.
    if (expected != actual)
    {
        mismatches.push_back(Mismatch{key, expected.dump(), actual.dump()});
    }
}

// Mapping an absent result to null lets CompareKey treat it like any other value: an expected 0
// against no result gives a mismatch of "0" and "null", not a match.
json ResultOf(const StepResult& step)
{
    return step.result.has_value() ? json(*step.result) : json(nullptr);
}

} // namespace

std::vector<Mismatch> CompareWithExpect(const StepResult& step, const Expect& expect)
{
    std::vector<Mismatch> mismatches;
    // Each key is tested for presence, not for content, so an expected 0 or empty list is still
    // compared. An Expect with no key set yields no mismatches.
    if (expect.result.has_value())
    {
        CompareKey("result", json(*expect.result), ResultOf(step), mismatches);
    }
    if (expect.zslFinalList.has_value())
    {
        // Lists match only with the same length and order: 7, 8 against 8, 7 is one mismatch that
        // shows both lists whole.
        CompareKey("zslFinalList", json(*expect.zslFinalList), json(step.zslFinalList), mismatches);
    }
    if (expect.selectedFrameNumber.has_value())
    {
        CompareKey("selectedFrameNumber", json(*expect.selectedFrameNumber), json(step.selectedFrameNumber),
                   mismatches);
    }
    if (expect.selectedSensorTimestamp.has_value())
    {
        CompareKey("selectedSensorTimestamp", json(*expect.selectedSensorTimestamp), json(step.selectedSensorTimestamp),
                   mismatches);
    }
    if (expect.sequenceIds.has_value())
    {
        CompareKey("sequenceIds", json(*expect.sequenceIds), json(step.sequenceIds), mismatches);
    }
    if (expect.status.has_value())
    {
        CompareKey("status", json(*expect.status), json(step.status), mismatches);
    }
    return mismatches;
}

} // namespace zslsim
