#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

namespace sorvel::platform {
class PasteKeys;
}

namespace sorvel::proto::DictationInsert {

// pasted: the text is on the clipboard and Ctrl+V was typed; copied: it is only on the clipboard.
enum class Result { pasted, copied };

struct Timings {
    // How long the paste waits for the user to let go of the modifiers.
    std::chrono::milliseconds modifierWait{1000};
    // How long the window in front has to read the clipboard before the old content is back.
    std::chrono::milliseconds restoreAfter{1500};
};

// Whether text can be typed into other applications: an X11 session that takes synthetic keys.
bool canInsert();

// Puts the text on the clipboard and types Ctrl+V once no modifier is held; the previous
// clipboard content comes back once the paste has been read, unless the clipboard changed
// meanwhile. The text is never journalled. An empty display name reads DISPLAY.
QCoro::Task<Result> put(QString text, Timings timings = {}, QString displayName = {});

// The application in front, by its class or its process's name; none when it is ours or unknown.
std::optional<QString> frontAppName(const QString& displayName = {});

// Whether our own Ctrl+V was typed within the last half second: its keys come back through the
// keyboard of the whole screen and are not the user's.
bool typedRecently();

// The decisions, apart from the display.
Result outcome(bool canType, bool modifiersLetGo, bool typed);
bool restores(const QString& placed, const std::optional<QString>& now);

} // namespace sorvel::proto::DictationInsert
