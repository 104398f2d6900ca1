/*
 * Collects popup messages in a list that is filled on the message thread only: a call from another
 * thread is posted there and queued later. The posted call holds a weak reference to the alive
 * flag and drops its popup once the controller is gone.
 */
#include "ui/shell/KXPopupController.h"

KXPopupController::KXPopupController() = default;

KXPopupController::~KXPopupController() { *alive = false; }

void KXPopupController::addPopupMessage(KXPopupType type, const juce::String& text,
                                        std::function<void(int)> onResult, double* progress)
{
    Popup popup{type, text, std::move(onResult), progress};
    auto* mm = juce::MessageManager::getInstance();
    if (mm->isThisTheMessageThread())
    {
        addOnMessageThread(std::move(popup));
        return;
    }
    std::weak_ptr<bool> guard = alive;
    juce::MessageManager::callAsync([this, guard, popup = std::move(popup)]() mutable {
        if (auto a = guard.lock(); a && *a)
            addOnMessageThread(std::move(popup));
    });
}

void KXPopupController::addOnMessageThread(Popup popup)
{
    // A further missing-sample report joins the list of the one already waiting.
    if (popup.type == KXPopupType::missingSamples)
        for (auto& p : pending)
            if (p.type == KXPopupType::missingSamples)
            {
                // Only the text is joined: the waiting popup keeps its own onResult and progress,
                // and the new ones are dropped.
                p.text << "\n" << popup.text;
                return;
            }
    pending.push_back(std::move(popup));
}
