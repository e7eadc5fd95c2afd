// The SVG timeline: a well-formed document whatever the names in it, the selected frames' order on
// their bars, each selection's window band where its sensor timestamps fall, the gyro trace.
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

struct Element
{
    std::string                        name;
    std::map<std::string, std::string> attributes; ///< values with entities decoded
    std::string                        text;       ///< character data directly inside, decoded
};

/// A strict little XML reader, enough for the timeline: elements, attributes in double quotes, the
/// five predefined entities, comments and the XML declaration. Fills `problem` on the first fault.
class XmlReader
{
public:
    explicit XmlReader(const std::string& document) : m_doc(document) {}

    bool Read(std::vector<Element>& elements, std::string& problem)
    {
        std::vector<size_t> open; // indexes into `elements`
        size_t              roots = 0;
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
            if (!Decode(m_doc.substr(m_at, lt - m_at), text, problem))
            {
                return false;
            }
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
        if (!open.empty())
        {
            return Fail("unclosed <" + elements[open.back()].name + ">", problem);
        }
        return roots == 1 || Fail("not exactly one root", problem);
    }

private:
    bool Fail(const std::string& what, std::string& problem)
    {
        problem = what + " at offset " + std::to_string(m_at);
        return false;
    }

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
        roots += open.empty() ? 1 : 0;
        elements.push_back(element);
        if (!selfClosing)
        {
            open.push_back(elements.size() - 1);
        }
        return true;
    }

    static bool IsNameChar(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == ':' || c == '.';
    }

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
            if (m_doc.compare(m_at, 2, "/>") == 0 || m_doc.compare(m_at, 1, ">") == 0)
            {
                selfClosing = m_doc[m_at] == '/';
                m_at += selfClosing ? 2 : 1;
                return true;
            }
            const std::string name = ReadName();
            if (name.empty() || m_doc.compare(m_at, 2, "=\"") != 0)
            {
                return Fail("bad attribute in <" + element.name + ">", problem);
            }
            m_at += 2;
            const size_t end = m_doc.find('"', m_at);
            std::string  value;
            if (end == std::string::npos || m_doc.find('<', m_at) < end ||
                !Decode(m_doc.substr(m_at, end - m_at), value, problem))
            {
                return problem.empty() ? Fail("bad value of " + name, problem) : false;
            }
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
        for (size_t i = 0; i < raw.size(); ++i)
        {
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
                    i += std::strlen(entity) - 1;
                    known = true;
                    break;
                }
            }
            if (!known)
            {
                return Fail("bare '&'", problem);
            }
        }
        return true;
    }

    const std::string& m_doc;
    size_t             m_at = 0;
};

std::vector<Element> ElementsOf(const RunResult& run)
{
    std::ostringstream out;
    zslsim::WriteSvgTimeline(run, out);
    std::vector<Element> elements;
    std::string          problem;
    EXPECT_TRUE(XmlReader(out.str()).Read(elements, problem)) << problem;
    return elements;
}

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

double Number(const Element& element, const char* attribute)
{
    const auto found = element.attributes.find(attribute);
    EXPECT_NE(found, element.attributes.end()) << element.name << " has no " << attribute;
    return found == element.attributes.end() ? 0.0 : std::strtod(found->second.c_str(), nullptr);
}

TEST(SvgTimeline, IsWellFormedAndEscapesEveryName)
{
    const std::string names[] = {"AE & focus", "<script>alert(1)</script>", "it's \"quoted\"", "plain"};
    for (const std::string& name : names)
    {
        RunResult run                       = zslsim::test::SampleSelectRun();
        run.scenario                        = name;
        run.steps[0].reasons[0].reason      = "odd <reason> & more";
        const std::vector<Element> elements = ElementsOf(run);
        ASSERT_FALSE(elements.empty()) << name;
        EXPECT_EQ(elements[0].name, "svg");
        EXPECT_EQ(elements[0].attributes.at("version"), "1.1");
        bool titled = false;
        bool reason = false;
        for (const Element& element : elements)
        {
            titled = titled || (element.name == "title" && element.text == "zslsim timeline: " + name);
            reason = reason || (element.name == "text" && element.text == "odd <reason> & more");
        }
        EXPECT_TRUE(titled) << name;
        EXPECT_TRUE(reason) << name;
    }
}

TEST(SvgTimeline, LongNameIsWrappedOntoTitleLinesNotCut)
{
    RunResult run = zslsim::test::SampleSelectRun();
    run.scenario  = "";
    for (int word = 0; run.scenario.size() < 220; ++word)
    {
        run.scenario += (word == 0 ? "" : " ") + std::string("word") + std::to_string(word);
    }
    std::string drawnTitle;
    for (const Element& element : ElementsOf(run))
    {
        if (element.name == "text" && element.attributes.count("font-size") != 0 &&
            element.attributes.at("font-size") == "18")
        {
            EXPECT_LE(element.text.size(), 100u) << element.text;
            drawnTitle += (drawnTitle.empty() ? "" : " ") + element.text;
        }
    }
    EXPECT_EQ(drawnTitle, "zslsim timeline: " + run.scenario);
}

TEST(SvgTimeline, SelectedFramesCarryTheirOrderOnTheirBar)
{
    const RunResult              run      = zslsim::test::SampleSelectRun();
    const std::vector<Element>   elements = ElementsOf(run);
    const std::vector<uint32_t>& order    = run.steps[0].zslFinalList;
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
    EXPECT_NEAR(Number(*band, "x"), Number(*first, "x"), 0.02);
    EXPECT_NEAR(Number(*band, "x") + Number(*band, "width"), Number(*last, "x") + Number(*last, "width"), 0.02);
    EXPECT_LE(Number(*band, "y"), Number(*first, "y"));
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
        for (std::string point; points >> point;)
        {
            xs.push_back(std::strtod(point.c_str(), nullptr));
        }
        EXPECT_EQ(xs.size(), run.gyroMagnitude.size());
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    }
    EXPECT_EQ(polylines, 1u);
}

} // namespace
