// Tests of the host metadata container, its vendor-tag registry and the CHI vendor-tag helpers.
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chi/chimetadata.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatformfixture.h"

namespace test
{
namespace
{

using HostMetadataTest = HostPlatformTest;

/// A built-in tag and the type the host registers for it.
struct BuiltInTagType
{
    const CHAR* section;
    const CHAR* name;
    UINT32      elementSize;
    UINT32      count;
    UINT32      androidId; ///< 0 for vendor tags
};

// Two tests walk this table. For tags of element size 1 the count is a byte count, such as 48 for
// AppliedCrop. A row whose last column is 0 has no fixed id to compare with, so only the lower
// bound of its id is checked.
const BuiltInTagType kBuiltInTags[] = {
    {"android.control", "afState", 1, 1, ChiTagControlAfState},
    {"android.jpeg", "orientation", 4, 1, ChiTagJpegOrientation},
    {"android.lens", "facing", 1, 1, ChiTagLensFacing},
    {"android.sensor", "exposureTime", 8, 1, ChiTagSensorExposureTime},
    {"android.sensor", "frameDuration", 8, 1, ChiTagSensorFrameDuration},
    {"android.sensor", "timestamp", 8, 1, ChiTagSensorTimestamp},
    {"android.sensor", "rollingShutterSkew", 8, 1, ChiTagSensorRollingShutterSkew},
    {host::QtimerSection, "timestamp", 8, 1, 0},
    {host::FocusValueSection, "FocusValue", 4, 1, 0},
    {host::IfeCropInfoSection, "AppliedCrop", 1, 48, 0},
    {host::HdrFeatureModeSection, "HDRFeatureMode", 4, 1, 0},
    {host::CaptureSection, "AEState", 8, 1, 0},
    {host::CaptureSection, "FrameType", 4, 1, 0},
    {host::CaptureSection, "AEStateForZSL", 8, 1, 0},
    {host::CaptureSection, "tinysize", 4, 2, 0},
    {host::CaptureSection, "orvekFacePortrait", 4, 41, 0},
    {host::CaptureSection, "orvekFaceRolls", 4, 11, 0},
    {host::CaptureSection, "orvekFaceEulerAngles", 4, 31, 0},
    {host::CaptureSection, "cameraSceneMode", 4, 1, 0},
    {host::CaptureSection, "SensorColorFilterArr", 4, 1, 0},
    {host::CaptureSection, "ZSLSelectedInfo", 1, 184, 0},
    {host::CaptureSection, "timeIndex", 8, 1, 0},
    {host::CaptureSection, "previewCameraIndex", 1, 1, 0},
    {host::SensorMetaDataSection, "sensor_mode_info", 1, 80, 0},
};

// Looks up each row by its names, then asks the registry about the id it got, so names, id and
// type must agree with one another.
TEST_F(HostMetadataTest, BuiltInTagsHaveDistinctIdsAndTheirTypes)
{
    // Collects the ids of all rows, built-in and vendor alike, so that a clash between the two
    // kinds also shows: insert reports false for an id already there.
    std::set<UINT32> ids;
    for (const BuiltInTagType& c : kBuiltInTags)
    {
        SCOPED_TRACE(std::string(c.section) + "/" + c.name);
        UINT32 id = host::FindVendorTag(c.section, c.name);
        if (c.androidId != 0)
        {
            EXPECT_EQ(id, c.androidId);
        }
        else
        {
            EXPECT_GE(id, host::FirstVendorTagId);
        }
        EXPECT_EQ(host::TagElementSize(id), c.elementSize);
        EXPECT_EQ(host::TagCount(id), c.count);
        // The value size is the product of both, for example 4 x 41 = 164 bytes for
        // orvekFacePortrait.
        EXPECT_EQ(host::TagValueBytes(id), c.elementSize * c.count);
        EXPECT_TRUE(ids.insert(id).second) << "id 0x" << std::hex << id << " given twice";
    }
    // A known section with an unknown name, then a known name in an unknown section: both parts
    // must match, and 0 means not found.
    EXPECT_EQ(host::FindVendorTag(host::CaptureSection, "noSuchTag"), 0u);
    EXPECT_EQ(host::FindVendorTag("no.such.section", "timestamp"), 0u);
    // An id nobody registered has count 0 and size 0. Count 0 alone does not tell it from a
    // registered tag of any count.
    EXPECT_EQ(host::TagCount(0x12345678), 0u);
    EXPECT_EQ(host::TagValueBytes(0x12345678), 0u);
}

/// The ways a test writes a tag's value: by id or by names with an element count, or as raw bytes.
enum class WritePath
{
    // The first two take a count of whole elements, so only the raw path can offer a size that is
    // off by a single byte.
    ById,
    ByName,
    Bytes,
};

const CHAR* NameOf(WritePath path)
{
    return path == WritePath::ById ? "by id" : path == WritePath::ByName ? "by name" : "raw bytes";
}

/// A size to write, relative to the tag's own: `elements` more elements (a count of 0 when `empty`),
/// and for raw writes `bytes` more bytes.
struct WriteSize
{
    const CHAR* what;
    INT32       elements;
    INT32       bytes;
    bool        empty;
};

// Exactly one row, the first, offers the tag's own size; the others must be refused for tags of a
// fixed count.
const WriteSize kWriteSizes[] = {
    {"its own size", 0, 0, false},     {"short by an element", -1, 0, false}, {"long by an element", 1, 0, false},
    {"short by a byte", 0, -1, false}, {"long by a byte", 0, 1, false},       {"count 0", 0, 0, true},
};

/// One write of `tag` at `size` by `path`; `pWritten` receives the bytes it offers.
CDKResult WriteTag(ChiMetadata& meta, const BuiltInTagType& tag, WritePath path, const WriteSize& size,
                   const UINT8* pData, UINT32* pWritten)
{
    // The sum is signed because the offset may be -1. For orvekFaceRolls, 11 elements of 4 bytes,
    // "short by an element" gives 10 elements and 40 bytes, and "long by a byte" gives 11 elements
    // and 45 bytes. An empty write skips the arithmetic and offers 0 of both.
    UINT32 elements = size.empty ? 0 : static_cast<UINT32>(static_cast<INT32>(tag.count) + size.elements);
    *pWritten       = size.empty ? 0 : static_cast<UINT32>(static_cast<INT32>(elements * tag.elementSize) + size.bytes);
    UINT32 id       = host::FindVendorTag(tag.section, tag.name);
    switch (path)
    {
    // The byte offset has no effect on this path or the next, while the size reported through
    // pWritten would include it, so callers must keep it at 0 here.
    case WritePath::ById:
        return meta.SetTag(id, pData, elements, 0);
    case WritePath::ByName:
        return meta.SetTag(tag.section, tag.name, pData, elements, 0);
    // Stands for the raw path and also gives the function a return on every route.
    default:
        return host::SetTagBytes(meta, id, pData, *pWritten);
    }
}

/// The violation a refused write of `written` bytes records.
std::string SizeViolation(const BuiltInTagType& tag, UINT32 written)
{
    // The text must equal the ledger entry character for character, since the size test compares
    // whole strings. It reports the bytes offered, not the elements, followed by the tag's count
    // and element size.
    CHAR text[256];
    snprintf(text, sizeof(text), "metadata write of %s/%s (tag 0x%08X) with %u bytes; the tag holds %u x %u bytes",
             tag.section, tag.name, host::FindVendorTag(tag.section, tag.name), written, tag.count, tag.elementSize);
    return text;
}

// Tries each tag with each write path and size, once over an existing value and once into an empty
// object. The ledger is not reset between writes, so the expected violations build up over all
// loops and are compared at the end.
TEST_F(HostMetadataTest, AWriteOfAnotherSizeIsRefusedKeepsTheOldValueAndIsAViolation)
{
    // Filled in the order of the writes, because the final comparison checks order as well as
    // content.
    std::vector<std::string> expected;
    for (const BuiltInTagType& tag : kBuiltInTags)
    {
        const UINT32       bytes = tag.elementSize * tag.count;
        UINT32             id    = host::FindVendorTag(tag.section, tag.name);
        // The old value is a constant fill and the new one counts up from 1, so the two differ
        // from the first byte on and a partial overwrite would show.
        std::vector<UINT8> oldValue(bytes, 0xA5);
        std::vector<UINT8> newValue(bytes + tag.elementSize + 1); // room for the longest write
        for (size_t index = 0; index < newValue.size(); ++index)
        {
            newValue[index] = static_cast<UINT8>(index + 1);
        }
        for (WritePath path : {WritePath::ById, WritePath::ByName, WritePath::Bytes})
        {
            for (const WriteSize& size : kWriteSizes)
            {
                // Counts move by elements only; one element short of a single one is count 0.
                if ((size.bytes != 0 && path != WritePath::Bytes) || (size.elements < 0 && tag.count == 1))
                {
                    // A byte offset would only repeat the plain count on the SetTag paths, and the
                    // count 0 row already covers a single element less one.
                    continue;
                }
                SCOPED_TRACE(std::string(tag.section) + "/" + tag.name + ", " + NameOf(path) + ", " + size.what);
                // A fresh object for each write keeps an earlier success or refusal from affecting
                // the next result.
                std::unique_ptr<ChiMetadata> pMeta = host::NewMetadata();
                ASSERT_EQ(host::SetTagBytes(*pMeta, id, oldValue.data(), bytes), CDKResultSuccess);
                // Kept to show that a refused write leaves the storage in place, not just an equal
                // value in new storage.
                const VOID* pOld    = pMeta->GetTag(id);
                UINT32      written = 0;
                CDKResult   result  = WriteTag(*pMeta, tag, path, size, newValue.data(), &written);

                const UINT8* pStored = static_cast<const UINT8*>(pMeta->GetTag(id));
                ASSERT_NE(pStored, nullptr);
                EXPECT_EQ(host::TagByteSize(*pMeta, id), bytes);
                // Decided by the bytes really offered and not by the row's label, so the
                // expectation follows what WriteTag computed.
                if (written == bytes)
                {
                    EXPECT_EQ(result, CDKResultSuccess);
                    EXPECT_EQ(std::vector<UINT8>(pStored, pStored + bytes),
                              std::vector<UINT8>(newValue.begin(), newValue.begin() + bytes));
                    continue;
                }
                EXPECT_EQ(result, CDKResultEInvalidArg);
                EXPECT_EQ(pStored, pOld);
                EXPECT_EQ(std::vector<UINT8>(pStored, pStored + bytes), oldValue);

                // Into an object without the tag: it stays without it.
                std::unique_ptr<ChiMetadata> pEmpty = host::NewMetadata();
                // This call sets `written` again, to the same number, since it depends on the tag
                // and size and not on the object.
                EXPECT_EQ(WriteTag(*pEmpty, tag, path, size, newValue.data(), &written), CDKResultEInvalidArg);
                EXPECT_TRUE(host::TagIdsOf(*pEmpty).empty());
                // Two identical entries: one for the write over the old value, one for the write
                // into the empty object.
                expected.insert(expected.end(), 2, SizeViolation(tag, written));
            }
        }
    }
    // This compares the full texts, while the next call only looks for fragments. That call is
    // still needed, because its reset empties the ledger, which TearDown requires to be clean.
    EXPECT_EQ(Violations(), expected);
    ExpectViolationsAndReset(expected);
}

// Registering is repeatable for an identical type and refused for a differing one, so an id can
// never change its meaning before a reset.
TEST_F(HostMetadataTest, RegisteredTagsKeepTheirIdUntilReset)
{
    UINT32 builtIn = host::FindVendorTag(host::CaptureSection, "AEState");
    // Leaving out the count registers a tag of any count, which TagCount reports as 0.
    UINT32 id      = host::RegisterVendorTag("com.example.test", "Record", 12);
    ASSERT_NE(id, 0u);
    EXPECT_NE(id, builtIn);
    // The same names with the same type give the existing id back instead of a new one.
    EXPECT_EQ(host::RegisterVendorTag("com.example.test", "Record", 12), id);
    EXPECT_EQ(host::FindVendorTag("com.example.test", "Record"), id);
    EXPECT_EQ(host::TagElementSize(id), 12u);
    EXPECT_EQ(host::TagCount(id), 0u);
    // Built-in tags follow the same rule: the matching type, 8 bytes x 1, returns the id they
    // already have.
    EXPECT_EQ(host::RegisterVendorTag(host::CaptureSection, "AEState", 8, 1), builtIn);
    UINT32 fixed = host::RegisterVendorTag("com.example.test", "Pair", 4, 2);
    ASSERT_NE(fixed, 0u);
    EXPECT_EQ(host::RegisterVendorTag("com.example.test", "Pair", 4, 2), fixed);
    EXPECT_EQ(host::TagCount(fixed), 2u);
    EXPECT_EQ(host::TagValueBytes(fixed), 8u);

    // Refused: another element size or count for known names, no size, no name, a value over 64 MiB.
    EXPECT_EQ(host::RegisterVendorTag("com.example.test", "Record", 4), 0u);
    EXPECT_EQ(host::RegisterVendorTag("com.example.test", "Record", 12, 1), 0u);
    // The omitted count means any count, which differs from the registered 2 although the element
    // size is the same.
    EXPECT_EQ(host::RegisterVendorTag("com.example.test", "Pair", 4), 0u);
    EXPECT_EQ(host::RegisterVendorTag(host::CaptureSection, "AEState", 8), 0u);
    EXPECT_EQ(host::RegisterVendorTag("com.example.test", "Empty", 0), 0u);
    EXPECT_EQ(host::RegisterVendorTag("", "Record", 4), 0u);
    // 1024 x 65537 is 67,109,888 bytes, 1024 more than 64 MiB, so this is just one element over
    // the limit.
    EXPECT_EQ(host::RegisterVendorTag("com.example.test", "Huge", 1024, 64 * 1024 + 1), 0u);
    // A refused registration must not leave its names behind.
    EXPECT_EQ(host::FindVendorTag("com.example.test", "Huge"), 0u);

    // The reset drops the tags added here, while built-in tags come back with the same ids.
    host::ResetPlatform();
    EXPECT_EQ(host::FindVendorTag("com.example.test", "Record"), 0u);
    EXPECT_EQ(host::FindVendorTag(host::CaptureSection, "AEState"), builtIn);
}

// Checks that SetTag turns a count into bytes by the tag's element size and copies them at once.
// It covers tags of a fixed count, which need exactly that count, and tags of any count.
TEST_F(HostMetadataTest, SetTagCopiesCountElementsOfTheTagsSize)
{
    // Tags of any count take what each write gives, in elements of their size.
    UINT32 samples = host::RegisterVendorTag("com.example.test", "Samples", 4);
    UINT32 blob    = host::RegisterVendorTag("com.example.test", "Blob", 1);
    ASSERT_NE(samples, 0u);
    ASSERT_NE(blob, 0u);
    struct Case
    {
        const CHAR* section;
        const CHAR* name;
        // The count is in elements and `bytes` is what must end up stored, for example 3 x 4 = 12
        // for Samples.
        UINT32      count;
        UINT32      bytes;
    };
    const Case cases[] = {
        {"android.sensor", "timestamp", 1, 8},
        {host::FocusValueSection, "FocusValue", 1, 4},
        {host::IfeCropInfoSection, "AppliedCrop", 48, 48}, // a byte count
        {host::CaptureSection, "orvekFaceRolls", 11, 44},
        {"com.example.test", "Samples", 3, 12},
        {"com.example.test", "Blob", 5, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ChiMetadata> pMeta = host::NewMetadata();
        std::vector<UINT8>           source(c.bytes);
        for (UINT32 index = 0; index < c.bytes; ++index)
        {
            // A step of 7 gives distinct bytes for these lengths even where the values wrap past
            // 255, so shifted or repeated bytes would show.
            source[index] = static_cast<UINT8>(index * 7 + 1);
        }
        UINT32 id = host::FindVendorTag(c.section, c.name);
        ASSERT_EQ(pMeta->SetTag(id, source.data(), c.count, 0), CDKResultSuccess);
        // The expected bytes are saved before the source is cleared; if the container kept only
        // the source pointer, it would now read zeros.
        std::vector<UINT8> original = source;
        std::fill(source.begin(), source.end(), 0);
        EXPECT_EQ(host::TagByteSize(*pMeta, id), c.bytes);
        const UINT8* pStored = static_cast<const UINT8*>(pMeta->GetTag(id));
        ASSERT_NE(pStored, nullptr);
        EXPECT_NE(pStored, source.data());
        EXPECT_EQ(std::vector<UINT8>(pStored, pStored + c.bytes), original);
    }

    // Raw bytes of a tag of any count may be any non-empty size, and a count 0 is refused without a
    // violation.
    std::unique_ptr<ChiMetadata> pMeta  = host::NewMetadata();
    // Seven bytes are no multiple of the 4-byte element, which a raw write to a tag of any count
    // allows.
    const UINT8                  odd[7] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(host::SetTagBytes(*pMeta, samples, odd, sizeof(odd)), CDKResultSuccess);
    EXPECT_EQ(host::TagByteSize(*pMeta, samples), sizeof(odd));
    // The refusal leaves the earlier 7 bytes stored, as the next line checks.
    EXPECT_EQ(pMeta->SetTag(samples, odd, 0, 0), CDKResultEInvalidArg);
    EXPECT_EQ(host::TagByteSize(*pMeta, samples), sizeof(odd));
    EXPECT_TRUE(Violations().empty());
}

// Writes one tag by names and another by id, then reads each back both ways.
TEST_F(HostMetadataTest, TagsByNameAndByIdAreTheSameValue)
{
    std::unique_ptr<ChiMetadata> pMeta = host::NewMetadata();
    UINT32                       mode  = 3;
    ASSERT_EQ(pMeta->SetTag(host::HdrFeatureModeSection, "HDRFeatureMode", &mode, 1, 0), CDKResultSuccess);
    UINT32 id = host::FindVendorTag(host::HdrFeatureModeSection, "HDRFeatureMode");
    ASSERT_NE(pMeta->GetTag(id), nullptr);
    // Equal addresses, not just equal values: both lookups must reach the same stored copy.
    EXPECT_EQ(pMeta->GetTag(id), pMeta->GetTag(host::HdrFeatureModeSection, "HDRFeatureMode"));
    EXPECT_EQ(*static_cast<const UINT32*>(pMeta->GetTag(id)), 3u);

    INT64 skew = 5000;
    ASSERT_EQ(pMeta->SetTag(ChiTagSensorRollingShutterSkew, &skew, 1, 0), CDKResultSuccess);
    EXPECT_EQ(pMeta->GetTag("android.sensor", "rollingShutterSkew"), pMeta->GetTag(ChiTagSensorRollingShutterSkew));
    // The tag is registered but was not set in this object, so the result is null. A null section
    // on the next line gives null too.
    EXPECT_EQ(pMeta->GetTag(host::CaptureSection, "AEState"), nullptr);
    EXPECT_EQ(pMeta->GetTag(nullptr, "AEState"), nullptr);
    // The list does not follow the order of writing: the skew was set second but is expected
    // first.
    EXPECT_EQ(host::TagIdsOf(*pMeta), (std::vector<UINT32>{ChiTagSensorRollingShutterSkew, id}));
}

// Each row makes one bad call on a new, empty object. The result code tells the reasons apart: no
// such tag, a null pointer, or a size that does not fit.
TEST_F(HostMetadataTest, BadSetsAreRefusedAndStoreNothing)
{
    struct Case
    {
        const CHAR* name;
        // Lambdas without captures convert to this plain function pointer, so the object and the
        // data must come in as parameters.
        CDKResult (*set)(ChiMetadata& meta, const VOID* pData);
        CDKResult   result;
        // Rows that leave this out get null and must record nothing. Only the two writes of 0
        // bytes to a fixed-size tag set it.
        const CHAR* violation = nullptr; ///< what the violation names, when the set is one
    };
    const Case cases[] = {
        {"unknown tag id", [](ChiMetadata& m, const VOID* p) { return m.SetTag(0x12345678, p, 1, 0); },
         CDKResultENoSuch},
        {"null data by id", [](ChiMetadata& m, const VOID*) { return m.SetTag(ChiTagSensorTimestamp, nullptr, 1, 0); },
         CDKResultEInvalidPointer},
        {"zero count", [](ChiMetadata& m, const VOID* p) { return m.SetTag(ChiTagSensorTimestamp, p, 0, 0); },
         CDKResultEInvalidArg, "android.sensor/timestamp (tag 0x000E0010) with 0 bytes"},
        {"unknown names",
         [](ChiMetadata& m, const VOID* p) { return m.SetTag(host::CaptureSection, "noSuchTag", p, 1, 0); },
         CDKResultENoSuch},
        {"null data by name",
         [](ChiMetadata& m, const VOID*) { return m.SetTag(host::CaptureSection, "AEState", nullptr, 1, 0); },
         CDKResultEInvalidPointer},
        {"null section", [](ChiMetadata& m, const VOID* p) { return m.SetTag(nullptr, "AEState", p, 1, 0); },
         CDKResultEInvalidPointer},
        {"raw bytes of an unknown tag",
         [](ChiMetadata& m, const VOID* p) { return host::SetTagBytes(m, 0x12345678, p, 4); }, CDKResultENoSuch},
        {"raw bytes of size 0",
         [](ChiMetadata& m, const VOID* p) { return host::SetTagBytes(m, ChiTagSensorTimestamp, p, 0); },
         CDKResultEInvalidArg, "android.sensor/timestamp (tag 0x000E0010) with 0 bytes"},
    };
    // Eight bytes, enough for one element of the largest tag used in the table.
    const UINT64 value = 42;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ChiMetadata> pMeta = host::NewMetadata();
        EXPECT_EQ(c.set(*pMeta, &value), c.result);
        EXPECT_TRUE(host::TagIdsOf(*pMeta).empty());
        if (c.violation != nullptr)
        {
            // This also resets the platform, so the check after it holds for every row and the
            // next row starts with an empty ledger.
            ExpectViolationsAndReset({c.violation});
        }
        EXPECT_TRUE(Violations().empty());
    }
}

// Callers may hold the pointer from GetTag while other tags are written; the test fixes how long
// that holds.
TEST_F(HostMetadataTest, ValuePointerStaysValidUntilTheTagIsSetAgain)
{
    std::unique_ptr<ChiMetadata> pMeta = host::NewMetadata();
    INT64                        first = 111;
    ASSERT_EQ(pMeta->SetTag(ChiTagSensorTimestamp, &first, 1, 0), CDKResultSuccess);
    const INT64* pFirst = static_cast<const INT64*>(pMeta->GetTag(ChiTagSensorTimestamp));
    ASSERT_NE(pFirst, nullptr);

    // Other tags come and go around it.
    for (UINT32 round = 0; round < 50; ++round)
    {
        // The first round adds two tags and the other 49 replace their values, so both adding and
        // replacing neighbours are covered.
        UINT32 frameType = round;
        ASSERT_EQ(pMeta->SetTag(host::CaptureSection, "FrameType", &frameType, 1, 0), CDKResultSuccess);
        INT64 exposure = round;
        ASSERT_EQ(pMeta->SetTag(ChiTagSensorExposureTime, &exposure, 1, 0), CDKResultSuccess);
    }
    // The address is the same and the value can still be read through it after 100 writes to other
    // tags.
    EXPECT_EQ(pMeta->GetTag(ChiTagSensorTimestamp), pFirst);
    EXPECT_EQ(*pFirst, 111);

    INT64 second = 222;
    ASSERT_EQ(host::SetTagValue(*pMeta, ChiTagSensorTimestamp, second), CDKResultSuccess);
    // The pointer is fetched again, and pFirst is not read after this second write, because
    // setting the tag ends the time it is valid.
    const INT64* pSecond = static_cast<const INT64*>(pMeta->GetTag(ChiTagSensorTimestamp));
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(*pSecond, 222);
    EXPECT_EQ(host::TagByteSize(*pMeta, ChiTagSensorTimestamp), sizeof(second));
}

// First shows that the copy does not depend on its source, then that the release function runs
// once, when the last reference goes.
TEST_F(HostMetadataTest, CreateMakesADeepCopyAndRunsTheReleaseFunctionLast)
{
    std::unique_ptr<ChiMetadata> pSource                      = host::NewMetadata();
    INT64                        timestamp                    = 9000;
    // The bytes after the six given ones are zero, and the whole array is written, since the tag
    // takes only its full size.
    UINT8                        crop[host::AppliedCropBytes] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(pSource->SetTag(ChiTagSensorTimestamp, &timestamp, 1, 0), CDKResultSuccess);
    ASSERT_EQ(pSource->SetTag(host::IfeCropInfoSection, "AppliedCrop", crop, sizeof(crop), 0), CDKResultSuccess);

    // The release function captures these by reference, so they are declared before the copy:
    // locals are destroyed in reverse order, and they must outlive it even if the test ends early.
    UINT32                       releases      = 0;
    ChiMetadata*                 pReleased     = nullptr;
    INT64                        seenAtRelease = 0;
    std::shared_ptr<ChiMetadata> pCopy =
        ChiMetadata::Create(*pSource, false, 2, false,
                            [&](ChiMetadata* pMeta)
                            {
                                ++releases;
                                pReleased = pMeta;
                                // The object is still whole when the release function runs.
                                seenAtRelease = *static_cast<const INT64*>(pMeta->GetTag(ChiTagSensorTimestamp));
                            });
    ASSERT_NE(pCopy, nullptr);
    EXPECT_NE(pCopy.get(), pSource.get());
    // Different addresses show that the value has its own storage, and the next line that the copy
    // has the same set of tags.
    EXPECT_NE(pCopy->GetTag(ChiTagSensorTimestamp), pSource->GetTag(ChiTagSensorTimestamp));
    EXPECT_EQ(host::TagIdsOf(*pCopy), host::TagIdsOf(*pSource));

    // The source is first changed and then destroyed; the copy must still read 9000 after both.
    INT64 later = 1;
    ASSERT_EQ(pSource->SetTag(ChiTagSensorTimestamp, &later, 1, 0), CDKResultSuccess);
    pSource.reset();
    EXPECT_EQ(*static_cast<const INT64*>(pCopy->GetTag(ChiTagSensorTimestamp)), 9000);
    const UINT8* pCrop = static_cast<const UINT8*>(pCopy->GetTag(host::IfeCropInfoSection, "AppliedCrop"));
    ASSERT_NE(pCrop, nullptr);
    EXPECT_EQ(std::vector<UINT8>(pCrop, pCrop + sizeof(crop)), std::vector<UINT8>(crop, crop + sizeof(crop)));

    // With a second reference held, dropping the first must not release anything yet.
    std::shared_ptr<ChiMetadata> pOtherReference = pCopy;
    // The address is saved because pCopy is empty after its reset. It is only compared later,
    // never followed, as the object is gone by then.
    ChiMetadata*                 pExpected       = pCopy.get();
    pCopy.reset();
    EXPECT_EQ(releases, 0u);
    pOtherReference.reset();
    EXPECT_EQ(releases, 1u);
    EXPECT_EQ(pReleased, pExpected);
    EXPECT_EQ(seenAtRelease, 9000);

    std::unique_ptr<ChiMetadata> pEmpty = host::NewMetadata();
    // An empty release function is allowed, as is a source without tags; the copy is then
    // destroyed at the end of the test with nothing to call.
    std::shared_ptr<ChiMetadata> pPlain = ChiMetadata::Create(*pEmpty, true, 0, true, ChiMetadataReleaseFn());
    ASSERT_NE(pPlain, nullptr);
    EXPECT_TRUE(host::TagIdsOf(*pPlain).empty());
}

// Follows an index to its tag through both helpers, for an unset tag, a set tag, an unknown index
// and a null object, then maps new indexes.
TEST_F(HostMetadataTest, VendorTagIndexesNameTagsForTheChiHelpers)
{
    std::unique_ptr<ChiMetadata> pMeta  = host::NewMetadata();
    // Starts as a non-null pointer so that the null found below must have been written by the
    // helper.
    VOID*                        pValue = pMeta.get();
    EXPECT_EQ(ChxUtils::IsVendorTagPresent(pMeta.get(), host::SensorModeVendorTagIndex), 0);
    ChxUtils::GetVendorTagValue(pMeta.get(), host::SensorModeVendorTagIndex, &pValue);
    EXPECT_EQ(pValue, nullptr);

    // The tag holds exactly 80 bytes, so a buffer of another size would be refused here.
    BYTE sensorMode[host::SensorModeInfoBytes] = {1};
    ASSERT_EQ(host::SetTagBytes(*pMeta, host::FindVendorTag(host::SensorMetaDataSection, "sensor_mode_info"),
                                sensorMode, sizeof(sensorMode)),
              CDKResultSuccess);
    // Presence is tested as not 0 instead of 1, so any non-zero answer counts as present.
    EXPECT_NE(ChxUtils::IsVendorTagPresent(pMeta.get(), host::SensorModeVendorTagIndex), 0);
    ChxUtils::GetVendorTagValue(pMeta.get(), host::SensorModeVendorTagIndex, &pValue);
    EXPECT_EQ(pValue, pMeta->GetTag(host::SensorMetaDataSection, "sensor_mode_info"));

    // This index is a different constant from the one the ChxUtils calls take, yet both lead to
    // sensor_mode_info.
    EXPECT_EQ(CamX::VendorTagManager::GetVendorTag(host::SensorModeInfoVendorTagIndex),
              host::FindVendorTag(host::SensorMetaDataSection, "sensor_mode_info"));
    EXPECT_NE(CamX::VendorTagManager::GetVendorTag(host::SensorModeInfoVendorTagIndex), 0u);
    // An index that is not mapped gives tag id 0, and the helper on the next line reports it as
    // not present.
    EXPECT_EQ(CamX::VendorTagManager::GetVendorTag(999), 0u);
    EXPECT_EQ(ChxUtils::IsVendorTagPresent(pMeta.get(), 999), 0);
    EXPECT_EQ(ChxUtils::IsVendorTagPresent(nullptr, host::SensorModeVendorTagIndex), 0);
    // Set to non-null again, since the lookup with a null object must also clear the output.
    pValue = pMeta.get();
    ChxUtils::GetVendorTagValue(nullptr, host::SensorModeVendorTagIndex, &pValue);
    EXPECT_EQ(pValue, nullptr);

    host::MapVendorTagIndex(7, host::CaptureSection, "AEState");
    EXPECT_EQ(CamX::VendorTagManager::GetVendorTag(7), host::FindVendorTag(host::CaptureSection, "AEState"));
    // An index may be mapped before its tag exists. The names are looked up at each call, so the
    // index gives 0 now and the real id once the tag is registered.
    host::MapVendorTagIndex(8, "com.example.late", "Tag");
    EXPECT_EQ(CamX::VendorTagManager::GetVendorTag(8), 0u);
    UINT32 late = host::RegisterVendorTag("com.example.late", "Tag", 1);
    EXPECT_EQ(CamX::VendorTagManager::GetVendorTag(8), late);

    // The reset drops the mappings made here but leaves the built-in index working.
    host::ResetPlatform();
    EXPECT_EQ(CamX::VendorTagManager::GetVendorTag(7), 0u);
    EXPECT_NE(CamX::VendorTagManager::GetVendorTag(host::SensorModeInfoVendorTagIndex), 0u);
}

using HostMetadataConcurrencyTest = HostPlatformTest;

// Each thread writes its own object while all of them register and look up tags in the one
// registry, so only the registry is under contention.
TEST_F(HostMetadataConcurrencyTest, ObjectsOfDifferentThreadsShareTheRegistry)
{
    const UINT32             kThreads = 4;
    // Threads only count mismatches; the count is checked once after they have all finished.
    std::atomic<UINT32>      wrong{0};
    // Sized before any thread starts and never resized, so each thread can write its own element
    // without a lock.
    std::vector<UINT32>      sharedIds(kThreads, 0);
    std::vector<std::thread> threads;
    for (UINT32 index = 0; index < kThreads; ++index)
    {
        // The index is copied because the loop goes on changing it. The other captures are
        // references, which stay valid because the threads are joined in this scope.
        threads.emplace_back(
            [&, index]
            {
                std::unique_ptr<ChiMetadata> pMeta = host::NewMetadata();
                for (UINT32 round = 0; round < 200; ++round)
                {
                    // Every thread registers the same shared tag and one of its own.
                    UINT32 shared    = host::RegisterVendorTag("com.example.shared", "Tag", 4);
                    UINT32 own       = host::RegisterVendorTag("com.example.own", "Tag" + std::to_string(index), 4);
                    sharedIds[index] = shared;
                    // Rounds stay below 1000, so no two threads ever write the same value: round 5
                    // of thread 2 writes 2005. A value from another thread would therefore be
                    // noticed.
                    UINT32 value     = index * 1000 + round;
                    // The order matters: the ids and both writes are checked first, and the short
                    // circuit keeps the reads from following a null pointer when one of them
                    // failed.
                    if (shared == 0 || own == 0 || pMeta->SetTag(own, &value, 1, 0) != CDKResultSuccess ||
                        pMeta->SetTag("com.example.shared", "Tag", &value, 1, 0) != CDKResultSuccess ||
                        *static_cast<const UINT32*>(pMeta->GetTag(own)) != value ||
                        *static_cast<const UINT32*>(pMeta->GetTag(shared)) != value)
                    {
                        ++wrong;
                    }
                    // Copies are made while other threads may still be registering tags, and each
                    // copy must carry this round's value.
                    std::shared_ptr<ChiMetadata> pCopy = ChiMetadata::Create(*pMeta, false, index, false, nullptr);
                    if (*static_cast<const UINT32*>(pCopy->GetTag(own)) != value)
                    {
                        ++wrong;
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        // Joining also makes the threads' writes to sharedIds visible, so they can be read below
        // without further locking.
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0u);
    for (UINT32 id : sharedIds)
    {
        EXPECT_EQ(id, sharedIds[0]);
    }
    // Needed besides the comparison above, which would also pass if every registration had failed
    // and given 0.
    EXPECT_NE(sharedIds[0], 0u);
}

} // namespace
} // namespace test
