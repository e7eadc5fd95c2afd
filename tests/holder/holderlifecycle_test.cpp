// A holder's creation, take-over flags and destruction, including the algorithm library's deinit.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/devicetree.h"
#include "support/holdertest.h"
#include "support/scriptedframesel.h"
#include "tbmholder/chitbmholder.h"
#include "vx/libwrapper.h"

namespace
{
using test::HolderTest;

// Gives each test a holder whose TBMs are set directly on its members, without going through the
// manager. The test keeps its own pointers to them, so it can still ask after the holder is gone
// which ones were destroyed.
class HolderLifecycleTest : public HolderTest
{
protected:
    /// A holder for camera 3 with image, sub image and metadata TBMs that the test owns.
    void SetUp() override
    {
        HolderTest::SetUp();
        m_pImage    = host::HostTbm::Create(host::TbmOptions());
        m_pSubImage = host::HostTbm::Create(host::TbmOptions());
        m_pMetadata = host::HostTbm::Create(host::TbmOptions());
        m_pHolder   = ChiTBMHolder::Create(3);
        ASSERT_NE(m_pHolder, nullptr);
        m_pHolder->m_pImageTargetBufferManager    = m_pImage;
        m_pHolder->m_pSubImageTargetBufferManager = m_pSubImage;
        m_pHolder->m_pMetadataTargetBufferManager = m_pMetadata;
    }

    /// Destroys the holder if the test did not, then the TBMs the holder did not destroy.
    void TearDown() override
    {
        if (m_pHolder != nullptr)
        {
            // Passing 0 makes the holder leave its TBMs alone, so the loop below finds and
            // destroys them.
            DestroyHolder(0);
        }
        for (host::HostTbm* pTbm : {m_pImage, m_pSubImage, m_pMetadata})
        {
            // A TBM that the holder destroyed can still be asked about it; the check keeps it from
            // being destroyed a second time.
            if (!pTbm->IsDestroyed())
            {
                pTbm->Destroy();
            }
        }
        HolderTest::TearDown();
    }

    // Tests end the holder through this helper because it also clears m_pHolder. After a direct
    // call to Destroy(), TearDown() would destroy the same holder again.
    void DestroyHolder(INT bDestroyImageTBM)
    {
        m_pHolder->Destroy(bDestroyImageTBM);
        m_pHolder = nullptr;
    }

    host::HostTbm* m_pImage    = nullptr;
    host::HostTbm* m_pSubImage = nullptr;
    host::HostTbm* m_pMetadata = nullptr;
    ChiTBMHolder*  m_pHolder   = nullptr;
};

TEST_F(HolderLifecycleTest, CreatedHolderStartsEmpty)
{
    // Makes a second holder, because the one from SetUp() already has its TBM pointers filled in.
    ChiTBMHolder* pHolder = ChiTBMHolder::Create(3);
    ASSERT_NE(pHolder, nullptr);
    EXPECT_EQ(pHolder->m_phyCameraId, 3u);
    EXPECT_EQ(pHolder->m_deviceType, -1);
    EXPECT_EQ(pHolder->m_refCount, 0u);
    EXPECT_EQ(pHolder->m_pImageTargetBufferManager, nullptr);
    EXPECT_EQ(pHolder->m_lastZSLFrameNumber, 0u);
    EXPECT_TRUE(pHolder->m_zslFinalList.empty());
    EXPECT_TRUE(pHolder->m_zslFinaLlistBufferHandle.empty());
    EXPECT_TRUE(pHolder->m_mappedBufferList.empty());
    EXPECT_NE(pHolder->m_pLock, nullptr);
    EXPECT_EQ(pHolder->m_pAlgoLib, nullptr);
    EXPECT_EQ(pHolder->m_accInfo[0], '\0');
    char expected[64];
    // The address in the text ties the log line to this holder, as the one from SetUp() was
    // created as well.
    snprintf(expected, sizeof(expected), "Created TBMHolder %p", static_cast<void*>(pHolder));
    EXPECT_EQ(host::LogsContaining(expected).size(), 1u);
    pHolder->Destroy(0);
}

// Pairs the argument of Destroy() and the two flags with the expected outcome. A TBM goes only
// when the argument is nonzero and its own flag is set.
struct DestroyCase
{
    const char* what;
    INT         bDestroyImageTBM;
    UINT32      imageFlag;
    UINT32      subFlag;
    bool        imageDestroyed;
    bool        subDestroyed;
};

void PrintTo(const DestroyCase& value, std::ostream* pStream)
{
    *pStream << value.what;
}

class HolderDestroyTest : public HolderLifecycleTest, public ::testing::WithParamInterface<DestroyCase>
{
};

TEST_P(HolderDestroyTest, DestroysExactlyTheTbmsItOwns)
{
    const DestroyCase& param            = GetParam();
    // The flags are written directly, so the case does not depend on SetDestroyFlag(), which has
    // its own test.
    m_pHolder->m_imageTBMDestroyFlag    = param.imageFlag;
    m_pHolder->m_subImageTBMDestroyFlag = param.subFlag;
    DestroyHolder(param.bDestroyImageTBM);
    // Comparing the count with exactly 1 also catches a TBM that is destroyed twice.
    EXPECT_EQ(m_pImage->DestroyCount(), param.imageDestroyed ? 1u : 0u) << param.what;
    EXPECT_EQ(m_pSubImage->DestroyCount(), param.subDestroyed ? 1u : 0u) << param.what;
    EXPECT_EQ(m_pMetadata->DestroyCount(), 0u) << param.what << ": the metadata TBM is never the holder's";
    EXPECT_EQ(host::LogsContaining("bDestroyImageTBM = " + std::to_string(param.bDestroyImageTBM)).size(), 1u);
}

// The last case has both flags set but passes 0 to Destroy(), so neither TBM may go.
INSTANTIATE_TEST_SUITE_P(
    Flags, HolderDestroyTest,
    ::testing::Values(DestroyCase{"no flags", 1, 0, 0, false, false}, DestroyCase{"image flag", 1, 1, 0, true, false},
                      DestroyCase{"sub flag", 1, 0, 1, false, true}, DestroyCase{"both flags", 1, 1, 1, true, true},
                      DestroyCase{"destroy 0 ignores flags", 0, 1, 1, false, false}),
    [](const ::testing::TestParamInfo<DestroyCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

// The flag is chosen by comparing the given pointer with the holder's image and sub image TBMs.
// The metadata TBM, an unrelated one and null match neither, so both flags stay 0.
TEST_F(HolderLifecycleTest, SetDestroyFlagMarksOnlyImageTbms)
{
    m_pHolder->SetDestroyFlag(m_pMetadata);
    host::HostTbm* pForeign = host::HostTbm::Create(host::TbmOptions());
    m_pHolder->SetDestroyFlag(pForeign);
    m_pHolder->SetDestroyFlag(nullptr);
    EXPECT_EQ(m_pHolder->m_imageTBMDestroyFlag, 0u);
    EXPECT_EQ(m_pHolder->m_subImageTBMDestroyFlag, 0u);
    m_pHolder->SetDestroyFlag(m_pSubImage);
    EXPECT_EQ(m_pHolder->m_imageTBMDestroyFlag, 0u);
    EXPECT_EQ(m_pHolder->m_subImageTBMDestroyFlag, 1u);
    m_pHolder->SetDestroyFlag(m_pImage);
    EXPECT_EQ(m_pHolder->m_imageTBMDestroyFlag, 1u);
    // With both flags now set, this destroys the image and sub image TBMs and leaves the metadata
    // TBM to TearDown().
    DestroyHolder(1);
    // The holder never held this TBM, so the test has to destroy it.
    pForeign->Destroy();
}

TEST_F(HolderLifecycleTest, CreateFailsCleanlyWhenItsLockCannotBeMade)
{
    // Armed only after SetUp() has made its holder, so the failure hits the lock of the new one.
    host::FailNextCalls(host::CallSite::MutexCreate);
    EXPECT_EQ(ChiTBMHolder::Create(4), nullptr);
    EXPECT_EQ(host::LogsContaining("Failed to create lock of TBMHolder").size(), 1u);
    DestroyHolder(0);
}

TEST_F(HolderLifecycleTest, AnnouncementWithoutHolderLockFilesNothing)
{
    ChiStream                           stream = {};
    ChiFeature2Base::ChiFeaturePortData port   = {{0, 0, test::kImagePortId, 3, 0}, "ImageOut", &stream, 0, 0};
    // Fetches the manager before the failure is armed, so that nothing set up on its first use can
    // take the failure meant for the holder's lock.
    ChiTBMHolderManager::GetInstance();
    host::FailNextCalls(host::CallSite::MutexCreate);
    ChiTBMHolderManager::GetInstance()->OnTargetBufferManagerCreated(m_pImage, 4, &port, 0, test::kImagePortId,
                                                                     test::kMetadataPortId);
    // The slot for camera 4 must stay empty, and registering for that camera then answers null.
    EXPECT_EQ(ChiTBMHolderManager::GetInstance()->m_pTBMHolders[4], nullptr);
    EXPECT_EQ(ChiTBMHolderManager::GetInstance()->Register(4), nullptr);
    // Announcing the end of a TBM for a camera without a holder must still report success.
    EXPECT_TRUE(ChiTBMHolderManager::GetInstance()->OnTargetBufferManagerDestroy(m_pImage, 4, &port, 0));
    DestroyHolder(0);
}

// Adds an installed test library that counts deinit calls and remembers the last handle, so tests
// can see what Destroy() passed to it.
class HolderAlgoLibTest : public HolderLifecycleTest
{
protected:
    void SetUp() override
    {
        HolderLifecycleTest::SetUp();
        m_tree.InstallLibrary(TBM_TEST_LOADER_LIBRARY, "/odm/lib64/libloadertest.so");
        // The test keeps its own reference to the installed copy, so the library (and its counters)
        // stays loaded across the holder's dlclose.
        m_pLibrary = dlopen(m_tree.HostPath("/odm/lib64/libloadertest.so").c_str(), RTLD_NOW);
        ASSERT_NE(m_pLibrary, nullptr) << dlerror();
    }

    void TearDown() override
    {
        dlclose(m_pLibrary);
        HolderLifecycleTest::TearDown();
    }

    // Reads a counter kept inside the loaded library. Tests compare it with a reading taken just
    // before Destroy() and so do not depend on its starting value.
    int   DeinitCalls() { return reinterpret_cast<int (*)()>(dlsym(m_pLibrary, "LoaderTestDeinitCalls"))(); }
    void* LastDeinitHandle()
    {
        return reinterpret_cast<void* (*)()>(dlsym(m_pLibrary, "LoaderTestLastDeinitHandle"))();
    }

    test::DeviceTree m_tree;
    void*            m_pLibrary = nullptr;
};

TEST_F(HolderAlgoLibTest, DestroyDeinitsTheInitialisedInstance)
{
    // The holder takes over the wrapper and deletes it in Destroy(), so the test must not delete
    // it.
    m_pHolder->m_pAlgoLib   = vx::CreateLibWrapper("/odm/lib64/libloadertest.so");
    m_pHolder->m_algoHandle = 0x1234;
    m_pHolder->m_algoInited = 1;
    int before              = DeinitCalls();
    DestroyHolder(0);
    EXPECT_EQ(DeinitCalls(), before + 1);
    // Deinit is given the address of m_algoHandle, and the library reads 0x1234 through it.
    // Passing the handle itself would record something else.
    EXPECT_EQ(LastDeinitHandle(), reinterpret_cast<void*>(0x1234)) << "deinit takes the address of the handle";
    EXPECT_TRUE(host::LogsContaining("FindsharpframeDeinit Failed").empty());
}

TEST_F(HolderAlgoLibTest, FailedDeinitIsLogged)
{
    m_pHolder->m_pAlgoLib   = vx::CreateLibWrapper("/odm/lib64/libloadertest.so");
    // The test library reports failure for this handle, whereas 0x1234 in the test above passes
    // without an error line.
    m_pHolder->m_algoHandle = 0xBAD;
    m_pHolder->m_algoInited = 1;
    DestroyHolder(0);
    std::vector<host::LogLine> lines = host::LogsContaining("Destroy : FindsharpframeDeinit Failed");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].levelTag, "[ERROR]");
}

// Each case removes one of the conditions for calling deinit: a nonzero handle, the inited mark,
// or a library that offers the entry.
struct DeinitSkipCase
{
    const char* what;
    UINT64      handle;
    UINT8       inited;
    const char* path;
};

void PrintTo(const DeinitSkipCase& value, std::ostream* pStream)
{
    *pStream << value.what;
}

class HolderDeinitSkipTest : public HolderAlgoLibTest, public ::testing::WithParamInterface<DeinitSkipCase>
{
};

TEST_P(HolderDeinitSkipTest, NoDeinitWithoutAnInitialisedInstanceOrEntry)
{
    // For the missing path a wrapper object still exists, so the holder has to notice that the
    // entry cannot be found, not merely that the wrapper is null.
    m_pHolder->m_pAlgoLib   = vx::CreateLibWrapper(GetParam().path);
    m_pHolder->m_algoHandle = GetParam().handle;
    m_pHolder->m_algoInited = GetParam().inited;
    int before              = DeinitCalls();
    DestroyHolder(0);
    EXPECT_EQ(DeinitCalls(), before) << GetParam().what;
    // The cases with 0xBAD would log a failure if deinit were reached after all, so this backs up
    // the counter check.
    EXPECT_TRUE(host::LogsContaining("FindsharpframeDeinit Failed").empty()) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Skips, HolderDeinitSkipTest,
                         ::testing::Values(DeinitSkipCase{"no handle", 0, 1, "/odm/lib64/libloadertest.so"},
                                           DeinitSkipCase{"not inited", 0xBAD, 0, "/odm/lib64/libloadertest.so"},
                                           DeinitSkipCase{"missing library", 0xBAD, 1, "/odm/lib64/missing.so"}),
                         [](const ::testing::TestParamInfo<DeinitSkipCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

TEST_F(HolderAlgoLibTest, OpenedLibraryWithoutTheEndEntrySkipsTheCallAndIsStillClosed)
{
    static constexpr const char* kPath = "/odm/lib64/libnodeinit.so";
    // Installed next to the loader test library, under its own path, and the test takes no lasting
    // reference to it. That is what makes the final check on Loaded() meaningful.
    m_tree.InstallLibrary(TBM_SCRIPTED_FRAMESEL_NODEINIT_LIBRARY, kPath);
    std::string hostPath  = m_tree.HostPath(kPath);
    m_pHolder->m_pAlgoLib = vx::CreateLibWrapper(kPath);
    // Finding another entry proves that the library did open, so the skipped deinit is due to the
    // missing entry alone.
    ASSERT_NE(m_pHolder->m_pAlgoLib->preFetchFunction("FindsharpframeProcess"), nullptr) << "the library is open";
    m_pHolder->m_algoHandle = 0x1234;
    m_pHolder->m_algoInited = 1;
    // Loaded before and gone after Destroy(): together the two checks show that the holder's
    // wrapper was what kept the library open.
    ASSERT_TRUE(test::ScriptedFramesel::Loaded(hostPath));
    DestroyHolder(0);
    EXPECT_TRUE(host::LogsContaining("FindsharpframeDeinit").empty());
    EXPECT_EQ(host::LogsContaining("Destroy TBMHolder").size(), 1u);
    EXPECT_FALSE(test::ScriptedFramesel::Loaded(hostPath)) << "the wrapper is deleted, which closes the library";
}

// The handle and the inited mark are both set, but m_pAlgoLib keeps its null from creation, so
// Destroy() must check the wrapper before looking for the entry.
TEST_F(HolderLifecycleTest, DestroyWithoutAlgorithmLibrarySkipsDeinit)
{
    m_pHolder->m_algoHandle = 0xBAD;
    m_pHolder->m_algoInited = 1;
    DestroyHolder(0);
    EXPECT_TRUE(host::LogsContaining("FindsharpframeDeinit").empty());
}

} // namespace
