#pragma once

#include "Library/LibraryHooks.h"

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <map>
#include <optional>

namespace sorvel::proto {

// The one store of speaker pictures: by person id or by a bare speaker name, each a 256 by 256
// PNG in the data folder's "Faces", mapped in "proto-faces.json". Also reads the desktop's
// contacts with a photo for the picker. Main thread only; only the contacts read leaves it.
class SpeakerFaces : public QObject {
    Q_OBJECT
    // Raised with every change of the pictures, so views ask for their source again.
    Q_PROPERTY(int revision READ revision NOTIFY filesChanged)
    // The contacts as the picker lists them: id, name, source.
    Q_PROPERTY(QVariantList contacts READ contactRows NOTIFY contactsChanged)
    Q_PROPERTY(QString contactsFailure READ contactsFailureText NOTIFY contactsFailureChanged)
    Q_PROPERTY(bool loadingContacts READ loadingContacts NOTIFY loadingContactsChanged)

public:
    struct Contact {
        QString id;
        QString name;
        QImage image;
        friend bool operator==(const Contact& a, const Contact& b) {
            return a.id == b.id && a.name == b.name && a.image == b.image;
        }
    };
    // What the background read hands back: plain text and bytes.
    struct ContactRow {
        QString id;
        QString name;
        QByteArray image;
    };
    struct ContactsRead {
        QList<ContactRow> rows;
        std::optional<QString> failure;
        // Access refused; the desktop's address books are always open to us.
        bool refused = false;
    };

    static inline const QString fileName = QStringLiteral("proto-faces.json");
    static constexpr int side = 256;
    // The pictures kept decoded, in bytes: the people of a long list scrolled through would
    // otherwise stay in memory for the whole run; a picture read again costs a small PNG decode.
    static constexpr qsizetype cacheBudget = qsizetype(16) * 1024 * 1024;
    // What the picture panel lists, the pictures first.
    static inline const QString pictureFilter =
        QStringLiteral("Картинки (*.png *.jpg *.jpeg *.heic *.tif *.tiff);;Все файлы (*)");
    static inline const QString refusedText =
        QStringLiteral("Доступ к контактам не разрешён. Его можно выдать в настройках системы, в разделе «Конфиденциальность».");

    explicit SpeakerFaces(QObject* parent = nullptr);
    static SpeakerFaces& shared();
    // The shared store when something has made it already.
    static SpeakerFaces* existing();
    // Forgets the pictures and reads the file of now again, as a new start would. For tests,
    // whose shared store outlives each of them while each has a home of its own.
    void reopen();

    [[nodiscard]] const std::map<QString, QString>& files() const { return m_files; }
    [[nodiscard]] std::optional<QImage> image(const std::optional<Person>& person);
    [[nodiscard]] std::optional<QImage> image(const QString& name);
    void put(const QImage& image, const Person& person);
    // Stores a picture file the user chose for the name (or for target when set).
    void put(const QString& file, const QString& name);
    void forget(const Person& person);
    void forget(const QString& name);
    void rename(const QString& from, const QString& to);
    void inherit(const Person& from, const Person& to);
    void adopt(const QStringList& names, const Person& to);
    void setTarget(std::optional<Person> person) { m_target = std::move(person); }
    [[nodiscard]] const std::optional<Person>& target() const { return m_target; }
    // Prepared for a name, the picker's pick for a speaker no person stands behind.
    void store(const QImage& image, const QString& name);

    void loadContacts();
    [[nodiscard]] const QList<Contact>& contacts() const { return m_contacts; }
    [[nodiscard]] const std::optional<QString>& contactsFailure() const { return m_contactsFailure; }
    [[nodiscard]] bool loadingContacts() const { return m_loadingContacts; }
    [[nodiscard]] int revision() const { return m_revision; }
    // What the decoded pictures kept take, in bytes.
    [[nodiscard]] qsizetype cachedBytes() const { return m_cache.totalCost() * 1024; }
    [[nodiscard]] QVariantList contactRows() const;
    [[nodiscard]] QString contactsFailureText() const { return m_contactsFailure.value_or(QString()); }

    // The centred square, smoothly scaled to 256 by 256; nothing for a picture without area.
    static std::optional<QImage> square(const QImage& image);
    // A person key: the id in upper case. A name key: trimmed and lower-cased.
    static QString personKey(const QUuid& id);
    static QString nameKey(const QString& name);
    // A stable 64-bit hash of the key, as the picture's file name.
    static QString pictureName(const QString& key);
    // The avatar's initial: the first character as the user sees it, upper-cased; "?" for none.
    Q_INVOKABLE static QString initial(const QString& name);
    // The picker's search: case-insensitive substring; an empty query lists everyone.
    static QList<Contact> shown(const QList<Contact>& contacts, const QString& query);
    // The rows of the desktop's address books, sorted by name; runs on any thread.
    static ContactsRead readContacts(const QString& folder);
    // Replaceable for tests: the platform read, run off the main thread.
    std::function<ContactsRead()> contactsSource;

    // ---- For the views ----
    // The picture a speaker shows, as an image address, or "" for the initial.
    Q_INVOKABLE QString source(const QString& personID, const QString& name);
    Q_INVOKABLE QVariantList shownRows(const QString& query) const;
    // A contact picked in the picker: for the person when given, else for the name.
    Q_INVOKABLE void pick(const QString& contactID, const QString& personID, const QString& name);
    Q_INVOKABLE void requestContacts() { loadContacts(); }
    // The image of a view's address ("face/<key>" or "contact/<id>").
    [[nodiscard]] QImage sourceImage(const QString& address);

Q_SIGNALS:
    void filesChanged();
    void contactsChanged();
    void contactsFailureChanged();
    void loadingContactsChanged();

private:
    [[nodiscard]] std::optional<QImage> imageAt(const QString& key);
    void keep(const QString& key, const QImage& image);
    // The key whose picture a person shows.
    [[nodiscard]] std::optional<QString> personPicture(const Person& person);
    [[nodiscard]] int namesakeCount(const QString& name) const;
    void save(const QImage& prepared, const QString& name);
    void persist();
    void adoptByName();
    void load();
    void setFiles(std::map<QString, QString> files);
    [[nodiscard]] QString folder() const;
    [[nodiscard]] std::optional<Person> personOf(const QString& personID) const;

    std::map<QString, QString> m_files;
    // Costs in KiB.
    QCache<QString, QImage> m_cache{cacheBudget / 1024};
    std::optional<Person> m_target;
    QList<Contact> m_contacts;
    std::optional<QString> m_contactsFailure;
    bool m_loadingContacts = false;
    int m_revision = 0;
    bool m_readOnly = false;
};

} // namespace sorvel::proto
