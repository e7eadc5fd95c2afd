// What a selection publishes: the DUV records (keys, sizes and bytes in order, with the motion samples
// of the selected frames), the VEDA records, and the handles that stay held until released.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "duv/duv.h"
#include "hostplatform/control/hostduv.h"
#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/hostveda.h"
#include "hostplatform/control/logcapture.h"
#include "support/selectfixture.h"

namespace
{
using test::CameraOptions;
using test::CaptureOf;
using test::SelectTest;
using test::ZslFrame;

/// Frames 40 ms apart from 1.0 s, sequence ids 1 ... 4.
const UINT64 kFrameNs[] = {1000000000ull, 1040000000ull, 1080000000ull, 1120000000ull};

// Gives the ring fixed sensor times, so that windows, byte sizes and record texts can be worked
// out by hand.
class PublishTest : public SelectTest
{
protected:
    void MakeRing()
    {
        CameraOptions options;
        options.firstSequenceId = 1;
        MakeCamera(options);
        for (UINT64 timestamp : kFrameNs)
        {
            ZslFrame frame;
            frame.sensorTimestampNs = timestamp;
            AddZslFrame(frame);
        }
    }

    /// A gyro time as the holder stores it: the service's 19.2 MHz ticks back in microseconds.
    static INT64 StoredGyroUs(UINT64 ns)
    {
        // Repeats the cuts of the conversion in the same order: down to whole nanoseconds first,
        // then to microseconds. For T = 1120000000 ns the ticks are 21504000, which come back as
        // 1120000 us. A rounded expectation could be one off for times that do not fall on a whole
        // tick.
        DOUBLE backNs = static_cast<DOUBLE>(host::QTimerTicksOfNs(ns)) * 1000000000.0 / 19200000.0;
        return static_cast<INT64>(static_cast<UINT64>(backNs) / 1000);
    }

    template <typename Record> static Record RecordOf(const host::DuvPublication& publication)
    {
        Record record = {};
        // An EXPECT, since a GoogleTest ASSERT cannot be used in a function that returns a value.
        // The copy below therefore still runs after a size mismatch; the smaller of the two sizes
        // keeps it inside both buffers and leaves the rest of the record zero.
        EXPECT_EQ(publication.bytes.size(), sizeof(Record));
        std::memcpy(&record, publication.bytes.data(), std::min(sizeof(Record), publication.bytes.size()));
        return record;
    }
};

TEST_F(PublishTest, PublishesIdsThenMotionRecordsThenTheEnd)
{
    MakeRing();
    // T is the time of the newest frame, id 4. With its exposure of 10 ms and skew of 5 ms the
    // published window runs from T - 10.05 ms to T + 5.05 ms. The samples at -15 and +8 ms fall
    // outside, and the one at +5 ms gets in only through the 50 us margin.
    const UINT64 t = kFrameNs[3];
    // Gyro: all five lie in the fetched window [T - 20 ms, T + 10 ms]; three inside the published one
    // (T - E - 50 us, T + S + 50 us).
    host::SetSensorSamples(ChiNCSDataGyro, {{t - 15000000, 9, 9, 9, 0},
                                            {t - 5000000, 1, 2, 3, 0},
                                            {t, 4, 5, 6, 0},
                                            {t + 5000000, 7, 8, 9, 0},
                                            {t + 8000000, 9, 9, 9, 0}});
    // Both samples are fetched for frame 4, but only the one at T - 2 ms is inside the published
    // window.
    host::SetSensorSamples(ChiNCSDataOis, {{t - 2000000, 0.5f, 0.25f, 0.125f, 1.0f}, {t + 9000000, 2, 2, 2, 2}});

    ASSERT_EQ(Select(CaptureOf(2)), 0);

    std::vector<host::DuvPublication> published = host::DuvPublications();
    // Two ids, one gyro record, one OIS record and the end. An ASSERT, because the checks below
    // index all five.
    ASSERT_EQ(published.size(), 5u);
    std::vector<UINT32> keys;
    std::vector<UINT16> sizes;
    for (const host::DuvPublication& publication : published)
    {
        keys.push_back(publication.key);
        sizes.push_back(publication.size);
        EXPECT_TRUE(publication.hasSize);
    }
    // Key 8 comes once per selected frame, ahead of the motion records, and key 5 closes the
    // sequence.
    EXPECT_EQ(keys, (std::vector<UINT32>{8, 8, 12, 13, 5}));
    EXPECT_EQ(sizes, (std::vector<UINT16>{4, 4, 1420, 1492, 8}));
    // The id travels as four bytes with the lowest first, so frame 3 becomes 3, 0, 0, 0.
    EXPECT_EQ(published[0].bytes, (std::vector<UINT8>{3, 0, 0, 0}));
    EXPECT_EQ(published[1].bytes, (std::vector<UINT8>{4, 0, 0, 0}));
    // The closing record states a size of 8 but carries no data, so the size alone does not prove
    // that there are bytes to read.
    EXPECT_FALSE(published[4].hasData);
    EXPECT_TRUE(published[4].bytes.empty());

    DUV::FrameGyroData gyro = RecordOf<DUV::FrameGyroData>(published[2]);
    ASSERT_EQ(gyro.frameCount, 2);
    EXPECT_EQ(gyro.frames[0].frameNumber, 3u);
    // Frame 3 is at 1080 ms, so its fetch window ends at 1090 ms, while the earliest sample is at
    // 1105 ms.
    EXPECT_EQ(gyro.frames[0].count, 0) << "no sample lies near frame 3";
    const DUV::FrameGyroEntry& newest = gyro.frames[1];
    EXPECT_EQ(newest.frameNumber, 4u);
    // The count is not the length of the filled part of the arrays: five samples were fetched,
    // three were published, and entry 3 reads as zero.
    EXPECT_EQ(newest.count, 5) << "every sample fetched for the frame counts";
    EXPECT_EQ(INT64{newest.sensorTimestamp}, static_cast<INT64>(t));
    // The same moment as the line above, in microseconds instead of nanoseconds.
    EXPECT_EQ(INT64{newest.frameTimeStamp}, static_cast<INT64>(t / 1000));
    EXPECT_EQ(newest.exposureTime, 10000);
    EXPECT_EQ(newest.rollingShutterSkew, 5000);
    EXPECT_EQ(newest.focusValue, 100.0f);
    EXPECT_EQ(std::vector<FLOAT>(newest.x, newest.x + 4), (std::vector<FLOAT>{1, 4, 7, 0}));
    EXPECT_EQ(std::vector<FLOAT>(newest.z, newest.z + 3), (std::vector<FLOAT>{3, 6, 9}));
    EXPECT_EQ(INT64{newest.timestamp[0]}, StoredGyroUs(t - 5000000));
    EXPECT_EQ(INT64{newest.timestamp[1]}, StoredGyroUs(t));
    EXPECT_EQ(INT64{newest.timestamp[2]}, StoredGyroUs(t + 5000000));
    EXPECT_EQ(INT64{newest.timestamp[3]}, 0);

    DUV::FrameOisData ois = RecordOf<DUV::FrameOisData>(published[3]);
    ASSERT_EQ(ois.frameCount, 2);
    EXPECT_EQ(ois.frames[1].frameNumber, 4u);
    EXPECT_EQ(ois.frames[1].count, 2);
    EXPECT_EQ(ois.frames[1].w[0], 1.0f);
    EXPECT_EQ(ois.frames[1].y[0], 0.25f);
    // OIS times are expected as plain nanoseconds divided by 1000, here 1118000, without the trip
    // through ticks that gyro times make.
    EXPECT_EQ(INT64{ois.frames[1].timestamp[0]}, static_cast<INT64>((t - 2000000) / 1000));
    EXPECT_EQ(INT64{ois.frames[1].timestamp[1]}, 0) << "T + 9 ms lies after the published window";

    m_pHolder->ReleaseFrameAndMetadata();
}

TEST_F(PublishTest, NothingIsPublishedWithoutTheServiceOrASelection)
{
    host::SetAnchorSelectionAlgorithmType(1);
    MakeRing();
    host::SetDuvServicePresent(false);
    EXPECT_EQ(Select(CaptureOf(2)), 0) << "the service is optional";
    // Gives back the holds of the first selection, which succeeded although nothing was published.
    m_pHolder->ReleaseFrameAndMetadata();
    // The service is back before the failing selection, so the count of 0 below is due to the
    // missing selection and not to a missing service.
    host::SetDuvServicePresent(true);

    EXPECT_EQ(Select(CaptureOf(1)), 1);

    EXPECT_EQ(host::DuvPublicationCount(), 0u);
}

TEST_F(PublishTest, VedaRecordsTheCountsAndTheQueue)
{
    host::SetAnchorSelectionAlgorithmType(1);
    MakeRing();

    ASSERT_EQ(Select(CaptureOf(2)), 0);

    std::vector<host::VedaRecord> records = host::VedaRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "numZSLRequests 2, numNonZSLRequests 0, forceZslReqByAlgo 0");
    // The ring holds four completed frames and no pending ones. The last shutter is the sensor
    // time of the newest frame, 1120000000.
    EXPECT_EQ(records[1].text, "consumerlistsize 4, producerListSize 0, apkcaptime 42, lastshutter 1120000000");
    for (const host::VedaRecord& record : records)
    {
        EXPECT_EQ(record.tag, "VEDA_DATA");
        EXPECT_EQ(record.sourceFile, "chiselectzslframes");
        EXPECT_EQ(record.function, "SelectZSLFrames");
        EXPECT_GT(record.line, 0);
    }
    // Different source lines show that the two records are written at two places in
    // SelectZSLFrames.
    EXPECT_NE(records[0].line, records[1].line);
    m_pHolder->ReleaseFrameAndMetadata();
}

TEST_F(PublishTest, CaptureWithoutZslFramesSendsTheCountsOnly)
{
    MakeRing();

    EXPECT_EQ(Select(CaptureOf(3, 1)), 1);

    std::vector<host::VedaRecord> records = host::VedaRecords();
    // The selection ends before the point where the queue is recorded, so the counts are the only
    // record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "numZSLRequests 0, numNonZSLRequests 3, forceZslReqByAlgo 0");
}

// ---- What stays held ----

TEST_F(PublishTest, TwoSelectionsHoldBothSetsUntilOneRelease)
{
    host::SetAnchorSelectionAlgorithmType(1);
    MakeRing();

    ASSERT_EQ(Select(CaptureOf(2)), 0);
    // Frames at or below this number are passed over, so with 2 both 3 and 4 can be taken a second
    // time.
    m_pHolder->SetLastZSLFrameinTBM(2);
    ASSERT_EQ(Select(CaptureOf(2)), 0);

    EXPECT_EQ(m_pHolder->m_zslFinalList, (std::vector<UINT32>{3, 4}));
    // The second selection replaces the id list but adds to the handle lists: two ids, yet four
    // image and four metadata handles. The single release has to give back all eight.
    EXPECT_EQ(HeldFrames(),
              Sorted({FramesOf(m_pCamera->Image(), {3, 4, 3, 4}), FramesOf(m_pCamera->Metadata(), {3, 4, 3, 4})}));
    m_pHolder->ReleaseFrameAndMetadata();
    EXPECT_TRUE(HeldFrames().empty());
}

// The failed selection once emptied the image-handle lists without giving the handles back, so the
// release that followed could not reach them and the frames stayed pinned in the ring.
TEST_F(PublishTest, FailedSelectionKeepsEarlierHoldsReleasable)
{
    host::SetAnchorSelectionAlgorithmType(1);
    MakeRing();
    ASSERT_EQ(Select(CaptureOf(2)), 0);

    EXPECT_EQ(Select(CaptureOf(1)), 1);

    // The ids are gone while two image handles remain, so a release has to go by the handle lists
    // and not by the length of this one.
    EXPECT_TRUE(m_pHolder->m_zslFinalList.empty());
    EXPECT_EQ(m_pHolder->m_zslFinaLlistBufferHandle.size(), 2u) << "still listed, so still releasable";
    EXPECT_EQ(HeldFrames().size(), 4u);
    m_pHolder->ReleaseFrameAndMetadata();
    EXPECT_TRUE(HeldFrames().empty());
}

} // namespace
