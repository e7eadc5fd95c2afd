// The scripted frame-selection library's control functions, resolved from the copy the holder loads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "algo/zslframeselect.h"
#include "chi/chitypes.h"
#include "framesel/scripted/scriptedframesel.h"

namespace test
{

/// The scripted library's control functions, resolved from the copy the holder loads (the installed
/// file, opened by its host path, is the same loaded object).
class ScriptedFramesel
{
public:
    explicit ScriptedFramesel(const std::string& hostPath);
    ~ScriptedFramesel();

    ScriptedFramesel(const ScriptedFramesel&)            = delete;
    ScriptedFramesel& operator=(const ScriptedFramesel&) = delete;

    /// True when the library loaded and every control function was found.
    bool Complete() const;

    /// True when the library exports `pName` (a variant may leave an entry point out).
    bool HasEntry(const char* pName) const;

    /// True while the library at `hostPath` is loaded in the process (by anyone).
    static bool Loaded(const std::string& hostPath);

    void Reset() const { m_reset(); }
    /// The scoring calls answer these, in call order; afterwards each answers its own frameNo.
    void SetAnswers(const std::vector<int>& answers) const;
    void FailInits(int count) const { m_failInits(count); }
    int  ScoringCalls() const { return m_callCount(); }
    int  InitCalls() const { return m_initCallCount(); }
    int  DeinitCalls() const { return m_deinitCallCount(); }
    int  LiveInstances() const { return m_liveInstances(); }

    /// The jitter entry writes results[i] and answers returns[i] on its i-th call (returns may be empty: 0).
    void SetJitterAnswers(const std::vector<ZSLJitterResult>& results, const std::vector<int>& returns = {}) const;
    int  JitterCalls() const { return m_jitterCallCount(); }

    /// Every recorded call, oldest first.
    std::vector<std::shared_ptr<ScriptedFrameselCall>> Calls() const;

    /// frameNo of every recorded scoring call, in order.
    std::vector<INT32> ScoredOffsets() const;

    /// After the holder's destruction: its library instance was ended (or, for a library without the end
    /// entry, left to the library as it was), and once `rpLibrary` is let go the library is closed,
    /// which shows the holder deleted its wrapper. Resets `rpLibrary`; nothing to check when it is null.
    static void ExpectEndedAndClosed(std::unique_ptr<ScriptedFramesel>& rpLibrary, bool withoutEndEntry,
                                     int liveBeforeDestruction, const std::string& hostPath);

private:
    void* m_pHandle = nullptr;

    ScriptedFramesel_ResetFunc            m_reset            = nullptr;
    ScriptedFramesel_SetAnswersFunc       m_setAnswers       = nullptr;
    ScriptedFramesel_SetJitterAnswersFunc m_setJitterAnswers = nullptr;
    ScriptedFramesel_JitterCallCountFunc  m_jitterCallCount  = nullptr;
    ScriptedFramesel_FailInitsFunc        m_failInits        = nullptr;
    ScriptedFramesel_CallCountFunc        m_callCount        = nullptr;
    ScriptedFramesel_InitCallCountFunc    m_initCallCount    = nullptr;
    ScriptedFramesel_DeinitCallCountFunc  m_deinitCallCount  = nullptr;
    ScriptedFramesel_LiveInstancesFunc    m_liveInstances    = nullptr;
    ScriptedFramesel_GetCallFunc          m_getCall          = nullptr;
    ScriptedFramesel_RecordedCallsFunc    m_recordedCalls    = nullptr;
};

} // namespace test
