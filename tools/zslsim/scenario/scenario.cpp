// The small lookups of the scenario model: tag and step names, the default capture, frame lookup.
#include "scenario/scenario.h"

#include <algorithm>

namespace zslsim
{
namespace
{
// Maps frame tags and step kinds to and from their scenario-file names, and answers small
// questions about scenario objects. Both directions of a mapping scan the same constant table, so
// a name that parses also prints back unchanged. A new enumerator needs a row in its table:
// without one its name is rejected and it prints as "unknown".
struct TagName
{
    FrameTag    tag;
    const char* name;
};

// The names a scenario file uses in "missing"; they follow the metadata tags they stand for.
const TagName kTagNames[] = {
    {FrameTag::Metadata, "metadata"},
    {FrameTag::SensorTimestamp, "sensorTimestamp"},
    {FrameTag::Qtimer, "qtimer"},
    {FrameTag::ExposureTime, "exposure"},
    {FrameTag::RollingShutterSkew, "rollingShutterSkew"},
    {FrameTag::FrameDuration, "frameDuration"},
    {FrameTag::AeState, "aeState"},
    {FrameTag::AeStateForZsl, "aeStateForZSL"},
    {FrameTag::FrameType, "frameType"},
    {FrameTag::AfState, "afState"},
    {FrameTag::FocusValue, "focusValue"},
};

struct KindName
{
    StepKind    kind;
    const char* name;
};

const KindName kKindNames[] = {
    {StepKind::Select, "select"},         {StepKind::Find, "find"},
    {StepKind::FindHandle, "findHandle"}, {StepKind::AfStatus, "afStatus"},
    {StepKind::ZslOffsets, "zslOffsets"}, {StepKind::Jitter, "jitter"},
    {StepKind::Advance, "advance"},
};
} // namespace

// The match is exact and case-sensitive. On false, `tag` keeps the value the caller gave it.
bool FrameTagOfName(const std::string& name, FrameTag& tag)
{
    for (const TagName& entry : kTagNames)
    {
        if (name == entry.name)
        {
            tag = entry.tag;
            return true;
        }
    }
    return false;
}

const char* NameOfFrameTag(FrameTag tag)
{
    for (const TagName& entry : kTagNames)
    {
        if (entry.tag == tag)
        {
            return entry.name;
        }
    }
    return "unknown";
}

const char* NameOfStepKind(StepKind kind)
{
    for (const KindName& entry : kKindNames)
    {
        if (entry.kind == kind)
        {
            return entry.name;
        }
    }
    return "unknown";
}

bool StepKindOfName(const std::string& name, StepKind& kind)
{
    for (const KindName& entry : kKindNames)
    {
        if (name == entry.name)
        {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

// Fields not set here keep their in-class initialisers, such as empty lists and zero times.
Capture DefaultCapture()
{
    Capture capture;
    capture.modeName        = "zsl";
    capture.exposureType    = 0;
    capture.dependencyCount = 5;
    capture.valid           = true;
    return capture;
}

// Looks only for the tag itself: with just Metadata listed, asking for Qtimer gives false, so
// Metadata has to be asked for separately.
bool FrameSpec::IsMissing(FrameTag tag) const
{
    return std::find(missing.begin(), missing.end(), tag) != missing.end();
}

// Tests presence, not value: an expected result of 0 or an empty zslFinalList still counts as an
// expectation.
bool Expect::Empty() const
{
    return !result && !zslFinalList && !selectedFrameNumber && !selectedSensorTimestamp && !sequenceIds && !status;
}

const FrameSpec* Scenario::FrameOf(uint32_t seq) const
{
    // A plain search: scenarios built in code need not keep the frames in order.
    for (const FrameSpec& frame : frames)
    {
        if (frame.seq == seq)
        {
            // Points into `frames`, so it dangles once that vector reallocates. Among duplicate
            // seqs the first wins.
            return &frame;
        }
    }
    return nullptr;
}

} // namespace zslsim
