// The call-count fault switch: every site counted while armed, the k-th call failing the way that
// call fails on a device, calls inside an UncountedScope left alone, and the reset.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chi/chibuffermanager.h"
#include "chi/chimetadata.h"
#include "chi/chimutex.h"
#include "chi/chistream.h"
#include "device/devicepath.h"
#include "framework/camerabufferlibrary.h"
#include "hostplatform/control/hostbuffers.h"
#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostsensor.h"
#include "hostplatform/control/hosttbm.h"
#include "hostplatform/control/ledger.h"
#include "os/heapmemory.h"
#include "support/casename.h"
#include "support/devicetree.h"
#include "support/holdertest.h"
#include "vev/ovextensionmodule.h"

namespace
{

// Calls at the host platform's fault sites are made one at a time, and the tests check how the
// switch counts them and makes them fail. A fixture prepares all that the calls need inside an
// uncounted scope, and a table pairs each site with a function that makes one call, checks how a
// failure looks and cleans up. The parameterized tests run that table against counted failures,
// chosen by call number, and pending failures, which wait at a site. A second table checks result
// codes. The last group tests the switch itself, mostly with heap allocations: order, threads,
// nesting and reset.
const UINT32 kMetadataTarget = 7;
// The path inside the device tree under which SetUp installs the library and the open and lookup
// calls ask for it.
const char   kLibraryPath[]  = "/odm/lib64/libinjectiontest.so";

/// What one site's call needs: a device tree with a library, an image and a metadata TBM with one
/// complete frame each, a metadata object with the timestamp tag, the sensor operations. Made
/// uncounted, so that only the call under test is counted.
class InjectionTest : public test::HolderTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so it surrounds everything made
        // here.
        test::HolderTest::SetUp();
        // Lasts to the end of SetUp, so none of the preparation is counted.
        host::UncountedScope uncounted;
        m_tree.reset(new test::DeviceTree());
        m_tree->InstallLibrary(TBM_TEST_LOADER_LIBRARY, kLibraryPath);
        m_stream        = {};
        m_stream.format = ChiStreamFormatRaw10;
        m_stream.width  = 16;
        m_stream.height = 8;
        host::TbmOptions image;
        image.name    = "injection image";
        // The TBM gets the address of the member, and that address is also the target id the calls
        // below pass. The stream therefore has to stay in place as long as the TBM.
        image.pStream = &m_stream;
        m_pImage      = host::HostTbm::Create(image);
        host::TbmOptions metadata;
        metadata.name             = "injection metadata";
        metadata.metadataTargetId = kMetadataTarget;
        m_pMetadataTbm            = host::HostTbm::Create(metadata);
        m_imageSeq                = m_pImage->AddCompletedFrame();
        m_metadataSeq             = m_pMetadataTbm->AddCompletedFrame();
        m_pMetadata               = host::NewMetadata();
        // With the tag present, a null answer from GetTag can only mean the failure under test,
        // not a missing tag.
        UINT64 timestamp          = 1234;
        ASSERT_EQ(host::SetTagValue(*m_pMetadata, ChiTagSensorTimestamp, timestamp), CDKResultSuccess);
        OvVev::ChiFramework::OvExtensionModule::GetInstance()->GetNcsOps(&m_ops);
        // Both samples lie inside the window from 0 to 1000 that CallSensorGetData asks for, so
        // missing data there means a failure.
        host::SetSensorSamples(ChiNCSDataGyro, {{100, 0.1f, 0.2f, 0.3f, 0.0f}, {200, 0.1f, 0.2f, 0.3f, 0.0f}});
    }

    void TearDown() override
    {
        // Several tests end with counting still armed; it is switched off before the clean-up
        // makes calls of its own.
        host::DisarmCallCounting();
        {
            host::UncountedScope uncounted;
            m_pImage->Destroy();
            m_pMetadataTbm->Destroy();
        }
        m_tree.reset();
        test::HolderTest::TearDown();
    }

public:
    // The site calls below are free functions of a table: what they use is open to them.

    /// A handle on the image frame, fetched uncounted; given back by the caller.
    CHITARGETBUFFERINFOHANDLE FetchUncounted()
    {
        host::UncountedScope      uncounted;
        CHITARGETBUFFERINFOHANDLE handle = nullptr;
        EXPECT_EQ(m_pImage->GetTargetBuffers(m_imageSeq, 1, &handle, 0, nullptr, 0, TargetBufferAcquire, 0),
                  CDKResultSuccess);
        return handle;
    }

    // Takes a handle from FetchUncounted. That fetch acquires, so this is the acquired form of the
    // release; a peeked handle needs the other one.
    void ReleaseUncounted(CHITARGETBUFFERINFOHANDLE handle)
    {
        host::UncountedScope uncounted;
        EXPECT_EQ(m_pImage->ReleaseTargetBuffer(handle, 1), CDKResultSuccess);
    }

    /// An open gyro connection, registered uncounted.
    ChiDataSourceHandle ConnectUncounted()
    {
        host::UncountedScope uncounted;
        // Registering puts the connection into this handle, and the callers read it from there to
        // fetch data or unregister.
        ChiDataSourceHandle  handle = {ChiNCSDataGyro, nullptr};
        EXPECT_EQ(m_ops.pfnRegister(&handle, 1), 0);
        return handle;
    }

    // Counterpart of ConnectUncounted. The scope keeps it out of the counts, but a pending failure
    // at the unregister site would still reach it.
    void DisconnectUncounted(const ChiDataSourceHandle& handle)
    {
        host::UncountedScope uncounted;
        EXPECT_EQ(m_ops.pfnUnregister(handle.pConnection), 0);
    }

    // New for every test, so directories and files made by one test are not there in the next.
    std::unique_ptr<test::DeviceTree> m_tree;
    ChiStream                         m_stream       = {};
    host::HostTbm*                    m_pImage       = nullptr;
    host::HostTbm*                    m_pMetadataTbm = nullptr;
    UINT32                            m_imageSeq     = 0;
    UINT32                            m_metadataSeq  = 0;
    std::unique_ptr<ChiMetadata>      m_pMetadata;
    ChiNCSOps                         m_ops = {};
};

/// One call at `site`; answers true when it failed the way the site's device failure looks, false when
/// it succeeded (anything else fails the test). Everything but that one call is made uncounted, and
/// whatever the call took is given back.
typedef std::function<bool(InjectionTest&)> SiteCall;

// One row of the site table. A site can have several rows when different calls lead to it, so the
// form is needed to tell them apart.
struct SiteCase
{
    host::CallSite site;
    std::string    form; ///< which call of the site
    SiteCall       call;
};

// GoogleTest finds this by argument type and prints a failing parameter in words instead of raw
// bytes.
void PrintTo(const SiteCase& siteCase, std::ostream* pOut)
{
    *pOut << host::NameOfCallSite(siteCase.site) << " " << siteCase.form;
}

// Runs every test below once for each row of SiteCases.
class InjectionSiteTest : public InjectionTest, public ::testing::WithParamInterface<SiteCase>
{
};

bool CallFetch(InjectionTest& fixture)
{
    InjectionTest&            t      = fixture;
    // Starts as a non-null marker, so a null handle after a failure proves that the fetch wrote
    // it.
    CHITARGETBUFFERINFOHANDLE handle = reinterpret_cast<CHITARGETBUFFERINFOHANDLE>(0x1);
    CDKResult result = t.m_pImage->GetTargetBuffers(t.m_imageSeq, 1, &handle, 0, nullptr, 0, TargetBufferAcquire, 0);
    if (result == CDKResultSuccess)
    {
        EXPECT_NE(handle, nullptr);
        t.ReleaseUncounted(handle);
        return false;
    }
    EXPECT_EQ(handle, nullptr) << "a failed fetch answers null handles";
    return true;
}

// Fetch and release around the call are uncounted, leaving GetTarget as the one counted call. The
// target is merely compared with null after the release, never read.
bool CallGetTarget(InjectionTest& fixture)
{
    InjectionTest&            t       = fixture;
    CHITARGETBUFFERINFOHANDLE handle  = t.FetchUncounted();
    VOID*                     pTarget = t.m_pImage->GetTarget(handle, reinterpret_cast<UINT64>(&t.m_stream));
    t.ReleaseUncounted(handle);
    return pTarget == nullptr;
}

// Answers the raw result so that both tables can use it: CallStreamStatus reduces it to failed or
// not, and the answer tests compare the code itself.
INT64 StreamStatusAnswer(InjectionTest& fixture)
{
    InjectionTest&            t      = fixture;
    CHITARGETBUFFERINFOHANDLE handle = t.FetchUncounted();
    // A marker no successful query is expected to leave behind; finding it again shows that a
    // failed query wrote nothing.
    UINT32                    status = 0xABCD;
    CDKResult result = t.m_pImage->GetTargetStreamBufferStatus(handle, reinterpret_cast<UINT64>(&t.m_stream), &status);
    t.ReleaseUncounted(handle);
    if (result == CDKResultSuccess)
    {
        EXPECT_EQ(status, host::HostTbm::IntactStreamBufferStatus) << "an unmarked frame reads intact";
    }
    else
    {
        EXPECT_EQ(status, 0xABCDu) << "a failed status query leaves the status alone";
    }
    return result;
}

bool CallStreamStatus(InjectionTest& fixture)
{
    return StreamStatusAnswer(fixture) != CDKResultSuccess;
}

// One flag picks both the fetch mode and the release form, which have to agree.
bool CallRelease(InjectionTest& fixture, bool acquireForm)
{
    InjectionTest&            t      = fixture;
    CHITARGETBUFFERINFOHANDLE handle = nullptr;
    {
        // The inner block ends the scope before the release, which is the call to be counted.
        host::UncountedScope uncounted;
        UINT32               mode = acquireForm ? TargetBufferAcquire : TargetBufferPeek;
        EXPECT_EQ(t.m_pImage->GetTargetBuffers(t.m_imageSeq, 1, &handle, 0, nullptr, 0, mode, 0), CDKResultSuccess);
    }
    CDKResult result =
        acquireForm ? t.m_pImage->ReleaseTargetBuffer(handle, 1) : t.m_pImage->ReleaseTargetBuffer(handle);
    // A failed release still gives the handle back, so there is no second release here, unlike a
    // failed unregister, which has to be repeated.
    EXPECT_TRUE(host::Ledger::Get().OutstandingHandles().empty()) << "the handle is given back even when it fails";
    return result != CDKResultSuccess;
}

// SetUp stored this tag, so null stands for the failure.
bool CallGetTagById(InjectionTest& fixture)
{
    return fixture.m_pMetadata->GetTag(ChiTagSensorTimestamp) == nullptr;
}

bool CallGetTagByName(InjectionTest& fixture)
{
    return fixture.m_pMetadata->GetTag("android.sensor", "timestamp") == nullptr;
}

INT64 SetTagAnswer(bool byName)
{
    // A new object for each call, so the exposure time is absent beforehand. Making it needs no
    // uncounted scope: the tests that expect a count of one hold without it.
    std::unique_ptr<ChiMetadata> pMetadata = host::NewMetadata();
    UINT64                       seconds   = 5;
    CDKResult                    result = byName ? pMetadata->SetTag("android.sensor", "exposureTime", &seconds, 1, 0)
                                                 : pMetadata->SetTag(ChiTagSensorExposureTime, &seconds, 1, 0);
    // The size tells whether the tag was stored, whatever the result claims, and the check below
    // works both ways: success has to store it, failure must not.
    bool                         stored = host::TagByteSize(*pMetadata, ChiTagSensorExposureTime) != 0;
    EXPECT_EQ(result == CDKResultSuccess, stored) << "a failed set stores nothing";
    return result;
}

bool CallSetTag(InjectionTest&, bool byName)
{
    return SetTagAnswer(byName) != CDKResultSuccess;
}

// The copy is owned by the shared pointer and goes away at the end of the call, so nothing is left
// to give back.
bool CallCreate(InjectionTest& fixture)
{
    std::shared_ptr<ChiMetadata> pCopy = ChiMetadata::Create(*fixture.m_pMetadata, false, 0, false, nullptr);
    return pCopy == nullptr;
}

bool CallMutexCreate(InjectionTest&)
{
    Mutex* pMutex = Mutex::Create("injection");
    if (pMutex == nullptr)
    {
        return true;
    }
    // Destroying is not a counted call, so it needs no scope.
    pMutex->Destroy();
    return false;
}

bool CallCpuMap(InjectionTest& fixture)
{
    InjectionTest&   t = fixture;
    ChiStreamBuffer* pBuffer;
    {
        host::UncountedScope uncounted;
        // Looking up the buffer is preparation and stays uncounted; the frame itself was completed
        // in SetUp.
        pBuffer = t.m_pImage->StreamBufferOf(t.m_imageSeq);
    }
    VOID* pAddress = CHIBufferManager::GetCPUAddress(&pBuffer->bufferInfo, 4);
    // Runs on both outcomes, so after a failed map it is given the null address.
    CHIBufferManager::PutCPUAddress(&pBuffer->bufferInfo, 4, pAddress);
    return pAddress == nullptr;
}

// Answers the raw result for both tables. A successful registration is undone uncounted; a failed
// one leaves no connection, so there is nothing to undo.
INT64 SensorRegisterAnswer(InjectionTest& fixture)
{
    InjectionTest&      t      = fixture;
    ChiDataSourceHandle handle = {ChiNCSDataGyro, nullptr};
    INT                 result = t.m_ops.pfnRegister(&handle, 1);
    if (result == 0)
    {
        // Without this the connection would stay open into the next call of the same test.
        t.DisconnectUncounted(handle);
    }
    else
    {
        EXPECT_EQ(host::Ledger::Get().OpenSensorConnections(), 0u) << "a failed register opens nothing";
    }
    return result;
}

bool CallSensorRegister(InjectionTest& fixture)
{
    return SensorRegisterAnswer(fixture) != 0;
}

// Opens a connection uncounted and counts only its unregistering. The raw result goes to both
// tables.
INT64 SensorUnregisterAnswer(InjectionTest& fixture)
{
    InjectionTest&      t      = fixture;
    ChiDataSourceHandle handle = t.ConnectUncounted();
    INT                 result = t.m_ops.pfnUnregister(handle.pConnection);
    if (result != 0)
    {
        EXPECT_EQ(host::OpenSensorConnections().size(), 1u) << "a failed unregister leaves the connection open";
        // The connection survived the failure and has to be closed by a second attempt. That
        // attempt is uncounted, yet it is a call at the same site, so it would fail too if two
        // failures were pending.
        t.DisconnectUncounted(handle);
    }
    return result;
}

bool CallSensorUnregister(InjectionTest& fixture)
{
    return SensorUnregisterAnswer(fixture) != 0;
}

bool CallSensorGetData(InjectionTest& fixture)
{
    InjectionTest&      t       = fixture;
    ChiDataSourceHandle handle  = t.ConnectUncounted();
    ChiNCSTimeWindow    window  = {sizeof(ChiNCSTimeWindow), 0, 1000, 0, 0};
    ChiNCSDataRequest   request = {ChiNCSRequestTimeWindow, &window, 0};
    ChiDataSource       source  = {handle.dataSourceType, handle.pConnection};
    // A marker that is neither 0 nor a result of the request, so a size of 0 after a failure was
    // written by the call.
    UINT32              size    = 99;
    VOID*               pData   = t.m_ops.pfnGetData(&source, &request, &size);
    {
        host::UncountedScope uncounted;
        // The data goes back before its connection is closed, and this also runs with null after a
        // failed request.
        t.m_ops.pfnReleaseData(&source, pData);
    }
    t.DisconnectUncounted(handle);
    if (pData != nullptr)
    {
        return false;
    }
    EXPECT_EQ(size, 0u) << "a failed get-data answers size 0";
    return true;
}

bool CallLibraryOpen(InjectionTest&)
{
    // Opens the library installed in the tree; null is the failure, and an opened library is
    // closed again so that every call starts alike.
    void* pLibrary = DevicePath::OpenLibrary(kLibraryPath, RTLD_NOW);
    if (pLibrary == nullptr)
    {
        return true;
    }
    dlclose(pLibrary);
    return false;
}

bool CallSymbolLookup(InjectionTest&)
{
    void* pLibrary;
    {
        // Opening is a site of its own, so it has to stay uncounted for the lookup to be the one
        // counted call.
        host::UncountedScope uncounted;
        pLibrary = DevicePath::OpenLibrary(kLibraryPath, RTLD_NOW);
    }
    EXPECT_NE(pLibrary, nullptr);
    void* pSymbol = DevicePath::LookupSymbol(pLibrary, "LoaderTestAnswer");
    // The library can be closed before the answer is formed, because the symbol is compared with
    // null and never called.
    dlclose(pLibrary);
    return pSymbol == nullptr;
}

// Tests repeat this call within one tree, so they count on the answer 0 for a directory that
// exists already.
INT64 DirectoryCreateAnswer(InjectionTest&)
{
    return DevicePath::MakeDirectory("/injection", 0777);
}

bool CallDirectoryCreate(InjectionTest& fixture)
{
    return DirectoryCreateAnswer(fixture) != 0;
}

bool CallFileCreate(InjectionTest&)
{
    {
        // The file needs its parent directory, and making one is a counted site itself.
        host::UncountedScope uncounted;
        EXPECT_EQ(DevicePath::MakeDirectory("/data", 0777), 0);
    }
    FILE* pFile = DevicePath::OpenFile("/data/injection.bin", "wb");
    if (pFile == nullptr)
    {
        return true;
    }
    std::fclose(pFile);
    return false;
}

bool CallHeapAllocate(InjectionTest&)
{
    void* pBlock = HeapMemory::Allocate(16);
    // Runs on both outcomes; after a failed allocation it is handed null.
    HeapMemory::Free(pBlock);
    return pBlock == nullptr;
}

bool CallCamBufferAlloc(InjectionTest&)
{
    return VxCamera::CameraBufferInterface::AllocCamBuffer(8, 8, 0, 0, "injection") == nullptr;
}

// Finds the stream buffer uncounted, as CallCpuMap does, and counts the conversion alone. A null
// result is the failure.
bool CallCamBufferConvert(InjectionTest& fixture)
{
    InjectionTest&   t = fixture;
    ChiStreamBuffer* pBuffer;
    {
        host::UncountedScope uncounted;
        pBuffer = t.m_pImage->StreamBufferOf(t.m_imageSeq);
    }
    return VxCamera::CameraBufferConvert::ConvertChiStreamBufferToCameraBuffer(*pBuffer, nullptr, 0, -1, nullptr,
                                                                               nullptr, 0, "injection") == nullptr;
}

// The release, get-tag and set-tag sites have two rows, because both forms of the call have to
// reach the same site. The lambdas fix the flag that selects the form.
std::vector<SiteCase> SiteCases()
{
    using host::CallSite;
    return {
        {CallSite::TbmFetch, "GetTargetBuffers", CallFetch},
        {CallSite::TbmGetTarget, "GetTarget", CallGetTarget},
        {CallSite::TbmStreamStatus, "GetTargetStreamBufferStatus", CallStreamStatus},
        {CallSite::TbmRelease, "ReleaseAcquired", [](InjectionTest& t) { return CallRelease(t, true); }},
        {CallSite::TbmRelease, "ReleasePeeked", [](InjectionTest& t) { return CallRelease(t, false); }},
        {CallSite::MetadataGetTag, "ById", CallGetTagById},
        {CallSite::MetadataGetTag, "ByName", CallGetTagByName},
        {CallSite::MetadataSetTag, "ById", [](InjectionTest& t) { return CallSetTag(t, false); }},
        {CallSite::MetadataSetTag, "ByName", [](InjectionTest& t) { return CallSetTag(t, true); }},
        {CallSite::MetadataCreate, "Create", CallCreate},
        {CallSite::MutexCreate, "Create", CallMutexCreate},
        {CallSite::CpuMap, "GetCPUAddress", CallCpuMap},
        {CallSite::SensorRegister, "Register", CallSensorRegister},
        {CallSite::SensorUnregister, "Unregister", CallSensorUnregister},
        {CallSite::SensorGetData, "TimeWindow", CallSensorGetData},
        {CallSite::LibraryOpen, "OpenLibrary", CallLibraryOpen},
        {CallSite::SymbolLookup, "LookupSymbol", CallSymbolLookup},
        {CallSite::DirectoryCreate, "MakeDirectory", CallDirectoryCreate},
        {CallSite::FileCreate, "OpenFileForWriting", CallFileCreate},
        {CallSite::HeapAllocate, "Allocate", CallHeapAllocate},
        {CallSite::CamBufferAlloc, "AllocCamBuffer", CallCamBufferAlloc},
        {CallSite::CamBufferConvert, "ConvertChiStreamBufferToCameraBuffer", CallCamBufferConvert},
    };
}

// Checks the table as well as the switch: a count of one proves that the helpers keep their
// preparation and clean-up out of the count.
TEST_P(InjectionSiteTest, ArmedCallIsCountedOnceAndSucceeds)
{
    host::ArmCallCounting();
    EXPECT_FALSE(GetParam().call(*this));
    // The count and the log of sites stay readable after disarming.
    host::DisarmCallCounting();
    EXPECT_EQ(host::CountedCalls(), 1u);
    EXPECT_EQ(host::CountedCallSites(), std::vector<host::CallSite>{GetParam().site});
    EXPECT_FALSE(host::InjectedFailureHappened());
}

// Choosing a call to fail also arms the counting. The failed call is counted like any other.
TEST_P(InjectionSiteTest, FirstCountedCallFailsAsOnTheDevice)
{
    host::FailCountedCall(1);
    EXPECT_TRUE(GetParam().call(*this));
    EXPECT_TRUE(host::InjectedFailureHappened());
    EXPECT_EQ(host::CountedCalls(), 1u);
}

// The chosen number stands for one call: the first succeeds, the second fails, the third succeeds
// again. The flag turns true at the failure, not when it is requested.
TEST_P(InjectionSiteTest, OnlyTheChosenCallFails)
{
    host::FailCountedCall(2);
    EXPECT_FALSE(GetParam().call(*this));
    EXPECT_FALSE(host::InjectedFailureHappened());
    EXPECT_TRUE(GetParam().call(*this));
    EXPECT_TRUE(host::InjectedFailureHappened());
    EXPECT_FALSE(GetParam().call(*this));
    EXPECT_EQ(host::CountedCalls(), 3u);
}

// A call inside the scope does not use up a number. The chosen failure is therefore still ahead
// and hits the first call after the scope.
TEST_P(InjectionSiteTest, UncountedCallIsNeitherCountedNorFailed)
{
    host::FailCountedCall(1);
    {
        host::UncountedScope uncounted;
        EXPECT_FALSE(GetParam().call(*this));
    }
    EXPECT_EQ(host::CountedCalls(), 0u);
    EXPECT_TRUE(GetParam().call(*this)) << "the scope's end counts calls again";
}

// Disarming also withdraws the failure that was chosen but had not yet happened.
TEST_P(InjectionSiteTest, DisarmedCallIsNeitherCountedNorFailed)
{
    host::FailCountedCall(1);
    host::DisarmCallCounting();
    EXPECT_FALSE(GetParam().call(*this));
    EXPECT_EQ(host::CountedCalls(), 0u);
    EXPECT_FALSE(host::InjectedFailureHappened());
}

// One failure at most waits at a time: a call's own clean-up (an unregister after a failed one) is a
// call at the site too, and no scope shields it.
TEST_P(InjectionSiteTest, PendingFailureComesAfterTheGivenSuccesses)
{
    // The arguments are one failure after two successes. At the unregister site the third call
    // fails and its clean-up is the fourth, which has to succeed; two pending failures would break
    // it.
    host::FailNextCalls(GetParam().site, 1, 2);
    EXPECT_FALSE(GetParam().call(*this));
    EXPECT_FALSE(GetParam().call(*this));
    EXPECT_TRUE(GetParam().call(*this));
    EXPECT_FALSE(GetParam().call(*this)) << "the failure is spent";
}

/// The sites whose failure is a result code, the only ones a test can choose an answer for.
bool FailsWithACode(host::CallSite site)
{
    using host::CallSite;
    // The same sites make up the rows of InjectionAnswerTest, so the set and that table have to
    // change together.
    const std::set<CallSite> codeSites = {CallSite::TbmStreamStatus, CallSite::MetadataSetTag,
                                          CallSite::DirectoryCreate, CallSite::SensorRegister,
                                          CallSite::SensorUnregister};
    return codeSites.count(site) > 0;
}

TEST_P(InjectionSiteTest, OnlyASiteThatFailsWithACodeTakesAChosenAnswer)
{
    bool code = FailsWithACode(GetParam().site);
    // Without further arguments the failure is meant for the next call. A site outside the set
    // refuses the answer and queues nothing, so both calls below succeed there; at the others the
    // first one fails.
    EXPECT_EQ(host::FailNextCallsAnswering(GetParam().site, 38), code);
    EXPECT_EQ(GetParam().call(*this), code) << "a refused answer leaves nothing to fail";
    EXPECT_FALSE(GetParam().call(*this));
}

// The test name joins site and form, since the site alone would give two rows the same name and
// GoogleTest requires distinct ones.
INSTANTIATE_TEST_SUITE_P(Sites, InjectionSiteTest, ::testing::ValuesIn(SiteCases()),
                         [](const ::testing::TestParamInfo<SiteCase>& caseInfo) {
                             return test::CaseName(std::string(host::NameOfCallSite(caseInfo.param.site)) +
                                                   caseInfo.param.form);
                         });

/// One call at a site that fails with a result code: its answer (0 when it succeeded), whatever it took
/// given back.
typedef std::function<INT64(InjectionTest&)> CodeCall;

// One row of the answer table. It calls the functions that return raw results directly, because
// the yes-or-no form of the site table would lose the code.
struct AnswerCase
{
    host::CallSite site;
    std::string    form;
    CodeCall       call;
    INT64          own; ///< what the site's failure answers unless the test chose otherwise
};

void PrintTo(const AnswerCase& answerCase, std::ostream* pOut)
{
    *pOut << host::NameOfCallSite(answerCase.site) << " " << answerCase.form;
}

class InjectionAnswerTest : public InjectionTest, public ::testing::WithParamInterface<AnswerCase>
{
protected:
    /// Neither a success nor any site's own failure code.
    static constexpr INT32 kChosen = 38;
};

TEST_P(InjectionAnswerTest, PendingFailureAnswersTheChosenCode)
{
    // One failure after two successes, so the answers run 0, 0, 38, 0. It is an ASSERT because the
    // calls below mean nothing if the site refused the code.
    ASSERT_TRUE(host::FailNextCallsAnswering(GetParam().site, kChosen, 1, 2));
    EXPECT_EQ(GetParam().call(*this), 0);
    EXPECT_EQ(GetParam().call(*this), 0);
    EXPECT_EQ(GetParam().call(*this), kChosen);
    EXPECT_EQ(GetParam().call(*this), 0) << "the failure is spent";
}

TEST_P(InjectionAnswerTest, CountedFailureAnswersTheSitesOwnCode)
{
    // Two failures wait at one site: a pending one with the code 38 for the next call, and a
    // counted one for the second call. The first call answers 38, the second the site's own code,
    // the third 0.
    ASSERT_TRUE(host::FailNextCallsAnswering(GetParam().site, kChosen));
    host::FailCountedCallAt(GetParam().site, 2);
    EXPECT_EQ(GetParam().call(*this), kChosen);
    // The flag reports counted failures alone; the pending one that just happened does not set it.
    EXPECT_FALSE(host::InjectedFailureHappened());
    EXPECT_EQ(GetParam().call(*this), GetParam().own) << "the chosen code was the pending failure's only";
    EXPECT_TRUE(host::InjectedFailureHappened());
    EXPECT_EQ(GetParam().call(*this), 0);
    // The call that met the pending failure took a number too, which is why the counted failure
    // came at the very next call.
    EXPECT_EQ(host::CountedCalls(), 3u);
}

// The last value of each row is the code the site gives when no answer was chosen for it.
INSTANTIATE_TEST_SUITE_P(
    CodeSites, InjectionAnswerTest,
    ::testing::Values(AnswerCase{host::CallSite::TbmStreamStatus, "GetTargetStreamBufferStatus", StreamStatusAnswer,
                                 CDKResultEFailed},
                      AnswerCase{host::CallSite::MetadataSetTag, "ById",
                                 [](InjectionTest&) { return SetTagAnswer(false); }, CDKResultEFailed},
                      AnswerCase{host::CallSite::MetadataSetTag, "ByName",
                                 [](InjectionTest&) { return SetTagAnswer(true); }, CDKResultEFailed},
                      AnswerCase{host::CallSite::DirectoryCreate, "MakeDirectory", DirectoryCreateAnswer, -1},
                      AnswerCase{host::CallSite::SensorRegister, "Register", SensorRegisterAnswer, -1},
                      AnswerCase{host::CallSite::SensorUnregister, "Unregister", SensorUnregisterAnswer, -1}),
    [](const ::testing::TestParamInfo<AnswerCase>& caseInfo)
    { return test::CaseName(std::string(host::NameOfCallSite(caseInfo.param.site)) + caseInfo.param.form); });

// These tests make their few calls directly and need no device tree, TBMs or sensor data.
class InjectionSwitchTest : public test::HolderTest
{
};

/// A heap allocation at each step: 'S' it succeeds, 'F' it fails.
struct PendingCase
{
    std::string name;
    // How many calls fail, once the successes in the next field are used up.
    UINT32      count;
    UINT32      after;
    // Serves as the expectation and also sets the number of allocations to make.
    std::string steps;
};

void PrintTo(const PendingCase& pendingCase, std::ostream* pOut)
{
    *pOut << pendingCase.name;
}

class InjectionPendingTest : public test::HolderTest, public ::testing::WithParamInterface<PendingCase>
{
};

// Writes down the outcome of each allocation as a letter and compares the whole string, so a
// failure that comes too early, too late or too often shows its position.
TEST_P(InjectionPendingTest, FailuresFollowTheirSuccesses)
{
    const PendingCase& param = GetParam();
    host::FailNextCalls(host::CallSite::HeapAllocate, param.count, param.after);
    std::string steps;
    for (size_t step = 0; step < param.steps.size(); ++step)
    {
        void* pBlock = HeapMemory::Allocate(8);
        steps += pBlock == nullptr ? 'F' : 'S';
        HeapMemory::Free(pBlock);
    }
    EXPECT_EQ(steps, param.steps);
}

// Each row ends with a success, which proves that no failure is left over. With 2 failures after 3
// successes the steps are SSSFFS; a count of 0 makes the successes before it meaningless.
INSTANTIATE_TEST_SUITE_P(Counts, InjectionPendingTest,
                         ::testing::Values(PendingCase{"the next call", 1, 0, "FS"},
                                           PendingCase{"two after three", 2, 3, "SSSFFS"},
                                           PendingCase{"none however many after", 0, 2, "SSS"}),
                         [](const ::testing::TestParamInfo<PendingCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

// The two kinds of failure meet at the first call. The counted one takes it, and the pending one
// still waits for a full success: fail, succeed, fail, succeed.
TEST_F(InjectionSwitchTest, CountedFailureSpendsNothingPending)
{
    host::FailNextCalls(host::CallSite::HeapAllocate, 1, 1);
    host::FailCountedCallAt(host::CallSite::HeapAllocate, 1);
    EXPECT_EQ(HeapMemory::Allocate(8), nullptr);
    EXPECT_TRUE(host::InjectedFailureHappened());
    void* pSecond = HeapMemory::Allocate(8);
    EXPECT_NE(pSecond, nullptr) << "the success the pending failure waits for comes after the counted failure";
    // This is the pending failure. Had the first call used up its one success, it would have come
    // a call earlier.
    EXPECT_EQ(HeapMemory::Allocate(8), nullptr);
    void* pFourth = HeapMemory::Allocate(8);
    EXPECT_NE(pFourth, nullptr);
    HeapMemory::Free(pSecond);
    HeapMemory::Free(pFourth);
    EXPECT_EQ(host::CountedCalls(), 4u);
}

// Three failures are queued and one is used. The new request replaces the other two instead of
// adding to them, so the calls go on as success, failure, success.
TEST_F(InjectionSwitchTest, NewPendingFailuresReplaceWhatTheSiteHadLeft)
{
    host::FailNextCalls(host::CallSite::HeapAllocate, 3);
    EXPECT_EQ(HeapMemory::Allocate(8), nullptr);
    host::FailNextCalls(host::CallSite::HeapAllocate, 1, 1);
    void* pFirst = HeapMemory::Allocate(8);
    EXPECT_NE(pFirst, nullptr);
    EXPECT_EQ(HeapMemory::Allocate(8), nullptr);
    void* pThird = HeapMemory::Allocate(8);
    EXPECT_NE(pThird, nullptr) << "the two failures left from the first call are gone";
    HeapMemory::Free(pFirst);
    HeapMemory::Free(pThird);
}

// Pending failures belong to the site, not to a thread or a count. Four threads make 20
// allocations, and exactly 8 of them fail, however the threads interleave.
TEST_F(InjectionSwitchTest, PendingFailuresReachEveryThreadAndUncountedCalls)
{
    const int kFailures = 8;
    host::FailNextCalls(host::CallSite::HeapAllocate, kFailures);
    std::atomic<int>         failed{0};
    std::vector<std::thread> threads;
    for (int index = 0; index < 4; ++index)
    {
        threads.emplace_back(
            [&failed, index]
            {
                // A scope covers the thread that creates it, so it is made inside the thread. The
                // pointer makes it optional while keeping it alive for all five calls; threads 0
                // and 2 have one.
                std::unique_ptr<host::UncountedScope> pUncounted(index % 2 == 0 ? new host::UncountedScope() : nullptr);
                for (int call = 0; call < 5; ++call)
                {
                    void* pBlock = HeapMemory::Allocate(8);
                    failed += pBlock == nullptr ? 1 : 0;
                    HeapMemory::Free(pBlock);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(failed.load(), kFailures);
}

TEST_F(InjectionSwitchTest, ResetClearsPendingFailuresTheirSuccessesAndChosenAnswers)
{
    // One success comes before this failure, so it takes two allocations after the reset to show
    // that both are gone.
    host::FailNextCalls(host::CallSite::HeapAllocate, 1, 1);
    ASSERT_TRUE(host::FailNextCallsAnswering(host::CallSite::MetadataSetTag, 38));
    host::ResetPlatform();
    // Another site's pending failure: the calls below go the slow way and still find nothing left.
    host::FailNextCalls(host::CallSite::MutexCreate);
    for (int call = 0; call < 2; ++call)
    {
        void* pBlock = HeapMemory::Allocate(8);
        EXPECT_NE(pBlock, nullptr) << "call " << call;
        HeapMemory::Free(pBlock);
    }
    std::unique_ptr<ChiMetadata> pMetadata = host::NewMetadata();
    UINT64                       seconds   = 5;
    EXPECT_EQ(pMetadata->SetTag(ChiTagSensorExposureTime, &seconds, 1, 0), CDKResultSuccess);
    // The failure queued after the reset is still there, which shows that the calls above really
    // ran while one was pending.
    EXPECT_EQ(Mutex::Create("pending"), nullptr);
}

// The log holds one order for all threads. Joining the other thread before the next call fixes
// that order, so the exact list can be compared.
TEST_F(InjectionSwitchTest, SitesAreLoggedInCallOrderAcrossThreads)
{
    host::ArmCallCounting();
    Mutex*      pMutex = Mutex::Create("first");
    std::thread other([] { HeapMemory::Free(HeapMemory::Allocate(8)); });
    other.join();
    std::unique_ptr<ChiMetadata> pMetadata = host::NewMetadata();
    // The tag is absent, so null is the ordinary answer here and no failure; the call is logged
    // all the same.
    EXPECT_EQ(pMetadata->GetTag(ChiTagSensorTimestamp), nullptr);
    host::DisarmCallCounting();
    pMutex->Destroy();
    EXPECT_EQ(host::CountedCalls(), 3u);
    EXPECT_EQ(host::CountedCallSites(),
              (std::vector<host::CallSite>{host::CallSite::MutexCreate, host::CallSite::HeapAllocate,
                                           host::CallSite::MetadataGetTag}));
}

// Two of the four allocations count: the one in the other thread, which the scope does not cover,
// and the last one, after the outer scope has ended.
TEST_F(InjectionSwitchTest, UncountedScopeCoversOnlyItsThreadAndNests)
{
    host::ArmCallCounting();
    {
        host::UncountedScope outer;
        {
            // Ends at once. Counting must not resume with it, because the outer scope is still
            // open.
            host::UncountedScope inner;
        }
        HeapMemory::Free(HeapMemory::Allocate(8)); // still uncounted after the inner scope ended
        std::thread other([] { HeapMemory::Free(HeapMemory::Allocate(8)); });
        other.join();
    }
    HeapMemory::Free(HeapMemory::Allocate(8));
    EXPECT_EQ(host::CountedCalls(), 2u);
}

// The failure has to happen first, so that the count, the log and the flag all hold something for
// the reset to clear.
TEST_F(InjectionSwitchTest, ResetDisarmsAndZeroesTheCounts)
{
    host::FailCountedCall(1);
    EXPECT_EQ(HeapMemory::Allocate(8), nullptr);
    host::ResetPlatform();
    EXPECT_EQ(host::CountedCalls(), 0u);
    EXPECT_TRUE(host::CountedCallSites().empty());
    EXPECT_FALSE(host::InjectedFailureHappened());
    void* pBlock = HeapMemory::Allocate(8);
    EXPECT_NE(pBlock, nullptr);
    HeapMemory::Free(pBlock);
    EXPECT_EQ(host::CountedCalls(), 0u) << "counting stays off after the reset";
}

// Disarming stops the counting but keeps the result, so the second allocation leaves the count at
// 1. Arming again starts from 0.
TEST_F(InjectionSwitchTest, CountsStayReadableAfterDisarmUntilTheNextArm)
{
    host::ArmCallCounting();
    HeapMemory::Free(HeapMemory::Allocate(8));
    host::DisarmCallCounting();
    HeapMemory::Free(HeapMemory::Allocate(8));
    EXPECT_EQ(host::CountedCalls(), 1u);
    host::ArmCallCounting();
    EXPECT_EQ(host::CountedCalls(), 0u);
}

// The number refers to calls at the chosen site. The failing allocation is the third counted call
// but the second at its site; numbering over all sites would have failed the first allocation.
TEST_F(InjectionSwitchTest, ChosenSiteFailsAtItsNthCallWhateverCameBefore)
{
    host::FailCountedCallAt(host::CallSite::HeapAllocate, 2);
    std::unique_ptr<ChiMetadata> pMetadata = host::NewMetadata();
    EXPECT_EQ(pMetadata->GetTag(ChiTagSensorTimestamp), nullptr); // another site: counted, never failed
    void* pFirst = HeapMemory::Allocate(8);
    EXPECT_NE(pFirst, nullptr);
    EXPECT_FALSE(host::InjectedFailureHappened());
    EXPECT_EQ(HeapMemory::Allocate(8), nullptr);
    EXPECT_TRUE(host::InjectedFailureHappened());
    void* pThird = HeapMemory::Allocate(8);
    EXPECT_NE(pThird, nullptr);
    HeapMemory::Free(pFirst);
    HeapMemory::Free(pThird);
    // Calls at all sites are counted even though one site was chosen: one tag query and three
    // allocations.
    EXPECT_EQ(host::CountedCalls(), 4u);
}

// A pending failure works while counting is armed, and the failed creation is counted like the
// successful one, giving 2.
TEST_F(InjectionSwitchTest, OlderFaultSwitchesStillFailWhileCounting)
{
    host::ArmCallCounting();
    host::FailNextCalls(host::CallSite::MutexCreate);
    EXPECT_EQ(Mutex::Create("switched"), nullptr);
    Mutex* pMutex = Mutex::Create("next");
    ASSERT_NE(pMutex, nullptr);
    pMutex->Destroy();
    EXPECT_EQ(host::CountedCalls(), 2u);
}

TEST_F(InjectionSwitchTest, EverySiteHasItsOwnName)
{
    std::set<std::string> names;
    // Walks the numeric values below Count, so the sites have to be numbered without gaps and
    // Count has to stay last.
    for (UINT32 index = 0; index < static_cast<UINT32>(host::CallSite::Count); ++index)
    {
        names.insert(host::NameOfCallSite(static_cast<host::CallSite>(index)));
    }
    // The set drops duplicates, so two sites sharing a name would make it smaller than the number
    // of sites.
    EXPECT_EQ(names.size(), static_cast<size_t>(host::CallSite::Count));
    EXPECT_EQ(names.count("unknown"), 0u);
    EXPECT_STREQ(host::NameOfCallSite(host::CallSite::CpuMap), "CpuMap");
}

} // namespace
