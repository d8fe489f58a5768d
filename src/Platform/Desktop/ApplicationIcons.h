#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

class QQmlEngine;

namespace sorvel::platform::ApplicationIcons {

// The icon of a running application: the sound client's own icon name when it gives one, else
// the Icon= of its .desktop entry, found as "<id>.desktop" (a Flatpak or desktop id) or as the
// entry whose Exec runs a program of that name. Empty when neither names one.
QString lookupName(const QString& id, const QString& iconName, const QStringList& applicationFolders);
// The folders of .desktop entries, $XDG_DATA_HOME's first.
QStringList applicationFolders();

// A theme icon name or an absolute file drawn at side × side; none when nothing can be drawn.
std::optional<QImage> image(const QString& name, int side);

// The application's icon at side × side: its own icon name when that can be drawn, else its
// desktop entry's; none when neither gives a picture.
std::optional<QImage> iconFor(const QString& id, const QString& iconName, int side);

// "image://appicon/<id>?icon=<icon name>" for an application whose icon can be drawn, else empty.
QString source(const QString& id, const QString& iconName);
// Serves those addresses in the engine (once).
void offer(QQmlEngine& engine);

} // namespace sorvel::platform::ApplicationIcons
