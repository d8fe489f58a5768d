#pragma once

#include <QSettings>
#include <QString>
#include <functional>
#include <memory>

namespace sorvel {

// Preferences stored as JSON through QSettings, so value types survive a round trip: bool, int,
// double, text, arrays and dictionaries; dates and bytes as {"$date": ISO 8601} and {"$data": base64}.
// The standard defaults are the file named after the application id, a suite the file named after
// it, both in the XDG config folder; the application and the worker open the same files. Every
// write leaves the file readable by its owner only (mode 0600): share links and codes live there.
// A QSettings object must not be shared across threads: open one per use.
//
// A damaged file is moved aside as "<suite>.broken-<seconds since 1970>.json" and read as empty,
// so the defaults apply and the next write starts a fresh file. The objects these functions open
// check their writes when they close.
namespace UserDefaults {

QSettings::Format format();
QString pathForSuite(const QString& suiteName);
std::unique_ptr<QSettings> suite(const QString& suiteName);
// The running flavour's standard defaults.
std::unique_ptr<QSettings> standard();

// Writes what is pending and says whether the file took it: QSettings reports a full disk or a
// read-only folder only through status(). The first failure of the process is journalled. After
// a failure the settings read what the file holds again, in this object and every later one.
bool sync(QSettings& settings);

// Where a failed write and a damaged file are journalled; the application sets its journal.
// Until then they go to the warning log.
void setJournal(std::function<void(const QString&)> journal);

// The file format itself, exposed for tests and tools.
QByteArray encode(const QSettings::SettingsMap& map);
bool decode(const QByteArray& bytes, QSettings::SettingsMap& map);

} // namespace UserDefaults
} // namespace sorvel
