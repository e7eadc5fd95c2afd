// The scripted frame-selection library's control functions.
#include "scriptedframesel.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

namespace test
{

namespace
{
// Opens the scripted library by path, finds its control functions by name and wraps them, so that
// tests can script answers and read back recorded calls. A missing library or symbol leaves null
// pointers without an error, so Complete must be true before the forwarding methods are used, as
// they call through the pointers unchecked. The handle kept here is one reference on the loaded
// library, which is why ExpectEndedAndClosed drops the wrapper before it asks Loaded.
template <typename Function> Function Resolve(void* pHandle, const char* pName)
{
    // A null handle must not reach dlsym: where RTLD_DEFAULT is null, it would search the whole
    // process and could find another library's symbol.
    return (pHandle == nullptr) ? nullptr : reinterpret_cast<Function>(dlsym(pHandle, pName));
}
} // namespace

ScriptedFramesel::ScriptedFramesel(const std::string& hostPath) : m_pHandle(dlopen(hostPath.c_str(), RTLD_NOW))
{
    m_reset            = Resolve<ScriptedFramesel_ResetFunc>(m_pHandle, "ScriptedFramesel_Reset");
    m_setAnswers       = Resolve<ScriptedFramesel_SetAnswersFunc>(m_pHandle, "ScriptedFramesel_SetAnswers");
    m_setJitterAnswers = Resolve<ScriptedFramesel_SetJitterAnswersFunc>(m_pHandle, "ScriptedFramesel_SetJitterAnswers");
    m_jitterCallCount  = Resolve<ScriptedFramesel_JitterCallCountFunc>(m_pHandle, "ScriptedFramesel_JitterCallCount");
    m_failInits        = Resolve<ScriptedFramesel_FailInitsFunc>(m_pHandle, "ScriptedFramesel_FailInits");
    m_callCount        = Resolve<ScriptedFramesel_CallCountFunc>(m_pHandle, "ScriptedFramesel_CallCount");
    m_initCallCount    = Resolve<ScriptedFramesel_InitCallCountFunc>(m_pHandle, "ScriptedFramesel_InitCallCount");
    m_deinitCallCount  = Resolve<ScriptedFramesel_DeinitCallCountFunc>(m_pHandle, "ScriptedFramesel_DeinitCallCount");
    m_liveInstances    = Resolve<ScriptedFramesel_LiveInstancesFunc>(m_pHandle, "ScriptedFramesel_LiveInstances");
    m_getCall          = Resolve<ScriptedFramesel_GetCallFunc>(m_pHandle, "ScriptedFramesel_GetCall");
    m_recordedCalls    = Resolve<ScriptedFramesel_RecordedCallsFunc>(m_pHandle, "ScriptedFramesel_RecordedCalls");
}

ScriptedFramesel::~ScriptedFramesel()
{
    if (m_pHandle != nullptr)
    {
        dlclose(m_pHandle);
    }
}

bool ScriptedFramesel::Complete() const
{
    return m_reset && m_setAnswers && m_setJitterAnswers && m_jitterCallCount && m_failInits && m_callCount &&
           m_initCallCount && m_deinitCallCount && m_liveInstances && m_getCall && m_recordedCalls;
}

bool ScriptedFramesel::HasEntry(const char* pName) const
{
    return m_pHandle != nullptr && dlsym(m_pHandle, pName) != nullptr;
}

bool ScriptedFramesel::Loaded(const std::string& hostPath)
{
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so asking does
    // not load it.
    void* pHandle = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pHandle != nullptr)
    {
        // A successful probe adds a reference too; without this close the question itself would
        // keep the library loaded. The pointer serves only as a null test afterwards.
        dlclose(pHandle);
    }
    return pHandle != nullptr;
}

void ScriptedFramesel::SetAnswers(const std::vector<int>& answers) const
{
    m_setAnswers(answers.data(), static_cast<int>(answers.size()));
}

void ScriptedFramesel::SetJitterAnswers(const std::vector<ZSLJitterResult>& results,
                                        const std::vector<int>&             returns) const
{
    // The length of results wins, and returns sets the count only when results is empty. Two
    // results without returns pass count 2 and a null returns pointer; no results with three
    // returns pass count 3 and a null results pointer.
    int count = static_cast<int>(results.empty() ? returns.size() : results.size());
    m_setJitterAnswers(results.empty() ? nullptr : results.data(), returns.empty() ? nullptr : returns.data(), count);
}

std::vector<std::shared_ptr<ScriptedFrameselCall>> ScriptedFramesel::Calls() const
{
    std::vector<std::shared_ptr<ScriptedFrameselCall>> calls;
    int                                                count = m_recordedCalls();
    for (int i = 0; i < count; i++)
    {
        std::shared_ptr<ScriptedFrameselCall> pCall(new ScriptedFrameselCall());
        // Clearing the bytes requires the record to stay plain data, without members that have
        // constructors.
        std::memset(pCall.get(), 0, sizeof(*pCall));
        // An index for which the library answers 0 is skipped, so the list can be shorter than the
        // recorded count, and ScoredOffsets shortens with it.
        if (m_getCall(i, pCall.get()) != 0)
        {
            calls.push_back(pCall);
        }
    }
    return calls;
}

std::vector<INT32> ScriptedFramesel::ScoredOffsets() const
{
    std::vector<INT32> offsets;
    for (const std::shared_ptr<ScriptedFrameselCall>& pCall : Calls())
    {
        offsets.push_back(pCall->image.frameNo);
    }
    return offsets;
}

void ScriptedFramesel::ExpectEndedAndClosed(std::unique_ptr<ScriptedFramesel>& rpLibrary, bool withoutEndEntry,
                                            int liveBeforeDestruction, const std::string& hostPath)
{
    if (rpLibrary == nullptr)
    {
        return;
    }
    // The instance count is read before the wrapper is released, because LiveInstances calls into
    // the library. If one instance was live before destruction, one must remain without the end
    // entry, and none with it.
    if (withoutEndEntry)
    {
        EXPECT_EQ(rpLibrary->LiveInstances(), liveBeforeDestruction)
            << "without its end entry the library's instance is the library's to free";
    }
    else
    {
        EXPECT_EQ(rpLibrary->LiveInstances(), 0) << "the holder's destruction must end its library instance";
    }
    rpLibrary.reset();
    EXPECT_FALSE(Loaded(hostPath))
        << "the holder's destruction must delete its library wrapper, which closes the library";
}

} // namespace test
