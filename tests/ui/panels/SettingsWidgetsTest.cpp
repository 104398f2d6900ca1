// The small pieces of the settings page: the note stepper, the switches, the tab component, the
// section frame and the pill colours of the row combo boxes.
#include <gtest/gtest.h>

#include "testing/MessageLoop.h"
#include "ui/panels/KXSettingsPanel.h"

namespace
{
// The GUI initialiser lives as long as the fixture, and gtest makes a new fixture for each test.
// Components declared in a test body are therefore destroyed while JUCE's message manager still
// exists.
struct SettingsWidgets : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F(SettingsWidgets, TheNoteStepperStopsAtItsEndsWithoutCallingItsOwner)
{
    KXSimpleStepper stepper;
    stepper.setSize(120, 30);
    int steps = 0;
    stepper.onStep = [&steps] { ++steps; };
    // The expected call count is 0 where the arrow has nowhere to go: 127 stays 127 on the way up
    // and 0 stays 0 on the way down. A step from 126 to 127 does reach the end but still counts as
    // one change.
    struct Case
    {
        double from;
        bool up;
        double to;
        int calls;
    };
    const Case cases[] = {
        {127, true, 127, 0}, {0, false, 0, 0}, {126, true, 127, 1}, {1, false, 0, 1}, {60, true, 61, 1}};
    for (const auto& c : cases)
    {
        // The callback captures this counter by reference, so it must restart for each case or
        // earlier clicks would be added in.
        steps = 0;
        stepper.slider->setValue(c.from, juce::dontSendNotification);
        auto& arrow = c.up ? *stepper.incrementButton : *stepper.decrementButton;
        // triggerClick only posts a message, so the loop has to run before the value and the
        // counter are read.
        arrow.triggerClick();
        testing_support::runMessagesFor(5);
        EXPECT_EQ(stepper.slider->getValue(), c.to) << c.from;
        EXPECT_EQ(steps, c.calls) << c.from;
    }
    struct Text
    {
        const char* typed;
        double value;
    };
    // Notes are numbered from C-2 = 0, twelve to an octave: 60 / 12 - 2 gives octave 3, and 127 =
    // 10 * 12 + 7 is the G of octave 8. Lower case letters and plain numbers are accepted too.
    for (const auto& t : {Text{"c3", 60}, Text{"C3", 60}, Text{"60", 60}, Text{"C-2", 0}, Text{"G8", 127}})
        EXPECT_EQ(stepper.slider->getValueFromText(t.typed), t.value) << t.typed;
    EXPECT_EQ(KXSimpleStepper::noteText(60), "C3");
    EXPECT_EQ(KXSimpleStepper::noteText(0), "C-2");
    EXPECT_EQ(KXSimpleStepper::noteText(127), "G8");
    // 128 is one past the highest MIDI note and has no name, so the text is empty.
    EXPECT_EQ(KXSimpleStepper::noteText(128), "");
    EXPECT_EQ(KXSimpleStepper().slider->getValue(), 2.0) << "a new stepper starts at 2";
}

TEST_F(SettingsWidgets, SwitchesToggleAndColourTheirCaptions)
{
    KXActiveToggle active;
    active.setSize(100, 30);
    EXPECT_FALSE(active.getToggleState());
    active.triggerClick();
    testing_support::runMessagesFor(5);
    EXPECT_TRUE(active.getToggleState());
    juce::Image image(juce::Image::ARGB, 100, 30, true);
    juce::Graphics g(image);
    // The colours are read after a paint, so the check holds whether the switch recolours its
    // labels on the click or while drawing.
    active.paintEntireComponent(g, false);
    EXPECT_EQ(active.onLabel->findColour(juce::Label::textColourId), juce::Colour(0xffebebeb));
    EXPECT_EQ(active.offLabel->findColour(juce::Label::textColourId), juce::Colour(0xff9398b7));

    KXMidiToggle kind("CC", "KEY");
    kind.setSize(90, 36);
    EXPECT_EQ(kind.onLabel->getText(), "CC");
    EXPECT_EQ(kind.offLabel->getText(), "KEY");
    // With a width of 90 the middle is 45: the first caption must end there or earlier, and the
    // second must start there or later.
    EXPECT_LE(kind.onLabel->getRight(), kind.getWidth() / 2);
    EXPECT_GE(kind.offLabel->getX(), kind.getWidth() / 2);
}

TEST_F(SettingsWidgets, TabBarsNarrowByTheirShareAndReportTheCurrentTab)
{
    for (const float reduction : {0.0f, 16.5f})
    {
        KXTabComponent tabs;
        juce::TabbedComponent plain(juce::TabbedButtonBar::TabsAtTop);
        int reported = -1;
        tabs.onTabChanged = [&reported](int i) { reported = i; };
        // The cast gives both list entries the same pointer type; without it the type of the
        // braced list could not be deduced.
        for (auto* t : {(juce::TabbedComponent*)&tabs, &plain})
        {
            t->addTab("A", juce::Colours::transparentBlack, nullptr, false);
            t->addTab("B", juce::Colours::transparentBlack, nullptr, false);
            t->setTabBarDepth(30);
        }
        // The share is set before the resize, so the layout that setSize starts already sees it.
        // It is a percentage: 16.5 of a 400 pixel bar takes off 66 and leaves 334. The plain
        // component supplies the width JUCE itself would choose.
        tabs.tabBarWidthReduction = reduction;
        tabs.setSize(400, 200);
        plain.setSize(400, 200);
        const auto base = plain.getTabbedButtonBar().getBounds();
        EXPECT_EQ(tabs.getTabbedButtonBar().getBounds(),
                  base.withWidth(base.getWidth() - (int)(base.getWidth() * reduction / 100.0f)));
        tabs.setCurrentTabIndex(1);
        EXPECT_EQ(reported, 1);
    }
}

TEST_F(SettingsWidgets, SectionFramesShowAResetButtonOnlyWhenAsked)
{
    juce::Component page;
    page.setSize(1000, 700);
    // The frames are declared after the page, so they are destroyed first and leave their parent
    // while it still exists.
    KXSettingsPanel::SectionFrame with("MIDI CC Mappings", true), without("Library Path", false);
    for (auto* f : {&with, &without})
    {
        page.addAndMakeVisible(*f);
        f->setBounds(0, 0, 400, 300);
    }
    EXPECT_TRUE(with.resetButton.isVisible());
    EXPECT_EQ(with.resetButton.getBounds(), juce::Rectangle<int>(300, 0, 100, 29));
    // The unwanted button is not merely hidden: it was never given a parent.
    EXPECT_EQ(without.resetButton.getParentComponent(), nullptr);
}

TEST_F(SettingsWidgets, RowComboPillsAreGreyOnlyForNothingChosen)
{
    EXPECT_EQ(KXMidiMappingComboLAF::pillColourFor("-"), juce::Colour(0xff343548));
    EXPECT_EQ(KXMidiMappingComboLAF::pillColourFor("CC7"), juce::Colour(0xffff6e81));
    // An empty text is not treated like "-": it gets the same colour as a real choice.
    EXPECT_EQ(KXMidiMappingComboLAF::pillColourFor(""), juce::Colour(0xffff6e81)) << "nothing selected";

    KXMidiDevicesTabsLAF look;
    juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtTop);
    juce::TabBarButton button("MIDI Outputs", bar);
    look.standalone = true;
    // Button and depth are the same in both calls, so the flag alone makes the difference between
    // 315 and 400.
    EXPECT_EQ(look.getTabButtonBestWidth(button, 100), 315);
    look.standalone = false;
    EXPECT_EQ(look.getTabButtonBestWidth(button, 100), 400);
}
