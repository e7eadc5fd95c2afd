// The pixel-graded selection figures: Wilson intervals per condition and rule, the library's margin
// over the newest rule, and the figures as JSON, CSV, a table and box plots.
#include "report/grading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "report/svgwriter.h"

namespace zslsim
{
namespace
{

// Count is no rule itself; it bounds the loops that index the per-rule arrays.
constexpr size_t kRuleCount = static_cast<size_t>(GradedRule::Count);
// The standard normal quantile that leaves 2.5% in each tail, for two-sided 95% intervals.
constexpr double kZ95       = 1.959963984540054;

GradedRule RuleAt(size_t index)
{
    return static_cast<GradedRule>(index);
}

std::string Fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

std::string Percent(double share)
{
    return Fixed(100.0 * share, 1) + "%";
}

// Every capture adds one ratio, a missing pick included as 0, so the share and the mean have the
// same denominator. With a threshold of 0.95, ratios of 1.0, 0.96 and 0 give 2 hits of 3 and a
// mean of about 0.653.
RuleGrade GradeRule(const std::vector<const CaptureGrade*>& captures, GradedRule rule)
{
    RuleGrade grade;
    size_t    hits = 0;
    double    sum  = 0.0;
    for (const CaptureGrade* pCapture : captures)
    {
        const double ratio = pCapture->Ratio(rule);
        grade.ratios.push_back(ratio);
        sum += ratio;
        hits += (ratio >= kWithinShare) ? 1 : 0;
    }
    grade.within5   = WilsonShare(hits, captures.size());
    grade.meanRatio = captures.empty() ? 0.0 : sum / static_cast<double>(captures.size());
    return grade;
}

/// The value at `share` of the sorted `values` (linear between neighbours); `values` not empty.
double Quantile(const std::vector<double>& values, double share)
{
    // The place counts gaps between values, not values: for 0, 0.4, 0.8, 1.0 a share of 0.25 falls
    // at 0.75 and gives 0.3.
    const double place = share * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(place));
    // At share 1 there is no upper neighbour, so the last value stands in for it.
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (place - static_cast<double>(below));
}

} // namespace

// These names are also the JSON keys and the CSV column prefixes, so changing one changes the
// output formats.
const char* NameOfGradedRule(GradedRule rule)
{
    switch (rule)
    {
    case GradedRule::Library:
        return "library";
    case GradedRule::Newest:
        return "newest";
    case GradedRule::Random:
        return "random";
    case GradedRule::Count:
        break;
    }
    return "?";
}

double CaptureGrade::Ratio(GradedRule rule) const
{
    const std::optional<double>& value = pick[static_cast<size_t>(rule)];
    // No pick and no usable best both give 0, which also keeps the division away from zero.
    // Otherwise a pick of 0.48 against a best of 0.60 gives 0.8.
    if (!value.has_value() || best <= 0.0)
    {
        return 0.0;
    }
    return *value / best;
}

// The Wilson score interval pulls its centre towards one half and so keeps a width even at 0 or
// all hits. For 9 hits of 10 the centre is about 0.789 and the spread 0.193, giving [0.596, 0.982]
// around a share of 0.9; 0 of 10 gives [0, 0.278].
Share WilsonShare(size_t hits, size_t trials)
{
    Share share;
    // Without trials there is no share to divide out; the default Share is returned.
    if (trials == 0)
    {
        return share;
    }
    const double n      = static_cast<double>(trials);
    const double p      = static_cast<double>(hits) / n;
    const double z2     = kZ95 * kZ95;
    const double centre = (p + z2 / (2.0 * n)) / (1.0 + z2 / n);
    const double spread = kZ95 * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / (1.0 + z2 / n);
    share.value         = p;
    // Rounding must not put the interval beside its own share at 0 or 1.
    share.low  = std::min(p, std::max(0.0, centre - spread));
    share.high = std::max(p, std::min(1.0, centre + spread));
    return share;
}

Share ShareDifference(const Share& first, const Share& second)
{
    Share difference;
    difference.value     = first.value - second.value;
    const double lowGap  = std::sqrt((first.value - first.low) * (first.value - first.low) +
                                     (second.high - second.value) * (second.high - second.value));
    const double highGap = std::sqrt((first.high - first.value) * (first.high - first.value) +
                                     (second.value - second.low) * (second.value - second.low));
    difference.low       = difference.value - lowGap;
    difference.high      = difference.value + highGap;
    return difference;
}

std::vector<ConditionGrade> GradeConditions(const std::vector<CaptureGrade>& captures)
{
    // The map sorts by name, so `order` keeps the sequence of first appearance: captures of B, A,
    // B come out as B with 2 and A with 1. The map holds pointers into `captures`, which stays
    // unchanged while they are in use.
    std::vector<std::string>                                order;
    std::map<std::string, std::vector<const CaptureGrade*>> byCondition;
    for (const CaptureGrade& capture : captures)
    {
        // Must be tested before the operator[] below, which inserts the name.
        if (byCondition.find(capture.condition) == byCondition.end())
        {
            order.push_back(capture.condition);
        }
        byCondition[capture.condition].push_back(&capture);
    }
    std::vector<ConditionGrade> conditions;
    for (const std::string& name : order)
    {
        ConditionGrade condition;
        condition.name     = name;
        condition.captures = byCondition[name].size();
        for (size_t rule = 0; rule < kRuleCount; ++rule)
        {
            condition.rules[rule] = GradeRule(byCondition[name], RuleAt(rule));
        }
        // Needs the loop above to have filled both rules' shares.
        condition.libraryOverNewest =
            ShareDifference(condition.Rule(GradedRule::Library).within5, condition.Rule(GradedRule::Newest).within5);
        conditions.push_back(std::move(condition));
    }
    return conditions;
}

nlohmann::ordered_json GradesJson(const std::vector<ConditionGrade>& conditions)
{
    // Made an array explicitly so that no conditions are written as [] and not as null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ConditionGrade& condition : conditions)
    {
        nlohmann::ordered_json rules;
        for (size_t rule = 0; rule < kRuleCount; ++rule)
        {
            const RuleGrade& grade                = condition.rules[rule];
            // nlohmann::json reads a braced list of pairs that start with a string as an object,
            // and the ordered type writes the keys in this sequence.
            rules[NameOfGradedRule(RuleAt(rule))] = {{"within5", grade.within5.value},
                                                     {"within5Low", grade.within5.low},
                                                     {"within5High", grade.within5.high},
                                                     {"meanRatio", grade.meanRatio}};
        }
        list.push_back({{"name", condition.name}, {"captures", condition.captures}, {"rules", std::move(rules)}});
    }
    return {{"conditions", std::move(list)}};
}

void WriteGradesCsv(const std::vector<CaptureGrade>& captures, std::ostream& out)
{
    // The header and the rows are built separately and must agree: five fixed columns, then three
    // for each rule in index order.
    out << "condition,capture,seed,bestSeq,best";
    for (size_t rule = 0; rule < kRuleCount; ++rule)
    {
        const std::string name = NameOfGradedRule(RuleAt(rule));
        out << "," << name << "Seq," << name << "," << name << "Ratio";
    }
    out << "\n";
    for (const CaptureGrade& capture : captures)
    {
        // The quotes keep a comma in a condition's name from splitting the field.
        out << '"' << capture.condition << "\"," << capture.capture << "," << capture.seed << "," << capture.bestSeq
            << "," << Fixed(capture.best, 6);
        for (size_t rule = 0; rule < kRuleCount; ++rule)
        {
            // A rule without a pick leaves its sequence and sharpness empty but still writes the
            // ratio 0.000000, so the columns stay aligned and the miss stays visible.
            const bool picked = capture.pick[rule].has_value();
            out << "," << (picked ? std::to_string(capture.pickSeq[rule]) : std::string()) << ","
                << (picked ? Fixed(*capture.pick[rule], 6) : std::string()) << ","
                << Fixed(capture.Ratio(RuleAt(rule)), 6);
        }
        out << "\n";
    }
}

void WriteGradesTable(const std::vector<ConditionGrade>& conditions, std::ostream& out)
{
    for (const ConditionGrade& condition : conditions)
    {
        out << condition.name << " (" << condition.captures << " captures)\n";
        for (size_t rule = 0; rule < kRuleCount; ++rule)
        {
            const RuleGrade& grade = condition.rules[rule];
            char             line[160];
            // The std::string temporaries behind the c_str() calls live until the end of this
            // statement, long enough for snprintf. The doubled percent sign prints as one.
            std::snprintf(line, sizeof(line), "  %-8s within 5%% of the best: %6s [%s, %s]   mean pick/best %.3f\n",
                          NameOfGradedRule(RuleAt(rule)), Percent(grade.within5.value).c_str(),
                          Percent(grade.within5.low).c_str(), Percent(grade.within5.high).c_str(), grade.meanRatio);
            out << line;
        }
        // A difference of two percentages, hence points and no percent sign; it may be negative.
        const Share& margin = condition.libraryOverNewest;
        out << "  library over newest: " << Fixed(100.0 * margin.value, 1) << " points ["
            << Fixed(100.0 * margin.low, 1) << ", " << Fixed(100.0 * margin.high, 1) << "]\n";
    }
    out << "within 5%: the pick's sharpness is at least 0.95 of the sharpest eligible frame's; [low, high] is the\n"
           "95% Wilson interval; a rule that picks no frame counts as a miss with ratio 0\n";
}

void WriteGradesSvg(const std::vector<ConditionGrade>& conditions, std::ostream& out)
{
    const double kLeft = 220.0, kRight = 880.0, kTop = 60.0, kBoxHeight = 14.0, kRowGap = 6.0;
    const double kConditionGap = 18.0;
    const double kMostHeight   = 32767.0;
    // A condition's block is its rule rows plus a gap: three rules would take 3 × 20 + 18 = 78
    // units.
    const double perCondition  = kRuleCount * (kBoxHeight + kRowGap) + kConditionGap;
    // The 60s are the space above and below the blocks. At 78 units a block, 32647 / 78 rounds
    // down to 418 conditions and a height of 32724. At least one is allowed, so the cast never
    // sees a negative number.
    const size_t fits   = static_cast<size_t>(std::max(1.0, std::floor((kMostHeight - kTop - 60.0) / perCondition)));
    const size_t drawn  = std::min(conditions.size(), fits);
    const double height = kTop + static_cast<double>(drawn) * perCondition + 60.0;
    // Maps a ratio to the plot's width, 0.5 to x = 550; the clamp keeps ratios outside [0, 1] on
    // the plot's edge.
    auto         xOf    = [&](double ratio) { return kLeft + (kRight - kLeft) * std::clamp(ratio, 0.0, 1.0); };

    SvgWriter svg(out);
    svg.Begin(920.0, height, "pick sharpness / best eligible sharpness", "sans-serif");
    svg.Text(20.0, 24.0, "Sharpness of each rule's pick / the sharpest eligible frame's, per condition",
             " font-size=\"15\" font-weight=\"bold\"");
    std::string note = "box: quartiles, line: median, whiskers: extremes; dashed: within 5%";
    if (drawn < conditions.size())
    {
        note += "; " + std::to_string(conditions.size() - drawn) + " more conditions not drawn";
    }
    svg.Text(20.0, 44.0, note, " font-size=\"12\" fill=\"#555\"");
    // The bound lies slightly above 1 so that rounding in the sum cannot drop the last grid line.
    // SVG paints in document order, so the grid and the dashed threshold, written first, lie
    // beneath the boxes.
    for (double tick = 0.0; tick <= 1.0001; tick += 0.25)
    {
        svg.Line(xOf(tick), kTop - 6.0, xOf(tick), height - 50.0, " stroke=\"#ddd\"");
        svg.Text(xOf(tick), height - 34.0, Fixed(tick, 2), " font-size=\"11\" text-anchor=\"middle\"");
    }
    svg.Line(xOf(kWithinShare), kTop - 6.0, xOf(kWithinShare), height - 50.0,
             " stroke=\"#c33\" stroke-dasharray=\"4 3\"");
    double y = kTop;
    for (size_t index = 0; index < drawn; ++index)
    {
        const ConditionGrade& condition = conditions[index];
        svg.Text(20.0, y + 10.0, condition.name + " (" + std::to_string(condition.captures) + ")",
                 " font-size=\"12\" font-weight=\"bold\"");
        for (size_t rule = 0; rule < kRuleCount; ++rule)
        {
            const RuleGrade&    grade  = condition.rules[rule];
            // A sorted copy, since Quantile and the whiskers need ascending values while the grade
            // keeps them in capture order.
            std::vector<double> sorted = grade.ratios;
            std::sort(sorted.begin(), sorted.end());
            const double top = y + 16.0 + static_cast<double>(rule) * (kBoxHeight + kRowGap);
            svg.Text(kLeft - 8.0, top + 11.0, NameOfGradedRule(RuleAt(rule)), " font-size=\"11\" text-anchor=\"end\"");
            // The row's label stays; the other rows do not shift, because `top` comes from the
            // rule's index.
            if (sorted.empty())
            {
                continue;
            }
            const double      q1 = Quantile(sorted, 0.25), median = Quantile(sorted, 0.5), q3 = Quantile(sorted, 0.75);
            const std::string title = std::string(NameOfGradedRule(RuleAt(rule))) + " in " + condition.name +
                                      ": within 5% " + Percent(grade.within5.value) + ", median " + Fixed(median, 3) +
                                      ", min " + Fixed(sorted.front(), 3);
            // The whisker goes first and the box covers its middle; the median is drawn last to
            // stay visible on the fill.
            svg.Line(xOf(sorted.front()), top + kBoxHeight / 2, xOf(sorted.back()), top + kBoxHeight / 2,
                     " stroke=\"#333\"");
            // When the quartiles coincide the box would have no width, so it gets at least 1 unit.
            svg.Rect(xOf(q1), top, std::max(1.0, xOf(q3) - xOf(q1)), kBoxHeight, " fill=\"#9bc\" stroke=\"#333\"",
                     title);
            svg.Line(xOf(median), top, xOf(median), top + kBoxHeight, " stroke=\"#000\" stroke-width=\"2\"");
        }
        y += perCondition;
    }
    svg.End();
}

} // namespace zslsim
