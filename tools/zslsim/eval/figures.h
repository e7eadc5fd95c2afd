// The selection-quality figures: per-capture blur of each rule's frame, their summary against the
// oracle, and the summary as a table for people or JSON for machines. Header-only and free of any
// run, so that the statistics can be checked on their own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <numeric>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace zslsim
{

/// Blur differences below this (mrad) are numerical noise of the blur integral, not motion.
inline constexpr double BlurToleranceMrad = 1e-9;

/// A rule's frame counts as good when its blur is at most this factor of the oracle's.
inline constexpr double NearOracleFactor = 1.1;

/// The motion blur (mrad) of the frame each rule picked in one capture.
struct CaptureBlur
{
    double                oracle  = 0.0; ///< least blur among the frames the walk took
    double                library = 0.0; ///< the library's first frame
    std::optional<double> baseline;      ///< the newest converged frame; none when no frame qualifies
};

/// blur / oracle blur. When the oracle frame has no blur, a rule whose frame has none either scores 1
/// (it is as sharp as possible); any blur over none has no finite ratio and gives nothing.
inline std::optional<double> BlurRatio(double blurMrad, double oracleMrad)
{
    if (oracleMrad > BlurToleranceMrad)
    {
        return blurMrad / oracleMrad;
    }
    if (blurMrad <= BlurToleranceMrad)
    {
        return 1.0;
    }
    return std::nullopt;
}

/// Whether a rule's frame is within 10% of the oracle's blur (with the tolerance for a blur of 0).
inline bool NearOracle(double blurMrad, double oracleMrad)
{
    return blurMrad <= NearOracleFactor * oracleMrad + BlurToleranceMrad;
}

/// One rule's figures over the scored captures.
struct RuleFigures
{
    size_t                picked = 0; ///< captures in which the rule picked a frame
    std::optional<double> meanBlurMrad;
    /// Mean of BlurRatio over the captures where it is finite; none when there is no such capture.
    std::optional<double> meanBlurRatio;
    /// Median of the same ratios: a few nearly sharp oracles can dominate the mean, not the median.
    std::optional<double> medianBlurRatio;
    size_t                unboundedRatios = 0; ///< oracle blur 0, the rule's frame blurred: left out of the mean
    /// Share of all scored captures whose pick is NearOracle; a capture without a pick counts as not near.
    std::optional<double> withinTenPercent;
};

/// Summary of one evaluation.
struct EvalFigures
{
    uint32_t              captures   = 0; ///< captures run
    uint32_t              seed       = 0;
    size_t                scored     = 0; ///< captures whose run succeeded (the figures are over these)
    uint32_t              failedRuns = 0; ///< set up failed, ledgers not clean, or nothing selected
    RuleFigures           library;
    RuleFigures           baseline;
    std::optional<double> oracleMeanBlurMrad;
};

/// The middle value (the mean of the two middle ones for an even count); none for no value.
inline std::optional<double> Median(std::vector<double> values)
{
    if (values.empty())
    {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

/// Figures of one rule; `blur` holds the rule's pick per capture, parallel to `oracle`.
inline RuleFigures SummariseRule(const std::vector<std::optional<double>>& blur, const std::vector<double>& oracle)
{
    RuleFigures         figures;
    double              blurSum = 0.0;
    std::vector<double> ratios;
    size_t              near = 0;
    for (size_t i = 0; i < blur.size() && i < oracle.size(); ++i)
    {
        if (!blur[i])
        {
            continue;
        }
        ++figures.picked;
        blurSum += *blur[i];
        const std::optional<double> ratio = BlurRatio(*blur[i], oracle[i]);
        if (ratio)
        {
            ratios.push_back(*ratio);
        }
        else
        {
            ++figures.unboundedRatios;
        }
        if (NearOracle(*blur[i], oracle[i]))
        {
            ++near;
        }
    }
    const size_t scored = blur.size() < oracle.size() ? blur.size() : oracle.size();
    if (figures.picked != 0)
    {
        figures.meanBlurMrad = blurSum / static_cast<double>(figures.picked);
    }
    if (!ratios.empty())
    {
        figures.meanBlurRatio = std::accumulate(ratios.begin(), ratios.end(), 0.0) / static_cast<double>(ratios.size());
    }
    figures.medianBlurRatio = Median(ratios);
    if (scored != 0)
    {
        figures.withinTenPercent = static_cast<double>(near) / static_cast<double>(scored);
    }
    return figures;
}

/// Figures of the scored captures; `captures`, `seed` and `failedRuns` describe the whole evaluation.
inline EvalFigures SummariseCaptures(const std::vector<CaptureBlur>& blurs, uint32_t captures, uint32_t seed,
                                     uint32_t failedRuns)
{
    EvalFigures figures;
    figures.captures   = captures;
    figures.seed       = seed;
    figures.failedRuns = failedRuns;
    figures.scored     = blurs.size();

    std::vector<double>                oracle;
    std::vector<std::optional<double>> library;
    std::vector<std::optional<double>> baseline;
    double                             oracleSum = 0.0;
    for (const CaptureBlur& blur : blurs)
    {
        oracle.push_back(blur.oracle);
        library.emplace_back(blur.library);
        baseline.push_back(blur.baseline);
        oracleSum += blur.oracle;
    }
    figures.library  = SummariseRule(library, oracle);
    figures.baseline = SummariseRule(baseline, oracle);
    if (!blurs.empty())
    {
        figures.oracleMeanBlurMrad = oracleSum / static_cast<double>(blurs.size());
    }
    return figures;
}

/// An absent figure is JSON null.
inline nlohmann::ordered_json FigureJson(const std::optional<double>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

inline nlohmann::ordered_json RuleJson(const RuleFigures& rule)
{
    nlohmann::ordered_json json;
    json["meanBlurRatio"]    = FigureJson(rule.meanBlurRatio);
    json["withinTenPercent"] = FigureJson(rule.withinTenPercent);
    json["medianBlurRatio"]  = FigureJson(rule.medianBlurRatio);
    json["meanBlurMrad"]     = FigureJson(rule.meanBlurMrad);
    json["picked"]           = rule.picked;
    json["unboundedRatios"]  = rule.unboundedRatios;
    return json;
}

/// {"captures", "seed", "library": {...}, "baseline": {...}, "oracle": {"meanBlurMrad"}, "failedRuns",
/// "scored"}; a rule holds meanBlurRatio, withinTenPercent (a share in [0, 1]), medianBlurRatio,
/// meanBlurMrad, picked and unboundedRatios; an absent figure is null.
inline nlohmann::ordered_json FiguresJson(const EvalFigures& figures)
{
    nlohmann::ordered_json json;
    json["captures"]               = figures.captures;
    json["seed"]                   = figures.seed;
    json["library"]                = RuleJson(figures.library);
    json["baseline"]               = RuleJson(figures.baseline);
    json["oracle"]["meanBlurMrad"] = FigureJson(figures.oracleMeanBlurMrad);
    json["failedRuns"]             = figures.failedRuns;
    json["scored"]                 = figures.scored;
    return json;
}

/// `value` × `scale` with `decimals` decimals and `unit` after it, or "-" when absent.
inline std::string FigureText(const std::optional<double>& value, int decimals, double scale = 1.0,
                              const char* unit = "")
{
    if (!value)
    {
        return "-";
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << *value * scale << unit;
    return text.str();
}

/// One row of the table: a name, then the cells right-aligned under the headings of WriteFiguresTable.
inline void WriteFiguresRow(std::ostream& out, const std::string& name, const std::vector<std::string>& cells)
{
    static const int widths[] = {18, 8, 12, 18, 11};
    out << std::left << std::setw(10) << name << std::right;
    for (size_t i = 0; i < cells.size() && i < sizeof(widths) / sizeof(widths[0]); ++i)
    {
        out << std::setw(widths[i]) << cells[i];
    }
    out << "\n";
}

/// The figures as a short table, with the rules and the treatment of a sharp oracle spelled out.
inline void WriteFiguresTable(const EvalFigures& figures, std::ostream& out)
{
    out << "Selection quality: " << figures.captures << " captures, seed " << figures.seed << ", " << figures.scored
        << " scored, " << figures.failedRuns << " failed runs\n\n";
    WriteFiguresRow(out, "rule", {"mean blur/oracle", "median", "within 10%", "mean blur (mrad)", "unbounded"});
    for (const auto& [name, rule] :
         {std::make_pair("library", &figures.library), std::make_pair("baseline", &figures.baseline)})
    {
        WriteFiguresRow(out, name,
                        {FigureText(rule->meanBlurRatio, 3), FigureText(rule->medianBlurRatio, 3),
                         FigureText(rule->withinTenPercent, 1, 100.0, "%"), FigureText(rule->meanBlurMrad, 3),
                         std::to_string(rule->unboundedRatios)});
    }
    WriteFiguresRow(out, "oracle", {"1.000", "1.000", "100.0%", FigureText(figures.oracleMeanBlurMrad, 3), "0"});
    out << "\n"
           "library:  the first frame of the selection (reference scoring)\n"
           "baseline: the newest consumer-list frame with metadata whose AEState is 2 (converged), among every\n"
           "          frame streamed, taken or not by the walk\n"
           "oracle:   the frame with the least motion blur among those the selection's walk took\n"
           "blur:     the angle the camera turned during the frame's exposure, mean over rolling-shutter rows\n"
           "within 10%: blur <= 1.1 x oracle blur + 1e-9 mrad, as a share of the scored captures (a capture\n"
           "          where the rule picks no frame counts as outside)\n"
           "oracle blur 0: a ratio of 1 when the rule's blur is also 0 (within 1e-9 mrad); otherwise the ratio is\n"
           "          unbounded: the capture is left out of that rule's mean and median ratio and counted under\n"
           "          unbounded; a nearly sharp oracle makes a large ratio, so the mean can sit far above the median\n";
}

} // namespace zslsim
