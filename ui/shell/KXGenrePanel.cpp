/*
 * Mirrors the preset manager's genreRandomTags as a filtered grid of toggle buttons.
 * rebuildGenreButtons() copies the tags under the content lock, creates the matching buttons and
 * lays them out again. A click goes to the manager through toggleGenreRandomTag(), while changes
 * reported by the manager update one button or rebuild the list. Those updates set the toggles
 * without notification, so they do not go back to the manager as clicks. Painting depends on
 * showList, and the scroll fades also on the viewport's atTop and atBottom flags.
 */
#include "ui/shell/KXGenrePanel.h"

#include "state/KXManager.h"
#include "support/tables/KXMusicalTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
int truncatedShare(int dimension, float percent)
{
    return (int)((float)dimension * percent / 100.0f);
}

// Id 0 is refused and the upper bound is exclusive. rebuildGenreButtons() relies on this check
// before it indexes kx::GenreNames.
bool isGenreId(int id)
{
    return id >= 1 && id < kx::NumGenres;
}

const juce::Colour dimText(0xffacb1d2);
} // namespace

//==============================================================================
KXGenrePanel::GenreButton::GenreButton(uint8_t genreId, juce::Drawable* picture) : thumbnail(picture)
{
    // genreRandomTagChanged() finds a button by comparing this decimal text.
    setComponentID(juce::String(genreId));
    // JUCE flips the toggle before it calls onClick, so the handler set in addButton() reads the
    // new state.
    setClickingTogglesState(true);
}

void KXGenrePanel::GenreButton::mouseUp(const juce::MouseEvent& e)
{
    const int moved = juce::roundToInt(e.getMouseDownPosition().getDistanceFrom(e.getPosition()));
    // The limit is a tenth of the height and is itself still a click: at height 120, a move of 12
    // pixels toggles and 13 does not. The drag path skips the base mouseUp(), which would trigger
    // the click, so it has to put the button back to its normal state itself.
    if (moved > truncatedShare(getHeight(), 10.0f))
    {
        // The list was dragged: the release scrolled it and is no click.
        setState(juce::Button::buttonNormal);
        return;
    }
    juce::TextButton::mouseUp(e);
}

void KXGenrePanel::GenreButton::paintButton(juce::Graphics& g, bool, bool)
{
    const int w = getWidth(), h = getHeight();
    if (getToggleState())
    {
        g.setColour(juce::Colour(0xff3b3c53));
        g.fillRoundedRectangle(getLocalBounds().toFloat(), (float)h * 7.0f / 100.0f);
    }
    // The margin is 7% of the width on both axes, and the largest centred square is taken from
    // what remains. A 100 x 120 button gives a margin of 7 and a square of 86 at (7, 17).
    const float m = (float)w * 7.0f / 100.0f;
    const float iw = juce::jmax((float)w - 2.0f * m, 0.0f), ih = juce::jmax((float)h - 2.0f * m, 0.0f);
    const float s = juce::jmin(iw, ih);
    const juce::Rectangle<float> square(m + (iw - s) / 2.0f, m + (ih - s) / 2.0f, s, s);

    juce::Path path;
    path.addRoundedRectangle(square, s * 7.0f / 100.0f);
    const int radius = truncatedShare(w, 4.0f);
    // The shadow is drawn before the clip is set, because it falls outside the path and would be
    // cut off.
    juce::DropShadow(juce::Colours::black.withAlpha((juce::uint8)0x40), radius, {0, radius}).drawForPath(g, path);

    // Restores the clip region when the function returns.
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(path);
    if (thumbnail != nullptr)
        thumbnail->drawWithin(g, square, juce::RectanglePlacement::centred, 1.0f);
}

//==============================================================================
KXGenrePanel::ViewportComponent::ViewportComponent(KXPresetManager& p) : presets(&p)
{
    // Keeps the drawn grid in an image, so scrolling can reuse it instead of painting each
    // thumbnail again.
    setBufferedToImage(true);
    presets->addListener(this);
}

KXGenrePanel::ViewportComponent::~ViewportComponent()
{
    presets->removeListener(this);
}

void KXGenrePanel::ViewportComponent::addButton(uint8_t genreId, bool selected)
{
    auto button = std::make_unique<GenreButton>(genreId, KXImageStore::getGenreThumbnailForId(genreId));
    // The initial state is set silently, since it comes from the manager and must not be reported
    // back as a choice.
    button->setToggleState(selected, juce::dontSendNotification);
    auto* raw = button.get();
    // The raw pointer cannot outlive its target, because the button owns the lambda that holds it.
    button->onClick = [p = presets, raw, genreId] { p->toggleGenreRandomTag(genreId, raw->getToggleState()); };
    addAndMakeVisible(*button);
    buttons.push_back(std::move(button));
}

void KXGenrePanel::ViewportComponent::genreRandomTagsReset()
{
    // The flags are copied under the lock, and the buttons are changed after it is released.
    std::vector<bool> flags;
    {
        const std::lock_guard<vek::RecursiveMutex> lock(presets->getContentLock());
        for (const auto& [id, selected] : presets->genreRandomTags)
            flags.push_back(selected);
    }
    // Flags and buttons are paired by position, so differing counts, as when a search hides
    // genres, make the pairing meaningless. The panel's own reset handler rebuilds the list in any
    // case.
    if (flags.size() != buttons.size())
        return;
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState(flags[i], juce::dontSendNotification);
}

void KXGenrePanel::ViewportComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int gap = truncatedShare(w, 2.0f);
    juce::Grid grid;
    grid.columnGap = juce::Grid::Px(gap);
    grid.rowGap = juce::Grid::Px(gap);
    using Track = juce::Grid::TrackInfo;
    for (int c = 0; c < 5; ++c)
        grid.templateColumns.add(Track(juce::Grid::Fr(1)));
    // Rounds up to whole rows: 7 buttons give (7 + 4) / 5 = 2, and none give 0.
    const int rows = ((int)buttons.size() + 4) / 5;
    for (int r = 0; r < rows; ++r)
        grid.templateRows.add(Track(juce::Grid::Fr(1)));
    // Grid areas are given as row, then column, both counted from 1. The seventh button, i = 6,
    // goes to row 2, column 2.
    for (size_t i = 0; i < buttons.size(); ++i)
        grid.items.add(juce::GridItem(*buttons[i]).withArea((int)i / 5 + 1, (int)i % 5 + 1));
    // Empty cells up to the end of the last row keep every column the same width.
    for (size_t i = buttons.size(); i % 5 != 0; ++i)
        grid.items.add(juce::GridItem().withArea((int)i / 5 + 1, (int)i % 5 + 1));
    const int x = truncatedShare(w, 5.0f);
    grid.performLayout({x, 0, juce::jmax(w - 2 * x, 0), h});
}

//==============================================================================
void KXGenrePanel::KXViewPort::visibleAreaChanged(const juce::Rectangle<int>& area)
{
    atTop = area.getY() == 0;
    const auto* content = getViewedComponent();
    // A list that is not scrolled counts as being at the top only, even when all of it fits.
    atBottom = area.getY() != 0 && content != nullptr && area.getBottom() == content->getHeight();
}

void KXGenrePanel::SearchLAF::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour(juce::Colour(0xff3b3c53));
    g.fillRoundedRectangle(1.0f, 1.0f, (float)juce::jmax(width - 2, 0), (float)juce::jmax(height - 2, 0),
                           (float)height * 0.5f);
}

void KXGenrePanel::ResetLAF::drawButtonText(juce::Graphics& g, juce::TextButton& b, bool, bool down)
{
    const int w = b.getWidth(), h = b.getHeight();
    g.setColour(down ? juce::Colours::white : dimText);
    const auto font = getNexaBoldFont((float)h * 28.0f / 100.0f, 0.1f);
    g.setFont(font);
    g.drawFittedText("Reset", b.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
    const int x = truncatedShare(w, 31.0f);
    // The underline stays below the letters when a larger font size makes them taller.
    const int lineY =
        juce::jmax(truncatedShare(h, 63.0f), (int)std::ceil(((float)h + font.getHeight()) / 2.0f));
    // Keeps the underline inside the button and at least one pixel thick, as h / 100 is 0 below a
    // height of 100. With h = 50 and a font 14 high, 63% gives 31 and the text's lower edge 32, so
    // the line is drawn at 32.
    g.fillRect(x, juce::jmin(lineY, h - 1), juce::jmax(w - 2 * x, 0), juce::jmax(h / 100, 1));
}

void KXGenrePanel::ViewPortLAF::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width,
                                              int height, bool isVertical, int thumbStart, int thumbSize,
                                              bool mouseOver, bool)
{
    const auto trackColour = bar.findColour(juce::ScrollBar::trackColourId);
    const auto thumbColour = bar.findColour(juce::ScrollBar::thumbColourId);
    g.setColour(trackColour);
    g.fillRoundedRectangle((float)x + 1.0f, (float)y + 1.0f, (float)juce::jmax(width - 2, 0),
                           (float)juce::jmax(height - 2, 0), (float)width / 2.0f);

    // thumbStart and thumbSize run along the scrolling direction, so they serve as y and height
    // for a vertical bar and as x and width for a horizontal one.
    auto thumb = isVertical ? juce::Rectangle<int>(x, thumbStart, width, thumbSize)
                            : juce::Rectangle<int>(thumbStart, y, thumbSize, height);
    thumb = thumb.reduced(1);
    auto lit = thumbColour;
    if (mouseOver)
    {
        // Moves a channel a fifth of the way to white: 100 becomes 255 - 124 = 131. A channel at
        // 255 stays the same, so the white thumb set by this panel does not change here.
        const auto lighten = [](juce::uint8 c) { return (juce::uint8)(255 - (int)((255 - c) * 0.8f)); };
        lit = juce::Colour(lighten(thumbColour.getRed()), lighten(thumbColour.getGreen()),
                           lighten(thumbColour.getBlue()), thumbColour.getAlpha());
    }
    g.setColour(lit);
    g.fillRoundedRectangle(thumb.toFloat(), 4.0f);
    if (isVertical)
    {
        g.setColour(thumbColour);
        g.fillRoundedRectangle((float)x + 1.0f, (float)thumbStart + 1.0f, (float)juce::jmax(width - 2, 0),
                               (float)juce::jmax(thumbSize - 2, 0), (float)width / 2.0f);
    }
}

//==============================================================================
KXGenrePanel::KXGenrePanel(KXManager& m, juce::ColourGradient& gradient)
    : manager(m), presets(m.getPresetManager()), backgroundGradient(gradient)
{
    // setLookAndFeel() does not take ownership; the look objects are members of the panel, and the
    // destructor detaches them.
    searchBox.setLookAndFeel(&searchLook);
    searchBox.setColour(juce::TextEditor::textColourId, dimText);
    searchBox.setColour(juce::CaretComponent::caretColourId, juce::Colour(0xffebebeb));
    searchBox.setTextToShowWhenEmpty("Search", dimText);
    searchBox.setJustification(juce::Justification::centredLeft);
    addAndMakeVisible(searchBox);

    resetButton.setLookAndFeel(&resetLook);
    resetButton.onClick = [this] { reset(); };
    addAndMakeVisible(resetButton);

    auto content = std::make_unique<ViewportComponent>(presets);
    list = content.get();
    // The viewport takes ownership of the content and deletes it, while list remains a plain
    // pointer for access.
    viewport.setViewedComponent(content.release(), true);
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xffffffff));
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::trackColourId, juce::Colour(0xff3b3c53));
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::backgroundColourId, juce::Colour(0xff3b3c53));
    viewport.setLookAndFeel(&viewportLook);
    viewport.setScrollBarsShown(true, false);
    viewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::all);
    addAndMakeVisible(viewport);

    // Registered only after list is set, because the listener callbacks use it.
    presets.addListener(this);
}

KXGenrePanel::~KXGenrePanel()
{
    // Detaches the panel from the manager first, so no callback reaches it during teardown. The
    // grid removes its own registration when the viewport deletes it.
    presets.removeListener(this);
    searchBox.removeListener(this);
    searchBox.setLookAndFeel(nullptr);
    resetButton.setLookAndFeel(nullptr);
    viewport.setLookAndFeel(nullptr);
}

void KXGenrePanel::refresh()
{
    searchBox.clear(); // also forgets its undo history
    // Rebuilt explicitly, so the list is renewed even when the search was already empty and no
    // text changed.
    rebuildGenreButtons();
}

void KXGenrePanel::rebuildGenreButtons()
{
    list->clearButtons();
    const auto search = searchBox.getText();
    std::vector<std::pair<uint8_t, bool>> genres;
    {
        const std::lock_guard<vek::RecursiveMutex> lock(presets.getContentLock());
        // Copying the tags keeps the lock short: buttons are created and laid out without holding
        // it.
        genres.assign(presets.genreRandomTags.begin(), presets.genreRandomTags.end());
    }
    int built = 0;
    for (const auto& [id, selected] : genres)
    {
        // Ids come from preset files and packs; the genre table knows 1 to 67 only.
        if (!isGenreId(id))
            continue;
        // Matches any part of the genre name, ignoring case.
        if (search.isNotEmpty() && !kx::GenreNames[id].containsIgnoreCase(search))
            continue;
        list->addButton(id, selected);
        ++built;
    }
    // A search without hits keeps the page and its search box visible, so the text can be changed.
    // Only an empty result without a search leads to the notice.
    showList = built > 0 || search.isNotEmpty();
    viewport.setVisible(showList);
    searchBox.setVisible(showList);
    resetButton.setVisible(showList);
    resized();
    // Needed even though resized() sets the list's size, because JUCE calls a component's
    // resized() only when its size changes. Going from 7 to 8 buttons keeps two rows and the same
    // size, and the new buttons would have no bounds.
    list->resized();
    repaint();
}

void KXGenrePanel::genreRandomTagChanged(uint8_t genreId, bool selected)
{
    // A genre hidden by the search has no button, so the loop finds nothing; the next rebuild
    // reads its state from the manager.
    const auto id = juce::String(genreId);
    for (const auto& b : list->getButtons())
        if (b->getComponentID() == id)
        {
            b->setToggleState(selected, juce::dontSendNotification);
            b->repaint();
            return;
        }
}

void KXGenrePanel::reset()
{
    // The text change brings hidden genres back through textEditorTextChanged().
    searchBox.setText({}, true);
    presets.resetGenreRandomTags();
}

void KXGenrePanel::resized()
{
    searchBox.setBoundsRelative(0.31f, 0.16f, 0.37f, 0.04f);
    // The font and indent derive from the box's height, so the bounds have to be set first.
    const int bh = searchBox.getHeight();
    searchBox.applyFontToAllText(getNexaBoldFont((float)bh * 35.0f / 100.0f, 0.1f));
    searchBox.setIndents((int)((float)bh * 80.0f / 100.0f), 0);
    // resized() runs many times, but a JUCE listener list does not add the same listener twice.
    searchBox.addListener(this);

    resetButton.setBoundsRelative(0.84f, 0.155f, 0.07f, 0.05f);
    viewport.setBoundsRelative(0.03f, 0.25f, 0.94f, 0.70f);
    const int vw = viewport.getWidth(), vh = viewport.getHeight();
    viewport.setScrollBarThickness(juce::jmax(truncatedShare(vw, 0.5f), 1));

    const int n = (int)list->getButtons().size();
    const int rows = (n + 4) / 5;
    const int width = juce::jmax(vw - truncatedShare(vw, 3.0f), 0);
    // Each row takes 30% of the viewport's height, with gaps of 2% of its width between rows. For
    // a 1000 x 700 viewport and 17 buttons, 4 rows give 4 * 210 + 60 = 900, so the list scrolls.
    // With no buttons the gap term is -20, which the clamp below turns into 0.
    const int height = rows * truncatedShare(vh, 30.0f) + (int)((float)(2 * (rows - 1) * vw) / 100.0f);
    list->setSize(width, juce::jmax(height, 0));
}

void KXGenrePanel::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // The shared gradient's points are converted from the parent's coordinates to the panel's.
    // paintOverChildren(), which runs after this, uses the result to match the top fade to the
    // background.
    localGradient = backgroundGradient;
    if (const auto* parent = getParentComponent())
    {
        localGradient.point1 = getLocalPoint(parent, backgroundGradient.point1);
        localGradient.point2 = getLocalPoint(parent, backgroundGradient.point2);
    }
    kxshell::fillPageBackground(g, *this, backgroundGradient, (float)H * 0.5f / 100.0f);

    const auto h = (float)H;
    if (showList)
    {
        g.setColour(juce::Colours::white);
        g.setFont(getNexaBoldFont(h * 2.1f / 100.0f, 0.1f));
        const int titleY = truncatedShare(H, 5.9f);
        g.drawFittedText("Pick a Style", 0, titleY, W, H - titleY, juce::Justification::centredTop, 1, 1.0f);
        g.setColour(dimText);
        g.setFont(getNexaBoldFont(h * 1.4f / 100.0f, 0.1f));
        const int textY = truncatedShare(H, 9.6f);
        g.drawFittedText("You may select up to 3 styles and Brevonix will generate new patterns and sounds based "
                         "on these selections.\t\t\t \r\n If no style is selected, all new patterns will be "
                         "generated randomly based on the complexity that is set on the main page.",
                         0, textY, W, H - textY, juce::Justification::centredTop, 1, 1.0f);
        return;
    }

    // The notice is sized in shares of the panel's height, text widths included, and centred
    // across its width.
    const float iconW = h * 5.3f / 100.0f;
    if (auto* warning = KXImageStore::getImage("warning"))
        warning->drawWithin(g, {((float)W - iconW) / 2.0f, h * 34.365f / 100.0f, iconW, h * 4.42f / 100.0f},
                            juce::RectanglePlacement::centred, 1.0f);
    g.setColour(juce::Colour(0xffebebeb));
    g.setFont(getNexaBoldFont(h * 2.1f / 100.0f, 0.1f));
    const float titleW = h * 15.486f / 100.0f;
    g.drawFittedText("Library Missing",
                     juce::Rectangle<float>(((float)W - titleW) / 2.0f, h * 41.998f / 100.0f, titleW,
                                            h * 2.26f / 100.0f)
                         .toNearestInt(),
                     juce::Justification::centred, 1);
    g.setColour(juce::Colour(0xff9398b7));
    g.setFont(getNexaBoldFont(h * 1.4f / 100.0f, 0.1f));
    const float textW = h * 70.259f / 100.0f;
    g.drawFittedText("No presets found. Please make sure that the Factory Library has been Imported.",
                     juce::Rectangle<float>(((float)W - textW) / 2.0f, h * 46.645f / 100.0f, textW,
                                            h * 3.866f / 100.0f)
                         .toNearestInt(),
                     juce::Justification::centred, 2);
}

void KXGenrePanel::paintOverChildren(juce::Graphics& g)
{
    // The fades appear only while the list is scrolled between its ends; at either end neither one
    // is drawn.
    if (!showList || viewport.atTop || viewport.atBottom)
        return;
    const auto W = (float)getWidth(), H = (float)getHeight();
    const auto v = viewport.getBounds().toFloat();
    // The fade height is what the viewport has beyond 65% of the panel's height. In a panel 1000
    // high, the viewport covers 250 to 950, so f is 50 and the lower fade runs from 900 to 950.
    const float f = juce::jmax(v.getHeight() - H * 65.0f / 100.0f, 0.0f);
    const float x0 = v.getX() + W * 4.0f / 100.0f;
    const float width = juce::jmax(juce::jmax(v.getRight() - x0, 0.0f) - W * 6.0f / 100.0f, 0.0f);
    // Also keeps f from being zero in the division for M below.
    if (f <= 0.0f || width <= 0.0f)
        return;
    const juce::Colour fade(0xff4e506c);

    const float bottomY = v.getY() + H * 65.0f / 100.0f;
    g.setGradientFill(juce::ColourGradient(fade.withAlpha(0.0f), 0.0f, bottomY, fade, 0.0f, bottomY + f, false));
    g.fillRect(x0, bottomY, width, f);

    const auto p1 = localGradient.point1, p2 = localGradient.point2;
    const bool twoColours = localGradient.getNumColours() >= 2;
    // Finds how far down the background gradient the viewport's top lies: 0.25 for a gradient from
    // 0 to 1000 and a top at 250. Equal end points give 0 instead of a division by zero, which
    // selects the first colour.
    const double proportion = p2.y != p1.y ? (v.getY() - p1.y) / (p2.y - p1.y) : 0.0;
    const auto startColour = !twoColours || proportion <= 0.0 ? localGradient.getColour(0)
                                                              : localGradient.getColourAtPosition(proportion);
    // Locates the end of the background gradient within the top fade. With the viewport's top at
    // 250, f = 50 and p2.y = 275, M is 0.5, and the second colour is added halfway down with alpha
    // 127. An end below the fade is clamped to 1, which makes that colour fully transparent.
    const double M = juce::jlimit(0.0, 1.0, (double)(p2.y - v.getY()) / f);
    juce::ColourGradient top(startColour, 0.0f, v.getY(), fade.withAlpha(0.0f), 0.0f, v.getY() + f, false);
    if (twoColours)
        top.addColour(M, localGradient.getColour(1).withAlpha((juce::uint8)((1.0 - M) * 255.0)));
    g.setGradientFill(top);
    g.fillRect(x0, v.getY(), width, f);
}
