// Selection quality graded on pixels: runs each condition's seeded captures, grades them by the
// sharpness their frames measure, and writes the figures.
#include "eval/eval.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "eval/capturegrading.h"
#include "eval/captureoutcome.h"
#include "eval/captureworkers.h"
#include "eval/conditions.h"
#include "eval/worstcaptures.h"
#include "run/simulator.h"

namespace zslsim
{
namespace
{

// The comparison is >=, so a share of exactly 0.95 passes; the "95%" in the words of VerdictOf is
// fixed text and has to change together with this value.
constexpr double kMeetsWithin = 0.95;

// Reports to stderr, which keeps the counts out of the report RunEvaluation writes to its own
// stream. It keeps a reference to the options, so they must outlive it.
class Progress
{
public:
    // The body runs after every member is initialised, so the clock is already going when the
    // first count appears.
    Progress(const EvalOptions& options, size_t total) : m_options(options), m_total(total) { Show(0); }

    void Show(size_t done) const
    {
        if (!m_options.progress)
        {
            return;
        }
        if (m_options.progressInPlace)
        {
            // The carriage return makes the next count overwrite this one; as the count only
            // grows, a newer text is never shorter and leaves no stale characters behind.
            std::cerr << "eval: " << done << "/" << m_total << "\r" << std::flush;
            return;
        }
        // A line where a new tenth begins; the closing line says the whole count and the time.
        const size_t tenth  = done * 10 / m_total;
        // Done == 0 is tested first because done - 1 would wrap round in an unsigned type. With 25
        // captures, done = 3 prints (30 / 25 = 1 against 20 / 25 = 0) and done = 4 does not (1
        // against 1).
        const bool   begins = (done == 0) || tenth != (done - 1) * 10 / m_total;
        if (begins && done < m_total)
        {
            std::cerr << "eval: " << done << "/" << m_total << "\n" << std::flush;
        }
    }

    void Close() const
    {
        if (m_options.progress)
        {
            // A steady clock keeps the duration right even if the system time is changed during a
            // long run.
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - m_started;
            std::cerr << "eval: " << m_total << "/" << m_total << " in " << std::fixed << std::setprecision(1)
                      << took.count() << " s\n";
        }
    }

private:
    const EvalOptions&                    m_options;
    size_t                                m_total;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
};

// Matches the whole name, unlike the substring filters. The pointer leads into the static list of
// EvalConditions, so it stays valid after the return.
const Condition* ConditionNamed(const std::string& name)
{
    for (const Condition& condition : EvalConditions())
    {
        if (condition.name == name)
        {
            return &condition;
        }
    }
    return nullptr;
}

/// Writes `write` into `path`; false with the reason on stderr.
template <typename Write> bool WriteFile(const std::string& path, Write write)
{
    std::ofstream file(path);
    write(file);
    // Closing flushes what is still buffered, so the test below also catches a write that fails
    // only at the end, such as on a full disk; a file that could not be opened fails the same
    // test.
    file.close();
    if (!file)
    {
        std::cerr << "zslsim eval: " << path << ": could not be written\n";
        return false;
    }
    return true;
}

bool WriteOutputs(const EvalOptions& options, const std::vector<CaptureGrade>& grades,
                  const std::vector<ConditionGrade>& conditions)
{
    // &= on bool does not short-circuit: after one output fails the others are still attempted,
    // and a single failure makes the result false.
    bool written = true;
    if (!options.jsonPath.empty())
    {
        written &=
            WriteFile(options.jsonPath, [&](std::ostream& out) { out << GradesJson(conditions).dump(2) << "\n"; });
    }
    if (!options.csvPath.empty())
    {
        written &= WriteFile(options.csvPath, [&](std::ostream& out) { WriteGradesCsv(grades, out); });
    }
    if (!options.svgPath.empty())
    {
        written &= WriteFile(options.svgPath, [&](std::ostream& out) { WriteGradesSvg(conditions, out); });
    }
    if (options.dumpWorst != 0)
    {
        written &= DumpWorstCaptures(options, grades);
    }
    return written;
}

/// Capture `index` of `condition` run and graded.
CaptureOutcome RunCapture(const EvalOptions& options, const std::string& condition, uint32_t index)
{
    if (options.beforeCapture)
    {
        options.beforeCapture(condition, index);
    }
    RunOptions runOptions;
    runOptions.quiet         = true;
    // The scenario is built from the options, the name and the index alone, so a capture comes out
    // the same in whichever process it runs.
    const Scenario  scenario = EvalCapture(options, condition, index);
    const RunResult run      = RunScenario(scenario, runOptions);
    CaptureOutcome  outcome;
    outcome.grade.condition = condition;
    outcome.graded          = GradeCapture(scenario, run, options.seed, index, outcome.grade, outcome.fault);
    return outcome;
}

} // namespace

// The names follow the order of EvalConditions, not of the filters, and one that several filters
// match is listed once: "fps" and "60" give fps-30, fps-60. Filters that match nothing give an
// empty list.
std::vector<std::string> SelectedConditions(const std::vector<std::string>& filters)
{
    std::vector<std::string> names;
    for (const Condition& condition : EvalConditions())
    {
        bool chosen = filters.empty();
        for (const std::string& filter : filters)
        {
            chosen = chosen || condition.name.find(filter) != std::string::npos;
        }
        if (chosen)
        {
            names.push_back(condition.name);
        }
    }
    return names;
}

Scenario EvalCapture(const EvalOptions& options, const std::string& condition, uint32_t index)
{
    // A name outside the list still gives a capture, drawn with the default settings.
    const Condition* pCondition = ConditionNamed(condition);
    return ConditionCapture(condition, pCondition != nullptr ? pCondition->settings : CaptureSettings(), options.seed,
                            index, options.scoring);
}

std::vector<CaptureGrade> GradeCaptures(const EvalOptions& options, uint32_t& failedRuns)
{
    const std::vector<std::string> names = SelectedConditions(options.conditions);
    const size_t                   count = names.size() * options.captures;
    const Progress                 progress(options, count);
    // Task t is capture t % captures of condition t / captures: the order the figures list them in.
    const CaptureTask run = [&](size_t task)
    { return RunCapture(options, names[task / options.captures], static_cast<uint32_t>(task % options.captures)); };
    std::vector<CaptureOutcome> outcomes;
    // Run in this process, a capture that crashes ends the whole evaluation; in a worker it fails
    // only its own task.
    if (options.jobs == 0)
    {
        for (size_t task = 0; task < count; ++task)
        {
            outcomes.push_back(run(task));
            progress.Show(task + 1);
        }
    }
    else
    {
        outcomes = RunInWorkers(count, options.jobs, run, [&](size_t done) { progress.Show(done); });
    }
    std::vector<CaptureGrade> grades;
    failedRuns = 0;
    for (size_t task = 0; task < outcomes.size(); ++task)
    {
        // With 200 captures per condition, task 405 is capture 5 of names[2].
        const std::string& name = names[task / options.captures];
        if (outcomes[task].graded)
        {
            grades.push_back(outcomes[task].grade);
            // The label is set again from the task number, so it does not depend on what the
            // outcome carried back from a worker.
            grades.back().condition = name;
            continue;
        }
        // A failed capture adds no grade, so the condition figures rest on the graded captures
        // alone.
        ++failedRuns;
        std::cerr << "eval: " << name << " capture " << task % options.captures << " (seed " << options.seed
                  << ") failed: " << outcomes[task].fault << "\n";
    }
    progress.Close();
    return grades;
}

// All three tests must hold for "meets", and each is also spelled out, so a failing verdict shows
// its cause.
std::string VerdictOf(const ConditionGrade& condition)
{
    const RuleGrade& library = condition.Rule(GradedRule::Library);
    const RuleGrade& random  = condition.Rule(GradedRule::Random);
    const bool       within  = library.within5.value >= kMeetsWithin;
    // The low end of the interval decides: a positive margin whose interval reaches down to 0 does
    // not count as beating.
    const bool       beats   = condition.libraryOverNewest.low > 0.0;
    // A higher meanRatio is the better one here, and a tie counts as no worse. A library at 0.97
    // against random at 0.98 is worse, even if its share within 5% is higher.
    const bool       noWorse = library.meanRatio >= random.meanRatio && library.within5.value >= random.within5.value;
    std::string      words   = condition.name + ": " + ((within && beats && noWorse) ? "meets" : "does not meet");
    words += within ? "; library within 5% in >= 95% of captures" : "; library within 5% in < 95% of captures";
    words += beats ? "; beats newest (whole margin interval above 0)"
                   : "; does not beat newest (margin interval reaches 0 or below)";
    words += noWorse ? "; no worse than random" : "; worse than random";
    return words;
}

int RunEvaluation(const EvalOptions& options, std::ostream& out)
{
    uint32_t                          failedRuns = 0;
    const std::vector<CaptureGrade>   grades     = GradeCaptures(options, failedRuns);
    const std::vector<ConditionGrade> conditions = GradeConditions(grades);
    out << "Selection graded on pixels: " << options.captures << " captures per condition, seed " << options.seed
        << ", scoring " << options.scoring << ", " << failedRuns << " failed runs\n\n";
    WriteGradesTable(conditions, out);
    out << "\n";
    for (const ConditionGrade& condition : conditions)
    {
        out << VerdictOf(condition) << "\n";
    }
    // The files are written before the status is worked out, so failed runs do not suppress them.
    // The verdicts leave the status alone: a condition that does not meet the bar can still end in
    // 0.
    const bool written = WriteOutputs(options, grades, conditions);
    return (failedRuns == 0 && written) ? 0 : 1;
}

} // namespace zslsim
