// The reference library's weights: read from the XML file it is handed (or FRAMESEL_CONFIG), with
// defaults for anything missing, unreadable or out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "framesel/frameseltest.h"
#include "support/casename.h"

#if TBM_FRAMESEL_TESTS
namespace
{
using test::CandidateFrame;

/// Blur assumed for a frame without gyro samples when the file says nothing.
const float kDefaultMissingMotionMrad = 3.0f;

// Makes the library's reading of its file visible from outside: a frame rated without gyro samples
// scores exactly the configured missing-motion blur, so the score tells which value was taken, or
// that the default stayed.
class ReferenceConfigTest : public test::FrameselTest
{
protected:
    void SetUp() override
    {
        FrameselTest::SetUp();
        Install(TBM_FRAMESEL_LIBRARY);
        // A fatal failure here keeps the test body from running, so the tests can rely on m_handle
        // being a live instance.
        ASSERT_TRUE(Open());
    }

    /// Writes an XML file under the device root and answers its host path.
    std::string WriteConfig(const std::string& name, const std::string& contents) const
    {
        // The library runs on the host and opens files by host path, so the file is placed by its
        // device path but the host path is what callers must hand on.
        std::string devicePath = "/data/framesel/" + name;
        m_tree.WriteFile(devicePath, contents);
        return m_tree.HostPath(devicePath);
    }

    /// The jitter score of a frame without gyro samples: the configured missing-motion blur.
    float MissingMotionBlur(const char* pXmlPath)
    {
        // Calls the entry directly instead of through RateJitter, which always passes the
        // addresses of the frame's gyro and OIS records; here both have to be null.
        FindsharpframeProcessSencondFunc pRate =
            Entry<FindsharpframeProcessSencondFunc>(ZSLFindsharpframeProcessSencondName);
        EXPECT_NE(pRate, nullptr);
        if (pRate == nullptr)
        {
            // No case expects a negative blur, so the caller's comparison fails as well.
            return -1.0f;
        }
        // The candidate does carry gyro samples, but only its image record goes into the call.
        CandidateFrame  frame  = test::MakeCandidate(-1, test::FrameTiming(), 100.0f, test::SteadyPan(0, 0, 0));
        ZSLJitterResult result = {};
        ZSLJitterCall   call   = {{pXmlPath, &frame.image, nullptr, nullptr}, &result};
        EXPECT_EQ(pRate(m_handle, &call), 0);
        // Zero samples used shows that the score is the assumed blur and not a measured one.
        EXPECT_EQ(result.gyroSamples, 0);
        return result.jitterScore;
    }
};

struct XmlCase
{
    // Becomes part of the generated test name, so it has to differ between cases.
    const char* what;
    bool        exists;
    // A std::string rather than a C string because one case contains NUL bytes.
    std::string contents;
    // Blur in mrad; the default wherever the file's value must be refused.
    float       expected;
};

void PrintTo(const XmlCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

// The two ways a file reaches the library: as the path argument of the call, or named by
// FRAMESEL_CONFIG.
enum class Via
{
    HandedPath,
    Environment,
};

void PrintTo(Via via, std::ostream* pOut)
{
    *pOut << (via == Via::Environment ? "via environment" : "via path");
}

// Crosses each file with both routes, 15 files by 2 routes giving 30 tests, so the same parsing
// rules are held to whichever way the file arrives.
class XmlValueTest : public ReferenceConfigTest, public ::testing::WithParamInterface<std::tuple<XmlCase, Via>>
{
};

TEST_P(XmlValueTest, ReadsOnlyWellFormedValuesInRange)
{
    const XmlCase& param = std::get<0>(GetParam());
    // For the missing file nothing is written; the path merely points to a name under the device
    // root that no test creates.
    std::string    path =
        param.exists ? WriteConfig("frameSelect.xml", param.contents) : m_tree.HostPath("/data/framesel/absent.xml");
    if (std::get<1>(GetParam()) == Via::Environment)
    {
        // Set after SetUp has cleared the variable and opened the instance, so the library has to
        // consult it when rating, not only at init. TearDown clears it again for the next test.
        setenv("FRAMESEL_CONFIG", path.c_str(), 1);
        EXPECT_FLOAT_EQ(MissingMotionBlur(ZSLFrameSelectXmlPath), param.expected) << param.what;
    }
    else
    {
        EXPECT_FLOAT_EQ(MissingMotionBlur(path.c_str()), param.expected) << param.what;
    }
}

// Blanks followed by `tail`: pushes an element to a chosen offset without adding any other markup.
// With 70 * 1024 the element starts at byte 71680.
std::string Padded(size_t bytes, const std::string& tail)
{
    return std::string(bytes, ' ') + tail;
}

// Values that can be read give 7.5, and everything else must fall back to 3. The binary case
// passes its length of 25 explicitly, since a plain C-string constructor would stop at the leading
// NUL and produce an empty file.
INSTANTIATE_TEST_SUITE_P(
    Files, XmlValueTest,
    ::testing::Combine(
        ::testing::Values(
            XmlCase{"no file", false, "", kDefaultMissingMotionMrad},
            XmlCase{"value given", true, "<frameSelect><missingMotionMrad>7.5</missingMotionMrad></frameSelect>", 7.5f},
            XmlCase{"attributes and blanks", true, "<missingMotionMrad unit=\"mrad\">\n 7.5 </missingMotionMrad>",
                    7.5f},
            XmlCase{"commented out", true, "<!-- <missingMotionMrad>7.5</missingMotionMrad> -->",
                    kDefaultMissingMotionMrad},
            XmlCase{"not a number", true, "<missingMotionMrad>seven</missingMotionMrad>", kDefaultMissingMotionMrad},
            XmlCase{"number with trailing text", true, "<missingMotionMrad>7.5mrad</missingMotionMrad>",
                    kDefaultMissingMotionMrad},
            XmlCase{"above its range", true, "<missingMotionMrad>5000</missingMotionMrad>", kDefaultMissingMotionMrad},
            XmlCase{"negative", true, "<missingMotionMrad>-1</missingMotionMrad>", kDefaultMissingMotionMrad},
            XmlCase{"not finite", true, "<missingMotionMrad>nan</missingMotionMrad>", kDefaultMissingMotionMrad},
            XmlCase{"longer element name", true, "<missingMotionMradMax>9</missingMotionMradMax>",
                    kDefaultMissingMotionMrad},
            XmlCase{"self-closing element", true, "<missingMotionMrad/>", kDefaultMissingMotionMrad},
            XmlCase{"cut off", true, "<missingMotionMrad>7.5", kDefaultMissingMotionMrad},
            XmlCase{"empty file", true, "", kDefaultMissingMotionMrad},
            XmlCase{"binary", true, std::string("\0<\xff<missingMotionMrad\0>9<", 25), kDefaultMissingMotionMrad},
            XmlCase{"beyond the read limit", true, Padded(70 * 1024, "<missingMotionMrad>7.5</missingMotionMrad>"),
                    kDefaultMissingMotionMrad}),
        ::testing::Values(Via::HandedPath, Via::Environment)),
    [](const ::testing::TestParamInfo<std::tuple<XmlCase, Via>>& caseInfo)
    {
        // GoogleTest needs unique names within a suite, and each file appears twice, so the route
        // is appended.
        return test::CaseName(std::string(std::get<0>(caseInfo.param).what) +
                              (std::get<1>(caseInfo.param) == Via::Environment ? " via environment" : " via path"));
    });

TEST_F(ReferenceConfigTest, DevicePathAbsentOnTheHostGivesDefaults)
{
    EXPECT_FLOAT_EQ(MissingMotionBlur(ZSLFrameSelectXmlPath), kDefaultMissingMotionMrad);
}

TEST_F(ReferenceConfigTest, EnvironmentFileWinsOverTheHandedOne)
{
    // 5 and 7.5 both differ from the default 3, so the score identifies the file that was read, or
    // shows that none was.
    std::string handed = WriteConfig("handed.xml", "<missingMotionMrad>5</missingMotionMrad>");
    std::string chosen = WriteConfig("chosen.xml", "<missingMotionMrad>7.5</missingMotionMrad>");
    setenv("FRAMESEL_CONFIG", chosen.c_str(), 1);
    EXPECT_FLOAT_EQ(MissingMotionBlur(handed.c_str()), 7.5f);
    // A variable that names no file leaves the handed file in charge; the changed path is read anew.
    setenv("FRAMESEL_CONFIG", m_tree.HostPath("/data/framesel/absent.xml").c_str(), 1);
    // A new name and a value other than the 7.5 just read, so an answer kept from the previous
    // call would show.
    std::string other = WriteConfig("other.xml", "<missingMotionMrad>5</missingMotionMrad>");
    EXPECT_FLOAT_EQ(MissingMotionBlur(other.c_str()), 5.0f);
}

TEST_F(ReferenceConfigTest, FocusWeightFromTheFileChangesTheChoice)
{
    // A: perfectly still but badly focused. B: a slow pan (0.5 mrad of blur) in sharp focus.
    test::FrameTiming later;
    later.frameStampUs = test::FrameTiming().frameStampUs + test::FramePeriodUs;
    // Both frames share one apkcaptime, and the second round below uses a new one, which marks it
    // as a separate selection.
    CandidateFrame a   = test::MakeCandidate(-2, test::FrameTiming(), 10.0f, test::SteadyPan(0, 0, 0), false, 1);
    // The rate is sqrt(0.015² + 0.02²) = 0.025 rad/s; over the 20 ms exposure that makes 0.5 mrad.
    CandidateFrame b   = test::MakeCandidate(-1, later, 100.0f, test::SteadyPan(0.015f, 0.02f, 0), false, 1);
    // Each call answers the best frame so far, so the first candidate wins by itself and the
    // second call shows the actual choice.
    EXPECT_EQ(Process(a, 2), a.image.frameNo);
    EXPECT_EQ(Process(b, 2), a.image.frameNo) << "by default half a milliradian outweighs the focus";

    std::string weighted =
        WriteConfig("weighted.xml", "<frameSelect>\n  <focusWeight>10</focusWeight>\n</frameSelect>");
    a.image.apkcaptime = 2;
    b.image.apkcaptime = 2;
    // The path goes with each scoring call, so both frames of the round must be given the same
    // file.
    EXPECT_EQ(Process(a, 2, weighted.c_str()), a.image.frameNo);
    EXPECT_EQ(Process(b, 2, weighted.c_str()), b.image.frameNo);
}

/// The configured optics, one element at a time: `contents` goes into the file as the element's text.
struct OpticsCase
{
    const char* what;
    const char* contents; ///< null: the file does not name the element
    // Meaning depends on the suite: for the focal length, the blur left as a multiple of the raw
    // blur; for the field of view, the angle in degrees that takes effect, which is the default
    // when the text is refused.
    double      expected;
};

void PrintTo(const OpticsCase& value, std::ostream* pOut)
{
    *pOut << value.what;
}

// Shared by the two optics suites: ConfigWith writes a file with a single element, so the other
// settings stay at their defaults, and Rated rates a frame under it.
class OpticsConfigTest : public ReferenceConfigTest
{
protected:
    /// A file with the element, or an empty configuration when the case names none.
    std::string ConfigWith(const char* pElement, const OpticsCase& param) const
    {
        std::string element = std::string("<") + pElement + ">";
        std::string closing = std::string("</") + pElement + ">";
        // The null check has to come first, as appending a null C string is undefined; only the
        // chosen branch is evaluated.
        return WriteConfig("optics.xml", param.contents == nullptr
                                             ? "<frameSelect/>"
                                             : "<frameSelect>" + element + param.contents + closing + "</frameSelect>");
    }

    ZSLJitterResult Rated(CandidateFrame& frame, const std::string& path)
    {
        ZSLJitterResult result = {};
        EXPECT_EQ(RateJitter(frame, result, path.c_str()), 0);
        return result;
    }
};

class OisFocalLengthTest : public OpticsConfigTest, public ::testing::WithParamInterface<OpticsCase>
{
};

// The shift is 4000 · angle, and the library divides it by its own focal length f, so |1 − 4000/f|
// of the blur remains: f = 8000 leaves 0.5, 2000 leaves 1 (overshot by the full angle), 1000
// leaves 3 and 4 leaves 999.
TEST_P(OisFocalLengthTest, LensShiftIsTurnedIntoAnAngleWithTheConfiguredFocalLength)
{
    // The lens follows the whole pitch and yaw for a lens of the default focal length: a longer one
    // takes back less angle for the same shift, a shorter one more (and overshoots).
    const OpticsCase& param = GetParam();
    // Roll is removed because a lens shift cannot cancel it and it would keep the matching focal
    // length from reaching zero.
    CandidateFrame    frame =
        test::MakeCandidate(-1, test::FrameTiming(), 100.0f, test::WithoutRoll(test::ShakeWithStill(0.05)));
    test::FollowWithOis(frame, 1.0, test::DefaultOisFocalLength);
    ZSLJitterResult result = Rated(frame, ConfigWith("oisFocalLength", param));
    // The raw blur must stand well above the 0.01 mrad tolerance, or the expected fractions could
    // not be told apart.
    ASSERT_GT(result.rawBlurMrad, 0.5f);
    double expected = param.expected * result.rawBlurMrad;
    // The tolerance follows the larger of the two blurs: when zero is expected it still allows 1%
    // of the raw blur, and at 999 times the raw blur it grows along.
    EXPECT_NEAR(result.jitterScore, expected, 0.01 + 0.01 * std::max<double>(expected, result.rawBlurMrad))
        << param.what;
}

// Refused texts expect 0 because the default 4000 then applies and matches the lens. A bare "4" is
// within range and is taken as it stands, hence the huge remainder.
INSTANTIATE_TEST_SUITE_P(
    Values, OisFocalLengthTest,
    ::testing::Values(OpticsCase{"not named", nullptr, 0.0}, OpticsCase{"the default", "4000", 0.0},
                      OpticsCase{"twice as long", "8000", 0.5}, OpticsCase{"half as long", "2000", 1.0},
                      OpticsCase{"a quarter", "1000", 3.0}, OpticsCase{"in millimetres", "4", 999.0},
                      OpticsCase{"zero", "0", 0.0}, OpticsCase{"below its range", "0.0005", 0.0},
                      OpticsCase{"negative", "-4000", 0.0}, OpticsCase{"above its range", "2000000", 0.0},
                      OpticsCase{"with a unit", "4000um", 0.0}),
    [](const ::testing::TestParamInfo<OpticsCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

class FieldOfViewTest : public OpticsConfigTest, public ::testing::WithParamInterface<OpticsCase>
{
};

TEST_P(FieldOfViewTest, RollIsWeighedByTheConfiguredFieldOfView)
{
    // Roll moves a pixel by its distance from the centre: the wider the view, the farther the corners.
    const OpticsCase& param     = GetParam();
    std::string       path      = ConfigWith("diagonalFovDeg", param);
    // Roll and pitch have the same rate and timing, so these cancel in the ratio and only the roll
    // weight remains. The pitch blur is 0.05 rad/s · 20 ms = 1 mrad, clear of the 0.5 required
    // below.
    CandidateFrame    roll      = test::MakeCandidate(-1, test::FrameTiming(), 100.0f, test::SteadyPan(0, 0, 0.05f));
    CandidateFrame    pitch     = test::MakeCandidate(-1, test::FrameTiming(), 100.0f, test::SteadyPan(0.05f, 0, 0));
    float             rollBlur  = Rated(roll, path).jitterScore;
    float             pitchBlur = Rated(pitch, path).jitterScore;
    ASSERT_GT(pitchBlur, 0.5f);
    // The corner lies tan(fov / 2) focal lengths from the centre, and the RMS distance over a
    // rectangle is the corner's divided by √3. For 80° that is 0.839 / 1.732 = 0.484, for 120°
    // exactly 1.
    double expected = std::tan(param.expected / 2.0 * 3.14159265358979323846 / 180.0) / std::sqrt(3.0);
    EXPECT_NEAR(rollBlur / pitchBlur, expected, 1e-3 * expected) << param.what;
}

// 170 is still accepted, with a weight of about 6.6; at 180 the tangent of the half angle has no
// finite value, so it must be refused like zero and negatives, leaving 80.
INSTANTIATE_TEST_SUITE_P(Values, FieldOfViewTest,
                         ::testing::Values(OpticsCase{"not named", nullptr, 80.0}, OpticsCase{"wide", "120", 120.0},
                                           OpticsCase{"tele", "30", 30.0},
                                           OpticsCase{"fisheye at its limit", "170", 170.0},
                                           OpticsCase{"zero", "0", 80.0}, OpticsCase{"straight angle", "180", 80.0},
                                           OpticsCase{"negative", "-60", 80.0}),
                         [](const ::testing::TestParamInfo<OpticsCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

} // namespace
#endif
