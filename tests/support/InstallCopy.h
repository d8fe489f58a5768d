#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace sorvel::test {

// The application as an install lays it out under the prefix: bin/SorvelProto, and share/sorvel
// with the build's icons, fonts and sounds and the given Info.json (none when absent). A second
// copy into the same prefix replaces the first. Gives the executable's path.
QString installCopy(const QString& prefix, const std::optional<QByteArray>& info);

// The Info.json of a release build whose server is at that address; test builds accept a loopback
// double's "http://127.0.0.1:<port>/v4/api".
QByteArray infoNaming(const QUrl& serverBase);

} // namespace sorvel::test
