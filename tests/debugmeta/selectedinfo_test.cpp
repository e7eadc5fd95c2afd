// The published "ZSLSelectedInfo" record: its bytes as read back from the result metadata, the device
// subtype from the product name, the front flag, its log lines and the DEBUG line that no mask silences.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/hostproperties.h"
#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/debugmetafixture.h"

namespace
{
using test::DebugMetaTest;

/// Writes `value` little-endian at byte `offset` of `bytes`.
void PutWord(std::vector<UINT8>& bytes, size_t offset, UINT32 value)
{
    // The lowest byte goes first: 4000000000 is 0xEE6B2800 and is stored as 00 28 6B EE. Negative
    // offsets are cast to UINT32 by the callers, which keeps their two's complement bits, so -3
    // becomes FD FF FF FF. `bytes` must already hold `offset + 4` elements, since nothing is
    // appended or checked here.
    for (size_t i = 0; i < 4; i++)
    {
        bytes[offset + i] = static_cast<UINT8>(value >> (8 * i));
    }
}

TEST_F(DebugMetaTest, RecordBytesReadBackFromTheResultMetadata)
{
    host::SetFrontCamera(true);
    host::SetProperty("ro.product.name", "KQRTZ-PM50");
    ZSLSelectDebug::IgnoredOffset first  = Ignored(-5, 7, 4000000000u);
    ZSLSelectDebug::IgnoredOffset second = Ignored(2, 0, 1);
    Debug()->RegisterIgnoredOffset(7, first);
    Debug()->RegisterIgnoredOffset(7, second);
    Debug()->SetSelectedOffsets(7, {-3, -1, 4});

    // Three offsets are set, so sequence 2 is the last one and triggers the publication.
    Process(7, 2);

    // The size follows from the layout: five words of header (20 bytes), ten offset slots (40),
    // the ignored count (4) and ten ignored entries of three words each (120), 184 in all.
    // Starting from zeros means the comparison also demands that unused slots are zero, not
    // leftover memory.
    std::vector<UINT8> expected(184, 0);
    PutWord(expected, 0, 7);  // cameraId
    PutWord(expected, 4, 1);  // frontFlag
    PutWord(expected, 8, 0);  // aeChangeFlag
    PutWord(expected, 12, 2); // deviceSubtype
    PutWord(expected, 16, 3); // offsetCount
    PutWord(expected, 20, static_cast<UINT32>(-3));
    PutWord(expected, 24, static_cast<UINT32>(-1));
    PutWord(expected, 28, 4);
    // The count sits at byte 60 even with three offsets, because all ten slots from byte 20 on are
    // always part of the record. Ignored entries start at 64 and are 12 bytes apart, so the second
    // one begins at 76.
    PutWord(expected, 60, 2); // ignoredCount
    PutWord(expected, 64, static_cast<UINT32>(-5));
    PutWord(expected, 68, 7);
    PutWord(expected, 72, 4000000000u);
    PutWord(expected, 76, 2);
    PutWord(expected, 80, 0);
    PutWord(expected, 84, 1);
    EXPECT_EQ(RecordBytes(*m_pResult), expected);
}

TEST_F(DebugMetaTest, PublicationIsLoggedEntryByEntry)
{
    // The largest UINT32 and a negative offset in one entry pin the signedness of the log format:
    // the last value must print as 4294967295, not as -1, while the offset keeps its minus sign.
    ZSLSelectDebug::IgnoredOffset ignored = Ignored(-4, 5, 4294967295u);
    Debug()->RegisterIgnoredOffset(3, ignored);
    Debug()->SetSelectedOffsets(3, {-1, 2});

    Process(3, 1);

    EXPECT_TRUE(LoggedExactly("PublicDebugMetadata cameraId: 3,frontFlag: 0, aeChangeFlag: 0, deviceSubtype: 0, "
                              "offsetCount: 2, ignoredCount: 1",
                              "[ INFO]"));
    EXPECT_TRUE(LoggedExactly("PublicDebugMetadata data.offsets[0] = -1 ", "[ INFO]"));
    EXPECT_TRUE(LoggedExactly("PublicDebugMetadata data.offsets[1] = 2 ", "[ INFO]"));
    EXPECT_TRUE(LoggedExactly("PublicDebugMetadata data.ignoredFrames[0](-4,5,4294967295) ", "[ INFO]"));
    EXPECT_TRUE(LoggedExactly("PublicDebugMetadata res: 0", "[DEBUG]"));
}

TEST_F(DebugMetaTest, DebugLineIsEmittedWithoutAMaskTest)
{
    // With the masks off, the INFO lines that the publication test above expects disappear, and
    // the result line is left alone. The record itself is still written, so publishing does not
    // depend on logging.
    host::EnableAllLogs(false);
    Debug()->SetSelectedOffsets(0, {-1});

    Process(0, 0);

    std::vector<host::LogLine> lines = host::CapturedLogs();
    ASSERT_EQ(lines.size(), 1u) << "every other line of the publication is masked";
    EXPECT_EQ(lines[0].levelTag, "[DEBUG]");
    EXPECT_EQ(lines[0].letter, "D");
    EXPECT_EQ(lines[0].group, "[UTILS  ]");
    EXPECT_EQ(lines[0].file, "zslselectdebug");
    EXPECT_EQ(lines[0].message, "PublicDebugMetadata res: 0");
    EXPECT_TRUE(HasRecord(*m_pResult));
}

TEST_F(DebugMetaTest, MissingResultMetadataWritesNothingAndEndsTheSnapshot)
{
    Debug()->SetSelectedOffsets(8, {-2, -1});

    // Sequence 1 is the last of two offsets, so the publication is due but has nowhere to go. The
    // data set is emptied all the same, so these offsets cannot turn up in the record of a later
    // capture.
    Debug()->Process(&m_request, nullptr, 8, 1);

    EXPECT_TRUE(LoggedExactly("PublicDebugMetadata: no result metadata (nil), nothing written", "[ERROR]"));
    EXPECT_TRUE(host::LogsContaining("PublicDebugMetadata res:").empty());
    EXPECT_TRUE(Debug()->GetSelectedOffsets(8).empty());
}

// ---- Device subtype ----

struct ProductCase
{
    const char* what;
    const char* productName; ///< null: the property is not set
    INT32       deviceSubtype;
    // Whether the "not find" error is expected. An empty name counts as missing just like an unset
    // property, while an unknown but non-empty name gives subtype 0 without the error.
    bool        missingLogged;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of `ProductCase`. It makes a failure show the description instead of the raw bytes of the
// struct.
void PrintTo(const ProductCase& productCase, std::ostream* pStream)
{
    *pStream << productCase.what;
}

class DeviceSubtypeTest : public DebugMetaTest, public ::testing::WithParamInterface<ProductCase>
{
};

// The name has to match in full and in case. "KQRTZ-PM50-EEA" and "KQRTZ-PM5" both end at subtype
// 0, so neither a prefix comparison nor one cut to the shorter length would pass.
TEST_P(DeviceSubtypeTest, ComesFromTheWholeProductName)
{
    const ProductCase& param = GetParam();
    if (param.productName != nullptr)
    {
        host::SetProperty("ro.product.name", param.productName);
    }
    Debug()->SetSelectedOffsets(0, {-1});

    Process(0, 0);

    ASSERT_TRUE(HasRecord(*m_pResult)) << "a missing name does not stop the publication";
    EXPECT_EQ(Record(*m_pResult).deviceSubtype, param.deviceSubtype);
    EXPECT_EQ(LoggedExactly("not find ro.product.name", "[ERROR]"), param.missingLogged);
}

// The descriptions become test names through `CaseName`, and GoogleTest requires names to be
// unique within the suite, so a new case needs a description of its own.
INSTANTIATE_TEST_SUITE_P(
    Products, DeviceSubtypeTest,
    ::testing::Values(ProductCase{"KQRTZ-PM40 is subtype 1", "KQRTZ-PM40", 1, false},
                      ProductCase{"KQRTZ-PM50 is subtype 2", "KQRTZ-PM50", 2, false},
                      ProductCase{"a longer name that starts with KQRTZ-PM50", "KQRTZ-PM50-EEA", 0, false},
                      ProductCase{"a shorter name", "KQRTZ-PM5", 0, false},
                      ProductCase{"another case", "kqrtz-pm40", 0, false},
                      ProductCase{"another product", "sunfish", 0, false}, ProductCase{"empty name", "", 0, true},
                      ProductCase{"property missing", nullptr, 0, true}),
    [](const ::testing::TestParamInfo<ProductCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(DebugMetaTest, FrontFlagFollowsTheCapability)
{
    Debug()->SetSelectedOffsets(1, {-1});
    Process(1, 0);
    EXPECT_EQ(Record(*m_pResult).frontFlag, 0);

    host::SetFrontCamera(true);
    std::unique_ptr<ChiMetadata> pFront = host::NewMetadata();
    // The first publication cleared the data set, so the offsets must be set again or nothing
    // would be published. The second record goes to fresh metadata, which keeps the flag read
    // below from being the one of the first record. The flag changes between two publications, so
    // it has to be read anew for each one.
    Debug()->SetSelectedOffsets(1, {-1});
    Debug()->Process(&m_request, pFront.get(), 1, 0);
    EXPECT_EQ(Record(*pFront).frontFlag, 1);
}

} // namespace
