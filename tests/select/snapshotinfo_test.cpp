// How a capture description splits into ZSL and fresh frames, the staggered-HDR flag with its debug
// override, and descriptions that are invalid or count more frames than they describe.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "hostplatform/control/hostproperties.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/selectfixture.h"

namespace
{
using test::BracketCapture;
using test::CaptureOf;
using test::HdrCapture;
using test::SelectTest;

/// Counts and flag before the call, so that a call that writes nothing shows.
const UINT32 kUntouchedZsl   = 77;
// The three start values differ from each other and from every count or flag a row expects of a
// call that writes, so a swapped or skipped output cannot pass by chance.
const UINT32 kUntouchedFresh = 88;
const UINT32 kUntouchedShdr  = 5;

// Rows of the table fill this struct by position, so the field order is part of the table. The
// three expected numbers share one type, and swapping them would still compile.
struct SnapshotCase
{
    const char*           name;
    ChiVEVCaptureDataInfo capture;
    const char*           shdrProperty; ///< "vendor.debug.SHDR", or null
    bool                  nullCapture;
    UINT32                numZsl;
    UINT32                numFresh;
    UINT32                shdr;
    const char*           levelTag; ///< a line that must be logged, or null
    const char*           line;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// SnapshotCase. Without it a failing row would be printed as raw bytes instead of by name.
void PrintTo(const SnapshotCase& snapshotCase, std::ostream* pStream)
{
    *pStream << snapshotCase.name;
}

// Three frames behind a cleared valid flag: if the flag were ignored, the counts would no longer
// be 77 and 88.
ChiVEVCaptureDataInfo Invalid()
{
    ChiVEVCaptureDataInfo capture = CaptureOf(3);
    capture.captureInfoValid      = 0;
    return capture;
}

ChiVEVCaptureDataInfo LoggedBracket()
{
    // Entry 1 gets values of its own because the row expects the line of that entry, "[1/4]".
    // 0x100000007 is 4294967303 as a whole but 7 in its low half, so the expected text "expo 7"
    // fails if the upper half gets through.
    ChiVEVCaptureDataInfo capture = BracketCapture({0, 0, 2, 0});
    capture.expo[1]               = 0x100000007ll; // only the low 32 bits are the value
    capture.iso[1]                = 100;
    return capture;
}

// Writes the flags by raw array index, odd entries included, on top of a description built with an
// empty flag list. The loop takes its bound from the vector alone, so the list must fit
// hdrZslFlags; the longest one in the table has 20 entries.
ChiVEVCaptureDataInfo HdrOfFlags(INT32 frames, std::vector<UINT32> flagsAtEachEntry)
{
    ChiVEVCaptureDataInfo capture = HdrCapture(frames, {});
    for (size_t i = 0; i < flagsAtEachEntry.size(); i++)
    {
        capture.hdrZslFlags[i] = flagsAtEachEntry[i];
    }
    return capture;
}

class SnapshotInfoTest : public SelectTest, public ::testing::WithParamInterface<SnapshotCase>
{
};

// One run per table row: the camera first, then the debug property, then the preloaded outputs,
// and the call last, so that the call sees all of them.
TEST_P(SnapshotInfoTest, CountsZslAndFreshFrames)
{
    const SnapshotCase& snapshot = GetParam();
    MakeCamera();
    // A null property means that the row leaves "vendor.debug.SHDR" alone, which is a different
    // case from setting it to "0".
    if (snapshot.shdrProperty != nullptr)
    {
        host::SetProperty("vendor.debug.SHDR", snapshot.shdrProperty);
    }
    // The flag is a member of the holder and not an output argument, so it is preloaded here. With
    // 5 in it, a row expecting 0 proves that the call cleared the flag and did not just leave it.
    m_pHolder->m_isSHDRMode = kUntouchedShdr;
    UINT32 numZsl           = kUntouchedZsl;
    UINT32 numFresh         = kUntouchedFresh;

    // Rows without a description still carry a valid one in `capture`; only the pointer passed
    // here is null.
    m_pHolder->ParseSnapshotInfo(snapshot.nullCapture ? nullptr : &snapshot.capture, numZsl, numFresh);

    EXPECT_EQ(numZsl, snapshot.numZsl);
    EXPECT_EQ(numFresh, snapshot.numFresh);
    EXPECT_EQ(m_pHolder->m_isSHDRMode, snapshot.shdr);
    // Rows set the line and its level tag together or leave both null, so the tag is not read when
    // there is no line to look for.
    if (snapshot.line != nullptr)
    {
        EXPECT_TRUE(LoggedExactly(snapshot.line, snapshot.levelTag)) << snapshot.line;
    }
}

// In the HDR rows with a positive count, the expected numbers follow the pairs of frames: ZSL is
// the number of set flags at even entries, fresh is half the frame count minus that, not below 0.
// Six frames with flags 0 1 0 1 1 1 have one set even entry (4), so 1 ZSL and 3 - 1 = 2 fresh. The
// count of 1000 is cut to 20 first, which gives 10 set even entries and 0 fresh. gtest wants
// unique names without spaces, so the row names go through CaseName.
INSTANTIATE_TEST_SUITE_P(
    Captures, SnapshotInfoTest,
    ::testing::Values(
        SnapshotCase{"one default frame", CaptureOf(1), nullptr, false, 1, 0, 0, "[ INFO]",
                     "RawVEV dependencyIndex 0 captureExposureType is default"},
        SnapshotCase{"four default frames", CaptureOf(4), nullptr, false, 4, 0, 0, nullptr, nullptr},
        SnapshotCase{"unknown exposure type behaves as default", CaptureOf(2, 9), nullptr, false, 2, 0, 0, "[ INFO]",
                     "RawVEV dependencyIndex 1 captureExposureType is default"},
        SnapshotCase{"exposure type 1 is captured fresh", CaptureOf(3, 1), nullptr, false, 0, 3, 0, nullptr, nullptr},
        SnapshotCase{"exposure type 2 without frames", CaptureOf(0, 2), nullptr, false, 0, 0, 0, nullptr, nullptr},
        SnapshotCase{"exposure type 3 bracket 0 0 2 0", LoggedBracket(), nullptr, false, 2, 2, 0, "[ INFO]",
                     "[1/4] exposureType 3, exposure 0, expo 7, iso 100"},
        SnapshotCase{"exposure type 3 starting with the bracket", BracketCapture({5, 0, 0}), nullptr, false, 0, 3, 0,
                     nullptr, nullptr},
        SnapshotCase{"HDR 5 frames with flags 1 0 1", HdrCapture(5, {1, 0, 1}), nullptr, false, 2, 0, 0, nullptr,
                     nullptr},
        SnapshotCase{"HDR looks at even flags only", HdrOfFlags(6, {0, 1, 0, 1, 1, 1}), nullptr, false, 1, 2, 0,
                     nullptr, nullptr},
        SnapshotCase{"HDR fresh count does not go below 0", HdrCapture(1, {1}), nullptr, false, 1, 0, 0, nullptr,
                     nullptr},
        SnapshotCase{"HDR with the short mode word is SHDR", HdrCapture(4, {}, 0, 3), nullptr, false, 0, 2, 1, nullptr,
                     nullptr},
        SnapshotCase{"HDR with both mode words is not SHDR", HdrCapture(4, {}, 1, 3), nullptr, false, 0, 2, 0, nullptr,
                     nullptr},
        SnapshotCase{"vendor.debug.SHDR 1 forces SHDR", HdrCapture(4, {}, 1, 0), "1", false, 0, 2, 1, nullptr, nullptr},
        SnapshotCase{"vendor.debug.SHDR 0 clears SHDR", HdrCapture(4, {}, 0, 3), "0", false, 0, 2, 0, nullptr, nullptr},
        SnapshotCase{"other vendor.debug.SHDR values leave the mode words", HdrCapture(4, {}, 0, 3), "2", false, 0, 2,
                     1, nullptr, nullptr},
        SnapshotCase{"a non-HDR capture clears SHDR whatever the property", CaptureOf(2), "1", false, 2, 0, 0, nullptr,
                     nullptr},
        SnapshotCase{"an invalid description writes nothing", Invalid(), "1", false, kUntouchedZsl, kUntouchedFresh,
                     kUntouchedShdr, "[ERROR]", "Invalid arg!!"},
        SnapshotCase{"no description writes nothing", CaptureOf(1), nullptr, true, kUntouchedZsl, kUntouchedFresh,
                     kUntouchedShdr, "[ERROR]", "Invalid arg!!"},
        SnapshotCase{"more than 20 dependencies read as 20", CaptureOf(21), nullptr, false, 20, 0, 0, "[ERROR]",
                     "dependencyCount 21 above 20, only the first 20 frames are read"},
        SnapshotCase{"a huge dependency count reads as 20", CaptureOf(0xFFFFFFFFu, 1), nullptr, false, 0, 20, 0,
                     "[ERROR]", "dependencyCount 4294967295 above 20, only the first 20 frames are read"},
        SnapshotCase{"more than 20 HDR frames read as 20", HdrOfFlags(1000, std::vector<UINT32>(20, 1)), nullptr, false,
                     10, 0, 0, "[ERROR]", "hdrFrameCount 1000 above 20, only the first 20 frames are read"},
        SnapshotCase{"a negative HDR frame count", HdrCapture(-4, {1}), nullptr, false, 0, 0xFFFFFFFEu, 0, nullptr,
                     nullptr}),
    [](const ::testing::TestParamInfo<SnapshotCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

} // namespace
