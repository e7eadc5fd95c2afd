// Helpers of the selection debug-data tests: the singleton's ten data sets emptied around every test, a
// result metadata to publish into, feature requests with and without their use-case request, and the
// published record read back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chi/chimetadata.h"
#include "debugmeta/zslselectedinfo.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostrequest.h"
#include "support/holdertest.h"
#include "tbmholder/zslselectdebug.h"

namespace test
{

class DebugMetaTest : public HolderTest
{
protected:
    /// Application frame number of the fixture's request.
    static constexpr UINT32 kAppFrameNumber = 4321;

    void SetUp() override;
    void TearDown() override;

    static ZSLSelectDebug* Debug() { return ZSLSelectDebug::GetInstance(); }

    /// Publishes every data set into a scratch metadata, which leaves them all empty.
    static void ClearDataSets();

    /// Process of output frame `sequence` of `cameraIndex` with the fixture's request and result metadata.
    void Process(UINT32 cameraIndex, UINT8 sequence);

    /// The bytes of the "ZSLSelectedInfo" tag of `metadata`; empty when it carries none.
    static std::vector<UINT8> RecordBytes(const ChiMetadata& metadata);

    /// The record of `metadata`; zero when it carries none (test HasRecord first).
    static ZSLSelectedInfo Record(const ChiMetadata& metadata);
    static bool            HasRecord(const ChiMetadata& metadata) { return !RecordBytes(metadata).empty(); }

    static ZSLSelectDebug::IgnoredOffset Ignored(INT32 offset, UINT32 value1, UINT32 value2)
    {
        return ZSLSelectDebug::IgnoredOffset{offset, value1, value2};
    }

    /// True when a line whose message is exactly `message` was logged at `levelTag` in `group`.
    static bool LoggedExactly(const std::string& message, const std::string& levelTag,
                              const std::string& group = "[UTILS  ]");

    host::HostUsecaseRequest     m_usecase{kAppFrameNumber};
    host::HostRequestObject      m_request{&m_usecase};
    std::unique_ptr<ChiMetadata> m_pResult;
};

} // namespace test
