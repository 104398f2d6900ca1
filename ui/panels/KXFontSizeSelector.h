#pragma once

#include <array>
#include <memory>

#include "ui/shell/KXButton.h"

namespace vek
{
class Animator;
}

// The three-way FONT SIZE switch: every text of the window at its designed size, 10 % or 20 % larger.
// The choice is the application setting extraFontHeight; choosing saves it and lays out and repaints
// the whole window at once, since every component takes its fonts in its layout and paint. A ring
// around the chosen button slides over to a new choice, on the editor's animator.
class KXFontSizeSelector : public juce::Component
{
public:
    KXFontSizeSelector();
    ~KXFontSizeSelector() override;

    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

    // The button index the stored setting selects (0, 1 or 2).
    static int selectedIndex();
    // What a click on button i does.
    void select(int index);
    // Lays out and repaints every component below the top-level one, parents before children.
    static void relayoutTree(juce::Component& top);

    // The sliding ring: its centre now and where it is going.
    int getHighlightX() const { return highlightX; }
    int getHighlightTarget() const { return highlightTarget; }
    // One tick of the slide: a tenth of the way from where it started, the tenth tick landing exactly;
    // answers whether another tick is wanted.
    bool slideStep();
    static constexpr int slideTicks = 10;

    std::array<std::unique_ptr<KXTextButton>, 3> buttons;

private:
    juce::Rectangle<float> highlightArea() const;
    // Slides from the centre x towards the selected button's, on the animator of the editor the
    // selector sits in; jumps there when it has none.
    void slideFrom(int x);
    vek::Animator* findAnimator() const;

    int highlightX = 0;
    int highlightTarget = 0;
    int slideStart = 0;
    int ticksDone = slideTicks;
};
