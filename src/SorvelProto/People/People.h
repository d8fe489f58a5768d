#pragma once

#include "Library/LibraryHooks.h"
#include "Library/Voice.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <map>
#include <optional>

namespace sorvel::proto {

// The one list of named people: their roles, call names and the record voices the user hid from
// the voice lists, kept in "proto-people.json" and written after every change; a damaged file keeps
// every entry that still reads, its copy set aside and said once. Made on first use (moving older
// name-keyed data onto ids when it holds nobody); main thread only.
class People : public QObject {
    Q_OBJECT

public:
    using Role = PersonRole;
    static inline const QString fileName = QStringLiteral("proto-people.json");
    static inline const QString legacyRolesFile = QStringLiteral("proto-roles.json");

    // Reads the file; migrates from names when it holds nobody and was not unreadable.
    explicit People(QObject* parent = nullptr);
    static People& shared();
    // The shared directory when something has made it already.
    static People* existing();
    // Forgets the directory and reads the file of now again, migrating as a new start would.
    // For tests, whose shared directory outlives each of them while each has a home of its own.
    void reopen();

    [[nodiscard]] const QList<Person>& list() const { return m_list; }
    [[nodiscard]] const std::map<QUuid, QList<Role>>& roles() const { return m_roles; }
    [[nodiscard]] const QSet<QString>& hidden() const { return m_hidden; }
    // The voices screen empties the hidden set and then calls persist().
    void setHidden(QSet<QString> hidden);

    // ---- Lookups ----
    [[nodiscard]] std::optional<Person> person(const QUuid& id) const;
    // The one person of that name, case folded; none for nobody or several. Not trimmed.
    [[nodiscard]] std::optional<Person> person(const QString& named) const;
    [[nodiscard]] std::optional<Person> person(const Voice& voice, int item) const;
    [[nodiscard]] QList<Role> roles(const std::optional<Person>& of) const;
    [[nodiscard]] std::optional<Role> role(const std::optional<Person>& of,
                                           const std::optional<QString>& inProject) const;
    // Every project of a role, one per case-folded name, in code-point order.
    [[nodiscard]] QStringList projects() const;
    [[nodiscard]] QList<QUuid> people(const QString& inProject) const;
    [[nodiscard]] std::optional<QString> telemost(const Person& of) const;
    // "<name> · <role> · <role>", or the bare name.
    [[nodiscard]] QString line(const Person& of) const;
    // The first six characters of the id, lower case.
    static QString shortID(const QUuid& id);
    // "<record>:<voice>"
    static QString voiceKey(qint64 item, int voice);

    // ---- Edits ----
    Person add(const QString& name);
    void setTelemost(const QString& name, const QUuid& forPerson);
    void hide(int item, const Voice& voice, bool hidden);
    void persist();

    // Roles, renames, splits, merges and forgetting.
    void add(const QString& title, const QString& project, const Person& to);
    void remove(const Role& role, const Person& from);
    void rename(const Person& person, const QString& to);
    Person split(const Voice& voice, int item, const Person& from);
    void merge(const Person& source, const Person& into);
    void forget(const Person& person);
    // The speaker label exports use: "<name>, <title>, <project> [<short id>]" or the voice's name.
    [[nodiscard]] QString label(const Voice& voice, int item) const;

    // ---- Naming a record's voice ----
    // Binds the voice to the person of that name; namesakes are told apart by voice, later.
    void name(const Voice& voice, int item, const QString& as);
    // The person the voice is now bound to; nothing for a blank name on an unbound voice.
    QCoro::Task<std::optional<Person>> ensureByVoice(QString name, Voice voice, int item);

    // ---- Reference text ----
    [[nodiscard]] std::optional<QString> reference() const;
    [[nodiscard]] std::optional<QString> reference(const QString& question) const;

    // The library's view of the directory, backed by the shared instance.
    static PeopleDirectory directory();

Q_SIGNALS:
    void listChanged();
    void rolesChanged();
    void hiddenChanged();

private:
    enum class Start { later };
    People(Start, QObject* parent = nullptr);
    void startUp();

    struct Pair {
        QString name;
        QStringList roles;
    };
    [[nodiscard]] Pair pair(const Person& person) const;
    static std::optional<QString> referenceText(const QList<Pair>& people, const QStringList& projects);

    void load();
    void migrate();
    void setList(QList<Person> list);
    void setRoles(std::map<QUuid, QList<Role>> roles);
    void setPersonName(const QUuid& id, const QString& name);
    [[nodiscard]] QList<Person> namesakes(const QString& name) const;

    QList<Person> m_list;
    std::map<QUuid, QList<Role>> m_roles;
    QSet<QString> m_hidden;
    // The file was there but unreadable and could not be set aside: never written this run.
    bool m_readOnly = false;
    // The file was there but did not decode.
    bool m_unreadable = false;
};

} // namespace sorvel::proto
