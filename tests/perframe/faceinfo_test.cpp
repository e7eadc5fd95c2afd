// Faces of a frame: widening in the analysis image, mapping through the IFE crop, the per-frame face
// lists, the eye-open switch, and counts or slots outside the records.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chi/chitaglayouts.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/logcapture.h"
#include "select/zslselectrecords.h"
#include "support/casename.h"
#include "support/perframefixture.h"
#include "vev/capturetags.h"

namespace
{
using test::PerFrameTest;

// Corners rather than origin and size, in the order left, top, right, bottom. The case tables fill
// it by position, so reordering the fields would silently change their meaning.
struct Rect
{
    INT32 left;
    INT32 top;
    INT32 right;
    INT32 bottom;
};

// EXPECT_EQ on two Rects needs this operator, and a mismatch in a single corner fails the
// comparison.
bool operator==(const Rect& a, const Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// gtest picks this up when an expectation fails. Without it a mismatch would show as raw bytes
// instead of coordinates.
std::ostream& operator<<(std::ostream& stream, const Rect& rect)
{
    return stream << "(" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << ")";
}

// Copies one face out of the record through the PortraitFace helper, so the tests can compare all
// four corners in one expectation without depending on the layout of the record.
Rect FaceOf(const fDResultForPortraitInfoN& faces, UINT32 index)
{
    FaceRectInfo face = PortraitFace(faces, index);
    return Rect{face.left, face.top, face.right, face.bottom};
}

/// The sensor-mode record as the stack attaches it: the part the holder reads, then the rest of the
/// record, which the metadata container sizes.
struct SensorModeRecord
{
    ChiSensorModeInfo info;
    BYTE              rest[host::SensorModeInfoBytes - sizeof(ChiSensorModeInfo)];
};
// FaceMetadata writes the tag with sizeof(frame.sensorMode). Padding added by the compiler would
// make that differ from the size the container expects, and this stops the build in that case.
static_assert(sizeof(SensorModeRecord) == host::SensorModeInfoBytes, "SensorModeRecord size");

/// The tags of one frame with faces, as the phone's capture metadata carries them.
struct FaceFrame
{
    // Analysis image size. Together with the crop of 4000 x 3000 set in the constructor it gives a
    // scale of exactly 10 on both axes, which keeps the expected rectangles easy to work out by
    // hand.
    CaptureTinySize        tiny        = {400, 300};
    CaptureFacePortrait    portrait    = {};
    ChiIfeAppliedCrop      crop        = {};
    CaptureFaceRolls       rolls       = {};
    CaptureFaceEulerAngles angles      = {};
    INT32                  orientation = 90;
    // The defaults describe a frame for which DealFaceInfo succeeds: scene mode 23 turns eye-open
    // scoring on, and colour filter 2 gives pattern 0, or 7 once the array-type bit is set. Tests
    // change only the field they are about.
    INT32                  sceneMode   = 23;
    INT32                  colorFilter = 2;
    SensorModeRecord       sensorMode  = {};

    // The origin (8, 6) differs per axis and is not zero, so a mapping that drops the shift or
    // swaps x and y gives wrong corners.
    FaceFrame() { crop.crop = ChiIfeCropRect{8, 6, 4000, 3000}; }

    // Appends one face to the three parallel lists, so index i means the same face in each of
    // them. There is no bounds check: callers add at most ten faces, and a test that wants a
    // larger count overwrites the count fields afterwards.
    void AddFace(const Rect& rect, INT32 roll, INT32 pitch, INT32 yaw)
    {
        INT32 i                 = portrait.count++;
        portrait.faces[i]       = CaptureFaceRect{rect.left, rect.top, rect.right, rect.bottom};
        rolls.roll[rolls.count] = roll;
        rolls.count++;
        // The record stores pitch, yaw, roll, while the parameters come as roll, pitch, yaw. The
        // same roll also goes into the separate roll list above.
        angles.angles[angles.count] = CaptureEulerAngles{pitch, yaw, roll};
        angles.count++;
    }
};

// One bit per tag, so a case can say "everything but this one" as AllFaceTags & ~TagCrop. A new
// tag needs the next free bit, a wider AllFaceTags (0x1FF covers bits 0 to 8) and a row in the
// table of FaceMetadata.
enum FaceTag : UINT32
{
    TagTiny        = 1u << 0,
    TagPortrait    = 1u << 1,
    TagCrop        = 1u << 2,
    TagRolls       = 1u << 3,
    TagAngles      = 1u << 4,
    TagOrientation = 1u << 5,
    TagSceneMode   = 1u << 6,
    TagColorFilter = 1u << 7,
    TagSensorMode  = 1u << 8,
    AllFaceTags    = 0x1FF,
};

/// A metadata object with the tags of `frame` that `tags` names.
std::unique_ptr<ChiMetadata> FaceMetadata(const FaceFrame& frame, UINT32 tags = AllFaceTags)
{
    // One row of the table below: the selection bit, the id to write, and the bytes to write. The
    // pointer refers into the caller's frame and is used only within this call.
    struct TagValue
    {
        FaceTag     tag;
        UINT32      tagId;
        const void* pData;
        size_t      size;
    };
    // Shortens the lookups in the capture section. The crop, JPEG orientation and sensor mode do
    // not go through it because their ids come from elsewhere.
    auto           capture  = [](const char* pName) { return host::FindVendorTag(CaptureMetadataSection, pName); };
    const TagValue values[] = {
        {TagTiny, capture("tinysize"), &frame.tiny, sizeof(frame.tiny)},
        {TagPortrait, capture("orvekFacePortrait"), &frame.portrait, sizeof(frame.portrait)},
        {TagCrop, host::FindVendorTag(host::IfeCropInfoSection, "AppliedCrop"), &frame.crop, sizeof(frame.crop)},
        {TagRolls, capture("orvekFaceRolls"), &frame.rolls, sizeof(frame.rolls)},
        {TagAngles, capture("orvekFaceEulerAngles"), &frame.angles, sizeof(frame.angles)},
        {TagOrientation, ChiTagJpegOrientation, &frame.orientation, sizeof(frame.orientation)},
        {TagSceneMode, capture("cameraSceneMode"), &frame.sceneMode, sizeof(frame.sceneMode)},
        {TagColorFilter, capture("SensorColorFilterArr"), &frame.colorFilter, sizeof(frame.colorFilter)},
        {TagSensorMode, CamX::VendorTagManager::GetVendorTag(SensorModeInfoTagIndex), &frame.sensorMode,
         sizeof(frame.sensorMode)},
    };
    std::unique_ptr<ChiMetadata> pMetadata = host::NewMetadata();
    for (const TagValue& value : values)
    {
        // A tag that is not selected is left out altogether rather than written as zeros, which is
        // what lets the tests tell a missing tag from a tag with value 0.
        if ((tags & value.tag) != 0)
        {
            // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
            // functions returning void. A failed write marks the test as failed and the remaining
            // tags are still set.
            EXPECT_EQ(host::SetTagBytes(*pMetadata, value.tagId, value.pData, static_cast<UINT32>(value.size)),
                      CDKResultSuccess)
                << value.tagId;
        }
    }
    return pMetadata;
}

// ---- Widening in the analysis image ----

struct WidenCase
{
    // Becomes the test name through CaseName, so it has to stay unique within the list of cases.
    const char* what;
    Rect        face;
    Rect        widened;
};

// Found by gtest through the namespace of the argument. Without it, listings would print the bytes
// of the struct, pointer included.
void PrintTo(const WidenCase& widenCase, std::ostream* pStream)
{
    *pStream << widenCase.what;
}

class FaceWideningTest : public PerFrameTest, public ::testing::WithParamInterface<WidenCase>
{
};

// GetFacePortraitInfo only widens and clips. The results here stay in analysis image coordinates,
// even though the frame carries a crop.
TEST_P(FaceWideningTest, GrowsByAQuarterOnEachSideWithinTheAnalysisImage)
{
    FaceFrame frame; // analysis image 400 x 300
    frame.AddFace(GetParam().face, 0, 0, 0);
    std::unique_ptr<ChiMetadata> pMetadata = FaceMetadata(frame);
    fDResultForPortraitInfoN     faces     = {};

    EXPECT_EQ(Holder()->GetFacePortraitInfo(pMetadata.get(), faces, 12, 400, 300), 0);

    EXPECT_EQ(PortraitFaceCount(faces), 1u);
    EXPECT_EQ(FaceOf(faces, 0), GetParam().widened);
}

INSTANTIATE_TEST_SUITE_P(
    Widening, FaceWideningTest,
    ::testing::Values(WidenCase{"width 40 at left 100", {100, 50, 140, 90}, {90, 40, 150, 100}},
                      WidenCase{"touching the left edge", {0, 0, 40, 40}, {0, 0, 50, 50}},
                      WidenCase{"near side landing on 1 stays", {11, 11, 51, 51}, {1, 1, 61, 61}},
                      WidenCase{"near side landing on 0", {10, 10, 50, 50}, {0, 0, 60, 60}},
                      WidenCase{"clipped to the analysis image", {380, 280, 400, 300}, {375, 275, 400, 300}},
                      WidenCase{"quarter truncates toward zero", {100, 100, 143, 143}, {90, 90, 153, 153}},
                      WidenCase{"inverted box shrinks", {100, 100, 60, 60}, {110, 110, 50, 50}}),
    [](const ::testing::TestParamInfo<WidenCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

// A count beyond the record is limited to what the record holds and reported, but the call still
// succeeds. The frame keeps its first ten faces instead of losing them all.
TEST_F(PerFrameTest, FacesAboveTenAreCutToTenWithAnError)
{
    FaceFrame frame;
    for (INT32 i = 0; i < 10; i++)
    {
        frame.AddFace({10 * i, 10, 10 * i + 8, 18}, i, i, i);
    }
    // The counts are overwritten after the ten entries were filled in, so the entries are valid
    // and only the counts lie. The three readers get different bad values: far above, just above,
    // and below the range.
    frame.portrait.count                   = 25;
    frame.rolls.count                      = 11;
    frame.angles.count                     = -1;
    std::unique_ptr<ChiMetadata> pMetadata = FaceMetadata(frame);
    fDResultForPortraitInfoN     faces     = {};
    faceRollsInfoResult          rolls     = {};
    eulerAnglesInfoResult        angles    = {};
    // Starts at a value other than 0, so the later check for 0 proves that the reader wrote the
    // count.
    angles.count                           = 7;

    EXPECT_EQ(Holder()->GetFacePortraitInfo(pMetadata.get(), faces, 12, 400, 300), 0);
    EXPECT_EQ(Holder()->GetFaceRoll(pMetadata.get(), rolls), 0);
    EXPECT_EQ(Holder()->GetPortraitEulerAnglesInfo(pMetadata.get(), angles), 0);

    EXPECT_EQ(PortraitFaceCount(faces), 10u);
    // The last face goes in as (90, 10, 98, 18). Its side of 8 gives a margin of 2, hence (88, 8,
    // 100, 20), which shows that the tenth entry is processed like the others.
    EXPECT_EQ(FaceOf(faces, 9), (Rect{88, 8, 100, 20}));
    EXPECT_EQ(rolls.count, 10u);
    EXPECT_EQ(rolls.roll[9], 9);
    // A negative count becomes 0, not 10. Treated as unsigned it would look huge and be cut to ten
    // entries instead.
    EXPECT_EQ(angles.count, 0u);
    EXPECT_EQ(host::LogsContaining("orvekFacePortrait face count 25 outside 0 ... 10, 10 used").size(), 1u);
    EXPECT_EQ(host::LogsContaining("orvekFaceRolls face count 11 outside 0 ... 10, 10 used").size(), 1u);
    EXPECT_EQ(host::LogsContaining("orvekFaceEulerAngles face count -1 outside 0 ... 10, 0 used").size(), 1u);
}

// ---- Mapping into sensor coordinates ----

struct MappingCase
{
    // Input and expected output of one GetFinalFacePos call. The result is 0 on success and 1 when
    // the analysis image has no width or no height.
    const char*              what;
    pp_output_capture_info_t crop;
    INT                      tinyWidth;
    INT                      tinyHeight;
    UINT32                   count;
    Rect                     face;
    INT                      result;
    Rect                     mapped;
};

void PrintTo(const MappingCase& mappingCase, std::ostream* pStream)
{
    *pStream << mappingCase.what;
}

class FaceMappingTest : public PerFrameTest, public ::testing::WithParamInterface<MappingCase>
{
};

// The function rewrites the faces in place, so the same record serves as input and output. It is
// filled by hand here, which keeps the widening step out of the expected numbers.
TEST_P(FaceMappingTest, ScalesByCropOverAnalysisImageAndShiftsByTheCropOrigin)
{
    const MappingCase&       param = GetParam();
    fDResultForPortraitInfoN faces = {};
    SetPortraitFaceCount(faces, param.count);
    SetPortraitFace(faces, 0, FaceRectInfo{param.face.left, param.face.top, param.face.right, param.face.bottom});
    pp_output_capture_info_t crop = param.crop;

    EXPECT_EQ(Holder()->GetFinalFacePos(faces, crop, param.tinyWidth, param.tinyHeight), param.result);

    EXPECT_EQ(FaceOf(faces, 0), param.mapped);
}

// Each corner becomes corner * crop size / analysis size + crop origin. With 4000 / 400 = 10, left
// 10 becomes 10 * 10 + 8 = 108 and top 20 becomes 20 * 10 + 6 = 206. With 1000 / 300 the corner 20
// gives 66.67, cut to 66; cutting the scale to 3 first would give 60. A zero width or height
// returns 1 and leaves the face alone. With count 0 the call succeeds and the rectangle lying in
// slot 0 is not touched.
INSTANTIATE_TEST_SUITE_P(
    Mapping, FaceMappingTest,
    ::testing::Values(
        MappingCase{
            "crop 4000x3000 at 8 6", {8, 6, 4000, 3000}, 400, 300, 1, {10, 20, 50, 60}, 0, {108, 206, 508, 606}},
        MappingCase{
            "fractional scale truncates", {0, 0, 1000, 1000}, 300, 300, 1, {10, 10, 20, 20}, 0, {33, 33, 66, 66}},
        MappingCase{"no analysis width", {8, 6, 4000, 3000}, 0, 300, 1, {10, 20, 50, 60}, 1, {10, 20, 50, 60}},
        MappingCase{"no analysis height", {8, 6, 4000, 3000}, 400, 0, 1, {10, 20, 50, 60}, 1, {10, 20, 50, 60}},
        MappingCase{"no face", {8, 6, 4000, 3000}, 400, 300, 0, {10, 20, 50, 60}, 0, {10, 20, 50, 60}}),
    [](const ::testing::TestParamInfo<MappingCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

// ---- One frame's face lists ----

class DealFaceInfoTest : public PerFrameTest
{
protected:
    // The consumer list has three frames and the parameter four slots. An offset counts from the
    // end of the list, so the slot is 3 + offset: -1 is slot 2, -2 is slot 1.
    void SetUp() override
    {
        PerFrameTest::SetUp();
        m_consumerList = {10, 11, 12};
        m_parameter    = FrameSelectFrameParameter(4);
        for (size_t slot = 0; slot < 4; slot++)
        {
            // No test expects -7 as a result, so finding it later proves that the slot was not
            // written. The same holds for the 5 below, since the switch is only ever set to 0 or 1
            // here.
            m_parameter.orientation[slot]  = -7;
            m_parameter.bayerPattern[slot] = -7;
        }
        Holder()->m_useEyeOpenSelect = 5;
    }

    // Passes the lists of m_parameter the way a caller with a whole selection would, so a test
    // only chooses the offset and the metadata and then inspects the slots.
    INT Deal(INT offset, ChiMetadata* pMetadata)
    {
        return Holder()->DealFaceInfo(offset, 12, pMetadata, m_consumerList, m_parameter.faceInfo,
                                      m_parameter.faceRolls, m_parameter.eulerAngles, m_parameter.orientation,
                                      m_parameter.bayerPattern);
    }

    std::vector<UINT32>       m_consumerList;
    FrameSelectFrameParameter m_parameter;
};

// Runs the whole chain for one frame: read and widen the faces, map them through the crop, then
// copy rolls, angles, orientation, eye-open switch and Bayer pattern into the same slot.
TEST_F(DealFaceInfoTest, FillsTheFramesSlotOfEveryFaceList)
{
    FaceFrame frame;
    frame.AddFace({10, 20, 50, 60}, 15, -3, 4);
    frame.AddFace({100, 100, 140, 120}, -20, 1, 2);
    // With colour filter 2 this bit makes the expected pattern 7. Without it the pattern would be
    // 0, which is harder to tell from a value that was merely zeroed.
    frame.sensorMode.info.capabilities     = SensorModeColorFilterArrayTypeBit;
    std::unique_ptr<ChiMetadata> pMetadata = FaceMetadata(frame);

    EXPECT_EQ(Deal(-1, pMetadata.get()), 0);

    const fDResultForPortraitInfoN& faces = m_parameter.faceInfo[2];
    ASSERT_EQ(PortraitFaceCount(faces), 2u);
    // Widened to (0, 10, 60, 70) and (90, 95, 150, 125), then x 10 and shifted by (8, 6).
    EXPECT_EQ(FaceOf(faces, 0), (Rect{8, 106, 608, 706}));
    EXPECT_EQ(FaceOf(faces, 1), (Rect{908, 956, 1508, 1256}));
    EXPECT_EQ(m_parameter.faceRolls[2].count, 2u);
    EXPECT_EQ(m_parameter.faceRolls[2].roll[1], -20);
    EXPECT_EQ(m_parameter.eulerAngles[2].count, 2u);
    // The first face was added with roll 15, pitch -3, yaw 4. Three different values make a mix-up
    // of the angle fields visible.
    EXPECT_EQ(m_parameter.eulerAngles[2].angles[0].pitch, -3);
    EXPECT_EQ(m_parameter.eulerAngles[2].angles[0].yaw, 4);
    EXPECT_EQ(m_parameter.eulerAngles[2].angles[0].roll, 15);
    EXPECT_EQ(m_parameter.orientation[2], 90);
    EXPECT_EQ(m_parameter.bayerPattern[2], 7);
    EXPECT_EQ(Holder()->m_useEyeOpenSelect, 1u);
    EXPECT_EQ(PortraitFaceCount(m_parameter.faceInfo[1]), 0u) << "other slots stay untouched";
    EXPECT_EQ(m_parameter.orientation[1], -7);
}

struct FaceFailureCase
{
    const char* what;
    // Tags present in the metadata; each failing case but the last leaves out one that the face
    // rectangle depends on.
    UINT32      tags;
    INT32       tinyWidth;
    const char* levelTag; ///< null: no line expected
    const char* message;
};

void PrintTo(const FaceFailureCase& failureCase, std::ostream* pStream)
{
    *pStream << failureCase.what;
}

class DealFaceFailureTest : public DealFaceInfoTest, public ::testing::WithParamInterface<FaceFailureCase>
{
};

// When the face rectangles cannot be computed, DealFaceInfo returns 1 and stops before the later
// lists. The metadata does carry a roll, an orientation and a scene mode, so unchanged values mean
// they were not copied.
TEST_P(DealFaceFailureTest, FrameGetsNoFaceAndTheOtherListsStayAsTheyWere)
{
    const FaceFailureCase& param = GetParam();
    FaceFrame              frame;
    frame.tiny.width = param.tinyWidth;
    frame.AddFace({10, 20, 50, 60}, 15, -3, 4);
    std::unique_ptr<ChiMetadata> pMetadata = FaceMetadata(frame, param.tags);
    // A leftover count of 4 from an earlier use. The failing call has to reset it to 0, or later
    // code would take four stale faces for real ones.
    SetPortraitFaceCount(m_parameter.faceInfo[2], 4);
    host::ClearLogs();

    EXPECT_EQ(Deal(-1, pMetadata.get()), 1);

    EXPECT_EQ(PortraitFaceCount(m_parameter.faceInfo[2]), 0u);
    EXPECT_EQ(m_parameter.faceRolls[2].count, 0u);
    EXPECT_EQ(m_parameter.orientation[2], -7);
    EXPECT_EQ(m_parameter.bayerPattern[2], -7);
    EXPECT_EQ(Holder()->m_useEyeOpenSelect, 5u);
    // Cases with a null levelTag skip the log check altogether; they do not assert that nothing
    // was logged.
    if (param.levelTag != nullptr)
    {
        std::vector<host::LogLine> lines = host::LogsContaining(param.message);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].levelTag, param.levelTag);
    }
}

// The last case differs from the first: the size tag is present but holds width 0, so reading it
// succeeds and the zero itself has to be caught before it is used as a divisor.
INSTANTIATE_TEST_SUITE_P(
    FaceFailures, DealFaceFailureTest,
    ::testing::Values(
        FaceFailureCase{"no analysis image size", AllFaceTags & ~TagTiny, 400, nullptr, nullptr},
        FaceFailureCase{"no face tag", AllFaceTags & ~TagPortrait, 400, "[ WARN]", "get orvekFacePortrait tag failed"},
        FaceFailureCase{"no crop", AllFaceTags & ~TagCrop, 400, "[ERROR]", "GetCropRegionInfo() get cropinfo fail"},
        FaceFailureCase{"analysis width 0", AllFaceTags, 0, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<FaceFailureCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

// The slot must be checked before anything is written, because the lists have no entry to report
// the failure in.
TEST_F(DealFaceInfoTest, SlotOutsideTheListsChangesNothing)
{
    FaceFrame                    frame;
    std::unique_ptr<ChiMetadata> pMetadata = FaceMetadata(frame);
    frame.AddFace({10, 20, 50, 60}, 15, -3, 4);

    EXPECT_EQ(Deal(-4, pMetadata.get()), 1); // slot -1
    EXPECT_EQ(Deal(1, pMetadata.get()), 1);  // slot 4 of 4
    // Offsets whose slot does not fit 32 bits (undefined overflow before) name no slot either.
    EXPECT_EQ(Deal(std::numeric_limits<INT>::max(), pMetadata.get()), 1);
    // The smallest offset that overflows with three frames in the list: 2147483645 + 3 is one more
    // than the largest INT.
    EXPECT_EQ(Deal(std::numeric_limits<INT>::max() - 2, pMetadata.get()), 1);
    EXPECT_EQ(Deal(std::numeric_limits<INT>::min(), pMetadata.get()), 1);

    for (size_t slot = 0; slot < 4; slot++)
    {
        EXPECT_EQ(m_parameter.orientation[slot], -7) << slot;
        EXPECT_EQ(PortraitFaceCount(m_parameter.faceInfo[slot]), 0u) << slot;
    }
    EXPECT_EQ(Holder()->m_useEyeOpenSelect, 5u);
}

// When present is false the tag is left out and sceneMode has no effect on the result.
struct SceneCase
{
    const char* what;
    bool        present;
    INT32       sceneMode;
    UINT32      eyeOpen;
};

void PrintTo(const SceneCase& sceneCase, std::ostream* pStream)
{
    *pStream << sceneCase.what;
}

class EyeOpenSwitchTest : public DealFaceInfoTest, public ::testing::WithParamInterface<SceneCase>
{
};

// The frame has no faces, yet the call returns 0: an empty face list is not a failure, and neither
// is a missing scene tag.
TEST_P(EyeOpenSwitchTest, SceneModeDecidesEyeOpenScoring)
{
    FaceFrame frame;
    frame.sceneMode = GetParam().sceneMode;
    std::unique_ptr<ChiMetadata> pMetadata =
        FaceMetadata(frame, GetParam().present ? AllFaceTags : (AllFaceTags & ~TagSceneMode));

    EXPECT_EQ(Deal(-2, pMetadata.get()), 0);

    EXPECT_EQ(Holder()->m_useEyeOpenSelect, GetParam().eyeOpen);
}

// Scenes 0 and 23 switch eye-open scoring on, and 5 and 24 switch it off. Without the tag it is
// on. That case carries scene 5, which would give 0 if the value were read after all.
INSTANTIATE_TEST_SUITE_P(SceneModes, EyeOpenSwitchTest,
                         ::testing::Values(SceneCase{"portrait scene 23", true, 23, 1},
                                           SceneCase{"scene 0", true, 0, 1}, SceneCase{"no scene tag", false, 5, 1},
                                           SceneCase{"scene 5", true, 5, 0}, SceneCase{"scene 24", true, 24, 0}),
                         [](const ::testing::TestParamInfo<SceneCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

// ---- Bayer pattern ----

struct BayerCase
{
    const char* what;
    INT32       colorFilter;
    bool        arrayTypeBit;
    INT         result;
    INT         bayerPattern;
};

void PrintTo(const BayerCase& bayerCase, std::ostream* pStream)
{
    *pStream << bayerCase.what;
}

class BayerPatternTest : public PerFrameTest, public ::testing::WithParamInterface<BayerCase>
{
};

// A known filter returns 0 and writes the pattern. An unknown one returns 1 and leaves the
// caller's variable at -1.
TEST_P(BayerPatternTest, ColourFilterAndArrayTypeGiveThePattern)
{
    const BayerCase& param = GetParam();
    FaceFrame        frame;
    frame.colorFilter                      = param.colorFilter;
    // Both branches set other capability bits too, so the pattern has to depend on the array-type
    // bit alone. A test for "any capability set" would fail the cases without it.
    frame.sensorMode.info.capabilities     = param.arrayTypeBit ? (SensorModeColorFilterArrayTypeBit | 0x3) : 0xFEFF;
    std::unique_ptr<ChiMetadata> pMetadata = FaceMetadata(frame);
    INT                          pattern   = -1;

    EXPECT_EQ(Holder()->GetBayerPattern(pMetadata.get(), pattern), param.result);

    EXPECT_EQ(pattern, param.bayerPattern);
}

// Without the array-type bit, filters 0, 1, 2, 3 give 2, 3, 0, 1. With it they give 5, 6, 7, 8, in
// filter order, so the second row is not the first plus a constant. Filters 5 and -1 cover both
// sides of the known range, one for each state of the bit.
INSTANTIATE_TEST_SUITE_P(
    Bayer, BayerPatternTest,
    ::testing::Values(BayerCase{"filter 0", 0, false, 0, 2}, BayerCase{"filter 1", 1, false, 0, 3},
                      BayerCase{"filter 2", 2, false, 0, 0}, BayerCase{"filter 3", 3, false, 0, 1},
                      BayerCase{"filter 0 array type", 0, true, 0, 5}, BayerCase{"filter 1 array type", 1, true, 0, 6},
                      BayerCase{"filter 2 array type", 2, true, 0, 7}, BayerCase{"filter 3 array type", 3, true, 0, 8},
                      BayerCase{"filter 5 unknown", 5, false, 1, -1}, BayerCase{"filter -1 unknown", -1, true, 1, -1}),
    [](const ::testing::TestParamInfo<BayerCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(PerFrameTest, UnknownColourFilterAndMissingTagsAreReported)
{
    FaceFrame frame;
    frame.colorFilter                      = 5;
    std::unique_ptr<ChiMetadata> pUnknown  = FaceMetadata(frame);
    // This one keeps colour filter 5 as well, but the missing sensor mode must be what gets
    // reported.
    std::unique_ptr<ChiMetadata> pNoMode   = FaceMetadata(frame, AllFaceTags & ~TagSensorMode);
    std::unique_ptr<ChiMetadata> pNoFilter = FaceMetadata(frame, AllFaceTags & ~TagColorFilter);
    INT                          pattern   = -1;
    host::ClearLogs();

    EXPECT_EQ(Holder()->GetBayerPattern(pUnknown.get(), pattern), 1);
    EXPECT_EQ(Holder()->GetBayerPattern(pNoMode.get(), pattern), 1);
    EXPECT_EQ(Holder()->GetBayerPattern(pNoFilter.get(), pattern), 1);
    EXPECT_EQ(Holder()->GetBayerPattern(nullptr, pattern), 1);

    // Four failing calls and four different texts, each logged exactly once, so every cause can be
    // told apart in a log. The double space before "failed" in the sensor mode text is part of the
    // match.
    for (const char* pText : {"unknow bayer pattern!", "GetBayerPattern() get SensorModeInfoTag  failed",
                              "GetBayerPattern() get bayerPattern tag failed", "get Metadata failed"})
    {
        std::vector<host::LogLine> lines = host::LogsContaining(pText);
        ASSERT_EQ(lines.size(), 1u) << pText;
        EXPECT_EQ(lines[0].levelTag, "[ERROR]") << pText;
    }
    // Two of the metadata objects hold filter 5, yet the value is logged once: the call without a
    // sensor mode does not get as far as logging it.
    EXPECT_EQ(host::LogsContaining("zsl colorFilter is 5!").size(), 1u);
    // The same variable went through all four calls, so none of them wrote to it.
    EXPECT_EQ(pattern, -1);
}

// ---- Single-value readers ----

enum class ValueReader
{
    Orientation,
    SceneMode,
};

struct ValueCase
{
    const char* what;
    ValueReader reader;
    // Null and "without the tag" are kept apart because the readers report them at different
    // levels.
    int         metadata; ///< 0 null, 1 without the tag, 2 with it
    INT         result;
    INT         value;
    const char* levelTag;
    const char* message;
};

void PrintTo(const ValueCase& valueCase, std::ostream* pStream)
{
    *pStream << valueCase.what;
}

class ValueReaderTest : public PerFrameTest, public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P(ValueReaderTest, ReadsTheValueOrReportsWhyNot)
{
    const ValueCase& param = GetParam();
    FaceFrame        frame;
    frame.orientation = 270;
    frame.sceneMode   = 23;
    // For value 1 the object exists but holds none of the tags. It is also built for value 0,
    // where the null pointer chosen below is passed instead.
    std::unique_ptr<ChiMetadata> pMetadata =
        FaceMetadata(frame, param.metadata == 2 ? static_cast<UINT32>(AllFaceTags) : 0u);
    ChiMetadata* pPassed = (param.metadata == 0) ? nullptr : pMetadata.get();
    INT          value   = -1;
    // Called before the logs are cleared, so that anything logged on first use of the holder does
    // not count towards the single line expected below.
    Holder();
    host::ClearLogs();

    INT result = (param.reader == ValueReader::Orientation) ? Holder()->GetOrientationValue(pPassed, value)
                                                            : Holder()->GetCameraSceneMode(pPassed, value);

    EXPECT_EQ(result, param.result);
    EXPECT_EQ(value, param.value);
    std::vector<host::LogLine> lines = host::CapturedLogs();
    // Looks at the whole log, not at matching lines only, so an additional message from the reader
    // fails the test.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].levelTag, param.levelTag);
    EXPECT_EQ(lines[0].message, param.message);
}

// A value found is logged as INFO, a missing tag as ERROR, missing metadata as WARN. The messages
// are compared in full because the WARN text is contained in the ERROR text, and a substring
// search could not tell them apart. On both failures the value stays at -1.
INSTANTIATE_TEST_SUITE_P(Values, ValueReaderTest,
                         ::testing::Values(ValueCase{"orientation", ValueReader::Orientation, 2, 0, 270, "[ INFO]",
                                                     "orientationValue is 270!"},
                                           ValueCase{"orientation missing", ValueReader::Orientation, 1, 1, -1,
                                                     "[ERROR]", "GetOrientationValue() get orientation tag failed"},
                                           ValueCase{"orientation without metadata", ValueReader::Orientation, 0, 1, -1,
                                                     "[ WARN]", "get orientation tag failed"},
                                           ValueCase{"scene mode", ValueReader::SceneMode, 2, 0, 23, "[ INFO]",
                                                     "sceneModeValue is 23!"},
                                           ValueCase{"scene mode missing", ValueReader::SceneMode, 1, 1, -1, "[ERROR]",
                                                     "GetCameraSceneMode() get cameraSceneMode tag failed"},
                                           ValueCase{"scene mode without metadata", ValueReader::SceneMode, 0, 1, -1,
                                                     "[ WARN]", "get cameraSceneMode tag failed"}),
                         [](const ::testing::TestParamInfo<ValueCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

// Each reader fails twice, once for the missing tag and once for null metadata, but its text must
// appear only once. The null case therefore must not be reported with the missing-tag message.
TEST_F(PerFrameTest, MissingAngleTagsAreReported)
{
    std::unique_ptr<ChiMetadata> pMetadata = host::NewMetadata();
    faceRollsInfoResult          rolls     = {};
    eulerAnglesInfoResult        angles    = {};

    EXPECT_EQ(Holder()->GetFaceRoll(pMetadata.get(), rolls), 1);
    EXPECT_EQ(Holder()->GetPortraitEulerAnglesInfo(pMetadata.get(), angles), 1);
    EXPECT_EQ(Holder()->GetFaceRoll(nullptr, rolls), 1);
    EXPECT_EQ(Holder()->GetPortraitEulerAnglesInfo(nullptr, angles), 1);

    EXPECT_EQ(host::LogsContaining("GetFaceRoll() get faceRoll fail").size(), 1u);
    EXPECT_EQ(host::LogsContaining("GetPortraitEulerAnglesInfo() get faceEulerAngles fail").size(), 1u);
}
} // namespace
