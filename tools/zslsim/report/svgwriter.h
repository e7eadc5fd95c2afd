// A small writer of SVG 1.1 elements: escaped text and attributes, numbers in a fixed short form.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zslsim
{

/// `text` with & < > " ' replaced by their XML entities, so it is safe as character data and as an
/// attribute value.
std::string XmlEscape(const std::string& text);

/// A coordinate with at most two decimals and no trailing zeros ("12.5", "3").
std::string SvgNumber(double value);

/// name="value" with the value escaped, and a leading space.
std::string SvgAttribute(const std::string& name, const std::string& value);

/// Writes one document to a stream. The caller composes presentation attributes (with SvgAttribute
/// for anything that is not a constant); positions and text go through the writer.
class SvgWriter
{
public:
    explicit SvgWriter(std::ostream& out) : m_out(out) {}

    void Begin(double width, double height, const std::string& title, const std::string& fontFamily);
    void End();

    // A non-empty `title` becomes the element's <title> child: the tooltip a viewer shows over it.
    void Rect(double x, double y, double width, double height, const std::string& attributes,
              const std::string& title = "");
    void Line(double x1, double y1, double x2, double y2, const std::string& attributes, const std::string& title = "");
    void Circle(double cx, double cy, double radius, const std::string& attributes, const std::string& title = "");
    void Text(double x, double y, const std::string& text, const std::string& attributes,
              const std::string& title = "");
    void Polyline(const std::vector<std::pair<double, double>>& points, const std::string& attributes);
    void Polygon(const std::vector<std::pair<double, double>>& points, const std::string& attributes,
                 const std::string& title = "");
    /// A rectangle clip path named `id` for later `clip-path="url(#id)"`.
    void ClipRect(const std::string& id, double x, double y, double width, double height);
    void BeginGroup(const std::string& attributes);
    /// A <title> of the element just opened (a group's tooltip for everything in it).
    void Title(const std::string& title);
    void EndGroup();

private:
    /// "/>" without a title, else "><title>...</title></name>".
    void Close(const char* name, const std::string& title);
    void Points(const std::vector<std::pair<double, double>>& points);

    std::ostream& m_out;
};

} // namespace zslsim
