#include "UserDefaults.h"

#include "AtomicFile.h"
#include "FileBounds.h"
#include "JsonCodec.h"
#include "JsonScanner.h"
#include "SaveSteps.h"
#include "SorvelError.h"
#include "SorvelStorage.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSet>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace sorvel::UserDefaults {
namespace {

// Written in the map's own order; read into a map, which sorts them again, so the reader needs
// no order of its own: an ordered object searches its members on every insert, which made a file
// of many members take minutes.
using nlohmann::ordered_json;
using Read = nlohmann::json;

// A map's keys are unique: a member goes to the end without the ordered object's search.
void appendMember(ordered_json& object, const QString& key, ordered_json value) {
    object.get_ref<ordered_json::object_t&>().emplace_back(key.toStdString(), std::move(value));
}

ordered_json toJson(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QDateTime:
        return {{"$date", value.toDateTime().toUTC().toString(Qt::ISODateWithMs).toStdString()}};
    case QMetaType::QByteArray:
        return {{"$data", value.toByteArray().toBase64().toStdString()}};
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        ordered_json array = ordered_json::array();
        for (const QVariant& item : value.toList())
            array.push_back(toJson(item));
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        ordered_json object = ordered_json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            appendMember(object, it.key(), toJson(it.value()));
        return object;
    }
    default:
        return value.toString().toStdString();
    }
}

QVariant fromJson(const Read& json) {
    switch (json.type()) {
    case Read::value_t::null:
        return QVariant();
    case Read::value_t::boolean:
        return json.get<bool>();
    case Read::value_t::number_integer: {
        const auto number = json.get<qint64>();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
        return qlonglong(number);
    }
    case Read::value_t::number_unsigned: {
        const auto number = json.get<quint64>();
        if (number <= quint64(std::numeric_limits<int>::max())) return int(number);
        return qulonglong(number);
    }
    case Read::value_t::number_float:
        return json.get<double>();
    case Read::value_t::string:
        return QString::fromStdString(json.get<std::string>());
    case Read::value_t::array: {
        QVariantList list;
        for (const auto& item : json)
            list.append(fromJson(item));
        return list;
    }
    case Read::value_t::object: {
        if (json.size() == 1 && json.contains("$date") && json["$date"].is_string())
            return QDateTime::fromString(QString::fromStdString(json["$date"].get<std::string>()),
                                         Qt::ISODateWithMs);
        if (json.size() == 1 && json.contains("$data") && json["$data"].is_string())
            return QByteArray::fromBase64(QByteArray::fromStdString(json["$data"].get<std::string>()));
        QVariantMap map;
        for (auto it = json.begin(); it != json.end(); ++it)
            map.insert(QString::fromStdString(it.key()), fromJson(it.value()));
        return map;
    }
    default:
        return QVariant();
    }
}

void journal(const QString& text) {
    FileBounds::journal(text);
}

// The journal's word on a file set aside, and on what the fresh one holds.
void journalSetAside(const QString& fileName, const QString& aside, qsizetype kept, int lost) {
    QString what = kept == 0 ? QStringLiteral(" - взяты значения по умолчанию")
                             : QStringLiteral(" - перенёс значений: %1, прочее по умолчанию").arg(kept);
    if (lost > 0) what += QStringLiteral(" (не прочиталось: %1)").arg(lost);
    journal(QStringLiteral("настройки: файл ") + QFileInfo(fileName).fileName() +
            QStringLiteral(" повреждён и отложен как ") + QFileInfo(aside).fileName() + what);
}

QString asideStem() {
    return QString::number(QDateTime::currentSecsSinceEpoch());
}

// The damaged file keeps its bytes under a second name first, and only then does the fresh copy
// take its place, in one rename: a kill between the two leaves the damaged file where it was, to
// be salvaged again (into the same second name). The fresh copy never replaces a file another
// process has put there meanwhile, and a process that only reads (the worker, a tool) leaves what
// it read for the next one.
void setAside(const QFile& file, QSettings::SettingsMap& salvaged, int lost) {
    const QString fileName = file.fileName();
    struct stat opened {};
    if (::fstat(file.handle(), &opened) != 0) return;
    const AtomicFile::Identity damaged{opened.st_dev, opened.st_ino};
    if (AtomicFile::identityOf(fileName) != damaged) return;
    const QFileInfo info(fileName);
    QString aside;
    try {
        aside = AtomicFile::keepAside(fileName, info.completeBaseName() + QStringLiteral(".broken-"),
                                      asideStem(), QStringLiteral(".json"));
    } catch (const SorvelError& error) {
        // Without a copy the damaged file stays as it is: this process reads what it salvaged.
        journal(QStringLiteral("настройки: файл ") + info.fileName() +
                QStringLiteral(" повреждён, а отложить его не удалось - ") + error.userText());
        return;
    }
    SaveSteps::reached("settings: damaged file set aside");
    const qsizetype kept = salvaged.size();
    salvaged.insert(QLatin1String(setAsideKey), aside);
    try {
        AtomicFile::write(fileName, encode(salvaged), {.mode = 0600, .over = damaged});
    } catch (const SorvelError&) {
        // A full disk or a new file of another process: this process reads what it salvaged.
    }
    journalSetAside(fileName, aside, kept, lost);
}

// Something other than a file at the suite's path (a named pipe would hold QSettings' read, and
// with it the start, for good) is renamed aside before QSettings opens it: it holds no values.
void setAsideUnlessRegular(const QString& fileName) {
    struct stat named {};
    if (::stat(QFile::encodeName(fileName).constData(), &named) != 0 || S_ISREG(named.st_mode)) return;
    const QFileInfo info(fileName);
    const QString aside = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                          QStringLiteral(".broken-") + asideStem() + QStringLiteral(".json");
    if (::renameat2(AT_FDCWD, QFile::encodeName(fileName).constData(), AT_FDCWD,
                    QFile::encodeName(aside).constData(), RENAME_NOREPLACE) != 0)
        return;
    try {
        AtomicFile::write(fileName, encode({{QLatin1String(setAsideKey), aside}}),
                          {.mode = 0600, .replace = false});
    } catch (const SorvelError&) {
        // A full disk or a new file of another process.
    }
    journalSetAside(fileName, aside, 0, 0);
}

bool readFile(QIODevice& device, QSettings::SettingsMap& map) {
    const auto* opened = qobject_cast<const QFile*>(&device);
    const FileBounds::Read read =
        FileBounds::read(device, opened ? QFileInfo(opened->fileName()).fileName() : QString(), FileBounds::Holds::settings);
    if (read.outcome == FileBounds::Read::Outcome::unreadable) return true;
    if (read.isRead() && decode(read.bytes, map)) return true;
    map.clear();
    // Over its bound a file is not read at all, so nothing of it is kept.
    Salvage kept = read.isRead() ? salvage(read.bytes) : Salvage{};
    map = std::move(kept.values);
    if (const auto* file = qobject_cast<QFile*>(&device)) setAside(*file, map, kept.lost);
    return true;
}

bool writeFile(QIODevice& device, const QSettings::SettingsMap& map) {
    const QByteArray bytes = encode(map);
    // Settings hold share links and codes: the file (the new copy about to replace it) is the
    // owner's alone, whatever the old one allowed.
    if (auto* file = qobject_cast<QFileDevice*>(&device))
        file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return device.write(bytes) == bytes.size();
}

} // namespace

QByteArray encode(const QSettings::SettingsMap& map) {
    ordered_json object = ordered_json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        appendMember(object, it.key(), toJson(it.value()));
    return QByteArray::fromStdString(object.dump(2)) + '\n';
}

bool decode(const QByteArray& bytes, QSettings::SettingsMap& map) {
    if (bytes.trimmed().isEmpty()) return true;
    const auto json = sorvel::json::tryParse<Read>(bytes);
    if (!json || !json->is_object()) return false;
    for (auto it = json->begin(); it != json->end(); ++it)
        map.insert(QString::fromStdString(it.key()), fromJson(it.value()));
    return true;
}

namespace {

// Where a member of the settings object begins as encode writes it: its key on a line of its own,
// two spaces in. Nested members stand further in, and a raw line feed is never inside a text.
constexpr std::string_view memberStart = "\n  \"";

// Where the next member's key begins after `from`, or the end.
std::size_t nextMember(std::string_view text, std::size_t from) {
    const std::size_t found = text.find(memberStart, from);
    return found == std::string_view::npos ? text.size() : found + memberStart.size() - 1;
}

} // namespace

Salvage salvage(const QByteArray& bytes) {
    Salvage kept;
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    // A member is parsed inside braces of its own: one level more than its value.
    json::Scanner scan(text, json::maximumDepth - 1);
    scan.space();
    // Overwritten from its first byte, the object may still hold whole members further on.
    scan.moveTo(scan.is('{') ? scan.at() + 1 : nextMember(text, 0));
    while (true) {
        scan.space();
        if (scan.atEnd()) break;
        if (scan.is('}')) {
            // The object's end, or damage that looks like it: members may still follow.
            const std::size_t next = nextMember(text, scan.at());
            if (next >= text.size()) break;
            scan.moveTo(next);
            continue;
        }
        const std::size_t from = scan.at();
        const std::size_t next = nextMember(text, from + 1);
        bool whole = scan.key() && scan.value(next);
        const std::size_t end = scan.at();
        if (whole) {
            scan.space();
            whole = scan.is(',') || scan.is('}');
        }
        // Each member is parsed alone, with every check a whole file gets.
        std::optional<Read> member;
        if (whole) {
            QByteArray alone;
            alone.reserve(qsizetype(end - from) + 2);
            alone.append('{').append(text.data() + from, qsizetype(end - from)).append('}');
            member = json::tryParse<Read>(alone);
        }
        if (member && member->size() == 1)
            kept.values.insert(QString::fromStdString(member->begin().key()), fromJson(member->begin().value()));
        else
            ++kept.lost;
        if (whole) {
            if (scan.is(',')) scan.moveTo(scan.at() + 1);
            continue;
        }
        if (next >= text.size()) break;
        scan.moveTo(next);
    }
    return kept;
}

std::optional<QString> takeSetAside(QSettings& settings) {
    const QString key = QLatin1String(setAsideKey);
    const QVariant copy = settings.value(key);
    if (!copy.isValid()) return std::nullopt;
    settings.remove(key);
    sync(settings);
    return copy.toString();
}

QSettings::Format format() {
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("json"), readFile, writeFile);
    return registered;
}

QString pathForSuite(const QString& suiteName) {
    return storage::Xdg::configHome() + QLatin1Char('/') + suiteName + QStringLiteral(".json");
}

namespace {

class CheckedSettings final : public QSettings {
public:
    using QSettings::QSettings;
    ~CheckedSettings() override { UserDefaults::sync(*this); }
};

} // namespace

namespace {

// Whether this process opens the file for the first time.
bool firstOpen(const QString& path) {
    static std::mutex lock;
    static QSet<QString> opened;
    const std::lock_guard held(lock);
    if (opened.contains(path)) return false;
    opened.insert(path);
    return true;
}

} // namespace

std::unique_ptr<QSettings> file(const QString& path) {
    // A fresh copy a kill cut short is swept before the file is first read. Only a process that
    // is gone leaves one, so once a run is enough: some settings are read at every change of the
    // library, and a listing of the folder each time costs a system call and a 32 KiB buffer.
    if (firstOpen(path)) AtomicFile::sweep(path);
    setAsideUnlessRegular(path);
    return std::make_unique<CheckedSettings>(path, format());
}

std::unique_ptr<QSettings> suite(const QString& suiteName) {
    return file(pathForSuite(suiteName));
}

namespace {

// Qt keeps the values of a failed write in its cache of the file, shared by every later QSettings
// of that file, which would then read what was never stored until the next start. Puts back what
// the file holds, key by key: what is read is what is stored, and a later write changes only
// what it sets. A file that cannot be read leaves the cache as it is.
void showStored(QSettings& settings) {
    QSettings::SettingsMap stored;
    QFile file(settings.fileName());
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) return;
        if (!decode(file.readAll(), stored)) stored.clear();
    }
    const QString group = settings.group();
    while (!settings.group().isEmpty())
        settings.endGroup();
    for (const QString& key : settings.allKeys())
        if (!stored.contains(key)) settings.remove(key);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (!settings.contains(it.key()) || toJson(settings.value(it.key())) != toJson(it.value()))
            settings.setValue(it.key(), it.value());
    if (!group.isEmpty()) settings.beginGroup(group);
}

} // namespace

bool sync(QSettings& settings) {
    settings.sync();
    if (settings.status() == QSettings::NoError) return true;
    static std::atomic_bool journalled = false;
    if (!journalled.exchange(true))
        journal(QStringLiteral("настройки не сохраняются: ") + QFileInfo(settings.fileName()).fileName() +
                QStringLiteral(" недоступен для записи"));
    showStored(settings);
    return false;
}

void setJournal(std::function<void(const QString&)> hook) {
    FileBounds::setJournal(std::move(hook));
}

std::unique_ptr<QSettings> standard() {
    return suite(storage::SorvelStorage::current().bundleIdentifier());
}

} // namespace sorvel::UserDefaults
