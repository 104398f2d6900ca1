#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The info page: product name and version, an invitation to the help pages, six link tiles (manual,
// videos, support, website, forum, newsletter), the credits, the maker's logo and a rights notice.
// The page is itself a button: a click on it outside the tiles closes it, through the editor that
// listens to it. Everything is laid out in shares of the page's size.
class KXInfoPanel : public juce::Button
{
public:
    // A tile that opens a web page in the default browser; its picture changes while the mouse is
    // over it.
    class KXHyperlinkButton : public juce::Button
    {
    public:
        KXHyperlinkButton(const juce::String& caption, const juce::URL& link, juce::Drawable* picture,
                          juce::Drawable* hoverPicture);

        void clicked() override;
        void paintButton(juce::Graphics&, bool highlighted, bool down) override;

        const juce::String& getCaption() const { return caption; }
        const juce::URL& getLink() const { return link; }

    private:
        juce::String caption;
        juce::URL link;
        juce::Drawable* picture;      // owned by the image registry
        juce::Drawable* hoverPicture; // owned by the image registry
    };

    static constexpr int numLinks = 6;

    explicit KXInfoPanel(juce::ColourGradient& background);
    ~KXInfoPanel() override;

    void resized() override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    KXHyperlinkButton& getLinkButton(int index) { return *links[(size_t)index]; }

    // The title's version, the one the build gives the whole program.
    static juce::String versionText();

    // Why a tile cannot open its page (no address, or one that may not be opened), naming the
    // setting that holds it; empty when it can.
    static juce::String unavailableReason(const KXHyperlinkButton& tile, const juce::String& setting);

private:
    juce::ColourGradient& background;
    std::array<std::unique_ptr<KXHyperlinkButton>, numLinks> links;
};
