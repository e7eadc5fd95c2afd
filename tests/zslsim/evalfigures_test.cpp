// The selection-quality figures: blur ratios against the oracle (with a sharp oracle), the 10% band,
// the summary over captures and the summary's JSON and table forms.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "eval/figures.h"
#include "support/casename.h"

namespace
{
using zslsim::BlurRatio;
using zslsim::CaptureBlur;
using zslsim::EvalFigures;
using zslsim::FiguresJson;
using zslsim::NearOracle;
using zslsim::SummariseCaptures;
using zslsim::WriteFiguresTable;

// One row of the table below. BlurRatio and NearOracle are both checked against it, so the two
// have to agree on what a sharp oracle means.
struct RatioCase
{
    const char*           name;
    double                blurMrad;
    double                oracleMrad;
    std::optional<double> ratio; ///< none: unbounded
    bool                  near;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// RatioCase. Failures then show the case's name instead of its raw bytes.
void PrintTo(const RatioCase& ratioCase, std::ostream* pStream)
{
    *pStream << ratioCase.name;
}

class BlurRatioTest : public ::testing::TestWithParam<RatioCase>
{
};

TEST_P(BlurRatioTest, ComparesWithTheOracle)
{
    const RatioCase& rule = GetParam();

    const std::optional<double> ratio = BlurRatio(rule.blurMrad, rule.oracleMrad);

    // Once this passes, a ratio expected by the row is known to exist, so the dereference below
    // has a value. It also fails a ratio returned where none is expected.
    ASSERT_EQ(ratio.has_value(), rule.ratio.has_value());
    if (rule.ratio)
    {
        EXPECT_DOUBLE_EQ(*ratio, *rule.ratio);
    }
    // Checked for rows without a ratio as well: an unbounded one must not count as near.
    EXPECT_EQ(NearOracle(rule.blurMrad, rule.oracleMrad), rule.near);
}

// The rows sit on both sides of each limit. 11 / 10 = 1.1 is still near and 1.1001 is not, while
// 0.25 is near because the band has no lower end. Under the tolerance the quotient is not used:
// 2e-10 over 1e-10 would be 2, yet 1 is expected. Test names allow only letters, digits and
// underscores, hence CaseName for these sentences.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlurRatioTest,
    ::testing::Values(RatioCase{"the oracle frame itself", 2.0, 2.0, 1.0, true},
                      RatioCase{"half again as blurred", 3.0, 2.0, 1.5, false},
                      RatioCase{"exactly ten percent more", 11.0, 10.0, 1.1, true},
                      RatioCase{"just over ten percent more", 11.001, 10.0, 1.1001, false},
                      RatioCase{"sharper than the oracle (a frame the walk did not take)", 1.0, 4.0, 0.25, true},
                      RatioCase{"both without blur", 0.0, 0.0, 1.0, true},
                      RatioCase{"blur within the tolerance of a sharp oracle", 5e-10, 0.0, 1.0, true},
                      RatioCase{"oracle below the tolerance counts as sharp", 2e-10, 1e-10, 1.0, true},
                      RatioCase{"blur over a sharp oracle has no ratio", 0.5, 0.0, std::nullopt, false},
                      RatioCase{"just beyond the tolerance of a sharp oracle", 1e-8, 0.0, std::nullopt, false}),
    [](const ::testing::TestParamInfo<RatioCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

// The inputs are unsorted on purpose. An even count averages the middle two, (2 + 3) / 2 = 2.5,
// and an empty list gives no value rather than 0.
TEST(EvalFiguresTest, MedianTakesTheMiddleOfTheSortedValues)
{
    EXPECT_EQ(zslsim::Median({}), std::nullopt);
    EXPECT_EQ(zslsim::Median({3.0, 1.0, 2.0}), std::optional<double>(2.0));
    EXPECT_EQ(zslsim::Median({4.0, 1.0, 3.0, 2.0}), std::optional<double>(2.5));
}

/// The blank-separated words of the table line that starts with `name` and a blank; empty when none.
std::vector<std::string> RowOf(const std::string& table, const std::string& name)
{
    std::istringstream lines(table);
    std::string        line;
    while (std::getline(lines, line))
    {
        // With position 0, rfind is a plain prefix test. The added blank keeps a longer word that
        // merely begins with the name from matching, and the first matching line wins.
        if (line.rfind(name + " ", 0) == 0)
        {
            std::istringstream       words(line);
            std::vector<std::string> row;
            std::string              word;
            // Extraction skips runs of blanks, so column padding does not matter. The name itself
            // is word 0 and the figures start at 1.
            while (words >> word)
            {
                row.push_back(word);
            }
            return row;
        }
    }
    return {};
}

/// Four captures worked by hand: an ordinary one, one within 10% for the library, a sharp oracle that
/// only the library matches, and one where no frame was converged for the baseline.
std::vector<CaptureBlur> WorkedCaptures()
{
    // Each row gives the oracle's blur, then the library's, then the baseline's. The last is empty
    // where the baseline picked no frame.
    return {
        CaptureBlur{2.0, 2.0, 3.0},
        CaptureBlur{4.0, 4.2, 4.0},
        CaptureBlur{0.0, 0.0, 1.0},
        CaptureBlur{1.0, 2.0, std::nullopt},
    };
}

TEST(EvalFiguresTest, SummarisesEachRuleAgainstTheOracle)
{
    // The numbers after the list come back as captures, seed and failedRuns. The scored count
    // comes from the list, so it is 4 and not 5.
    const EvalFigures figures = SummariseCaptures(WorkedCaptures(), 5, 7, 1);

    EXPECT_EQ(figures.captures, 5u);
    EXPECT_EQ(figures.seed, 7u);
    EXPECT_EQ(figures.failedRuns, 1u);
    EXPECT_EQ(figures.scored, 4u);
    ASSERT_TRUE(figures.oracleMeanBlurMrad);
    EXPECT_DOUBLE_EQ(*figures.oracleMeanBlurMrad, (2.0 + 4.0 + 0.0 + 1.0) / 4);

    // Library: ratios 1, 1.05, 1 (both sharp), 2; within 10% in the first three.
    EXPECT_EQ(figures.library.picked, 4u);
    // Zero blur against the sharp oracle of the third capture is ratio 1, not an unbounded one.
    EXPECT_EQ(figures.library.unboundedRatios, 0u);
    ASSERT_TRUE(figures.library.meanBlurRatio && figures.library.withinTenPercent && figures.library.meanBlurMrad);
    EXPECT_DOUBLE_EQ(*figures.library.meanBlurRatio, (1.0 + 1.05 + 1.0 + 2.0) / 4);
    EXPECT_DOUBLE_EQ(*figures.library.withinTenPercent, 3.0 / 4);
    ASSERT_TRUE(figures.library.medianBlurRatio);
    EXPECT_DOUBLE_EQ(*figures.library.medianBlurRatio, (1.0 + 1.05) / 2); // of 1, 1, 1.05, 2
    EXPECT_DOUBLE_EQ(*figures.library.meanBlurMrad, (2.0 + 4.2 + 0.0 + 2.0) / 4);

    // Baseline: ratios 1.5 and 1; the sharp oracle leaves its blurred frame out of the mean; the capture
    // without a converged frame counts as not within 10% and adds no blur.
    EXPECT_EQ(figures.baseline.picked, 3u);
    EXPECT_EQ(figures.baseline.unboundedRatios, 1u);
    ASSERT_TRUE(figures.baseline.meanBlurRatio && figures.baseline.withinTenPercent && figures.baseline.meanBlurMrad);
    // The three figures divide by different counts: the mean ratio by the 2 bounded ratios (1.25),
    // the share by all 4 scored captures (0.25), the mean blur by the 3 picked frames (8 / 3). The
    // third capture's blur of 1 is therefore missing from the ratios but present in the blur.
    EXPECT_DOUBLE_EQ(*figures.baseline.meanBlurRatio, (1.5 + 1.0) / 2);
    EXPECT_DOUBLE_EQ(*figures.baseline.withinTenPercent, 1.0 / 4);
    ASSERT_TRUE(figures.baseline.medianBlurRatio);
    EXPECT_DOUBLE_EQ(*figures.baseline.medianBlurRatio, (1.0 + 1.5) / 2);
    EXPECT_DOUBLE_EQ(*figures.baseline.meanBlurMrad, (3.0 + 4.0 + 1.0) / 3);
}

TEST(EvalFiguresTest, JsonCarriesTheFigures)
{
    const EvalFigures figures = SummariseCaptures(WorkedCaptures(), 5, 7, 1);

    // Going through text checks what a reader of the output gets. With exceptions off, a parse
    // error yields a discarded value, which the next assertion catches.
    const nlohmann::json json = nlohmann::json::parse(FiguresJson(figures).dump(), nullptr, false);

    ASSERT_FALSE(json.is_discarded());
    // The fallback 0 differs from each count expected here, so a missing key fails too.
    EXPECT_EQ(json.value("captures", 0), 5);
    EXPECT_EQ(json.value("seed", 0), 7);
    EXPECT_EQ(json.value("failedRuns", 0), 1);
    EXPECT_EQ(json.value("scored", 0), 4);
    // The three objects must exist before the nested lookups, because operator[] on a const json
    // does not add a missing key.
    ASSERT_TRUE(json["library"].is_object() && json["baseline"].is_object() && json["oracle"].is_object());
    ASSERT_TRUE(json["library"]["meanBlurRatio"].is_number());
    EXPECT_DOUBLE_EQ(json["library"]["meanBlurRatio"].get<double>(), (1.0 + 1.05 + 1.0 + 2.0) / 4);
    ASSERT_TRUE(json["baseline"]["withinTenPercent"].is_number());
    EXPECT_DOUBLE_EQ(json["baseline"]["withinTenPercent"].get<double>(), 1.0 / 4);
    EXPECT_EQ(json["baseline"].value("unboundedRatios", 0), 1);
    ASSERT_TRUE(json["oracle"]["meanBlurMrad"].is_number());
    EXPECT_DOUBLE_EQ(json["oracle"]["meanBlurMrad"].get<double>(), 7.0 / 4);
}

TEST(EvalFiguresTest, NoScoredCaptureGivesNoFigures)
{
    // Three captures, all failed, so every mean would divide by zero. The figures must come out
    // absent instead.
    const EvalFigures figures = SummariseCaptures({}, 3, 1, 3);

    const nlohmann::json json = nlohmann::json::parse(FiguresJson(figures).dump(), nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    // Absent figures are written as null under their usual keys, neither left out nor set to 0.
    EXPECT_TRUE(json["library"]["meanBlurRatio"].is_null());
    EXPECT_TRUE(json["library"]["withinTenPercent"].is_null());
    EXPECT_TRUE(json["baseline"]["meanBlurMrad"].is_null());
    EXPECT_TRUE(json["oracle"]["meanBlurMrad"].is_null());
    EXPECT_EQ(json.value("failedRuns", 0), 3);

    std::ostringstream table;
    WriteFiguresTable(figures, table);
    // Four figures have no value and show a dash. The last column counts unbounded ratios, and a
    // count of none is a real 0.
    const std::vector<std::string> expected{"library", "-", "-", "-", "-", "0"};
    EXPECT_EQ(RowOf(table.str(), "library"), expected) << table.str();
}

TEST(EvalFiguresTest, TableShowsTheSharesAndStatesTheRules)
{
    std::ostringstream table;

    WriteFiguresTable(SummariseCaptures(WorkedCaptures(), 5, 7, 1), table);

    const std::string              text     = table.str();
    const std::vector<std::string> library  = RowOf(text, "library");
    const std::vector<std::string> baseline = RowOf(text, "baseline");
    // Guards the indexing below, since RowOf returns an empty row when the line is not found.
    ASSERT_EQ(library.size(), 6u) << text;
    ASSERT_EQ(baseline.size(), 6u) << text;
    // Word 3 is the share within ten percent, 3 of 4 for the library and 1 of 4 for the baseline,
    // printed with one decimal. Word 5 is the unbounded count. Adding or moving a column shifts
    // these indices.
    EXPECT_EQ(library[3], "75.0%");
    EXPECT_EQ(baseline[3], "25.0%");
    EXPECT_EQ(baseline[5], "1");
    // The table must also state the baseline's AEState rule and the sharpness tolerance, so
    // rewording those notes or changing the tolerance means updating these strings.
    EXPECT_NE(text.find("AEState is 2"), std::string::npos) << text;
    EXPECT_NE(text.find("1e-9"), std::string::npos) << text;
}

} // namespace
