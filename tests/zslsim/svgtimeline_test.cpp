// The SVG timeline: a well-formed document whatever the names in it, the selected frames' order on
// their bars, each selection's window band where its sensor timestamps fall, the gyro trace; every
// step in a lane with its reasons whole, the AE lane, and a long queue zoomed to the frames the steps
// name, on a page that never exceeds what a renderer accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "report/report.h"
#include "zslsim/sampleruns.h"

namespace
{
using zslsim::RunResult;

// The largest size_t cannot be an index into the element list, so it can mark the root, which has
// no enclosing element.
constexpr size_t kNoParent = static_cast<size_t>(-1);

// Elements are stored in the order of their start tags, so a parent's index is smaller than its
// children's. Links are indexes rather than pointers because the vector reallocates as it grows.
struct Element
{
    std::string                        name;
    std::map<std::string, std::string> attributes;         ///< values with entities decoded
    std::string                        text;               ///< character data directly inside, decoded
    size_t                             parent = kNoParent; ///< index of the enclosing element
};

/// A strict little XML reader, enough for the timeline: elements, attributes in double quotes, the
/// five predefined entities, comments and the XML declaration. Fills `problem` on the first fault.
class XmlReader
{
public:
    // Only a reference to the document is kept, so the string must outlive the reader. A temporary
    // is fine when Read is called in the same expression, as ElementsOf does.
    explicit XmlReader(const std::string& document) : m_doc(document) {}

    // The loop alternates between the text up to the next '<' and the markup that starts there. On
    // a fault, `elements` keeps what was read so far. `problem` should come in empty, since
    // ReadStartTag checks whether it has been filled.
    bool Read(std::vector<Element>& elements, std::string& problem)
    {
        std::vector<size_t> open; // indexes into `elements`
        size_t              roots = 0;
        // The declaration is accepted only at the very start and is skipped without looking inside
        // it. Later on, "<?" fails as an element without a name.
        if (m_doc.compare(0, 5, "<?xml") == 0)
        {
            m_at = m_doc.find("?>");
            if (m_at == std::string::npos)
            {
                return Fail("unterminated declaration", problem);
            }
            m_at += 2;
        }
        while (m_at < m_doc.size())
        {
            const size_t lt = m_doc.find('<', m_at);
            std::string  text;
            // When no '<' is left, lt is npos and the length is far too large, but substr stops at
            // the end of the document, so this takes the remaining tail.
            if (!Decode(m_doc.substr(m_at, lt - m_at), text, problem))
            {
                return false;
            }
            // Text belongs to the innermost open element, and the pieces around its children are
            // joined: in "<a>x<b/>y</a>" the text of a is "xy". Outside the root only whitespace
            // may stand.
            if (!open.empty())
            {
                elements[open.back()].text += text;
            }
            else if (text.find_first_not_of(" \t\r\n") != std::string::npos)
            {
                return Fail("text outside the root", problem);
            }
            if (lt == std::string::npos)
            {
                break;
            }
            m_at = lt;
            if (!ReadMarkup(elements, open, roots, problem))
            {
                return false;
            }
        }
        // Reaching the end of the document with elements still on the stack means an end tag is
        // missing; the innermost one is named.
        if (!open.empty())
        {
            return Fail("unclosed <" + elements[open.back()].name + ">", problem);
        }
        // An empty document gives 0 roots and two elements side by side give 2; both fail.
        // Comments are not counted.
        return roots == 1 || Fail("not exactly one root", problem);
    }

private:
    // Returning false lets callers write "return Fail(...)". The offset is where the reader stood,
    // so a fault inside a run of text or a value is reported at the start of that run.
    bool Fail(const std::string& what, std::string& problem)
    {
        problem = what + " at offset " + std::to_string(m_at);
        return false;
    }

    // m_at stands on a '<' on entry and just past the markup on success. Comments and end tags are
    // tried first; whatever remains is read as a start tag, so CDATA and DOCTYPE fail because '!'
    // cannot begin a name.
    bool ReadMarkup(std::vector<Element>& elements, std::vector<size_t>& open, size_t& roots, std::string& problem)
    {
        if (m_doc.compare(m_at, 4, "<!--") == 0)
        {
            const size_t end = m_doc.find("-->", m_at);
            m_at             = end == std::string::npos ? m_doc.size() : end + 3;
            return end != std::string::npos || Fail("unterminated comment", problem);
        }
        if (m_doc.compare(m_at, 2, "</") == 0)
        {
            const size_t      end  = m_doc.find('>', m_at);
            // Without a closing '>' the name is left empty. No stored element has an empty name,
            // so the mismatch check below fails before `end + 1` could be used. The comparison is
            // exact: "</g >" does not close "<g>".
            const std::string name = end == std::string::npos ? "" : m_doc.substr(m_at + 2, end - m_at - 2);
            if (open.empty() || elements[open.back()].name != name)
            {
                return Fail("mismatched </" + name + ">", problem);
            }
            open.pop_back();
            m_at = end + 1;
            return true;
        }
        Element element;
        bool    selfClosing = false;
        if (!ReadStartTag(element, selfClosing, problem))
        {
            return false;
        }
        // An element that starts while nothing is open is a root. This must be decided before the
        // element itself goes on the stack.
        roots += open.empty() ? 1 : 0;
        element.parent = open.empty() ? kNoParent : open.back();
        elements.push_back(element);
        // A self-closing element is stored but not opened, so its text stays empty and no end tag
        // is expected for it.
        if (!selfClosing)
        {
            open.push_back(elements.size() - 1);
        }
        return true;
    }

    // The cast is needed because isalnum is undefined for negative char values, which the bytes of
    // UTF-8 text can be where char is signed.
    static bool IsNameChar(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == ':' || c == '.';
    }

    // Starts on the '<' and leaves m_at just after the '>' or "/>". Each turn of the loop reads
    // either the end of the tag or one attribute.
    bool ReadStartTag(Element& element, bool& selfClosing, std::string& problem)
    {
        ++m_at; // '<'
        element.name = ReadName();
        if (element.name.empty())
        {
            return Fail("element without a name", problem);
        }
        while (true)
        {
            SkipSpace();
            // At the end of the document neither comparison matches and ReadName then returns an
            // empty string, so a tag that is cut off fails instead of looping.
            if (m_doc.compare(m_at, 2, "/>") == 0 || m_doc.compare(m_at, 1, ">") == 0)
            {
                selfClosing = m_doc[m_at] == '/';
                m_at += selfClosing ? 2 : 1;
                return true;
            }
            const std::string name = ReadName();
            // The equals sign and the double quote must follow the name directly, so single quotes
            // or a space around '=' are rejected.
            if (name.empty() || m_doc.compare(m_at, 2, "=\"") != 0)
            {
                return Fail("bad attribute in <" + element.name + ">", problem);
            }
            m_at += 2;
            const size_t end = m_doc.find('"', m_at);
            std::string  value;
            // A '<' before the closing quote is not allowed in a value. The tests run left to
            // right, so Decode only sees a value whose end was found.
            if (end == std::string::npos || m_doc.find('<', m_at) < end ||
                !Decode(m_doc.substr(m_at, end - m_at), value, problem))
            {
                // If Decode failed it has already said why, and that message is kept. Only the
                // other two conditions leave `problem` empty and need one written here.
                return problem.empty() ? Fail("bad value of " + name, problem) : false;
            }
            // emplace does not overwrite, so its false result reveals a repeated attribute, which
            // XML forbids.
            if (!element.attributes.emplace(name, value).second)
            {
                return Fail("attribute " + name + " twice", problem);
            }
            m_at = end + 1;
        }
    }

    std::string ReadName()
    {
        const size_t start = m_at;
        while (m_at < m_doc.size() && IsNameChar(m_doc[m_at]))
        {
            ++m_at;
        }
        return m_doc.substr(start, m_at - start);
    }

    void SkipSpace()
    {
        while (m_at < m_doc.size() && std::isspace(static_cast<unsigned char>(m_doc[m_at])) != 0)
        {
            ++m_at;
        }
    }

    /// Character data with every '&' starting one of the five entities, and no raw '<' or '>'.
    bool Decode(const std::string& raw, std::string& decoded, std::string& problem)
    {
        static const std::pair<const char*, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        // The text is decoded in a single pass, so "&amp;lt;" becomes "&lt;" and not '<'. That
        // lets the tests tell a name escaped once from a name escaped twice.
        for (size_t i = 0; i < raw.size(); ++i)
        {
            // XML itself lets a lone '>' stand in text; this reader does not, so the timeline has
            // to escape it as well.
            if (raw[i] == '>' || raw[i] == '<')
            {
                return Fail("raw markup character in text", problem);
            }
            if (raw[i] != '&')
            {
                decoded += raw[i];
                continue;
            }
            bool known = false;
            for (const auto& [entity, c] : kEntities)
            {
                if (raw.compare(i, std::strlen(entity), entity) == 0)
                {
                    decoded += c;
                    // This stops on the entity's ';' and the loop's own increment moves past it.
                    // In "a&lt;b" i goes from 1 to 4, then to 5, the 'b', and the result is "a<b".
                    i += std::strlen(entity) - 1;
                    known = true;
                    break;
                }
            }
            if (!known)
            {
                // Numeric references such as "&#160;" end up here too, since only the five names
                // in the table are known.
                return Fail("bare '&'", problem);
            }
        }
        return true;
    }

    const std::string& m_doc;
    size_t             m_at = 0;
};

// Most checks below go through this function, so each of them also requires a well-formed
// document. After a fault the list is returned as far as it was read and may be empty.
std::vector<Element> ElementsOf(const RunResult& run)
{
    std::ostringstream out;
    zslsim::WriteSvgTimeline(run, out);
    std::vector<Element> elements;
    std::string          problem;
    EXPECT_TRUE(XmlReader(out.str()).Read(elements, problem)) << problem;
    return elements;
}

// Returns the first match or null. The pointer goes into the caller's vector, so that vector must
// be kept in a variable for as long as the result is used.
const Element* ById(const std::vector<Element>& elements, const std::string& id)
{
    for (const Element& element : elements)
    {
        const auto found = element.attributes.find("id");
        if (found != element.attributes.end() && found->second == id)
        {
            return &element;
        }
    }
    return nullptr;
}

// A missing attribute is recorded as a failure and read as 0.0, so the caller's comparison still
// runs. strtod takes the leading number and ignores what follows it.
double Number(const Element& element, const char* attribute)
{
    const auto found = element.attributes.find(attribute);
    EXPECT_NE(found, element.attributes.end()) << element.name << " has no " << attribute;
    return found == element.attributes.end() ? 0.0 : std::strtod(found->second.c_str(), nullptr);
}

TEST(SvgTimeline, IsWellFormedAndEscapesEveryName)
{
    // The names cover the characters that matter in markup: an ampersand, a whole tag, both kinds
    // of quote, and a plain one as the control.
    const std::string names[] = {"AE & focus", "<script>alert(1)</script>", "it's \"quoted\"", "plain"};
    for (const std::string& name : names)
    {
        RunResult run                       = zslsim::test::SampleSelectRun();
        run.scenario                        = name;
        run.steps[0].reasons[0].reason      = "odd <reason> & more";
        const std::vector<Element> elements = ElementsOf(run);
        // elements[0] is read next, so an empty list has to end the test here.
        ASSERT_FALSE(elements.empty()) << name;
        EXPECT_EQ(elements[0].name, "svg");
        EXPECT_EQ(elements[0].attributes.at("version"), "1.1");
        bool titled = false;
        bool reason = false;
        for (const Element& element : elements)
        {
            // The reader has decoded the text, so equality with the raw name shows that it was
            // escaped exactly once. The reason is matched by its beginning only, as the drawn note
            // may go on after it.
            titled = titled || (element.name == "title" && element.text == "zslsim timeline: " + name);
            reason = reason || (element.name == "text" && element.text.rfind("step 1: odd <reason> & more", 0) == 0);
        }
        EXPECT_TRUE(titled) << name;
        EXPECT_TRUE(reason) << name;
    }
}

TEST(SvgTimeline, LongNameIsWrappedOntoTitleLinesNotCut)
{
    RunResult run = zslsim::test::SampleSelectRun();
    run.scenario  = "";
    // The loop ends with word0 to word32, 220 characters. With the 17 of "zslsim timeline: " that
    // makes 237, which needs at least three lines of 100.
    for (int word = 0; run.scenario.size() < 220; ++word)
    {
        run.scenario += (word == 0 ? "" : " ") + std::string("word") + std::to_string(word);
    }
    std::string drawnTitle;
    for (const Element& element : ElementsOf(run))
    {
        // The title lines are recognised by their font size; other text in the drawing must not
        // use 18, or it would be joined into the title.
        if (element.name == "text" && element.attributes.count("font-size") != 0 &&
            element.attributes.at("font-size") == "18")
        {
            EXPECT_LE(element.text.size(), 100u) << element.text;
            drawnTitle += (drawnTitle.empty() ? "" : " ") + element.text;
        }
    }
    // The lines were joined with one space each, so this holds only if every break replaced
    // exactly one space and no word was split or dropped.
    EXPECT_EQ(drawnTitle, "zslsim timeline: " + run.scenario);
}

TEST(SvgTimeline, SelectedFramesCarryTheirOrderOnTheirBar)
{
    const RunResult              run      = zslsim::test::SampleSelectRun();
    const std::vector<Element>   elements = ElementsOf(run);
    const std::vector<uint32_t>& order    = run.steps[0].zslFinalList;
    // The position in zslFinalList gives the label: the frame at index 0 carries "1". The label's
    // anchor point must also lie within that frame's bar, horizontally and vertically.
    for (size_t i = 0; i < order.size(); ++i)
    {
        const Element* bar   = ById(elements, "frame-" + std::to_string(order[i]));
        const Element* label = ById(elements, "order-" + std::to_string(order[i]));
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, std::to_string(i + 1));
        const double x = Number(*label, "x");
        const double y = Number(*label, "y");
        EXPECT_GE(x, Number(*bar, "x"));
        EXPECT_LE(x, Number(*bar, "x") + Number(*bar, "width"));
        EXPECT_GE(y, Number(*bar, "y"));
        EXPECT_LE(y, Number(*bar, "y") + Number(*bar, "height"));
    }
    // These frames are in the queue but not in the final order, so they need a bar and must not
    // have a label.
    for (uint32_t seq : {1u, 2u, 6u, 9u})
    {
        EXPECT_NE(ById(elements, "frame-" + std::to_string(seq)), nullptr) << seq;
        EXPECT_EQ(ById(elements, "order-" + std::to_string(seq)), nullptr) << seq << " was not selected";
    }
}

TEST(SvgTimeline, WindowBandCoversTheWindowsSensorTimes)
{
    // SampleSelect's window starts where frame 3's exposure starts and ends where frame 8's last row
    // ends, in sensor time; the band must land there on the QTimer base of the bars.
    const std::vector<Element> elements = ElementsOf(zslsim::test::SampleSelectRun());
    const Element*             band     = ById(elements, "window-1");
    const Element*             first    = ById(elements, "frame-3");
    const Element*             last     = ById(elements, "frame-8");
    ASSERT_NE(band, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    // The tolerance leaves room for the decimals lost when coordinates are written as text.
    EXPECT_NEAR(Number(*band, "x"), Number(*first, "x"), 0.02);
    EXPECT_NEAR(Number(*band, "x") + Number(*band, "width"), Number(*last, "x") + Number(*last, "width"), 0.02);
    // In the selection's lane, under the bars.
    EXPECT_GT(Number(*band, "y"), Number(*last, "y") + Number(*last, "height"));
}

TEST(SvgTimeline, GyroTraceHasEverySampleInTimeOrder)
{
    const RunResult run       = zslsim::test::SampleSelectRun();
    size_t          polylines = 0;
    for (const Element& element : ElementsOf(run))
    {
        if (element.name != "polyline")
        {
            continue;
        }
        ++polylines;
        std::istringstream  points(element.attributes.at("points"));
        std::vector<double> xs;
        // Points are separated by spaces. strtod stops at the comma after the x coordinate, so
        // only the x values are collected.
        for (std::string point; points >> point;)
        {
            xs.push_back(std::strtod(point.c_str(), nullptr));
        }
        // In this short run every sample keeps its own point; GyroIsThinnedToWhatThePixelsShow
        // covers the long one. Equal x values still count as sorted.
        EXPECT_EQ(xs.size(), run.gyroMagnitude.size());
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    }
    // Without this count the checks in the loop would pass unnoticed if no trace were drawn at
    // all.
    EXPECT_EQ(polylines, 1u);
}

// ---- every step explained, at any length of queue and number of steps ----

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

/// Whether element `index` lies inside element `ancestor`.
bool Within(const std::vector<Element>& elements, size_t index, size_t ancestor)
{
    // The search climbs from parent to parent and begins above the element, so an element does not
    // lie within itself. It ends at the root, since each parent has a smaller index than its
    // child.
    for (size_t at = elements[index].parent; at != kNoParent; at = elements[at].parent)
    {
        if (at == ancestor)
        {
            return true;
        }
    }
    return false;
}

// Unlike Number, a missing attribute is no failure here but reads as an empty string, which suits
// scans over elements that may lack an id or class.
std::string Attribute(const Element& element, const char* name)
{
    const auto found = element.attributes.find(name);
    return found == element.attributes.end() ? std::string() : found->second;
}

/// The timeline read once, with the lookups the checks need.
struct Timeline
{
    // byId holds indexes into this vector, not pointers, so the map stays right if the Timeline is
    // copied. The vector must not be reordered afterwards.
    std::vector<Element>          elements;
    std::map<std::string, size_t> byId;
    std::vector<std::string>      titles; ///< every <title>'s words
    std::vector<std::string>      texts;  ///< every <text>'s words

    // Each element's text goes into one of two lists: titles for the tooltips, and `texts` for the
    // text of all other elements. Checks can thus tell words that are drawn from words that show
    // only on hover.
    explicit Timeline(const RunResult& run) : elements(ElementsOf(run))
    {
        for (size_t i = 0; i < elements.size(); ++i)
        {
            const std::string id = Attribute(elements[i], "id");
            if (!id.empty())
            {
                // emplace keeps the first element of a repeated id, the same choice as ById.
                byId.emplace(id, i);
            }
            (elements[i].name == "title" ? titles : texts).push_back(elements[i].text);
        }
    }

    const Element* Id(const std::string& id) const
    {
        const auto found = byId.find(id);
        return found == byId.end() ? nullptr : &elements[found->second];
    }

    /// The element that must be there; a failure and an empty element when it is not.
    const Element& At(const std::string& id) const
    {
        static const Element kNone;
        const Element*       found = Id(id);
        if (found == nullptr)
        {
            ADD_FAILURE() << "no element " << id;
            return kNone;
        }
        return *found;
    }

    // All parts must occur in one and the same title, in any order; parts spread over several
    // titles do not count.
    bool Titled(const std::vector<std::string>& parts) const
    {
        for (const std::string& title : titles)
        {
            bool all = true;
            for (const std::string& part : parts)
            {
                all = all && Contains(title, part);
            }
            if (all)
            {
                return true;
            }
        }
        return false;
    }

    // The words must lie within a single element, so a phrase that was broken over two drawn lines
    // is not found.
    bool Shows(const std::string& part) const
    {
        for (const std::string& text : texts)
        {
            if (Contains(text, part))
            {
                return true;
            }
        }
        return false;
    }

    /// The first `step-N` groups, 1, 2, ... without a gap.
    size_t StepLanes() const
    {
        // Counting stops at the first missing number: lanes 1, 2 and 4 give 2. The result is
        // therefore also the index of the first step in run.steps without a lane.
        size_t lanes = 0;
        while (Id("step-" + std::to_string(lanes + 1)) != nullptr)
        {
            ++lanes;
        }
        return lanes;
    }

    /// The note over the frames, its lines joined again.
    std::string ZoomNote() const
    {
        std::string note;
        // The note is split over numbered elements. Joining them with spaces lets a check find a
        // phrase that runs across a line break.
        for (size_t line = 1; Id("zoom-note-" + std::to_string(line)) != nullptr; ++line)
        {
            note += (line == 1 ? "" : " ") + Id("zoom-note-" + std::to_string(line))->text;
        }
        return note;
    }

    size_t DrawnFrames() const
    {
        size_t count = 0;
        for (const auto& [id, index] : byId)
        {
            // Only rectangles are counted, so another kind of element whose id starts the same way
            // does not raise the number of bars.
            count += id.rfind("frame-", 0) == 0 && elements[index].name == "rect" ? 1 : 0;
        }
        return count;
    }
};

/// Every frame a step names: examined, selected, returned, waited for.
std::vector<uint32_t> NamedFrames(const zslsim::StepResult& step)
{
    // A frame can be listed more than once, for instance as examined and as selected. The callers
    // only look frames up, so duplicates do no harm.
    std::vector<uint32_t> seqs = step.zslFinalList;
    seqs.insert(seqs.end(), step.sequenceIds.begin(), step.sequenceIds.end());
    for (const zslsim::WalkReason& reason : step.reasons)
    {
        seqs.push_back(reason.seq);
    }
    for (const zslsim::LookupWait& wait : step.waits)
    {
        seqs.push_back(wait.seq);
    }
    return seqs;
}

// Holds the builder rather than a finished run, so a run is made inside the test that uses it. The
// two flags say which branch of the checks applies and must agree with what the builder produces.
struct ScaleCase
{
    const char* name;
    uint32_t    frames;
    RunResult (*build)(uint32_t frames);
    bool everyStepDrawn;  ///< false: too many steps for the page
    bool everyFrameNamed; ///< every frame the drawn steps name gets its bar
};

// gtest finds this through the argument's type. Otherwise it would print the struct as raw bytes,
// pointer values included.
void PrintTo(const ScaleCase& scale, std::ostream* out)
{
    *out << scale.name;
}

RunResult LongRun(uint32_t frames)
{
    return zslsim::test::SampleLongRun(frames);
}
// ScaleCase calls its builder with the frame count alone, so this wrapper and WideWalk fix the
// second argument of the sample they call.
RunResult ManySteps(uint32_t frames)
{
    return zslsim::test::SampleManySteps(frames, 1000);
}
RunResult WideWalk(uint32_t frames)
{
    return zslsim::test::SampleWideSelect(frames, 3000);
}
RunResult ShortRun(uint32_t frames)
{
    return zslsim::test::SampleSelectRun(frames);
}

// With 300 frames the limit of 300 bars cannot push a named frame out. With 20000 it depends on
// how many the steps name: LongRun's few all fit, while those of ManySteps and WideWalk do not.
const ScaleCase kScaleCases[] = {
    {"ShortStream", 10, ShortRun, true, true},
    {"LongRunOf300", 300, LongRun, true, true},
    {"LongRunOf20000", 20000, LongRun, true, true},
    {"ManyStepsOver300", 300, ManySteps, false, true},
    {"ManyStepsOver20000", 20000, ManySteps, false, false},
    {"WideWalkOver20000", 20000, WideWalk, true, false},
};

class SvgTimelineScale : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(SvgTimelineScale, PageStaysWithinWhatRenderersAccept)
{
    const Timeline timeline(GetParam().build(GetParam().frames));
    // The page size is read from the first element, the root, which must exist.
    ASSERT_FALSE(timeline.elements.empty());
    const Element& svg = timeline.elements[0];
    EXPECT_GT(Number(svg, "width"), 0.0);
    EXPECT_GT(Number(svg, "height"), 0.0);
    EXPECT_LE(Number(svg, "width"), 32767.0);
    EXPECT_LE(Number(svg, "height"), 32767.0);
}

TEST_P(SvgTimelineScale, EveryStepHasItsLaneOrIsCountedAsNotDrawn)
{
    const RunResult run = GetParam().build(GetParam().frames);
    const Timeline  timeline(run);
    const size_t    lanes = timeline.StepLanes();
    EXPECT_EQ(timeline.Id("step-" + std::to_string(lanes + 1)), nullptr);
    // If all steps fit, there must be no note about missing ones. Otherwise the drawn lanes are
    // the first steps without a gap, and a note has to account for the rest.
    if (GetParam().everyStepDrawn)
    {
        EXPECT_EQ(lanes, run.steps.size());
        EXPECT_EQ(timeline.Id("steps-not-drawn"), nullptr);
        return;
    }
    // Both bounds matter: a page with no lane at all, or one with every lane drawn, would not
    // match a case marked as having too many steps.
    ASSERT_GT(lanes, 0u);
    ASSERT_LT(lanes, run.steps.size());
    const Element* note = timeline.Id("steps-not-drawn");
    ASSERT_NE(note, nullptr);
    // If 40 of 1000 steps had lanes, the note would have to say "960 more steps" and name steps 41
    // to 1000. The escaped bytes below are a UTF-8 en dash.
    EXPECT_TRUE(Contains(note->text, std::to_string(run.steps.size() - lanes) + " more steps")) << note->text;
    EXPECT_TRUE(
        Contains(note->text, "steps " + std::to_string(lanes + 1) + "\xE2\x80\x93" + std::to_string(run.steps.size())))
        << note->text;
}

TEST_P(SvgTimelineScale, EveryReasonOfADrawnStepIsWholeInATooltip)
{
    const RunResult run = GetParam().build(GetParam().frames);
    const Timeline  timeline(run);
    // With no lanes the loop below would check nothing and pass.
    ASSERT_GT(timeline.StepLanes(), 0u);
    for (size_t i = 0; i < timeline.StepLanes(); ++i)
    {
        const zslsim::StepResult& step = run.steps[i];
        // A step may have no outcome text, and searching for an empty string would succeed on
        // anything.
        if (!step.outcome.empty())
        {
            EXPECT_TRUE(timeline.Shows(step.outcome)) << "step " << i + 1;
        }
        for (const zslsim::WalkReason& reason : step.reasons)
        {
            // The colon and space keep "frame 1" from matching the title of frame 15. The space
            // after the step number below does the same for steps 1 and 12.
            const std::string frame = "frame " + std::to_string(reason.seq) + ": ";
            // Over a drawn frame the mark names frame and reason; else the lane's words hold the reason.
            if (timeline.Id("frame-" + std::to_string(reason.seq)) != nullptr)
            {
                // Step, frame, reason and rule must all stand in one tooltip; found in separate
                // ones, they would not show that the mark explains this frame in this step.
                EXPECT_TRUE(timeline.Titled(
                    {"step " + std::to_string(i + 1) + " ", frame, reason.reason, "(rule " + reason.rule + ")"}))
                    << frame << reason.reason;
            }
            else
            {
                // A frame that was folded away has no bar to put a mark over. Its reason must
                // still be found unbroken, in a tooltip or in the drawn words.
                EXPECT_TRUE(timeline.Titled({reason.reason}) || timeline.Shows(reason.reason)) << reason.reason;
            }
        }
    }
}

TEST_P(SvgTimelineScale, AeLaneMarksEachDrawnFrameSettledOrNot)
{
    const RunResult run = GetParam().build(GetParam().frames);
    const Timeline  timeline(run);
    size_t          checked = 0;
    for (const zslsim::FrameRow& frame : run.frames)
    {
        const std::string seq = std::to_string(frame.seq);
        const Element*    ae  = timeline.Id("ae-" + seq);
        // A cell and a bar must come together: a frame with only one of them fails here, and a
        // frame with neither is skipped.
        EXPECT_EQ(ae != nullptr, timeline.Id("frame-" + seq) != nullptr) << seq;
        if (ae == nullptr)
        {
            continue;
        }
        // The state alone does not decide the class: a frame without metadata is expected as
        // unknown even if its aeState is 2 or 3.
        const bool settled = frame.aeState == 2 || frame.aeState == 3;
        EXPECT_EQ(Attribute(*ae, "class"), !frame.hasMetadata ? "ae-unknown"
                                           : settled          ? "ae-settled"
                                                              : "ae-unsettled")
            << seq;
        ++checked;
    }
    // The bars are counted from the document and the cells from the run, so a bar for a frame the
    // run does not have fails here.
    EXPECT_EQ(checked, timeline.DrawnFrames());
}

TEST_P(SvgTimelineScale, LongQueueZoomsToTheNamedFramesAndCountsTheRest)
{
    const RunResult run = GetParam().build(GetParam().frames);
    const Timeline  timeline(run);
    const size_t    drawn = timeline.DrawnFrames();
    EXPECT_LE(drawn, 300u);
    // A queue of up to 48 frames is drawn in full and says so. The checks on folds and on the zoom
    // note apply only above that.
    if (run.frames.size() <= 48)
    {
        EXPECT_EQ(drawn, run.frames.size());
        EXPECT_TRUE(timeline.Shows(std::to_string(run.frames.size()) + " frames, all drawn."));
        return;
    }
    const std::string leftOut = std::to_string(run.frames.size() - drawn) + " frames left out";
    EXPECT_TRUE(Contains(timeline.ZoomNote(), leftOut)) << timeline.ZoomNote();
    // The folds between the drawn frames add up to the frames left out.
    size_t folded = 0;
    for (size_t i = 0; i < timeline.elements.size(); ++i)
    {
        if (Attribute(timeline.elements[i], "id").rfind("fold-", 0) == 0)
        {
            // The text starts with a three-byte UTF-8 ellipsis and a space. Skipping those four
            // bytes puts strtoul on the number, so a fold that reads "129 frames left out" after
            // the ellipsis adds 129.
            folded += std::strtoul(timeline.elements[i].text.c_str() + std::strlen("\xE2\x8B\xAF "), nullptr, 10);
        }
    }
    // Fewer would mean a gap without a fold, more would mean a frame counted twice or also drawn.
    EXPECT_EQ(folded, run.frames.size() - drawn);
    size_t named = 0;
    for (size_t i = 0; i < timeline.StepLanes(); ++i)
    {
        for (uint32_t seq : NamedFrames(run.steps[i]))
        {
            const bool shown = timeline.Id("frame-" + std::to_string(seq)) != nullptr;
            named += shown ? 1 : 0;
            // Only some cases promise a bar for each named frame. In the others the zoom note has
            // to admit that named frames are missing, and at least one must still be drawn.
            if (GetParam().everyFrameNamed)
            {
                EXPECT_TRUE(shown) << seq;
            }
        }
    }
    EXPECT_GT(named, 0u);
    if (!GetParam().everyFrameNamed)
    {
        EXPECT_TRUE(Contains(timeline.ZoomNote(), "frames the steps name are left out too")) << timeline.ZoomNote();
    }
}

// The names are used as they stand, so each must be unique and made of characters gtest accepts in
// a test name.
INSTANTIATE_TEST_SUITE_P(SvgTimeline, SvgTimelineScale, ::testing::ValuesIn(kScaleCases),
                         [](const ::testing::TestParamInfo<ScaleCase>& param) { return param.param.name; });

TEST(SvgTimeline, ZoomLeavesOutFramesNoStepNames)
{
    const RunResult run = zslsim::test::SampleLongRun(300);
    const Timeline  timeline(run);
    // Frames 12-16 (old selection), 150-151 (lookup), 293-299 (newest selection) with two on each side.
    for (uint32_t seq : {10u, 18u, 148u, 153u, 291u, 300u})
    {
        EXPECT_NE(timeline.Id("frame-" + std::to_string(seq)), nullptr) << seq;
    }
    // Apart from 1 and 100, these lie directly beside the drawn ranges 10-18, 148-153 and 291-300,
    // so a margin one frame too wide is caught. The last range ends at 300 because the queue does.
    for (uint32_t seq : {1u, 9u, 19u, 100u, 147u, 154u, 290u})
    {
        EXPECT_EQ(timeline.Id("frame-" + std::to_string(seq)), nullptr) << seq;
    }
    // From 19 to 147 inclusive is 147 - 19 + 1 = 129 frames. The literal is split because a hex
    // escape takes every hex digit after it, so the 147 would become part of the escape.
    EXPECT_TRUE(Contains(timeline.At("fold-19").text, "129 frames left out: seq 19\xE2\x80\x93"
                                                      "147"))
        << timeline.At("fold-19").text;
}

TEST(SvgTimeline, AeLaneTellsSettledFromUnsettledAndUnknown)
{
    RunResult run               = zslsim::test::SampleSelectRun();
    // Only the state for ZSL is changed and aeState is left alone, so the two rows of cells can be
    // told apart. Index 5 is frame 6, as the sequence numbers start at 1.
    run.frames[5].aeStateForZsl = 1; // frame 6
    const Timeline timeline(run);
    const Element* unsettled = timeline.Id("ae-4");
    const Element* settled   = timeline.Id("ae-5");
    const Element* unknown   = timeline.Id("ae-3");
    ASSERT_NE(unsettled, nullptr);
    ASSERT_NE(settled, nullptr);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(Attribute(*unsettled, "class"), "ae-unsettled");
    EXPECT_EQ(Attribute(*settled, "class"), "ae-settled");
    EXPECT_EQ(Attribute(*unknown, "class"), "ae-unknown");
    // The class names alone are invisible to someone looking at the picture, so the colours must
    // differ as well.
    EXPECT_NE(Attribute(*unsettled, "fill"), Attribute(*settled, "fill"));
    EXPECT_NE(Attribute(*unknown, "fill"), Attribute(*settled, "fill"));
    // Frame 4 is unsettled in one row and settled in the other, which shows that each row is drawn
    // from its own value.
    EXPECT_EQ(Attribute(timeline.At("aezsl-4"), "class"), "ae-settled");
    EXPECT_EQ(Attribute(timeline.At("aezsl-6"), "class"), "ae-unsettled");
    EXPECT_TRUE(timeline.Titled({"frame 4: AE state 1 (searching), not settled"}));
    // The cells follow the bars on the time axis.
    EXPECT_NEAR(Number(*unsettled, "x"), Number(timeline.At("frame-4"), "x"), 0.02);
}

TEST(SvgTimeline, SelectionLaneShowsWindowOrderAndHowEachFrameFared)
{
    const RunResult           run    = zslsim::test::SampleLongRun(300);
    // The first step is the newest selection, the one that examined frames 293 to 299; its lane is
    // "step-1" and its band "window-1".
    const zslsim::StepResult& select = run.steps[0];
    const Timeline            timeline(run);
    const Element*            band = timeline.Id("window-1");
    ASSERT_NE(band, nullptr);
    // (frame 294's exposure start, frame 298's last row]
    EXPECT_NEAR(Number(*band, "x"), Number(timeline.At("frame-294"), "x"), 0.02);
    // The right edge is compared as x plus width on both sides, because the band and the bar start
    // at different places.
    EXPECT_NEAR(Number(*band, "x") + Number(*band, "width"),
                Number(timeline.At("frame-298"), "x") + Number(timeline.At("frame-298"), "width"), 0.02);
    EXPECT_TRUE(timeline.Shows("final order 295, 297, 299"));
    EXPECT_TRUE(timeline.Shows("asked for 3 ZSL and 0 fresh frames"));
    EXPECT_TRUE(timeline.Shows("consumer walk \xE2\x80\x94 AE not settled: 298; taken: 295, 297; manual exposure: "
                               "296; taken, not kept: best-shot ranked other frames higher: 294; outside the "
                               "window: 293"));
    EXPECT_TRUE(timeline.Shows("producer walk \xE2\x80\x94 taken: 299"));
    // 297 stands second in the final order 295, 297, 299, hence "#2".
    EXPECT_TRUE(timeline.Titled({"frame 297: taken (rule Taken), #2 of the final order"}));
    EXPECT_TRUE(timeline.Titled({"frame 298: passed over, AE not settled (rule AeNotSettled)"}));
    // Kept, taken but dropped, and passed over look different; each mark sits over its frame's bar.
    const size_t                       lane = timeline.byId.at("step-1");
    // The key joins shape, fill and stroke, so marks that look alike share one entry and the size
    // of the map is the number of different looks.
    std::map<std::string, std::string> fillOf;
    for (size_t i = 0; i < timeline.elements.size(); ++i)
    {
        const Element& mark = timeline.elements[i];
        // Only marks in this step's lane count, since other steps may mark the same frames. The
        // last condition keeps the read of the following element in range.
        if (Attribute(mark, "class") != "mark" || !Within(timeline.elements, i, lane) ||
            i + 1 == timeline.elements.size())
        {
            continue;
        }
        // Elements are in document order, so the one after a mark is its first child, the tooltip
        // that names its frame.
        const std::string& title = timeline.elements[i + 1].text;
        for (uint32_t seq : NamedFrames(select))
        {
            if (Contains(title, "frame " + std::to_string(seq) + ": "))
            {
                const Element& bar = timeline.At("frame-" + std::to_string(seq));
                // A circle is given by its centre, while other marks are taken to have a left edge
                // and a width, so their centre has to be worked out.
                const double   x =
                    mark.name == "circle" ? Number(mark, "cx") : Number(mark, "x") + Number(mark, "width") / 2.0;
                EXPECT_NEAR(x, Number(bar, "x") + Number(bar, "width") / 2.0, 0.05) << title;
                fillOf[mark.name + Attribute(mark, "fill") + Attribute(mark, "stroke")] = title;
            }
        }
    }
    // Frames 295, 297 and 299 are kept, 294 is taken but not kept, 293 and 296 are passed over,
    // and 298 fails on AE: seven frames, four looks.
    EXPECT_EQ(fillOf.size(), 4u) << "kept, taken not kept, passed over, AE not settled";
}

TEST(SvgTimeline, LookupLaneShowsTheTimestampWhatCameBackAndEachWait)
{
    const RunResult run = zslsim::test::SampleLongRun(300);
    const Timeline  timeline(run);
    const Element*  target = timeline.Id("target-2");
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(timeline.Shows("step 2 \xC2\xB7 find \xC2\xB7 looked for sensor timestamp " +
                               std::to_string(zslsim::test::SensorNsOf(150)) + " ns: a complete frame carried it"));
    // The diamond's middle is frame 150's QTimer time: 10 ms into its 15 ms bar.
    const Element&      bar = timeline.At("frame-150");
    // The diamond's corners are read like the gyro points, keeping x only. The first corner has
    // the same x as the middle, so xs[0] can be compared with the timestamp's place.
    std::istringstream  points(Attribute(*target, "points"));
    std::vector<double> xs;
    for (std::string point; points >> point;)
    {
        xs.push_back(std::strtod(point.c_str(), nullptr));
    }
    // xs[0] is read next, so a shape without points has to stop the test here; a diamond has
    // exactly four corners.
    ASSERT_EQ(xs.size(), 4u);
    EXPECT_NEAR(xs[0], Number(bar, "x") + Number(bar, "width") * 10.0 / 15.0, 0.05);
    EXPECT_TRUE(timeline.Titled({"step 2 returned frame 150 as #1"}));
    EXPECT_TRUE(timeline.Titled({"step 2 returned frame 151 as #2"}));
    EXPECT_TRUE(timeline.Titled({"step 2 waited 2.500 ms for frame 151 to complete"}));
    EXPECT_TRUE(timeline.Shows("returned 150, 151 (in the order returned); window filled forward from the oldest "
                               "complete frame; result 0"));
    EXPECT_TRUE(timeline.Shows("waited for frame 151 (2.500 ms)"));
}

TEST(SvgTimeline, LongWordsAreNeverCut)
{
    RunResult   run = zslsim::test::SampleSelectRun();
    std::string words;
    // The loop ends with because0 to because41, 409 characters, well over the 170 allowed for one
    // drawn text, so the words cannot be shown whole in one piece.
    for (int i = 0; words.size() < 400; ++i)
    {
        words += (i == 0 ? "" : " ") + std::string("because") + std::to_string(i);
    }
    run.steps[0].reasons[2].reason = words; // frame 6, passed over
    run.steps[0].outcome           = "ended " + words;
    const Timeline timeline(run);
    EXPECT_TRUE(timeline.Titled({"frame 6: passed over, " + words}));
    EXPECT_TRUE(timeline.Titled({"step 1 \xC2\xB7 select \xC2\xB7 ended " + words}));
    // The long reason serves as a group label here, followed by the frames it applies to, so it
    // has to survive in the middle of a longer text as well.
    EXPECT_TRUE(timeline.Titled({"consumer walk \xE2\x80\x94 taken: 5, 7, 8; " + words + ": 6; AE not settled: 4"}))
        << "the lane's words, broken over lines, are whole in their tooltip";
    EXPECT_TRUE(timeline.Titled({"step 1: " + words})) << "the note beside the bar is shortened only with a tooltip";
    // Only drawn text is limited; the tooltips above hold the full 409 characters. size() counts
    // bytes, so a dash or a middle dot uses up more than one.
    for (const std::string& text : timeline.texts)
    {
        EXPECT_LE(text.size(), 170u) << text;
    }
}

TEST(SvgTimeline, GyroIsThinnedToWhatThePixelsShow)
{
    const RunResult run    = zslsim::test::SampleLongRun(20000);
    size_t          points = 0;
    for (const Element& element : ElementsOf(run))
    {
        if (element.name == "polyline")
        {
            std::istringstream list(element.attributes.at("points"));
            // Every space-separated item is one point, so counting the items is enough and the
            // coordinates need no parsing.
            for (std::string point; list >> point;)
            {
                ++points;
            }
        }
    }
    // The lower bound makes sure that thinning has not emptied the trace. The upper one allows 2
    // points for each of 1100 columns, 2200 in all, however many samples the run has.
    EXPECT_GT(points, 100u);
    EXPECT_LE(points, 2u * 1100u) << "at most two points per pixel column of the plot";
}

} // namespace
