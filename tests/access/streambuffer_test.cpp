// Reading the stream buffer behind a handle, and whose private pointer the copy carries.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "hostplatform/control/logcapture.h"
#include "support/accessfixture.h"
#include "support/casename.h"

namespace
{
using test::AccessTest;
using test::TestCamera;

// Takes one frame's handle from a registered holder and asks GetStreamBuffer for a copy of the
// stream buffer behind it, with good and bad handles and stream keys. SetUp fetches the handle and
// fills the output with a byte pattern, so that each test can tell a refused call that wrote
// nothing from one that copied first and failed later. TearDown gives the handle back before the
// base fixture is taken down. The parameterised part varies which private pointers are set and
// checks the copy, the frame's own buffer and the log together.
class StreamBufferTest : public AccessTest
{
protected:
    void SetUp() override
    {
        AccessTest::SetUp();
        m_pCamera = &AnnounceCamera(0);
        m_pHolder = RegisterHolder(*m_pCamera);
        ASSERT_NE(m_pHolder, nullptr);
        m_sequenceId = AddFrames(*m_pCamera, 1).front();
        // The result is not looked at, because a failed fetch also answers success. The handle is
        // what tells, hence the check that follows.
        m_pHolder->GetTargetBuffers(m_sequenceId, 1, &m_hHandle, 1, nullptr, nullptr, 0);
        ASSERT_NE(m_hHandle, nullptr);
        // A non-zero pattern is used so that a call that zeroes the output shows up as a write,
        // just like one that copies into it.
        std::memset(&m_out, 0xA5, sizeof(m_out));
        // Leaves only lines of the call under test for the Logged checks.
        host::ClearLogs();
    }

    void TearDown() override
    {
        // gtest runs TearDown even when an ASSERT in SetUp has failed, so the holder may be null
        // here. The handle is then still null too, and this test keeps the release from being
        // reached.
        if (m_hHandle != nullptr)
        {
            m_pHolder->ReleaseTargetBuffer(m_hHandle);
        }
        AccessTest::TearDown();
    }

    // A target is looked up by the address of its stream, passed as an integer. This is the key
    // under which the frame's image target is found.
    UINT64 SinkKey() const { return reinterpret_cast<UINT64>(m_pCamera->pImageStream.get()); }

    /// The frame's own stream buffer, as the TBM keeps it.
    const ChiStreamBuffer& FrameBuffer() const { return *m_pCamera->Image()->StreamBufferOf(m_sequenceId); }

    /// True while `m_out` still holds the pattern SetUp filled it with.
    bool OutUntouched() const
    {
        ChiStreamBuffer pattern;
        std::memset(&pattern, 0xA5, sizeof(pattern));
        return std::memcmp(&pattern, &m_out, sizeof(m_out)) == 0;
    }

    TestCamera*               m_pCamera    = nullptr;
    ChiTBMHolder*             m_pHolder    = nullptr;
    UINT32                    m_sequenceId = 0;
    CHITARGETBUFFERINFOHANDLE m_hHandle    = nullptr;
    ChiStreamBuffer           m_out;
};

TEST_F(StreamBufferTest, HandleOfNoTbmIsAnInvalidArgument)
{
    // The address of a local variable is a non-null handle that no TBM has issued, so the search
    // for the owner has to come back empty.
    int notAHandle = 0;
    EXPECT_EQ(m_pHolder->GetStreamBuffer(&notAHandle, SinkKey(), &m_out), CDKResultEInvalidArg);
    EXPECT_TRUE(Logged("Unable to get target buffer manager for handle", "[ERROR]"));
    EXPECT_TRUE(OutUntouched());
}

TEST_F(StreamBufferTest, FrameWithoutTheTargetIsNoSuchAndCopiesNothing)
{
    // The handle is good here but the key is not: this stream lives on the stack and is no target
    // of the frame.
    ChiStream otherStream = {};
    EXPECT_EQ(m_pHolder->GetStreamBuffer(m_hHandle, reinterpret_cast<UINT64>(&otherStream), &m_out), CDKResultENoSuch);
    EXPECT_TRUE(Logged("Unable to get buffer info for handle", "[ERROR]"));
    EXPECT_TRUE(OutUntouched());

    // Same result from the other side: the key is now the right one, but the frame has lost its
    // target while the handle is still held.
    m_pCamera->Image()->RemoveTarget(m_sequenceId);
    EXPECT_EQ(m_pHolder->GetStreamBuffer(m_hHandle, SinkKey(), &m_out), CDKResultENoSuch);
    EXPECT_TRUE(OutUntouched());
}

TEST_F(StreamBufferTest, NullSinkStreamIsInvalidAfterTheCopy)
{
    // Establishes the precondition of this test. Only because key 0 finds a buffer does the call
    // get past the lookup and reach the null stream; otherwise it would end with CDKResultENoSuch
    // as in the test above.
    ASSERT_NE(m_pCamera->Image()->GetTarget(m_hHandle, 0), nullptr) << "the image TBM answers the null key";
    EXPECT_EQ(m_pHolder->GetStreamBuffer(m_hHandle, 0, &m_out), CDKResultEInvalidArg);
    EXPECT_TRUE(Logged("Null pSinkStream, handle:", "[ERROR]"));
    // The error does not mean an untouched output: callers that get CDKResultEInvalidArg for a
    // null stream find `m_out` already overwritten.
    EXPECT_EQ(m_out.bufferInfo.phBufferHandle, FrameBuffer().bufferInfo.phBufferHandle) << "the copy was made";
}

struct PrivateCase
{
    const char* name;
    bool        sinkPrivate;
    bool        bufferPrivate;
    // Set just for the case with neither pointer. The call still answers CDKResultSuccess there,
    // so the log line is the one sign of it.
    bool        errorLogged;
};

/// Cases print as their names in test listings.
void PrintTo(const PrivateCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class StreamBufferPrivateTest : public StreamBufferTest, public ::testing::WithParamInterface<PrivateCase>
{
};

TEST_P(StreamBufferPrivateTest, SinkPrivatePointerReplacesTheBuffersOwn)
{
    const PrivateCase& param                                   = GetParam();
    int                sinkData                                = 0;
    int                bufferData                              = 0;
    m_pCamera->pImageStream->pPrivateInfo                      = param.sinkPrivate ? &sinkData : nullptr;
    // Changes the buffer kept by the TBM itself, so the private pointer is in place before the
    // copy is taken.
    m_pCamera->Image()->StreamBufferOf(m_sequenceId)->pPrivate = param.bufferPrivate ? &bufferData : nullptr;

    ChiStreamBuffer viaStream;
    EXPECT_EQ(m_pHolder->GetStreamBuffer(m_hHandle, SinkKey(), &m_out), CDKResultSuccess);
    EXPECT_EQ(m_pHolder->GetVxStreamBuffer(m_hHandle, m_pCamera->pImageStream.get(), &viaStream), CDKResultSuccess);

    // The order of choice is sink first, then the buffer's own, then null. With both set the copy
    // carries &sinkData; with the sink's missing it keeps &bufferData.
    VOID* pExpected = param.sinkPrivate ? static_cast<VOID*>(&sinkData)
                                        : (param.bufferPrivate ? static_cast<VOID*>(&bufferData) : nullptr);
    EXPECT_EQ(m_out.pPrivate, pExpected);
    EXPECT_EQ(m_out.pStream, FrameBuffer().pStream);
    EXPECT_EQ(m_out.bufferInfo.phBufferHandle, FrameBuffer().bufferInfo.phBufferHandle);
    // Compares whole structs byte by byte. `viaStream` was never given a value here, so a member
    // that the stream form left unwritten could show up as a difference.
    EXPECT_EQ(std::memcmp(&viaStream, &m_out, sizeof(m_out)), 0) << "both forms give the same copy";
    // The replacement must stay in the copy. Writing it into the frame's buffer would change what
    // later readers of the same frame get.
    EXPECT_EQ(FrameBuffer().pPrivate, param.bufferPrivate ? &bufferData : nullptr) << "the frame keeps its own";
    EXPECT_EQ(Logged("Cannot get m_pStreamData!!!!!", "[ERROR]"), param.errorLogged);
    EXPECT_TRUE(Logged("Buffer Private: ", "[VERBOSE]"));
}

INSTANTIATE_TEST_SUITE_P(PrivatePointers, StreamBufferPrivateTest,
                         ::testing::Values(PrivateCase{"sink private wins over the buffer private", true, true, false},
                                           PrivateCase{"sink private fills a buffer without one", true, false, false},
                                           PrivateCase{"buffer private stays without a sink private", false, true,
                                                       false},
                                           PrivateCase{"neither private pointer is an error", false, false, true}),
                         [](const ::testing::TestParamInfo<PrivateCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

} // namespace
