#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace sorvel {

// Preferences stored as JSON through QSettings, so value types survive a round trip: bool, int,
// double, text, arrays and dictionaries; dates and bytes as {"$date": ISO 8601} and {"$data": base64}.
// The standard defaults are the file named after the application id, a suite the file named after
// it, both in the XDG config folder; the application and the worker open the same files.
// A QSettings object must not be shared across threads: open one per use.
namespace UserDefaults {

QSettings::Format format();
QString pathForSuite(const QString& suiteName);
std::unique_ptr<QSettings> suite(const QString& suiteName);
// The running flavour's standard defaults.
std::unique_ptr<QSettings> standard();

// The file format itself, exposed for tests and tools.
QByteArray encode(const QSettings::SettingsMap& map);
bool decode(const QByteArray& bytes, QSettings::SettingsMap& map);

} // namespace UserDefaults
} // namespace sorvel
