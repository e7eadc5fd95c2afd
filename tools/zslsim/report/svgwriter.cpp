// SVG element writing with every text and attribute value escaped.
#include "report/svgwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zslsim
{

// Writes SVG elements straight to a stream, keeping no record of what is open, so the caller must
// pair Begin with End and BeginGroup with EndGroup. Most shapes write an unfinished start tag and
// leave it to Close to end it, with or without a tooltip. Text and titles pass through XmlEscape,
// which works byte by byte and leaves multi-byte UTF-8 characters as they are, and coordinates
// pass through SvgNumber. Attribute strings are written unchanged, so they must arrive escaped and
// with a leading space.
std::string XmlEscape(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            // Control characters other than tab and line feed are not allowed in XML 1.0 at all.
            escaped += (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') ? ' ' : c;
            break;
        }
    }
    return escaped;
}

std::string SvgNumber(double value)
{
    // NaN and infinity would be printed as words, which are not SVG numbers.
    if (!std::isfinite(value))
    {
        return "0";
    }
    char text[40];
    std::snprintf(text, sizeof(text), "%.2f", value);
    std::string number = text;
    // "12.50" becomes "12.5" and "3.00" becomes "3." before the point goes too. The point stops
    // the loop, so "100.00" keeps the zeros of 100.
    while (!number.empty() && number.back() == '0')
    {
        number.pop_back();
    }
    if (!number.empty() && number.back() == '.')
    {
        number.pop_back();
    }
    // A tiny negative such as -0.001 is rounded to "-0.00" and stripped to "-0".
    return number == "-0" ? "0" : number;
}

std::string SvgAttribute(const std::string& name, const std::string& value)
{
    // Only the value is escaped; the name must already be a valid attribute name.
    return " " + name + "=\"" + XmlEscape(value) + "\"";
}

// Leaves the root element open for End to close. The viewBox matches the width and height, so one
// unit in all coordinates is one pixel.
void SvgWriter::Begin(double width, double height, const std::string& title, const std::string& fontFamily)
{
    m_out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"" << SvgAttribute("width", SvgNumber(width))
          << SvgAttribute("height", SvgNumber(height))
          << SvgAttribute("viewBox", "0 0 " + SvgNumber(width) + " " + SvgNumber(height))
          << SvgAttribute("font-family", fontFamily) << ">\n"
          << "<title>" << XmlEscape(title) << "</title>\n";
    // The white background must be the first shape, or it would cover the others.
    Rect(0, 0, width, height, " fill=\"#ffffff\"");
}

void SvgWriter::End()
{
    m_out << "</svg>\n";
}

// Expects a start tag that still lacks its closing bracket; name must be the element that tag
// opened, as it is used for the end tag.
void SvgWriter::Close(const char* name, const std::string& title)
{
    if (title.empty())
    {
        m_out << "/>\n";
        return;
    }
    m_out << "><title>" << XmlEscape(title) << "</title></" << name << ">\n";
}

// Adds an attribute to a start tag that is still open, so it comes between the element's name and
// its closing.
void SvgWriter::Points(const std::vector<std::pair<double, double>>& points)
{
    m_out << " points=\"";
    for (size_t i = 0; i < points.size(); ++i)
    {
        m_out << (i == 0 ? "" : " ") << SvgNumber(points[i].first) << "," << SvgNumber(points[i].second);
    }
    m_out << "\"";
}

void SvgWriter::Rect(double x, double y, double width, double height, const std::string& attributes,
                     const std::string& title)
{
    // SVG does not allow a negative width or height, so these become 0 and the rectangle is not
    // painted.
    m_out << "<rect x=\"" << SvgNumber(x) << "\" y=\"" << SvgNumber(y) << "\" width=\""
          << SvgNumber(std::max(width, 0.0)) << "\" height=\"" << SvgNumber(std::max(height, 0.0)) << "\""
          << attributes;
    Close("rect", title);
}

void SvgWriter::Line(double x1, double y1, double x2, double y2, const std::string& attributes,
                     const std::string& title)
{
    m_out << "<line x1=\"" << SvgNumber(x1) << "\" y1=\"" << SvgNumber(y1) << "\" x2=\"" << SvgNumber(x2) << "\" y2=\""
          << SvgNumber(y2) << "\"" << attributes;
    Close("line", title);
}

void SvgWriter::Circle(double cx, double cy, double radius, const std::string& attributes, const std::string& title)
{
    m_out << "<circle cx=\"" << SvgNumber(cx) << "\" cy=\"" << SvgNumber(cy) << "\" r=\"" << SvgNumber(radius) << "\""
          << attributes;
    Close("circle", title);
}

void SvgWriter::Text(double x, double y, const std::string& text, const std::string& attributes,
                     const std::string& title)
{
    m_out << "<text x=\"" << SvgNumber(x) << "\" y=\"" << SvgNumber(y) << "\"" << attributes << ">" << XmlEscape(text);
    // The element already has its text as content, so the tooltip is added as a further child here
    // instead of through Close.
    if (!title.empty())
    {
        m_out << "<title>" << XmlEscape(title) << "</title>";
    }
    m_out << "</text>\n";
}

void SvgWriter::Polyline(const std::vector<std::pair<double, double>>& points, const std::string& attributes)
{
    m_out << "<polyline";
    Points(points);
    // A polyline takes no tooltip and so ends its own tag.
    m_out << attributes << "/>\n";
}

void SvgWriter::Polygon(const std::vector<std::pair<double, double>>& points, const std::string& attributes,
                        const std::string& title)
{
    m_out << "<polygon";
    Points(points);
    m_out << attributes;
    Close("polygon", title);
}

// The id must be unique in the document, since later elements refer to the clip path by it.
void SvgWriter::ClipRect(const std::string& id, double x, double y, double width, double height)
{
    m_out << "<defs><clipPath" << SvgAttribute("id", id) << ">";
    m_out << "<rect x=\"" << SvgNumber(x) << "\" y=\"" << SvgNumber(y) << "\" width=\"" << SvgNumber(width)
          << "\" height=\"" << SvgNumber(height) << "\"/></clipPath></defs>\n";
}

void SvgWriter::BeginGroup(const std::string& attributes)
{
    m_out << "<g" << attributes << ">\n";
}

// Call it directly after BeginGroup, before any shape, so that the title is the group's first
// child.
void SvgWriter::Title(const std::string& title)
{
    m_out << "<title>" << XmlEscape(title) << "</title>\n";
}

void SvgWriter::EndGroup()
{
    m_out << "</g>\n";
}

} // namespace zslsim
