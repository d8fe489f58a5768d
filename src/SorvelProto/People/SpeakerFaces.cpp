#include "SpeakerFaces.h"

#include "Journal/Trace.h"
#include "Library/Graphemes.h"
#include "People.h"
#include "Platform/Contacts/VCardReader.h"
#include "Services/TransientNotice.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/StoreSalvage.h"
#include "StoreFile.h"

#include <QBuffer>
#include <QCollator>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace sorvel::proto {
namespace {

const QString facesUnreadable = QStringLiteral("Не смог прочитать эту картинку");

bool facesIsPersonKey(const QString& key) {
    return key.size() == 36 && !QUuid::fromString(key).isNull();
}

void facesAction(const QString& text) {
    Trace::write(Trace::Kind::action, text);
}

} // namespace

SpeakerFaces::SpeakerFaces(QObject* parent)
    : QObject(parent) {
    contactsSource = [] { return readContacts(platform::VCardReader::folder()); };
    load();
}

void SpeakerFaces::load() {
    AtomicFile::sweep(folder(), [](const AtomicFile::Temporary& temporary) {
        return temporary.target.endsWith(QLatin1String(".png"));
    });
    if (const auto bytes = StoreFile::read(fileName, FileBounds::Holds::people)) {
        // Written compact: after damage a member is found again at the comma before its key.
        StoreSalvage::Read read = StoreSalvage::map(*bytes, {",\"", 1, &StoreSalvage::beginsKey});
        for (const nlohmann::json& entry : read.entries) {
            const auto member = entry.begin();
            if (!member->is_string()) {
                read.whole = false;
                ++read.lost;
                continue;
            }
            m_files[QString::fromStdString(member.key())] = QString::fromStdString(member->get<std::string>());
        }
        if (!read.whole) {
            m_readOnly = !StoreFile::keepDamaged(fileName, QStringLiteral("лица: "),
                                                 {QStringLiteral("Картинки людей были повреждены"),
                                                  QStringLiteral("картинок: %1").arg(m_files.size()), read.lost, {}});
            persist();
        }
    }
    // The people directory may be the one making this store (its migration adopts pictures):
    // the re-keying by name waits until both exist.
    QTimer::singleShot(0, this, [this] { adoptByName(); });
}

namespace {
SpeakerFaces* sharedFaces = nullptr;
}

SpeakerFaces& SpeakerFaces::shared() {
    if (!sharedFaces) sharedFaces = new SpeakerFaces;
    return *sharedFaces;
}

SpeakerFaces* SpeakerFaces::existing() {
    return sharedFaces;
}

void SpeakerFaces::reopen() {
    m_files.clear();
    m_cache.clear();
    m_target.reset();
    m_readOnly = false;
    load();
    ++m_revision;
    Q_EMIT filesChanged();
}

QString SpeakerFaces::folder() const {
    return storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Faces");
}

QString SpeakerFaces::personKey(const QUuid& id) {
    return json::uuidText(id);
}

QString SpeakerFaces::nameKey(const QString& name) {
    return name.trimmed().toLower();
}

QString SpeakerFaces::pictureName(const QString& key) {
    // The first eight bytes of the key's SHA-256, big-endian, without the sign bit.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    const quint64 value = qFromBigEndian<quint64>(digest.constData()) & 0x7fffffffffffffffULL;
    return QString::number(value) + QStringLiteral(".png");
}

void SpeakerFaces::setFiles(std::map<QString, QString> files) {
    m_files = std::move(files);
    ++m_revision;
    Q_EMIT filesChanged();
}

void SpeakerFaces::persist() {
    if (m_readOnly) return;
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, file] : m_files)
        document[key.toStdString()] = file.toStdString();
    StoreFile::write(fileName, QByteArray::fromStdString(document.dump()));
}

std::optional<QImage> SpeakerFaces::imageAt(const QString& key) {
    if (const QImage* cached = m_cache.object(key)) return *cached;
    const auto file = m_files.find(key);
    if (file == m_files.end()) return std::nullopt;
    // Only a bare file name of the folder is read.
    if (file->second.contains(QLatin1Char('/')) || file->second.startsWith(QLatin1Char('.'))) return std::nullopt;
    QImage read(folder() + QLatin1Char('/') + file->second);
    if (read.isNull()) return std::nullopt;
    keep(key, read);
    return read;
}

void SpeakerFaces::keep(const QString& key, const QImage& image) {
    // A picture over the whole budget is not kept at all.
    m_cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

int SpeakerFaces::namesakeCount(const QString& name) const {
    const QString folded = name.toCaseFolded();
    const QList<Person>& list = People::shared().list();
    return int(std::count_if(list.begin(), list.end(),
                             [&](const Person& person) { return person.name.toCaseFolded() == folded; }));
}

std::optional<QImage> SpeakerFaces::image(const std::optional<Person>& person) {
    if (!person) return std::nullopt;
    if (auto own = imageAt(personKey(person->id))) return own;
    if (namesakeCount(person->name) >= 2) return std::nullopt;
    return imageAt(nameKey(person->name));
}

std::optional<QImage> SpeakerFaces::image(const QString& name) {
    const int count = namesakeCount(name);
    if (count >= 2) return std::nullopt;
    if (count == 1)
        if (auto found = image(People::shared().person(name))) return found;
    return imageAt(nameKey(name));
}

std::optional<QImage> SpeakerFaces::square(const QImage& image) {
    const int shortest = std::min(image.width(), image.height());
    if (image.isNull() || shortest <= 0) return std::nullopt;
    const QRect centre((image.width() - shortest) / 2, (image.height() - shortest) / 2, shortest, shortest);
    QImage cut = image.copy(centre).convertToFormat(QImage::Format_ARGB32);
    return cut.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void SpeakerFaces::save(const QImage& prepared, const QString& name) {
    const QString key = m_target ? personKey(m_target->id) : nameKey(name);
    m_target.reset();
    const QString file = pictureName(key);
    try {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!prepared.save(&buffer, "PNG")) throw std::runtime_error("Не удалось записать картинку в PNG.");
        AtomicFile::write(folder() + QLatin1Char('/') + file, png);
    } catch (const std::exception& error) {
        TransientNotice::show(QStringLiteral("Не смог сохранить картинку"));
        Trace::write(Trace::Kind::failure, QStringLiteral("лица: не сохранил - ") + QString::fromUtf8(error.what()));
        return;
    }
    std::map<QString, QString> files = m_files;
    files[key] = file;
    keep(key, prepared);
    setFiles(std::move(files));
    persist();
    facesAction(QStringLiteral("лица: поставил картинку для «%1»").arg(name));
}

void SpeakerFaces::store(const QImage& image, const QString& name) {
    const std::optional<QImage> prepared = square(image);
    if (!prepared) {
        m_target.reset();
        TransientNotice::show(facesUnreadable);
        return;
    }
    save(*prepared, name);
}

void SpeakerFaces::put(const QImage& image, const Person& person) {
    m_target = person;
    store(image, person.name);
}

void SpeakerFaces::put(const QString& file, const QString& name) {
    store(QImage(file), name);
}

void SpeakerFaces::forget(const Person& person) {
    m_target.reset();
    const QString key = personKey(person.id);
    if (const auto entry = m_files.find(key); entry != m_files.end()) {
        QFile::remove(folder() + QLatin1Char('/') + entry->second);
        std::map<QString, QString> files = m_files;
        files.erase(key);
        m_cache.remove(key);
        setFiles(std::move(files));
        persist();
        facesAction(QStringLiteral("лица: убрал картинку у «%1»").arg(person.name));
    }
    forget(person.name);
}

void SpeakerFaces::forget(const QString& name) {
    const QString key = nameKey(name);
    std::map<QString, QString> files = m_files;
    if (const auto entry = files.find(key); entry != files.end()) {
        QFile::remove(folder() + QLatin1Char('/') + entry->second);
        files.erase(entry);
    }
    m_cache.remove(key);
    setFiles(std::move(files));
    persist();
}

void SpeakerFaces::rename(const QString& from, const QString& to) {
    const QString oldKey = nameKey(from);
    const QString newKey = nameKey(to);
    if (oldKey == newKey) return;
    const auto entry = m_files.find(oldKey);
    if (entry == m_files.end()) return;
    std::map<QString, QString> files = m_files;
    files[newKey] = entry->second;
    files.erase(oldKey);
    // The cache follows the map, so the new name shows its picture at once and the old none.
    m_cache.remove(newKey);
    m_cache.remove(oldKey);
    setFiles(std::move(files));
    persist();
    facesAction(QStringLiteral("картинки: «%1» теперь «%2»").arg(from, to));
}

void SpeakerFaces::inherit(const Person& from, const Person& to) {
    const QString source = personKey(from.id);
    const QString target = personKey(to.id);
    const auto entry = m_files.find(source);
    if (entry == m_files.end()) return;
    std::map<QString, QString> files = m_files;
    if (files.contains(target))
        QFile::remove(folder() + QLatin1Char('/') + entry->second);
    else
        files[target] = entry->second;
    files.erase(source);
    m_cache.remove(source);
    m_cache.remove(target);
    setFiles(std::move(files));
    persist();
}

void SpeakerFaces::adopt(const QStringList& names, const Person& to) {
    const QString target = personKey(to.id);
    if (m_files.contains(target)) return;
    for (const QString& name : names) {
        const QString key = nameKey(name);
        const auto entry = m_files.find(key);
        if (entry == m_files.end()) continue;
        std::map<QString, QString> files = m_files;
        files[target] = entry->second;
        files.erase(key);
        m_cache.remove(key);
        m_cache.remove(target);
        setFiles(std::move(files));
        persist();
        facesAction(QStringLiteral("лица: картинка «%1» теперь у «%2» (%3)").arg(name, to.name, target.left(6).toLower()));
        return;
    }
}

void SpeakerFaces::adoptByName() {
    const std::map<QString, QString> before = m_files;
    std::map<QString, QString> files = m_files;
    bool moved = false;
    const QList<Person>& list = People::shared().list();
    for (const auto& [key, file] : before) {
        if (facesIsPersonKey(key)) continue;
        std::optional<Person> only;
        int count = 0;
        for (const Person& person : list)
            if (nameKey(person.name) == key) {
                only = person;
                ++count;
            }
        if (count != 1 || files.contains(personKey(only->id))) continue;
        files[personKey(only->id)] = file;
        files.erase(key);
        m_cache.remove(key);
        moved = true;
    }
    if (!moved) return;
    setFiles(std::move(files));
    persist();
    facesAction(QStringLiteral("лица: картинки перевешены на номера людей"));
}

SpeakerFaces::ContactsRead SpeakerFaces::readContacts(const QString& folder) {
    const platform::VCardReader::Result read = platform::VCardReader::read(folder);
    if (read.failure) return {{}, read.failure, false};
    QList<ContactRow> rows;
    for (const platform::VCardReader::Card& card : read.cards) {
        if (card.photo.isEmpty()) continue;
        QStringList parts;
        if (card.given || card.family) {
            if (card.given && !card.given->isEmpty()) parts.append(*card.given);
            if (card.family && !card.family->isEmpty()) parts.append(*card.family);
        } else if (card.formatted && !card.formatted->isEmpty()) {
            // A 4.0 card may carry no N: its formatted name stands in.
            parts.append(*card.formatted);
        }
        const QString name = parts.join(QLatin1Char(' '));
        if (name.isEmpty()) continue;
        rows.append({card.id, name, card.photo});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const ContactRow& a, const ContactRow& b) { return collator.compare(a.name, b.name) < 0; });
    return {rows, std::nullopt, false};
}

void SpeakerFaces::loadContacts() {
    if (m_loadingContacts) return;
    m_loadingContacts = true;
    Q_EMIT loadingContactsChanged();
    if (m_contactsFailure) {
        m_contactsFailure.reset();
        Q_EMIT contactsFailureChanged();
    }
    async::detach(
        [](QPointer<SpeakerFaces> self, std::function<ContactsRead()> source) -> QCoro::Task<> {
            auto reading = async::offThread([source] { return source(); });
            const ContactsRead read = co_await std::move(reading);
            if (!self) co_return;
            self->m_loadingContacts = false;
            if (read.refused || read.failure) {
                self->m_contactsFailure =
                    read.refused ? refusedText : QStringLiteral("Не смог прочитать контакты: ") + *read.failure;
                if (read.refused) Trace::write(Trace::Kind::state, QStringLiteral("лица: доступа к контактам нет"));
                Q_EMIT self->contactsFailureChanged();
                Q_EMIT self->loadingContactsChanged();
                co_return;
            }
            QList<Contact> contacts;
            for (const ContactRow& row : read.rows) {
                QImage image;
                if (image.loadFromData(row.image)) contacts.append({row.id, row.name, image});
            }
            self->m_contacts = std::move(contacts);
            Q_EMIT self->contactsChanged();
            Q_EMIT self->loadingContactsChanged();
            Trace::write(Trace::Kind::state,
                         QStringLiteral("лица: в контактах с фотографией - %1").arg(self->m_contacts.size()));
        }(QPointer<SpeakerFaces>(this), contactsSource),
        QStringLiteral("лица: контакты"), this);
}

QList<SpeakerFaces::Contact> SpeakerFaces::shown(const QList<Contact>& contacts, const QString& query) {
    if (query.isEmpty()) return contacts;
    QList<Contact> found;
    for (const Contact& contact : contacts)
        if (contact.name.contains(query, Qt::CaseInsensitive)) found.append(contact);
    return found;
}

QString SpeakerFaces::initial(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    return Graphemes::prefix(trimmed, 1).toUpper();
}

std::optional<Person> SpeakerFaces::personOf(const QString& personID) const {
    if (personID.isEmpty()) return std::nullopt;
    return People::shared().person(QUuid::fromString(personID));
}

std::optional<QString> SpeakerFaces::personPicture(const Person& person) {
    if (imageAt(personKey(person.id))) return personKey(person.id);
    if (namesakeCount(person.name) < 2 && imageAt(nameKey(person.name))) return nameKey(person.name);
    return std::nullopt;
}

QString SpeakerFaces::source(const QString& personID, const QString& name) {
    // The avatar's lookup: the person's picture, else the name's.
    std::optional<QString> key;
    if (const std::optional<Person> person = personOf(personID)) key = personPicture(*person);
    if (!key) {
        const int count = namesakeCount(name);
        if (count == 1) key = personPicture(*People::shared().person(name));
        if (!key && count < 2 && imageAt(nameKey(name))) key = nameKey(name);
    }
    if (!key) return {};
    return QStringLiteral("image://speaker-faces/face/%1?%2")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(*key)))
        .arg(m_revision);
}

QImage SpeakerFaces::sourceImage(const QString& address) {
    const QString path = address.section(QLatin1Char('?'), 0, 0);
    if (path.startsWith(QLatin1String("face/")))
        return imageAt(QUrl::fromPercentEncoding(path.mid(5).toUtf8())).value_or(QImage());
    if (path.startsWith(QLatin1String("contact/"))) {
        const QString id = QUrl::fromPercentEncoding(path.mid(8).toUtf8());
        for (const Contact& contact : m_contacts)
            if (contact.id == id) return contact.image;
    }
    return {};
}

QVariantList SpeakerFaces::contactRows() const {
    return shownRows(QString());
}

QVariantList SpeakerFaces::shownRows(const QString& query) const {
    QVariantList rows;
    for (const Contact& contact : shown(m_contacts, query))
        rows.append(QVariantMap{{QStringLiteral("id"), contact.id},
                                {QStringLiteral("name"), contact.name},
                                {QStringLiteral("source"), QStringLiteral("image://speaker-faces/contact/") +
                                                               QString::fromLatin1(QUrl::toPercentEncoding(contact.id))}});
    return rows;
}

void SpeakerFaces::pick(const QString& contactID, const QString& personID, const QString& name) {
    const auto contact = std::find_if(m_contacts.begin(), m_contacts.end(),
                                      [&](const Contact& known) { return known.id == contactID; });
    if (contact == m_contacts.end()) return;
    if (const std::optional<Person> person = personOf(personID))
        put(contact->image, *person);
    else
        store(contact->image, name);
}

} // namespace sorvel::proto
