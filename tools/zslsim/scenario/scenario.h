// A capture situation the simulator replays: the camera, its frames and what the client does. Built
// from a scenario file (scenarioparse.h) or in code (the default scenario, the evaluation's random
// ones). Every value is resolved: defaults filled in, generated frames and per-frame overrides merged.
// The file format, key by key: docs/scenario-format.md; its schema: scenarios/scenario.schema.json.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zslsim
{

/// Per-frame tags a scenario can leave out ("missing"). `Metadata` leaves the whole metadata out.
enum class FrameTag
{
    Metadata,
    SensorTimestamp,
    Qtimer,
    ExposureTime,
    RollingShutterSkew,
    FrameDuration,
    AeState,
    AeStateForZsl,
    FrameType,
    AfState,
    FocusValue,
};

/// The scenario-file names of the tags ("metadata", "sensorTimestamp", "qtimer", "exposure",
/// "rollingShutterSkew", "frameDuration", "aeState", "aeStateForZSL", "frameType", "afState",
/// "focusValue"); false for an unknown name.
bool        FrameTagOfName(const std::string& name, FrameTag& tag);
const char* NameOfFrameTag(FrameTag tag);

/// One gyro sample on the QTimer time base (rad/s), or one OIS sample (x, y, z, w).
struct MotionPoint
{
    uint64_t timeNs = 0;
    float    x      = 0.0f;
    float    y      = 0.0f;
    float    z      = 0.0f;
    float    w      = 0.0f;
};

struct Face
{
    int32_t rect[4] = {0, 0, 0, 0}; ///< left, top, right, bottom on the analysis (tiny) image
    int32_t roll    = 0;
    int32_t pitch   = 0;
    int32_t yaw     = 0;
    float   eyeOpen = 1.0f; ///< how far the eyes are open in the rendered pixels: 0 shut ... 1 wide open
};

/// One frame as the sensor and the feature graph deliver it.
struct FrameSpec
{
    uint32_t                                   seq                  = 1;
    uint64_t                                   sensorTimestampNs    = 0;
    uint64_t                                   qtimerNs             = 0;
    int64_t                                    exposureNs           = 10000000;
    int64_t                                    rollingShutterSkewNs = 5000000;
    int64_t                                    frameDurationNs      = 33333333;
    uint64_t                                   aeState              = 2;
    uint64_t                                   aeStateForZsl        = 2;
    uint32_t                                   frameType            = 0;
    uint8_t                                    afState              = 0;
    float                                      focusValue           = 100.0f;
    uint32_t                                   status       = 1;   ///< stream-buffer status word the image TBM reports
    int32_t                                    statusResult = 0;   ///< the status query's own answer
    std::vector<FrameTag>                      missing;            ///< tags left out
    bool                                       fetchFails = false; ///< every fetch of this frame fails
    bool                                       stalled    = false; ///< a producer frame that never completes
    std::vector<MotionPoint>                   gyro;               ///< explicit samples added to the shake's
    std::vector<MotionPoint>                   ois;
    std::vector<Face>                          faces;
    std::optional<std::pair<int32_t, int32_t>> tinySize;  ///< analysis image (w, h)
    std::optional<std::array<int32_t, 4>>      crop;      ///< IFE crop (l, t, w, h)
    std::optional<int32_t>                     sceneMode; ///< "cameraSceneMode"
    std::optional<int32_t>                     orientation;
    std::optional<int32_t>                     colorFilter; ///< "SensorColorFilterArr"

    bool IsMissing(FrameTag tag) const;
};

/// A walker's footfalls, added to the sway of the shake: `stepsPerSecond` jolts a second, each a
/// pitch (gyro x) pulse of peak `pitchRadPerS` and a roll (gyro z) pulse of peak `rollRadPerS` whose
/// direction alternates foot to foot, both lasting `joltMs`. A jolt's rate is one whole sine period,
/// so the camera dips and comes back: its angle swings by peak × joltMs / π. The first step falls at a
/// phase from the shake's seed, each lands up to 5 % of a step early or late (also from the seed).
/// Off by default. Scenario key "footfalls" of "generate/shake": an object of these fields, on unless
/// it says "enabled": false.
struct Footfalls
{
    bool   enabled        = false;
    double stepsPerSecond = 1.9;
    double pitchRadPerS   = 2.0;
    double rollRadPerS    = 0.6;
    double joltMs         = 40.0;
};

/// A hand shake: gyro rate (rad/s) on each axis a sum of sines of `amplitude` around `frequencyHz`,
/// with phases from `seed`, plus the `footfalls` of a walker; zero inside every `still` interval
/// (QTimer ns). Amplitude 0 and no footfalls: no shake.
struct Shake
{
    double                                     amplitude   = 0.0;
    double                                     frequencyHz = 0.0;
    uint32_t                                   seed        = 1;
    std::vector<std::pair<uint64_t, uint64_t>> still;
    Footfalls                                  footfalls;
};

/// The phone's optical image stabiliser: it shifts the lens to take back part of the camera's pitch
/// (gyro x) and yaw (gyro y), never its roll. Its controller integrates the true rotation rate, lets
/// slow turns go (a high-pass of `recentreMs`, so that a pan does not drive the lens into its stop),
/// takes back `strength` of the rest `lagUs` late, within ±`strokeUm`; the servo adds `jitterUm` of
/// real lens motion. The Hall sensor reports the lens shift (µm, x and y; z and w 0) every
/// `intervalNs` with `sampleNoiseUm` of reading noise; the sensor service streams those samples
/// besides every frame's explicit ones, none of them when `samplesMissing`. Off by default: the
/// lens stays centred and only the explicit samples stream. Scenario key "ois": an object of these
/// fields (the interval as "intervalUs"), on unless it says "enabled": false.
struct OisModelSettings
{
    bool     enabled        = false;
    double   strength       = 0.9;
    double   lagUs          = 1000.0;
    double   recentreMs     = 500.0;
    double   strokeUm       = 100.0;
    double   jitterUm       = 0.0;    ///< RMS, per axis
    double   sampleNoiseUm  = 0.0;    ///< RMS, per axis and sample
    double   focalLengthUm  = 4000.0; ///< what turns a lens shift into the angle it takes back
    uint64_t intervalNs     = 1000000;
    bool     samplesMissing = false;
    uint32_t seed           = 1; ///< of the jitter and the reading noise
};

/// Pixels for the frames' image stream buffers, drawn by the renderer (render/): a fixed chart seen
/// through the camera's true motion with rolling shutter, OIS, defocus and sensor noise. Off by
/// default: the buffers then stay as the TBM made them. Scenario key "render": an object of these
/// fields, on unless it says "enabled": false; the stream may have at most 2 097 152 pixels.
struct RenderSettings
{
    bool     enabled        = false;
    uint32_t seed           = 1;    ///< of the sensor noise (mixed with each frame's seq)
    double   diagonalFovDeg = 80.0; ///< of the stream's image: sets the focal length in pixels
    /// Focus values at or above `inFocusValue` are sharp; below, the blur radius grows linearly to
    /// `maxDefocusPx` at focus value 0.
    double inFocusValue = 100.0;
    double maxDefocusPx = 6.0;
    /// Sensor noise in 10-bit DN (scaled to the stream's depth): a read noise σ, and a shot-noise
    /// variance per DN of signal at a 10 ms exposure (shorter exposures need more gain: more noise).
    double   readNoiseDn     = 1.0;
    double   shotNoiseGain   = 0.25;
    uint32_t maxSubExposures = 32; ///< instants a row's exposure is sampled at, at most
};

/// The capture description of a selection (ChiVEVCaptureDataInfo) and its request's window.
struct Capture
{
    std::string           modeName;
    uint8_t               exposureType    = 0;
    uint32_t              dependencyCount = 0;
    std::vector<int32_t>  exposure;
    std::vector<int64_t>  expo;
    std::vector<int32_t>  iso;
    int32_t               forceZslReqByAlgo = 0;
    uint64_t              apkcaptime        = 0;
    uint64_t              startTime         = 0;
    uint64_t              endTime           = 0;
    int32_t               hdrFrameCount     = 0;
    std::vector<uint32_t> hdrZslFlags;
    uint32_t              hdrModeWord0 = 0;
    uint32_t              hdrModeWord1 = 0;
    std::vector<uint32_t> selectFlags;
    bool                  valid = true;
};

/// What a step must produce; only the keys given are compared.
struct Expect
{
    std::optional<int64_t>               result;
    std::optional<std::vector<uint32_t>> zslFinalList;
    std::optional<int64_t>               selectedFrameNumber;
    std::optional<uint64_t>              selectedSensorTimestamp;
    std::optional<std::vector<uint32_t>> sequenceIds; ///< find
    std::optional<int64_t>               status;      ///< afStatus

    bool Empty() const;
};

enum class StepKind
{
    Select,
    Find,
    FindHandle,
    AfStatus,
    ZslOffsets,
    Jitter,
    Advance,
};

/// "select", "find", "findHandle", "afStatus", "zslOffsets", "jitter", "advance".
const char* NameOfStepKind(StepKind kind);
bool        StepKindOfName(const std::string& name, StepKind& kind);

struct Step
{
    StepKind               kind = StepKind::Select;
    std::optional<Capture> capture; ///< select: overrides the scenario's capture
    // find
    uint64_t timestampNs = 0;
    uint32_t numBuffers  = 1;
    uint32_t timeoutMs   = 3000; ///< at most 60000
    bool     hdrPairs    = false;
    // findHandle
    uint32_t seq = 0;
    // jitter
    int32_t first = 0;
    int32_t last  = 0;
    // advance
    uint32_t frames = 0;
    Expect   expect;
};

enum class StreamFormat
{
    Raw10,
    Raw12,
    Raw16,
};

/// The default capture: five ZSL frames of the default exposure type, named "zsl", valid.
Capture DefaultCapture();

struct Scenario
{
    std::string name = "unnamed";
    std::string sourceFile; ///< "" for a scenario built in code

    uint32_t cameraId = 0;
    bool     hdr      = false;

    StreamFormat format = StreamFormat::Raw10;
    uint32_t     width  = 64;
    uint32_t     height = 48;

    int32_t               anchorSelectionAlgorithmType = 0; ///< EnableMFNRAnchorSelectionAlgorithmType
    std::vector<uint32_t> hdrFeatureModeCameras;

    std::map<std::string, std::string> properties;

    uint32_t sceneMode       = 0;
    uint32_t logicalCameraId = 0;
    int32_t  deviceType      = 0;
    bool     front           = false;

    /// "reference", "none", or a path to a scoring library.
    std::string scoring = "reference";

    uint64_t frameIntervalNs = 33333333; ///< of the generated stream; also the sensor's delivery delay
    Shake    shake;

    OisModelSettings ois;
    RenderSettings   render;

    std::vector<FrameSpec> frames; ///< ascending seq, consecutive or not; the newest `producing` still produced
    /// What an `advance` step streams: generated values (seq and timestamps continue after the newest frame).
    FrameSpec streamTemplate;
    uint32_t  producing = 0;

    std::optional<uint32_t> lastZSLFrameNumber;

    Capture           capture = DefaultCapture();
    std::vector<Step> steps; ///< at least one; [select] by default

    /// The frame of `seq`; null when the scenario has none.
    const FrameSpec* FrameOf(uint32_t seq) const;
};

} // namespace zslsim
