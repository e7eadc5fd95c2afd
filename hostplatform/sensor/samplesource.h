// Sample sources of the host sensor service: explicit samples or a shake profile, indexed in time order.
#pragma once

#include <memory>
#include <vector>

#include "control/hostsensor.h"

namespace host
{
namespace detail
{

/// Samples in time order, addressed by index. Immutable once made, so data blocks share it.
class SampleSource
{
public:
    virtual ~SampleSource() = default;

    /// Number of samples; 0 for none.
    virtual UINT64 Count() const = 0;

    /// Sample `index` (< Count()), and its time alone.
    virtual MotionSample At(UINT64 index) const     = 0;
    virtual UINT64       TimeAt(UINT64 index) const = 0;

    /// First index whose time, in device units (`ticks` true: QTimer ticks, else ns), is at least
    /// `start`, and the number of samples from there whose time is at most `end`.
    VOID Range(bool ticks, UINT64 start, UINT64 end, UINT64& first, UINT64& count) const;
};

std::shared_ptr<const SampleSource> MakeExplicitSource(std::vector<MotionSample> samples);
std::shared_ptr<const SampleSource> MakeProfileSource(const ShakeProfile& profile);

} // namespace detail
} // namespace host
