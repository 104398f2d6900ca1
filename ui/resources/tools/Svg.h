#pragma once

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A small SVG writer for the editor's artwork. Every picture is a set of shapes that are either
// outlined or filled, never both: the editor paints icons as one-colour silhouettes from their
// outlines, and a shape that is both would lose its fill there.
namespace art
{
// The interface palette.
namespace tone
{
inline const std::string dim = "#858AAB";
inline const std::string accent = "#FF6E81";
inline const std::string light = "#EBEBEB";
inline const std::string white = "#FFFFFF";
inline const std::string shape = "#3B3C53";
inline const std::string dark = "#252533";
inline const std::string field = "#343548";
inline const std::string raised = "#474963";
inline const std::string highlight = "#6C495F";
inline const std::string rose = "#DB5288";
inline const std::string red = "#F55464";
inline const std::string thumb = "#C9CCDB";
inline const std::string yellow = "#F5DE6F";
} // namespace tone

// One line weight and corner radius for every icon on the 24-unit grid.
constexpr double lineWeight = 1.8;
constexpr double cornerRadius = 2.5;

inline std::string num(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", std::abs(v) < 0.0005 ? 0.0 : v);
    std::string s = buffer;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

struct Pt
{
    double x, y;
};

class Svg
{
public:
    explicit Svg(double width = 24, double height = 24) : w(width), h(height) {}

    // Shapes after this call are outlined in the colour.
    Svg& stroke(const std::string& colour, double width = lineWeight)
    {
        style = "fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + num(width) +
                "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
        return *this;
    }

    // Shapes after this call are filled with the colour.
    Svg& fill(const std::string& colour, double opacity = 1.0)
    {
        style = "fill=\"" + colour + "\"" + (opacity < 1.0 ? " fill-opacity=\"" + num(opacity) + "\"" : "");
        return *this;
    }

    Svg& line(double x1, double y1, double x2, double y2)
    {
        return add("<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) +
                   "\"");
    }

    Svg& poly(std::initializer_list<Pt> points, bool closed = false) { return poly(std::vector<Pt>(points), closed); }

    Svg& poly(const std::vector<Pt>& points, bool closed = false)
    {
        std::string p;
        for (auto& pt : points)
            p += (p.empty() ? "" : " ") + num(pt.x) + "," + num(pt.y);
        return add(std::string(closed ? "<polygon" : "<polyline") + " points=\"" + p + "\"");
    }

    Svg& path(const std::string& d) { return add("<path d=\"" + d + "\""); }

    Svg& circle(double cx, double cy, double r)
    {
        return add("<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\"");
    }

    Svg& ellipse(double cx, double cy, double rx, double ry)
    {
        return add("<ellipse cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" rx=\"" + num(rx) + "\" ry=\"" + num(ry) +
                   "\"");
    }

    Svg& rect(double x, double y, double width, double height, double r = 0)
    {
        return add("<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(width) + "\" height=\"" +
                   num(height) + "\"" + (r > 0 ? " rx=\"" + num(r) + "\"" : ""));
    }

    // Shapes until end() are drawn with the transform ("rotate(90 12 12)", "translate(2 0)" ...).
    Svg& begin(const std::string& transform)
    {
        body += "<g transform=\"" + transform + "\">\n";
        return *this;
    }

    Svg& end()
    {
        body += "</g>\n";
        return *this;
    }

    std::string str() const
    {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(w) + "\" height=\"" + num(h) +
               "\" viewBox=\"0 0 " + num(w) + " " + num(h) + "\">\n" + body + "</svg>\n";
    }

    double width() const { return w; }
    double height() const { return h; }

private:
    Svg& add(const std::string& element)
    {
        body += element + " " + style + "/>\n";
        return *this;
    }

    double w, h;
    std::string style = "fill=\"#000000\"";
    std::string body;
};

// Path data helpers.
inline std::string M(double x, double y) { return "M" + num(x) + " " + num(y) + " "; }
inline std::string L(double x, double y) { return "L" + num(x) + " " + num(y) + " "; }
inline std::string Q(double cx, double cy, double x, double y)
{
    return "Q" + num(cx) + " " + num(cy) + " " + num(x) + " " + num(y) + " ";
}
inline std::string C(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    return "C" + num(c1x) + " " + num(c1y) + " " + num(c2x) + " " + num(c2y) + " " + num(x) + " " + num(y) + " ";
}
inline std::string A(double rx, double ry, double rotation, bool large, bool sweep, double x, double y)
{
    return "A" + num(rx) + " " + num(ry) + " " + num(rotation) + " " + (large ? "1" : "0") + " " + (sweep ? "1" : "0") +
           " " + num(x) + " " + num(y) + " ";
}
inline std::string Z() { return "Z "; }

// An arc of a circle from angle a0 to a1 (degrees, 0 = right, clockwise on screen) as path data.
inline std::string arc(double cx, double cy, double r, double a0, double a1)
{
    const double k = 3.14159265358979 / 180.0;
    const double x0 = cx + r * std::cos(a0 * k), y0 = cy + r * std::sin(a0 * k);
    const double x1 = cx + r * std::cos(a1 * k), y1 = cy + r * std::sin(a1 * k);
    return M(x0, y0) + A(r, r, 0, std::abs(a1 - a0) > 180, a1 > a0, x1, y1);
}
} // namespace art
