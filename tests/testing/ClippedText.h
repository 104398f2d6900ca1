#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace testing_support
{
// Paints a component tree with the software renderer and notes every place where the framework cut a
// text short: text drawn with ellipses that does not fit its box ends in three dots the framework puts
// in place of what did not fit. A text of the program's own that ends in three dots is reported too,
// which is what we want: no label of this editor is meant to trail off. (The framework puts no dots
// in a box too narrow for three letters; such a cut is not seen here.)
class ClippedTextWatcher : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit ClippedTextWatcher(const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer(image) {}

    // Where each cut text ends, in the image's pixels.
    std::vector<juce::Point<int>> cuts;

    void drawGlyph(int glyphNumber, const juce::AffineTransform& glyphTransform) override
    {
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyphNumber, glyphTransform);
        const auto& font = getFont();
        if (glyphNumber != periodGlyph(font))
        {
            dotsInARow = 0;
            return;
        }
        if (++dotsInARow == 3)
        {
            cuts.push_back(toImage(juce::Point<float>().transformedBy(glyphTransform)));
        }
    }

    // Paints the whole tree of `component` into a new image of its size, as a snapshot would.
    static juce::Image paint(juce::Component& component, std::vector<juce::Point<int>>& cutsFound)
    {
        juce::Image image(component.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, juce::jmax(1, component.getWidth()),
                          juce::jmax(1, component.getHeight()), true, juce::SoftwareImageType());
        ClippedTextWatcher watcher(image);
        {
            juce::Graphics g(watcher);
            component.paintEntireComponent(g, true);
        }
        cutsFound = watcher.cuts;
        return image;
    }

    // What a cut at `where` (in `top`'s pixels) belongs to, for the report: the innermost component's
    // text, name or ID and its class.
    static juce::String describe(juce::Component& top, juce::Point<int> where)
    {
        auto* c = top.getComponentAt(where);
        if (c == nullptr)
            return "(nothing at " + where.toString() + ")";
        juce::String text;
        if (auto* button = dynamic_cast<juce::Button*>(c))
            text = button->getButtonText();
        else if (auto* label = dynamic_cast<juce::Label*>(c))
            text = label->getText();
        if (text.isEmpty())
            text = c->getName().isNotEmpty() ? c->getName() : c->getComponentID();
        return "\"" + text + "\" (" + typeid(*c).name() + ") at " + where.toString();
    }

private:
    int periodGlyph(const juce::Font& font)
    {
        auto* face = font.getTypefacePtr().get();
        const auto found = periods.find(face);
        if (found != periods.end())
            return found->second;
        juce::Array<int> glyphs;
        juce::Array<float> xs;
        font.getGlyphPositions(".", glyphs, xs);
        const int glyph = glyphs.isEmpty() ? -1 : glyphs.getFirst();
        periods[face] = glyph;
        return glyph;
    }

    juce::Point<int> toImage(juce::Point<float> p) const { return p.transformedBy(transform).roundToInt(); }

public:
    // The software renderer keeps its transform to itself; the watcher follows it beside it.
    void setOrigin(juce::Point<int> o) override
    {
        transform = juce::AffineTransform::translation(o.toFloat()).followedBy(transform);
        juce::LowLevelGraphicsSoftwareRenderer::setOrigin(o);
    }

    void addTransform(const juce::AffineTransform& t) override
    {
        transform = t.followedBy(transform);
        juce::LowLevelGraphicsSoftwareRenderer::addTransform(t);
    }

    void saveState() override
    {
        saved.push_back(transform);
        juce::LowLevelGraphicsSoftwareRenderer::saveState();
    }

    void restoreState() override
    {
        pop();
        juce::LowLevelGraphicsSoftwareRenderer::restoreState();
    }

    void beginTransparencyLayer(float opacity) override
    {
        saved.push_back(transform);
        juce::LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer(opacity);
    }

    void endTransparencyLayer() override
    {
        pop();
        juce::LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();
    }

private:
    std::map<juce::Typeface*, int> periods;
    int dotsInARow = 0;
    juce::AffineTransform transform;
    std::vector<juce::AffineTransform> saved;

    void pop()
    {
        if (!saved.empty())
        {
            transform = saved.back();
            saved.pop_back();
        }
    }
};
} // namespace testing_support
