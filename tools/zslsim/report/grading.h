// Grading selection by sharpness measured on pixels: per capture, the sharpness of the frame each rule
// picks against the sharpest frame the selection rules admit; per condition, how often each rule is
// within 5 % of that best frame (with a 95 % interval) and the mean of pick ÷ best. Free of any run, so
// that the statistics can be checked on their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zslsim
{

/// The rules whose picks are graded, in the order the figures list them.
enum class GradedRule
{
    Library, ///< the library's first selected frame
    Newest,  ///< the newest AE-converged eligible frame, as most open HALs pick
    Random,  ///< a seeded random eligible frame
    Count,
};

/// "library", "newest", "random".
const char* NameOfGradedRule(GradedRule rule);

/// A pick within this share of the best eligible frame's sharpness counts as as good as the best.
inline constexpr double kWithinShare = 0.95;

/// One capture's sharpness figures (relative sharpness, 1 for a motionless, focused, noise-free frame).
struct CaptureGrade
{
    std::string condition;
    uint32_t    capture = 0; ///< index within its condition
    uint32_t    seed    = 0;
    double      best    = 0.0; ///< the sharpest eligible frame's sharpness
    uint32_t    bestSeq = 0;
    /// Per rule: the picked frame's sharpness, none when the rule picked no frame (counted as a miss
    /// and a ratio of 0: a capture without a frame is the worst outcome).
    std::array<std::optional<double>, static_cast<size_t>(GradedRule::Count)> pick;
    std::array<uint32_t, static_cast<size_t>(GradedRule::Count)>              pickSeq = {};

    /// pick ÷ best; 0 without a pick or without a best frame.
    double Ratio(GradedRule rule) const;
};

/// A share with its 95 % interval.
struct Share
{
    double value = 0.0;
    double low   = 0.0;
    double high  = 0.0;
};

/// The Wilson score interval of `hits` in `trials` at 95 %; all 0 for no trial.
Share WilsonShare(size_t hits, size_t trials);

/// The difference of two independent shares with Newcombe's interval built from their Wilson
/// intervals: positive when `first` is the larger.
Share ShareDifference(const Share& first, const Share& second);

struct RuleGrade
{
    Share               within5;         ///< captures whose pick is within 5 % of the best
    double              meanRatio = 0.0; ///< mean pick ÷ best
    std::vector<double> ratios;          ///< per capture, in capture order
};

struct ConditionGrade
{
    std::string                                                   name;
    size_t                                                        captures = 0;
    std::array<RuleGrade, static_cast<size_t>(GradedRule::Count)> rules;
    /// The library's within-5 % share minus the newest rule's, with its interval.
    Share libraryOverNewest;

    const RuleGrade& Rule(GradedRule rule) const { return rules[static_cast<size_t>(rule)]; }
};

/// One entry per condition, in the order the conditions first appear in `captures`.
std::vector<ConditionGrade> GradeConditions(const std::vector<CaptureGrade>& captures);

/// {"conditions": [{"name", "captures", "rules": {"library": R, "newest": R, "random": R}}]}, each R
/// {"within5", "within5Low", "within5High", "meanRatio"}.
nlohmann::ordered_json GradesJson(const std::vector<ConditionGrade>& conditions);

/// One row per capture after a header: condition, capture, seed, best sharpness and frame, then per
/// rule its frame, sharpness (empty without a pick) and ratio.
void WriteGradesCsv(const std::vector<CaptureGrade>& captures, std::ostream& out);

/// A table for people: per condition and rule the within-5 % share with its interval and the mean
/// ratio, and the library's margin over the newest rule.
void WriteGradesTable(const std::vector<ConditionGrade>& conditions, std::ostream& out);

/// Each condition's distribution of pick ÷ best per rule as box plots (quartiles, whiskers to the
/// extremes) on a 0..1 axis, with the 5 % line; at most 32 767 px high.
void WriteGradesSvg(const std::vector<ConditionGrade>& conditions, std::ostream& out);

} // namespace zslsim
