// The timeline's header: the title, the first selection as a subtitle, the legend; and the colours
// and the first selection's order and reasons that the bars use.
#include <string>
#include <vector>

#include "report/svgtimelineparts.h"

namespace zslsim
{
namespace
{
constexpr size_t kTitleColumns        = 100; ///< characters of the bold 18 px title that fit the page
constexpr size_t kTitleLines          = 3;
constexpr double kFirstTitleY         = 30.0;
constexpr double kLegendBelowSubtitle = 26.0;

std::string JoinIds(const std::vector<uint32_t>& ids, size_t most)
{
    std::string text;
    for (size_t i = 0; i < ids.size() && i < most; ++i)
    {
        text += (i == 0 ? "" : ", ") + std::to_string(ids[i]);
    }
    return ids.size() > most ? text + ", ..." : text;
}

void DrawLegend(SvgWriter& svg, double y)
{
    double x = kSvgTextLeft;
    for (FrameList list : {FrameList::Consumer, FrameList::Producer, FrameList::Gone})
    {
        svg.Rect(x, y - 10, 26, 12,
                 SvgAttribute("fill", ListColour(list)) + " fill-opacity=\"0.35\"" +
                     SvgAttribute("stroke", ListColour(list)));
        svg.Text(x + 32, y, std::string(NameOfFrameList(list)) + " list", " font-size=\"12\"");
        x += 128;
    }
    svg.Rect(x, y - 10, 26, 12,
             SvgAttribute("fill", ListColour(FrameList::Consumer)) + " stroke=\"#111111\" stroke-width=\"2\"");
    svg.Circle(x + 13, y - 4, 7, " fill=\"#ffffff\" stroke=\"#111111\" stroke-width=\"1\"");
    svg.Text(x + 13, y - 0.5, "1", " font-size=\"10\" font-weight=\"bold\" fill=\"#111111\" text-anchor=\"middle\"");
    svg.Text(x + 32, y, "selected (order in the first selection)", " font-size=\"12\"");
    x += 270;
    svg.Rect(x, y - 10, 26, 12,
             SvgAttribute("fill", kSvgWindowColour) + " fill-opacity=\"0.15\"" +
                 SvgAttribute("stroke", kSvgWindowColour) + " stroke-dasharray=\"4 3\"");
    svg.Text(x + 32, y, "selection window", " font-size=\"12\"");
    x += 150;
    svg.Line(x, y - 4, x + 26, y - 4, SvgAttribute("stroke", kSvgGyroColour) + " stroke-width=\"2\"");
    svg.Text(x + 32, y, "gyro |\xCF\x89|", " font-size=\"12\"");
    x += 110;
    svg.Rect(x, y - 10, 26, 12,
             SvgAttribute("fill", ListColour(FrameList::Consumer)) + " fill-opacity=\"0.35\"" +
                 SvgAttribute("stroke", ListColour(FrameList::Consumer)) + " stroke-dasharray=\"3 2\"");
    svg.Text(x + 32, y, "no metadata", " font-size=\"12\"");
}

} // namespace

const char* ListColour(FrameList list)
{
    switch (list)
    {
    case FrameList::Consumer:
        return "#3b75af";
    case FrameList::Producer:
        return "#ef8636";
    case FrameList::Gone:
        return "#9a9a9a";
    }
    return "#9a9a9a";
}

FirstSelection FirstSelectionOf(const RunResult& run)
{
    FirstSelection first;
    for (const StepResult& step : run.steps)
    {
        if (step.kind == StepKind::Select)
        {
            first.step = &step;
            break;
        }
    }
    if (first.step == nullptr)
    {
        return first;
    }
    for (size_t i = 0; i < first.step->zslFinalList.size(); ++i)
    {
        first.order.emplace(first.step->zslFinalList[i], i + 1);
    }
    for (const WalkReason& reason : first.step->reasons)
    {
        first.reason.emplace(reason.seq, reason.reason);
    }
    return first;
}

std::vector<std::string> TitleLines(const std::string& scenario)
{
    std::vector<std::string> lines;
    std::string              rest = "zslsim timeline: " + scenario;
    while (rest.size() > kTitleColumns && lines.size() + 1 < kTitleLines)
    {
        size_t cut = rest.rfind(' ', kTitleColumns);
        cut        = cut == std::string::npos || cut == 0 ? kTitleColumns : cut;
        lines.push_back(rest.substr(0, cut));
        rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(rest.size() > kTitleColumns ? rest.substr(0, kTitleColumns - 3) + "..." : rest);
    return lines;
}

double HeaderBottom(size_t titleLineCount)
{
    return kFirstTitleY + kSvgLineHeight * static_cast<double>(titleLineCount) + kLegendBelowSubtitle;
}

void DrawHeader(SvgWriter& svg, const std::vector<std::string>& titleLines, const FirstSelection& first)
{
    double y = kFirstTitleY;
    for (const std::string& line : titleLines)
    {
        svg.Text(kSvgTextLeft, y, line, " font-size=\"18\" font-weight=\"bold\"");
        y += kSvgLineHeight;
    }
    std::string subtitle = "no selection step";
    if (first.step != nullptr)
    {
        subtitle = first.step->zslFinalList.empty()
                       ? "first selection (step " + std::to_string(first.step->index + 1) + "): nothing selected"
                       : "first selection (step " + std::to_string(first.step->index + 1) +
                             "), in final order: " + JoinIds(first.step->zslFinalList, 24);
    }
    svg.Text(kSvgTextLeft, y, subtitle, " font-size=\"13\" fill=\"#333333\"");
    DrawLegend(svg, HeaderBottom(titleLines.size()));
}

} // namespace zslsim
