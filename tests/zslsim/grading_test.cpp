// The pixel-graded figures: Wilson intervals, the margin between two rules, the per-condition grades
// (a missed pick counts as ratio 0), and the JSON, CSV and SVG forms.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "report/grading.h"

namespace
{
using zslsim::CaptureGrade;
using zslsim::ConditionGrade;
using zslsim::GradedRule;
using zslsim::Share;

// The name is used unchanged as the gtest parameter name, so it may hold only letters, digits and
// underscores, and has to be unique in the table.
struct WilsonCase
{
    const char* name;
    size_t      hits;
    size_t      trials;
    double      low;
    double      high;
};

/// ctest and gtest show the case by its name rather than as raw bytes.
void PrintTo(const WilsonCase& testCase, std::ostream* pOut)
{
    *pOut << testCase.name;
}

class Wilson : public testing::TestWithParam<WilsonCase>
{
};

TEST_P(Wilson, IntervalMatchesTheScoreFormula)
{
    const Share share = zslsim::WilsonShare(GetParam().hits, GetParam().trials);
    // The value is the plain ratio, not the centre of the interval. With no trials it is defined
    // as 0, which also keeps the expected side from becoming 0/0.
    EXPECT_NEAR(share.value, GetParam().trials == 0 ? 0.0 : double(GetParam().hits) / double(GetParam().trials), 1e-12);
    // The bounds in the table have five decimals, hence the tolerance. For 0 of 10 with z = 1.96
    // the upper bound is z² / (n + z²) = 3.8415 / 13.8415 = 0.27753; 10 of 10 mirrors it with 1 -
    // 0.27753 = 0.72247.
    EXPECT_NEAR(share.low, GetParam().low, 5e-5);
    EXPECT_NEAR(share.high, GetParam().high, 5e-5);
    // Equality is allowed because a bound meets the value at the extremes: low is 0 for no hits
    // and high is 1 for all hits. Rounding must not push either bound past the value.
    EXPECT_LE(share.low, share.value);
    EXPECT_GE(share.high, share.value);
}

INSTANTIATE_TEST_SUITE_P(Shares, Wilson,
                         testing::Values(WilsonCase{"NinetyFiveOfHundred", 95, 100, 0.88826, 0.97846},
                                         WilsonCase{"NoneOfTen", 0, 10, 0.0, 0.27753},
                                         WilsonCase{"AllOfTen", 10, 10, 0.72247, 1.0},
                                         WilsonCase{"NoTrial", 0, 0, 0.0, 0.0}),
                         [](const testing::TestParamInfo<WilsonCase>& caseInfo) { return caseInfo.param.name; });

TEST(ShareDifference, IsSignedAndCoversZeroOnlyForCloseShares)
{
    // Equal shares still carry the uncertainty of 100 trials each, so the interval reaches to both
    // sides of zero.
    const Share equal = zslsim::ShareDifference(zslsim::WilsonShare(50, 100), zslsim::WilsonShare(50, 100));
    EXPECT_DOUBLE_EQ(equal.value, 0.0);
    EXPECT_LT(equal.low, 0.0);
    EXPECT_GT(equal.high, 0.0);
    // 0.98 - 0.40 = 0.58, with an interval that stays clear of zero: these two shares do differ.
    const Share apart = zslsim::ShareDifference(zslsim::WilsonShare(98, 100), zslsim::WilsonShare(40, 100));
    EXPECT_NEAR(apart.value, 0.58, 1e-12);
    EXPECT_GT(apart.low, 0.4);
    EXPECT_LT(apart.high, 0.7);
    const Share reversed = zslsim::ShareDifference(zslsim::WilsonShare(40, 100), zslsim::WilsonShare(98, 100));
    EXPECT_NEAR(reversed.value, -0.58, 1e-12);
    // Swapping the arguments mirrors the interval, so the new low end is the old high end with its
    // sign turned.
    EXPECT_NEAR(reversed.low, -apart.high, 1e-12);
}

// An empty optional means that the rule made no pick. The sequence numbers start at 10, 20, 30 and
// 40 for best, library, newest and random, so a value in the wrong column shows at once. They are
// filled in even for a rule without a pick.
CaptureGrade Capture(const std::string& condition, uint32_t index, double best, std::optional<double> library,
                     std::optional<double> newest, std::optional<double> random)
{
    CaptureGrade capture;
    capture.condition = condition;
    capture.capture   = index;
    capture.seed      = 7;
    capture.best      = best;
    capture.bestSeq   = 10 + index;
    capture.pick      = {library, newest, random};
    capture.pickSeq   = {20 + index, 30 + index, 40 + index};
    return capture;
}

// "walking" sits between the captures of "tremor 4 Hz", so grouping has to go by name and not by
// neighbours. Pick over best gives the ratios: 0.855 / 0.9 = 0.95 for the library in the second
// tremor capture, and 0.49 / 0.5 = 0.98 in the walking one.
std::vector<CaptureGrade> TwoConditions()
{
    return {Capture("tremor 4 Hz", 0, 0.8, 0.8, 0.4, 0.6), Capture("walking", 0, 0.5, 0.49, std::nullopt, 0.5),
            Capture("tremor 4 Hz", 1, 0.9, 0.855, 0.9, 0.45), Capture("tremor 4 Hz", 2, 1.0, 0.9, 0.5, 1.0)};
}

TEST(GradeConditions, CountsPicksWithinFivePercentAndMeansTheRatios)
{
    const std::vector<ConditionGrade> conditions = zslsim::GradeConditions(TwoConditions());
    ASSERT_EQ(conditions.size(), 2u);
    EXPECT_EQ(conditions[0].name, "tremor 4 Hz") << "in the order conditions first appear";
    EXPECT_EQ(conditions[0].captures, 3u);
    // library: 1.0, 0.95 (exactly the share), 0.9 -> 2 of 3
    EXPECT_NEAR(conditions[0].Rule(GradedRule::Library).within5.value, 2.0 / 3.0, 1e-12);
    // The mean is taken over the ratios themselves, (1.0 + 0.95 + 0.9) / 3 = 0.95, and so also
    // counts the pick that missed the 5 % limit.
    EXPECT_NEAR(conditions[0].Rule(GradedRule::Library).meanRatio, (1.0 + 0.95 + 0.9) / 3.0, 1e-12);
    // newest: 0.5, 1.0, 0.5
    EXPECT_NEAR(conditions[0].Rule(GradedRule::Newest).within5.value, 1.0 / 3.0, 1e-12);
    // Library 2/3 less newest 1/3.
    EXPECT_NEAR(conditions[0].libraryOverNewest.value, 1.0 / 3.0, 1e-12);
    // A rule without a pick misses, with ratio 0.
    EXPECT_EQ(conditions[1].Rule(GradedRule::Newest).within5.value, 0.0);
    // The missed pick keeps its place as a 0.0 entry; dropping it would raise the rule's mean and
    // shrink its number of trials.
    EXPECT_EQ(conditions[1].Rule(GradedRule::Newest).ratios, std::vector<double>{0.0});
    EXPECT_NEAR(conditions[1].Rule(GradedRule::Library).ratios[0], 0.98, 1e-12);
}

TEST(GradesJson, HasTheShapeToolsRead)
{
    const nlohmann::ordered_json json = zslsim::GradesJson(zslsim::GradeConditions(TwoConditions()));
    ASSERT_EQ(json.size(), 1u);
    ASSERT_EQ(json["conditions"].size(), 2u);
    // Index 1 is "walking", as conditions keep the order of first appearance.
    const auto& condition = json["conditions"][1];
    EXPECT_EQ(condition["name"], "walking");
    EXPECT_EQ(condition["captures"], 1);
    std::vector<std::string> rules;
    // ordered_json iterates in insertion order, so the comparisons below check the order of the
    // keys as well as their presence.
    for (const auto& item : condition["rules"].items())
    {
        rules.push_back(item.key());
        std::vector<std::string> keys;
        for (const auto& figure : item.value().items())
        {
            keys.push_back(figure.key());
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"within5", "within5Low", "within5High", "meanRatio"}));
    }
    EXPECT_EQ(rules, (std::vector<std::string>{"library", "newest", "random"}));
    // One capture whose random pick equals the best, 0.5 of 0.5, is a share of 1 out of 1.
    EXPECT_EQ(condition["rules"]["random"]["within5"], 1.0);
}

TEST(GradesCsv, OneRowPerCaptureWithAnEmptyCellForAMissedPick)
{
    std::ostringstream out;
    zslsim::WriteGradesCsv(TwoConditions(), out);
    std::istringstream       lines(out.str());
    std::vector<std::string> rows;
    // getline drops the line ends, and a final newline adds no empty row, so five rows are the
    // header and four captures.
    for (std::string line; std::getline(lines, line);)
    {
        rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "condition,capture,seed,bestSeq,best,librarySeq,library,libraryRatio,newestSeq,newest,"
                       "newestRatio,randomSeq,random,randomRatio");
    // Rows follow the input order and are not grouped by condition, so the walking capture is
    // second. Its newest pick leaves both the sequence number and the value empty, although the
    // capture carries 30 there, while the ratio is written as 0.
    EXPECT_EQ(rows[2], "\"walking\",0,7,10,0.500000,20,0.490000,0.980000,,,0.000000,40,0.500000,1.000000");
}

TEST(GradesSvg, DrawsEveryConditionItCanAndStaysWithinTheSizeLimit)
{
    std::ostringstream small;
    zslsim::WriteGradesSvg(zslsim::GradeConditions(TwoConditions()), small);
    EXPECT_NE(small.str().find("tremor 4 Hz (3)"), std::string::npos);
    EXPECT_NE(small.str().find("walking (1)"), std::string::npos);
    EXPECT_NE(small.str().find("stroke-dasharray"), std::string::npos) << "the 5 % line";

    // 3000 conditions under a limit of 32767 leave less than 11 units of height for each, which
    // forces the drawing to leave some out and say so.
    std::vector<CaptureGrade> many;
    for (uint32_t index = 0; index < 3000; ++index)
    {
        many.push_back(Capture("condition " + std::to_string(index), 0, 1.0, 1.0, 0.5, 0.7));
    }
    std::ostringstream large;
    zslsim::WriteGradesSvg(zslsim::GradeConditions(many), large);
    const std::string text   = large.str();
    const size_t      height = text.find("height=\"");
    ASSERT_NE(height, std::string::npos);
    // The offset 8 skips the characters of height=" itself, and stod stops at the closing quote.
    EXPECT_LE(std::stod(text.substr(height + 8)), 32767.0);
    EXPECT_NE(text.find("more conditions not drawn"), std::string::npos);
}

} // namespace
