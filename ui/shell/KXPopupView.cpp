/*
 * Shows the controller's queued popups as components over the editor and sends the user's answers
 * back to it. The controller reports each added, changed or removed popup, and the view matches it
 * to a component by id. A button click passes the id and a result to the queue; when the removal
 * is reported, the component moves from popups to closed and is deleted in a later async update,
 * outside its own click. Sizes derive from the view's height, so the view lays out its popups and
 * each popup then lays out its bands and buttons.
 */
#include "ui/shell/KXPopupView.h"

#include "ui/resources/KXFonts.h"

std::function<void(int)> answerWhileAlive(juce::Component& owner, std::function<void(int)> onResult)
{
    // SafePointer turns null when the component is deleted, so a late answer is dropped. An empty
    // onResult is accepted and does nothing.
    return [safe = juce::Component::SafePointer<juce::Component>(&owner), f = std::move(onResult)](int result)
    {
        if (safe != nullptr && f)
            f(result);
    };
}

namespace
{
const juce::Colour frameColour(0xff4d4f6a);
const juce::Colour messageColour(0xff3b3c53);
const juce::Colour fieldColour(0xff343548);
} // namespace

void KXPopupView::FileListLAF::fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                                         juce::TextEditor& editor)
{
    g.setColour(editor.findColour(juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, (float)height * 0.05f);
}

//==============================================================================
KXPopupView::Popup::Popup(KXPopupView& v, const KXPopupController::Popup& model)
    : id(model.id), type(model.type), view(v), title(model.getTitle())
{
    text.append(model.message, juce::Colours::white);
    text.setJustification(juce::Justification::centred);

    // The catalogue entry of the popup's type decides which parts exist. Parts that are not
    // created stay null, and the layout and key handling test for that.
    const auto& entry = model.entry();
    for (int i = 0; i < entry.numButtons; ++i)
    {
        const auto& b = entry.buttons[(size_t)i];
        switch (b.role)
        {
        case Role::ok: addButton(okButton, b); break;
        case Role::yes: addButton(yesButton, b); break;
        case Role::no: addButton(noButton, b); break;
        case Role::cancel: addButton(cancelButton, b); break;
        case Role::choice:
            // A popup can have several choices, so each gets a slot of its own, in catalogue
            // order.
            extraButtons.emplace_back();
            addButton(extraButtons.back(), b);
            break;
        }
    }

    if (entry.hasProgressBar)
    {
        // The bar keeps a reference to this value and reads it on a timer, so the value has to
        // outlive the bar. idleProgress is declared before progressBar and is therefore destroyed
        // after it.
        progressBar = std::make_unique<juce::ProgressBar>(model.progress != nullptr ? *model.progress : idleProgress);
        progressBar->setPercentageDisplay(false);
        progressBar->setColour(juce::ProgressBar::backgroundColourId, fieldColour);
        progressBar->setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xffff6e81));
        addAndMakeVisible(*progressBar);
    }
    if (entry.hasFileList())
    {
        fileList = std::make_unique<juce::TextEditor>();
        fileList->setLookAndFeel(&view.fileListLAF);
        // Keeps the focus on the popup, whose keyPressed handles the shortcuts.
        fileList->setWantsKeyboardFocus(false);
        fileList->setMultiLine(true, true);
        fileList->setReadOnly(true);
        fileList->setColour(juce::TextEditor::backgroundColourId, fieldColour);
        fileList->setText(model.fileList, false);
        addAndMakeVisible(*fileList);
    }
    setWantsKeyboardFocus(true);
}

KXPopupView::Popup::~Popup()
{
    // The look belongs to the view, which declares it before its popup lists, so it still exists
    // when this runs.
    if (fileList != nullptr)
        fileList->setLookAndFeel(nullptr);
}

void KXPopupView::Popup::addButton(std::unique_ptr<KXTextButton>& slot, const KXPopupButton& b)
{
    slot = std::make_unique<KXTextButton>(juce::Colours::transparentBlack);
    auto& button = *slot;
    // The click fires on release, not on press.
    button.setTriggeredOnMouseDown(false);
    button.setButtonText(b.caption);
    button.shapeVisible = true;
    button.shapeColour = messageColour;
    button.shapeDownColour = frameColour;
    button.textColour = juce::Colour(0xffebebeb);
    button.textOnColour = juce::Colour(0xffebebeb);
    // The top corners meet the message or another row and stay square; the catalogue says which
    // bottom corners follow the popup's rounded frame.
    button.roundTopLeft = button.roundTopRight = false;
    button.roundBottomLeft = b.roundBottomLeft;
    button.roundBottomRight = b.roundBottomRight;
    // The popup (and this button) may be gone once the queue has the answer: touch nothing after it.
    auto& queue = view.controller;
    button.onClick = [&queue, popupId = id, result = b.result] { queue.answer(popupId, result); };
    addAndMakeVisible(button);
}

KXTextButton* KXPopupView::Popup::getButton(Role role) const
{
    switch (role)
    {
    case Role::ok: return okButton.get();
    case Role::yes: return yesButton.get();
    case Role::no: return noButton.get();
    case Role::cancel: return cancelButton.get();
    case Role::choice: return extraButtons.empty() ? nullptr : extraButtons.front().get();
    }
    return nullptr;
}

float KXPopupView::Popup::referenceHeight() const
{
    return (float)view.getHeight();
}

void KXPopupView::Popup::setFileListText(const juce::String& list)
{
    if (fileList == nullptr)
        return;
    // The text goes in first, because applyFontToAllText restyles what the editor holds at that
    // moment.
    fileList->setText(list, false);
    fileList->applyFontToAllText(getNexaBoldFont(referenceHeight() * 1.5f / 100.0f, 0.1f));
}

// Splits the height into a title row, a middle part and a button band. In a view 1000 high, a
// popup 277 high gets a row of 48, a middle of 181 and buttons from y 230 with height 47. The
// pixel left free above the buttons shows the frame colour as a dividing line.
void KXPopupView::Popup::resized()
{
    const int w = getWidth(), h = getHeight();
    const float C = referenceHeight();
    const int r = (int)(C * 4.8f / 100.0f);
    rowHeight = r;
    const int below = juce::jmax(h - r, 0);
    const int band = juce::jmin(below, r);
    const int middle = below - band;
    const int buttonY = r + middle + 1;
    const int buttonH = juce::jmax(band - 1, 0);
    int textH = middle;

    if (extraButtons.empty())
    {
        if (okButton != nullptr)
            okButton->setBounds(0, buttonY, w, buttonH);
        if (yesButton != nullptr && noButton != nullptr && cancelButton != nullptr)
        {
            // The outer buttons take a third each and the middle one takes the rounding remainder.
            // With w 400, yes covers 0 to 132, no 133 to 267 and cancel 268 to 400, which leaves
            // one-pixel lines between them.
            const int third = (int)((float)w * 33.3f / 100.0f);
            const int a = juce::jmin(w, third), b = juce::jmin(third, w - a);
            yesButton->setBounds(0, buttonY, juce::jmax(a - 1, 0), buttonH);
            cancelButton->setBounds(w - b + 1, buttonY, juce::jmax(b - 1, 0), buttonH);
            noButton->setBounds(a, buttonY, w - a - b, buttonH);
        }
        else if (yesButton != nullptr && noButton != nullptr)
        {
            const int a = juce::jmin(w, (int)((float)w * 50.0f / 100.0f));
            yesButton->setBounds(0, buttonY, a, buttonH);
            noButton->setBounds(a + 1, buttonY, juce::jmax(w - a - 1, 0), buttonH);
        }
        else if (cancelButton != nullptr)
        {
            cancelButton->setBounds(0, buttonY, w, buttonH);
        }

        const int inset = (int)((float)w * 12.0f / 100.0f);
        // Space taken from the bottom of the middle part for the bar or list. With a view height
        // of 1000 and a middle of 181 it is 129, so the message keeps 52.
        const int block = juce::jmin(middle, (int)(C * 12.9f / 100.0f));
        if (progressBar != nullptr)
        {
            textH = middle - block;
            // One row height below the top of the block, while a file list starts right at its
            // top.
            progressBar->setBounds(inset, 2 * r + textH, juce::jmax(w - 2 * inset, 0),
                                   juce::jmax((int)(C * 0.9f / 100.0f), 0));
        }
        else if (fileList != nullptr)
        {
            textH = middle - block;
            fileList->setBounds(inset, r + textH, juce::jmax(w - 2 * inset, 0),
                                juce::jmax(block - (int)(C * 1.8f / 100.0f), 0));
            fileList->applyFontToAllText(getNexaBoldFont(C * 1.5f / 100.0f, 0.1f));
        }
    }
    else
    {
        if (cancelButton != nullptr)
            cancelButton->setBounds(0, buttonY, w, buttonH);
        int remaining = middle;
        // Stacks the choices upwards from the button band, so going backwards keeps the first one
        // on top. With a middle of 270 and rows of 48, two choices leave 174 for the message;
        // paint() must arrive at the same height.
        for (auto it = extraButtons.rbegin(); it != extraButtons.rend(); ++it)
        {
            const int l = juce::jmin(remaining, r);
            remaining -= l;
            (*it)->setBounds(0, r + remaining + 1, w, juce::jmax(l - 1, 0));
        }
        textH = remaining;
    }

    textArea = juce::Rectangle<int>(0, r, w, textH).toFloat();
    // A message longer than its band (a long path, a three-line question above a list) is set
    // smaller rather than spilling over the title or reaching the list.
    for (const float scale : {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f})
    {
        // Stops at the first scale that fits with 8% to spare; if none does, the smallest stays.
        // The spacing shrinks with the square of the scale, so at 0.8 it is 64% of its full size.
        // The layout must use the width that paint() draws with, and textArea has to be set
        // before.
        text.setFont(getWavehaus128BoldFont(C * 1.8f / 100.0f * scale, 0.1f));
        text.setLineSpacing(C * 1.2f / 100.0f * scale * scale);
        juce::TextLayout layout;
        layout.createLayout(text, getMessageArea().getWidth());
        if (layout.getHeight() <= textArea.getHeight() * 0.92f)
            break;
    }
}

juce::Rectangle<float> KXPopupView::Popup::getMessageArea() const
{
    // Kept clear of the frame's sides.
    return textArea.reduced((float)getWidth() * 0.04f, 0.0f);
}

void KXPopupView::Popup::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float r = (float)rowHeight;
    g.setColour(frameColour);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), r * 0.16f);

    // The height below the title minus one row per choice and one for the button band, matching
    // resized().
    const float messageH = juce::jmax((float)juce::jmax(h - rowHeight, 0) - r * (float)(extraButtons.size() + 1), 0.0f);
    g.setColour(messageColour);
    g.fillRect(juce::Rectangle<float>(0.0f, r, (float)w, messageH));

    g.setColour(juce::Colours::white);
    g.setFont(getWavehaus128BoldFont(referenceHeight() * 1.8f / 100.0f, 0.1f));
    g.drawText(title, juce::Rectangle<int>(0, 0, w, rowHeight), juce::Justification::centred, true);

    juce::Graphics::ScopedSaveState clip(g);
    // Text that is too long even at the smallest scale is cut off here instead of running over the
    // title or the buttons.
    g.reduceClipRegion(textArea.toNearestInt());
    text.draw(g, getMessageArea());
}

// Finds the button whose catalogue shortcut matches and clicks it. Other keys, and shortcuts
// without a button, return false and so stay available to parent components.
bool KXPopupView::Popup::keyPressed(const juce::KeyPress& key)
{
    const auto& entry = KXPopupController::catalogue(type);
    KXPopupButton::Shortcut wanted;
    if (key == juce::KeyPress::escapeKey)
        wanted = KXPopupButton::Shortcut::escape;
    else if (key == juce::KeyPress::returnKey)
        wanted = KXPopupButton::Shortcut::returnKey;
    else
        return false;

    for (int i = 0; i < entry.numButtons; ++i)
        if (entry.buttons[(size_t)i].shortcut == wanted)
            if (auto* button = getButton(entry.buttons[(size_t)i].role))
            {
                // triggerClick posts the click, so the popup is not answered while this method is
                // still running.
                button->triggerClick();
                return true;
            }
    return false;
}

//==============================================================================
KXPopupView::KXPopupView(KXPopupController& c) : controller(c)
{
    setComponentID("popupController");
    setVisible(false);
    setWantsKeyboardFocus(false);
    // Popups queued before the view existed get their components here; later ones arrive through
    // the listener. They stay hidden until showPendingPopups() runs with a parent in place.
    for (const auto& popup : controller.getPendingPopups())
        addPopupComponent(*popup);
    controller.addListener(this);
}

KXPopupView::~KXPopupView()
{
    // Unregistering comes first, so that no removal can request another async update after the
    // pending one is cancelled.
    controller.removeListener(this);
    cancelPendingUpdate();
}

void KXPopupView::addPopupComponent(const KXPopupController::Popup& model)
{
    // Appending keeps the vector oldest first, and the child added last lies in front, so back()
    // is also the frontmost popup.
    popups.push_back(std::make_unique<Popup>(*this, model));
    addAndMakeVisible(*popups.back());
}

void KXPopupView::showPendingPopups()
{
    if (getParentComponent() == nullptr || popups.empty())
        return;
    // A new popup has no bounds yet, and the view's own size may not have changed, so the layout
    // is run by hand.
    resized();
    setVisible(true);
    toFront(false);
    // Focus can only be taken by a component that is on screen.
    if (isShowing())
        popups.back()->grabKeyboardFocus();
}

void KXPopupView::popupAdded(const KXPopupController::Popup& model)
{
    addPopupComponent(model);
    showPendingPopups();
}

void KXPopupView::popupListChanged(const KXPopupController::Popup& model)
{
    for (auto& p : popups)
        if (p->id == model.id)
            p->setFileListText(model.fileList);
}

void KXPopupView::popupRemoved(uint32_t id)
{
    auto it = std::find_if(popups.begin(), popups.end(), [id](const auto& p) { return p->id == id; });
    if (it == popups.end())
        return;
    // The bar reads the controller's record of this popup on its timer, and the record goes as soon
    // as this returns, while the answered popup lives on until its click has returned: the bar stops
    // (hidden, its timer ends) and leaves the popup first.
    if (auto* bar = (*it)->getProgressBar())
    {
        bar->setVisible(false);
        (*it)->removeChildComponent(bar);
    }
    (*it)->setVisible(false);
    removeChildComponent(it->get());
    // Ownership moves to closed before the erase, which would otherwise delete the popup during
    // its own button's click.
    closed.push_back(std::move(*it));
    popups.erase(it);
    // Several removals before the update runs share one call, which empties the whole list.
    triggerAsyncUpdate();
    if (popups.empty())
        setVisible(false);
}

void KXPopupView::handleAsyncUpdate()
{
    closed.clear();
}

void KXPopupView::paint(juce::Graphics& g)
{
    // Black at about 30% opacity (0x4c of 255).
    g.fillAll(juce::Colour(0x4c000000));
}

// Centres every popup in the area below the top 7.4% of the view. A view of 1600 by 1000 puts a
// popup without choices at x 400, y 398, sized 800 by 277. Choice rows add to the height.
void KXPopupView::resized()
{
    const int W = getWidth(), H = getHeight();
    const int top = (int)((float)H * 7.4f / 100.0f);
    const int free = juce::jmax(H - top, 0);
    for (auto& p : popups)
    {
        int rows = (int)p->getExtraButtons().size();
        if (rows > 0 && p->getButton(Popup::Role::cancel) == nullptr)
            --rows;
        const int width = (int)((float)W * 50.0f / 100.0f);
        const int height = (int)((float)H * 27.78f / 100.0f + (float)rows * (float)H * 4.44f / 100.0f);
        p->setBounds((W - width) / 2, top + (free - height) / 2, width, height);
    }
}

// Only clicks beside the popups arrive here, since a popup takes those on itself. Nothing happens
// if the newest popup's type names no button for an outside click.
void KXPopupView::mouseDown(const juce::MouseEvent&)
{
    auto* newest = getNewestPopup();
    if (newest == nullptr)
        return;
    if (const auto* b = KXPopupController::catalogue(newest->type).outsideClickButton())
        if (auto* button = newest->getButton(b->role))
            button->triggerClick();
}

// Receives keys that the focused child did not use and offers them to the newest popup. With no
// popup open the key is passed on.
bool KXPopupView::keyPressed(const juce::KeyPress& key)
{
    auto* newest = getNewestPopup();
    return newest != nullptr && newest->keyPressed(key);
}
