// The library's debug dumps in a simulator run: with the best-shot dump property the selection's RAW
// images and metadata texts land in the run's device tree (kept where asked), named and sized by the
// library's rules and holding the rendered pixels with the faces outlined; the reports list exactly
// those files and say where the tree is. Without the property nothing is dumped or listed.
#include <gtest/gtest.h>

#include <ostream>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "render/cameratruth.h"
#include "render/framerender.h"
#include "render/rawpacking.h"
#include "report/report.h"
#include "run/devicesetup.h"
#include "run/simulator.h"
#include "scenario/scenarioparse.h"

namespace
{
namespace fs = std::filesystem;
using zslsim::DumpFile;
using zslsim::RunResult;
using zslsim::Scenario;

const char     kScenarioFile[] = TBM_SCENARIO_DIR "/select-bestshot-dump.json";
const char     kDumpProperty[] = "vendor.debug.camera.zsldump.enable";
const char     kFaceProperty[] = "vendor.debug.camera.zslFaceDump.enable";
const char     kCameraDir[]    = "/data/vendor/camera";
// The multiplication runs before the division: 256 × 192 × 2 × 12 = 1179648, and a sixteenth of
// that is 73728 bytes. A row takes 256 × 3 / 2 = 384 bytes, and 192 such rows give the same 73728,
// so rows follow each other without padding, which the row arithmetic in
// ExpectStreamedWithOutlines depends on.
const uint32_t kWidth          = 256;
const uint32_t kHeight         = 192;
const uint32_t kFaceSeq        = 5;
const uint64_t kRaw12Bytes     = kWidth * kHeight * 2 * 12 / 16;
const uint64_t kRowBytes       = kWidth * 3 / 2;

/// The face of seq 5 as the holder outlines it: the scenario's rect [88, 40, 168, 120] on an analysis
/// image of the stream's size, grown by a quarter of its width and height on each side.
struct Rect
{
    int64_t left, top, right, bottom;
};
// The rect is 80 wide and 80 high, so each side moves out by 20: 88 - 20 = 68, 40 - 20 = 20, 168 +
// 20 = 188, 120 + 20 = 140. A change to the scenario's face or to the stream's size needs these
// numbers worked out again.
const Rect kOutlinedFace = {68, 20, 188, 140};

Scenario Loaded()
{
    // The check below is an EXPECT because ASSERT cannot be used in a function that returns a
    // value. After a failed load the test therefore goes on with whatever the scenario holds by
    // then.
    Scenario    scenario;
    std::string error;
    EXPECT_TRUE(zslsim::LoadScenarioFile(kScenarioFile, scenario, error)) << error;
    return scenario;
}

/// Every frame's pixels as the sensor streamed them, by seq, packed as the stream packs them.
std::map<uint32_t, std::vector<uint8_t>> StreamedBytes(const Scenario& scenario)
{
    // The truth is declared before the renderer that is built on it, so it is also destroyed after
    // it.
    zslsim::render::CameraTruth   truth(scenario);
    zslsim::render::FrameRenderer renderer(scenario.render, scenario.format, scenario.width, scenario.height, truth);
    std::map<uint32_t, std::vector<uint8_t>> bytes;
    for (const zslsim::FrameSpec& frame : scenario.frames)
    {
        zslsim::render::RenderedFrame drawn = renderer.Render(frame);
        // The buffer gets its size from the drawn pixel count and bit depth rather than from
        // kRaw12Bytes, so a stream that is not 12 bits deep shows up as a size mismatch in
        // ExpectStreamedWithOutlines.
        std::vector<uint8_t>          packed(zslsim::render::PackedBytes(drawn.pixels.size(), drawn.bits));
        zslsim::render::PackRaw(drawn.pixels, drawn.bits, packed.data(), packed.size());
        bytes[frame.seq] = std::move(packed);
    }
    return bytes;
}

std::vector<uint8_t> ReadFile(const fs::path& path)
{
    // A file that cannot be opened reads as an empty vector. The callers notice because they
    // compare the size with the listed bytes or with the streamed image.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The regular files under the tree's camera directory, as the library left them.
std::vector<DumpFile> FilesOnDisk(const std::string& tree)
{
    std::vector<DumpFile> files;
    const fs::path        top = tree + kCameraDir;
    // With the error code, a missing camera directory ends the loop at once and yields an empty
    // list instead of an exception. An empty result alone thus does not prove that the directory
    // exists.
    std::error_code       error;
    for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error))
    {
        if (it->is_regular_file())
        {
            // The host path is cut back to the part below the camera directory and put behind the
            // device's own prefix, so the entries compare directly with the device paths in a
            // step's dumps.
            files.push_back({std::string(kCameraDir) + "/" + it->path().lexically_relative(top).string(),
                             static_cast<uint64_t>(it->file_size())});
        }
    }
    // Directory iteration has no defined order, while the tests compare whole lists element by
    // element. Sorting by path fixes this side, and the run's own list has to come in the same
    // order for those comparisons to hold.
    std::sort(files.begin(), files.end(),
              [](const DumpFile& a, const DumpFile& b) { return a.devicePath < b.devicePath; });
    return files;
}

std::vector<std::pair<std::string, uint64_t>> Pairs(const std::vector<DumpFile>& files)
{
    // A std::pair brings equality and a readable gtest printout, so a mismatch shows the paths and
    // sizes. The order of the input is kept and matters to the comparison.
    std::vector<std::pair<std::string, uint64_t>> pairs;
    for (const DumpFile& file : files)
    {
        pairs.emplace_back(file.devicePath, file.bytes);
    }
    return pairs;
}

bool OnOutline(const Rect& face, int64_t row, int64_t column)
{
    // The outline is one pixel thick and both ends belong to it: for kOutlinedFace, row 20 counts
    // from column 68 up to and including 188. Corner pixels satisfy both conditions.
    bool onRow    = (row == face.top || row == face.bottom) && column >= face.left && column <= face.right;
    bool onColumn = (column == face.left || column == face.right) && row >= face.top && row <= face.bottom;
    return onRow || onColumn;
}

/// Checks a dumped RAW12 image against the streamed bytes: equal everywhere, except that every pixel
/// on an outline has its high byte painted full and its pair's low-bits byte may change.
void ExpectStreamedWithOutlines(const std::vector<uint8_t>& dumped, const std::vector<uint8_t>& streamed,
                                const std::vector<Rect>& faces, const std::string& name)
{
    // A fatal failure in here leaves only this helper, and the calling test continues. The size
    // check must come first because the loop indexes both vectors with the same index.
    ASSERT_EQ(dumped.size(), streamed.size()) << name;
    size_t changed = 0;
    for (size_t index = 0; index < dumped.size(); ++index)
    {
        // Three bytes hold two pixels: the first two are the high bytes of each pixel, the third
        // holds the low bits of both. Byte 7782, for example, is row 7782 / 384 = 20 with 102
        // bytes left over, so pair 34 and position 0, which is the high byte of pixel 68, the top
        // left corner of kOutlinedFace.
        const int64_t row    = static_cast<int64_t>(index / kRowBytes);
        const int64_t pair   = static_cast<int64_t>((index % kRowBytes) / 3);
        const size_t  inPair = (index % kRowBytes) % 3;
        bool          first  = false;
        bool          second = false;
        for (const Rect& face : faces)
        {
            first  = first || OnOutline(face, row, 2 * pair);
            second = second || OnOutline(face, row, 2 * pair + 1);
        }
        // The shared third byte counts as painted as soon as either pixel of the pair is on an
        // outline, since writing one pixel's low bits touches the byte of both.
        const bool painted = (inPair == 0 && first) || (inPair == 1 && second) || (inPair == 2 && (first || second));
        if (!painted)
        {
            ASSERT_EQ(dumped[index], streamed[index]) << name << ": byte " << index << " (row " << row << ")";
            continue;
        }
        // A painted byte that was already full in the stream does not count as changed, so the
        // total is only compared with zero at the end and not with the length of the outline.
        changed += (dumped[index] != streamed[index]) ? 1 : 0;
        if (inPair < 2)
        {
            // The third byte is left out of this check because half of it may belong to a
            // neighbour that is not on the outline.
            EXPECT_EQ(dumped[index], 0xFF) << name << ": outline byte " << index;
        }
    }
    EXPECT_EQ(changed > 0, !faces.empty()) << name << ": the outline is drawn exactly when there is a face";
}

/// One file name of a best-shot dump, read back.
struct DumpName
{
    std::string timestamp;
    uint32_t    seq       = 0;
    int         offset    = 0;
    bool        reference = false;
    std::string kind; ///< "raw" or "txt"
};

// The whole name has to match, and a name that does not leaves `parsed` untouched. A name with
// timestamp 123, seq 6, offset -1 and the suffix "_reference.txt" gives "123", 6, -1, true and
// "txt". The size is fixed in the pattern, so a dump of another size is refused.
bool ParseDumpName(const std::string& name, DumpName& parsed)
{
    static const std::regex pattern("zsl_inputimage_timestamp_([0-9]+)_([0-9]+)_(-?[0-9]+)_256x192(_reference)?\\."
                                    "(raw|txt)");
    std::smatch             match;
    if (!std::regex_match(name, match, pattern))
    {
        return false;
    }
    // The reference group is optional, so its presence is read from `matched` and not from its
    // text. The other groups are copied into strings and numbers, and nothing in `parsed` points
    // into `name`.
    parsed = {match[1], static_cast<uint32_t>(std::stoul(match[2])), std::stoi(match[3]), match[4].matched, match[5]};
    return true;
}

std::string TextOf(const RunResult& run)
{
    std::ostringstream out;
    zslsim::WriteTextReport(run, out);
    return out.str();
}

// Parsing throws on malformed JSON, so a report that is not valid JSON fails the test before any
// field is looked at.
nlohmann::json JsonOf(const RunResult& run)
{
    std::ostringstream out;
    zslsim::WriteJsonReport(run, out);
    return nlohmann::json::parse(out.str());
}

// Gives each test its own temporary parent directory and a path below it for a kept device tree.
// Removing the parent afterwards also removes whatever a run kept there.
class DumpRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in this string with the name it made, so the
        // string has to be writable and is copied to m_parent only after the call succeeded.
        std::string pattern = (fs::temp_directory_path() / "zslsim-dump-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        m_parent = pattern;
        // The path is only named here and not created, so the run starts from a directory that
        // does not exist yet.
        m_keep   = m_parent + "/device";
    }

    void TearDown() override
    {
        // The error code keeps a failed removal from throwing out of the teardown. If SetUp
        // stopped early, m_parent is still empty and nothing is removed.
        std::error_code error;
        fs::remove_all(m_parent, error);
    }

    // Runs the scenario and checks what every successful run in these tests must satisfy: no
    // error, clean ledgers and the scenario's own expectations. An empty `keep` asks for a tree
    // that is gone after the run. The checks do not stop the test, so callers assert on the number
    // of steps before they index them.
    RunResult Run(const Scenario& scenario, const std::string& keep)
    {
        zslsim::RunOptions options;
        options.quiet      = true;
        options.keepDevice = keep;
        RunResult run      = zslsim::RunScenario(scenario, options);
        EXPECT_EQ(run.error, "");
        EXPECT_TRUE(run.ledgers.Clean()) << run.ledgers.report;
        EXPECT_TRUE(run.ExpectationsHeld());
        return run;
    }

    std::string m_parent;
    std::string m_keep;
};

TEST_F(DumpRun, KeptTreeHoldsEachKeptFramesRawAndMetadataAsTheLibraryNamesThem)
{
    const Scenario scenario = Loaded();
    ASSERT_EQ(scenario.properties.count(kDumpProperty), 1u) << "the scenario turns the best-shot dump on";
    const RunResult run = Run(scenario, m_keep);
    ASSERT_EQ(run.steps.size(), 1u);
    const zslsim::StepResult& select = run.steps[0];
    // The order matters as well as the members: the first entry, 6, is the best frame, and its
    // files are the ones expected to carry the reference suffix further down.
    ASSERT_EQ(select.zslFinalList, (std::vector<uint32_t>{6, 5, 7, 8}));

    EXPECT_EQ(run.deviceTree, fs::absolute(m_keep).lexically_normal().string());
    EXPECT_TRUE(run.deviceTreeKept);
    const std::vector<DumpFile> onDisk = FilesOnDisk(run.deviceTree);
    ASSERT_EQ(onDisk.size(), 2 * select.zslFinalList.size()) << "a RAW image and a metadata text per kept frame";
    EXPECT_EQ(Pairs(select.dumps), Pairs(onDisk)) << "the step lists exactly the files the library wrote";

    // One directory for the dump, named by the time and the best frame's offset.
    static const std::regex directoryPattern(
        "/data/vendor/camera/zsl_inputimage_time_[0-9]{4}(_[0-9]{2}){5}_[0-9]+_select(-?[0-9]+)");
    // The directory is taken from the first file, which the size check above guarantees to exist.
    // The loop then holds every other file to the same directory.
    const std::string directory = fs::path(onDisk[0].devicePath).parent_path().string();
    std::smatch       match;
    ASSERT_TRUE(std::regex_match(directory, match, directoryPattern)) << directory;
    // Group 1 is the repeated two-digit part of the time, so the offset is group 2. Adding a group
    // to the pattern shifts this index.
    const int bestOffset = std::stoi(match[2]);

    std::map<uint32_t, std::vector<uint8_t>> streamed = StreamedBytes(scenario);
    std::set<uint32_t>                       rawSeqs;
    std::set<uint32_t>                       textSeqs;
    for (const DumpFile& file : onDisk)
    {
        const fs::path path(file.devicePath);
        EXPECT_EQ(path.parent_path().string(), directory);
        DumpName name;
        ASSERT_TRUE(ParseDumpName(path.filename().string(), name)) << file.devicePath;
        EXPECT_EQ(name.reference, name.seq == select.zslFinalList[0]) << file.devicePath;
        if (name.reference)
        {
            EXPECT_EQ(name.offset, bestOffset);
        }
        // The device path starts with a slash, so plain string concatenation places it below the
        // tree. Joining with the path operator / would drop the tree, because the right side is
        // absolute.
        const std::vector<uint8_t> bytes = ReadFile(run.deviceTree + file.devicePath);
        ASSERT_EQ(bytes.size(), file.bytes);
        if (name.kind == "raw")
        {
            rawSeqs.insert(name.seq);
            EXPECT_EQ(file.bytes, kRaw12Bytes) << file.devicePath;
            std::vector<Rect> faces;
            if (name.seq == kFaceSeq)
            {
                faces.push_back(kOutlinedFace);
            }
            ExpectStreamedWithOutlines(bytes, streamed.at(name.seq), faces, file.devicePath);
            continue;
        }
        textSeqs.insert(name.seq);
        const std::string text(bytes.begin(), bytes.end());
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix: the text must open with the frame's offset, not its seq.
        EXPECT_EQ(text.rfind("Frame no " + std::to_string(name.offset) + "\n", 0), 0u) << text;
        EXPECT_NE(text.find("width:256, height 192\n"), std::string::npos) << text;
        EXPECT_NE(text.find("sensorTimestamp: " + name.timestamp + ",\n"), std::string::npos) << text;
        EXPECT_NE(text.find("gyro[0] x: "), std::string::npos) << "the frame's motion samples follow";
    }
    // Eight files were counted above, and each set must hold the four kept seqs. Together this
    // leaves exactly one image and one text per frame, with no room for duplicates.
    const std::set<uint32_t> kept(select.zslFinalList.begin(), select.zslFinalList.end());
    EXPECT_EQ(rawSeqs, kept);
    EXPECT_EQ(textSeqs, kept);
}

TEST_F(DumpRun, ReportsListTheStepsDumpFilesAndWhereTheTreeIs)
{
    const RunResult run = Run(Loaded(), m_keep);
    ASSERT_EQ(run.steps.size(), 1u);
    // Without this check an empty list would let the loops below pass without testing anything.
    ASSERT_FALSE(run.steps[0].dumps.empty());

    const nlohmann::json report = JsonOf(run);
    EXPECT_EQ(report["deviceTree"], (nlohmann::json{{"hostPath", run.deviceTree}, {"kept", true}}));
    const nlohmann::json& dumps = report["steps"][0]["dumps"];
    ASSERT_EQ(dumps.size(), run.steps[0].dumps.size());
    std::vector<DumpFile> listed;
    for (const nlohmann::json& file : dumps)
    {
        listed.push_back({file["devicePath"].get<std::string>(), file["bytes"].get<uint64_t>()});
    }
    EXPECT_EQ(Pairs(listed), Pairs(FilesOnDisk(run.deviceTree)));

    const std::string text = TextOf(run);
    EXPECT_NE(text.find("dump files written (" + std::to_string(listed.size()) + ")"), std::string::npos) << text;
    for (const DumpFile& file : listed)
    {
        const fs::path path(file.devicePath);
        // The text report gives the directory on a line of its own and the files by bare name with
        // their size, so the path is looked up in two parts.
        EXPECT_NE(text.find("in " + path.parent_path().string() + "/\n"), std::string::npos) << text;
        EXPECT_NE(text.find(path.filename().string() + " (" + std::to_string(file.bytes) + " bytes)\n"),
                  std::string::npos)
            << text;
    }
    EXPECT_NE(text.find("  " + run.deviceTree + "\n  kept after the run"), std::string::npos) << text;
}

TEST_F(DumpRun, FaceDumpWritesTheFaceFrameOfTheConsumerWalk)
{
    Scenario scenario = Loaded();
    // Swapping the properties leaves the face dump as the only source of files, so the single file
    // counted below cannot come from the best-shot dump.
    scenario.properties.erase(kDumpProperty);
    scenario.properties[kFaceProperty] = "1";
    const RunResult run                = Run(scenario, m_keep);
    ASSERT_EQ(run.steps.size(), 1u);
    const std::vector<DumpFile> onDisk = FilesOnDisk(run.deviceTree);
    EXPECT_EQ(Pairs(run.steps[0].dumps), Pairs(onDisk));
    ASSERT_EQ(onDisk.size(), 1u) << "one RAW image of the one frame with a face";
    // Here the seq comes first and a calendar time follows, unlike the best-shot names, and the
    // file lies directly in the camera directory. ParseDumpName does not fit this form.
    static const std::regex pattern(
        "/data/vendor/camera/zsl_inputimage_timestamp_5_[0-9]{4}(_[0-9]{2}){5}_[0-9]+_256x192\\.raw");
    EXPECT_TRUE(std::regex_match(onDisk[0].devicePath, pattern)) << onDisk[0].devicePath;
    EXPECT_EQ(onDisk[0].bytes, kRaw12Bytes) << "width × height × 2 × the stream's 12 bits / 16";
    ExpectStreamedWithOutlines(ReadFile(run.deviceTree + onDisk[0].devicePath), StreamedBytes(scenario).at(kFaceSeq),
                               {kOutlinedFace}, onDisk[0].devicePath);
}

TEST_F(DumpRun, WithoutTheDumpPropertyNothingIsWrittenOrListed)
{
    Scenario scenario = Loaded();
    scenario.properties.erase(kDumpProperty);
    const RunResult run = Run(scenario, m_keep);
    ASSERT_EQ(run.steps.size(), 1u);
    EXPECT_EQ(run.steps[0].zslFinalList, (std::vector<uint32_t>{6, 5, 7, 8})) << "the dump does not steer selection";
    EXPECT_TRUE(run.steps[0].dumps.empty());
    // FilesOnDisk also returns nothing for a missing directory, so its presence is checked before
    // the empty list is taken as proof that nothing was dumped.
    EXPECT_TRUE(fs::is_directory(run.deviceTree + kCameraDir)) << "the device has its camera directory";
    EXPECT_TRUE(FilesOnDisk(run.deviceTree).empty());
    EXPECT_FALSE(JsonOf(run)["steps"][0].contains("dumps"));
    EXPECT_EQ(TextOf(run).find("dump files"), std::string::npos);
}

TEST_F(DumpRun, TemporaryTreeIsGoneAfterTheRunButItsDumpsWereListed)
{
    const RunResult run = Run(Loaded(), "");
    ASSERT_FALSE(run.deviceTree.empty());
    EXPECT_FALSE(run.deviceTreeKept);
    EXPECT_FALSE(fs::exists(run.deviceTree)) << run.deviceTree;
    ASSERT_EQ(run.steps.size(), 1u);
    // Four kept frames with an image and a text each make 8. The sizes and paths can only come
    // from the run's result here, as the tree no longer exists.
    EXPECT_EQ(run.steps[0].dumps.size(), 8u);
    EXPECT_EQ(JsonOf(run)["deviceTree"]["kept"], false);
    EXPECT_NE(TextOf(run).find("removed after the run"), std::string::npos);
}

struct DirectoryCase
{
    const char* name;
    // Prepares the path before the check. A plain function pointer is enough because the lambdas
    // in the table capture nothing.
    void (*make)(const fs::path& path);
    const char* why; ///< part of WhyNotDeviceDirectory's answer; empty: accepted
};

/// ctest and gtest show the case by its name rather than as raw bytes.
void PrintTo(const DirectoryCase& testCase, std::ostream* pOut)
{
    *pOut << testCase.name;
}

const DirectoryCase kDirectoryCases[] = {
    {"Missing", [](const fs::path&) {}, ""},
    {"Empty", [](const fs::path& path) { fs::create_directory(path); }, ""},
    {"NotEmpty",
     [](const fs::path& path)
     {
         fs::create_directory(path);
         // The temporary stream is closed at the end of the statement, so the file is on disk
         // before the directory is checked.
         std::ofstream(path / "left-over") << "x";
     },
     "not empty"},
    {"AFile", [](const fs::path& path) { std::ofstream(path) << "x"; }, "not a directory"},
    {"ParentMissing", [](const fs::path&) {}, "No such file or directory"},
};

class KeepDirectory : public DumpRun, public ::testing::WithParamInterface<DirectoryCase>
{
};

TEST_P(KeepDirectory, IsCheckedBeforeTheRunAndRefusedWithTheReason)
{
    const DirectoryCase& directoryCase = GetParam();
    // This case is recognised by its name, so renaming it in the table needs the same change here.
    // Its path lies below m_keep, which is never created, so the parent of "deeper" is missing.
    fs::path path = std::string(directoryCase.name) == "ParentMissing" ? fs::path(m_keep) / "deeper" : fs::path(m_keep);
    directoryCase.make(path);
    const std::string why = zslsim::WhyNotDeviceDirectory(path.string());
    if (std::string(directoryCase.why).empty())
    {
        EXPECT_EQ(why, "");
        // The two accepted cases differ: "Missing" must still not exist after the check, or at
        // most be empty, and "Empty" must still be empty.
        EXPECT_TRUE(!fs::exists(path) || fs::is_empty(path)) << "the check leaves nothing behind";
        return;
    }
    EXPECT_NE(why.find(directoryCase.why), std::string::npos) << why;
    // A run asked to keep its tree there refuses too, before anything of it is made.
    zslsim::RunOptions options;
    options.quiet      = true;
    options.keepDevice = path.string();
    // RunScenario is called directly because the fixture's Run expects an empty error, while here
    // the error must carry the same reason as the check.
    RunResult run      = zslsim::RunScenario(Loaded(), options);
    EXPECT_NE(run.error.find(directoryCase.why), std::string::npos) << run.error;
    EXPECT_TRUE(run.steps.empty());
    EXPECT_TRUE(run.ledgers.Clean()) << run.ledgers.report;
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepDirectory, ::testing::ValuesIn(kDirectoryCases),
                         [](const ::testing::TestParamInfo<DirectoryCase>& caseInfo) { return caseInfo.param.name; });

} // namespace
