// zslsim's command line: run a scenario (the built-in one without a file) or the selection evaluation.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "eval/eval.h"
#include "hostplatform/control/logcapture.h"
#include "report/chrometrace.h"
#include "report/report.h"
#include "run/simulator.h"
#include "scenario/scenarioparse.h"

namespace
{

const int ExitHeld          = 0;
const int ExitExpectFailed  = 1;
const int ExitScenarioError = 2;

const char Usage[] = "usage: zslsim [SCENARIO.json|-] [--json FILE|-] [--svg FILE] [--trace FILE|-] [--log]\n"
                     "              [--log-level LEVELS] [--quiet]\n"
                     "       zslsim eval [--captures N] [--seed S] [--json]\n"
                     "--trace writes the run as a Chrome trace (Perfetto UI, chrome://tracing): a track per\n"
                     "  thread, the library's sections, decisions and notes, the steps, the sensor's deliveries\n"
                     "  (at most one of --json and --trace can be -, stdout)\n"
                     "--log prints the library's lines on stderr as they come, logcat-style (threadtime)\n"
                     "LEVELS (default all): off, all, a level (error, warn, config, info, verbose, full: it and the\n"
                     "  more severe ones), a comma list of levels (exactly those), or GROUP:LEVEL items per group\n"
                     "  (TBM, UTILS, F2Req); the same grammar as the TBMHOLDER_LOG variable\n";

struct RunArguments
{
    std::string scenarioPath; ///< empty: the built-in scenario
    std::string jsonPath;
    std::string svgPath;
    std::string tracePath;
    bool        log       = false;
    bool        quiet     = false;
    std::string logLevels = "all";
};

int UsageError(const std::string& problem)
{
    std::cerr << "zslsim: " << problem << "\n" << Usage;
    return ExitScenarioError;
}

bool ValidLogLevels(const std::string& levels)
{
    host::LiveLogLevels parsed;
    return host::ParseLiveLog(levels, parsed);
}

/// The value after option `argv[index]`; false when there is none.
bool TakeValue(int argc, char** argv, int& index, std::string& value)
{
    if (index + 1 >= argc)
    {
        return false;
    }
    value = argv[++index];
    return true;
}

/// False with `problem` set for an argument that is not understood.
bool ParseRunArguments(int argc, char** argv, RunArguments& arguments, std::string& problem)
{
    for (int index = 1; index < argc; index++)
    {
        std::string argument = argv[index];
        bool        ok       = true;
        if (argument == "--json")
        {
            ok = TakeValue(argc, argv, index, arguments.jsonPath);
        }
        else if (argument == "--svg")
        {
            ok = TakeValue(argc, argv, index, arguments.svgPath);
        }
        else if (argument == "--trace")
        {
            ok = TakeValue(argc, argv, index, arguments.tracePath);
        }
        else if (argument == "--log-level")
        {
            ok            = TakeValue(argc, argv, index, arguments.logLevels) && ValidLogLevels(arguments.logLevels);
            arguments.log = true;
        }
        else if (argument == "--log")
        {
            arguments.log = true;
        }
        else if (argument == "--quiet")
        {
            arguments.quiet = true;
        }
        else if ((argument.size() > 1 && argument[0] == '-') || !arguments.scenarioPath.empty())
        {
            problem = "unexpected argument '" + argument + "'";
            return false;
        }
        else
        {
            arguments.scenarioPath = argument;
        }
        if (!ok)
        {
            problem = "option " + argument + " needs a valid value";
            return false;
        }
    }
    if (arguments.jsonPath == "-" && arguments.tracePath == "-")
    {
        problem = "--json and --trace cannot both write to stdout";
        return false;
    }
    return true;
}

/// Writes with `writer` to `path` ("-" is stdout); false when the file cannot be written.
template <typename Writer> bool WriteTo(const std::string& path, Writer writer)
{
    if (path == "-")
    {
        writer(std::cout);
        return static_cast<bool>(std::cout);
    }
    std::ofstream file(path);
    if (!file)
    {
        return false;
    }
    writer(file);
    return static_cast<bool>(file);
}

int WriteOutputs(const RunArguments& arguments, const zslsim::RunResult& run)
{
    bool          fileOnStdout = (arguments.jsonPath == "-" || arguments.tracePath == "-");
    std::ostream& text         = fileOnStdout ? std::cerr : std::cout;
    if (!arguments.quiet)
    {
        zslsim::WriteTextReport(run, text);
    }
    if (!arguments.jsonPath.empty() &&
        !WriteTo(arguments.jsonPath, [&](std::ostream& out) { zslsim::WriteJsonReport(run, out); }))
    {
        std::cerr << "zslsim: cannot write " << arguments.jsonPath << "\n";
        return ExitScenarioError;
    }
    if (!arguments.svgPath.empty() &&
        !WriteTo(arguments.svgPath, [&](std::ostream& out) { zslsim::WriteSvgTimeline(run, out); }))
    {
        std::cerr << "zslsim: cannot write " << arguments.svgPath << "\n";
        return ExitScenarioError;
    }
    if (!arguments.tracePath.empty() &&
        !WriteTo(arguments.tracePath, [&](std::ostream& out) { zslsim::WriteChromeTrace(run, out); }))
    {
        std::cerr << "zslsim: cannot write " << arguments.tracePath << "\n";
        return ExitScenarioError;
    }
    return (run.ExpectationsHeld() && run.ledgers.Clean()) ? ExitHeld : ExitExpectFailed;
}

int RunMain(int argc, char** argv)
{
    RunArguments arguments;
    std::string  problem;
    if (!ParseRunArguments(argc, argv, arguments, problem))
    {
        return UsageError(problem);
    }
    zslsim::Scenario scenario;
    if (arguments.scenarioPath.empty())
    {
        scenario = zslsim::DefaultScenario();
    }
    else if (!zslsim::LoadScenarioFile(arguments.scenarioPath, scenario, problem))
    {
        std::cerr << problem << "\n";
        return ExitScenarioError;
    }

    zslsim::RunOptions options;
    options.liveLog       = arguments.log;
    options.logLevels     = arguments.logLevels;
    options.quiet         = arguments.quiet;
    zslsim::RunResult run = zslsim::RunScenario(scenario, options);
    if (!run.error.empty())
    {
        std::string file = arguments.scenarioPath.empty() ? std::string("built-in scenario") : arguments.scenarioPath;
        std::cerr << file << ": /: " << run.error << "\n";
        return ExitScenarioError;
    }
    return WriteOutputs(arguments, run);
}

/// A positive count or seed; false for anything else.
bool ParseCount(const std::string& text, uint32_t& value)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    {
        return false;
    }
    value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

int EvalMain(int argc, char** argv)
{
    zslsim::EvalOptions options;
    for (int index = 2; index < argc; index++)
    {
        std::string argument = argv[index];
        std::string value;
        if (argument == "--json")
        {
            options.json = true;
        }
        else if (argument == "--captures" && TakeValue(argc, argv, index, value) &&
                 ParseCount(value, options.captures) && options.captures > 0)
        {
        }
        else if (argument == "--seed" && TakeValue(argc, argv, index, value) && ParseCount(value, options.seed))
        {
        }
        else
        {
            return UsageError("eval: unexpected argument '" + argument + "'");
        }
    }
    return zslsim::RunEvaluation(options, std::cout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::cout << Usage;
        return ExitHeld;
    }
    if (argc > 1 && std::strcmp(argv[1], "eval") == 0)
    {
        return EvalMain(argc, argv);
    }
    return RunMain(argc, argv);
}
