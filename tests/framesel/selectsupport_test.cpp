// The host's selection support: InitFindSharpFrameInit makes an instance through the library's
// "FindsharpframeInit", and answers 0 with a null handle whenever it cannot.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "framesel/frameseltest.h"
#include "framesel/scripted/scriptedframesel.h"
#include "hostplatform/control/hostselectsupport.h"
#include "support/casename.h"

#if TBM_FRAMESEL_TESTS
namespace
{
using test::LoadedLibrary;

// One library setup and whether making an instance from it should work.
struct InitCase
{
    const char* what;
    const char* library;   ///< installed at the device path; null: none
    int         failInits; ///< scripted init failures to arm
    bool        succeeds;
};

void PrintTo(const InitCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class SelectSupportTest : public test::FrameselTest, public ::testing::WithParamInterface<InitCase>
{
};

// Runs one init against the chosen library and checks the return value, the handle and the change
// in the host's call counts together.
TEST_P(SelectSupportTest, MakesAnInstanceOrAnswersZeroWithANullHandle)
{
    const InitCase&                param = GetParam();
    // Declared outside the block so that the control copy stays loaded until the test ends. The
    // armed failures live in the library's own state, which has to survive until the init call.
    std::unique_ptr<LoadedLibrary> pControl;
    if (param.library != nullptr)
    {
        Install(param.library);
        pControl.reset(new LoadedLibrary(m_tree.HostPath(ZSLFrameSelectLibraryPath)));
        auto pFailInits = pControl->Get<ScriptedFramesel_FailInitsFunc>("ScriptedFramesel_FailInits");
        // The reference library need not export the scripted control, so the pointer is required
        // only when there are failures to arm.
        if (param.failInits > 0)
        {
            ASSERT_NE(pFailInits, nullptr);
            pFailInits(param.failInits);
        }
    }
    // A wrapper is made even when nothing was installed; the init call then has to cope with a
    // library that could not be opened.
    m_pLib                          = vx::CreateLibWrapper(ZSLFrameSelectLibraryPath);
    // The counters are shared by the whole process, so the test compares two readings instead of
    // expecting fixed totals.
    host::SelectSupportCalls before = host::SelectSupportCallCounts();
    // The address of a local is non-null and cannot be an instance, so the checks can tell a
    // cleared handle, an untouched one and a new one apart.
    int                      stale  = 0;
    m_handle                        = &stale; // whatever the caller left there
    int                      result = InitFindSharpFrameInit(m_pLib, &m_handle);
    host::SelectSupportCalls after  = host::SelectSupportCallCounts();

    EXPECT_EQ(result != 0, param.succeeds) << param.what;
    if (param.succeeds)
    {
        EXPECT_NE(m_handle, nullptr);
        EXPECT_NE(m_handle, static_cast<void*>(&stale));
    }
    else
    {
        EXPECT_EQ(m_handle, nullptr) << param.what;
    }
    // The call is counted whether it succeeds or not, while the instance count below rises only on
    // success.
    EXPECT_EQ(after.initFindSharpFrameInit, before.initFindSharpFrameInit + 1);
    EXPECT_EQ(after.instancesCreated, before.instancesCreated + (param.succeeds ? 1u : 0u));
}

// The first three cases fail at successive stages: no library to open, no init entry in it, and an
// init entry that reports failure.
INSTANTIATE_TEST_SUITE_P(Libraries, SelectSupportTest,
                         ::testing::Values(InitCase{"no library installed", nullptr, 0, false},
                                           InitCase{"library without the init entry",
                                                    TBM_SCRIPTED_FRAMESEL_NOINIT_LIBRARY, 0, false},
                                           InitCase{"init reports failure", TBM_SCRIPTED_FRAMESEL_LIBRARY, 1, false},
                                           InitCase{"scripted library", TBM_SCRIPTED_FRAMESEL_LIBRARY, 0, true},
                                           InitCase{"reference library", TBM_FRAMESEL_LIBRARY, 0, true}),
                         [](const ::testing::TestParamInfo<InitCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

class SelectSupportArgumentsTest : public test::FrameselTest
{
};

// Passes a null library and then a null handle address. The first must still clear the caller's
// handle, and neither may reach the library's init.
TEST_F(SelectSupportArgumentsTest, NullArgumentsAnswerZeroWithoutCallingTheLibrary)
{
    Install(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    LoadedLibrary control(m_tree.HostPath(ZSLFrameSelectLibraryPath));
    // This counter sits inside the library, so it shows directly whether init was entered, which
    // the host's own counts cannot.
    auto          pInitCalls = control.Get<ScriptedFramesel_InitCallCountFunc>("ScriptedFramesel_InitCallCount");
    ASSERT_NE(pInitCalls, nullptr);
    m_pLib = vx::CreateLibWrapper(ZSLFrameSelectLibraryPath);

    int   stale   = 0;
    void* pHandle = &stale;
    EXPECT_EQ(InitFindSharpFrameInit(nullptr, &pHandle), 0);
    EXPECT_EQ(pHandle, nullptr);
    EXPECT_EQ(InitFindSharpFrameInit(m_pLib, nullptr), 0);
    EXPECT_EQ(pInitCalls(), 0);
}

TEST_F(SelectSupportArgumentsTest, HolderStyleHandleRoundTrips)
{
    // The holder keeps the instance as a 64-bit value and hands its address on.
    Install(TBM_FRAMESEL_LIBRARY);
    m_pLib          = vx::CreateLibWrapper(ZSLFrameSelectLibraryPath);
    // The pointer is written straight into this variable's storage, so the round trip depends on
    // pointers being 64 bits wide.
    uint64_t handle = 0;
    EXPECT_NE(InitFindSharpFrameInit(m_pLib, reinterpret_cast<void**>(&handle)), 0);
    EXPECT_NE(handle, 0u);
    FindsharpframeDeinitFunc pDeinit = Entry<FindsharpframeDeinitFunc>(ZSLFindsharpframeDeinitName);
    ASSERT_NE(pDeinit, nullptr);
    // The reference library returns 1 for success and sets the handle to zero through the address
    // it was given. The instance is held in the local and not in m_handle, so the test ends it
    // itself.
    EXPECT_EQ(pDeinit(reinterpret_cast<void**>(&handle)), 1);
    EXPECT_EQ(handle, 0u);
}

// Setting up twice must succeed both times, and each call must be counted, hence the difference of
// 2.
TEST_F(SelectSupportArgumentsTest, AllocatorSetUpIsCountedAndSucceeds)
{
    host::SelectSupportCalls before = host::SelectSupportCallCounts();
    EXPECT_NE(InitSelectAllocator(), 0);
    EXPECT_NE(InitSelectAllocator(), 0);
    EXPECT_EQ(host::SelectSupportCallCounts().initSelectAllocator, before.initSelectAllocator + 2);
}

TEST_F(SelectSupportArgumentsTest, ResetClearsTheCounts)
{
    // These two calls raise the counters so that the reset has something to clear; the null
    // arguments keep any library out of it.
    InitSelectAllocator();
    InitFindSharpFrameInit(nullptr, nullptr);
    host::detail::ResetSelectSupport();
    host::SelectSupportCalls calls = host::SelectSupportCallCounts();
    EXPECT_EQ(calls.initSelectAllocator, 0u);
    EXPECT_EQ(calls.initFindSharpFrameInit, 0u);
    EXPECT_EQ(calls.instancesCreated, 0u);
}

} // namespace
#endif
