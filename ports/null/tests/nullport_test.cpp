// libtbmholder.so built and run against the null port.
#include <gtest/gtest.h>
#include <link.h>

#include <string>
#include <vector>

#include "chi/chifeature2.h"
#include "chi/chitargetbuffermanager.h"
#include "tbmholder/afstatusintf.h"
#include "tbmholder/chitbmholder.h"
#include "tbmholder/selectintf.h"
#include "tbmholder/tbmholderintf.h"

namespace
{

// Runs the holder library on a platform that has no locks, buffers or metadata. The tests check
// which shared objects the process has loaded, that an announced camera gets no holder and its TBM
// stays with its owner, and that the exported functions refuse a null holder. LoadedObjects
// collects the names from the dynamic linker at the time of the call, and Loaded searches them for
// a part, because the names are usually whole paths.
std::vector<std::string> LoadedObjects()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* pInfo, size_t, void* pNames)
        {
            // Building a std::string from a null pointer is undefined, hence the fallback to an
            // empty name.
            static_cast<std::vector<std::string>*>(pNames)->push_back(pInfo->dlpi_name ? pInfo->dlpi_name : "");
            // Zero lets dl_iterate_phdr go on; any other value would end the walk after the first
            // object.
            return 0;
        },
        &names);
    return names;
}

bool Loaded(const std::string& part)
{
    for (const std::string& name : LoadedObjects())
    {
        if (name.find(part) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

/// A TBM whose every call fails; the test owns it.
class FailingTbm : public CHITargetBufferManager
{
public:
    std::vector<UINT32> GetAllSequenceId(SearchOption, UINT32) override { return {}; }
    INT                 CheckSequenceIdExists(UINT32) override { return 0; }
    CDKResult           GetTargetStreamBufferStatus(CHITARGETBUFFERINFOHANDLE, UINT64, UINT32*) override { return 1; }
    CDKResult GetTargetBuffers(UINT32, UINT32, CHITARGETBUFFERINFOHANDLE*, INT, VOID*, UINT32, UINT32, UINT64) override
    {
        return 1;
    }
    VOID*     GetTarget(CHITARGETBUFFERINFOHANDLE, UINT64) override { return nullptr; }
    CDKResult ReleaseTargetBuffer(CHITARGETBUFFERINFOHANDLE, UINT32) override { return 1; }
    CDKResult ReleaseTargetBuffer(CHITARGETBUFFERINFOHANDLE) override { return 1; }
    // Only records the call. The object lives on the test's stack, so deleting it here would be an
    // error.
    VOID      Destroy() override { destroyed = true; }
    ~FailingTbm() override = default;

    bool destroyed = false;
};

TEST(NullPort, LibraryLinksTheNullPortAndNothingOfTheHostPlatform)
{
    EXPECT_TRUE(Loaded("libtbmholder.so"));
    EXPECT_TRUE(Loaded("libtbmnullplatform.so"));
    // Written without ".so", so that a library with any ending after this name is found too.
    EXPECT_FALSE(Loaded("libtbmhostplatform"));
}

TEST(NullPort, AnAnnouncedCameraGetsNoHolderWhenThePortCannotMakeALock)
{
    // Mutex::Create fails on the null port, and a holder without its lock must not exist: the
    // announcement files nothing, and the graph keeps (and destroys) its TBM.
    FailingTbm                          tbm;
    ChiStream                           stream = {};
    ChiFeature2Base::ChiFeaturePortData port   = {};
    port.globalId.portDirectionType            = ChiFeature2PortDirectionOutput;
    port.globalId.portType                     = ChiFeature2PortTypeImage;
    port.globalId.port                         = 1;
    port.pChiStream                            = &stream;
    ChiTBMHolderManager* pManager              = ChiTBMHolderManager::GetInstance();
    // Fatal on failure, since the next statement dereferences the pointer.
    ASSERT_NE(pManager, nullptr);
    pManager->OnTargetBufferManagerCreated(&tbm, 0, &port, 0, 1, 2);

    EXPECT_EQ(TBMHolder_Register(0), nullptr);
    EXPECT_TRUE(pManager->OnTargetBufferManagerDestroy(&tbm, 0, &port, 0)) << "the caller destroys its TBM";
    EXPECT_FALSE(tbm.destroyed) << "the library must not destroy a TBM it never took over";
}

TEST(NullPort, ExportsRefuseAMissingHolder)
{
    // Starts at 1 so that the 0 expected below proves that the call wrote it.
    UINT64 total = 1;
    EXPECT_EQ(TBMHolder_QueryMemoryInfo(&total), 0);
    EXPECT_EQ(total, 0u);
    // A queue size leaves no room for an error code, so a missing holder reads as an empty queue,
    // while the calls after it return 5.
    EXPECT_EQ(TBMHolder_GetTBMQueueSize(nullptr), 0u);
    EXPECT_EQ(TBMHolder_ReleaseTargetBuffer(nullptr, nullptr), 5);
    EXPECT_EQ(TBMHolder_ReleaseSelectedZslFrame(nullptr), 5);
    EXPECT_EQ(TBMHolder_GetAFStatus(nullptr), 5);
    // A real request is passed so that the holder is the only argument missing.
    TBMHolderBufferRequest request = {};
    EXPECT_EQ(TBMHolder_GetTargetBuffers(nullptr, &request), 5);
}

} // namespace
