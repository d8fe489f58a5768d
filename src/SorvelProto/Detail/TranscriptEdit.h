#pragma once

#include "SorvelProto/Library/Turn.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// Stand-in for the transcript editing of the record screen until that work lands: the same
// interface, holding no edits. Editing stays off and nothing is replaced or reverted, so no view
// shows an edit that did not happen. Find text and the bar's open flag are kept, so the record
// menu's "Найти и заменить" and the bar's visibility work. Main thread only.
class TranscriptEdit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool editing READ editing WRITE setEditing NOTIFY editingChanged)
    Q_PROPERTY(bool findOpen READ findOpen WRITE setFindOpen NOTIFY findOpenChanged)
    Q_PROPERTY(QString find READ find WRITE setFind NOTIFY findChanged)
    Q_PROPERTY(QString replace READ replace WRITE setReplace NOTIFY replaceChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY findChanged)
    // "HH:mm" of the last saved edit; empty for none.
    Q_PROPERTY(QString savedAt READ savedAtText NOTIFY savedAtChanged)

public:
    static TranscriptEdit& shared();
    static TranscriptEdit* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] bool editing() const { return m_editing; }
    // Off until editing exists: a switch with nothing behind it would pretend.
    void setEditing(bool) {}
    [[nodiscard]] bool findOpen() const { return m_findOpen; }
    void setFindOpen(bool open);
    [[nodiscard]] const QString& find() const { return m_find; }
    void setFind(const QString& text);
    [[nodiscard]] const QString& replace() const { return m_replace; }
    void setReplace(const QString& text);
    [[nodiscard]] int matchCount() const { return 0; }
    [[nodiscard]] const std::optional<QString>& savedAt() const { return m_savedAt; }
    [[nodiscard]] QString savedAtText() const { return m_savedAt.value_or(QString()); }
    [[nodiscard]] const QHash<QUuid, QString>& edited() const { return m_edited; }
    // The turn's pending edit when there is one, else its own text.
    [[nodiscard]] QString text(const Turn& turn) const;

    Q_INVOKABLE void replaceAll() {}
    Q_INVOKABLE void revert(int item);

Q_SIGNALS:
    void editingChanged();
    void findOpenChanged();
    void findChanged();
    void replaceChanged();
    void savedAtChanged();
    void editedChanged();

private:
    // Not default-constructible from outside: Qt 6.4's QML would then build its own instance
    // instead of asking create() for the shared one.
    TranscriptEdit() = default;

    bool m_editing = false;
    bool m_findOpen = false;
    QString m_find;
    QString m_replace;
    std::optional<QString> m_savedAt;
    QHash<QUuid, QString> m_edited;
};

} // namespace sorvel::proto
