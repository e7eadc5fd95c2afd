// The phone around the library for one run: device, camera, streamed frames, motion and delivery.
#include "run/camerarig.h"

#include <algorithm>
#include <cmath>

#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/hostsensor.h"
#include "hostplatform/control/hostveda.h"
#include "hostplatform/control/ledger.h"
#include "ncs/chincs.h"
#include "run/cameraports.h"
#include "run/delivery.h"
#include "run/devicesetup.h"
#include "run/framepixels.h"
#include "run/frametags.h"
#include "scenario/motion.h"

namespace zslsim
{

namespace
{
/// Room in the TBMs beyond every frame the scenario streams, so that no frame is recycled.
const uint32_t SpareCapacity = 64;

/// Most points of the gyro magnitude handed to the reports.
const size_t MaxMagnitudePoints = 2000;

uint32_t AdvancedFrames(const Scenario& scenario)
{
    uint32_t frames = 0;
    for (const Step& step : scenario.steps)
    {
        if (step.kind == StepKind::Advance)
        {
            frames += step.frames;
        }
    }
    return frames;
}

bool CheckConsecutive(const std::vector<FrameSpec>& frames, std::string& error)
{
    for (size_t i = 1; i < frames.size(); i++)
    {
        if (frames[i].seq != frames[i - 1].seq + 1)
        {
            error = "frames " + std::to_string(frames[i - 1].seq) + " and " + std::to_string(frames[i].seq) +
                    " are not consecutive: a TBM numbers its frames one by one";
            return false;
        }
    }
    return true;
}

/// The frame the sensor streams after `previous` (null: the template's first frame).
FrameSpec NextFrame(const Scenario& scenario, const FrameSpec* pPrevious)
{
    FrameSpec frame = scenario.streamTemplate;
    frame.stalled   = false;
    if (pPrevious != nullptr)
    {
        frame.seq               = pPrevious->seq + 1;
        frame.sensorTimestampNs = pPrevious->sensorTimestampNs + scenario.frameIntervalNs;
        frame.qtimerNs          = pPrevious->qtimerNs + scenario.frameIntervalNs;
    }
    return frame;
}

std::vector<host::MotionSample> ToHost(const std::vector<MotionPoint>& points)
{
    std::vector<host::MotionSample> samples;
    samples.reserve(points.size());
    for (const MotionPoint& point : points)
    {
        samples.push_back(host::MotionSample{point.timeNs, point.x, point.y, point.z, point.w});
    }
    return samples;
}

uint64_t SaturatingSub(uint64_t a, uint64_t b)
{
    return (a > b) ? a - b : 0;
}

uint64_t NonNegative(int64_t value)
{
    return (value > 0) ? static_cast<uint64_t>(value) : 0;
}
} // namespace

struct CameraRig::State
{
    Scenario                     scenario;
    DeviceSetup                  device;
    CameraPorts                  ports;
    std::unique_ptr<Delivery>    pDelivery;
    std::unique_ptr<FramePixels> pPixels;           ///< null unless the scenario renders or models OIS
    std::vector<FrameSpec>       frames;            ///< streamed, ascending seq
    size_t                       firstAdvanced = 0; ///< frames from here on were streamed by Advance
    std::vector<MotionPoint>     gyro;              ///< what the sensor service answers, ascending time
    bool                         built    = false;  ///< the TBMs exist
    bool                         torndown = false;

    FrameTargets Targets() const { return FrameTargets{ports.Images(), ports.Metadata()}; }

    /// The new frame's sequence id; InvalidSequenceId when the TBMs are out of step.
    uint32_t BeginFrame() const
    {
        std::vector<host::HostTbm*> tbms = ports.All();
        uint32_t                    seq  = tbms.empty() ? host::HostTbm::InvalidSequenceId : tbms.front()->BeginFrame();
        for (size_t i = 1; i < tbms.size(); i++)
        {
            if (tbms[i]->BeginFrame() != seq)
            {
                seq = host::HostTbm::InvalidSequenceId;
            }
        }
        return seq;
    }

    void CompleteFrame(uint32_t seq) const
    {
        for (host::HostTbm* pTbm : ports.All())
        {
            pTbm->CompleteFrame(seq);
        }
    }

    /// Begins `frame` on every TBM and writes it; it stays produced when `producing`.
    bool Stream(const FrameSpec& frame, bool producing, std::string& error);
    bool StreamScenarioFrames(std::string& error);
    void UpdateMotion();
};

bool CameraRig::State::Stream(const FrameSpec& frame, bool producing, std::string& error)
{
    uint32_t seq = BeginFrame();
    if (seq != frame.seq)
    {
        error = "frame " + std::to_string(frame.seq) + " got sequence id " + std::to_string(seq) + " from the TBMs";
        return false;
    }
    if (!WriteFrame(frame, scenario.front, Targets(), error) ||
        (pPixels != nullptr && !pPixels->Write(frame, ports.Images(), error)))
    {
        return false;
    }
    frames.push_back(frame);
    if (producing || frame.stalled)
    {
        pDelivery->AddProducing(seq, frame.stalled);
    }
    else
    {
        CompleteFrame(seq);
    }
    return true;
}

bool CameraRig::State::StreamScenarioFrames(std::string& error)
{
    size_t count     = scenario.frames.size();
    size_t producing = std::min<size_t>(scenario.producing, count);
    for (size_t i = 0; i < count; i++)
    {
        if (!Stream(scenario.frames[i], i >= count - producing, error))
        {
            return false;
        }
    }
    firstAdvanced = frames.size();
    return true;
}

void CameraRig::State::UpdateMotion()
{
    if (frames.empty())
    {
        gyro.clear();
        host::SetSensorSamples(ChiNCSDataGyro, {});
        host::SetSensorSamples(ChiNCSDataOis, {});
        return;
    }
    // The library asks for [qtimer - 2 exposure, qtimer + 2 skew] per frame; a frame interval more on
    // each side leaves room for the reports' exposure bars.
    uint64_t                 firstNs = ~0ull;
    uint64_t                 lastNs  = 0;
    std::vector<MotionPoint> ois;
    for (const FrameSpec& frame : frames)
    {
        firstNs = std::min(firstNs, SaturatingSub(frame.qtimerNs, 2 * NonNegative(frame.exposureNs)));
        lastNs  = std::max(lastNs, frame.qtimerNs + 2 * NonNegative(frame.rollingShutterSkewNs));
        ois.insert(ois.end(), frame.ois.begin(), frame.ois.end());
    }
    firstNs = SaturatingSub(firstNs, scenario.frameIntervalNs);
    lastNs += scenario.frameIntervalNs;
    if (pPixels != nullptr)
    {
        std::vector<MotionPoint> modelled = pPixels->OisSamples(firstNs, lastNs);
        ois.insert(ois.end(), modelled.begin(), modelled.end());
    }
    std::stable_sort(ois.begin(), ois.end(),
                     [](const MotionPoint& a, const MotionPoint& b) { return a.timeNs < b.timeNs; });
    gyro = GyroSamples(scenario, firstNs, lastNs);
    host::SetSensorSamples(ChiNCSDataGyro, ToHost(gyro));
    host::SetSensorSamples(ChiNCSDataOis, ToHost(ois));
}

CameraRig::CameraRig() : m_pState(new State()) {}

CameraRig::~CameraRig()
{
    TearDown();
}

bool CameraRig::Build(const Scenario& scenario, std::string& error, const std::function<void()>& afterReset)
{
    State& state = *m_pState;
    if (state.built || state.torndown)
    {
        error = "the camera rig is already built";
        return false;
    }
    host::ResetPlatform();
    if (afterReset)
    {
        afterReset();
    }
    host::ClearVedaRecords();
    state.scenario = scenario;
    if (!state.device.Make(scenario, error) || !CheckConsecutive(scenario.frames, error))
    {
        return false;
    }
    uint32_t firstSeq = scenario.frames.empty() ? scenario.streamTemplate.seq : scenario.frames.front().seq;
    uint32_t capacity = static_cast<uint32_t>(scenario.frames.size()) + AdvancedFrames(scenario) + SpareCapacity;
    state.ports.Create(scenario, firstSeq, capacity);
    state.built = true;
    if (FramePixels::Needed(scenario))
    {
        state.pPixels = std::make_unique<FramePixels>(scenario);
    }
    state.pDelivery = std::make_unique<Delivery>(state.ports.All(), scenario.frameIntervalNs);
    state.ports.Announce();
    if (!state.StreamScenarioFrames(error))
    {
        return false;
    }
    state.UpdateMotion();
    state.pDelivery->Start();
    return true;
}

void CameraRig::KeepDeviceAt(const std::string& directory)
{
    m_pState->device.KeepAt(directory);
}

const std::string& CameraRig::DeviceTree() const
{
    return m_pState->device.Root();
}

bool CameraRig::DeviceTreeKept() const
{
    return m_pState->device.Kept();
}

void CameraRig::Advance(uint32_t count, uint32_t& completed, uint32_t& streamed)
{
    // The sensor's frames are the rig's doing, not the library's: a fault-injection run counts none of it.
    host::UncountedScope uncounted;
    State&               state = *m_pState;
    completed                  = 0;
    streamed                   = 0;
    if (!state.built || state.torndown)
    {
        return;
    }
    completed = state.pDelivery->CompleteAll();
    for (uint32_t i = 0; i < count; i++)
    {
        const FrameSpec* pPrevious = state.frames.empty() ? nullptr : &state.frames.back();
        std::string      error;
        if (!state.Stream(NextFrame(state.scenario, pPrevious), false, error))
        {
            break;
        }
        streamed++;
    }
    state.UpdateMotion();
}

void CameraRig::TearDown()
{
    State& state = *m_pState;
    if (state.pDelivery != nullptr)
    {
        state.pDelivery->Stop();
    }
    if (state.built && !state.torndown)
    {
        state.ports.TearDown();
        state.torndown = true;
    }
}

uint32_t CameraRig::CameraId() const
{
    return m_pState->scenario.cameraId;
}

host::HostTbm* CameraRig::Image() const
{
    return m_pState->built ? m_pState->ports.Image() : nullptr;
}

host::HostTbm* CameraRig::SubImage() const
{
    return m_pState->built ? m_pState->ports.SubImage() : nullptr;
}

host::HostTbm* CameraRig::Metadata() const
{
    return m_pState->built ? m_pState->ports.Metadata() : nullptr;
}

namespace
{
/// A list's sequence ids in order, so that a long queue's rows each find theirs without a scan.
std::vector<UINT32> SortedIds(host::HostTbm& tbm, SearchOption list)
{
    std::vector<UINT32> ids = tbm.GetAllSequenceId(list, 0);
    std::sort(ids.begin(), ids.end());
    return ids;
}

/// Which list holds `seq`; both lists are sorted.
FrameList ListIn(uint32_t seq, const std::vector<UINT32>& consumer, const std::vector<UINT32>& producer)
{
    if (std::binary_search(consumer.begin(), consumer.end(), seq))
    {
        return FrameList::Consumer;
    }
    if (std::binary_search(producer.begin(), producer.end(), seq))
    {
        return FrameList::Producer;
    }
    return FrameList::Gone;
}
} // namespace

CHIBUFFERHANDLE CameraRig::BufferHandleOf(uint32_t seq) const
{
    host::HostTbm*   pImage  = Image();
    ChiStreamBuffer* pBuffer = (pImage != nullptr) ? pImage->StreamBufferOf(seq) : nullptr;
    return (pBuffer != nullptr) ? pBuffer->bufferInfo.phBufferHandle : nullptr;
}

uint64_t CameraRig::SensorTimestampOf(uint32_t seq) const
{
    for (const FrameSpec& frame : m_pState->frames)
    {
        if (frame.seq == seq)
        {
            return frame.sensorTimestampNs;
        }
    }
    return 0;
}

std::vector<FrameRow> CameraRig::Rows() const
{
    const State&        state  = *m_pState;
    host::HostTbm*      pImage = Image();
    std::vector<UINT32> consumer;
    std::vector<UINT32> producer;
    if (pImage != nullptr)
    {
        consumer = SortedIds(*pImage, SearchOptionConsumer);
        producer = SortedIds(*pImage, SearchOptionProducer);
    }
    std::vector<FrameRow> rows;
    rows.reserve(state.frames.size());
    for (size_t i = 0; i < state.frames.size(); i++)
    {
        const FrameSpec& frame = state.frames[i];
        FrameRow         row;
        row.seq                  = frame.seq;
        row.list                 = ListIn(frame.seq, consumer, producer);
        row.sensorTimestampNs    = frame.sensorTimestampNs;
        row.qtimerNs             = frame.qtimerNs;
        row.exposureNs           = frame.exposureNs;
        row.rollingShutterSkewNs = frame.rollingShutterSkewNs;
        row.aeState              = frame.aeState;
        row.aeStateForZsl        = frame.aeStateForZsl;
        row.frameType            = frame.frameType;
        row.focusValue           = frame.focusValue;
        row.hasMetadata          = !frame.IsMissing(FrameTag::Metadata);
        row.motionMrad           = MotionBlurMrad(frame, state.gyro);
        row.streamedLater        = i >= state.firstAdvanced;
        row.sharpness            = state.pPixels != nullptr ? state.pPixels->SharpnessOf(frame.seq) : std::nullopt;
        rows.push_back(row);
    }
    return rows;
}

std::vector<SensorDelivery> CameraRig::Deliveries() const
{
    return (m_pState->pDelivery != nullptr) ? m_pState->pDelivery->Deliveries() : std::vector<SensorDelivery>();
}

uint64_t CameraRig::SensorThreadId() const
{
    return (m_pState->pDelivery != nullptr) ? m_pState->pDelivery->ThreadId() : 0;
}

std::vector<std::pair<uint64_t, double>> CameraRig::GyroMagnitude() const
{
    const std::vector<MotionPoint>& gyro = m_pState->gyro;
    // Each point stands for a run of samples and keeps its strongest, so that no jolt disappears.
    size_t                                   stride = (gyro.size() + MaxMagnitudePoints - 1) / MaxMagnitudePoints;
    std::vector<std::pair<uint64_t, double>> points;
    for (size_t start = 0; start < gyro.size(); start += stride)
    {
        std::pair<uint64_t, double> strongest(gyro[start].timeNs, -1.0);
        for (size_t i = start; i < std::min(gyro.size(), start + stride); i++)
        {
            const MotionPoint& sample = gyro[i];
            double             x      = sample.x;
            double             y      = sample.y;
            double             z      = sample.z;
            double             norm   = std::sqrt(x * x + y * y + z * z);
            if (norm > strongest.second)
            {
                strongest = std::make_pair(sample.timeNs, norm);
            }
        }
        points.push_back(strongest);
    }
    return points;
}

} // namespace zslsim
