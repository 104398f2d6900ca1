#include <gtest/gtest.h>

#include "state/KXAppSettings.h"
#include "testing/ClippedText.h"
#include "ui/resources/KXFonts.h"
#include "ui/shell/KXButton.h"

using testing_support::ClippedTextWatcher;

namespace
{
// A caption drawn the framework's way, cut with dots when it does not fit.
struct Caption : juce::Component
{
    juce::String text;
    void paint(juce::Graphics& g) override
    {
        g.setFont(getWavehaus128BoldFont(16.0f, 0.1f));
        g.drawText(text, getLocalBounds(), juce::Justification::centred, true);
    }
};

// A child inside a parent, so that the watcher has to follow the origin.
template <typename Child>
struct Holder
{
    juce::Component parent;
    Child child;

    template <typename... Args>
    explicit Holder(juce::Rectangle<int> bounds, Args&&... args) : child(std::forward<Args>(args)...)
    {
        parent.setSize(bounds.getRight() + 20, bounds.getBottom() + 20);
        parent.addAndMakeVisible(child);
        child.setBounds(bounds);
    }
};

struct ScopedFontSize
{
    explicit ScopedFontSize(int percent) : kept(KXAppSettings::instance().extraFontHeight)
    {
        KXAppSettings::instance().extraFontHeight = percent;
    }
    ~ScopedFontSize() { KXAppSettings::instance().extraFontHeight = kept; }
    int kept;
};
} // namespace

// The gallery fails on every text that the framework cuts short; this is what it relies on.
TEST(ClippedTextWatcher, FindsATextCutShortAndWhereItIs)
{
    struct Case
    {
        const char* text;
        int width;
        bool cut;
    };
    const Case cases[] = {{"RST.", 80, false},
                          {"RST.", 30, true},
                          {"EXPORT", 120, false},
                          {"EXPORT", 45, true},
                          {"", 4, false},
                          {"Export as Audio file..", 400, false}, // two dots of its own are no cut
                          {"Wait...", 200, true}};                // three are
    for (const auto& c : cases)
    {
        Holder<Caption> holder({30, 20, c.width, 24});
        holder.child.text = c.text;
        std::vector<juce::Point<int>> cuts;
        const auto image = ClippedTextWatcher::paint(holder.parent, cuts);
        EXPECT_EQ(image.getWidth(), holder.parent.getWidth());
        ASSERT_EQ(cuts.size(), c.cut ? 1u : 0u) << c.text << " in " << c.width;
        if (c.cut)
            EXPECT_TRUE(holder.child.getBounds().contains(cuts.front())) << cuts.front().toString();
    }
}

// A caption of fixed width keeps all its letters at every font size: the control strip's "RST." at the
// width the strip gives it in a 1024-pixel window.
TEST(ClippedTextWatcher, AButtonCaptionFitsAtEveryFontSize)
{
    for (const int percent : {0, 10, 20})
    {
        ScopedFontSize size(percent);
        Holder<KXTextButton> holder({878, 136, 19, 23}, juce::Colours::transparentBlack);
        holder.child.setButtonText("RST.");
        holder.child.textHeight = 35.0f;
        std::vector<juce::Point<int>> cuts;
        ClippedTextWatcher::paint(holder.parent, cuts);
        EXPECT_TRUE(cuts.empty()) << percent << " %: "
                                  << ClippedTextWatcher::describe(holder.parent, cuts.front());
    }
}

TEST(ClippedTextWatcher, FittingLeavesAFontThatFitsAsItIs)
{
    const auto font = getWavehaus128BoldFont(20.0f, 0.1f);
    EXPECT_EQ(fittedToWidth(font, "MIXER", 1000.0f).getHeight(), font.getHeight());
    const auto fitted = fittedToWidth(font, "MIXER", 30.0f);
    EXPECT_LT(fitted.getHeight(), font.getHeight());
    EXPECT_LE(fitted.getStringWidthFloat("MIXER"), 30.0f);
}
