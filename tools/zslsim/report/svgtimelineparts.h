// The pieces of the SVG timeline shared by its files: the page geometry, the colours, what the first
// selection did with each frame, and the header above the plot.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "report/runresult.h"
#include "report/svgwriter.h"

namespace zslsim
{

inline constexpr double kSvgWidth      = 1200.0;
inline constexpr double kSvgPlotLeft   = 130.0;
inline constexpr double kSvgPlotRight  = 1170.0;
inline constexpr double kSvgTextLeft   = 20.0;
inline constexpr double kSvgLineHeight = 22.0; ///< of a title line
/// Neither side of the picture may exceed this: renderers refuse larger images.
inline constexpr double kSvgMostSide = 32767.0;
/// Characters of an 11 px line that fit between the text margins.
inline constexpr size_t kSvgLineColumns = 165;

inline constexpr const char* kSvgFont            = "DejaVu Sans, Verdana, Arial, sans-serif";
inline constexpr const char* kSvgWindowColour    = "#2e9e44";
inline constexpr const char* kSvgGyroColour      = "#7b3294";
inline constexpr const char* kSvgSettledColour   = "#4daf4a";
inline constexpr const char* kSvgUnsettledColour = "#e41a1c";
inline constexpr const char* kSvgUnknownColour   = "#c8c8c8";
inline constexpr const char* kSvgKeptColour      = "#1a7f37";
inline constexpr const char* kSvgPassedColour    = "#8c8c8c";
inline constexpr const char* kSvgFoundColour     = "#1f4e9c";
inline constexpr const char* kSvgTargetColour    = "#c51b7d";
inline constexpr const char* kSvgWaitColour      = "#d99500";
inline constexpr const char* kSvgWarningColour   = "#b00020";

/// The fill and outline colour of a frame's bar.
const char* ListColour(FrameList list);

/// AE states 2 (converged) and 3 (locked) count as settled, as the selection walks count them.
bool IsSettledAeState(uint64_t state);

/// "2 (converged)", "1 (searching)", ...
std::string AeStateWords(uint64_t state);

/// The first selection and each frame's place in its final order, which the bars and the gyro show.
struct FirstSelection
{
    const StepResult*          step = nullptr;
    std::map<uint32_t, size_t> order; ///< 1-based
};

FirstSelection FirstSelectionOf(const RunResult& run);

/// The title "zslsim timeline: <name>" broken at spaces into lines that fit the page (at most three;
/// the last one cut with "..." if the name is longer still).
std::vector<std::string> TitleLines(const std::string& scenario);

/// The y of the last legend line's baseline under a title of `titleLineCount` lines.
double HeaderBottom(size_t titleLineCount);

/// The title lines, the first selection's order as a subtitle and the legend down to HeaderBottom.
void DrawHeader(SvgWriter& svg, const std::vector<std::string>& titleLines, const FirstSelection& first,
                size_t stepCount);

} // namespace zslsim
