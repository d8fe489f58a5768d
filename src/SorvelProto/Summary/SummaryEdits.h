#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

class Library;

// The user's corrections of summaries, kept in "proto-summary-edits.json" in the data folder and
// written into the record's stored digest, and the one summary editor of the whole application.
// Each save and each return to the machine text is an undo step. Main thread only.
class SummaryEdits : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The record open in the editor, or null.
    Q_PROPERTY(QVariant editing READ editingForViews NOTIFY editingChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    // Raised by every change of the corrections, for views that read them through the functions.
    Q_PROPERTY(int revision READ revision NOTIFY byItemChanged)

public:
    struct Edit {
        QString text;
        qint64 count = 0;
        // The digest's text before the first correction: what returning to the machine puts back.
        std::optional<QString> machine;

        friend bool operator==(const Edit&, const Edit&) = default;
    };
    using Edits = std::map<qint64, Edit>;

    static inline const QString fileName = QStringLiteral("proto-summary-edits.json");
    static inline const QString saved = QStringLiteral("Саммари поправлено");
    static inline const QString notSaved = QStringLiteral("Правка саммари не сохранилась: ");

    // Reads the file once; corrections reach the library's digests.
    explicit SummaryEdits(Library& library, QObject* parent = nullptr);
    static SummaryEdits& shared();
    // Closes the editor, forgets the corrections and reads the file again from where it lies now
    // (a new home in tests).
    void reopen();
    static SummaryEdits* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] const Edits& byItem() const { return m_byItem; }
    [[nodiscard]] const std::optional<qint64>& editing() const { return m_editing; }
    [[nodiscard]] const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);
    [[nodiscard]] int revision() const { return m_revision; }
    // The file was there but could not be used; it is moved aside before the first write.
    [[nodiscard]] bool unusableFile() const { return m_unusable; }

    Q_INVOKABLE void begin(qint64 item, const QString& current);
    Q_INVOKABLE void save();
    // Closes the editor, storing nothing.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void forget(qint64 item);
    // The editor's "ВЕРНУТЬ МАШИННОЕ": closes it, then forgets the record's correction.
    Q_INVOKABLE void returnToMachine(qint64 item);
    [[nodiscard]] Q_INVOKABLE bool has(qint64 item) const { return m_byItem.count(item) > 0; }
    // The correction's text; empty without one.
    [[nodiscard]] Q_INVOKABLE QString text(qint64 item) const;
    [[nodiscard]] Q_INVOKABLE int count(qint64 item) const;

    // The file's bytes: pretty-printed, keys in code-point order, "/" unescaped.
    static QByteArray encode(const Edits& edits);
    // Nothing when the file cannot be used; members whose names are no decimal ids are skipped.
    static std::optional<Edits> decode(const QByteArray& bytes);

Q_SIGNALS:
    void editingChanged();
    void draftChanged();
    void byItemChanged();

private:
    [[nodiscard]] QVariant editingForViews() const;
    void setEditing(std::optional<qint64> item);
    void setEdits(Edits edits);
    void restore();
    // False when the file could not be written; the notice has then been shown.
    bool persist();
    bool setAsideUnusable();
    // Puts the text into the record's digest while the digest still holds what this store last
    // wrote there; a digest a new build wrote since is left alone.
    void putBack(qint64 item, const QString& expected, const std::optional<QString>& text);

    Library& m_library;
    Edits m_byItem;
    std::optional<qint64> m_editing;
    QString m_draft;
    int m_revision = 0;
    bool m_unusable = false;
};

} // namespace sorvel::proto
