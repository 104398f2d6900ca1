#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KXManager;
class KXEditor;

// The MIDI-learn overlay: a dimmed layer over the window that invites the user to pick a control.
class KXMidiMappingPanel : public juce::Component
{
public:
    KXMidiMappingPanel(KXManager& manager, KXEditor& editor);

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    KXManager& manager;
    KXEditor& editor;
    juce::Label hint;
};
