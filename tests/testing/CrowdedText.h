#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace testing_support
{
// Finds text that runs into something else: letters that touch or lie under an icon of their own
// component, under what a child or another component draws over them, or beside another text. The
// tree is painted the way the framework paints it (each component clipped to its bounds and to the
// opaque siblings above it), one component at a time, while each mark is noted with its painter: the
// ink of every glyph, every filled rectangle, shape, line and image. A mark that holds the whole of
// a text is its background or frame; any other mark nearer to a glyph than a small clearance crowds
// that glyph.
class CrowdedTextWatcher : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Crowding
    {
        const juce::Component* textOwner;
        juce::String text;
        const juce::Component* otherOwner;
        juce::String other;         // the other text, or "icon" for a shape or image
        juce::Rectangle<int> where; // the glyph that is crowded, in the top component's pixels
        juce::String description;
    };

    // Paints `top` and returns every place where a text is crowded.
    static std::vector<Crowding> find(juce::Component& top)
    {
        juce::Image image(juce::Image::ARGB, juce::jmax(1, top.getWidth()), juce::jmax(1, top.getHeight()),
                          true, juce::SoftwareImageType());
        CrowdedTextWatcher watcher(image);
        watcher.top = &top;
        {
            juce::Graphics g(watcher);
            watcher.paintTree(top, g, true);
        }
        return watcher.crowdings();
    }

    // Less than this between a glyph's ink and a mark of its own control (an icon, a frame) reads as
    // touching it; a separate control beside the text needs a clear gap, more than a letter's space.
    static float clearance(float fontHeight, bool ownControl)
    {
        return ownControl ? juce::jmax(1.0f, fontHeight * 0.1f) : fontHeight * 0.4f;
    }

private:
    explicit CrowdedTextWatcher(const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer(image) {}

    struct Mark
    {
        const juce::Component* owner = nullptr;
        int order = 0;
        bool text = false;
        bool opaque = false; // hides what lies under its box
        const char* kind = "a mark";
        juce::Rectangle<float> box;                 // all of it
        std::vector<juce::Rectangle<float>> glyphs; // a text's letters, each its ink
        juce::String chars;
        float fontHeight = 0.0f;
        float baseline = 0.0f;
        float penX = 0.0f;           // where the last glyph was placed
        juce::Rectangle<float> clip; // where the text's painter could draw
    };

    struct State
    {
        juce::AffineTransform transform;
        bool clearFill = false;
        bool solidFill = true;
        bool layered = false; // inside a see-through layer
        float opacity = 1.0f;
        bool invisible() const { return clearFill || opacity <= 0.0f; }
    };

    //==============================================================================
    // The framework's own painting order and clipping, with the painter of each mark known.
    void paintTree(juce::Component& c, juce::Graphics& g, bool ignoreAlpha)
    {
        const float alpha = ignoreAlpha ? 1.0f : c.getAlpha();
        if (alpha <= 0.0f)
            return;
        if (alpha < 1.0f)
            g.beginTransparencyLayer(alpha);
        const auto clipBounds = g.getClipBounds();
        {
            juce::Graphics::ScopedSaveState ss(g);
            clipObscuredRegions(c, g, clipBounds, {});
            painter = &c;
            c.paint(g);
        }
        const auto& children = c.getChildren();
        for (int i = 0; i < children.size(); ++i)
        {
            auto& child = *children.getUnchecked(i);
            if (!child.isVisible())
                continue;
            juce::Graphics::ScopedSaveState ss(g);
            if (child.isTransformed())
            {
                g.addTransform(child.getTransform());
                if ((child.isPaintingUnclipped() && !g.isClipEmpty()) ||
                    g.reduceClipRegion(child.getBounds()))
                    paintWithinParent(child, g);
            }
            else if (clipBounds.intersects(child.getBounds()))
            {
                if (child.isPaintingUnclipped())
                    paintWithinParent(child, g);
                else if (g.reduceClipRegion(child.getBounds()))
                {
                    for (int j = i + 1; j < children.size(); ++j)
                    {
                        const auto& sibling = *children.getUnchecked(j);
                        if (sibling.isOpaque() && sibling.isVisible() && !sibling.isTransformed())
                            g.excludeClipRegion(sibling.getBounds());
                    }
                    if (!g.isClipEmpty())
                        paintWithinParent(child, g);
                }
            }
        }
        {
            juce::Graphics::ScopedSaveState ss(g);
            painter = &c;
            c.paintOverChildren(g);
        }
        if (alpha < 1.0f)
            g.endTransparencyLayer();
    }

    void paintWithinParent(juce::Component& child, juce::Graphics& g)
    {
        g.setOrigin(child.getPosition());
        paintTree(child, g, false);
    }

    // A component draws nothing where an opaque child of it, or of a see-through child, lies.
    static void clipObscuredRegions(const juce::Component& c, juce::Graphics& g, juce::Rectangle<int> clip,
                                    juce::Point<int> delta)
    {
        const auto& children = c.getChildren();
        for (int i = children.size(); --i >= 0;)
        {
            const auto& child = *children.getUnchecked(i);
            if (!child.isVisible() || child.isTransformed())
                continue;
            const auto inside = clip.getIntersection(child.getBounds());
            if (inside.isEmpty())
                continue;
            if (child.isOpaque() && child.getAlpha() >= 1.0f)
                g.excludeClipRegion(inside + delta);
            else
                clipObscuredRegions(child, g, inside - child.getPosition(), child.getPosition() + delta);
        }
    }

    //==============================================================================
    // The marks, as the renderer receives them.
public:
    void setOrigin(juce::Point<int> o) override
    {
        state.transform = juce::AffineTransform::translation(o.toFloat()).followedBy(state.transform);
        juce::LowLevelGraphicsSoftwareRenderer::setOrigin(o);
    }

    void addTransform(const juce::AffineTransform& t) override
    {
        state.transform = t.followedBy(state.transform);
        juce::LowLevelGraphicsSoftwareRenderer::addTransform(t);
    }

    void saveState() override
    {
        saved.push_back(state);
        juce::LowLevelGraphicsSoftwareRenderer::saveState();
    }

    void restoreState() override
    {
        pop();
        juce::LowLevelGraphicsSoftwareRenderer::restoreState();
    }

    void beginTransparencyLayer(float opacity) override
    {
        saved.push_back(state);
        state.layered = state.layered || opacity < 1.0f;
        juce::LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer(opacity);
    }

    void endTransparencyLayer() override
    {
        pop();
        juce::LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();
    }

    void setFill(const juce::FillType& fill) override
    {
        state.clearFill = fill.isColour() && fill.colour.isTransparent();
        state.solidFill = fill.isColour() && fill.colour.isOpaque();
        state.opacity = fill.getOpacity();
        juce::LowLevelGraphicsSoftwareRenderer::setFill(fill);
    }

    void setOpacity(float opacity) override
    {
        state.opacity = opacity;
        juce::LowLevelGraphicsSoftwareRenderer::setOpacity(opacity);
    }

    void fillRect(const juce::Rectangle<int>& r, bool replace) override
    {
        addShape(r.toFloat(), true, "a rectangle");
        juce::LowLevelGraphicsSoftwareRenderer::fillRect(r, replace);
    }

    void fillRect(const juce::Rectangle<float>& r) override
    {
        addShape(r, true, "a rectangle");
        juce::LowLevelGraphicsSoftwareRenderer::fillRect(r);
    }

    void fillRectList(const juce::RectangleList<float>& list) override
    {
        for (const auto& r : list)
            addShape(r, false, "a rectangle");
        juce::LowLevelGraphicsSoftwareRenderer::fillRectList(list);
    }

    void fillPath(const juce::Path& path, const juce::AffineTransform& t) override
    {
        // A rounded panel or pill hides nearly all of its box.
        addShape(path.getBoundsTransformed(t), true, "a shape");
        juce::LowLevelGraphicsSoftwareRenderer::fillPath(path, t);
    }

    void drawImage(const juce::Image& image, const juce::AffineTransform& t) override
    {
        addShape(inkOf(image).transformedBy(t), false, "an image");
        juce::LowLevelGraphicsSoftwareRenderer::drawImage(image, t);
    }

    void drawLine(const juce::Line<float>& line) override
    {
        addShape(juce::Rectangle<float>(line.getStart(), line.getEnd()).expanded(0.5f), false, "a line");
        juce::LowLevelGraphicsSoftwareRenderer::drawLine(line);
    }

    void drawGlyph(int glyphNumber, const juce::AffineTransform& t) override
    {
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyphNumber, t);
        if (state.invisible())
            return;
        const auto& font = getFont();
        const auto whole = t.followedBy(state.transform);
        const auto ink =
            glyphInk(font, glyphNumber)
                .transformedBy(juce::AffineTransform::scale(font.getHeight() * font.getHorizontalScale(),
                                                            font.getHeight())
                                   .followedBy(t));
        const auto shown = visible(ink);
        if (shown.isEmpty())
            return;
        const auto pen = juce::Point<float>().transformedBy(whole);
        const float height = font.getHeight() * std::sqrt(std::abs(whole.getDeterminant()));
        // The letters of one line of one text follow each other on one baseline.
        const bool sameRun = !marks.empty() && marks.back().text && marks.back().owner == painter &&
                             std::abs(marks.back().fontHeight - height) < 0.01f &&
                             std::abs(marks.back().baseline - pen.y) < 0.5f && pen.x >= marks.back().penX &&
                             pen.x <= marks.back().box.getRight() + height;
        if (!sameRun)
        {
            Mark m;
            m.owner = painter;
            m.order = (int)marks.size();
            m.text = true;
            m.fontHeight = height;
            m.baseline = pen.y;
            m.box = shown;
            m.clip = getClipBounds().toFloat().transformedBy(state.transform);
            marks.push_back(std::move(m));
        }
        auto& run = marks.back();
        run.box = run.box.getUnion(shown);
        run.glyphs.push_back(shown);
        run.chars << characterOf(font, glyphNumber);
        run.penX = pen.x;
    }

private:
    void pop()
    {
        if (!saved.empty())
        {
            state = saved.back();
            saved.pop_back();
        }
    }

    // The part of `box` (in the painter's coordinates) that the clip lets through, in the top
    // component's pixels; empty when nothing of it shows.
    juce::Rectangle<float> visible(juce::Rectangle<float> box)
    {
        box = box.getIntersection(getClipBounds().toFloat());
        if (box.isEmpty() || !clipRegionIntersects(box.getSmallestIntegerContainer()))
            return {};
        return box.transformedBy(state.transform);
    }

    // `box` is in the painter's coordinates.
    void addShape(juce::Rectangle<float> box, bool canHide, const char* kind)
    {
        if (state.invisible())
            return;
        box = visible(box);
        if (box.isEmpty())
            return;
        Mark m;
        m.owner = painter;
        m.order = (int)marks.size();
        m.box = box;
        m.kind = kind;
        m.opaque = canHide && state.solidFill && state.opacity >= 1.0f && !state.layered;
        marks.push_back(std::move(m));
    }

    // The area of an image that holds anything visible; a large image (a panel's background) is
    // taken whole.
    static juce::Rectangle<float> inkOf(const juce::Image& image)
    {
        if (image.getWidth() * image.getHeight() > 256 * 256 || !image.hasAlphaChannel())
            return image.getBounds().toFloat();
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
        int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (pixels.getPixelColour(x, y).getAlpha() > 24)
                {
                    left = juce::jmin(left, x);
                    right = juce::jmax(right, x);
                    top = juce::jmin(top, y);
                    bottom = juce::jmax(bottom, y);
                }
        if (right < 0)
            return {};
        return juce::Rectangle<int>(left, top, right - left + 1, bottom - top + 1).toFloat();
    }

    juce::Rectangle<float> glyphInk(const juce::Font& font, int glyph)
    {
        auto* face = font.getTypefacePtr().get();
        const auto key = std::make_pair(face, glyph);
        const auto found = inks.find(key);
        if (found != inks.end())
            return found->second;
        juce::Path outline;
        if (face != nullptr)
            face->getOutlineForGlyph(glyph, outline);
        return inks[key] = outline.getBounds();
    }

    juce::juce_wchar characterOf(const juce::Font& font, int glyph)
    {
        auto* face = font.getTypefacePtr().get();
        auto& table = characters[face];
        if (table.empty())
        {
            juce::String all;
            for (juce::juce_wchar ch = 33; ch < 127; ++ch)
                all << juce::String::charToString(ch);
            juce::Array<int> glyphs;
            juce::Array<float> xs;
            font.getGlyphPositions(all, glyphs, xs);
            for (int i = 0; i < glyphs.size() && i < all.length(); ++i)
                table.emplace(glyphs[i], all[i]);
            table.emplace(-1, '?');
        }
        const auto found = table.find(glyph);
        return found != table.end() ? found->second : (juce::juce_wchar)'?';
    }

    //==============================================================================
    std::vector<Crowding> crowdings() const
    {
        std::vector<Crowding> found;
        for (const auto& t : marks)
        {
            if (!t.text)
                continue;
            std::set<const juce::Component*> crowders; // one report per text and component
            for (const auto& k : marks)
            {
                if (&k == &t || (k.text && k.order < t.order) || crowders.count(k.owner) != 0)
                    continue; // each pair of texts once
                const bool related =
                    k.owner == t.owner || t.owner->isParentOf(k.owner) || k.owner->isParentOf(t.owner);
                const float gap = k.text ? 0.0f : clearance(t.fontHeight, related);
                if (!t.box.expanded(gap).intersects(k.box))
                    continue;
                if (k.box.contains(t.box))
                    continue; // the text's background or frame
                if (k.owner == t.owner && k.order < t.order && k.box.getX() <= t.box.getX() &&
                    k.box.getRight() >= t.box.getRight())
                    continue; // a band of its painter's background, across the whole text
                // Under a text lie its own painter's and its ancestors' marks; what other components
                // drew there before is covered by the text's panel or lies under an overlay by design.
                // Over it, a neighbour's marks count: a sibling of the text's component.
                if (!related && (k.order < t.order || !isNeighbour(t.owner, k.owner)))
                    continue;
                // Towards another branch of the tree, the clearance reaches only where the text's
                // painter could draw: an opaque sibling laid over the text's end hides it, it does not
                // crowd it.
                for (const auto& glyph : t.glyphs)
                {
                    if (hidden(glyph, t.order, (int)marks.size()))
                        continue; // a page laid over the text hides the letter
                    const auto near =
                        related ? glyph.expanded(gap) : glyph.expanded(gap).getIntersection(t.clip);
                    const juce::Rectangle<float>* hit = nullptr;
                    if (k.text)
                    {
                        for (const auto& other : k.glyphs)
                            if (hit == nullptr && near.intersects(other))
                                hit = &other;
                    }
                    else if (near.intersects(k.box))
                        hit = &k.box;
                    if (hit != nullptr && k.order < t.order &&
                        hidden(near.getIntersection(*hit), k.order, t.order))
                        hit = nullptr; // painted over before the text came
                    if (hit != nullptr)
                    {
                        Crowding c{t.owner,
                                   t.chars,
                                   k.owner,
                                   k.text ? k.chars : juce::String("icon"),
                                   glyph.getSmallestIntegerContainer(),
                                   {}};
                        c.description = "\"" + c.text + "\" (" + name(c.textOwner) + ") runs into " +
                                        (k.text ? "\"" + c.other + "\"" : juce::String(k.kind)) + " of " +
                                        name(c.otherOwner) + " at " + c.where.toString() + ", " +
                                        juce::String(distance(glyph, *hit), 1) + " px from a letter of " +
                                        juce::String(t.fontHeight, 1) + " px";
                        found.push_back(std::move(c));
                        crowders.insert(k.owner);
                        break;
                    }
                }
            }
        }
        return found;
    }

    // Whether an opaque mark painted between `from` and `to` covers all of `area`.
    bool hidden(juce::Rectangle<float> area, int from, int to) const
    {
        for (int i = from + 1; i < to; ++i)
            if (marks[(size_t)i].opaque && marks[(size_t)i].box.contains(area))
                return true;
        return false;
    }

    // `other` is a sibling of the text's component, or inside one.
    static bool isNeighbour(const juce::Component* text, const juce::Component* other)
    {
        const auto* parent = text->getParentComponent();
        return parent != nullptr && parent->isParentOf(other);
    }

    // How far apart two boxes are; 0 when they overlap.
    static float distance(juce::Rectangle<float> a, juce::Rectangle<float> b)
    {
        const float dx = juce::jmax(0.0f, b.getX() - a.getRight(), a.getX() - b.getRight());
        const float dy = juce::jmax(0.0f, b.getY() - a.getBottom(), a.getY() - b.getBottom());
        return juce::jmax(dx, dy);
    }

    juce::String name(const juce::Component* c) const
    {
        if (c == nullptr)
            return "?";
        juce::String label = c->getComponentID().isNotEmpty() ? c->getComponentID() : c->getName();
        if (auto* button = dynamic_cast<const juce::Button*>(c); button != nullptr && label.isEmpty())
            label = button->getButtonText();
        return juce::String(typeid(*c).name()) +
               (label.isNotEmpty() ? " \"" + label + "\"" : juce::String()) + " " +
               top->getLocalArea(c, c->getLocalBounds()).toString();
    }

    const juce::Component* top = nullptr;
    juce::Component* painter = nullptr;
    State state;
    std::vector<State> saved;
    std::vector<Mark> marks;
    std::map<std::pair<juce::Typeface*, int>, juce::Rectangle<float>> inks;
    std::map<juce::Typeface*, std::map<int, juce::juce_wchar>> characters;
};
} // namespace testing_support
