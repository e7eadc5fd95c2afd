// The worst-graded captures as scenario files.
#include "eval/worstcaptures.h"

#include <algorithm>
#include <fstream>
#include <iostream>

#include "scenario/scenariowrite.h"

namespace zslsim
{

// Ranks a copy of the grades by the library's ratio, names a file for each of the lowest, and
// writes the scenario rebuilt from its condition and capture index; one failed file does not stop
// the rest.
std::vector<CaptureGrade> WorstCaptures(const std::vector<CaptureGrade>& grades, size_t count)
{
    std::vector<CaptureGrade> worst = grades;
    std::stable_sort(worst.begin(), worst.end(),
                     [](const CaptureGrade& a, const CaptureGrade& b)
                     { return a.Ratio(GradedRule::Library) < b.Ratio(GradedRule::Library); });
    // Without the min, a count above the number of grades would append empty ones: 5 asked of 3
    // gives 3.
    worst.resize(std::min(count, worst.size()));
    return worst;
}

std::string DumpPath(const std::string& dir, const CaptureGrade& grade)
{
    return dir + "/" + grade.condition + "-" + std::to_string(grade.capture) + ".json";
}

bool DumpWorstCaptures(const EvalOptions& options, const std::vector<CaptureGrade>& grades)
{
    bool written = true;
    for (const CaptureGrade& grade : WorstCaptures(grades, options.dumpWorst))
    {
        const std::string path = DumpPath(options.dumpDir, grade);
        std::ofstream     file(path);
        file << ScenarioJson(EvalCapture(options, grade.condition, grade.capture)).dump(2) << "\n";
        file.close();
        // Tested after close, which flushes, so a failed open and a failed write both show here.
        if (!file)
        {
            std::cerr << "zslsim eval: " << path << ": could not be written\n";
            written = false;
        }
    }
    return written;
}

} // namespace zslsim
