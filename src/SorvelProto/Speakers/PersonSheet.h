#pragma once

#include "Library/LibraryHooks.h"
#include "Library/Voice.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <utility>

namespace sorvel::proto {

class SpeakerNaming;

// The person sheet: the name and a role of a person, of one voice of a record, or of one voice
// known from several records; it lists the person's roles and namesakes. Saving hands the voice
// naming to the naming service, so the work outlives the sheet. Main thread only.
class PersonSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY fieldsChanged)
    Q_PROPERTY(QString projectDraft READ projectDraft WRITE setProjectDraft NOTIFY fieldsChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY fieldsChanged)
    // "name" or "title": where the focus goes when the sheet shows.
    Q_PROPERTY(QString firstFocus READ firstFocus NOTIFY targetChanged)
    Q_PROPERTY(bool hasPerson READ hasPerson NOTIFY targetChanged)
    Q_PROPERTY(QString personID READ personID NOTIFY targetChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY targetChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY targetChanged)
    Q_PROPERTY(QString avatarName READ avatarName NOTIFY targetChanged)
    Q_PROPERTY(QString code READ code NOTIFY targetChanged)
    Q_PROPERTY(QStringList roleLines READ roleLines NOTIFY targetChanged)
    // {name, person, line} per namesake.
    Q_PROPERTY(QVariantList namesakes READ namesakes NOTIFY targetChanged)
    Q_PROPERTY(QStringList projects READ projects NOTIFY targetChanged)

public:
    struct Target {
        enum class Kind { person, voice, voices };
        Kind kind = Kind::voice;
        Person person;
        int item = 0;
        Voice voice;
        QString name;
        QList<std::pair<int, Voice>> all;

        static Target of(Person person);
        static Target of(int item, Voice voice);
        static Target of(QString name, QList<std::pair<int, Voice>> all);
    };

    explicit PersonSheet(QObject* parent = nullptr);
    explicit PersonSheet(SpeakerNaming& naming, QObject* parent = nullptr);

    // Shows the sheet for the target: the fields start from the name it carries and the project.
    void open(Target target, std::optional<QString> project);
    Q_INVOKABLE void openForVoice(int item, int voice);

    // Names one voice of one record without the sheet.
    static void nameVoice(const Voice& voice, int item, const QString& name);

    [[nodiscard]] std::optional<Person> person() const;
    // The name the target already carries; empty for an automatic label.
    [[nodiscard]] QString was() const;

    [[nodiscard]] const QString& name() const { return m_name; }
    void setName(const QString& name);
    [[nodiscard]] const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    [[nodiscard]] const QString& projectDraft() const { return m_projectDraft; }
    void setProjectDraft(const QString& project);
    [[nodiscard]] bool canSave() const { return !m_name.trimmed().isEmpty(); }
    [[nodiscard]] QString firstFocus() const { return m_name.isEmpty() ? QStringLiteral("name") : QStringLiteral("title"); }
    [[nodiscard]] bool hasPerson() const { return person().has_value(); }
    [[nodiscard]] QString personID() const;
    [[nodiscard]] QString caption() const;
    [[nodiscard]] QString heading() const;
    [[nodiscard]] QString avatarName() const;
    [[nodiscard]] QString code() const;
    [[nodiscard]] QStringList roleLines() const;
    [[nodiscard]] QVariantList namesakes() const;
    [[nodiscard]] QStringList projects() const;

    // True when the sheet is done (it then asked to close).
    Q_INVOKABLE bool save();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void removeRole(int index);
    Q_INVOKABLE void mergeNamesake(int index);

Q_SIGNALS:
    void fieldsChanged();
    void targetChanged();
    void done();

private:
    [[nodiscard]] QList<Person> namesakeList() const;

    SpeakerNaming& m_naming;
    Target m_target;
    QString m_name;
    QString m_title;
    QString m_projectDraft;
};

} // namespace sorvel::proto
