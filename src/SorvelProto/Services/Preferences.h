#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QVariant>
#include <optional>

#include "SorvelProto/Design/ProtoTheme.h"

namespace sorvel::proto {

// Typed reads of the user's preferences in the standard defaults, "sorvel.proto.<name>". A value
// of another type than the key's reads as the key's default, never as a conversion: a flag stored
// as text is no flag. Main thread only; every read opens the file anew.
namespace Preferences {

// A flag counts when the stored value is a Boolean or a number; anything else, or nothing, gives
// the fallback.
bool flag(const QString& key, bool fallback);
// A text counts only when the stored value is a text.
std::optional<QString> text(const QString& key);
// A set of integers counts only when every element of the stored array is an integer.
QSet<int> integerSet(const QString& key);

// The same rules over a value already read, for tests and for callers holding a settings object.
bool flagOf(const QVariant& value, bool fallback);
QSet<int> integerSetOf(const QVariant& value);

// "sorvel.proto.favourites": empty when absent or when any element is not an integer.
QSet<int> favourites();
// "sorvel.proto.sounds" and "sorvel.proto.launchIntro": on when absent or not a flag.
bool sounds();
bool launchIntro();
// "sorvel.proto.keepAudio": on when absent or not a flag.
bool keepAudio();
// "sorvel.proto.language": the choice's own text, "Определять сам" when absent or not a text.
QString language();
// The stored choice as the Whisper code the meeting model is given: "Русский" → "ru",
// "Английский" → "en", anything else → none (the model detects it).
std::optional<QString> transcriptionLanguageCode();
// Keeps the settings section shown by its case name under "sorvel.proto.settingsSection".
void setSettingsSection(const QString& name);
// "sorvel.proto.demo": off by default; read at every use.
bool demoData();
// "sorvel.proto.theme": the name of the theme last chosen, if any.
std::optional<QString> theme();
// "sorvel.proto.theme.at": when it was chosen; an invalid time (the distant past) when absent.
QDateTime themePickedAt();

// Puts the stored theme on the palette when a theme of that exact name is in the tables; an
// unknown name, or none, keeps the palette's theme. Writes nothing.
void restoreTheme();
// Keeps a picked theme by its name and the time, journals it, and redraws the window icon on the
// palette's background.
void rememberTheme(const ProtoTheme& theme);
// Takes a theme the phone chose at its own time: a known name other than the one shown is stored
// with the phone's time as given, put on the palette and journalled; anything else changes nothing.
void adoptTheme(const QString& name, const QDateTime& at);

void setFlag(const QString& key, bool value);
// Stores the set as an array of integers (the order means nothing).
void setIntegerSet(const QString& key, const QSet<int>& values);

} // namespace Preferences
} // namespace sorvel::proto
