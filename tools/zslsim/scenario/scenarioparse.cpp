// Reading a scenario file: the JSON text, the top-level sections, and the parts (stream, capture, steps).
#include "scenario/scenarioparse.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "scenario/scenarioparts.h"

namespace zslsim
{
namespace
{
using scenariojson::Json;
using scenariojson::ObjectKind;
using scenariojson::ObjectReader;
using scenariojson::ParseContext;

/// Collects nothing but the first parse error's text; the DOM parser without exceptions only says
/// that the text is not JSON, not where.
class ErrorFinder : public nlohmann::json_sax<Json>
{
public:
    // Returning true tells sax_parse to go on. A false from any of these events would end the
    // parse before it reached the error being looked for.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Keeps the library's own message and adds the byte offset it is given, since that offset is a
    // separate argument.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& problem) override
    {
        std::string text = problem.what();
        // The library's messages open with a bracketed id such as
        // "[json.exception.parse_error.101] "; the text after "] " is what a reader of the problem
        // needs. If the mark is not found, the whole message is kept.
        size_t      tag  = text.find("] ");
        m_text           = (tag == std::string::npos ? text : text.substr(tag + 2)) + " (byte offset " +
                 std::to_string(position) + ")";
        return false;
    }

    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// Parses the text a second time, only for the wording of the problem. If the finder caught no
// message, the bare "not valid JSON" still gives the caller something to report.
std::string WhyNotJson(const std::string& text)
{
    ErrorFinder finder;
    Json::sax_parse(text, &finder);
    return finder.Text().empty() ? std::string("not valid JSON") : "not valid JSON: " + finder.Text();
}

// Turns "runs/walk.json" into "walk". Only '/' counts as a separator, and the suffix is matched by
// case, so "walk.JSON" keeps its ending.
std::string BaseName(const std::string& fileName)
{
    size_t            slash  = fileName.find_last_of('/');
    std::string       base   = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const std::string suffix = ".json";
    // The size test comes first so that the subtraction cannot wrap below zero; being strict, it
    // also leaves a file called just ".json" with its name instead of an empty one.
    if (base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
    {
        base.resize(base.size() - suffix.size());
    }
    return base;
}

// The pointer leads into `document`, so it holds only while that value lives unchanged. Null means
// that the key is absent; a key whose value is JSON null gives a pointer like any other.
const Json* Member(const Json& document, const char* key)
{
    auto it = document.find(key);
    return it == document.end() ? nullptr : &*it;
}

bool ReadCamera(const ObjectReader& reader, Scenario& scenario)
{
    return reader.Check(ObjectKind::Camera) && reader.Unsigned("id", scenario.cameraId, 15) &&
           reader.Bool("hdr", scenario.hdr);
}

bool ReadStream(const ObjectReader& reader, Scenario& scenario)
{
    // The value a stream without "format" ends up with, as the name is turned into a StreamFormat
    // further down either way.
    std::string format = "RAW10";
    if (!reader.Check(ObjectKind::Stream) || !reader.String("format", format) ||
        !reader.Unsigned("width", scenario.width, 8192) || !reader.Unsigned("height", scenario.height, 8192))
    {
        return false;
    }
    // The reader bounds the size only from above, so a zero gets this far. With both at zero the
    // width is the one named; 640 by 0 names the height.
    if (scenario.width == 0 || scenario.height == 0)
    {
        return reader.Context().Fail(reader.Place(scenario.width == 0 ? "width" : "height"), "must be above 0");
    }
    if (format == "RAW10" || format == "RAW12" || format == "RAW16")
    {
        scenario.format =
            format == "RAW10" ? StreamFormat::Raw10 : (format == "RAW12" ? StreamFormat::Raw12 : StreamFormat::Raw16);
        return true;
    }
    return reader.Context().Fail(reader.Place("format"),
                                 "unknown format " + scenariojson::Quoted(format) + " (RAW10, RAW12 or RAW16)");
}

// The camera ids are gathered in a local list, so the scenario's own list is replaced only after
// the whole section has read well.
bool ReadSettings(const ObjectReader& reader, Scenario& scenario)
{
    std::vector<uint32_t> cameras;
    bool                  ok = reader.Check(ObjectKind::Settings) &&
              reader.Signed("EnableMFNRAnchorSelectionAlgorithmType", scenario.anchorSelectionAlgorithmType) &&
              reader.Array("hdrFeatureMode", 16,
                           [&](const Json& entry, const std::string& place)
                           {
                               uint64_t id   = 0;
                               bool     read = scenariojson::ReadUnsigned(entry, place, 15, id, reader.Context());
                               // An accepted id is at most 15, so narrowing it to 32 bits loses
                               // nothing.
                               cameras.push_back(static_cast<uint32_t>(id));
                               return read;
                           });
    // An empty array in the file replaces the list with an empty one, while an absent key leaves
    // the scenario's value as it was.
    if (ok && reader.Has("hdrFeatureMode"))
    {
        scenario.hdrFeatureModeCameras = cameras;
    }
    return ok;
}

// The property names are open, unlike the keys of the other sections, so there is no Check here;
// only the values are held to a type, which must be string. ReadTopLevel calls this only when the
// key is present.
bool ReadProperties(const ObjectReader& reader, Scenario& scenario)
{
    const Json& value = reader.At("properties");
    if (!value.is_object())
    {
        return reader.Context().Fail(reader.Place("properties"),
                                     "must be an object, not " + scenariojson::KindOf(value));
    }
    for (auto it = value.begin(); it != value.end(); ++it)
    {
        std::string text;
        if (!scenariojson::ReadString(it.value(), scenariojson::ChildPlace(reader.Place("properties"), it.key()), text,
                                      reader.Context()))
        {
            return false;
        }
        scenario.properties[it.key()] = text;
    }
    return true;
}

bool ReadCapability(const ObjectReader& reader, Scenario& scenario)
{
    return reader.Check(ObjectKind::Capability) && reader.Unsigned("sceneMode", scenario.sceneMode) &&
           reader.Unsigned("logicalCameraId", scenario.logicalCameraId) &&
           reader.Signed("deviceType", scenario.deviceType) && reader.Bool("front", scenario.front);
}

bool ReadScoring(const ObjectReader& reader, Scenario& scenario)
{
    if (!reader.String("scoring", scenario.scoring))
    {
        return false;
    }
    // An empty string names neither of the two fixed choices nor a library, so it is refused here
    // instead of when scoring starts.
    return !scenario.scoring.empty() ||
           reader.Context().Fail(reader.Place("scoring"),
                                 "must be \"reference\", \"none\" or a library path, not \"\"");
}

/// One optional section object: absent is fine, present must read.
template <typename Read>
bool Section(const Json& document, const char* key, ParseContext& context, Scenario& scenario, Read read)
{
    const Json* value = Member(document, key);
    // The reader is a temporary that ends with this statement, so `read` must not keep a reference
    // to it.
    return value == nullptr || read(ObjectReader(*value, scenariojson::ChildPlace("", key), context), scenario);
}

// The chain stops at the first section that fails, so later ones are not looked at. "render" has
// to stay behind "stream", whose size it checks. "producing" is only bounded here; BuildFrames
// compares it with the frames.
bool ReadTopLevel(const ObjectReader& root, const Json& document, Scenario& scenario)
{
    ParseContext& context = root.Context();
    return root.Check(ObjectKind::TopLevel) && root.String("name", scenario.name) &&
           Section(document, "camera", context, scenario, ReadCamera) &&
           Section(document, "stream", context, scenario, ReadStream) &&
           Section(document, "settings", context, scenario, ReadSettings) &&
           (!root.Has("properties") || ReadProperties(root, scenario)) &&
           Section(document, "capability", context, scenario, ReadCapability) && ReadScoring(root, scenario) &&
           scenariojson::ParseOis(Member(document, "ois"), scenario, context) &&
           scenariojson::ParseRender(Member(document, "render"), scenario, context) &&
           root.Unsigned("producing", scenario.producing, scenariojson::kMaxFrames);
}

// Goes through a plain local because the scenario's field is optional: a 0 in the file is a given
// number, an absent key leaves the field unset.
bool ReadLastZslFrame(const ObjectReader& root, Scenario& scenario)
{
    uint32_t last = 0;
    if (!root.Has("lastZSLFrameNumber"))
    {
        return true;
    }
    if (!root.Unsigned("lastZSLFrameNumber", last))
    {
        return false;
    }
    scenario.lastZSLFrameNumber = last;
    return true;
}

bool ReadCaptureSection(const Json& document, Scenario& scenario, ParseContext& context)
{
    const Json* capture = Member(document, "capture");
    scenario.capture    = DefaultCapture();
    if (capture == nullptr)
    {
        return true;
    }
    // A capture in the file starts from Capture(), not from DefaultCapture(). One that gives only
    // "iso" therefore takes its other values from Capture(), and none of the built-in default's.
    scenario.capture = Capture();
    return scenariojson::ParseCapture(*capture, "/capture", scenario.capture, context);
}
} // namespace

bool ParseScenario(const std::string& text, const std::string& fileName, Scenario& scenario, std::string& error)
{
    // The label serves the problem texts only; sourceFile keeps the name as it was passed.
    std::string  label = fileName.empty() ? std::string("<scenario>") : (fileName == "-" ? "<stdin>" : fileName);
    ParseContext context(label);
    // The false turns exceptions off: bad text yields a discarded value, which has to be tested
    // before a reader touches it.
    Json         document = Json::parse(text, nullptr, false);
    scenario              = Scenario();
    scenario.sourceFile   = fileName;
    if (!fileName.empty() && fileName != "-")
    {
        // Set before the sections are read, so that a "name" key in the file wins over the file's
        // own name.
        scenario.name = BaseName(fileName);
    }
    if (document.is_discarded())
    {
        context.Fail("", WhyNotJson(text));
        error = context.Error();
        return false;
    }
    ObjectReader            root(document, "", context);
    scenariojson::Generated generated;
    // The order matters: BuildFrames needs what ParseGenerate read, and ParseSteps comes last
    // because it checks ids against the finished frames and copies the capture into select steps.
    bool                    ok = ReadTopLevel(root, document, scenario) && ReadLastZslFrame(root, scenario) &&
              scenariojson::ParseGenerate(Member(document, "generate"), root.Has("frames"), generated, context) &&
              scenariojson::BuildFrames(generated, Member(document, "frames"), scenario, context) &&
              ReadCaptureSection(document, scenario, context) &&
              scenariojson::ParseSteps(Member(document, "steps"), Member(document, "expect"), scenario, context);
    error = context.Error();
    return ok;
}

bool LoadScenarioFile(const std::string& path, Scenario& scenario, std::string& error)
{
    std::string text;
    if (path == "-")
    {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    else
    {
        // Binary mode keeps the bytes as they are on disk, so the byte offset in a JSON problem
        // fits the file even where text mode would translate line ends.
        std::ifstream file(path, std::ios::binary);
        if (!file)
        {
            // No ParseContext exists yet, so the usual shape of file, place and problem is put
            // together by hand.
            error = path + ": /: cannot be read";
            return false;
        }
        std::ostringstream content;
        // An empty file inserts nothing and leaves the text empty, which ParseScenario then
        // reports as not being JSON.
        content << file.rdbuf();
        text = content.str();
    }
    return ParseScenario(text, path, scenario, error);
}

} // namespace zslsim
