#include "ui/controls/KXControlPanel.h"

#include "state/KXControlsManager.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
// The generate button: a lit disc with a die's five pips.
class DiceFace : public juce::Drawable
{
public:
    DiceFace() { setBoundsToEnclose(getDrawableBounds()); }
    std::unique_ptr<juce::Drawable> createCopy() const override { return std::make_unique<DiceFace>(); }
    juce::Rectangle<float> getDrawableBounds() const override { return {0.0f, 0.0f, 100.0f, 100.0f}; }
    juce::Path getOutlineAsPath() const override { return {}; }
    bool hitTest(int, int) override { return false; }
    void paint(juce::Graphics& g) override
    {
        g.setColour(juce::Colour(0xffff6e81));
        g.fillRoundedRectangle(22.0f, 22.0f, 56.0f, 56.0f, 12.0f);
        g.setColour(juce::Colour(0xff252533));
        for (const auto& p : {juce::Point<float>{36, 36}, {64, 36}, {50, 50}, {36, 64}, {64, 64}})
            g.fillEllipse(p.x - 5.0f, p.y - 5.0f, 10.0f, 10.0f);
    }
};
} // namespace

KXControlPanel::KXControlPanel(KXManager& m, vek::Animator& a, const juce::ColourGradient& g)
    : manager(m), animator(a), gradient(g)
{
    setOpaque(true);
    addAndMakeVisible(generateShadow);
    generateButton.setComponentID("Global Dice");
    generateButton.setTooltip("Randomize all steps");
    generateButton.shapeVisible = true;
    generateButton.cornerRadius = 50.0f;
    generateButton.squareShape = true;
    generateButton.shapeColour = juce::Colour(0xff3b3c53);
    generateButton.imageMargin = 18.0f;
    DiceFace face;
    generateButton.setImages(&face);
    generateButton.onClick = [this] { manager.getControlsManager().randomize(0, manager.aiActive.load(), true); };
    addAndMakeVisible(generateButton);

    struct Mode
    {
        KXControlPanelButton* button;
        const char* text;
        const char* off;
        const char* on;
        float imageMargin;
        KXDiceMode mode;
    };
    for (const auto& mode : {Mode{&remixButton, "REMIX", "remixinactive", "remixactive", 27.0f, KXDiceMode::Remix},
                             Mode{&randomButton, "RANDOM", "dicebright", "dicered", 30.0f, KXDiceMode::Random},
                             Mode{&smartButton, "SMART", "smartbuttoninactive", "smartbuttonactive", 24.0f,
                                  KXDiceMode::Smart}})
    {
        mode.button->text = mode.text;
        kxshell::setButtonImages(*mode.button, mode.off, mode.on);
        mode.button->imageMargin = mode.imageMargin;
        mode.button->setClickingTogglesState(true);
        mode.button->setRadioGroupId(18);
        const auto value = mode.mode;
        mode.button->onClick = [this, value] { manager.setDiceMode(value); };
        addAndMakeVisible(*mode.button);
    }
    instantButton.text = "INSTANT";
    kxshell::setButtonImages(instantButton, "momentary_off", nullptr, "momentary_on");
    instantButton.imageMargin = 25.0f;
    addAndMakeVisible(instantButton);
    mixerButton.text = "MIXER";
    kxshell::setButtonImages(mixerButton, "mixInactive", "mixActive");
    mixerButton.imageMargin = 30.0f;
    exportButton.text = "EXPORT";
    kxshell::setButtonImages(exportButton, "export_diag_inactive", "export_diag_active");
    for (auto* b : {&mixerButton, &exportButton})
        addAndMakeVisible(*b);
    mixerButton.onClick = [this]
    {
        const bool open = manager.currentEditorPanel.load() == KXEditorPanel::VolumeMixer;
        manager.setCurrentEditorPanel(open ? KXEditorPanel::None : KXEditorPanel::VolumeMixer);
    };
    updateModeButtons();
    manager.addListener(this);
}

KXControlPanel::~KXControlPanel()
{
    manager.removeListener(this);
}

void KXControlPanel::updateModeButtons()
{
    const auto mode = manager.diceMode.load();
    randomButton.setToggleState(mode == KXDiceMode::Random, juce::dontSendNotification);
    remixButton.setToggleState(mode == KXDiceMode::Remix, juce::dontSendNotification);
    smartButton.setToggleState(mode == KXDiceMode::Smart, juce::dontSendNotification);
}

void KXControlPanel::paint(juce::Graphics& g)
{
    kxshell::fillWithEditorGradient(g, *this, gradient);
    g.setColour(juce::Colour(0xff252533).withAlpha(0.35f));
    g.fillRect(optionsArea.getX(), optionsArea.getY() - 1, getWidth(), 1);
    g.fillRect(modeArea.getX(), modeArea.getY() - 1, getWidth(), 1);
}

void KXControlPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int hA = juce::jmin(H, (int)((float)H * 58.6f / 100.0f));
    mainArea = {0, 0, W, hA};
    const int yB = hA + 1;
    const int hB = juce::jmin(juce::jmax(H - yB, 0), (int)((float)H * 22.5f / 100.0f));
    optionsArea = {0, yB, W, hB};
    const int yC = yB + hB + 1;
    modeArea = {0, yC, W, juce::jmax(0, H - hA - 1 - hB - 2)};

    const int l = (int)((float)hA * 15.16f / 100.0f);
    const int s = juce::jmax(0, hA - 2 * l);
    generateButton.setBounds((W - hA) / 2 + l, l, s, s);
    const float m = (float)W * 0.781f / 100.0f, B = (float)W * 7.18f / 100.0f;
    const int C = (int)((float)hA * 40.19f / 100.0f), D = juce::jmax(0, hA - 2 * C);
    const int bM = (int)((float)hA * 18.3f / 100.0f), yM = C + (D - bM) / 2;
    remixButton.setBounds((int)((float)generateButton.getX() - m - B), yM, (int)B, bM);
    randomButton.setBounds(remixButton.getX() + (int)(-(B + m)), yM, (int)B, bM);
    smartButton.setBounds((int)((float)generateButton.getRight() + m), yM, (int)B, bM);
    instantButton.setBounds((int)((float)smartButton.getRight() + m), yM, (int)B, bM);

    const int wide = (int)((float)W * 0.65f / 100.0f), tall = (int)((float)H * 5.0f / 100.0f);
    generateShadow.setBounds(generateButton.getBounds().expanded(wide, tall));
    const int a = (int)((float)generateButton.getHeight() * 7.5f / 100.0f), v = (int)((float)H * 2.0f / 100.0f);
    const int t = juce::jmax(0, generateButton.getHeight() - 2 * v);
    generateShadow.path.clear();
    generateShadow.path.addRoundedRectangle((float)(generateButton.getX() - generateShadow.getX() + a),
                                            (float)(generateButton.getY() - generateShadow.getY() + v),
                                            (float)juce::jmax(0, generateButton.getWidth() - 2 * a), (float)t,
                                            (float)t * 0.5f);
    generateShadow.repaint();

    const int A = (int)((float)W * 3.13f / 100.0f), c = juce::jmax(0, W - 2 * A);
    const int E = juce::jmin(c, (int)((float)W * 8.18f / 100.0f));
    exportButton.setBounds(c + A - E, C, E, D);
    mixerButton.setBounds(optionsArea.getRight() - A - E, optionsArea.getY() + hB / 6, E, hB * 2 / 3);
}
