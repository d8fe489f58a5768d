#pragma once

#include <QCoro/QCoroTask>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace sorvel::platform::FileChooser {

// One rule of a filter on the wire: kind 0 is a glob ("*.srt"), 1 a media type.
struct Rule {
    uint kind = 0;
    QString pattern;
};
// A named filter of the chooser, as the portal's "filters" option carries it: a(sa(us)).
struct Filter {
    QString name;
    QList<Rule> rules;
};

// What the chooser asks for.
struct Question {
    // A folder rather than a file to save.
    bool folder = false;
    QString parentWindow;
    QString title;
    QString acceptLabel;
    // Saving: the name proposed.
    QString currentName;
    QString currentFolder;
    QList<Filter> filters;
};

enum class Outcome { chosen, cancelled, unavailable };

struct Answer {
    Outcome outcome = Outcome::unavailable;
    // The chosen file or folder, when chosen.
    QString path;
};

// Asks the desktop portal's file chooser (org.freedesktop.portal.FileChooser): SaveFile for a
// file, OpenFile with "directory" for a folder (portal version 3 on). Unavailable when the bus has
// no such portal, the chooser could not run, or it chose nothing on this computer's disk.
QCoro::Task<Answer> ask(QDBusConnection bus, Question question);

// Makes the filter types known to Qt's D-Bus marshalling; done by ask() itself.
void registerTypes();

} // namespace sorvel::platform::FileChooser

Q_DECLARE_METATYPE(sorvel::platform::FileChooser::Rule)
Q_DECLARE_METATYPE(sorvel::platform::FileChooser::Filter)

QDBusArgument& operator<<(QDBusArgument& argument, const sorvel::platform::FileChooser::Rule& rule);
const QDBusArgument& operator>>(const QDBusArgument& argument, sorvel::platform::FileChooser::Rule& rule);
QDBusArgument& operator<<(QDBusArgument& argument, const sorvel::platform::FileChooser::Filter& filter);
const QDBusArgument& operator>>(const QDBusArgument& argument, sorvel::platform::FileChooser::Filter& filter);
