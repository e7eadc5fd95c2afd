// The holder's side of frames from held buffers: mapping a held stream buffer as a camera buffer
// (lengths, the sub image fallback, refused lengths), unmapping it, and the frame metadata copy.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "hostplatform/control/hostbuffers.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/framefixture.h"
#include "tbmholder/tbmholderintf.h"

namespace
{
using test::CameraOptions;
using test::FrameAssemblyTest;
using test::TestCamera;
using VxCamera::CameraBufferPtr;

// One matching line is enough. The text may be a fragment of the message, but the level tag and
// the source file name must both be equal, so the same words logged from another file or at
// another level do not count.
bool HolderLogged(const std::string& levelTag, const std::string& text)
{
    for (const host::LogLine& line : host::LogsContaining(text))
    {
        if (line.levelTag == levelTag && line.file == "chitbmholder")
        {
            return true;
        }
    }
    return false;
}

// LogsContaining only narrows the search here; the message must then equal the given text from end
// to end. That matters for "sensorModeIndex 5", which is also the start of the longer line
// "sensorModeIndex 5 colorFilterType 1". Unlike HolderLogged, this does not look at the file name.
bool HolderLoggedExactly(const std::string& levelTag, const std::string& message)
{
    for (const host::LogLine& line : host::LogsContaining(message))
    {
        if (line.levelTag == levelTag && line.message == message)
        {
            return true;
        }
    }
    return false;
}

struct LengthCase
{
    std::string name;
    UINT32      format;
    UINT32      width;
    UINT32      height;
    // Expected size of the mapping in bytes. The overflow cases reuse this struct with 0 here, and
    // their test does not read it.
    UINT64      length;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const LengthCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class HolderBufferLengthTest : public FrameAssemblyTest, public ::testing::WithParamInterface<LengthCase>
{
};

// Follows one mapping through its whole life. The length worked out from the stream's format and
// size has to show up in four places: the camera buffer, the ledger's mapping, the holder's record
// (through the address) and the log line. The release must then clear the record and the mapping
// again.
TEST_P(HolderBufferLengthTest, MapsTheLengthOfTheStreamFormat)
{
    const LengthCase& param = GetParam();
    CameraOptions     options;
    options.format                    = param.format;
    options.width                     = param.width;
    options.height                    = param.height;
    TestCamera&               camera  = AnnounceCamera(0, options);
    UINT32                    seqId   = AddFrame(camera, 1000);
    ChiTBMHolder*             pHolder = Holder(0);
    CHITARGETBUFFERINFOHANDLE handle  = Acquire(pHolder, seqId);
    ASSERT_NE(handle, nullptr);

    // The handle must still be held at this point, because the stream buffer is looked up through
    // it. The mapping made here has its own release, separate from the release of the handle.
    CameraBufferPtr pBuffer = pHolder->GetVxCameraBuffer(handle);
    ASSERT_NE(pBuffer, nullptr);
    EXPECT_EQ(pBuffer->getSize(), param.length);
    // The ledger gives the platform's side of the mapping. Comparing size and address with the
    // camera buffer shows that the holder reports what was really mapped, not just a number it
    // computed.
    std::vector<host::OutstandingMapping> mappings = host::Ledger::Get().OutstandingMappings();
    ASSERT_EQ(mappings.size(), 1u);
    EXPECT_EQ(mappings[0].size, param.length);
    EXPECT_EQ(mappings[0].address, pBuffer->getCpuAddress());
    ASSERT_EQ(pHolder->m_mappedBufferList.size(), 1u);
    EXPECT_EQ(pHolder->m_mappedBufferList[0].pCpuAddress, pBuffer->getCpuAddress());
    EXPECT_TRUE(HolderLogged("[ INFO]", "format " + std::to_string(param.format) + ", width " +
                                            std::to_string(param.width) + ", height " + std::to_string(param.height) +
                                            ", bufferLength " + std::to_string(param.length) + ", bufferInfo "));

    // Unmapping comes first and the handle goes last, so the stream buffer stays held for as long
    // as its memory is mapped.
    EXPECT_EQ(pHolder->ReleaseVxCameraBuffer(pBuffer), CDKResultSuccess);
    EXPECT_TRUE(pHolder->m_mappedBufferList.empty());
    EXPECT_EQ(OutstandingMappings(), 0u);
    EXPECT_TRUE(HolderLogged("[ INFO]", "PutCPUAddress bufferinfo "));
    EXPECT_EQ(TBMHolder_ReleaseTargetBuffer(pHolder, handle), CDKResultSuccess);
}

// RAW12 takes 1.5 bytes a pixel on a rounded-up row: width 1000 gives 1536 bytes, the same as
// width 1024, and 1536 * 750 = 1152000. RAW16 is 4000 * 3000 * 2 = 24000000. RAW10 is 4000 * 3000
// * 5 / 4 = 15000000. The YUV format gets the RAW10 rule: 64 * 48 * 5 / 4 = 3840.
INSTANTIATE_TEST_SUITE_P(Formats, HolderBufferLengthTest,
                         ::testing::Values(LengthCase{"RAW12 1000x750", ChiStreamFormatRaw12, 1000, 750, 1152000},
                                           LengthCase{"RAW12 1024x10", ChiStreamFormatRaw12, 1024, 10, 15360},
                                           LengthCase{"RAW16 4000x3000", ChiStreamFormatRaw16, 4000, 3000, 24000000},
                                           LengthCase{"RAW10 4000x3000", ChiStreamFormatRaw10, 4000, 3000, 15000000},
                                           LengthCase{"YUV as RAW10", ChiStreamFormatYCbCr420_888, 64, 48, 3840}),
                         [](const ::testing::TestParamInfo<LengthCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

// A class of its own is needed although the parameter type is the same: an instantiation feeds its
// values to every TEST_P of the suite, and these sizes must not reach the mapping test above.
class HolderBufferOverflowTest : public FrameAssemblyTest, public ::testing::WithParamInterface<LengthCase>
{
};

// A refused length must leave nothing behind: a null camera buffer, one error text, no mapping and
// no record. There is then nothing for the caller to undo except the handle itself.
TEST_P(HolderBufferOverflowTest, LengthBeyond32BitsIsRefusedUnmapped)
{
    const LengthCase& param = GetParam();
    CameraOptions     options;
    options.format                    = param.format;
    TestCamera&               camera  = AnnounceCamera(0, options);
    UINT32                    seqId   = AddFrame(camera, 1000);
    ChiTBMHolder*             pHolder = Holder(0);
    CHITARGETBUFFERINFOHANDLE handle  = Acquire(pHolder, seqId);
    ASSERT_NE(handle, nullptr);
    // The stream grows after its buffers were made: the frame's buffer stays small.
    camera.pImageStream->width  = param.width;
    camera.pImageStream->height = param.height;

    // The length is computed from the stream's current width and height, not from the buffer the
    // frame holds, which is why changing the stream alone is enough to trigger the refusal.
    EXPECT_EQ(pHolder->GetVxCameraBuffer(handle), nullptr);
    EXPECT_TRUE(HolderLogged("[ERROR]", "does not fit 32 bits"));
    EXPECT_EQ(OutstandingMappings(), 0u);
    EXPECT_TRUE(pHolder->m_mappedBufferList.empty());
    EXPECT_TRUE(host::Ledger::Get().Violations().empty());

    // The stream gets back the size its buffers were made with before the handle is released and
    // the fixture is torn down, so later steps do not meet the oversized dimensions.
    camera.pImageStream->width  = options.width;
    camera.pImageStream->height = options.height;
    EXPECT_EQ(TBMHolder_ReleaseTargetBuffer(pHolder, handle), CDKResultSuccess);
}

// For RAW16, 46341 * 46341 * 2 = 4294976562, just above the 32-bit maximum of 4294967295, while
// 46340 squared would still fit. The last case has a single row: 0xFFFFFFF0 is 16 below 2^32, so a
// width rounded up in 32-bit arithmetic could wrap to a tiny value and slip past a length check.
INSTANTIATE_TEST_SUITE_P(Dimensions, HolderBufferOverflowTest,
                         ::testing::Values(LengthCase{"RAW16 46341x46341", ChiStreamFormatRaw16, 46341, 46341, 0},
                                           LengthCase{"RAW10 40000x30000", ChiStreamFormatRaw10, 40000, 30000, 0},
                                           LengthCase{"RAW12 40000x40000", ChiStreamFormatRaw12, 40000, 40000, 0},
                                           LengthCase{"RAW12 width rounds past 32 bits", ChiStreamFormatRaw12,
                                                      0xFFFFFFF0u, 1, 0}),
                         [](const ::testing::TestParamInfo<LengthCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

// Checks the way from handle to camera buffer field by field. The expected values come straight
// from the stream buffer the image queue holds for this sequence id, so a mix-up of stream, buffer
// or descriptor shows up as a wrong origin.
TEST_F(FrameAssemblyTest, CameraBufferCarriesTheStreamBuffer)
{
    TestCamera&               camera        = AnnounceCamera(2);
    UINT32                    seqId         = AddFrame(camera, 1000);
    ChiTBMHolder*             pHolder       = Holder(2);
    CHITARGETBUFFERINFOHANDLE handle        = Acquire(pHolder, seqId);
    const ChiStreamBuffer*    pStreamBuffer = camera.Image()->StreamBufferOf(seqId);
    ASSERT_NE(pStreamBuffer, nullptr);

    CameraBufferPtr pBuffer = pHolder->GetVxCameraBuffer(handle);
    ASSERT_NE(pBuffer, nullptr);
    host::ConvertedBufferOrigin origin;
    ASSERT_TRUE(host::OriginOf(*pBuffer, &origin));
    EXPECT_EQ(origin.pStream, camera.pImageStream.get());
    EXPECT_EQ(origin.hBuffer, pStreamBuffer->bufferInfo.phBufferHandle);
    EXPECT_EQ(origin.phGralloc, CHIBufferManager::GetGrallocHandle(&pStreamBuffer->bufferInfo));
    EXPECT_EQ(origin.fd, CHIBufferManager::GetFileDescriptor(&pStreamBuffer->bufferInfo));
    EXPECT_EQ(origin.bufferType, static_cast<INT>(pStreamBuffer->bufferInfo.bufferType));
    EXPECT_EQ(origin.name, "Unknown");
    EXPECT_EQ(pBuffer->getCpuAddress(), host::BufferData(pStreamBuffer->bufferInfo));
    EXPECT_EQ(pBuffer->getWidth(), camera.pImageStream->width);

    ASSERT_EQ(pHolder->m_mappedBufferList.size(), 1u);
    const CpuMappedBuffer& record = pHolder->m_mappedBufferList[0];
    // Raw bytes are compared, not fields, so the record must be a plain byte copy of the stream
    // buffer from bufferInfo on. The release works from this record, after the call that made it
    // has returned.
    EXPECT_EQ(std::memcmp(&record.bufferInfo, &pStreamBuffer->bufferInfo, 48), 0)
        << "the record keeps the stream buffer's bytes from bufferInfo on";

    EXPECT_EQ(pHolder->ReleaseVxCameraBuffer(pBuffer), CDKResultSuccess);
    EXPECT_EQ(TBMHolder_ReleaseTargetBuffer(pHolder, handle), CDKResultSuccess);
}

// GetVxCameraBuffer receives a bare handle and is not told which stream it belongs to. A short
// exposure handle is not found under the image stream, so the lookup must go on to the sub image
// stream.
TEST_F(FrameAssemblyTest, ShortExposureBufferIsFoundThroughTheSubImageStream)
{
    CameraOptions options;
    options.hdr           = true;
    TestCamera&   camera  = AnnounceCamera(1, options);
    UINT32        seqId   = AddFrame(camera, 1000);
    ChiTBMHolder* pHolder = Holder(1);
    ASSERT_NE(pHolder->m_pSubImageTargetBufferManager, nullptr);
    CHITARGETBUFFERINFOHANDLE handle = nullptr;
    // The handle is requested from the sub image manager directly, because the usual Acquire path
    // would not single out that manager.
    pHolder->GetTargetBuffers(seqId, 1, &handle, 1, pHolder->m_pSubImageTargetBufferManager, nullptr, 0);
    ASSERT_NE(handle, nullptr);

    CameraBufferPtr pBuffer = pHolder->GetVxCameraBuffer(handle);
    ASSERT_NE(pBuffer, nullptr);
    host::ConvertedBufferOrigin origin;
    ASSERT_TRUE(host::OriginOf(*pBuffer, &origin));
    // This is the deciding check: a non-null buffer alone would not show which of the two streams
    // supplied it.
    EXPECT_EQ(origin.pStream, camera.pSubStream.get());
    EXPECT_EQ(pHolder->ReleaseVxCameraBuffer(pBuffer), CDKResultSuccess);
    EXPECT_EQ(pHolder->ReleaseTargetBuffer(handle), CDKResultSuccess);
}

// A metadata handle is a valid handle, but it has no stream buffer behind it. The lookup has to
// fail with a log line before anything is mapped, and the handle then goes back through the
// metadata release, not the image one.
TEST_F(FrameAssemblyTest, HandleWithoutStreamBufferGivesNoCameraBuffer)
{
    TestCamera&               camera  = AnnounceCamera(0);
    UINT32                    seqId   = AddFrame(camera, 1000);
    ChiTBMHolder*             pHolder = Holder(0);
    CHITARGETBUFFERINFOHANDLE handle  = nullptr;
    pHolder->GetMetadataTargetBuffers(seqId, 1, &handle, 1, nullptr, 0);
    ASSERT_NE(handle, nullptr);

    EXPECT_EQ(pHolder->GetVxCameraBuffer(handle), nullptr);
    EXPECT_TRUE(HolderLogged("[ERROR]", "GetStreamBuffer result 6")) << "neither stream keys a target of it";
    EXPECT_EQ(OutstandingMappings(), 0u);
    EXPECT_TRUE(pHolder->m_mappedBufferList.empty());
    EXPECT_EQ(pHolder->ReleaseMetadataTargetBuffer(handle), CDKResultSuccess);
}

// An empty pointer is an error, unlike a real buffer the holder has no record of, which is ignored
// with success in the tests that follow.
TEST_F(FrameAssemblyTest, ReleasingAnEmptyBufferIsAnInvalidState)
{
    AnnounceCamera(0);
    EXPECT_EQ(Holder(0)->ReleaseVxCameraBuffer(nullptr), CDKResultEInvalidState);
    EXPECT_TRUE(HolderLogged("[ERROR]", "buffer is already released"));
}

// A holder unmaps only what its own list records. The other holder finds no record for this
// address, so it returns success, logs no unmapping and leaves the owner's mapping and record in
// place for the owner to release.
TEST_F(FrameAssemblyTest, BufferOfAnotherHolderIsIgnored)
{
    TestCamera& first = AnnounceCamera(0);
    AnnounceCamera(1);
    UINT32                    seqId   = AddFrame(first, 1000);
    ChiTBMHolder*             pOwner  = Holder(0);
    ChiTBMHolder*             pOther  = Holder(1);
    CHITARGETBUFFERINFOHANDLE handle  = Acquire(pOwner, seqId);
    CameraBufferPtr           pBuffer = pOwner->GetVxCameraBuffer(handle);
    ASSERT_NE(pBuffer, nullptr);
    host::ClearLogs();

    EXPECT_EQ(pOther->ReleaseVxCameraBuffer(pBuffer), CDKResultSuccess);
    EXPECT_EQ(OutstandingMappings(), 1u);
    EXPECT_EQ(pOwner->m_mappedBufferList.size(), 1u);
    EXPECT_TRUE(host::LogsContaining("PutCPUAddress").empty());

    EXPECT_EQ(pOwner->ReleaseVxCameraBuffer(pBuffer), CDKResultSuccess);
    EXPECT_EQ(TBMHolder_ReleaseTargetBuffer(pOwner, handle), CDKResultSuccess);
}

// Two handles to one frame lead to two mappings with the same CPU address, and so to two records
// that the address cannot tell apart. A release must take away exactly one of them; removing every
// match would lose track of the second mapping.
TEST_F(FrameAssemblyTest, OneReleaseRemovesOnlyTheFirstRecordOfAnAddress)
{
    TestCamera&               camera  = AnnounceCamera(0);
    UINT32                    seqId   = AddFrame(camera, 1000);
    ChiTBMHolder*             pHolder = Holder(0);
    CHITARGETBUFFERINFOHANDLE first   = Acquire(pHolder, seqId);
    CHITARGETBUFFERINFOHANDLE second  = Acquire(pHolder, seqId);
    CameraBufferPtr           pFirst  = pHolder->GetVxCameraBuffer(first);
    CameraBufferPtr           pSecond = pHolder->GetVxCameraBuffer(second);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    ASSERT_EQ(pFirst->getCpuAddress(), pSecond->getCpuAddress()) << "one frame, one buffer";
    ASSERT_EQ(pHolder->m_mappedBufferList.size(), 2u);

    // Releasing the second buffer first may drop the record made for the first one. That does no
    // harm, as both carry the same address, and the count of mappings still falls by one.
    EXPECT_EQ(pHolder->ReleaseVxCameraBuffer(pSecond), CDKResultSuccess);
    EXPECT_EQ(pHolder->m_mappedBufferList.size(), 1u);
    EXPECT_EQ(OutstandingMappings(), 1u);
    EXPECT_EQ(pHolder->ReleaseVxCameraBuffer(pFirst), CDKResultSuccess);
    EXPECT_TRUE(pHolder->m_mappedBufferList.empty());
    EXPECT_EQ(OutstandingMappings(), 0u);
    EXPECT_EQ(pHolder->ReleaseVxCameraBuffer(pFirst), CDKResultSuccess) << "nothing left: ignored";
    TBMHolder_ReleaseTargetBuffer(pHolder, first);
    TBMHolder_ReleaseTargetBuffer(pHolder, second);
}

struct SensorModeCase
{
    std::string name;
    bool        record; ///< the frame carries a sensor-mode record
    // Only bit 0x1 matters for the color filter: 0x1 and 0x3 satisfy it, 0x2 does not.
    UINT8       filterFlags;
    UINT32      filterPattern;
    // -1 asks for the index from the record; a preset such as 5 is left as it is.
    INT         presetModeIndex;
    INT         colorFilterType; ///< expected
    INT         sensorModeIndex; ///< expected
    bool        keptLine;        ///< "sensorModeIndex <preset>" is logged on its own
};

void PrintTo(const SensorModeCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class HolderSensorModeTest : public FrameAssemblyTest, public ::testing::WithParamInterface<SensorModeCase>
{
};

// The color filter and the mode index are in-out arguments. Without a record both keep their
// values. With one, the filter becomes 1 when flag bit 0x1 is set and the pattern is 2, otherwise
// 0, and the index is filled in only where the caller passed -1.
TEST_P(HolderSensorModeTest, RecordDecidesColorFilterAndAskedForModeIndex)
{
    const SensorModeCase& param  = GetParam();
    TestCamera&           camera = AnnounceCamera(0);
    UINT32                seqId  = AddFrame(camera, 5555);
    if (param.record)
    {
        SetSensorMode(camera, seqId, 23, param.filterFlags, param.filterPattern);
    }
    auto metadata        = std::make_shared<VxCamera::VevFrameMetadata>();
    // 9 is neither 0 nor 1, the two values a record can produce, so an untouched argument can be
    // recognized.
    INT  colorFilterType = 9;
    INT  modeIndex       = param.presetModeIndex;
    Holder(0)->GetVevFrameMetadata(0, seqId, colorFilterType, modeIndex, metadata);

    EXPECT_EQ(colorFilterType, param.colorFilterType);
    EXPECT_EQ(modeIndex, param.sensorModeIndex);
    EXPECT_TRUE(HolderLogged("[ INFO]", "sensorModeIndex " + std::to_string(param.sensorModeIndex) +
                                            " colorFilterType " + std::to_string(param.colorFilterType)));
    // The exact comparison keeps the combined line above from counting as this one. Comparing with
    // keptLine also checks that the line is absent in the other cases.
    EXPECT_EQ(HolderLoggedExactly("[ INFO]", "sensorModeIndex " + std::to_string(param.presetModeIndex)),
              param.keptLine);
    ASSERT_EQ(metadata->m_chiMetaInfos.size(), 1u);
}

// In the first case the preset 7 survives because there is no record, and no separate line is
// logged. In the last, the record offers 23 but the preset 5 wins, which is logged, while the
// filter still becomes 1 from flags 0x3 and pattern 2.
INSTANTIATE_TEST_SUITE_P(Records, HolderSensorModeTest,
                         ::testing::Values(SensorModeCase{"no record keeps both", false, 0, 0, 7, 9, 7, false},
                                           SensorModeCase{"quad filter", true, 0x1, 2, -1, 1, 23, false},
                                           SensorModeCase{"flag with other pattern", true, 0x1, 1, -1, 0, 23, false},
                                           SensorModeCase{"pattern without flag", true, 0x2, 2, -1, 0, 23, false},
                                           SensorModeCase{"preset index is kept", true, 0x3, 2, 5, 1, 5, true}),
                         [](const ::testing::TestParamInfo<SensorModeCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

TEST_F(FrameAssemblyTest, FrameMetadataGetsAPrivateCopyWithItsHandleWord)
{
    TestCamera& camera          = AnnounceCamera(3);
    UINT32      seqId           = AddFrame(camera, 424242);
    auto        metadata        = std::make_shared<VxCamera::VevFrameMetadata>();
    INT         colorFilterType = 0, modeIndex = -1;
    Holder(3)->GetVevFrameMetadata(3, seqId, colorFilterType, modeIndex, metadata);
    // The second call uses the same metadata object to show that entries are appended and not
    // replaced.
    Holder(3)->GetVevFrameMetadata(3, seqId, colorFilterType, modeIndex, metadata);

    ASSERT_EQ(metadata->m_chiMetaInfos.size(), 2u) << "one entry per call";
    EXPECT_EQ(metadata->m_pSetTagValue, &ChiTBMHolder::SetTagValue);
    const VxCamera::ChiMetaInfo& info    = *metadata->m_chiMetaInfos[0];
    ChiMetadata*                 pSource = camera.Metadata()->MetadataOf(seqId);
    ASSERT_NE(info.m_pChiMetadata, nullptr);
    EXPECT_NE(info.m_pChiMetadata.get(), pSource);
    UINT64 firstWord = 0;
    // The handle is the first eight bytes of the copied metadata object, read with memcpy to avoid
    // a cast between unrelated types. It must match the copy's own word, so it is checked against
    // the copy and not against the source.
    std::memcpy(&firstWord, static_cast<const VOID*>(info.m_pChiMetadata.get()), sizeof(firstWord));
    EXPECT_EQ(info.m_metadataHandle, firstWord);
    EXPECT_NE(info.m_metadataHandle, 0u);

    INT64 changed = 1;
    // The source is changed after the copy was taken. The copy must still answer 424242, the
    // timestamp the frame was added with; a shared object would answer 1.
    ASSERT_EQ(pSource->SetTag(ChiTagSensorTimestamp, &changed, 1, 0), CDKResultSuccess);
    const VOID* pCopied = info.m_pChiMetadata->GetTag(ChiTagSensorTimestamp);
    ASSERT_NE(pCopied, nullptr);
    EXPECT_EQ(*static_cast<const INT64*>(pCopied), 424242) << "a copy, not the queue's metadata";
}

// With no metadata to fetch, the call logs the error and leaves everything as it was: no entry is
// added, the tag setter stays null, and the color filter 4 and index -1 come back unchanged.
TEST_F(FrameAssemblyTest, FrameMetadataWithoutMetadataTbmIsLogged)
{
    CameraOptions options;
    options.withMetadata    = false;
    TestCamera& camera      = AnnounceCamera(0, options);
    UINT32      seqId       = AddFrame(camera, 1);
    auto        metadata    = std::make_shared<VxCamera::VevFrameMetadata>();
    INT         colorFilter = 4, modeIndex = -1;
    Holder(0)->GetVevFrameMetadata(0, seqId, colorFilter, modeIndex, metadata);
    EXPECT_TRUE(HolderLogged("[ERROR]", "GetChiMetadata return error 3"));
    EXPECT_TRUE(metadata->m_chiMetaInfos.empty());
    EXPECT_EQ(metadata->m_pSetTagValue, nullptr);
    EXPECT_EQ(colorFilter, 4);
    EXPECT_EQ(modeIndex, -1);
}

} // namespace
