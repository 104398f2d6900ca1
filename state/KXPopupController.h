#pragma once

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "support/KXPopupType.h"

// Answers passed to a popup's onResult. The two choices of confirmRemovePack answer 0 and 1.
struct KXPopupResult
{
    static constexpr int ok = 0;
    static constexpr int yes = 1;
    static constexpr int no = 0;
    static constexpr int cancel = -1;
};

// One button of a catalogue entry, in the order the popup creates them.
struct KXPopupButton
{
    enum class Role : uint8_t
    {
        ok,
        yes,
        no,
        cancel,
        choice // the extra choices of confirmRemovePack, stacked above "CANCEL"
    };
    enum class Shortcut : uint8_t
    {
        none,
        escape,
        returnKey
    };

    Role role;
    const char* caption;
    int result;
    bool roundBottomLeft;
    bool roundBottomRight;
    Shortcut shortcut;
};

// What a popup type shows: title, message parts around the caller's text, buttons, and whether it
// carries a file list or a progress bar.
struct KXPopupCatalogueEntry
{
    // Where the caller's text goes.
    enum class Argument : uint8_t
    {
        none,    // dropped
        message, // between leadingText and trailingText
        list     // fills the file list
    };

    const char* title;
    const char* leadingText;
    Argument argument;
    const char* trailingText;
    std::array<KXPopupButton, 3> buttons;
    int numButtons;
    bool hasProgressBar;

    bool hasFileList() const { return argument == Argument::list; }
    const KXPopupButton* findButton(KXPopupButton::Role role) const;
    // The button a click beside the popups presses: "OK", else "CANCEL", else "NO"; none while a
    // progress popup is in front.
    const KXPopupButton* outsideClickButton() const;
};

// Queue of user-visible failures, confirmations and progress displays, owned by the instrument model
// for its whole life. Popups wait here until an editor's view shows them and the user answers; the
// queue survives the editor being closed and opened again, so onResult may run after the editor that
// was open when the popup was raised has gone.
//
// The queue itself lives on the message thread; adding and removing may be called from any thread and
// hop there. Posting from another thread copies the text and the callback into a posted message, which
// allocates: code on the audio thread must not report through this class directly, but hand the report
// to the message thread (or a worker) first.
class KXPopupController : private juce::Timer
{
public:
    struct Popup
    {
        uint32_t id; // identifies the popup to answer(); callers outside the view use the type
        KXPopupType type;
        juce::String message;  // the composed message text
        juce::String fileList; // lines joined by "\r\n", for types with a file list
        std::function<void(int)> onResult;
        // The bar's value, 0..1, for the progress popups: a copy of the caller's atomic value that the
        // controller refreshes on the message thread while the popup is queued.
        double* progress = nullptr;
        double shownProgress = 0.0;
        const std::atomic<double>* progressSource = nullptr;

        const KXPopupCatalogueEntry& entry() const { return catalogue(type); }
        juce::String getTitle() const { return entry().title; }
    };

    // Told on the message thread. A popup passed by reference is valid for the callback only.
    struct Listener
    {
        virtual ~Listener() = default;
        // Appended as the newest popup; a view lays it out in front and gives it the focus.
        virtual void popupAdded(const Popup&) {}
        // A further file joined the popup's list.
        virtual void popupListChanged(const Popup&) {}
        // Gone (answered or removed by type); told before its onResult runs.
        virtual void popupRemoved(uint32_t /*id*/) {}
    };

    KXPopupController();
    ~KXPopupController();

    static const KXPopupCatalogueEntry& catalogue(KXPopupType type);

    // Any thread. text is the catalogue entry's argument (ignored by entries without one); progress is
    // used by transferringLibrary and exportingPack only: the caller keeps it alive and may write it on
    // any thread until the popup is gone. A missingSamples or packExportedWithoutSamples
    // report while one of those two is queued adds its path to that popup's list instead (its onResult
    // and progress are then dropped). Dropped silently once the message loop no longer takes messages.
    void addPopupMessage(KXPopupType type, const juce::String& text, std::function<void(int)> onResult = {},
                         const std::atomic<double>* progress = nullptr);

    // Any thread. Closes the newest queued popup of type as if the user had chosen result.
    void removePopupMessage(KXPopupType type, int result);

    // Message thread: the view's button (or shortcut, or outside click) answered popup id. Returns false
    // when that popup is no longer queued.
    bool answer(uint32_t id, int result);

    // Message thread.
    const std::vector<std::unique_ptr<Popup>>& getPendingPopups() const { return popups; }
    bool hasPendingPopups() const { return !popups.empty(); }
    const Popup* getNewestPopup() const { return popups.empty() ? nullptr : popups.back().get(); }
    // Message thread: a popup of type whose message holds text is queued (a reason said once stays
    // said until it is answered).
    bool isPending(KXPopupType type, const juce::String& text) const
    {
        return std::any_of(popups.begin(), popups.end(),
                           [&](const auto& p) { return p->type == type && p->message.contains(text); });
    }

    void addListener(Listener* l) { listeners.add(l); }
    void removeListener(Listener* l) { listeners.remove(l); }

private:
    struct Request
    {
        KXPopupType type;
        juce::String text;
        std::function<void(int)> onResult;
        const std::atomic<double>* progress;
    };

    // How often the bars of progress popups take their callers' values.
    static constexpr int progressRefreshMs = 40;
    void timerCallback() override;

    void runOnMessageThread(std::function<void(KXPopupController&)> work);
    void addOnMessageThread(Request request);
    void removeOnMessageThread(KXPopupType type, int result);
    void close(std::vector<std::unique_ptr<Popup>>::iterator it, int result);
    bool joinFileList(const juce::String& text);

    std::vector<std::unique_ptr<Popup>> popups; // oldest first
    juce::ListenerList<Listener> listeners;
    uint32_t nextId = 1;
    // Posted work checks this so that it never reaches a destroyed controller.
    std::shared_ptr<KXPopupController*> self;

    JUCE_DECLARE_NON_COPYABLE(KXPopupController)
};
