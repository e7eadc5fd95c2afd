// The holder's data members lie in the order callers of the exported class rely on, the first one
// right after the virtual-table pointer.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/holdertest.h"
#include "tbmholder/chitbmholder.h"

namespace
{

// A member's name, for failure messages, and its distance in bytes from the start of the holder.
struct MemberOffset
{
    const char* name;
    size_t      offset;
};

// Measures the offset on a live object by subtracting addresses. The standard offsetof is only
// conditionally supported for a class with virtual functions. Taking the member by reference lets
// one template serve pointers, containers and arrays alike.
template <typename T> MemberOffset At(const char* name, const ChiTBMHolder& holder, const T& member)
{
    return MemberOffset{
        name, static_cast<size_t>(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&holder))};
}

// The order of this list is the expected layout, since the test compares neighbours only. A member
// added to the listed part of the class belongs at the same place here.
std::vector<MemberOffset> ListedMembers(const ChiTBMHolder& h)
{
    return {At("m_pImageTargetBufferManager", h, h.m_pImageTargetBufferManager),
            At("m_imageTBMDestroyFlag", h, h.m_imageTBMDestroyFlag),
            At("m_pSubImageTargetBufferManager", h, h.m_pSubImageTargetBufferManager),
            At("m_subImageTBMDestroyFlag", h, h.m_subImageTBMDestroyFlag),
            At("m_pMetadataTargetBufferManager", h, h.m_pMetadataTargetBufferManager),
            At("m_refCount", h, h.m_refCount),
            At("m_metadataTargetId", h, h.m_metadataTargetId),
            At("m_pImageStream", h, h.m_pImageStream),
            At("m_pSubImageStream", h, h.m_pSubImageStream),
            At("m_phyCameraId", h, h.m_phyCameraId),
            At("m_isSHDRMode", h, h.m_isSHDRMode),
            At("m_zslHoldSelectBufferHandle", h, h.m_zslHoldSelectBufferHandle),
            At("m_zslHoldSelectMetaBufferHandle", h, h.m_zslHoldSelectMetaBufferHandle),
            At("m_mappedBufferList", h, h.m_mappedBufferList),
            At("m_zslFinalList", h, h.m_zslFinalList),
            At("m_zslFinaLlistBufferHandle", h, h.m_zslFinaLlistBufferHandle),
            At("m_zslSubFinaLlistBufferHandle", h, h.m_zslSubFinaLlistBufferHandle),
            At("m_zslFinalListMetaBufferHandle", h, h.m_zslFinalListMetaBufferHandle),
            At("m_lastZSLFrameNumber", h, h.m_lastZSLFrameNumber),
            At("m_pAlgoLib", h, h.m_pAlgoLib),
            At("m_pFindsharpframeProcess", h, h.m_pFindsharpframeProcess),
            At("m_pFindsharpframeProcessWithEyeOpen", h, h.m_pFindsharpframeProcessWithEyeOpen),
            At("m_pFindsharpframeProcessSencond", h, h.m_pFindsharpframeProcessSencond),
            At("m_algoHandle", h, h.m_algoHandle),
            At("m_deviceType", h, h.m_deviceType),
            At("m_infoForSecondSelect", h, h.m_infoForSecondSelect),
            At("m_algoInited", h, h.m_algoInited),
            At("m_pLock", h, h.m_pLock),
            At("m_accInfo", h, h.m_accInfo),
            At("m_useEyeOpenSelect", h, h.m_useEyeOpenSelect),
            At("m_pFrameGyroData", h, h.m_pFrameGyroData),
            At("m_pFrameOisData", h, h.m_pFrameOisData)};
}

class HolderLayoutTest : public test::HolderTest
{
};

// Uses a real holder, so the offsets are those the compiler gave the class in this build.
TEST_F(HolderLayoutTest, ListedMembersFollowTheVtablePointerInOrder)
{
    ChiTBMHolder* pHolder = ChiTBMHolder::Create(3);
    ASSERT_NE(pHolder, nullptr);
    std::vector<MemberOffset> members = ListedMembers(*pHolder);

    // With 8-byte pointers the first member must sit at offset 8. Another base class or an extra
    // member in front would move it.
    EXPECT_EQ(members.front().offset, sizeof(void*)) << "the first member comes right after the vtable pointer";
    // Starts at 1 because each entry is compared with the one before it. Only the order is fixed:
    // padding between members is allowed, and comparing neighbours is enough to order the whole
    // list.
    for (size_t i = 1; i < members.size(); i++)
    {
        EXPECT_LT(members[i - 1].offset, members[i].offset)
            << members[i - 1].name << " must come before " << members[i].name;
    }
    // The array decays to a pointer to its first character, so its offset can be taken by plain
    // subtraction.
    const char* pOisName = pHolder->m_oisInfo;
    EXPECT_GT(static_cast<size_t>(pOisName - reinterpret_cast<const char*>(pHolder)), members.back().offset)
        << "the holder's own members come after the listed ones";
    pHolder->Destroy(0);
}

} // namespace
