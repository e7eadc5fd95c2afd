// The replayer's state: slots holding what the replay's own calls handed out, and prepared inputs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "algo/zslframeselect.h"
#include "control/hostcallrecord.h"
#include "replay/recording.h"

namespace host
{
namespace detail
{

/// What the replay's call handed out in place of one recorded slot.
struct ReplaySlot
{
    void*                 pObject = nullptr;
    std::shared_ptr<void> owner;        ///< the reference of a shared object (metadata copy, camera buffer)
    bool                  live = false; ///< handed out and not yet given back by a later call
};

/// Scoring inputs rebuilt from a recorded call's copies, pointing into each other.
struct PreparedScoring
{
    ZSLImageInfo                 image = {};
    ZSLGyroInfo                  gyro  = {};
    ZSLOisInfo                   ois   = {};
    std::vector<ZSLSensorSample> gyroSamples;
    std::vector<ZSLSensorSample> oisSamples;
    ZSLFaceRect                  rects[ZSLMaxFaces]  = {};
    ZSLFaceAngle                 angles[ZSLMaxFaces] = {};
    ZSLJitterCall                jitter              = {};
};

/// One call's answer in the replay, compared with the recorded one.
struct ReplayAnswer
{
    int64_t             code = 0;
    std::vector<UINT32> list; ///< a sequence id list (moved from the platform's answer)
};

} // namespace detail

struct CallReplayer::State
{
    std::shared_ptr<const CallRecording> recording;
    std::vector<detail::ReplaySlot>      slots;
    std::vector<detail::PreparedScoring> scoring;   ///< per recorded call; filled for scoring calls
    std::vector<std::string>             names;     ///< per recorded call; camera-buffer names
    std::vector<uint8_t>                 scratch;   ///< outputs and destinations of the replay's own
    std::vector<uint8_t>                 workBlock; ///< zeroed work block of the scoring entries
    ZSLEyeOpenWork                       eyeWork = {};
    std::vector<uint8_t>                 eyeArea;
    ZSLJitterResult                      jitterResult = {};
    std::vector<FILE*>                   openFiles; ///< closed at the end of a run
    std::vector<void*>                   openLibraries;
    size_t                               fileCount    = 0;
    size_t                               libraryCount = 0;
    std::string                          mismatch;
    detail::ReplayAnswer                 answer;
};

namespace detail
{
/// Issues recorded call `index` with the replay's substitutes; fills `state.answer` and the call's slots.
void IssueCall(CallReplayer::State& state, size_t index);

/// Gives back what slot `slot` holds (a handle released, a block freed, a connection closed).
void GiveBack(CallReplayer::State& state, uint32_t slot);

/// Bytes of scratch the call needs.
size_t ScratchBytesOf(const CallRecording& recording, const RecordedCall& call);

/// Fills the prepared inputs of a scoring call.
void PrepareScoring(const CallRecording& recording, const RecordedCall& call, PreparedScoring& prepared);
} // namespace detail

} // namespace host
