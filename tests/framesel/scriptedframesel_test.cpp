// The scripted frame-selection library answers exactly what a test sets and records what it was
// handed, so that holder tests can drive every reordering case and check what crossed the boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framesel/frameseltest.h"
#include "framesel/scripted/scriptedframesel.h"
#include "support/casename.h"

#if TBM_FRAMESEL_TESTS
namespace
{
using test::CandidateFrame;
using test::LoadedLibrary;

/// The scripted library's control functions, resolved from the loaded copy.
struct ScriptedControl
{
    // Looks up each control function under its exported name. Nothing is checked here, so
    // Complete() must be asked before any of the pointers is called.
    explicit ScriptedControl(const LoadedLibrary& library)
        : reset(library.Get<ScriptedFramesel_ResetFunc>("ScriptedFramesel_Reset")),
          setAnswers(library.Get<ScriptedFramesel_SetAnswersFunc>("ScriptedFramesel_SetAnswers")),
          setJitterAnswers(library.Get<ScriptedFramesel_SetJitterAnswersFunc>("ScriptedFramesel_SetJitterAnswers")),
          failInits(library.Get<ScriptedFramesel_FailInitsFunc>("ScriptedFramesel_FailInits")),
          setDeinitResult(library.Get<ScriptedFramesel_SetDeinitResultFunc>("ScriptedFramesel_SetDeinitResult")),
          callCount(library.Get<ScriptedFramesel_CallCountFunc>("ScriptedFramesel_CallCount")),
          jitterCallCount(library.Get<ScriptedFramesel_JitterCallCountFunc>("ScriptedFramesel_JitterCallCount")),
          liveInstances(library.Get<ScriptedFramesel_LiveInstancesFunc>("ScriptedFramesel_LiveInstances")),
          getCall(library.Get<ScriptedFramesel_GetCallFunc>("ScriptedFramesel_GetCall")),
          recordedCalls(library.Get<ScriptedFramesel_RecordedCallsFunc>("ScriptedFramesel_RecordedCalls")),
          lastImageInfo(library.Get<ScriptedFramesel_LastImageInfoFunc>("ScriptedFramesel_LastImageInfo")),
          lastDeinitHandle(library.Get<ScriptedFramesel_LastDeinitHandleFunc>("ScriptedFramesel_LastDeinitHandle"))
    {
    }

    // True only when every pointer was found. A control function added to the struct has to be
    // added here too, or a failed lookup goes unnoticed until the call.
    bool Complete() const
    {
        return reset && setAnswers && setJitterAnswers && failInits && setDeinitResult && callCount &&
               jitterCallCount && liveInstances && getCall && recordedCalls && lastImageInfo && lastDeinitHandle;
    }

    /// Recorded call `index`; a zeroed record (entry 0) when there is none.
    std::unique_ptr<ScriptedFrameselCall> Call(int index) const
    {
        // The empty parentheses value-initialise the record, which the caller then owns through
        // the returned pointer.
        std::unique_ptr<ScriptedFrameselCall> pCall(new ScriptedFrameselCall());
        if (getCall(index, pCall.get()) == 0)
        {
            // An answer of 0 from getCall means there is no such record. Wiping the memory again
            // makes sure a test sees zeros whatever getCall may have written, so a check on the
            // entry fails instead of reading leftovers.
            std::memset(pCall.get(), 0, sizeof(*pCall));
        }
        return pCall;
    }

    // All of these point into the loaded library and are usable only while the LoadedLibrary they
    // came from stays open.
    ScriptedFramesel_ResetFunc            reset;
    ScriptedFramesel_SetAnswersFunc       setAnswers;
    ScriptedFramesel_SetJitterAnswersFunc setJitterAnswers;
    ScriptedFramesel_FailInitsFunc        failInits;
    ScriptedFramesel_SetDeinitResultFunc  setDeinitResult;
    ScriptedFramesel_CallCountFunc        callCount;
    ScriptedFramesel_JitterCallCountFunc  jitterCallCount;
    ScriptedFramesel_LiveInstancesFunc    liveInstances;
    ScriptedFramesel_GetCallFunc          getCall;
    ScriptedFramesel_RecordedCallsFunc    recordedCalls;
    ScriptedFramesel_LastImageInfoFunc    lastImageInfo;
    ScriptedFramesel_LastDeinitHandleFunc lastDeinitHandle;
};

// Runs each test against a freshly installed scripted library, reached in two ways: the inherited
// Process() and Entry() make the calls a holder would make, while m_pControl sets the answers and
// reads back the records.
class ScriptedFrameselTest : public test::FrameselTest
{
protected:
    void SetUp() override
    {
        FrameselTest::SetUp();
        Install(TBM_SCRIPTED_FRAMESEL_LIBRARY);
        // Opens the very file that Install() put in the device tree. The tests depend on both
        // loads sharing one state: answers set through this one come back from calls made through
        // the fixture's own wrapper.
        m_pLibrary.reset(new LoadedLibrary(m_tree.HostPath(ZSLFrameSelectLibraryPath)));
        // A failed assertion here leaves SetUp() early, and GoogleTest still runs TearDown()
        // afterwards, so TearDown() has to cope with members that were not filled.
        ASSERT_TRUE(m_pLibrary->Loaded());
        m_pControl.reset(new ScriptedControl(*m_pLibrary));
        ASSERT_TRUE(m_pControl->Complete());
        // The reset comes before Open(), so the instance that Open() makes is counted after it.
        // FailingInitAndDeinitAreScripted relies on that instance still being live.
        m_pControl->reset();
        ASSERT_TRUE(Open());
    }

    void TearDown() override
    {
        // Closing has to come before the check below, because the fixture's own instance would
        // otherwise still be counted as live.
        Close();
        // The pointer is null when SetUp() stopped before resolving the control functions.
        if (m_pControl != nullptr)
        {
            EXPECT_EQ(m_pControl->liveInstances(), 0);
        }
        // The control pointers go first, since they lead into the library that the next line lets
        // go.
        m_pControl.reset();
        m_pLibrary.reset();
        FrameselTest::TearDown();
    }

    /// One eye-open call with one face and no pixels.
    int EyeOpen(CandidateFrame& frame, int frameCount)
    {
        // The entry is resolved anew on each call, by name, through the fixture.
        FindsharpframeProcessWithEyeOpenFunc pEyeOpen =
            Entry<FindsharpframeProcessWithEyeOpenFunc>(ZSLFindsharpframeProcessWithEyeOpenName);
        // The ASSERT macros return without a value and cannot be used in a function returning int,
        // so a missing entry is reported with EXPECT and then answered with INT32_MIN, which none
        // of the scripts contains.
        EXPECT_NE(pEyeOpen, nullptr);
        if (pEyeOpen == nullptr)
        {
            return INT32_MIN;
        }
        // Only the first rectangle is filled and the rest are zero, matching the face count of 1
        // passed below.
        ZSLFaceRect    rects[ZSLMaxFaces]        = {{1, 2, 3, 4}};
        ZSLFaceAngle   angles[ZSLMaxFaces]       = {};
        uint8_t        area[ZSLEyeOpenAreaBytes] = {};
        ZSLEyeOpenWork work                      = {};
        // The work struct is zeroed first, so its area pointer is null until it is set here.
        work.pArea                               = area;
        // After the face arrays come orientation 0, no raw pixels, 12 raw bits and Bayer pattern
        // 0. The frame count stands before the face count, and both are plain integers, so
        // swapping them would still compile.
        return pEyeOpen(m_handle, ZSLFrameSelectXmlPath, &frame.image, &frame.gyro, &frame.ois, frameCount, 1, rects,
                        angles, 0, nullptr, 12, 0, &work);
    }

    // Members are destroyed in reverse order of declaration, so keeping the library above the
    // control means the pointers never outlive it.
    std::unique_ptr<LoadedLibrary>   m_pLibrary;
    std::unique_ptr<ScriptedControl> m_pControl;
};

// One script and the calls made against it. The number of letters in the entries sets the number
// of calls, which may be larger than the number of answers.
struct ScriptCase
{
    // Used as the failure text and, through test::CaseName, as the name of the generated test.
    const char*      what;
    std::vector<int> answers;
    std::string      entries; ///< per call: 'P' plain, 'E' eye-open
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const ScriptCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

class ScriptedAnswerTest : public ScriptedFrameselTest, public ::testing::WithParamInterface<ScriptCase>
{
};

// Makes one call per letter and checks each answer twice, once as returned and once as recorded by
// the library. For the answers {-5} and the entries "PPP", call 0 gives -5 and calls 1 and 2 give
// the frame number of their own candidate.
TEST_P(ScriptedAnswerTest, AnswersComeBackInOrderThenTheCandidateItself)
{
    const ScriptCase& param = GetParam();
    m_pControl->setAnswers(param.answers.data(), static_cast<int>(param.answers.size()));
    // One frame is made for each letter, so the index of a frame is also the index of its call and
    // of its letter.
    std::vector<CandidateFrame> burst =
        test::MakeBurst(static_cast<int>(param.entries.size()), test::SteadyPan(0, 0, 0), {});
    for (size_t i = 0; i < burst.size(); i++)
    {
        int frameCount = static_cast<int>(burst.size());
        int answer     = (param.entries[i] == 'E') ? EyeOpen(burst[i], frameCount) : Process(burst[i], frameCount);
        // Past the end of the script the library answers with the candidate's own frame number, so
        // the expected value then comes from the frame and not from the script.
        int expected   = (i < param.answers.size()) ? param.answers[i] : burst[i].image.frameNo;
        EXPECT_EQ(answer, expected) << param.what << ", call " << i;
        // Records are numbered across both entries. With "PEEP", record 1 is the first eye-open
        // call and record 3 the second plain one.
        std::unique_ptr<ScriptedFrameselCall> pCall = m_pControl->Call(static_cast<int>(i));
        EXPECT_EQ(pCall->entry, (param.entries[i] == 'E') ? ScriptedFrameselEyeOpen : ScriptedFrameselProcess);
        EXPECT_EQ(pCall->answer, expected);
    }
    // The count covers plain and eye-open calls together; jitter calls have a counter of their
    // own.
    EXPECT_EQ(m_pControl->callCount(), static_cast<int>(burst.size()));
}

// In the shared-script case {-2, -2, 257} with "PEEP", the plain call takes -2, the two eye-open
// calls take -2 and 257, and the last plain call finds the script used up. Separate scripts for
// each entry would give other answers.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptedAnswerTest,
                         ::testing::Values(ScriptCase{"plain calls", {-3, 7, 300, -1}, "PPPP"},
                                           ScriptCase{"both entries share one script", {-2, -2, 257}, "PEEP"},
                                           ScriptCase{"script runs out", {-5}, "PPP"},
                                           ScriptCase{"no script", {}, "EP"}),
                         [](const ::testing::TestParamInfo<ScriptCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

/// A record with a distinct value in every field, padding included.
CandidateFrame DistinctCandidate()
{
    CandidateFrame frame;
    unsigned char* pBytes = reinterpret_cast<unsigned char*>(&frame.image);
    for (size_t i = 0; i < sizeof(frame.image); i++)
    {
        // Byte 0 becomes 0x11, byte 1 becomes 0x12, and so on. The cast wraps at 256, so byte 239
        // is 0 and values would repeat only after 256 bytes. A shifted or dropped field therefore
        // shows up in a memcmp.
        pBytes[i] = static_cast<unsigned char>(0x11 + i);
    }
    // Three gyro samples against two OIS samples, with different values, so mixing up the two
    // streams fails both the count and the content checks.
    frame.gyroSamples = {{1000, 0.1f, 0.2f, 0.3f}, {2000, -0.1f, -0.2f, -0.3f}, {3000, 1.5f, 2.5f, 3.5f}};
    frame.oisSamples  = {{1500, 9.0f, 8.0f, 7.0f}, {2500, 6.0f, 5.0f, 4.0f}};
    // Binding follows the two assignments, because filling a vector can move its storage.
    frame.Bind();
    return frame;
}

// The script is left empty and the answer is ignored; only what the library recorded about its
// arguments matters here.
TEST_F(ScriptedFrameselTest, PlainRecordsArriveIntact)
{
    CandidateFrame            frame    = DistinctCandidate();
    FindsharpframeProcessFunc pProcess = Entry<FindsharpframeProcessFunc>(ZSLFindsharpframeProcessName);
    ASSERT_NE(pProcess, nullptr);
    uint8_t work[ZSLProcessWorkBytes] = {};
    pProcess(m_handle, ZSLFrameSelectXmlPath, &frame.image, &frame.gyro, &frame.ois, 5, work);

    std::unique_ptr<ScriptedFrameselCall> pCall = m_pControl->Call(0);
    EXPECT_EQ(pCall->entry, ScriptedFrameselProcess);
    EXPECT_EQ(pCall->handle, m_handle);
    EXPECT_STREQ(pCall->xmlPath, ZSLFrameSelectXmlPath);
    EXPECT_EQ(pCall->frameCount, 5);
    // Compares the whole struct, so padding that was not carried over also fails.
    EXPECT_EQ(std::memcmp(&pCall->image, &frame.image, sizeof(ZSLImageInfo)), 0);
    EXPECT_STREQ(pCall->gyroName, "host-gyro");
    EXPECT_STREQ(pCall->oisName, "host-ois");
    ASSERT_EQ(pCall->gyroCount, 3);
    ASSERT_EQ(pCall->oisCount, 2);
    EXPECT_EQ(std::memcmp(pCall->gyro, frame.gyroSamples.data(), 3 * sizeof(ZSLSensorSample)), 0);
    EXPECT_EQ(std::memcmp(pCall->ois, frame.oisSamples.data(), 2 * sizeof(ZSLSensorSample)), 0);
    EXPECT_EQ(pCall->work, static_cast<const void*>(work));
    // The library must look at the block before writing to it: the record says it was zero on
    // entry, while the next checks find 0xA5 in the first and last byte.
    EXPECT_EQ(pCall->workZeroed, 1);
    EXPECT_EQ(work[0], 0xA5) << "the library scribbles on its work block";
    EXPECT_EQ(work[ZSLProcessWorkBytes - 1], 0xA5);

    // The most recent image record can also be fetched on its own, without going through a call
    // index.
    ZSLImageInfo last = {};
    ASSERT_EQ(m_pControl->lastImageInfo(&last), 1);
    EXPECT_EQ(std::memcmp(&last, &frame.image, sizeof(last)), 0);
}

TEST_F(ScriptedFrameselTest, EyeOpenRecordsArriveIntact)
{
    CandidateFrame frame      = DistinctCandidate();
    // The byte pattern would give an arbitrary image size, so width and height are overwritten
    // with small values that fit the pixel buffer below.
    frame.image.imageW        = 8;
    frame.image.imageH        = 4;
    // 8 x 4 pixels at 10 bits each are 320 bits, so the buffer holds 40 bytes. The call passes no
    // buffer length, so the recorded byte count must be worked out from the other arguments.
    std::vector<uint8_t> raw  = std::vector<uint8_t>((8 * 4 * 2 * 10) / 16);
    uint64_t             hash = 14695981039346656037ull;
    for (size_t i = 0; i < raw.size(); i++)
    {
        // Gives 3, 10, 17 and so on; the last one, 39 * 7 + 3 = 276, wraps to 20. All 40 bytes
        // differ, so a change of order alters the hash.
        raw[i] = static_cast<uint8_t>(i * 7 + 3);
        // XOR comes before the multiplication, and the product wraps at 64 bits. The recorded
        // checksum matches only if the library uses the same steps, constants and byte order.
        hash   = (hash ^ raw[i]) * 1099511628211ull;
    }
    ZSLFaceRect    rects[ZSLMaxFaces]        = {{1, 2, 3, 4}, {5, 6, 7, 8}, {-1, -2, 300, 400}};
    ZSLFaceAngle   angles[ZSLMaxFaces]       = {{10, 1.5f, -2.5f}, {-20, 3.0f, 4.0f}, {0, -90.0f, 90.0f}};
    uint8_t        area[ZSLEyeOpenAreaBytes] = {};
    ZSLEyeOpenWork work                      = {};
    work.pArea                               = area;
    FindsharpframeProcessWithEyeOpenFunc pEyeOpen =
        Entry<FindsharpframeProcessWithEyeOpenFunc>(ZSLFindsharpframeProcessWithEyeOpenName);
    ASSERT_NE(pEyeOpen, nullptr);
    pEyeOpen(m_handle, ZSLFrameSelectXmlPath, &frame.image, &frame.gyro, &frame.ois, 3, 3, rects, angles, 90,
             raw.data(), 10, 2, &work);

    std::unique_ptr<ScriptedFrameselCall> pCall = m_pControl->Call(0);
    EXPECT_EQ(pCall->entry, ScriptedFrameselEyeOpen);
    EXPECT_EQ(pCall->frameCount, 3);
    EXPECT_EQ(pCall->faceCount, 3);
    // Compares all ZSLMaxFaces entries, not just the three in use, so the unused ones must arrive
    // as zeros.
    EXPECT_EQ(std::memcmp(pCall->faceRects, rects, sizeof(rects)), 0);
    EXPECT_EQ(std::memcmp(pCall->faceAngles, angles, sizeof(angles)), 0);
    EXPECT_EQ(pCall->orientation, 90);
    EXPECT_EQ(pCall->rawBit, 10);
    EXPECT_EQ(pCall->bayerPattern, 2);
    // The pointer check shows that the caller's buffer was handed on; the byte count and checksum
    // after it show that the contents were read in full.
    EXPECT_EQ(pCall->rawPixels, static_cast<const void*>(raw.data()));
    EXPECT_EQ(pCall->rawBytes, raw.size());
    EXPECT_EQ(pCall->rawChecksum, hash);
    EXPECT_EQ(std::memcmp(&pCall->image, &frame.image, sizeof(ZSLImageInfo)), 0);
    EXPECT_EQ(pCall->eyeArea, static_cast<const void*>(area));
    EXPECT_EQ(pCall->workZeroed, 1);
    EXPECT_EQ(pCall->eyeAreaZeroed, 1);
    EXPECT_EQ(area[0], 0xA5);
    EXPECT_EQ(work.pArea, static_cast<void*>(area)) << "the area pointer itself is left alone";
}

// Scripts two jitter answers and makes three calls, so that the third shows what happens past the
// end: return value 0 and a result block of zeros.
TEST_F(ScriptedFrameselTest, JitterBlocksAndAnswersFollowTheScript)
{
    ZSLJitterResult results[2] = {};
    results[0].jitterScore     = 1.25f;
    results[0].gyroSamples     = 9;
    results[1].jitterScore     = 0.5f;
    const int returns[2]       = {0, 3};
    // The two arrays run in parallel: call 0 writes results[0] and returns 0, call 1 writes
    // results[1] and returns 3.
    m_pControl->setJitterAnswers(results, returns, 2);
    FindsharpframeProcessSencondFunc pRate =
        Entry<FindsharpframeProcessSencondFunc>(ZSLFindsharpframeProcessSencondName);
    ASSERT_NE(pRate, nullptr);

    CandidateFrame frame = DistinctCandidate();
    for (int i = 0; i < 3; i++)
    {
        // Declared inside the loop so that every call starts with a zeroed block. Kept outside, it
        // would still hold the previous answer and the check on workZeroed would fail.
        ZSLJitterResult written  = {};
        ZSLJitterCall   call     = {{ZSLFrameSelectXmlPath, &frame.image, &frame.gyro, &frame.ois}, &written};
        int             answer   = pRate(m_handle, &call);
        ZSLJitterResult expected = (i < 2) ? results[i] : ZSLJitterResult{};
        EXPECT_EQ(answer, (i < 2) ? returns[i] : 0) << "call " << i;
        EXPECT_EQ(std::memcmp(&written, &expected, sizeof(written)), 0) << "call " << i;
        std::unique_ptr<ScriptedFrameselCall> pCall = m_pControl->Call(i);
        EXPECT_EQ(pCall->entry, ScriptedFrameselJitter);
        EXPECT_EQ(pCall->workZeroed, 1) << "the result block was zero before the call";
        EXPECT_EQ(std::memcmp(&pCall->image, &frame.image, sizeof(ZSLImageInfo)), 0);
    }
    // Jitter calls share the numbered list of records with the other entries but are counted
    // apart, so callCount stays 0.
    EXPECT_EQ(m_pControl->jitterCallCount(), 3);
    EXPECT_EQ(m_pControl->callCount(), 0);
}

TEST_F(ScriptedFrameselTest, FailingInitAndDeinitAreScripted)
{
    void* pFirst = m_handle;
    m_pControl->failInits(1);
    // Any non-null address will do; it shows that a failed init clears the handle instead of
    // leaving the old value.
    void* pSecond = reinterpret_cast<void*>(&m_pControl);
    EXPECT_EQ(InitFindSharpFrameInit(m_pLib, &pSecond), 0);
    EXPECT_EQ(pSecond, nullptr) << "the poison the library wrote is not handed on";
    // failInits(1) covers a single call, so this second attempt succeeds.
    EXPECT_NE(InitFindSharpFrameInit(m_pLib, &pSecond), 0);
    EXPECT_NE(pSecond, nullptr);
    EXPECT_NE(pSecond, pFirst);

    FindsharpframeDeinitFunc pDeinit = Entry<FindsharpframeDeinitFunc>(ZSLFindsharpframeDeinitName);
    ASSERT_NE(pDeinit, nullptr);
    m_pControl->setDeinitResult(0);
    // Deinit receives the address of the handle and may change it, so the value is saved for the
    // comparison.
    void* pPassed = pSecond;
    EXPECT_EQ(pDeinit(&pSecond), 0);
    EXPECT_EQ(m_pControl->lastDeinitHandle(), pPassed);
    // Two instances were live, the one from Open() and the second one made here, so freeing one
    // leaves 1.
    EXPECT_EQ(m_pControl->liveInstances(), 1) << "a scripted failure still frees the instance";
    // Puts the success answer back before TearDown() closes the instance that is still open.
    m_pControl->setDeinitResult(1);
}

// A library build and the one entry point it is expected to lack.
struct VariantCase
{
    const char* what;
    const char* library;
    const char* missing;
};

void PrintTo(const VariantCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

// Built on the plain FrameselTest, because the SetUp() of ScriptedFrameselTest opens an instance,
// which a build without the init entry could not provide.
class ScriptedVariantTest : public test::FrameselTest, public ::testing::WithParamInterface<VariantCase>
{
};

TEST_P(ScriptedVariantTest, LacksExactlyOneEntryPoint)
{
    Install(GetParam().library);
    // The library has to be installed before the wrapper for its path is created.
    m_pLib = vx::CreateLibWrapper(ZSLFrameSelectLibraryPath);
    for (const char* pName :
         {ZSLFindsharpframeInitName, ZSLFindsharpframeProcessName, ZSLFindsharpframeProcessWithEyeOpenName,
          ZSLFindsharpframeProcessSencondName, ZSLFindsharpframeDeinitName})
    {
        bool present = m_pLib->preFetchFunction(pName) != nullptr;
        // An entry must be present exactly when its name differs from the missing one. For "no
        // jitter", four lookups must succeed and only ZSLFindsharpframeProcessSencondName must
        // fail.
        EXPECT_EQ(present, std::strcmp(pName, GetParam().missing) != 0) << pName;
    }
    // The control functions stay exported in every variant, so tests can still script a library
    // that lacks an entry.
    EXPECT_NE(m_pLib->preFetchFunction("ScriptedFramesel_SetAnswers"), nullptr);
}

// The name "none" matches no entry, so the complete library has to offer all five.
INSTANTIATE_TEST_SUITE_P(
    Variants, ScriptedVariantTest,
    ::testing::Values(
        VariantCase{"no init", TBM_SCRIPTED_FRAMESEL_NOINIT_LIBRARY, ZSLFindsharpframeInitName},
        VariantCase{"no process", TBM_SCRIPTED_FRAMESEL_NOPROCESS_LIBRARY, ZSLFindsharpframeProcessName},
        VariantCase{"no eye open", TBM_SCRIPTED_FRAMESEL_NOEYEOPEN_LIBRARY, ZSLFindsharpframeProcessWithEyeOpenName},
        VariantCase{"no jitter", TBM_SCRIPTED_FRAMESEL_NOSECOND_LIBRARY, ZSLFindsharpframeProcessSencondName},
        VariantCase{"no deinit", TBM_SCRIPTED_FRAMESEL_NODEINIT_LIBRARY, ZSLFindsharpframeDeinitName},
        VariantCase{"complete", TBM_SCRIPTED_FRAMESEL_LIBRARY, "none"}),
    [](const ::testing::TestParamInfo<VariantCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

} // namespace
#endif
