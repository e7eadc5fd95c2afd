// Helpers of the selection debug-data tests.
#include "debugmetafixture.h"

#include <cstring>

#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/logcapture.h"

namespace test
{

// Keeps the singleton behind Debug() empty around each test and reads back the record that a test
// publishes. Process writes into m_pResult, RecordBytes takes the tag out of a metadata as raw
// bytes, and Record turns those bytes into the struct. SetUp empties the data sets before it
// clears the logs, so lines logged by that clearing cannot match in LoggedExactly.
void DebugMetaTest::SetUp()
{
    HolderTest::SetUp();
    ClearDataSets();
    host::ClearLogs();
    m_pResult = host::NewMetadata();
}

void DebugMetaTest::TearDown()
{
    // The singleton outlives the test: the next one must find it empty.
    ClearDataSets();
    HolderTest::TearDown();
}

void DebugMetaTest::ClearDataSets()
{
    // Being static, this cannot use the fixture's members. Its own metadata and a request without
    // a use-case request take the output, so m_pResult stays untouched.
    std::unique_ptr<ChiMetadata> pScratch = host::NewMetadata();
    host::HostRequestObject      request(nullptr);
    for (UINT32 camera = 0; camera < ZSLSelectDebug::MaxCameras; camera++)
    {
        Debug()->SetSelectedOffsets(camera, {0});
        Debug()->Process(&request, pScratch.get(), camera, 0);
    }
}

void DebugMetaTest::Process(UINT32 cameraIndex, UINT8 sequence)
{
    Debug()->Process(&m_request, m_pResult.get(), cameraIndex, sequence);
}

std::vector<UINT8> DebugMetaTest::RecordBytes(const ChiMetadata& metadata)
{
    UINT32       tagId = host::FindVendorTag(ZSLSelectedInfoSection, ZSLSelectedInfoTag);
    UINT32       size  = host::TagByteSize(metadata, tagId);
    const UINT8* pData = static_cast<const UINT8*>(metadata.GetTag(ZSLSelectedInfoSection, ZSLSelectedInfoTag, 0));
    // An unknown tag, a size of zero and a null pointer all end as the empty vector that HasRecord
    // reads as "no record".
    if (tagId == 0 || size == 0 || pData == nullptr)
    {
        return {};
    }
    return std::vector<UINT8>(pData, pData + size);
}

ZSLSelectedInfo DebugMetaTest::Record(const ChiMetadata& metadata)
{
    ZSLSelectedInfo    record = {};
    std::vector<UINT8> bytes  = RecordBytes(metadata);
    EXPECT_EQ(bytes.size(), sizeof(record));
    // A size mismatch has already failed the test; the copy is skipped so the record stays zero
    // and nothing is read past the bytes.
    if (bytes.size() == sizeof(record))
    {
        std::memcpy(&record, bytes.data(), sizeof(record));
    }
    return record;
}

bool DebugMetaTest::LoggedExactly(const std::string& message, const std::string& levelTag, const std::string& group)
{
    for (const host::LogLine& line : host::CapturedLogs())
    {
        if (line.message == message && line.levelTag == levelTag && line.group == group)
        {
            return true;
        }
    }
    return false;
}

} // namespace test
