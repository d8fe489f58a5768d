#pragma once

#include <QSettings>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace sorvel {

// Preferences stored as JSON through QSettings, so value types survive a round trip: bool, int,
// double, text, arrays and dictionaries; dates and bytes as {"$date": ISO 8601} and {"$data": base64}.
// The standard defaults are the file named after the application id, a suite the file named after
// it, both in the XDG config folder; the application and the worker open the same files. Every
// write leaves the file readable by its owner only (mode 0600): share links and codes live there.
// A QSettings object must not be shared across threads: open one per use.
//
// A damaged file keeps its bytes as "<suite>.broken-<seconds since 1970>.json" (a second name of
// the file, made before anything replaces it) and a fresh file takes its place at once, holding
// every value that could still be read of the damaged one and the copy's path under setAsideKey,
// whichever process found the damage: the application says so once and takes the key away. The
// objects these functions open check their writes when they close.
namespace UserDefaults {

inline constexpr const char* setAsideKey = "sorvel.settings.setAside";

QSettings::Format format();
QString pathForSuite(const QString& suiteName);
std::unique_ptr<QSettings> suite(const QString& suiteName);
// The settings file at any path (a tool's --app-defaults), read and set aside as a suite's is.
std::unique_ptr<QSettings> file(const QString& path);
// The running flavour's standard defaults.
std::unique_ptr<QSettings> standard();

// Writes what is pending and says whether the file took it: QSettings reports a full disk or a
// read-only folder only through status(). The first failure of the process is journalled. After
// a failure the settings read what the file holds again, in this object and every later one.
bool sync(QSettings& settings);

// Where a failed write and a damaged file are journalled; the application sets its journal.
// Until then they go to the warning log.
void setJournal(std::function<void(const QString&)> journal);

// The path of the damaged file's copy that these settings were started anew from, once: the
// key goes with the answer.
std::optional<QString> takeSetAside(QSettings& settings);

// The file format itself, exposed for tests and tools.
QByteArray encode(const QSettings::SettingsMap& map);
bool decode(const QByteArray& bytes, QSettings::SettingsMap& map);

// What can still be read of bytes that do not decode: every member of the settings object that
// stands whole and parses on its own, up to a cut and on both sides of damaged bytes (encode
// begins each member on a line of its own, two spaces in, which no nested value or text does).
// Work linear in the bytes.
struct Salvage {
    QSettings::SettingsMap values;
    // Members begun but not whole, or whole but unreadable.
    int lost = 0;
};
Salvage salvage(const QByteArray& bytes);

} // namespace UserDefaults
} // namespace sorvel
