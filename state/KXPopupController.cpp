/*
 * Builds a fixed table of popup texts and buttons, and keeps the queue of popups waiting for an
 * answer. Requests to add or remove a popup are first brought to the message thread, where the
 * queue is changed and the listeners are told. An added request is combined with its table entry
 * into a queued popup, unless it is a file-list report that merges into one already waiting.
 * Popups leave through one closing step, whether answered by id or removed by type, which takes
 * the popup out, tells the listeners and then runs its callback. The table is indexed by the popup
 * type's number, so its order must follow the enum.
 */
#include "state/KXPopupController.h"

#include "support/tables/KXTextTables.h"

namespace
{
using Role = KXPopupButton::Role;
using Key = KXPopupButton::Shortcut;
using Arg = KXPopupCatalogueEntry::Argument;

constexpr KXPopupButton okButton{Role::ok, "OK", 0, true, true, Key::escape};
constexpr KXPopupButton yesButton{Role::yes, "YES", 1, true, false, Key::returnKey};
constexpr KXPopupButton noButton{Role::no, "NO", 0, false, true, Key::escape};
// Beside "CANCEL", "NO" sits in the middle: no rounded corner, and Escape belongs to "CANCEL".
constexpr KXPopupButton noBesideCancel{Role::no, "NO", 0, false, false, Key::none};
constexpr KXPopupButton cancelRight{Role::cancel, "CANCEL", -1, false, true, Key::escape};
constexpr KXPopupButton cancelFull{Role::cancel, "CANCEL", -1, true, true, Key::escape};
// Here 0 is the choice that deletes the most, while in the yes/no popups 0 is "NO". A callback
// must read the number by the popup's type.
constexpr KXPopupButton deleteAllChoice{
    Role::choice, "DELETE IMPORTED SAMPLES + USER PRESETS", 0, false, false, Key::none};
constexpr KXPopupButton removeOnlyChoice{Role::choice, "REMOVE ONLY PACK", 1, false, false, Key::none};
// Fills unused button slots. Its zeroed role equals Role::ok, so only an entry's numButtons tells
// a filler from a real "OK".
constexpr KXPopupButton none{};

KXPopupCatalogueEntry error(const char* leading, Arg arg = Arg::none)
{
    return {"Error", leading, arg, "", {okButton, none, none}, 1, false};
}

KXPopupCatalogueEntry question(const char* leading, Arg arg = Arg::none, const char* trailing = "")
{
    return {"Warning", leading, arg, trailing, {yesButton, noButton, none}, 2, false};
}

KXPopupCatalogueEntry processing(const char* leading)
{
    return {"Processing", leading, Arg::none, "", {cancelRight, none, none}, 1, true};
}

std::array<KXPopupCatalogueEntry, NumPopupTypes> makeCatalogue()
{
    // Static because the entry keeps only the raw character pointer; a local string would leave it
    // dangling once this function returned.
    static const juce::String newerVersion =
        "Preset or plugin state was saved with the newer version of " + kx::ProductName;

    // One entry per popup type, in enum order. An entry left out still compiles: the later ones
    // shift down and the last slot is zeroed, with null texts.
    return {{
        error("Failed to create preset system on your drive.\r\nPlease contact support if the problem "
              "persists."),
        error("Failed to load image file."),
        error("Failed to import pack.\r\nThe file may be damaged."),
        error("Failed to export pack."),
        error("Pack with the following name already exists:\r\n", Arg::message),
        error("Failed to assign pack image:\r\n", Arg::message),
        error("Failed to load preset with name:\r\n", Arg::message),
        error("Failed to save preset with name:\r\n", Arg::message),
        error("Preset with the following name already exists:\r\n", Arg::message),
        error("Factory preset with the following name already exists:\r\n", Arg::message),
        error(newerVersion.toRawUTF8()),
        error("Failed to set new sample library location.\r\n\r\nDirectory is either invalid or not "
              "accessible"),
        error("The following audio samples are missing or invalid:", Arg::list),
        error("Pack exported without the following missing or invalid audio samples:", Arg::list),
        error("Failed to import new user sample"),
        error("Failed to export audio/midi file"),
        error("Unable to add selected custom folder.\r\nOnly local directories are allowed."),
        error("Failed to download and install factory content.\r\nPlease, check your internet connection or "
              "try again later"),
        // The two blank entries carry the caller's whole message: failures no other entry describes.
        error("", Arg::message),
        question("Preset with the following name already exists:\r\n", Arg::message,
                 "\r\nWould you like to overwrite it?"),
        question("Are you sure you want to delete this preset:\r\n", Arg::message),
        {"Warning",
         "The following pack will be removed from the library:\r\n",
         Arg::message,
         "\r\nDelete imported samples and user presets added to this pack?",
         {deleteAllChoice, removeOnlyChoice, cancelFull},
         3,
         false},
        question("Are you sure you want to remove this folder from the list:\r\n", Arg::message),
        question("Are you sure you want to delete all exported loops?\r\nThis action will clear the exported "
                 "loops folder on the local storage"),
        {"Warning",
         "Would you like to transfer content of the library folder to new location?\r\nThis action is "
         "recommended",
         Arg::list,
         "",
         {cancelRight, yesButton, noBesideCancel},
         3,
         false},
        question("Convert all the samples to FLAC?"),
        {"Warning", "", Arg::message, "", {okButton, none, none}, 1, false},
        processing("Transfering library content to new location"),
        processing("Exporting, please wait"),
    }};
}

// The answer id of a popup is the only thing the view keeps of it.
auto findById(std::vector<std::unique_ptr<KXPopupController::Popup>>& popups, uint32_t id)
{
    // The search runs from the newest popup back. A reverse iterator's base() lies one element
    // past its match, hence the prev: with three popups and a match at index 1, base() is index 2
    // and prev gives 1. A failed search must return end() first, as there is nothing before the
    // beginning to step to.
    auto it = std::find_if(popups.rbegin(), popups.rend(), [id](const auto& p) { return p->id == id; });
    return it == popups.rend() ? popups.end() : std::prev(it.base());
}

bool isFileListReport(KXPopupType type)
{
    // Narrower than hasFileList(): the library transfer question also shows a list, but its
    // requests must stay popups of their own.
    return type == KXPopupType::missingSamples || type == KXPopupType::packExportedWithoutSamples;
}
} // namespace

// Pins two positions of the enum against the table: entry 12 is the missing samples list and the
// last one is the pack export.
static_assert(static_cast<int>(KXPopupType::missingSamples) == 12, "stored in callers' expectations");
static_assert(static_cast<int>(KXPopupType::exportingPack) == NumPopupTypes - 1);

const KXPopupButton* KXPopupCatalogueEntry::findButton(KXPopupButton::Role role) const
{
    // Bounded by numButtons, not the array size: in a yes/no entry the third slot is a filler that
    // would match Role::ok. Where two buttons share a role, the first is returned.
    for (int i = 0; i < numButtons; ++i)
        if (buttons[(size_t)i].role == role)
            return &buttons[(size_t)i];
    return nullptr;
}

const KXPopupButton* KXPopupCatalogueEntry::outsideClickButton() const
{
    // A progress popup does have a "CANCEL" button, but a stray click must not press it.
    if (hasProgressBar)
        return nullptr;
    // The order decides when several roles are present: the library transfer question has both
    // "CANCEL" and "NO", so a click outside answers -1 and not 0.
    for (auto role : {Role::ok, Role::cancel, Role::no})
        if (auto* b = findButton(role))
            return b;
    return nullptr;
}

KXPopupController::KXPopupController() : self(std::make_shared<KXPopupController*>(this)) {}

KXPopupController::~KXPopupController()
{
    // Posted work holds only a weak reference; the popups go newest first, without answers.
    self.reset();
    while (!popups.empty())
        popups.pop_back();
}

const KXPopupCatalogueEntry& KXPopupController::catalogue(KXPopupType type)
{
    // Built on the first call and kept until the program ends, so references and button pointers
    // taken from it stay valid.
    static const auto entries = makeCatalogue();
    auto index = static_cast<size_t>(type);
    jassert(index < entries.size());
    // An out-of-range type asserts in debug builds and otherwise shows the last entry instead of
    // reading past the table.
    return entries[juce::jmin(index, entries.size() - 1)];
}

void KXPopupController::runOnMessageThread(std::function<void(KXPopupController&)> work)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // On the message thread the work is done before the call returns, listeners and callbacks
        // included; from other threads it runs later.
        work(*this);
        return;
    }
    // Fails without a running message loop (shutdown); the report is then dropped with the message.
    juce::MessageManager::callAsync(
        [weak = std::weak_ptr<KXPopupController*>(self), work = std::move(work)]
        {
            // The lock keeps alive only the small cell holding the pointer, not the controller
            // itself. The check therefore relies on the controller being destroyed on the message
            // thread, where that can't overlap this work.
            if (auto alive = weak.lock())
                work(**alive);
        });
}

void KXPopupController::addPopupMessage(KXPopupType type, const juce::String& text,
                                        std::function<void(int)> onResult, double* progress)
{
    runOnMessageThread([request = Request{type, text, std::move(onResult), progress}](
                           KXPopupController& c) mutable { c.addOnMessageThread(std::move(request)); });
}

void KXPopupController::removePopupMessage(KXPopupType type, int result)
{
    runOnMessageThread([type, result](KXPopupController& c) { c.removeOnMessageThread(type, result); });
}

void KXPopupController::addOnMessageThread(Request request)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isFileListReport(request.type) && joinFileList(request.text))
        return;

    auto popup = std::make_unique<Popup>();
    popup->id = nextId++;
    popup->type = request.type;
    popup->onResult = std::move(request.onResult);
    const auto& e = catalogue(request.type);
    popup->progress = e.hasProgressBar ? request.progress : nullptr;
    // For the overwrite question and the text "Bass" this gives "Preset with the following name
    // already exists:", "Bass" and "Would you like to overwrite it?" on three lines. Entries that
    // take no message ignore the text here.
    popup->message = e.leadingText;
    if (e.argument == KXPopupCatalogueEntry::Argument::message)
        popup->message << request.text;
    popup->message << e.trailingText;
    if (e.hasFileList())
        popup->fileList = request.text;

    popups.push_back(std::move(popup));
    // Refers to the popup and not to its slot in the vector, so it stays valid if a listener adds
    // another popup and the vector grows.
    const Popup& added = *popups.back();
    listeners.call([&added](Listener& l) { l.popupAdded(added); });
}

// A further missing file joins the list of the oldest queued file-list report, once per path.
bool KXPopupController::joinFileList(const juce::String& text)
{
    // Either file-list type matches, so a missing samples report can end up in a waiting pack
    // export report, whose title and message stay as they were.
    auto it =
        std::find_if(popups.begin(), popups.end(), [](const auto& p) { return isFileListReport(p->type); });
    if (it == popups.end())
        return false;

    Popup& target = **it;
    auto lines = juce::StringArray::fromLines(target.fileList);
    bool changed = false;
    // Whole lines are compared: a path that is merely part of a longer listed path is still missing.
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        // With "a.wav" and "b.wav" listed, a report of "b.wav" and "c.wav" adds only "c.wav".
        if (line.isEmpty() || lines.contains(line))
            continue;
        if (target.fileList.isNotEmpty())
            target.fileList << "\r\n";
        target.fileList << line;
        // Keeps the lookup in step with the list, so a path repeated within the same report is
        // also added once.
        lines.add(line);
        changed = true;
    }
    if (changed)
        listeners.call([&target](Listener& l) { l.popupListChanged(target); });
    // True even when no line was new: the report is covered by the waiting popup, and false would
    // make the caller queue a second one.
    return true;
}

void KXPopupController::removeOnMessageThread(KXPopupType type, int result)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto it = std::find_if(popups.rbegin(), popups.rend(), [type](const auto& p) { return p->type == type; });
    // Does nothing when no popup of the type is left, for instance because the user answered
    // first, so a callback isn't run twice.
    if (it != popups.rend())
        close(std::prev(it.base()), result);
}

bool KXPopupController::answer(uint32_t id, int result)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto it = findById(popups, id);
    if (it == popups.end())
        return false;
    // The popup's callback has already run when true is returned.
    close(it, result);
    return true;
}

void KXPopupController::close(std::vector<std::unique_ptr<Popup>>::iterator it, int result)
{
    // Taken out of the queue before anyone is told, so a callback that adds or removes popups (or
    // answers this one again) never meets it half-closed. It is destroyed after its onResult has run.
    std::unique_ptr<Popup> popup = std::move(*it);
    // Invalidates the iterator and shifts later popups down, so from here on only the local
    // pointer is used.
    popups.erase(it);
    const auto id = popup->id;
    listeners.call([id](Listener& l) { l.popupRemoved(id); });
    if (popup->onResult)
        popup->onResult(result);
}
