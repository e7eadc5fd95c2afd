// The frame's buffer list: indexed queries, insertion, removal with hand-back, the format mapping
// and the order in which a dying frame lets its buffers go.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <regex>

#include "support/casename.h"
#include "support/framefixture.h"

namespace
{
using test::FrameTest;
using VxCamera::CameraBufferPtr;
using VxCamera::FrameImpl;

/// True when exactly one ERROR line matches `pattern` (the whole message).
bool OneErrorMatches(const std::vector<test::FrameLogLine>& lines, const std::string& pattern)
{
    // Log messages carry a number in angle brackets after the method name that tests cannot
    // predict, so callers pass a regular expression with [0-9]+ in that place.
    std::regex expression(pattern);
    size_t     matches = 0;
    for (const test::FrameLogLine& line : lines)
    {
        if (line.priority == ANDROID_LOG_ERROR && std::regex_match(line.message, expression))
        {
            matches++;
        }
    }
    // A duplicate report fails just as a missing one does. Lines of other priorities and errors
    // with other texts are not counted, so they do not make this false.
    return matches == 1;
}

class FrameBufferListTest : public FrameTest
{
};

TEST_F(FrameBufferListTest, ValidIndexAnswersFromThatBuffer)
{
    // Width and stride, height and slice height differ on purpose, so an answer taken from the
    // wrong field is noticed. The size is 640 * 480 * 3 / 2 = 460800.
    host::CameraBufferDescription description;
    description.width       = 640;
    description.height      = 480;
    description.size        = 460800;
    description.stride      = 704;
    description.sliceHeight = 496;
    description.format      = 270;
    description.fd          = 1234;
    CameraBufferPtr first   = Buffer(16, 8);
    CameraBufferPtr second  = host::MakeCameraBuffer(description);
    auto            frame   = MakeFrame({first, second});

    ASSERT_EQ(frame->getBufferCount(), 2u);
    EXPECT_EQ(frame->getBuffer(1), second->getCpuAddress());
    // Without this check the comparison above would also pass if both addresses were null.
    EXPECT_NE(frame->getBuffer(1), nullptr);
    UINT32 width = 0, height = 0, size = 0;
    EXPECT_EQ(frame->getFrameSizeInfo(&width, &height, &size, 1), 0);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    EXPECT_EQ(size, 460800u);
    EXPECT_EQ(frame->getStride(1), 704);
    EXPECT_EQ(frame->getSliceHeight(1), 496);
    EXPECT_EQ(frame->getShareFd(1), 1234);
    // The graphic buffer is the camera buffer object itself behind an untyped pointer. It carries
    // no ownership, so it is good only while someone holds the buffer.
    EXPECT_EQ(frame->getGraphicBuffer(1), static_cast<VOID*>(second.get()));
    frame->getActualSize(&width, &height);
    EXPECT_EQ(width, 16u) << "the actual size is buffer 0's";
    EXPECT_EQ(height, 8u);
    EXPECT_TRUE(FrameLogs().empty());
}

// A null buffer is accepted and counted like any other entry. The index queries therefore have to
// check the entry as well as the range.
TEST_F(FrameBufferListTest, AddBufferAppendsToTheList)
{
    CameraBufferPtr first  = Buffer(4, 4);
    CameraBufferPtr second = Buffer(8, 8);
    auto            frame  = MakeFrame({first});
    frame->addBuffer(second);
    frame->addBuffer(nullptr);
    EXPECT_EQ(frame->getCameraBuffers(), (std::vector<CameraBufferPtr>{first, second, nullptr}));
    EXPECT_EQ(frame->getBufferCount(), 3u);
}

// The method returns nothing, so 7 and 9 serve as marks: a caller can recognize the failure only
// by outputs that kept their old values, or by the log.
TEST_F(FrameBufferListTest, ActualSizeWithoutBufferLogsAndLeavesOutputs)
{
    auto   frame  = MakeFrame();
    UINT32 width  = 7;
    UINT32 height = 9;
    frame->getActualSize(&width, &height);
    EXPECT_EQ(width, 7u);
    EXPECT_EQ(height, 9u);
    EXPECT_TRUE(OneErrorMatches(FrameLogs(), "getActualSize<[0-9]+>: getActualSize getActualSize failed"));
}

// The new frame shares the given buffer and takes nothing else over: the source has two buffers
// and frame metadata, the new one has one buffer, no physical camera ids and no metadata.
TEST_F(FrameBufferListTest, VevCreateFrameMakesANewFrameAroundOneBuffer)
{
    auto            frame  = MakeFrame({Buffer(4, 4), Buffer(4, 4)}, std::make_shared<VxCamera::VevFrameMetadata>());
    CameraBufferPtr buffer = Buffer(32, 2);
    std::shared_ptr<vx::VxaIppFrame> made  = frame->VevCreateFrame(buffer);
    // The call returns the general frame interface. The cast reaches the FrameImpl queries used
    // below and gives null if the object were of another type.
    auto*                            pMade = dynamic_cast<FrameImpl*>(made.get());
    ASSERT_NE(pMade, nullptr);
    EXPECT_NE(pMade, frame.get());
    ASSERT_EQ(pMade->getBufferCount(), 1u);
    EXPECT_EQ(pMade->getCameraBuffers()[0], buffer);
    EXPECT_EQ(frame->getBufferCount(), 2u) << "the frame it was asked on is unchanged";
    // With an empty id list the answer is 0, which could also be a real id; the error line is what
    // tells the two apart.
    EXPECT_EQ(pMade->GetPhysicalCameraID(0), 0u);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "error index(0), physicalid size is 0"));
    EXPECT_EQ(pMade->getMdBufferAddr(nullptr, 0), nullptr) << "no frame metadata";
}

struct InsertCase
{
    std::string name;
    UINT32      index;
    INT         result;
    size_t      position; ///< where the new buffer lands when inserted
};

void PrintTo(const InsertCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class FrameInsertBufferTest : public FrameTest, public ::testing::WithParamInterface<InsertCase>
{
};

// The valid range runs from 0 up to and including the count, where inserting means appending.
// Beyond that the list must stay as it was and one error must name the index.
TEST_P(FrameInsertBufferTest, InsertsUpToTheCountAndRefusesBeyond)
{
    const InsertCase& param    = GetParam();
    CameraBufferPtr   first    = Buffer(1, 1);
    CameraBufferPtr   second   = Buffer(2, 2);
    CameraBufferPtr   inserted = Buffer(3, 3);
    auto              frame    = MakeFrame({first, second});

    EXPECT_EQ(frame->InsertBuffer(param.index, inserted), param.result);

    std::vector<CameraBufferPtr> buffers = frame->getCameraBuffers();
    if (param.result == 0)
    {
        ASSERT_EQ(buffers.size(), 3u);
        EXPECT_EQ(buffers[param.position], inserted);
        EXPECT_TRUE(FrameLogs().empty());
    }
    else
    {
        EXPECT_EQ(buffers, (std::vector<CameraBufferPtr>{first, second}));
        EXPECT_TRUE(OneErrorMatches(FrameLogs(), "InsertBuffer<[0-9]+>: insertBuffer: invalid index " +
                                                     std::to_string(param.index) + "!"));
    }
}

// With two buffers, 2 is the last index accepted and 3 the first one refused. 0xFFFFFFFF would be
// -1 if the index were handled as signed and could pass as smaller than the count; the expected
// message shows it as 4294967295.
INSTANTIATE_TEST_SUITE_P(Indexes, FrameInsertBufferTest,
                         ::testing::Values(InsertCase{"front", 0, 0, 0}, InsertCase{"middle", 1, 0, 1},
                                           InsertCase{"count appends", 2, 0, 2}, InsertCase{"count plus one", 3, -1, 0},
                                           InsertCase{"far beyond", 0xFFFFFFFF, -1, 0}),
                         [](const ::testing::TestParamInfo<InsertCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

/// One indexed query with its failure answer, as a number (pointers: 0 for null).
struct IndexCase
{
    std::string                           name;
    // Wraps one query of the frame behind a common signature, so pointers, sizes and status codes
    // can share a single test body.
    std::function<INT64(FrameImpl&, INT)> query;
    INT                                   index;
    INT64                                 result;
    std::string                           errorPattern; ///< the whole message
};

void PrintTo(const IndexCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class FrameBufferIndexTest : public FrameTest, public ::testing::WithParamInterface<IndexCase>
{
};

// An index can fail in two ways, out of range or pointing at an empty entry. Both must give the
// query's failure answer and one error line, without reading through the null entry.
TEST_P(FrameBufferIndexTest, BadIndexOrEmptyEntryIsLoggedAndRefused)
{
    const IndexCase& param = GetParam();
    // Entry 1 is empty; 2 is past the end.
    auto frame = MakeFrame({Buffer(4, 4), nullptr});
    EXPECT_EQ(param.query(*frame, param.index), param.result);
    EXPECT_TRUE(OneErrorMatches(FrameLogs(), param.errorPattern)) << param.errorPattern;
}

// Going through intptr_t makes the conversion well defined in width on 32-bit and 64-bit builds. A
// null pointer becomes 0.
INT64 PointerValue(const VOID* pValue)
{
    return static_cast<INT64>(reinterpret_cast<intptr_t>(pValue));
}

// The outputs are dropped here, since the failure cases look at the returned status alone.
INT64 FrameSizeInfo(FrameImpl& frame, INT index)
{
    UINT32 width = 0, height = 0, size = 0;
    return frame.getFrameSizeInfo(&width, &height, &size, index);
}

INT64 Format(FrameImpl& frame, INT index)
{
    INT format = 0;
    return frame.getFormat(&format, index);
}

// Failure answers are not uniform: pointer queries and getShareFd give 0, while the size, stride,
// slice height and format queries give -1. Several queries also word an index out of range
// differently from an empty entry, which is why each case brings its own pattern.
std::vector<IndexCase> IndexCases()
{
    auto              getBuffer        = [](FrameImpl& f, INT i) { return PointerValue(f.getBuffer(i)); };
    auto              getStride        = [](FrameImpl& f, INT i) { return static_cast<INT64>(f.getStride(i)); };
    auto              getSliceHeight   = [](FrameImpl& f, INT i) { return static_cast<INT64>(f.getSliceHeight(i)); };
    auto              getShareFd       = [](FrameImpl& f, INT i) { return static_cast<INT64>(f.getShareFd(i)); };
    auto              getGraphicBuffer = [](FrameImpl& f, INT i) { return PointerValue(f.getGraphicBuffer(i)); };
    // The %d is a placeholder that fdPattern replaces, not a printf format. The count of 2 is that
    // of the frame built in the test body, so changing that frame means changing this text.
    const std::string fd               = ": invalid index=%d, bufCount=2 or buffer is null";
    // Builds the expected message for one method and index: getShareFd and 2 give
    // "getShareFd<[0-9]+>: invalid index=2, bufCount=2 or buffer is null". The captured reference
    // to fd is fine because the lambda runs only inside this function and returns a finished
    // string.
    auto              fdPattern        = [&fd](const std::string& op, INT index)
    { return op + "<[0-9]+>" + std::regex_replace(fd, std::regex("%d"), std::to_string(index)); };
    return {
        {"getBuffer negative", getBuffer, -1, 0, "getBuffer<[0-9]+>: getBuffer getBuffer failed"},
        {"getBuffer past end", getBuffer, 2, 0, "getBuffer<[0-9]+>: getBuffer getBuffer failed"},
        {"getBuffer empty entry", getBuffer, 1, 0, "getBuffer<[0-9]+>: getBuffer getBuffer failed"},
        {"getFrameSizeInfo negative", FrameSizeInfo, -1, -1,
         "getFrameSizeInfo<[0-9]+>: getFrameSizeInfo getBuffer failed -1, 2"},
        {"getFrameSizeInfo past end", FrameSizeInfo, 2, -1,
         "getFrameSizeInfo<[0-9]+>: getFrameSizeInfo getBuffer failed 2, 2"},
        {"getFrameSizeInfo empty entry", FrameSizeInfo, 1, -1,
         "getFrameSizeInfo<[0-9]+>: getFrameSizeInfo getFrameSizeInfo failed"},
        {"getStride past end", getStride, 2, -1, "getStride<[0-9]+>: getStride getBuffer failed"},
        {"getStride empty entry", getStride, 1, -1, "getStride<[0-9]+>: getStride getStride failed"},
        {"getSliceHeight negative", getSliceHeight, -1, -1, "getSliceHeight<[0-9]+>: getSliceHeight getBuffer failed"},
        {"getSliceHeight empty entry", getSliceHeight, 1, -1,
         "getSliceHeight<[0-9]+>: getSliceHeight getSliceHeight failed"},
        {"getShareFd past end", getShareFd, 2, 0, fdPattern("getShareFd", 2)},
        {"getShareFd empty entry", getShareFd, 1, 0, fdPattern("getShareFd", 1)},
        {"getGraphicBuffer negative", getGraphicBuffer, -1, 0, fdPattern("getGraphicBuffer", -1)},
        {"getGraphicBuffer empty entry", getGraphicBuffer, 1, 0, fdPattern("getGraphicBuffer", 1)},
        {"getFormat past end", Format, 2, -1, "getFormat<[0-9]+>: getFormat getBuffer failed"},
        {"getFormat empty entry", Format, 1, -1, "getFormat<[0-9]+>: getFormat getFormat failed"},
    };
}

INSTANTIATE_TEST_SUITE_P(Queries, FrameBufferIndexTest, ::testing::ValuesIn(IndexCases()),
                         [](const ::testing::TestParamInfo<IndexCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

struct FormatCase
{
    INT32 bufferFormat;
    INT   frameFormat; ///< what getFormat writes; kUnchanged when it writes nothing
};

void PrintTo(const FormatCase& value, std::ostream* pStream)
{
    *pStream << "code " << value.bufferFormat;
}

// Zero would not do as a mark, because buffer code 269 maps to frame format 0. The mapped formats
// tested here lie between 0 and 16, so -77 cannot be mistaken for one.
const INT kUnchanged = -77;

class FrameFormatTest : public FrameTest, public ::testing::WithParamInterface<FormatCase>
{
};

// getFormat returns 0 for a code it does not know, too, and then leaves the output alone. The
// status says only that the buffer exists, so a caller has to preset the output to notice an
// unknown code.
TEST_P(FrameFormatTest, MapsTheBufferCode)
{
    auto frame  = MakeFrame({Buffer(4, 4, GetParam().bufferFormat)});
    INT  format = kUnchanged;
    EXPECT_EQ(frame->getFormat(&format, 0), 0);
    EXPECT_EQ(format, GetParam().frameFormat);
}

// Two codes, 277 and 1022, share frame format 11, so the mapping cannot be reversed. Code 271 lies
// between mapped neighbors and has no entry of its own. The codes are used in the test names and
// must therefore stay distinct and not negative.
INSTANTIATE_TEST_SUITE_P(Codes, FrameFormatTest,
                         ::testing::Values(FormatCase{266, 12}, FormatCase{269, 0}, FormatCase{270, 1},
                                           FormatCase{274, 5}, FormatCase{275, 13}, FormatCase{276, 6},
                                           FormatCase{277, 11}, FormatCase{1022, 11}, FormatCase{280, 14},
                                           FormatCase{281, 15}, FormatCase{282, 16}, FormatCase{271, kUnchanged},
                                           FormatCase{0, kUnchanged}),
                         [](const ::testing::TestParamInfo<FormatCase>& caseInfo)
                         { return "code" + std::to_string(caseInfo.param.bufferFormat); });

struct DeleteCase
{
    std::string name;
    // Exactly 1 asks for the buffer to be handed back; 2 is treated like 0.
    INT32       handBack; ///< answer of the given frame's buffer
    bool        callbackSet;
    bool        reported; ///< the callback runs
};

void PrintTo(const DeleteCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class FrameDeleteBufferTest : public FrameTest, public ::testing::WithParamInterface<DeleteCase>
{
};

// deleteBuffer does two separate things with one index: it removes the entry from the frame it is
// called on, and it asks the given frame's buffer whether to report. The removal does not depend
// on the answer or on a callback being set.
TEST_P(FrameDeleteBufferTest, ReportsTheGivenFramesBufferWhenItAsksToBeHandedBack)
{
    const DeleteCase& param = GetParam();
    CameraBufferPtr   kept  = Buffer(1, 1);
    // The entry being removed answers 0, so a report can come only from the answer of the given
    // frame's buffer.
    auto              frame = MakeFrame({kept, Buffer(2, 2, 0, 0, 0)});
    // The query goes to the given frame's buffer at the index, not to this frame's.
    auto given = MakeFrame({Buffer(5, 5), Buffer(6, 6, 0, 0, param.handBack)});

    std::vector<std::pair<VxCamera::Frame*, INT>> reports;
    if (param.callbackSet)
    {
        frame->SetDeleteBuffer([&reports](VxCamera::Frame& f, INT index) { reports.emplace_back(&f, index); });
    }
    frame->deleteBuffer(given, 1);

    EXPECT_EQ(frame->getCameraBuffers(), std::vector<CameraBufferPtr>{kept}) << "entry 1 is removed in every case";
    EXPECT_EQ(given->getBufferCount(), 2u);
    if (param.reported)
    {
        ASSERT_EQ(reports.size(), 1u);
        // The callback gets the given frame, whose buffer is to be handed back, and not the frame
        // that lost its entry.
        EXPECT_EQ(reports[0].first, given.get());
        EXPECT_EQ(reports[0].second, 1);
    }
    else
    {
        EXPECT_TRUE(reports.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(HandBack, FrameDeleteBufferTest,
                         ::testing::Values(DeleteCase{"hand back with callback", 1, true, true},
                                           DeleteCase{"keep with callback", 0, true, false},
                                           DeleteCase{"other answer", 2, true, false},
                                           DeleteCase{"hand back without callback", 1, false, false}),
                         [](const ::testing::TestParamInfo<DeleteCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

// The index is checked against the frame's own list on both sides, one past the end and below
// zero. A refused index removes nothing and reaches no callback.
TEST_F(FrameBufferListTest, DeleteBufferIgnoresAnInvalidIndex)
{
    auto frame  = MakeFrame({Buffer(1, 1)});
    bool called = false;
    frame->SetDeleteBuffer([&called](VxCamera::Frame&, INT) { called = true; });
    frame->deleteBuffer(frame, 1);
    frame->deleteBuffer(frame, -1);
    EXPECT_EQ(frame->getBufferCount(), 1u);
    EXPECT_FALSE(called);
}

// The given frame has no entry 1 the first time and is null the second. Each call still removes
// its entry, so the list goes from two to one to none. The removed buffer's own wish to be handed
// back, 1, is not consulted.
TEST_F(FrameBufferListTest, DeleteBufferWithoutASuchEntryInTheGivenFrameOnlyRemoves)
{
    auto frame  = MakeFrame({Buffer(1, 1), Buffer(2, 2, 0, 0, 1)});
    bool called = false;
    frame->SetDeleteBuffer([&called](VxCamera::Frame&, INT) { called = true; });
    frame->deleteBuffer(MakeFrame({Buffer(3, 3, 0, 0, 1)}), 1);
    frame->deleteBuffer(nullptr, 0);
    EXPECT_EQ(frame->getBufferCount(), 0u);
    EXPECT_FALSE(called);
}

/// A camera buffer that notes when it dies.
class RecordingBuffer : public VxCamera::ICameraBuffer
{
public:
    // The list of deaths belongs to the test and must outlive the buffer, as the destructor writes
    // to it.
    RecordingBuffer(UINT32 id, std::vector<UINT32>* pDeaths) : m_id(id), m_pDeaths(pDeaths) {}
    ~RecordingBuffer() override { m_pDeaths->push_back(m_id); }

    // The id is passed off as the width, so a test can identify the buffer through the plain
    // ICameraBuffer interface.
    UINT32 getWidth() const override { return m_id; }
    UINT32 getHeight() const override { return 1; }
    UINT64 getSize() const override { return 0; }
    UINT32 getStride() const override { return 0; }
    UINT32 getSliceHeight() const override { return 0; }
    INT32  getFormat() const override { return 0; }
    INT    getFd() const override { return -1; }
    VOID*  getCpuAddress() const override { return nullptr; }
    UINT64 getUsage() const override { return 0; }
    INT32  needHandBack() const override { return 0; }

private:
    UINT32               m_id;
    std::vector<UINT32>* m_pDeaths;
};

class FrameLifetimeTest : public FrameTest
{
};

// Pins the order of a frame's end: the delete callback runs first, with buffers, metadata and luma
// still in place, and the buffers are let go afterwards, last entry first.
TEST_F(FrameLifetimeTest, DeleteCallbackSeesEverythingThenBuffersGoFromTheBack)
{
    std::vector<UINT32> deaths;
    auto                metadata                    = std::make_shared<VxCamera::VevFrameMetadata>();
    metadata->m_frameNumber                         = 41;
    std::weak_ptr<VxCamera::VevFrameMetadata> watch = metadata;

    auto frame =
        MakeFrame({std::make_shared<RecordingBuffer>(1, &deaths), std::make_shared<RecordingBuffer>(2, &deaths),
                   std::make_shared<RecordingBuffer>(3, &deaths)},
                  metadata, {4, 5, 6});
    // Gives up the test's own reference so that the frame is the last holder. Otherwise the weak
    // pointer could not expire when the frame dies.
    metadata.reset();
    frame->AttachLumBuffer(Buffer(8, 8), 64);

    UINT32 buffersSeen  = 0;
    UINT64 requestSeen  = 0;
    bool   lumaSeen     = false;
    // A start value of 99 keeps a callback that did not run from looking like one that saw no
    // deaths.
    size_t deathsAtCall = 99;
    // The callback receives a frame that is already being destroyed, so it copies out plain values
    // and must not keep the reference.
    frame->SetDeleteCallback(
        [&](VxCamera::Frame& dying)
        {
            buffersSeen  = dying.getBufferCount();
            requestSeen  = dying.GetRequestID();
            lumaSeen     = dying.GetLumPtr() != nullptr;
            deathsAtCall = deaths.size();
        });
    // addRef is called twice as a matter of form only in name: it answers 0 and does not count, so
    // the reset below ends the frame whether or not the calls balance.
    EXPECT_EQ(frame->addRef("test"), 0);
    frame->release("test");
    frame.reset();

    EXPECT_EQ(buffersSeen, 3u);
    EXPECT_EQ(requestSeen, 41u);
    EXPECT_TRUE(lumaSeen);
    EXPECT_EQ(deathsAtCall, 0u);
    EXPECT_TRUE(watch.expired()) << "addRef/release keep nothing alive";
    EXPECT_EQ(deaths, (std::vector<UINT32>{3, 2, 1}));
}

/// A list built, grown and shrunk across the two entries a frame keeps in place, then let go.
struct DeathOrderCase
{
    std::string         name;
    UINT32              built;  ///< buffers the frame is made with, ids 1 ...
    UINT32              added;  ///< buffers added after, ids built + 1 ...
    INT                 erased; ///< index removed before the frame dies; -1 for none
    std::vector<UINT32> deaths; ///< the order the buffers die in, the erased one first
};

void PrintTo(const DeathOrderCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class FrameBufferDeathOrderTest : public FrameTest, public ::testing::WithParamInterface<DeathOrderCase>
{
};

// Ids follow the order of the list, so the order of deaths can be compared directly with the order
// of entries. Building, adding and erasing are combined to cross the point where the list outgrows
// two entries and to shift entries into place after a removal.
TEST_P(FrameBufferDeathOrderTest, EntriesKeepTheirOrderAndDieFromTheBack)
{
    const DeathOrderCase& param = GetParam();
    // Declared outside the inner block because the frame dies at the end of that block and its
    // buffers still write here.
    std::vector<UINT32>   deaths;
    std::vector<UINT32>   expectedIds;
    {
        std::vector<CameraBufferPtr> built;
        for (UINT32 id = 1; id <= param.built; id++)
        {
            built.push_back(std::make_shared<RecordingBuffer>(id, &deaths));
        }
        auto frame = MakeFrame(built);
        built.clear(); // the frame's list holds the only references
        for (UINT32 id = param.built + 1; id <= param.built + param.added; id++)
        {
            frame->addBuffer(std::make_shared<RecordingBuffer>(id, &deaths));
        }
        if (param.erased >= 0)
        {
            // With no given frame there is nobody to ask about handing back, so this call is a
            // pure removal. The buffer dies at once because the frame held its last reference.
            frame->deleteBuffer(nullptr, param.erased);
            EXPECT_EQ(deaths.size(), 1u) << "the erased buffer goes at once";
        }
        for (const CameraBufferPtr& buffer : frame->getCameraBuffers())
        {
            // Ids are stored instead of buffers; a kept reference would hold its buffer alive
            // beyond the frame and falsify the order of deaths.
            expectedIds.push_back(buffer->getWidth());
        }
        EXPECT_EQ(frame->getBufferCount(), expectedIds.size());
    }
    // Derives the expected list from the expected deaths. For {1, 4, 3, 2} with an erased entry,
    // the leading 1 is dropped and the rest is reversed to {2, 3, 4}, the order in which the
    // survivors must stand in the frame.
    std::vector<UINT32> survivors(param.deaths.begin() + (param.erased >= 0 ? 1 : 0), param.deaths.end());
    std::reverse(survivors.begin(), survivors.end());
    EXPECT_EQ(expectedIds, survivors) << "the list keeps its order";
    EXPECT_EQ(deaths, param.deaths);
}

// The cases cover lists that stay within two entries, one that grows past them, and removals at
// the front, middle and end. In "three without the middle", 2 dies at the removal, then 3 and 1
// from the back.
INSTANTIATE_TEST_SUITE_P(
    Lists, FrameBufferDeathOrderTest,
    ::testing::Values(DeathOrderCase{"one", 1, 0, -1, {1}}, DeathOrderCase{"two in place", 2, 0, -1, {2, 1}},
                      DeathOrderCase{"one grown to three", 1, 2, -1, {3, 2, 1}},
                      DeathOrderCase{"two without the first", 2, 0, 0, {1, 2}},
                      DeathOrderCase{"two without the second", 2, 0, 1, {2, 1}},
                      DeathOrderCase{"three without the middle", 3, 0, 1, {2, 3, 1}},
                      DeathOrderCase{"two grown to four without the first", 2, 2, 0, {1, 4, 3, 2}}),
    [](const ::testing::TestParamInfo<DeathOrderCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

} // namespace
