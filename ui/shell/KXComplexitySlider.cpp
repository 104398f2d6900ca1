/*
 * Shows a horizontal slider from 0 to 100 with a percentage label and writes each notified change
 * to the manager. The look-and-feel paints the track by drawing two pictures over the same band,
 * each clipped at the thumb position, and then the thumb. The component owns the look-and-feel as
 * well as the slider that points to it, so the destructor detaches it.
 */
#include "ui/shell/KXComplexitySlider.h"

#include "state/KXManager.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"

namespace
{
// A share of a dimension: the product in single precision, divided in double, truncated.
int share(int dimension, float percent)
{
    // The fraction is dropped, not rounded: 91 % of 143 is 130.13 and gives 130.
    return (int)((double)((float)dimension * percent) / 100.0);
}

juce::String percentText(double value)
{
    return juce::String((int)value) + "%";
}

juce::Drawable* findImage(const char* key)
{
    // An unknown key becomes null, so the slider is still drawn with its thumb but without the
    // track pictures.
    try
    {
        return KXImageStore::getImage(key);
    }
    catch (const std::out_of_range&)
    {
        return nullptr;
    }
}
} // namespace

KXComplexitySliderLAF::KXComplexitySliderLAF() : juce::LookAndFeel_V4(juce::LookAndFeel_V4::getDarkColourScheme()) {}

void KXComplexitySliderLAF::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // With both heights at 40 and a margin of 20, k is 8, d is 26, the band is 10 high and the
    // thumb 20.8 across, all centred on the same line.
    const float k = (float)slider.getHeight() * trackMargin / 100.0f;
    const float d = (float)((double)height * 0.65);
    const float top = (float)height * 0.5f + (float)y - d * 0.5f;
    const float bandH = juce::jmax(d - 2.0f * k, 0.0f);
    const juce::Rectangle<float> band((float)x, top + k, (float)juce::jmax(width, 0), bandH);

    auto* off = findImage("complexity_slider_background_off");
    auto* on = findImage("complexity_slider_background_on");
    if (off != nullptr && on != nullptr)
    {
        {
            juce::Graphics::ScopedSaveState state(g);
            // Only the clip depends on the thumb; the picture always fills the whole band, so it
            // does not stretch as the value changes. Each saved state restores the clip, or the
            // second picture would be cut by the first one's region.
            g.reduceClipRegion(juce::Rectangle<float>(sliderPos, top + k, (float)width, bandH).toNearestInt());
            off->drawWithin(g, band, juce::RectanglePlacement::stretchToFit, 1.0f);
        }
        {
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(juce::Rectangle<float>(juce::jmin(sliderPos, (float)x), top + k,
                                                      juce::jmax(sliderPos - (float)x, 0.0f), bandH)
                                   .toNearestInt());
            on->drawWithin(g, band, juce::RectanglePlacement::stretchToFit, 1.0f);
        }
    }

    const float diameter = 0.8f * d;
    g.setColour(juce::Colour(0xffc9ccdb));
    g.fillEllipse(juce::Rectangle<float>(diameter, diameter).withCentre({sliderPos, top + d * 0.5f}));
}

KXComplexitySlider::KXComplexitySlider(KXManager& m) : manager(m)
{
    setComponentID("Complexity");

    slider = std::make_unique<juce::Slider>();
    slider->setSliderStyle(juce::Slider::LinearHorizontal);
    slider->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    slider->setLookAndFeel(&lookAndFeel);
    slider->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider->setRange(0.0, 100.0, 1.0);
    slider->setTooltip("This slider allows you to adjust the complexity of the pattern Brevonix will generate next. "
                       "Moving it to the left will result in a simpler pattern with fewer notes, while shifting it "
                       "to the right will create a busier, more complex pattern.");
    slider->setName("COMPLEXITY");
    slider->setComponentID("slider");
    addAndMakeVisible(*slider);

    valueLabel = std::make_unique<juce::Label>("valuelabel", percentText(slider->getValue()));
    valueLabel->setJustificationType(juce::Justification::centred);
    valueLabel->setColour(juce::Label::textColourId, juce::Colour(0xffebebeb));
    valueLabel->setBorderSize({0, 0, 0, 0});

    // The listener is added once the label exists, because sliderValueChanged writes to it.
    slider->addListener(this);
    addAndMakeVisible(*valueLabel);
}

KXComplexitySlider::~KXComplexitySlider()
{
    slider->removeListener(this);
    slider->setLookAndFeel(nullptr);
}

void KXComplexitySlider::enablementChanged()
{
    setAlpha(isEnabled() ? 1.0f : 0.5f);
}

void KXComplexitySlider::resized()
{
    const int W = getWidth(), H = getHeight();
    // For 200 by 30 the slider gets 182 pixels; the margin is 3, so the label starts at 185 and is
    // 12 wide.
    const int sw = juce::jmin(W, share(W, 91.0f));
    slider->setBounds(0, 0, sw, H);
    const int m = share(H, 10.0f);
    valueLabel->setBounds(sw + m, m, juce::jmax(W - sw - 2 * m, 0), juce::jmax(H - 2 * m, 0));
    valueLabel->setFont(getNexaBoldFont((float)H * 38.0f / 100.0f, 0.1f));
}

void KXComplexitySlider::sliderValueChanged(juce::Slider*)
{
    // A value set on the slider from outside comes through here only if it is sent with a
    // notification; without one, neither the label nor the manager is updated.
    const auto value = slider->getValue();
    valueLabel->setText(percentText(value), juce::dontSendNotification);
    manager.setGlobalComplexityPercentage((uint8_t)juce::jlimit(0, 100, (int)value), true, false);
}
