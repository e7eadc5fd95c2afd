// What best-shot scoring reports: the VEDA records of the answer and of every kept frame with its
// samples, the kept frames' log lines, the dump switch, and the lens facing of the first frame.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chi/chimetadata.h"
#include "hostplatform/control/hostclock.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostproperties.h"
#include "hostplatform/control/hostveda.h"
#include "support/bestshotfixture.h"

namespace
{
using test::BestShotTest;
using test::SelectionSetup;
using test::SlotValues;

// Follows a best-shot run through what it leaves behind: VEDA records, log lines and dump files.
// The tests set properties, metadata or the stream format first, run a selection, then compare the
// reported text with text rebuilt from the slot values of the kept frames. The VEDA records are
// compared as whole strings in order, so a change to a format or to the order of reporting in
// BestShot must be matched in FrameRecords. The shared selection holds eight frames with four
// requested.
SelectionSetup WorkedExample()
{
    SelectionSetup setup;
    setup.consumerFrames = 8;
    setup.offsets        = {-8, -7, -6, -5, -4, -3, -2, -1};
    setup.requested      = 4;
    return setup;
}

// The attribute lets the compiler check the arguments against the format. It stands on a separate
// declaration because GCC does not accept it behind the parameter list of a definition.
std::string Text(const char* pFormat, ...) __attribute__((format(printf, 1, 2)));

std::string Text(const char* pFormat, ...)
{
    // Text longer than 511 characters is cut off, not written past the end, since vsnprintf is
    // given the buffer size and ends its output with a NUL.
    char    text[512];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(text, sizeof(text), pFormat, args);
    va_end(args);
    return text;
}

/// The records one kept frame must produce, in order.
std::vector<std::string> FrameRecords(INT32 offset, INT32 slot, UINT32 width, UINT32 height)
{
    std::vector<std::string> records;
    records.push_back(Text("Frame no %d, width:%d, height %d, exposure time: %d, rolling shutter: %d, "
                           "frameTimeStamp: %ld, focusvalue: %f",
                           offset, width, height, SlotValues::Exposure(slot), SlotValues::Skew(slot),
                           SlotValues::FrameStamp(slot), SlotValues::Focus(slot)));
    for (INT32 j = 0; j < SlotValues::GyroCount(slot); j++)
    {
        records.push_back(Text("gyro[%d] x: %f, y: %f, z: %f, TimeStamp: %ld", j, SlotValues::Axis(slot, j, 0),
                               SlotValues::Axis(slot, j, 1), SlotValues::Axis(slot, j, 2),
                               SlotValues::SampleTime(slot, j)));
    }
    // The OIS records follow all gyro records of the frame and include the fourth axis as w, which
    // the library call does not receive.
    for (INT32 j = 0; j < SlotValues::OisCount(slot); j++)
    {
        records.push_back(Text("ois[%d] x: %f, y: %f, z: %f, w: %f, TimeStamp: %ld", j,
                               SlotValues::Axis(slot, j, 0) / 2, SlotValues::Axis(slot, j, 1) / 2,
                               SlotValues::Axis(slot, j, 2) / 2, SlotValues::Axis(slot, j, 3) / 2,
                               SlotValues::SampleTime(slot, j)));
    }
    return records;
}

std::vector<std::string> TextsOf(const std::vector<host::VedaRecord>& records)
{
    std::vector<std::string> texts;
    for (const host::VedaRecord& record : records)
    {
        texts.push_back(record.text);
    }
    return texts;
}

TEST_F(BestShotTest, VedaReceivesTheAnswerThenEveryKeptFrameWithItsSamples)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(WorkedExample());
    m_pLibrary->SetAnswers({-1, -1, -1, -1, -1, -1, -1, -7});

    Run();

    // The expected records below are built from this same list, so its contents are pinned first;
    // otherwise a wrong selection would confirm itself.
    ASSERT_EQ(m_info.offsets, (std::vector<INT32>{-7, -5, -4, -3}));
    std::vector<std::string> expected = {"tolvar Select best frame index :-7, 8."};
    for (INT32 offset : m_info.offsets)
    {
        std::vector<std::string> frame = FrameRecords(offset, SlotOf(offset), 64, 48);
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    std::vector<host::VedaRecord> records = host::VedaRecords();
    EXPECT_EQ(TextsOf(records), expected);
    for (const host::VedaRecord& record : records)
    {
        EXPECT_EQ(record.tag, "VEDA_DATA");
        EXPECT_EQ(record.sourceFile, "chiselectzslframes");
        EXPECT_EQ(record.function, "BestShot");
        EXPECT_GT(record.line, 0);
    }
    for (INT32 offset : m_info.offsets)
    {
        INT32 slot = SlotOf(offset);
        // The log line gives the wall-clock time, whereas the VEDA record of the same frame gives
        // its frame stamp.
        EXPECT_TRUE(
            Logged("[CORE_CFG]", Text("offset %d, ts %ld, fv %f", offset, WallClockOf(slot), SlotValues::Focus(slot))))
            << offset;
    }
    EXPECT_TRUE(Logged("[CORE_CFG]", "tolvar Select best frame index :-7, 8."));
    // Four requested makes the window begin at 3 and end at the last position, 7. The best plus
    // those five positions make the six offsets logged before the trim to four.
    EXPECT_TRUE(Logged("[CORE_CFG]", "selecting in consistent offsetBegin 3, offsetEnd 7"));
    EXPECT_TRUE(Logged("[ INFO]", "tolvar Selecting in consistent buffers.offsets.size() 8, orignalNumberOfZSLReqs 4"));
    EXPECT_TRUE(Logged("[ INFO]", "offsets.size()6 orignalNumberOfZSLReqs 4"));
}

TEST_F(BestShotTest, ReportedSizeIsTheLastCandidatesImage)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    SelectionSetup setup;
    setup.consumerFrames = 3;
    setup.producerFrames = 2;
    setup.offsets        = {0, -1};
    setup.requested      = 2;
    MakeSelection(setup);
    // Scoring runs in ascending order, -1 and then 0, so producer offset 0 comes last although the
    // selection lists it first. The last answer, -1, is the best and already at the front.
    m_pLibrary->SetAnswers({0, -1});

    Run();

    // The last candidate, producer offset 0, had no image: every frame record reports 0 × 0.
    EXPECT_EQ(host::VedaRecordsContaining("width:0, height 0").size(), 2u);
    EXPECT_TRUE(host::VedaRecordsContaining("width:64").empty());
}

TEST_F(BestShotTest, DumpSwitchWritesTheReorderedListBeforeTheTrim)
{
    std::filesystem::create_directories(m_tree.HostPath("/data/vendor/camera"));
    host::SetProperty("vendor.debug.camera.zsldump.enable", "1");
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    Holder(0, ChiStreamFormatRaw12); // the dump maps its frames as 12-bit RAW
    MakeSelection(WorkedExample());
    m_pLibrary->SetAnswers({-1, -1, -1, -1, -1, -1, -1, -7});

    Run();

    EXPECT_TRUE(Logged("[ INFO]", "dump zslraw in Bestshot!"));
    std::vector<std::filesystem::path> directories;
    for (const auto& entry : std::filesystem::directory_iterator(m_tree.HostPath("/data/vendor/camera")))
    {
        directories.push_back(entry.path());
    }
    ASSERT_EQ(directories.size(), 1u);
    std::string name = directories[0].filename().string();
    EXPECT_EQ(name.substr(name.size() - std::string("_select-7").size()), "_select-7");
    // One metadata text per offset of the reordered list (six before the trim), named by wall-clock time.
    for (INT32 offset : std::vector<INT32>{-7, -5, -4, -3, -2, -1})
    {
        // The best offset, -7, has the _reference mark in its file name; the other five have none.
        std::string meta = Text("zsl_inputimage_timestamp_%lu_%d_%d_64x48%s.txt", WallClockOf(SlotOf(offset)),
                                static_cast<INT32>(SequenceIdOf(offset)), offset, offset == -7 ? "_reference" : "");
        EXPECT_TRUE(std::filesystem::exists(directories[0] / meta)) << meta;
    }
}

TEST_F(BestShotTest, NoDumpWhileTheSwitchIsOff)
{
    // The directory is created even though nothing should be written to it: is_empty throws on a
    // path that does not exist, and finding the directory still empty is what shows that no dump
    // ran.
    std::filesystem::create_directories(m_tree.HostPath("/data/vendor/camera"));
    host::SetProperty("vendor.debug.camera.zsldump.enable", "0");
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(WorkedExample());

    Run();

    EXPECT_TRUE(host::LogsContaining("dump zslraw in Bestshot!").empty());
    EXPECT_TRUE(std::filesystem::is_empty(m_tree.HostPath("/data/vendor/camera")));
}

TEST_F(BestShotTest, LensFacingOfTheFirstFrameIsReadThroughTheMetadataQueue)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(WorkedExample());
    // Offset -8 is the lowest and therefore the first frame in scoring order. Its lens facing is
    // set to 1 before Run so that the logged value can be traced to this frame's metadata.
    ChiMetadata* pMetadata = Camera()->Metadata()->MetadataOf(SequenceIdOf(-8));
    ASSERT_NE(pMetadata, nullptr);
    ASSERT_EQ(host::SetTagValue(*pMetadata, ChiTagLensFacing, UINT8(1)), CDKResultSuccess);

    Run();

    EXPECT_TRUE(Logged("[CORE_CFG]", "m_phyCameraId 0, facing 1, aeChangeFlag = 0"));
    // A handle of the image queue handed to the metadata queue would be a recorded violation.
    EXPECT_TRUE(host::Ledger::Get().Violations().empty());
}
} // namespace
