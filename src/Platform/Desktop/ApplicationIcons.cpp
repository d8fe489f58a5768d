/*
 * Finds an application's icon and draws it for QML. source hands out an image address only when
 * iconFor can draw something; the Provider registered by offer later takes that address apart and
 * calls iconFor again at the requested size. iconFor tries the given icon name first, then the
 * name that lookupName finds in the .desktop entries. No result is kept here, so each lookup reads
 * the entries again.
 */
#include "ApplicationIcons.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>

namespace sorvel::platform::ApplicationIcons {

namespace {

const QString providerName = QStringLiteral("appicon");

// The keys of the [Desktop Entry] group.
QHash<QString, QString> desktopEntry(const QString& path) {
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
    QTextStream lines(&file);
    bool inEntry = false;
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as an action's, may have their own Icon and Exec, and insert
            // would let them replace the entry's.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Only the first equals sign splits, so "Exec=env A=1 app" keeps "env A=1 app" as its
        // value.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntry || equals <= 0) continue;
        keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

// The words of an Exec line; a double-quoted word may hold spaces and backslash escapes.
QStringList execWords(const QString& exec) {
    QStringList words;
    QString word;
    bool quoted = false;
    // Kept apart from the word's text so that an empty quoted word still counts: app "" x gives
    // three words.
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
            word += exec[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inWord = true;
        } else if (c.isSpace() && !quoted) {
            if (inWord) words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.append(word);
    return words;
}

// The program an Exec line starts, without its folder: "env FOO=1 /usr/bin/app %U" gives "app".
QString execProgram(const QString& exec) {
    const QStringList words = execWords(exec);
    qsizetype at = 0;
    if (at < words.size() && QFileInfo(words[at]).fileName() == QLatin1String("env")) {
        ++at;
        while (at < words.size() && words[at].contains(QLatin1Char('='))) ++at;
    }
    return at < words.size() ? QFileInfo(words[at]).fileName() : QString();
}

// The id becomes a file name, and a slash would make it name a file in another folder. An empty id
// would match the first entry without an Exec line, whose program is empty too.
bool isSafeID(const QString& id) {
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id == QLatin1String("..")) return false;
    return std::none_of(id.begin(), id.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

class Provider final : public QQuickImageProvider {
public:
    Provider()
        : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString& address, QSize* size, const QSize& requested) override {
        // The made-up scheme only gives QUrl a whole address, from which the query can be read.
        const QUrl url(QStringLiteral("x:/") + address);
        // The query is cut off before decoding, so an encoded question mark inside the id does not
        // end it.
        const QString id = QUrl::fromPercentEncoding(address.section(QLatin1Char('?'), 0, 0).toUtf8());
        const QString iconName = QUrlQuery(url).queryItemValue(QStringLiteral("icon"), QUrl::FullyDecoded);
        // A square of the larger side is asked for: 32 × 48 gives 48, and no requested size gives
        // 64.
        const int side = requested.isValid() ? std::max(requested.width(), requested.height()) : 64;
        const QImage drawn = iconFor(id, iconName, side).value_or(QImage());
        if (size) *size = drawn.size();
        return drawn;
    }
};

} // namespace

QString lookupName(const QString& id, const QString& iconName, const QStringList& folders) {
    if (!iconName.trimmed().isEmpty()) return iconName.trimmed();
    if (!isSafeID(id)) return {};
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(id + QStringLiteral(".desktop"));
        // The first entry with that file name decides, even when it has no Icon; the search by
        // program is then not tried.
        if (QFileInfo::exists(path)) return desktopEntry(path).value(QStringLiteral("Icon"));
    }
    // The slower second pass opens entry after entry, subfolders included, for applications whose
    // entry is not named after the id.
    for (const QString& folder : folders) {
        QDirIterator entries(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const auto keys = desktopEntry(entries.next());
            if (execProgram(keys.value(QStringLiteral("Exec"))) == id) return keys.value(QStringLiteral("Icon"));
        }
    }
    return {};
}

QStringList applicationFolders() {
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

std::optional<QImage> image(const QString& name, int side) {
    if (name.isEmpty()) return std::nullopt;
    QImage drawn;
    // Theme icons go through a pixmap, which needs a QGuiApplication; an absolute file is read as
    // a plain image without one.
    if (QFileInfo(name).isAbsolute()) {
        drawn = QImage(name);
        // The proportions are kept, so the result may be smaller than the square: 200 × 100 at
        // side 64 gives 64 × 32.
        if (!drawn.isNull()) drawn = drawn.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QIcon::hasThemeIcon(name)) {
        drawn = QIcon::fromTheme(name).pixmap(side, side).toImage();
    }
    if (drawn.isNull()) return std::nullopt;
    return drawn;
}

std::optional<QImage> iconFor(const QString& id, const QString& iconName, int side) {
    if (auto own = image(iconName.trimmed(), side)) return own;
    // The empty icon name makes lookupName search by id instead of returning the name that has
    // just failed to draw.
    return image(lookupName(id, {}, applicationFolders()), side);
}

QString source(const QString& id, const QString& iconName) {
    // A trial drawing at a small size, thrown away: it only tells whether there is a picture to
    // point at.
    if (!iconFor(id, iconName, 16)) return {};
    // Has to match what requestImage takes apart: the encoded id, then the optional icon query.
    QString address = QStringLiteral("image://%1/%2").arg(providerName, QString::fromUtf8(QUrl::toPercentEncoding(id)));
    if (!iconName.trimmed().isEmpty())
        address += QStringLiteral("?icon=") + QString::fromUtf8(QUrl::toPercentEncoding(iconName.trimmed()));
    return address;
}

void offer(QQmlEngine& engine) {
    // The engine takes ownership of the provider; a second call for the same engine leaves the
    // first one in place.
    if (!engine.imageProvider(providerName)) engine.addImageProvider(providerName, new Provider);
}

} // namespace sorvel::platform::ApplicationIcons
