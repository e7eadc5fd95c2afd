// Selection quality: runs seeded random handheld captures and compares the library's first frame and
// the newest AE-converged frame with the least blurred frame the walk took.
#include "eval/eval.h"

#include <chrono>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "eval/figures.h"
#include "eval/randomscenario.h"
#include "run/simulator.h"

namespace zslsim
{
namespace
{

constexpr uint64_t AeConverged = 2;

const FrameRow* RowOf(const RunResult& run, uint32_t seq)
{
    for (const FrameRow& row : run.frames)
    {
        if (row.seq == seq)
        {
            return &row;
        }
    }
    return nullptr;
}

const StepResult* FirstSelect(const RunResult& run)
{
    for (const StepResult& step : run.steps)
    {
        if (step.kind == StepKind::Select)
        {
            return &step;
        }
    }
    return nullptr;
}

/// The rule most open-source camera HALs use: the newest complete frame with metadata whose AE state
/// reads converged, whether the walk took it or not.
std::optional<double> NewestConvergedBlur(const RunResult& run)
{
    for (auto row = run.frames.rbegin(); row != run.frames.rend(); ++row)
    {
        if (row->list == FrameList::Consumer && row->hasMetadata && row->aeState == AeConverged)
        {
            return row->motionMrad;
        }
    }
    return std::nullopt;
}

/// The blur of each rule's frame in one run; false with `fault` when the run does not count.
bool ScoreRun(const RunResult& run, CaptureBlur& blur, std::string& fault)
{
    if (!run.error.empty())
    {
        fault = "not set up: " + run.error;
        return false;
    }
    if (!run.ledgers.Clean())
    {
        fault = "ledgers not clean: " + run.ledgers.report;
        return false;
    }
    const StepResult* pSelect = FirstSelect(run);
    if (pSelect == nullptr || !pSelect->result || *pSelect->result != 0 || pSelect->zslFinalList.empty())
    {
        fault = "nothing selected";
        return false;
    }

    std::optional<double> oracle;
    bool                  firstTaken = false;
    const uint32_t        first      = pSelect->zslFinalList.front();
    for (const WalkReason& reason : pSelect->reasons)
    {
        if (!reason.taken)
        {
            continue;
        }
        const FrameRow* pRow = RowOf(run, reason.seq);
        if (pRow == nullptr)
        {
            fault = "the walk took frame " + std::to_string(reason.seq) + ", which was never streamed";
            return false;
        }
        if (!oracle || pRow->motionMrad < *oracle)
        {
            oracle = pRow->motionMrad;
        }
        if (reason.seq == first)
        {
            firstTaken   = true;
            blur.library = pRow->motionMrad;
        }
    }
    if (!firstTaken)
    {
        fault = "the first selected frame " + std::to_string(first) + " is not one the walk took";
        return false;
    }
    blur.oracle   = *oracle;
    blur.baseline = NewestConvergedBlur(run);
    return true;
}

void ShowProgress(const EvalOptions& options, uint32_t done)
{
    if (!options.progress)
    {
        return;
    }
    if (options.progressInPlace)
    {
        std::cerr << "eval: " << done << "/" << options.captures << "\r" << std::flush;
        return;
    }
    // A line where a new tenth begins; the closing line says the whole count and the time.
    const uint64_t tenth  = static_cast<uint64_t>(done) * 10 / options.captures;
    const bool     begins = (done == 0) || tenth != static_cast<uint64_t>(done - 1) * 10 / options.captures;
    if (begins && done < options.captures)
    {
        std::cerr << "eval: " << done << "/" << options.captures << "\n" << std::flush;
    }
}

} // namespace

int RunEvaluation(const EvalOptions& options, std::ostream& out)
{
    RunOptions runOptions;
    runOptions.quiet = true;

    const auto               started = std::chrono::steady_clock::now();
    std::vector<CaptureBlur> blurs;
    uint32_t                 failedRuns = 0;
    ShowProgress(options, 0);
    for (uint32_t index = 0; index < options.captures; ++index)
    {
        const Scenario  scenario = RandomHandheldScenario(options.seed, index);
        const RunResult run      = RunScenario(scenario, runOptions);
        CaptureBlur     blur;
        std::string     fault;
        if (ScoreRun(run, blur, fault))
        {
            blurs.push_back(blur);
        }
        else
        {
            ++failedRuns;
            std::cerr << "eval: capture " << index << " (seed " << options.seed << ") failed: " << fault << "\n";
        }
        ShowProgress(options, index + 1);
    }
    if (options.progress)
    {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        std::cerr << "eval: " << options.captures << "/" << options.captures << " in " << std::fixed
                  << std::setprecision(1) << took.count() << " s\n";
    }

    const EvalFigures figures = SummariseCaptures(blurs, options.captures, options.seed, failedRuns);
    if (options.json)
    {
        out << FiguresJson(figures).dump(2) << "\n";
    }
    else
    {
        WriteFiguresTable(figures, out);
    }
    return failedRuns == 0 ? 0 : 1;
}

} // namespace zslsim
