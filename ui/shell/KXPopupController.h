#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

// Entries of the popup catalogue. (The full catalogue arrives with the editor's popup work.)
enum class KXPopupType : uint8_t
{
    missingSamples = 12
};

// Queue of user-visible failures and confirmations; callable from any thread, kept until an editor
// shows them.
class KXPopupController
{
public:
    struct Popup
    {
        KXPopupType type;
        juce::String text;
        std::function<void(int)> onResult;
        double* progress = nullptr;
    };

    KXPopupController();
    ~KXPopupController();

    void addPopupMessage(KXPopupType type, const juce::String& text, std::function<void(int)> onResult = {},
                         double* progress = nullptr);

    // Message thread.
    const std::vector<Popup>& getPendingPopups() const { return pending; }
    void clear() { pending.clear(); }

private:
    void addOnMessageThread(Popup popup);

    std::vector<Popup> pending;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
