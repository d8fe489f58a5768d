/*
 * Pastes dictated text into the window in front by way of the clipboard. The put coroutine saves
 * what the clipboard holds, places the text, waits for the modifiers to be let go, types the paste
 * chord, and leaves a timer to bring the old content back. When typing is not possible the text
 * simply stays on the clipboard and no timer is started. The moment of typing is kept in one
 * file-wide variable, which typedRecently reads to recognise our own keys.
 */
#include "Dictation/DictationInsert.h"

#include "Platform/Hotkeys/PasteKeys.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <unistd.h>

namespace sorvel::proto::DictationInsert {

namespace {

constexpr std::chrono::milliseconds pollStep{20};
constexpr std::chrono::milliseconds ownKeysWindow{500};
std::optional<std::chrono::steady_clock::time_point> lastTyped;

// Copies the bytes of each format, because the clipboard owns its data object and may drop it once
// new content is set. Null in gives null out.
std::unique_ptr<QMimeData> copyOf(const QMimeData* data) {
    if (!data) return nullptr;
    auto copy = std::make_unique<QMimeData>();
    for (const QString& format : data->formats()) copy->setData(format, data->data(format));
    return copy;
}

} // namespace

Result outcome(bool canType, bool modifiersLetGo, bool typed) {
    return canType && modifiersLetGo && typed ? Result::pasted : Result::copied;
}

bool restores(const QString& placed, const std::optional<QString>& now) {
    // Anything else on the clipboard by now was put there by the user: it stays.
    return now && *now == placed;
}

bool typedRecently() {
    return lastTyped && std::chrono::steady_clock::now() - *lastTyped < ownKeysWindow;
}

bool canInsert() {
    return platform::PasteKeys().available();
}

std::optional<QString> frontAppName(const QString& displayName) {
    const platform::PasteKeys keys(displayName);
    const platform::PasteKeys::FrontWindow front = keys.frontWindow(getpid());
    if (!front.known || front.ours || front.name.isEmpty()) return std::nullopt;
    return front.name;
}

QCoro::Task<Result> put(QString text, Timings timings, QString displayName) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) co_return Result::copied;
    // Must come before setText, which replaces the content being saved. Shared ownership lets the
    // timer below keep the copy after the coroutine has finished.
    std::shared_ptr<QMimeData> previous = copyOf(clipboard->mimeData(QClipboard::Clipboard));
    clipboard->setText(text, QClipboard::Clipboard);

    auto keys = std::make_shared<platform::PasteKeys>(displayName);
    bool letGo = false;
    if (keys->available()) {
        // Alt of Alt+Space still down would make the paste Ctrl+Alt+V.
        for (auto waited = std::chrono::milliseconds(0);; waited += pollStep) {
            if (!keys->modifiersHeld()) {
                letGo = true;
                break;
            }
            // Tested after the keys, so a zero wait still gets one check. With 1000 ms and 20 ms
            // steps there are at most 51 checks and 50 pauses.
            if (waited >= timings.modifierWait) break;
            auto pause = QCoro::sleepFor(pollStep);
            co_await std::move(pause);
        }
    }
    // Stamped before the keys go out, so their echo already falls inside the window when it
    // arrives.
    if (keys->available() && letGo) lastTyped = std::chrono::steady_clock::now();
    // A terminal takes its own chord; xterm's Shift+Insert pastes the primary selection.
    const platform::PasteKeys::Chord chord =
        keys->available() ? keys->frontWindow(getpid()).chord : platform::PasteKeys::Chord::controlV;
    if (chord == platform::PasteKeys::Chord::shiftInsert && clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
    const bool typed = keys->available() && letGo && keys->typePaste(chord);
    const Result result = outcome(keys->available(), letGo, typed);
    if (result == Result::pasted) {
        QTimer::singleShot(timings.restoreAfter, qGuiApp, [text, previous] {
            QClipboard* board = QGuiApplication::clipboard();
            if (!board) return;
            const QMimeData* now = board->mimeData(QClipboard::Clipboard);
            if (!restores(text, now && now->hasText() ? std::optional<QString>(now->text()) : std::nullopt)) return;
            // setMimeData takes ownership, so it is handed a fresh copy. A clipboard that was
            // empty before is cleared instead.
            if (previous && !previous->formats().isEmpty()) board->setMimeData(copyOf(previous.get()).release());
            else board->clear(QClipboard::Clipboard);
        });
    }
    co_return result;
}

} // namespace sorvel::proto::DictationInsert
