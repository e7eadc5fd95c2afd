// A step's outcome against its expectations: each key compared as a JSON value, mismatches as JSON text.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/expectations.h"

namespace
{
using zslsim::CompareWithExpect;
using zslsim::Expect;
using zslsim::Mismatch;
using zslsim::StepResult;

// A row is two setters, each run on a freshly built object, so the one key under test is all that
// the expectation names. Setters rather than values, because the keys differ in type.
struct KeyCase
{
    std::string                      name;
    std::function<void(Expect&)>     expect;
    std::function<void(StepResult&)> outcome;
    // When true, the three strings below are not read and the rows leave them empty.
    bool                             holds;
    std::string                      key;      ///< of the mismatch, when it does not hold
    std::string                      expected; ///< JSON text
    std::string                      actual;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of KeyCase;
// without it a failure prints the parameter as raw bytes.
void PrintTo(const KeyCase& keyCase, std::ostream* out)
{
    *out << keyCase.name;
}

// A result that was not produced compares as null, whereas a list left untouched compares as [].
// The UINT64_MAX row holds the timestamp to full unsigned 64-bit text: going through a double or a
// signed type would not give 18446744073709551615.
const std::vector<KeyCase> kKeyCases = {
    {"result holds", [](Expect& e) { e.result = 0; }, [](StepResult& s) { s.result = 0; }, true, "", "", ""},
    {"result differs", [](Expect& e) { e.result = 0; }, [](StepResult& s) { s.result = 1; }, false, "result", "0", "1"},
    {"result not produced", [](Expect& e) { e.result = 1; }, [](StepResult&) {}, false, "result", "1", "null"},
    {"zslFinalList holds",
     [](Expect& e) {
         e.zslFinalList = std::vector<uint32_t>{7, 8};
     },
     [](StepResult& s) {
         s.zslFinalList = {7, 8};
     },
     true, "", "", ""},
    {"zslFinalList in another order",
     [](Expect& e) {
         e.zslFinalList = std::vector<uint32_t>{7, 8};
     },
     [](StepResult& s) {
         // The same two numbers swapped are a mismatch, since lists compare as JSON arrays,
         // element by element.
         s.zslFinalList = {8, 7};
     },
     false, "zslFinalList", "[7,8]", "[8,7]"},
    {"zslFinalList empty", [](Expect& e) { e.zslFinalList = std::vector<uint32_t>{7}; }, [](StepResult&) {}, false,
     "zslFinalList", "[7]", "[]"},
    {"selectedFrameNumber holds", [](Expect& e) { e.selectedFrameNumber = -1; },
     [](StepResult& s) { s.selectedFrameNumber = -1; }, true, "", "", ""},
    {"selectedFrameNumber differs", [](Expect& e) { e.selectedFrameNumber = 7; },
     [](StepResult& s) { s.selectedFrameNumber = -1; }, false, "selectedFrameNumber", "7", "-1"},
    {"selectedSensorTimestamp holds", [](Expect& e) { e.selectedSensorTimestamp = 1000000000u; },
     [](StepResult& s) { s.selectedSensorTimestamp = 1000000000u; }, true, "", "", ""},
    {"selectedSensorTimestamp differs", [](Expect& e) { e.selectedSensorTimestamp = UINT64_MAX; },
     [](StepResult& s) { s.selectedSensorTimestamp = 0; }, false, "selectedSensorTimestamp", "18446744073709551615",
     "0"},
    {"sequenceIds holds",
     [](Expect& e) {
         e.sequenceIds = std::vector<uint32_t>{3, 4};
     },
     [](StepResult& s) {
         s.sequenceIds = {3, 4};
     },
     true, "", "", ""},
    {"sequenceIds differs", [](Expect& e) { e.sequenceIds = std::vector<uint32_t>{3}; },
     [](StepResult& s) {
         // The expected [3] is a prefix of the outcome, which is still not enough to hold.
         s.sequenceIds = {3, 4};
     },
     false, "sequenceIds", "[3]", "[3,4]"},
    {"status holds", [](Expect& e) { e.status = 4; }, [](StepResult& s) { s.status = 4; }, true, "", "", ""},
    {"status differs", [](Expect& e) { e.status = 4; }, [](StepResult& s) { s.status = -1; }, false, "status", "4",
     "-1"},
};

class ExpectationKeyTest : public testing::TestWithParam<KeyCase>
{
};

TEST_P(ExpectationKeyTest, ComparesTheKey)
{
    Expect     expect;
    StepResult step;
    GetParam().expect(expect);
    GetParam().outcome(step);
    std::vector<Mismatch> mismatches = CompareWithExpect(step, expect);
    if (GetParam().holds)
    {
        EXPECT_TRUE(mismatches.empty());
        // Without this return a holding row would run into the size check below and fail on its
        // empty list.
        return;
    }
    // An assertion rather than an expectation: the lines below index element 0, which an empty
    // list does not have.
    ASSERT_EQ(1u, mismatches.size());
    EXPECT_EQ(GetParam().key, mismatches[0].key);
    EXPECT_EQ(GetParam().expected, mismatches[0].expected);
    EXPECT_EQ(GetParam().actual, mismatches[0].actual);
}

INSTANTIATE_TEST_SUITE_P(ExpectationKeys, ExpectationKeyTest, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& caseInfo)
                         {
                             std::string name = caseInfo.param.name;
                             for (char& character : name)
                             {
                                 // gtest accepts only letters, digits and underscores in a
                                 // parameter name, so "result holds" becomes "result_holds". Only
                                 // spaces are replaced; a row name with other punctuation would be
                                 // rejected, as would two rows with the same name.
                                 character = (character == ' ') ? '_' : character;
                             }
                             return name;
                         });

TEST(Expectation, KeysNotGivenAreNotCompared)
{
    StepResult step;
    step.result              = 1;
    step.zslFinalList        = {9};
    step.selectedFrameNumber = 9;
    step.status              = 3;
    // A default Expect names no key, so even a step with four fields filled has nothing to be
    // compared against.
    EXPECT_TRUE(CompareWithExpect(step, Expect()).empty());

    Expect onlyStatus;
    onlyStatus.status = 3;
    // Naming one key does not bring in the others: result 1 and the list [9] stay uncompared.
    EXPECT_TRUE(CompareWithExpect(step, onlyStatus).empty());
}

// The keys are set in the reverse of the order checked at the end, and a default StepResult
// differs from the expectation in all six. The result mismatches even against 0, because one that
// was not produced is null.
TEST(Expectation, MismatchesComeInKeyOrder)
{
    Expect expect;
    expect.status                    = 1;
    expect.sequenceIds               = std::vector<uint32_t>{1};
    expect.selectedSensorTimestamp   = 1u;
    expect.selectedFrameNumber       = 1;
    expect.zslFinalList              = std::vector<uint32_t>{1};
    expect.result                    = 0;
    std::vector<Mismatch> mismatches = CompareWithExpect(StepResult(), expect);

    std::vector<std::string> keys;
    for (const Mismatch& mismatch : mismatches)
    {
        keys.push_back(mismatch.key);
    }
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ((std::vector<std::string>{"result", "zslFinalList", "selectedFrameNumber", "selectedSensorTimestamp",
                                        "sequenceIds", "status"}),
              keys);
}

} // namespace
