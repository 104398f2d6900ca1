// The sample editor: every control as a table of gesture -> undo steps and model values, the ALL tab,
// RESET, lock, the tune limits, the zoom exchange and the panel closing itself.
#include "tests/ui/panels/PanelTestSupport.h"

#include "state/KXProcessor.h"
#include "support/KXExposedParameterId.h"
#include "ui/panels/KXSampleEditorPanel.h"

using testing_support::runMessagesFor;

namespace
{
// Track numbers have two bases here. The samples go into track indices 0 and 1, which select()
// addresses as 1 and 2, because select(0) is the ALL tab. select(3) therefore reaches index 2,
// which the fixture gives no sample.
class SampleEditor : public panel_test::PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        loadSamples({0, 1});
        panel = std::make_unique<KXSampleEditorPanel>(model());
        panel->setSize(1000, 420);
    }
    void TearDown() override
    {
        // The panel was built on model(), so it goes before the base fixture takes its own state
        // down.
        panel.reset();
        PanelFixture::TearDown();
    }

    KXTrack& track(int t) { return *model().getTrack(t); }
    void select(uint8_t n)
    {
        // The panel follows the model through the message loop, so the loop runs before the caller
        // reads a control or makes a gesture.
        model().setSelectedTrack(n);
        runMessagesFor(5);
    }
    // Turns fractions of a component's size into local coordinates. Fractions outside 0 to 1 give
    // points beyond the edge: fy = -0.4 on a height of 100 is y = -40, as in a drag that leaves
    // the control.
    static juce::Point<float> at(juce::Component& c, float fx, float fy)
    {
        return {c.getWidth() * fx, c.getHeight() * fy};
    }
    void clickAndSettle(juce::Button& b)
    {
        // triggerClick only posts the click. Without running the message loop the handler would
        // not have run yet when the caller checks the model.
        b.triggerClick();
        runMessagesFor(20);
    }
    float hostValue(int base, int t)
    {
        // Parameters of one kind sit side by side, one per track, so t is a zero-based index added
        // to the first track's parameter. getValue is the host's normalised 0 to 1 value, not
        // hertz.
        return processor->getParameters()[base + t]->getValue();
    }

    std::unique_ptr<KXSampleEditorPanel> panel;
};

// One row of the table. The undo steps made by act are compared with undoSteps, and expect then
// checks the model before the loop puts the values back.
struct Gesture
{
    const char* name;
    uint8_t selected; // 0 the ALL tab, n track n
    std::function<void(KXSampleEditorPanel&, KXManager&)> act;
    int undoSteps;
    std::function<void(KXManager&)> expect;
};
} // namespace

TEST_F(SampleEditor, EachGestureMakesTheUndoStepsAndValuesOfItsRow)
{
    using panel_test::drag;
    auto eachTrack = [](KXManager& m, const std::function<void(KXTrack&)>& f)
    {
        // This walks the tracks without a sample too, so the ALL rows show that filter settings
        // reach those as well.
        for (auto& t : m.getTracks())
            f(*t);
    };
    const Gesture gestures[] = {
        {"ALL: filter switch on", 0, [this](auto& p, auto&) { clickAndSettle(*p.filterSwitch); }, 1,
         [&](KXManager& m) { eachTrack(m, [](KXTrack& t) { EXPECT_TRUE(t.isFilterActive()) << (int)t.getIndex(); }); }},
        {"ALL: high-pass", 0, [this](auto& p, auto&) { clickAndSettle(*p.hpButton); }, 1,
         [&](KXManager& m)
         { eachTrack(m, [](KXTrack& t) { EXPECT_EQ(t.getFilterType(), FilterHighPass) << (int)t.getIndex(); }); }},
        {"ALL: one cutoff drag over many values", 0,
         [](auto& p, auto&)
         {
             auto& s = *p.cutoffSlider;
             // A press and four moves change the value several times, yet the row allows one undo
             // step: a drag is undone as a whole.
             drag(s, at(s, 0.1f, 0.5f), {at(s, 0.3f, 0.5f), at(s, 0.5f, 0.5f), at(s, 0.7f, 0.5f), at(s, 0.8f, 0.5f)});
         },
         1,
         [&](KXManager& m)
         {
             // The first track's value is the reference for the others, because the exact hertz
             // depends on the slider's pixels. The bound above holds since the drag ends at 0.8 of
             // the slider, whose middle already stands for 3500 Hz.
             const float hz = m.getTrack(0)->getFilterFrequency();
             EXPECT_GT(hz, 3500.0f);
             eachTrack(m, [hz](KXTrack& t) { EXPECT_FLOAT_EQ(t.getFilterFrequency(), hz) << (int)t.getIndex(); });
         }},
        {"track 2: one resonance drag", 2,
         [](auto& p, auto&)
         {
             auto& s = *p.resonanceSlider;
             drag(s, at(s, 0.05f, 0.5f), {at(s, 0.2f, 0.5f), at(s, 0.4f, 0.5f), at(s, 0.6f, 0.5f)});
         },
         1,
         [](KXManager& m)
         {
             EXPECT_GT(m.getTrack(1)->getFilterResonance(), 4.0f);
             EXPECT_FLOAT_EQ(m.getTrack(0)->getFilterResonance(), 1.0f) << "only the selected track";
         }},
        {"track 1: a cutoff set without a drag", 1,
         [](auto& p, auto&) { p.cutoffSlider->setValue(900.0, juce::sendNotificationSync); }, 1,
         [](KXManager& m)
         {
             // No mouse press or release frames this change, yet it must count as one complete
             // undo step. The other track keeps 150, the value the loop writes back between rows.
             EXPECT_FLOAT_EQ(m.getTrack(0)->getFilterFrequency(), 900.0f);
             EXPECT_FLOAT_EQ(m.getTrack(1)->getFilterFrequency(), 150.0f);
         }},
        {"ALL: REVERSE does nothing", 0, [this](auto& p, auto&) { clickAndSettle(*p.reverseButton); }, 0,
         [&](KXManager& m)
         { eachTrack(m, [](KXTrack& t) { EXPECT_FALSE(t.getSample().isReversed()) << (int)t.getIndex(); }); }},
        {"ALL: RESET records one empty step", 0, [this](auto& p, auto&) { clickAndSettle(*p.resetButton); }, 1,
         [](KXManager& m) { EXPECT_FALSE(m.getTrack(0)->isFilterActive()); }},
        {"track 1: REVERSE", 1, [this](auto& p, auto&) { clickAndSettle(*p.reverseButton); }, 0,
         [](KXManager& m)
         {
             // The flag changes while the row expects 0 undo steps: reversing is not recorded as a
             // step.
             EXPECT_TRUE(m.getTrack(0)->getSample().isReversed());
             EXPECT_FALSE(m.getTrack(1)->getSample().isReversed());
         }},
        {"track 1: LOCK", 1, [this](auto& p, auto&) { clickAndSettle(*p.lockButton); }, 0,
         [](KXManager& m) { EXPECT_TRUE(m.getTrack(0)->getSample().isParamsLocked()); }},
        {"track 1: a fade-in drag", 1,
         [](auto& p, auto&)
         {
             auto& f = *p.fadeInComponent;
             // Dragging up raises the fade. The last two points lie above the component, so the
             // drag has to go on after the mouse leaves it.
             drag(f, at(f, 0.5f, 0.5f), {at(f, 0.5f, 0.2f), at(f, 0.5f, -0.2f), at(f, 0.5f, -0.4f)});
         },
         1,
         [this](KXManager& m)
         {
             const double v = m.getTrack(0)->getSample().getFadeIn();
             EXPECT_GT(v, 0.0);
             // The control works in percent and the sample stores a fraction: 30 on the control is
             // 0.3 in the model.
             EXPECT_DOUBLE_EQ(v, panel->fadeInComponent->getValue() * 0.01);
         }},
        {"track 1: a tune arrow step", 1, [this](auto& p, auto&) { clickAndSettle(*p.tuneComponent->rightArrow); }, 1,
         [](KXManager& m) { EXPECT_EQ(m.getTrack(0)->getTune(), 1); }},
        {"track 1: one tune drag", 1,
         [](auto& p, auto&)
         {
             auto& s = *p.tuneComponent->slider;
             drag(s, at(s, 0.5f, 0.5f), {at(s, 0.5f, 0.3f), at(s, 0.5f, 0.1f), at(s, 0.5f, -0.5f)});
         },
         1, [](KXManager& m) { EXPECT_GT(m.getTrack(0)->getTune(), 1); }},
        {"ALL: a tune arrow changes no track", 0,
         [this](auto& p, auto&) { clickAndSettle(*p.tuneComponent->rightArrow); }, 0,
         [&](KXManager& m) { eachTrack(m, [](KXTrack& t) { EXPECT_EQ(t.getTune(), 0) << (int)t.getIndex(); }); }},
    };

    // The rows share one panel and one model, so each row settles, is checked and then has its
    // main values put back before the next one starts.
    for (const auto& g : gestures)
    {
        SCOPED_TRACE(g.name);
        select(g.selected);
        // Counting starts after the selection has settled, so neither the selection nor the
        // previous row's clean-up is charged to this gesture.
        startCountingUndoSteps();
        g.act(*panel, model());
        runMessagesFor(10);
        EXPECT_EQ(newUndoSteps(), g.undoSteps);
        g.expect(model());
        // Puts back what the rows rely on. Fades and filter type are not among it, so a new row
        // that depends on those must set them itself.
        for (auto& t : model().getTracks())
        {
            t->getSample().setLockParams(false);
            t->getSample().setReverse(false);
            t->setTune(0);
            t->setFilterActive(false, true, false);
            t->setFilterFrequency(150.0f, true, false);
            t->setFilterResonance(1.0f, true, false);
        }
        runMessagesFor(5);
    }
}

TEST_F(SampleEditor, ResetRestoresTheSoundKeepsReverseAndTellsTheHost)
{
    select(1);
    auto& t = track(0);
    auto& s = t.getSample();
    // Everything RESET touches is first moved off its default, so that each later check can only
    // pass if the reset wrote that value.
    s.setStartPosition(0.2, juce::dontSendNotification);
    s.setFadeIn(0.3);
    s.setFadeOut(0.4);
    s.setReverse(true);
    t.setTune(7);
    t.setFilterActive(true, true, false);
    t.setFilterFrequency(5000.0f, true, false);
    t.setFilterResonance(9.0f, true, false);
    t.setFilterType(FilterBandPass, true);
    s.getWaveform().setZoomLeft(20, false);
    s.getWaveform().setZoomRight(60);
    // Locked on purpose: the reset has to work on a locked sample and release the lock as well.
    s.setLockParams(true);
    runMessagesFor(10);
    // Proves the host had seen the filter go on. Without this, the 0 expected after the reset
    // could pass even if the host was never told.
    ASSERT_FLOAT_EQ(hostValue(TrackFilterActiveParameter, 0), 1.0f);
    const float defaultCutoffOnHost = [&]
    {
        // Taken from the parameter itself, because the host sees a normalised value and 150 Hz
        // cannot be compared with it directly.
        auto* p = processor->getParameters()[TrackFilterFrequencyParameter];
        return p->getDefaultValue();
    }();

    startCountingUndoSteps();
    clickAndSettle(*panel->resetButton);

    // All the values below go back in a single undo step, however many of them changed.
    EXPECT_EQ(newUndoSteps(), 1);
    EXPECT_FALSE(s.isParamsLocked());
    EXPECT_DOUBLE_EQ(s.getStartPosition(), 0.0);
    EXPECT_DOUBLE_EQ(s.getEndPosition(), 1.0);
    EXPECT_DOUBLE_EQ(s.getFadeIn(), 0.0);
    EXPECT_DOUBLE_EQ(s.getFadeOut(), 0.0);
    EXPECT_TRUE(s.isReversed()) << "RESET leaves the reverse flag";
    EXPECT_EQ(t.getTune(), 0);
    EXPECT_FALSE(t.isFilterActive());
    EXPECT_FLOAT_EQ(t.getFilterFrequency(), 150.0f);
    EXPECT_FLOAT_EQ(t.getFilterResonance(), 1.0f);
    EXPECT_EQ(t.getFilterType(), FilterLowPass);
    EXPECT_EQ(s.getWaveform().getZoomLeft(), 0);
    EXPECT_EQ(s.getWaveform().getZoomRight(), 100);
    // The host's parameters follow the reset.
    EXPECT_FLOAT_EQ(hostValue(TrackFilterActiveParameter, 0), 0.0f);
    EXPECT_FLOAT_EQ(hostValue(TrackFilterFrequencyParameter, 0), defaultCutoffOnHost);
    // The controls show it.
    EXPECT_FALSE(panel->filterSwitch->getToggleState());
    EXPECT_TRUE(panel->lpButton->getToggleState());
    EXPECT_EQ(panel->tuneComponent->slider->getValue(), 0.0);
    EXPECT_EQ(panel->zoomBar->getStart(), 0);
    // The bar's last position is 99 while the waveform's right bound is 100, so a fully zoomed-out
    // view reads 99 here and 100 in the model.
    EXPECT_EQ(panel->zoomBar->getEnd(), 99);
}

TEST_F(SampleEditor, TuneStopsAtPlusAndMinusTwentyFour)
{
    select(1);
    for (const int limit : {24, -24})
    {
        // Goes straight to the model, so the limit is reached without clicking. The assertion
        // below makes sure the slider has followed before the arrows are tried.
        track(0).setTune(limit);
        runMessagesFor(5);
        ASSERT_EQ(panel->tuneComponent->slider->getValue(), limit);
        // Outward is the arrow that would pass the limit, the right one at 24 and the left one at
        // -24. Inward is the other.
        auto& outward = limit > 0 ? *panel->tuneComponent->rightArrow : *panel->tuneComponent->leftArrow;
        auto& inward = limit > 0 ? *panel->tuneComponent->leftArrow : *panel->tuneComponent->rightArrow;
        startCountingUndoSteps();
        clickAndSettle(outward);
        EXPECT_EQ(track(0).getTune(), limit);
        EXPECT_EQ(newUndoSteps(), 0) << "a click at the limit is no step";
        // An ignored click must not leave the arrow flag set, or it would still be on at the next
        // change of the slider.
        EXPECT_FALSE(panel->tuneComponent->arrowStep);
        clickAndSettle(inward);
        // One step back from either end: 24 - 1 = 23 and -24 + 1 = -23.
        EXPECT_EQ(track(0).getTune(), limit > 0 ? 23 : -23);
        EXPECT_EQ(newUndoSteps(), 1);
    }
}

TEST_F(SampleEditor, TheZoomBarShowsTheWaveformWithoutWritingItBack)
{
    select(1);
    auto& w = track(0).getSample().getWaveform();
    w.setZoomLeft(10, false);
    w.setZoomRight(100);
    runMessagesFor(5);
    startCountingUndoSteps();
    EXPECT_EQ(panel->zoomBar->getStart(), 10);
    EXPECT_EQ(panel->zoomBar->getEnd(), 99);
    EXPECT_EQ(w.getZoomRight(), 100) << "the refresh keeps the right bound";
    // Leaving the track and coming back refreshes the bar again. If that refresh wrote the bar's
    // 99 to the model, the right bound would shrink from 100.
    select(2);
    select(1);
    EXPECT_EQ(w.getZoomRight(), 100);
    EXPECT_EQ(newUndoSteps(), 0) << "a refresh opens no undo step";
    EXPECT_FALSE(model().getActionManager().isActionOpen());

    // A drag of the bar's end to its last position means the whole right end again.
    auto& bar = *panel->zoomBar;
    // The press at 0.995 lands on the end handle at the far right. Dropping it at 0.6 brings the
    // right bound to roughly 60, hence the limit of 70.
    panel_test::drag(bar, at(bar, 0.995f, 0.5f), {at(bar, 0.6f, 0.5f)});
    EXPECT_LT(w.getZoomRight(), 70);
    // Picks the handle up where the previous drag left it. The bar ends at 99, which has to be
    // stored as 100, and the left bound stays at 10.
    panel_test::drag(bar, at(bar, 0.6f, 0.5f), {at(bar, 1.0f, 0.5f)});
    EXPECT_EQ(w.getZoomRight(), 100);
    EXPECT_EQ(w.getZoomLeft(), 10);
}

TEST_F(SampleEditor, ThePanelClosesItselfWhenItsTrackHasNoSample)
{
    select(1);
    model().setCurrentEditorPanel(KXEditorPanel::SampleEditor);
    select(3); // no sample
    EXPECT_EQ(model().currentEditorPanel.load(), KXEditorPanel::None);

    select(2);
    model().setCurrentEditorPanel(KXEditorPanel::SampleEditor);
    // The selection does not change here, so the panel must notice the emptied sample itself.
    track(1).getSample().clearFile();
    runMessagesFor(20);
    EXPECT_EQ(model().currentEditorPanel.load(), KXEditorPanel::None) << "the shown track was emptied";

    select(1);
    model().setCurrentEditorPanel(KXEditorPanel::SampleEditor);
    select(0);
    EXPECT_EQ(model().currentEditorPanel.load(), KXEditorPanel::None) << "the ALL tab";
}

TEST_F(SampleEditor, AnotherTracksFlagsLeaveTheButtonsShowingTheSelectedTrack)
{
    select(1);
    // Index 1 is the track that select(2) shows, so these changes arrive while the panel shows a
    // different one.
    track(1).getSample().setReverse(true);
    track(1).getSample().setLockParams(true);
    runMessagesFor(5);
    EXPECT_FALSE(panel->reverseButton->getToggleState());
    EXPECT_FALSE(panel->lockButton->getToggleState());
    select(2);
    EXPECT_TRUE(panel->reverseButton->getToggleState());
    EXPECT_TRUE(panel->lockButton->getToggleState());
}

TEST_F(SampleEditor, TheAnchorsShowOnlyWhileLearning)
{
    EXPECT_FALSE(panel->startAnchor->isVisible());
    // The anchors follow the learn mode through the message loop, so both switches need a short
    // run before visibility is read.
    model().getMidiLearnManager().setActive(true);
    runMessagesFor(5);
    EXPECT_TRUE(panel->startAnchor->isVisible());
    EXPECT_TRUE(panel->endAnchor->isVisible());
    EXPECT_EQ(panel->startAnchor->getComponentID(), "Start Sample");
    model().getMidiLearnManager().setActive(false);
    runMessagesFor(5);
    EXPECT_FALSE(panel->endAnchor->isVisible());
}

TEST_F(SampleEditor, TheCutoffSliderIsCentredOnThirtyFiveHundredHertzAndReturnsToItsDefaults)
{
    // The slider is skewed: half its length stands for 3500 Hz, not for the mean of its ends. The
    // double-click values are the same 150 and 1 that RESET restores.
    EXPECT_NEAR(panel->cutoffSlider->proportionOfLengthToValue(0.5), 3500.0, 0.01);
    EXPECT_EQ(panel->cutoffSlider->getDoubleClickReturnValue(), 150.0);
    EXPECT_EQ(panel->resonanceSlider->getDoubleClickReturnValue(), 1.0);
}
