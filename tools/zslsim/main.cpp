// zslsim's command line: run a scenario (the built-in one without a file) or the selection evaluation.
// Every argument is read and checked before anything runs; a bad one ends the program with one line
// that names it and says why.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "eval/captureworkers.h"
#include "eval/eval.h"
#include "hostplatform/control/logcapture.h"
#include "report/chrometrace.h"
#include "report/report.h"
#include "run/devicesetup.h"
#include "run/simulator.h"
#include "scenario/scenarioparse.h"
#include "scenario/scenariowrite.h"

#ifndef ZSLSIM_VERSION
#error "the build passes the project version as ZSLSIM_VERSION"
#endif

namespace
{

// Turns a command line into one run or one evaluation and an exit status. main answers the
// information flags first, then takes the eval path if the first argument is eval, and the
// scenario path otherwise. On either path a parser fills an options struct and returns a problem
// text, where empty means good; main prints a problem and stops before anything is simulated. A
// scenario run then goes from loading through RunScenario to WriteOutputs, which writes the
// reports and picks the status, while an evaluation leaves both to RunEvaluation.
const int ExitHeld          = 0;
const int ExitExpectFailed  = 1;
// Also returned when an output fails to be written after the run, so this status alone does not
// mean that nothing ran.
const int ExitScenarioError = 2;

// Bounds --captures and also the N of --dump-worst. An N above the number of captures run is
// accepted, as WorstCaptures cuts it down. Help spells out this limit and the next as plain
// numbers, so change them together.
const uint32_t MaxCaptures = 100000;
const uint32_t MaxJobs     = 1024;

/// Closes the line of an argument that is not understood at all.
const char HelpHint[] = "; zslsim --help lists the options";

// Printed as it stands by --help. Options, ranges and defaults are written here by hand, so a
// change in the parsers below does not reach this text by itself.
const char Help[] =
    R"(usage: zslsim [SCENARIO.json | -] [--json FILE|-] [--svg FILE|-] [--trace FILE|-] [--log]
              [--log-level LEVELS] [--quiet] [--keep-device DIR]
       zslsim eval [--captures N] [--seed S] [--condition NAME]... [--scoring LIB]
              [--jobs N] [--json FILE] [--csv FILE] [--svg FILE] [--dump-worst N DIR]
       zslsim --print-scenario
       zslsim --help | --version

zslsim plays the feature graph, the sensor and a post-processing client around the real
libtbmholder.so on the host platform: it announces a camera's TBMs, streams frames with metadata and
motion samples, runs the scenario's steps as a client does (register, select, frames built and
dropped, release, lookups, unregister), then reports what the library did and why.

Run a scenario:
  SCENARIO.json       the scenario file (every key, its unit and default: docs/scenario-format.md;
                      the JSON Schema: scenarios/scenario.schema.json); - reads it from stdin;
                      without one, the built-in handheld snapshot runs
  --print-scenario    print the built-in scenario as a scenario file to copy (every section and
                      frame written out), then exit
  --json FILE|-       also write the report as JSON
  --svg FILE|-        also write the run as an SVG timeline
  --trace FILE|-      also write the run as a Chrome trace (Perfetto UI, chrome://tracing): a track
                      per thread, the library's sections, decisions and notes, the steps and the
                      sensor's deliveries
                      - is stdout; only one of --json, --svg and --trace may take it, and the text
                      report then goes to stderr. Every FILE is checked before the run: one that
                      cannot be written ends zslsim with the system's reason.
  --log               print the library's log lines on stderr as they come, logcat-style
                      (threadtime)
  --log-level LEVELS  the lines --log prints (implies --log; default all): off, all, a level
                      (error, warn, config, info, verbose, full: it and the more severe ones), a
                      comma list of levels (exactly those), or GROUP:LEVEL items per group (TBM,
                      UTILS, F2Req); the grammar of the TBMHOLDER_LOG variable
  --quiet             no text report and no step progress; the files above are still written
  --keep-device DIR   make the run's device tree (the directory that stands for the device's /:
                      the scoring library, the sensor files, the library's dumps under
                      /data/vendor/camera) at DIR and leave it there; DIR must not exist or be an
                      empty directory, checked before the run. Without it the tree is temporary and
                      removed after the run. The reports list each step's dump files by device
                      path and say where the tree is on the host

Evaluate the selection on rendered pixels: seeded random captures under each condition (hand
tremor at 1 to 12 Hz and three strengths, walking, exposure 4/10/33 ms, OIS on/off/samples missing,
blinking faces, 30 and 60 fps; tools/zslsim/eval/conditions.cpp). Per capture the frames the
selection rules admit are graded by the sharpness their pixels measure; the library's first frame,
the newest AE-converged admitted frame and a seeded random admitted one are compared with the
sharpest. The table gives per condition and rule the share within 5 % of the sharpest (95 %
interval) and the mean pick/sharpest, then whether the condition meets the bar (library within 5 %
in >= 95 % of captures, a margin over newest whose interval is above 0, no worse than random):
  --captures N        captures per condition, 1 to 100000 (default 200)
  --seed S            the random seed, 0 to 4294967295 (default 1); capture i of a condition is the
                      same for the same seed wherever it runs
  --condition NAME    run only the conditions whose name holds NAME (repeatable: any of them)
  --scoring LIB       the scoring library the captures load: reference (the default, framesel/),
                      none (no scoring library: the library's order without scores), or the path of
                      any library with the scoring entry points
  --jobs N            worker processes the captures run in, 1 to 1024 (default: the CPUs zslsim may
                      run on); every figure and file is the same for any N
  --json FILE         also write the figures per condition and rule as JSON
  --csv FILE          also write one row per capture: best frame, each rule's frame and ratio
  --svg FILE          also write box plots of pick/sharpest per condition and rule
  --dump-worst N DIR  also write the N captures whose library pick/sharpest is lowest into the
                      directory DIR as scenario files (CONDITION-INDEX.json); zslsim FILE replays one
                      with the same frames and the same selection
  Every FILE and DIR is checked before the run. Progress goes to stderr: one line rewritten in
  place on a terminal, otherwise a line per tenth; after the run, a line per failed capture in
  capture order.

Exit status:
  0  the run completed, every expectation held and the ledgers are clean (eval: every capture ran
     with clean ledgers)
  1  an expectation failed or a ledger is not clean (eval: a capture failed or its
     worker process died; stderr names it)
  2  a bad command line or a scenario that cannot run (nothing ran), or an output that could not
     be written: one line on stderr (for a scenario: the file, the place in it and the problem)

Reading the report:
  frames (N)     every frame streamed: sequence id (* streamed by an advance step), list (consumer:
                 complete; producer: still being produced), sensor and QTimer timestamps, exposure,
                 "AEState" and "AEStateForZSL" (2 = settled), frame type (2, 3: manual exposure),
                 focus value, and the motion blur over its exposure
  step N: KIND   one client step and its summary, then what the library answered (result),
                 what a selection was asked for, why it ended (why:), every frame its walks
                 examined in order with the reason it was taken or passed over, the frames
                 selected in their final order, the window, the frame objects built and what was
                 published (DUV); a lookup shows the sequence ids it found and the frames it
                 waited for
    FAILED KEY   an expectation of the step that did not hold, with what was expected and what came
  ledgers        handles, mappings and sensor connections the library still holds, and broken
                 contracts: all must be 0 (a host report follows otherwise)
  expectations   "all held", or how many failed
  Every reason, count and ending comes from the library's trace events, never from its log text.
)";

/// One line on stderr that says what is wrong with the command line; the exit status of that.
int CommandLineError(const std::string& who, const std::string& problem)
{
    // Goes to stderr so that stdout carries nothing but requested output. Callers return the
    // result straight from main.
    std::cerr << who << ": " << problem << "\n";
    return ExitScenarioError;
}

/// Empty when `path` can be written; otherwise the system's reason. A file that was not there is
/// not left behind.
std::string WhyNotWritable(const std::string& path)
{
    // Must come before open, because O_CREAT makes a missing file exist and the two cases could no
    // longer be told apart.
    struct stat before  = {};
    bool        existed = (stat(path.c_str(), &before) == 0);
    // Non-blocking: a FIFO whose reader is not there yet answers ENXIO at once instead of holding the
    // command line; it is written after the run like any file.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    // The open itself is the test, so permissions, a missing parent directory and a read-only file
    // system are judged by the system. Without O_TRUNC, an existing file keeps its contents.
    if (fd < 0)
    {
        // ENXIO is the FIFO without a reader and counts as writable. Other errors, such as EACCES
        // or ENOENT, become the reason text.
        return (errno == ENXIO) ? "" : std::strerror(errno);
    }
    close(fd);
    if (!existed)
    {
        // Removes just the empty file this probe created; a file that was there before stays.
        unlink(path.c_str());
    }
    return "";
}

/// Empty when `text` is a whole number in digits from `least` to `most` (stored in `value`); otherwise
/// why it is not one.
std::string ReadNumber(const std::string& text, uint64_t least, uint64_t most, uint32_t& value)
{
    const std::string range = " (" + std::to_string(least) + " to " + std::to_string(most) + ")";
    // The digits test comes first because strtoull by itself accepts leading spaces and signs, and
    // would turn -1 into a huge positive number.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
    {
        // strtoull leaves errno alone on success, so an old ERANGE would otherwise make a good
        // number look too large.
        errno                     = 0;
        unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
        // A number too long for 64 bits comes back as the largest value with ERANGE; one that fits
        // 64 bits but passes the limit, such as 5000000000 for a seed, is caught by the
        // comparison.
        if (errno == ERANGE || number > most)
        {
            return "too large, at most " + std::to_string(most);
        }
        if (number < least)
        {
            return "must be at least " + std::to_string(least);
        }
        // The cast loses nothing as long as callers pass a most that fits 32 bits, as those here
        // do. On failure value is left untouched.
        value = static_cast<uint32_t>(number);
        return "";
    }
    // Another way of writing a number still says which side of the range it misses.
    char*  pEnd   = nullptr;
    // Nothing is stored from here on; the parsed number just selects the message. With the range 1
    // to 100000, 1e9 is too large, -5 must be at least 1, and 2.5 passes both comparisons and is
    // told to use digits.
    double number = std::strtod(text.c_str(), &pEnd);
    // Empty text needs its own test: strtod stops at its start, which is also its end, so the end
    // comparison would take it as fully read. NaN is caught here because both range comparisons
    // below are false for it.
    if (text.empty() || pEnd != text.c_str() + text.size() || std::isnan(number))
    {
        return "not a number" + range;
    }
    if (number > static_cast<double>(most))
    {
        return "too large, at most " + std::to_string(most);
    }
    if (number < static_cast<double>(least))
    {
        return "must be at least " + std::to_string(least);
    }
    return "must be written as a whole number in digits" + range;
}

/// Reads the value after option `argv[index]`; false when there is none.
bool TakeValue(int argc, char** argv, int& index, std::string& value)
{
    if (index + 1 >= argc)
    {
        return false;
    }
    // Moves the caller's index onto the value, so the caller's loop then steps past it. The word
    // is taken as it stands, which lets a lone - through as a value; callers check the content.
    value = argv[++index];
    return true;
}

// ---- zslsim [SCENARIO] [options] ----

struct RunArguments
{
    std::string scenarioPath; ///< empty: the built-in scenario
    // For the three output paths, empty means the option was not given and - means stdout.
    std::string jsonPath;
    std::string svgPath;
    std::string tracePath;
    bool        log       = false;
    bool        quiet     = false;
    // Kept as the text TakeLogLevels accepted, and passed on to the run in that form. The default
    // is what a plain --log uses.
    std::string logLevels = "all";
    // Empty: the device tree is temporary.
    std::string keepDevice;
};

/// The output options, in the order their stdout conflicts are named.
std::vector<std::pair<const char*, const std::string*>> Outputs(const RunArguments& arguments)
{
    // The list points into arguments, so it must not outlive them; do not pass a temporary and
    // keep the result.
    return {{"--json", &arguments.jsonPath}, {"--svg", &arguments.svgPath}, {"--trace", &arguments.tracePath}};
}

// Tells WriteOutputs whether the text report has to leave stdout to a machine-readable output.
bool AnyOutputOnStdout(const RunArguments& arguments)
{
    for (const auto& output : Outputs(arguments))
    {
        if (*output.second == "-")
        {
            return true;
        }
    }
    return false;
}

/// Empty when at most one output takes stdout and every output file can be written.
std::string CheckOutputs(const RunArguments& arguments)
{
    // Remembers the option that has already claimed stdout, so a second claim can name both:
    // --json - with --trace - gives "--json and --trace cannot both write to stdout".
    const char* pOnStdout = nullptr;
    for (const auto& output : Outputs(arguments))
    {
        const std::string& path = *output.second;
        if (path == "-" && pOnStdout != nullptr)
        {
            return std::string(pOnStdout) + " and " + output.first +
                   " cannot both write to stdout: give one of them a file";
        }
        if (path == "-")
        {
            pOnStdout = output.first;
        }
        else if (!path.empty())
        {
            // Reached for real file names alone: - was handled above and an empty path means the
            // option was not given.
            std::string why = WhyNotWritable(path);
            if (!why.empty())
            {
                return std::string(output.first) + " " + path + ": cannot be written: " + why;
            }
        }
    }
    return "";
}

/// Empty when `path` may be read as a scenario; a problem in the scenario errors' form otherwise.
std::string CheckScenarioPath(const std::string& path)
{
    struct stat status = {};
    // A path that stat cannot find passes here and is left to LoadScenarioFile. The empty path of
    // the built-in scenario passes the same way, since stat fails on it.
    if (path != "-" && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
    {
        return path + ": /: is a directory, not a scenario file";
    }
    return "";
}

/// Reads the value of --log-level (`argv[index]`), which also turns the live log on; empty when it
/// is in the live log's grammar.
std::string TakeLogLevels(int argc, char** argv, int& index, RunArguments& arguments)
{
    std::string         value;
    // Needed just for the grammar check; the run receives the text, not this parsed form.
    host::LiveLogLevels parsed;
    if (!TakeValue(argc, argv, index, value))
    {
        return "--log-level needs a value, e.g. all or error,warn";
    }
    if (!host::ParseLiveLog(value, parsed))
    {
        return "--log-level '" + value +
               "': not understood: give off, all, a level (error, warn, config, info, verbose, full), a comma list "
               "of levels, or GROUP:LEVEL items (TBM, UTILS, F2Req)";
    }
    // Stored after the check, so a refused value changes nothing in arguments.
    arguments.logLevels = value;
    arguments.log       = true;
    return "";
}

/// Empty when the arguments are understood, every value is valid and the outputs can be written.
std::string ParseRunArguments(int argc, char** argv, RunArguments& arguments)
{
    // Arguments are read left to right and the first problem ends the reading. A repeated option
    // overwrites the earlier value: --json a --json b keeps b.
    for (int index = 1; index < argc; index++)
    {
        std::string argument = argv[index];
        if (argument == "--json" || argument == "--svg" || argument == "--trace")
        {
            // Bound by reference so that TakeValue writes straight into the chosen field.
            std::string& path = (argument == "--json")  ? arguments.jsonPath
                                : (argument == "--svg") ? arguments.svgPath
                                                        : arguments.tracePath;
            // An empty name is refused because an empty path elsewhere means the option was not
            // given, and the output would be dropped without a word.
            if (!TakeValue(argc, argv, index, path) || path.empty())
            {
                return argument + " needs a file name, or - for stdout";
            }
        }
        else if (argument == "--log-level")
        {
            std::string problem = TakeLogLevels(argc, argv, index, arguments);
            if (!problem.empty())
            {
                return problem;
            }
        }
        else if (argument == "--keep-device")
        {
            if (!TakeValue(argc, argv, index, arguments.keepDevice) || arguments.keepDevice.empty())
            {
                return "--keep-device needs a directory";
            }
            // Asked now so that an unusable directory is reported before the run rather than
            // during it.
            std::string why = zslsim::WhyNotDeviceDirectory(arguments.keepDevice);
            if (!why.empty())
            {
                return "--keep-device " + arguments.keepDevice + ": cannot hold the device tree: " + why;
            }
        }
        else if (argument == "--log")
        {
            arguments.log = true;
        }
        else if (argument == "--quiet")
        {
            arguments.quiet = true;
        }
        else if (argument.size() > 1 && argument[0] == '-')
        {
            // Known options are handled above, so a leading dash here means an unknown one. The
            // size test lets a lone - fall through to become the scenario path, where it means
            // stdin.
            return "unknown option '" + argument + "'" + HelpHint;
        }
        else if (!arguments.scenarioPath.empty())
        {
            return "a second scenario file '" + argument + "': give one at most";
        }
        else
        {
            arguments.scenarioPath = argument;
        }
    }
    // Waits until the loop is done, because a stdout conflict shows only once the output options
    // have all been read.
    return CheckOutputs(arguments);
}

/// Writes with `writer` to `path` ("-" is stdout); empty when written, the system's reason otherwise.
template <typename Writer> std::string WriteTo(const std::string& path, Writer writer)
{
    if (path == "-")
    {
        writer(std::cout);
        // Flushed before the stream is tested; otherwise text still in the buffer would count as
        // written even if stdout refuses it.
        std::cout.flush();
        return std::cout ? "" : "stdout cannot be written";
    }
    // Cleared so that a failure below does not report the reason of some earlier, unrelated call.
    errno = 0;
    std::ofstream file(path);
    if (file)
    {
        writer(file);
        // Closing pushes out the buffered rest, so a full disk can first show here. The test below
        // therefore covers opening, writing and closing together.
        file.close();
    }
    if (!file)
    {
        // A stream can fail without errno being set, hence the fixed text as a fallback.
        return (errno != 0) ? std::strerror(errno) : "write failed";
    }
    return "";
}

int WriteOutputs(const RunArguments& arguments, const zslsim::RunResult& run)
{
    // Keeps stdout parseable: with --json - the JSON goes there alone and the text report moves to
    // stderr.
    std::ostream& text = AnyOutputOnStdout(arguments) ? std::cerr : std::cout;
    if (!arguments.quiet)
    {
        zslsim::WriteTextReport(run, text);
    }
    // One row per output option, so the loop below treats them alike. The path is a reference into
    // arguments, which outlives the table.
    struct Output
    {
        const char*        option;
        const std::string& path;
        // A plain function pointer: the lambdas in the table convert to it because they capture
        // nothing. One that captures would not compile here.
        void (*write)(const zslsim::RunResult&, std::ostream&);
    };
    const Output outputs[] = {
        {"--json", arguments.jsonPath,
         [](const zslsim::RunResult& r, std::ostream& out) { zslsim::WriteJsonReport(r, out); }},
        {"--svg", arguments.svgPath,
         [](const zslsim::RunResult& r, std::ostream& out) { zslsim::WriteSvgTimeline(r, out); }},
        {"--trace", arguments.tracePath,
         [](const zslsim::RunResult& r, std::ostream& out) { zslsim::WriteChromeTrace(r, out); }},
    };
    for (const Output& output : outputs)
    {
        if (output.path.empty())
        {
            continue;
        }
        std::string why = WriteTo(output.path, [&](std::ostream& out) { output.write(run, out); });
        if (!why.empty())
        {
            std::cerr << "zslsim: " << output.option << " " << output.path << ": cannot be written: " << why << "\n";
            // Ends at the first output that fails; the later ones are not written. This status
            // also takes precedence over a failed expectation.
            return ExitScenarioError;
        }
    }
    // Both must hold: a run whose expectations are met still ends with 1 when its ledgers are not
    // clean.
    return (run.ExpectationsHeld() && run.ledgers.Clean()) ? ExitHeld : ExitExpectFailed;
}

int RunMain(const RunArguments& arguments)
{
    zslsim::Scenario scenario;
    std::string      problem;
    if (arguments.scenarioPath.empty())
    {
        scenario = zslsim::DefaultScenario();
    }
    else if (!zslsim::LoadScenarioFile(arguments.scenarioPath, scenario, problem))
    {
        // Printed without a prefix, in the same way as main prints the problem from
        // CheckScenarioPath.
        std::cerr << problem << "\n";
        return ExitScenarioError;
    }

    zslsim::RunOptions options;
    options.liveLog       = arguments.log;
    options.logLevels     = arguments.logLevels;
    options.quiet         = arguments.quiet;
    options.keepDevice    = arguments.keepDevice;
    zslsim::RunResult run = zslsim::RunScenario(scenario, options);
    // A run that ends with an error produces no report and no output file; the line has the file,
    // place and problem form of the scenario errors, with /: as the place.
    if (!run.error.empty())
    {
        std::string file = arguments.scenarioPath.empty() ? std::string("built-in scenario") : arguments.scenarioPath;
        std::cerr << file << ": /: " << run.error << "\n";
        return ExitScenarioError;
    }
    return WriteOutputs(arguments, run);
}

// ---- zslsim eval [options] ----

/// Empty when `value` names at least one condition; otherwise why not.
std::string CheckConditionFilter(const std::string& value)
{
    // The value goes through the same function that lists the conditions, so the check does not
    // keep a list of names of its own.
    if (!zslsim::SelectedConditions({value}).empty())
    {
        return "";
    }
    std::string names;
    // An empty filter selects all conditions, which gives the names for the message, joined as "a,
    // b, c".
    for (const std::string& name : zslsim::SelectedConditions({}))
    {
        names += (names.empty() ? "" : ", ") + name;
    }
    return "no condition's name holds it (the conditions: " + names + ")";
}

/// Empty when `path` is a scoring library that can be read; otherwise why not.
std::string CheckScoring(const std::string& path)
{
    struct stat info = {};
    // The two reserved words are tested before the file system, so a library file with such a name
    // has to be given with a path, such as ./reference.
    if (path == "reference" || path == "none")
    {
        return "";
    }
    if (stat(path.c_str(), &info) != 0)
    {
        return std::strerror(errno);
    }
    // stat follows symbolic links, so a link to a library passes while a directory or a device
    // does not.
    return S_ISREG(info.st_mode) ? "" : "not a regular file";
}

/// Empty when the value of eval option `argument` is valid (stored in `options`); otherwise why not.
std::string ReadEvalValue(const std::string& argument, const std::string& value, zslsim::EvalOptions& options)
{
    if (argument == "--captures")
    {
        return ReadNumber(value, 1, MaxCaptures, options.captures);
    }
    if (argument == "--seed")
    {
        return ReadNumber(value, 0, UINT32_MAX, options.seed);
    }
    if (argument == "--jobs")
    {
        return ReadNumber(value, 1, MaxJobs, options.jobs);
    }
    if (argument == "--condition")
    {
        // Appended, not replaced, so repeated options add up. It is stored before the check, which
        // does no harm because a problem ends the program.
        options.conditions.push_back(value);
        return CheckConditionFilter(value);
    }
    if (argument == "--scoring")
    {
        options.scoring = value;
        return CheckScoring(value);
    }
    // What remains is --json, --csv or --svg, and the last one is the fallback. A new name in
    // kValued needs its own branch above, or its value would land in svgPath.
    std::string& path = (argument == "--json")  ? options.jsonPath
                        : (argument == "--csv") ? options.csvPath
                                                : options.svgPath;
    path              = value;
    return WhyNotWritable(value);
}

/// Empty when `path` is a directory files can be created in; otherwise why not.
std::string WhyNotDirectory(const std::string& path)
{
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0)
    {
        return std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode))
    {
        return "not a directory";
    }
    // Creating a file in a directory takes both write and search permission, hence the two flags.
    return access(path.c_str(), W_OK | X_OK) == 0 ? "" : std::strerror(errno);
}

/// Empty when `--dump-worst N DIR` at `index` is complete and valid (stored in `options`).
std::string ReadDumpWorst(int argc, char** argv, int& index, zslsim::EvalOptions& options)
{
    std::string count;
    // The || keeps the order: the count is taken first, and the directory is read only if there
    // was a count.
    if (!TakeValue(argc, argv, index, count) || !TakeValue(argc, argv, index, options.dumpDir))
    {
        return "--dump-worst needs a count and a directory";
    }
    // The count is held as text up to here so the message can quote it as typed: --dump-worst 0
    // out gives "--dump-worst 0: must be at least 1".
    std::string why = ReadNumber(count, 1, MaxCaptures, options.dumpWorst);
    if (!why.empty())
    {
        return "--dump-worst " + count + ": " + why;
    }
    why = WhyNotDirectory(options.dumpDir);
    return why.empty() ? "" : "--dump-worst " + count + " " + options.dumpDir + ": " + why;
}

/// Empty when the eval arguments (after "eval") are understood and valid.
std::string ParseEvalArguments(int argc, char** argv, zslsim::EvalOptions& options)
{
    // The options that take exactly one value. --dump-worst takes two and is handled apart, before
    // this list is searched.
    static const char* const kValued[] = {"--captures", "--seed", "--condition", "--scoring",
                                          "--jobs",     "--json", "--csv",       "--svg"};
    // Set before the loop so that a --jobs argument replaces it.
    options.jobs                       = zslsim::AvailableCpus();
    // Starts at 2 because argv[1] is the word eval itself.
    for (int index = 2; index < argc; index++)
    {
        std::string argument = argv[index];
        std::string value;
        bool        known = false;
        if (argument == "--dump-worst")
        {
            std::string why = ReadDumpWorst(argc, argv, index, options);
            if (!why.empty())
            {
                return why;
            }
            continue;
        }
        for (const char* pName : kValued)
        {
            known = known || argument == pName;
        }
        if (!known)
        {
            // Evaluation takes no positional arguments, so a plain word or a lone - is refused
            // too, with its own wording.
            return ((argument.size() > 1 && argument[0] == '-') ? "unknown option '" : "unexpected argument '") +
                   argument + "'" + HelpHint;
        }
        if (!TakeValue(argc, argv, index, value))
        {
            return argument + " needs a value";
        }
        std::string why = ReadEvalValue(argument, value, options);
        if (!why.empty())
        {
            // The reasons from ReadEvalValue do not name the option, so it is put in front here:
            // --jobs 0 gives "--jobs 0: must be at least 1".
            return argument + " " + value + ": " + why;
        }
    }
    // A terminal shows one line rewritten in place; a log file (CI) gets lines it can keep apart.
    options.progressInPlace = (isatty(STDERR_FILENO) == 1);
    return "";
}

// Looks through the whole command line, without regard to position or to what the other arguments
// are. pShort may be null, and is then not compared.
bool Asks(int argc, char** argv, const char* pFlag, const char* pShort = nullptr)
{
    for (int index = 1; index < argc; index++)
    {
        if (std::strcmp(argv[index], pFlag) == 0 || (pShort != nullptr && std::strcmp(argv[index], pShort) == 0))
        {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // These three flags are looked for before parsing, so they are answered even beside arguments
    // the parsers would refuse. If several are given, help wins over version, and version over the
    // scenario print.
    if (Asks(argc, argv, "--help", "-h"))
    {
        std::cout << Help;
        return ExitHeld;
    }
    if (Asks(argc, argv, "--version"))
    {
        std::cout << "zslsim " << ZSLSIM_VERSION << "\n";
        return ExitHeld;
    }
    if (Asks(argc, argv, "--print-scenario"))
    {
        zslsim::WriteScenarioText(zslsim::ScenarioJson(zslsim::DefaultScenario()), std::cout);
        return ExitHeld;
    }
    // Recognised as the first argument alone; after an option, as in zslsim --quiet eval, the word
    // is read as a scenario file name.
    if (argc > 1 && std::strcmp(argv[1], "eval") == 0)
    {
        zslsim::EvalOptions options;
        std::string         problem = ParseEvalArguments(argc, argv, options);
        if (!problem.empty())
        {
            return CommandLineError("zslsim eval", problem);
        }
        // The value returned by RunEvaluation becomes the exit status unchanged.
        return zslsim::RunEvaluation(options, std::cout);
    }
    RunArguments arguments;
    std::string  problem = ParseRunArguments(argc, argv, arguments);
    if (!problem.empty())
    {
        return CommandLineError("zslsim", problem);
    }
    problem = CheckScenarioPath(arguments.scenarioPath);
    if (!problem.empty())
    {
        // Not sent through CommandLineError, because the problem already starts with the
        // scenario's path and needs no program name in front.
        std::cerr << problem << "\n";
        return ExitScenarioError;
    }
    return RunMain(arguments);
}
