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
    uint32_t  seq                  = 0;
    FrameList list                 = FrameList::Consumer; ///< at the first step
    uint64_t  sensorTimestampNs    = 0;
    uint64_t  qtimerNs             = 0;
    int64_t   exposureNs           = 0;
    int64_t   rollingShutterSkewNs = 0;
    uint64_t  aeState              = 0;
    uint64_t  aeStateForZsl        = 0;
    uint32_t  frameType            = 0;
    float     focusValue           = 0.0f;
    bool      hasMetadata          = true;
    /// Angle the camera turned while the frame was exposed (mrad, mean over the rolling-shutter rows,
    /// from the motion the scenario streamed; see motion.h).
    double motionMrad    = 0.0;
    bool   streamedLater = false; ///< added by an `advance` step
    /// How much of the edge energy of the motionless, in-focus, noise-free render the frame's pixels
    /// keep, (0, 1] (render/sharpness.h); measured on the pixels alone. Absent unless the scenario renders.
    std::optional<double> sharpness;
};

/// What a selection's walk decided about a frame, from the library's trace of the selection.
struct WalkReason
{
    uint32_t    seq = 0;
    std::string walk;          ///< "consumer", "producer", "AE-gated", or "ordering" (dropped after the walks)
    bool        taken = false; ///< the walk took it (a later "ordering" entry may drop it again)
    std::string reason;        ///< in words, e.g. "taken", "corrupt", "manual exposure", "AE not settled",
                               ///< "already used", "outside the window", "no metadata", "outranked by best-shot"
    std::string rule;          ///< the library's name of the rule ("AeNotSettled", ...), for tools
};

/// One wait of a lookup for a frame still being produced to become complete.
struct LookupWait
{
    uint32_t seq        = 0;
    uint64_t durationNs = 0;
};

/// One event of the library's trace over the run (monotonic clock).
struct TraceRecord
{
    enum class Type
    {
        Begin,    ///< a section opened
        End,      ///< the innermost open section of the thread closed
        Decision, ///< a walk decided a frame
        Note,     ///< a fact of a selection or lookup
    };
    Type        type     = Type::Begin;
    uint64_t    timeNs   = 0;
    uint64_t    threadId = 0;
    std::string name;         ///< Begin, End: the section ("Selection", "TbmFetch", ...); Note: the note's name
    uint64_t    argument = 0; ///< Begin: the section's argument; Note: its first value
    uint64_t    second   = 0; ///< Note: its second value
    // Decision
    std::string walk; ///< as in WalkReason
    uint32_t    seq   = 0;
    bool        taken = false;
    std::string rule;     ///< the library's name of the rule
    size_t      step = 0; ///< the index of the step that was running
};

/// A thread that appears in the run's trace and what it is in the simulation.
struct TraceThread
{
    uint64_t    id = 0;
    std::string name; ///< "client", "sensor", "frame dropper"
};

/// A frame the simulated sensor completed while a fetch waited for it.
struct SensorDelivery
{
    uint64_t timeNs   = 0; ///< monotonic clock
    uint64_t threadId = 0;
    uint32_t seq      = 0;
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

/// A file the library wrote into the device tree during a step (a debug dump).
struct DumpFile
{
    std::string devicePath; ///< e.g. "/data/vendor/camera/zsl_inputimage_time_..._select-2/..._reference.raw"
    uint64_t    bytes = 0;
};

struct StepResult
{
    StepKind kind  = StepKind::Select;
    size_t   index = 0; ///< position in the scenario's steps

    // select
    std::optional<int64_t>  result;       ///< select: SelectZSLFrames' 0/1; find/findHandle: the CDKResult
    std::vector<uint32_t>   zslFinalList; ///< select, zslOffsets
    int64_t                 selectedFrameNumber     = -1;
    uint64_t                selectedSensorTimestamp = 0;
    std::vector<WalkReason> reasons; ///< select: one per frame the walks examined, in walk order
    std::vector<DuvEntry>   duv;     ///< select: DUV publications in the order published
    /// select: the window as sensor timestamps (lastShutter - endTime, lastShutter - startTime] on the
    /// QTimer base of the newest consumer frame; both 0 when no frame was examined.
    uint64_t lastShutterNs = 0;
    uint64_t windowFromNs  = 0;
    uint64_t windowToNs    = 0;
    uint32_t framesBuilt   = 0; ///< select: frame objects built for the selected frames
    /// select: the capture's ZSL and non-ZSL frame counts as the library parsed them; -1 when it ended before.
    int64_t     zslRequests    = -1;
    int64_t     nonZslRequests = -1;
    std::string outcome; ///< select: why the selection took what it took, in words
    // find: whether a frame carried the timestamp (unset when the library did not say), each wait for a
    // frame still being produced, and how the window was filled ("slid over the newest complete frames", ...)
    std::optional<bool>     matched;
    std::vector<LookupWait> waits;
    std::string             fillPhase;
    uint64_t                targetTimestampNs = 0; ///< find: the sensor timestamp looked for
    uint64_t                beginNs           = 0; ///< monotonic clock, when the step began
    uint64_t                endNs             = 0;
    // find, findHandle
    std::vector<uint32_t> sequenceIds;
    // afStatus
    int64_t status = 0;
    // jitter: sequence id and score, in the library's order (best first)
    std::vector<std::pair<uint32_t, float>> jitter;
    // advance
    uint32_t framesCompleted = 0;
    uint32_t framesStreamed  = 0;

    /// Every step: the files the library wrote (made or rewrote) under the device's camera directory
    /// while the step ran, by device path; none unless a dump property is set.
    std::vector<DumpFile> dumps;

    std::string           summary;    ///< one line for the report
    std::vector<Mismatch> mismatches; ///< of this step's expectations
};

/// One count per ledger; all zero after a clean run.
struct Ledgers
{
    uint64_t    handles    = 0; ///< TBM handles outstanding
    uint64_t    mappings   = 0; ///< CPU mappings outstanding
    uint64_t    sensors    = 0; ///< sensor-service connections open
    uint64_t    violations = 0; ///< broken contracts
    std::string report;         ///< the host's readable report; empty when clean

    bool Clean() const { return handles == 0 && mappings == 0 && sensors == 0 && violations == 0; }
};

struct RunResult
{
    std::string              scenario; ///< the scenario's name
    std::vector<FrameRow>    frames;   ///< ascending seq
    std::vector<StepResult>  steps;
    Ledgers                  ledgers;
    std::vector<std::string> logLines; ///< the library's log lines, logcat style, when asked for
    uint64_t                 frameIntervalNs = 0;
    /// Gyro magnitude (rad/s) over the streamed span, for the timeline: (QTimer ns, |ω|).
    std::vector<std::pair<uint64_t, double>> gyroMagnitude;
    std::string                 error;      ///< non-empty when the run could not be set up (nothing else is valid then)
    std::vector<TraceRecord>    trace;      ///< the library's trace over the steps, in the order reported
    std::vector<TraceThread>    threads;    ///< every thread of `trace` and `deliveries`, named
    std::vector<SensorDelivery> deliveries; ///< in the order completed
    /// The host directory that stood for the device's "/" (the device paths of StepResult::dumps lie
    /// under it); empty when the run made none. Removed after the run unless `deviceTreeKept`.
    std::string deviceTree;
    bool        deviceTreeKept = false; ///< the run was asked to leave the tree (RunOptions::keepDevice)

    bool ExpectationsHeld() const;
    /// Whether a report names the device tree: only when it holds something to look at (a step
    /// wrote dump files, or the tree was kept). A temporary tree's random name would otherwise make
    /// the reports of two identical runs differ.
    bool ShowsDeviceTree() const;
};

} // namespace zslsim
