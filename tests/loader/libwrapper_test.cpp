// The algorithm-library wrapper: lazy open through the device root, cached lookups.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "hostplatform/control/hostinjection.h"
#include "vx/libwrapper.h"
#include "support/devicetree.h"
#include "support/holdertest.h"

namespace
{
using test::DeviceTree;

// Lets unique_ptr give the wrapper back through ReleaseLibWrapper instead of delete, also when a
// failed ASSERT leaves the test early.
struct WrapperRelease
{
    void operator()(vx::LibWrapper* pWrapper) const { vx::ReleaseLibWrapper(pWrapper); }
};
using WrapperPtr = std::unique_ptr<vx::LibWrapper, WrapperRelease>;

class LibWrapperTest : public test::HolderTest
{
protected:
    /// True while the installed copy is loaded in the process.
    bool IsLoaded() const
    {
        // RTLD_NOLOAD never loads anything: it gives a handle only if the library is already in
        // the process. A handle obtained this way counts as one more reference, so it must be
        // closed again or the check itself would keep the library loaded.
        void* pHandle = dlopen(m_tree.HostPath(kDevicePath).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (pHandle != nullptr)
        {
            dlclose(pHandle);
        }
        // Only the pointer's value is compared here; the handle is no longer used after dlclose.
        return pHandle != nullptr;
    }

    static constexpr const char* kDevicePath = "/odm/lib64/libloadertest.so";
    DeviceTree                   m_tree;
};

TEST_F(LibWrapperTest, ResolvesSymbolsThroughTheDeviceRoot)
{
    m_tree.InstallLibrary(TBM_TEST_LOADER_LIBRARY, kDevicePath);
    // A raw pointer instead of WrapperPtr, because the test has to look at the process after the
    // release, within its own body.
    vx::LibWrapper* pWrapper = vx::CreateLibWrapper(kDevicePath);
    EXPECT_FALSE(IsLoaded()) << "construction does not open the library";

    auto pAnswer = reinterpret_cast<int (*)()>(pWrapper->preFetchFunction("LoaderTestAnswer"));
    ASSERT_NE(pAnswer, nullptr);
    EXPECT_EQ(pAnswer(), 42);
    EXPECT_TRUE(IsLoaded());
    // The second lookup of the same name must give the same address as the first.
    EXPECT_EQ(reinterpret_cast<int (*)()>(pWrapper->preFetchFunction("LoaderTestAnswer")), pAnswer);

    vx::ReleaseLibWrapper(pWrapper);
    EXPECT_FALSE(IsLoaded()) << "releasing the owner's reference destroys the wrapper and closes the library";
}

TEST_F(LibWrapperTest, MissingSymbolIsCachedAsNull)
{
    m_tree.InstallLibrary(TBM_TEST_LOADER_LIBRARY, kDevicePath);
    WrapperPtr      pWrapper(vx::CreateLibWrapper(kDevicePath));
    vx::LibWrapper& wrapper = *pWrapper;
    EXPECT_EQ(wrapper.preFetchFunction("NoSuchEntry"), nullptr);
    // The cached null answer does not disturb later lookups of the same or other names.
    EXPECT_EQ(wrapper.preFetchFunction("NoSuchEntry"), nullptr);
    EXPECT_NE(wrapper.preFetchFunction("LoaderTestAnswer"), nullptr);
}

TEST_F(LibWrapperTest, MissingLibraryIsRetriedOnEveryLookup)
{
    // Nothing is installed at kDevicePath yet, so the first two lookups fail at opening the
    // library, not at finding the symbol.
    WrapperPtr      pWrapper(vx::CreateLibWrapper(kDevicePath));
    vx::LibWrapper& wrapper = *pWrapper;
    EXPECT_EQ(wrapper.preFetchFunction("LoaderTestAnswer"), nullptr);
    EXPECT_EQ(wrapper.preFetchFunction("LoaderTestAnswer"), nullptr);
    // The library appears: nothing was cached, so the next lookup opens it.
    m_tree.InstallLibrary(TBM_TEST_LOADER_LIBRARY, kDevicePath);
    EXPECT_NE(wrapper.preFetchFunction("LoaderTestAnswer"), nullptr);
}

TEST_F(LibWrapperTest, FailedOpenIsNotCached)
{
    m_tree.InstallLibrary(TBM_TEST_LOADER_LIBRARY, kDevicePath);
    WrapperPtr      pWrapper(vx::CreateLibWrapper(kDevicePath));
    vx::LibWrapper& wrapper = *pWrapper;
    // The library is in place and only the open is made to fail. Unlike a symbol missing from an
    // opened library, whose null answer is kept, this null must not be remembered for the name:
    // the second lookup has to succeed.
    host::FailNextCalls(host::CallSite::LibraryOpen);
    EXPECT_EQ(wrapper.preFetchFunction("LoaderTestAnswer"), nullptr);
    EXPECT_NE(wrapper.preFetchFunction("LoaderTestAnswer"), nullptr);
}

TEST_F(LibWrapperTest, NullPathAndNullNameAnswerNull)
{
    // A null path is accepted at construction and shows only at lookup, as a null answer. The
    // second call adds a null name on top of it.
    WrapperPtr      pWrapper(vx::CreateLibWrapper(nullptr));
    vx::LibWrapper& wrapper = *pWrapper;
    EXPECT_EQ(wrapper.preFetchFunction("LoaderTestAnswer"), nullptr);
    EXPECT_EQ(wrapper.preFetchFunction(nullptr), nullptr);
}

TEST_F(LibWrapperTest, WrapperThatNeverOpenedClosesNothing)
{
    m_tree.InstallLibrary(TBM_TEST_LOADER_LIBRARY, kDevicePath);
    // Another user holds the library; a wrapper that never opened it must not drop that reference.
    void* pOther = dlopen(m_tree.HostPath(kDevicePath).c_str(), RTLD_NOW);
    ASSERT_NE(pOther, nullptr);
    // Created and released without any lookup in between, so the library was never opened through
    // this wrapper.
    vx::ReleaseLibWrapper(vx::CreateLibWrapper(kDevicePath));
    EXPECT_TRUE(IsLoaded());
    dlclose(pOther);
    // After the last known reference is closed the library must be gone. This would fail if the
    // wrapper had left a reference of its own behind, just as the check before dlclose would fail
    // if it had dropped the other user's.
    EXPECT_FALSE(IsLoaded());
}

TEST_F(LibWrapperTest, DevicePathsCannotClimbOutOfTheRoot)
{
    // The path goes one directory down and three up, which read literally ends two levels above
    // the device root.
    WrapperPtr      pWrapper(vx::CreateLibWrapper("/odm/../../../usr/lib/libloadertest.so"));
    vx::LibWrapper& wrapper = *pWrapper;
    EXPECT_EQ(wrapper.preFetchFunction("LoaderTestAnswer"), nullptr);
}

} // namespace
