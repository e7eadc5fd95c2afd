// What one simulator run produced: the frames as streamed, what the library did with them, each
// step's outcome, the expectations that failed and the ledgers at the end. The reports (text, JSON,
// SVG) are written from this record alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scenario/scenario.h"

namespace zslsim
{

/// Where a frame was when the step ran.
enum class FrameList
{
    Consumer, ///< complete
    Producer, ///< still being produced
    Gone,     ///< recycled or never held
};

const char* NameOfFrameList(FrameList list);

/// A frame of the run as a report shows it.
struct FrameRow
{
    uint32_t  seq               = 0;
    FrameList list              = FrameList::Consumer; ///< at the first step
    uint64_t  sensorTimestampNs = 0;
    uint64_t  qtimerNs          = 0;
    int64_t   exposureNs        = 0;
    int64_t   rollingShutterSkewNs = 0;
    uint64_t  aeState           = 0;
    uint64_t  aeStateForZsl     = 0;
    uint32_t  frameType         = 0;
    float     focusValue        = 0.0f;
    bool      hasMetadata       = true;
    /// Angle the camera turned while the frame was exposed (mrad, mean over the rolling-shutter rows,
    /// from the motion the scenario streamed; see motion.h).
    double    motionMrad        = 0.0;
    bool      streamedLater     = false; ///< added by an `advance` step
};

/// Why a selection's walk took or passed over a frame, as the library's log lines state it.
struct WalkReason
{
    uint32_t    seq = 0;
    std::string reason;  ///< e.g. "taken", "corrupt", "manual exposure", "AE not settled", "already used",
                         ///< "outside the window", "no metadata", "no timestamp", "not looked at"
    std::string logLine; ///< the library's line that tells it (message only)
};

struct DuvEntry
{
    uint32_t key  = 0;
    uint32_t size = 0;
};

/// An expectation that did not hold.
struct Mismatch
{
    std::string key;      ///< e.g. "zslFinalList"
    std::string expected; ///< as JSON text
    std::string actual;
};

struct StepResult
{
    StepKind kind = StepKind::Select;
    size_t   index = 0; ///< position in the scenario's steps

    // select
    std::optional<int64_t>  result; ///< select: SelectZSLFrames' 0/1; find/findHandle: the CDKResult
    std::vector<uint32_t>   zslFinalList;  ///< select, zslOffsets
    int64_t                 selectedFrameNumber     = -1;
    uint64_t                selectedSensorTimestamp = 0;
    std::vector<WalkReason> reasons;   ///< select: one per frame the walks examined, in walk order
    std::vector<DuvEntry>   duv;       ///< select: DUV publications in the order published
    /// select: the window as sensor timestamps (lastShutter - endTime, lastShutter - startTime] on the
    /// QTimer base of the newest consumer frame; both 0 when no frame was examined.
    uint64_t lastShutterNs = 0;
    uint64_t windowFromNs  = 0;
    uint64_t windowToNs    = 0;
    uint32_t                framesBuilt = 0; ///< select: frame objects built for the selected frames
    // find, findHandle
    std::vector<uint32_t> sequenceIds;
    // afStatus
    int64_t status = 0;
    // jitter: sequence id and score, in the library's order (best first)
    std::vector<std::pair<uint32_t, float>> jitter;
    // advance
    uint32_t framesCompleted = 0;
    uint32_t framesStreamed  = 0;

    std::string           summary;    ///< one line for the report
    std::vector<Mismatch> mismatches; ///< of this step's expectations
};

/// One count per ledger; all zero after a clean run.
struct Ledgers
{
    uint64_t handles    = 0; ///< TBM handles outstanding
    uint64_t mappings   = 0; ///< CPU mappings outstanding
    uint64_t sensors    = 0; ///< sensor-service connections open
    uint64_t violations = 0; ///< broken contracts
    std::string report;      ///< the host's readable report; empty when clean

    bool Clean() const { return handles == 0 && mappings == 0 && sensors == 0 && violations == 0; }
};

struct RunResult
{
    std::string             scenario; ///< the scenario's name
    std::vector<FrameRow>   frames;   ///< ascending seq
    std::vector<StepResult> steps;
    Ledgers                 ledgers;
    std::vector<std::string> logLines; ///< the library's log lines, logcat style, when asked for
    uint64_t frameIntervalNs = 0;
    /// Gyro magnitude (rad/s) over the streamed span, for the timeline: (QTimer ns, |ω|).
    std::vector<std::pair<uint64_t, double>> gyroMagnitude;
    std::string error; ///< non-empty when the run could not be set up (nothing else is valid then)

    bool ExpectationsHeld() const;
};

} // namespace zslsim
