#include "ConnectionsFiles.h"

#include "ConnectionsConfigError.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SaveSteps.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::proto::ConnectionsFiles {
namespace {

using Error = ConnectionsConfigError;
using Json = nlohmann::json;

// The largest configuration file read: an assistant's settings with years of its history measure
// a few MB.
constexpr qint64 largestFile = 16 * 1024 * 1024;

std::function<void(const QString&)>& beforeReplace() {
    static std::function<void(const QString&)> hook;
    return hook;
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What was read, and how the file stood then.
struct Snapshot {
    bool exists = false;
    QByteArray bytes;
    struct stat status {};
};

bool sameFile(const Snapshot& read, const QString& target) {
    struct stat now {};
    const bool exists = ::stat(QFile::encodeName(target).constData(), &now) == 0;
    if (exists != read.exists) return false;
    if (!exists) return true;
    const struct stat& was = read.status;
    return now.st_dev == was.st_dev && now.st_ino == was.st_ino && now.st_size == was.st_size &&
           now.st_mtim.tv_sec == was.st_mtim.tv_sec && now.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
}

// The file a configuration path stands for: links followed, so a link is never replaced.
QString resolved(const QString& path, const QString& name) {
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < 16; ++hop) {
        const QByteArray encoded = QFile::encodeName(current);
        char buffer[4096];
        const ssize_t length = ::readlink(encoded.constData(), buffer, sizeof buffer - 1);
        if (length < 0) return current;
        const QString target = QFile::decodeName(QByteArray(buffer, length));
        current = QDir::cleanPath(QFileInfo(current).dir().absoluteFilePath(target));
    }
    throw Error(Error::Case::unreadable, name, systemText(ELOOP));
}

// A regular file open for reading, or -1 when there is nothing at the path. Opened without
// blocking, so a pipe planted there is refused at once instead of holding the edit until someone
// writes to it; a device is refused before a byte of it is read.
int openRegular(const QString& target, const QString& name, struct stat& status) {
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return -1;
        throw Error(Error::Case::unreadable, name, systemText(errno));
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw Error(Error::Case::unreadable, name, QStringLiteral("это не обычный файл"));
    }
    return fd;
}

Snapshot readFile(const QString& target, const QString& name) {
    Snapshot snapshot;
    const int fd = openRegular(target, name, snapshot.status);
    if (fd < 0) return snapshot;
    snapshot.exists = true;
    const auto tooLarge = [&] {
        ::close(fd);
        return Error(Error::Case::unreadable, name, QStringLiteral("он больше 16 МБ"));
    };
    if (snapshot.status.st_size > largestFile) throw tooLarge();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            throw Error(Error::Case::unreadable, name, systemText(error));
        }
        if (got == 0) break;
        // A file that grows while it is read.
        if (snapshot.bytes.size() + got > largestFile) throw tooLarge();
        snapshot.bytes.append(buffer, got);
    }
    ::close(fd);
    return snapshot;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += put;
    }
    return true;
}

// The keys' copy: replaced whole, never readable by others; a failure leaves the write going on.
void backUp(const QString& path, const QByteArray& bytes) {
    const QByteArray backup = QFile::encodeName(path + QStringLiteral(".sorvel-backup"));
    ::unlink(backup.constData());
    const int fd = ::open(backup.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    writeAll(fd, bytes);
    ::close(fd);
}

// The mode of what replaces the file as read: the owner's alone for a new file and for one our
// entry, which carries a key, is written into; otherwise the file's own.
mode_t replacedMode(const Snapshot& read, bool holdsKey) {
    return read.exists && !holdsKey ? mode_t(read.status.st_mode & 07777) : mode_t(0600);
}

// Replaces the target with the bytes through a temporary file beside it, unless the file is no
// longer what was read: then false, and nothing changed.
bool replace(const QString& target, const Snapshot& read, const QByteArray& bytes, const QString& name,
             mode_t mode) {
    const QString folder = QFileInfo(target).path();
    if (!QDir().mkpath(folder))
        throw Error(Error::Case::notWritten, name, QStringLiteral("нет папки ") + folder);
    // Named as every temporary of ours is (".<name>.tmp-<pid>-<random>"): the sweep at the next
    // edit knows one whose writer is gone. It holds the entry's key: the owner's alone.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(AtomicFile::temporaryPath(target));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw Error(Error::Case::notWritten, name, systemText(errno));
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw Error(Error::Case::notWritten, name, systemText(error));
    };
    if (read.exists) {
        // The owner can only be kept where this user may give it.
        [[maybe_unused]] const int owned = ::fchown(fd, read.status.st_uid, read.status.st_gid);
    }
    if (::fchmod(fd, mode) != 0) fail(errno);
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) fail(errno ? errno : EIO);
    ::close(fd);
    SaveSteps::reached("connections: temporary written");
    if (beforeReplace()) beforeReplace()(target);
    if (!sameFile(read, target)) {
        ::unlink(temporary.constData());
        return false;
    }
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw Error(Error::Case::notWritten, name, systemText(error));
    }
    return true;
}

// What one reading of the file turns into: the bytes to write (none: leave it), whether the
// file as read is worth a backup, and whether the bytes hold our entry's key.
struct Change {
    std::optional<QByteArray> bytes;
    bool backup = false;
    bool holdsKey = false;
};

// One edit at a time, whichever thread asks: two of ours never interleave on a file.
std::mutex& editing() {
    static std::mutex shared;
    return shared;
}

// What an edit a kill cut short left beside the file: ours whose writer is gone, and the
// ".<name>.sorvel-XXXXXX" of an earlier build, a minute old (no edit takes that long).
int sweepAt(const QString& target) {
    int removed = AtomicFile::sweep(target);
    const QFileInfo info(target);
    const QString prefix = QLatin1Char('.') + info.fileName() + QStringLiteral(".sorvel-");
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    for (const QFileInfo& left : info.dir().entryInfoList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden)) {
        if (left.isSymLink() || left.ownerId() != ::geteuid() || left.lastModified().toUTC() > before) continue;
        if (QFile::remove(left.absoluteFilePath())) ++removed;
    }
    return removed;
}

void edit(const QString& path, const std::function<Change(const Snapshot&)>& change) {
    const std::lock_guard<std::mutex> held(editing());
    const QString name = QFileInfo(path).fileName();
    const QString target = resolved(path, name);
    sweepAt(target);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Snapshot read = readFile(target, name);
        const Change planned = change(read);
        if (!planned.bytes) return;
        if (planned.backup) backUp(path, read.bytes);
        if (replace(target, read, *planned.bytes, name, replacedMode(read, planned.holdsKey))) return;
    }
    throw Error(Error::Case::changedMeanwhile, name);
}

bool isToml(const QString& path) {
    return QFileInfo(path).suffix() == QLatin1String("toml");
}

QString utf8(const Snapshot& read, const QString& name) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(read.bytes);
    if (decoder.hasError()) throw Error(Error::Case::unreadable, name, QStringLiteral("это не текст UTF-8"));
    return text;
}

// Strict: no comments, and the whole of it one JSON value; anything else is not JSON. Nested no
// deeper than the bounded reader allows: the copies and the writing of a document recurse.
Json parsed(const Snapshot& read, const QString& name) {
    if (sorvel::json::nestsTooDeep(read.bytes))
        throw Error(Error::Case::unreadable, name,
                    QStringLiteral("вложенность глубже %1 уровней").arg(sorvel::json::maximumDepth));
    Json document = Json::parse(read.bytes.cbegin(), read.bytes.cend(), nullptr, false);
    if (document.is_discarded()) throw Error(Error::Case::notJSON, name);
    return document;
}

QByteArray serialised(const Json& document) {
    // Keys come sorted at every depth: the object type is an ordered map.
    return QByteArray::fromStdString(document.dump(2)) + '\n';
}

bool hasControl(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return true;
    return false;
}

// Header names and values, and the address, reach another program's file: a line break there
// would start a definition of its own.
void refuseControls(const Json& entry, const QString& name) {
    const auto check = [&](const std::string& text) {
        if (hasControl(QString::fromStdString(text))) throw Error(Error::Case::unsafeValue, name);
    };
    if (entry.contains("url") && entry["url"].is_string()) check(entry["url"].get<std::string>());
    if (entry.contains("headers") && entry["headers"].is_object())
        for (const auto& [key, value] : entry["headers"].items()) {
            check(key);
            if (value.is_string()) check(value.get<std::string>());
        }
}

// A TOML basic string with every character escaped that could end it or the line.
QString basicString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\b':
            out += QStringLiteral("\\b");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\f':
            out += QStringLiteral("\\f");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            if (c.category() == QChar::Other_Control)
                out += QString::asprintf("\\u%04X", unsigned(c.unicode()));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString tomlKey(const QString& key) {
    static const QRegularExpression bare(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return bare.match(key).hasMatch() ? key : basicString(key);
}

bool isTomlSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') ||
           (c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') &&
            c.category() == QChar::Separator_Space);
}

QString trimmedSpaces(const QString& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isTomlSpace(line[begin]))
        ++begin;
    while (end > begin && isTomlSpace(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

// One dotted key from position at: bare, "basic" or 'literal' parts with "." between them.
std::optional<QStringList> keyPath(const QString& text, qsizetype& at) {
    QStringList parts;
    const auto skip = [&] {
        while (at < text.size() && isTomlSpace(text[at]))
            ++at;
    };
    for (;;) {
        skip();
        if (at >= text.size()) return std::nullopt;
        QString part;
        const QChar first = text[at];
        if (first == QLatin1Char('"')) {
            ++at;
            for (;;) {
                if (at >= text.size()) return std::nullopt;
                const QChar c = text[at++];
                if (c == QLatin1Char('"')) break;
                if (c != QLatin1Char('\\')) {
                    part += c;
                    continue;
                }
                if (at >= text.size()) return std::nullopt;
                const QChar e = text[at++];
                if (e == QLatin1Char('u') || e == QLatin1Char('U')) {
                    const int digits = e == QLatin1Char('u') ? 4 : 8;
                    bool ok = false;
                    const uint code = text.mid(at, digits).toUInt(&ok, 16);
                    if (!ok) return std::nullopt;
                    at += digits;
                    part += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                } else {
                    static const QString from = QStringLiteral("btnfr\"\\");
                    static const QString to = QStringLiteral("\b\t\n\f\r\"\\");
                    const qsizetype index = from.indexOf(e);
                    if (index < 0) return std::nullopt;
                    part += to[index];
                }
            }
        } else if (first == QLatin1Char('\'')) {
            const qsizetype close = text.indexOf(QLatin1Char('\''), at + 1);
            if (close < 0) return std::nullopt;
            part = text.mid(at + 1, close - at - 1);
            at = close + 1;
        } else {
            while (at < text.size() &&
                   (text[at].isLetterOrNumber() || text[at] == QLatin1Char('_') ||
                    text[at] == QLatin1Char('-')) &&
                   text[at].unicode() < 128)
                part += text[at++];
            if (part.isEmpty()) return std::nullopt;
        }
        parts.append(part);
        skip();
        if (at < text.size() && text[at] == QLatin1Char('.')) {
            ++at;
            continue;
        }
        return parts;
    }
}

// The keys of a table header line (spaces trimmed, "\r" gone), "[a.b]" or "[[a.b]]" with an
// optional comment after it; nothing when the line is not a header of that form.
std::optional<QStringList> headerKeys(const QString& line) {
    if (!line.startsWith(QLatin1Char('['))) return std::nullopt;
    const bool array = line.startsWith(QStringLiteral("[["));
    qsizetype at = array ? 2 : 1;
    std::optional<QStringList> keys = keyPath(line, at);
    if (!keys) return std::nullopt;
    const QString close = array ? QStringLiteral("]]") : QStringLiteral("]");
    if (line.mid(at, close.size()) != close) return std::nullopt;
    const QString rest = trimmedSpaces(line.mid(at + close.size()));
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('#'))) return std::nullopt;
    return keys;
}

QString withoutCarriageReturn(const QString& line) {
    return line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
}

bool startsWith(const QStringList& keys, const QStringList& prefix) {
    if (keys.size() < prefix.size()) return false;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (keys[i] != prefix[i]) return false;
    return true;
}

// Whether the server is still defined outside its own table: dotted keys at the top level or in
// "[mcp_servers]", or an inline table of "mcp_servers" naming it. Refusing on a doubt is safe.
bool definedElsewhere(const QString& text, const QString& name) {
    const QStringList server{QStringLiteral("mcp_servers"), name};
    QStringList table;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = trimmedSpaces(withoutCarriageReturn(raw));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            table = headerKeys(line).value_or(QStringList{QStringLiteral("?")});
            continue;
        }
        qsizetype at = 0;
        const std::optional<QStringList> keys = keyPath(line, at);
        if (!keys || at >= line.size() || line[at] != QLatin1Char('=')) continue;
        const QStringList full = table + *keys;
        if (startsWith(full, server)) return true;
        if (full == QStringList{QStringLiteral("mcp_servers")} && line.mid(at).contains(name)) return true;
    }
    return false;
}

QString trimmedLineBreaks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto isBreak = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    while (begin < end && isBreak(text[begin]))
        ++begin;
    while (end > begin && isBreak(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString tomlSection(const Json& entry, const QString& name) {
    QString section = QStringLiteral("[mcp_servers.") + name + QStringLiteral("]\n");
    if (entry.contains("url") && entry["url"].is_string())
        section += QStringLiteral("url = ") +
                   basicString(QString::fromStdString(entry["url"].get<std::string>())) + QLatin1Char('\n');
    if (entry.contains("headers") && entry["headers"].is_object() && !entry["headers"].empty()) {
        QStringList items;
        bool allText = true;
        for (const auto& [key, value] : entry["headers"].items()) {
            if (!value.is_string()) {
                allText = false;
                break;
            }
            items.append(tomlKey(QString::fromStdString(key)) + QStringLiteral(" = ") +
                         basicString(QString::fromStdString(value.get<std::string>())));
        }
        if (allText)
            section += QStringLiteral("http_headers = { ") + items.join(QStringLiteral(", ")) +
                       QStringLiteral(" }\n");
    }
    return section;
}

void writeToml(const Json& entry, const QString& path, const QString& name) {
    const QString fileName = QFileInfo(path).fileName();
    edit(path, [&](const Snapshot& read) {
        const QString text = utf8(read, fileName);
        const QString stripped = stripTOMLSection(QStringLiteral("mcp_servers.") + name, text);
        if (definedElsewhere(stripped, name)) throw Error(Error::Case::otherDefinition, fileName, name);
        QString out = trimmedLineBreaks(stripped);
        if (!out.isEmpty()) out += QStringLiteral("\n\n");
        out += tomlSection(entry, name);
        return Change{out.toUtf8(), !text.isEmpty(), true};
    });
}

void writeJson(const Json& entry, const QString& path, const QString& name) {
    const QString fileName = QFileInfo(path).fileName();
    edit(path, [&](const Snapshot& read) {
        Json document = Json::object();
        if (read.exists) {
            document = parsed(read, fileName);
            if (!document.is_object()) throw Error(Error::Case::notAnObject, fileName);
        }
        Json servers = document.contains("mcpServers") && document["mcpServers"].is_object()
                           ? document["mcpServers"]
                           : Json::object();
        servers[name.toStdString()] = entry;
        document["mcpServers"] = std::move(servers);
        return Change{serialised(document), read.exists, true};
    });
}

} // namespace

int sweep(const QString& path) {
    const std::lock_guard<std::mutex> held(editing());
    try {
        return sweepAt(resolved(path, QFileInfo(path).fileName()));
    } catch (const Error&) {
        return 0;
    }
}

void setBeforeReplace(std::function<void(const QString& target)> hook) {
    beforeReplace() = std::move(hook);
}

void write(const nlohmann::json& entry, const QString& path, const QString& name) {
    refuseControls(entry, QFileInfo(path).fileName());
    if (isToml(path)) return writeToml(entry, path, name);
    writeJson(entry, path, name);
}

void remove(const QString& path, const QString& name) {
    const QString fileName = QFileInfo(path).fileName();
    if (isToml(path)) {
        edit(path, [&](const Snapshot& read) {
            if (!read.exists) return Change{};
            const QString text = utf8(read, fileName);
            const QString stripped = stripTOMLSection(QStringLiteral("mcp_servers.") + name, text);
            if (stripped == text) return Change{};
            return Change{stripped.toUtf8(), false};
        });
        return;
    }
    edit(path, [&](const Snapshot& read) {
        if (!read.exists) return Change{};
        Json document = parsed(read, fileName);
        const std::string key = name.toStdString();
        if (!document.is_object() || !document.contains("mcpServers") ||
            !document["mcpServers"].is_object() || !document["mcpServers"].contains(key))
            return Change{};
        document["mcpServers"].erase(key);
        return Change{serialised(document), false};
    });
}

QString stripTOMLSection(const QString& table, const QString& text) {
    const QStringList wanted = table.split(QLatin1Char('.'));
    QStringList kept;
    bool skipping = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString inspected = trimmedSpaces(withoutCarriageReturn(line));
        if (inspected.startsWith(QLatin1Char('['))) {
            bool ours = false;
            if (const std::optional<QStringList> keys = headerKeys(inspected)) {
                ours = startsWith(*keys, wanted);
            } else {
                QString bare = inspected;
                while (bare.startsWith(QLatin1Char('[')))
                    bare.remove(0, 1);
                while (bare.endsWith(QLatin1Char(']')))
                    bare.chop(1);
                bare = trimmedSpaces(bare);
                ours = bare == table || bare.startsWith(table + QLatin1Char('.'));
            }
            skipping = ours;
            if (ours) continue;
        } else if (skipping) {
            continue;
        }
        kept.append(line);
    }
    return kept.join(QLatin1Char('\n'));
}

} // namespace sorvel::proto::ConnectionsFiles
