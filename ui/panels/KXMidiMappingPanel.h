#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

#include "midi/KXMidiLearnManager.h"

class KXManager;
class KXEditor;

// One box of the MIDI-learn overlay, laid exactly over its learnable control: clicking it arms the
// control for learning, its label shows the bound controller number or note, and its cross removes
// the binding.
class KXMidiMappingBox : public juce::Button
{
public:
    explicit KXMidiMappingBox(juce::Component* target);

    void resized() override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    // Shows a mapping: the number (255 none) and whether the target learns controllers or notes.
    void show(uint8_t number, bool controller);
    static juce::String textFor(uint8_t number, bool controller);
    // The label's font height on a box of w by h.
    static float labelHeight(int w, int h);
    static constexpr float minimumLabelHeight = 10.0f;

    juce::DrawableButton removeButton{"midiBoxRemoveButton", juce::DrawableButton::ImageFitted};
    juce::Label label;
    juce::Component* const target;
    uint8_t value = 255;
    static constexpr float removeButtonSize = 15.0f;
    bool assigned = false;
    bool isCC = true;
    // Outline thickness, set by the overlay from its own height.
    float outline = 1.0f;
};

// The MIDI-learn page: a translucent layer over the editor's panels with one box over each of the 119
// learnable controls, found in the editor by the control's component id, which is the target's name.
// Clicking a box arms its target; the learn manager binds the next matching message and the box shows
// it. A click on the background disarms. Message thread only.
class KXMidiMappingPanel : public juce::Button, private KXMidiLearnManager::Listener
{
public:
    KXMidiMappingPanel(KXManager& manager, KXEditor& editor);
    ~KXMidiMappingPanel() override;

    void resized() override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    KXMidiMappingBox& getBox(int target) { return *boxes[(size_t)target]; }
    // Finds the control of a learn target in the editor: the first component, below the panel that
    // holds that kind of control, whose component id is the target's name; none for the preset steps.
    juce::Component* findTarget(int target) const;

    // What the boxes do, also called by their clicks.
    void select(int target);
    void removeBinding(int target);
    void cancel();

private:
    // The full refresh: which boxes show, their places, and every mapping.
    void activeChanged(bool active) override;
    void mappingAssigned(uint8_t number, uint8_t target) override;
    void mappingRemoved(uint8_t target) override;
    void updateVisibility();
    MidiLearnAssignedState armedStateFor(int target) const;

    KXManager& manager;
    KXEditor& editor;
    KXMidiLearnManager& learnManager;
    std::array<std::unique_ptr<KXMidiMappingBox>, KXMidiLearnManager::numTargets> boxes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXMidiMappingPanel)
};
