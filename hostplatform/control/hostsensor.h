// Test control of the host sensor service: the gyro and OIS samples it answers, the operations it
// hands out, and what the library asked for. A register, get-data or unregister call fails through the
// fault switch (control/hostinjection.h; FailNextCallsAnswering picks a register's or an unregister's
// result).
#pragma once

#include <functional>
#include <vector>

#include "chi/chitypes.h"

namespace host
{

/// One sample on the QTimer time base, in nanoseconds. The service delivers gyro times in QTimer
/// ticks of 19.2 MHz (see QTimerTicksOfNs) and OIS times in nanoseconds, as the device does; `w` is
/// used by OIS only.
struct MotionSample
{
    UINT64 timeNs;
    FLOAT  x;
    FLOAT  y;
    FLOAT  z;
    FLOAT  w;
};

/// The axes of a sample at a time.
struct MotionAxes
{
    FLOAT x;
    FLOAT y;
    FLOAT z;
    FLOAT w;
};

/// A steady stream of samples: one every `intervalNs` from `firstNs` up to `lastNs`, the axes given
/// by `axes` as a function of the sample time. An interval of 0 or no `axes` gives no sample.
struct ShakeProfile
{
    UINT64                            firstNs    = 0;
    UINT64                            intervalNs = 1000000;
    UINT64                            lastNs     = ~0ull;
    std::function<MotionAxes(UINT64)> axes;
};

/// The samples of a sensor (ChiNCSDataGyro or ChiNCSDataOis): explicit samples (any order), or a
/// profile. Replaces what the sensor had; data blocks already handed out keep the samples they had.
VOID SetSensorSamples(UINT32 dataSourceType, std::vector<MotionSample> samples);
VOID SetSensorProfile(UINT32 dataSourceType, const ShakeProfile& profile);

/// `ns` on the 19.2 MHz QTimer clock, truncated: ns × 0.0192.
UINT64 QTimerTicksOfNs(UINT64 ns);

/// The operations the extension module hands out.
enum class NcsOperation : UINT32
{
    Register,
    GetData,
    ReleaseData,
    Unregister,
    Count,
};

/// The extension module leaves `operation` null in the tables it hands out from now on.
VOID WithholdNcsOperation(NcsOperation operation);

/// One time-window request the service answered, in the units of the request (gyro ticks, OIS ns).
struct SensorWindowRequest
{
    UINT32 dataSourceType;
    UINT32 cameraId;
    UINT64 start;
    UINT64 end;
    UINT32 samples; ///< the size answered
};

std::vector<SensorWindowRequest> SensorWindowRequests();

/// Per-sample requests answered with a sample.
UINT64 SensorSampleRequests();

/// Camera ids of every successful registration, in order.
std::vector<UINT32> SensorRegistrations();

/// Connection pointers still open, so that a test that made an unregistration fail can close them.
std::vector<VOID*> OpenSensorConnections();

/// Forgets samples, withheld operations, records, connections and data blocks (host::ResetPlatform
/// runs it too).
VOID ResetSensorService();

} // namespace host
