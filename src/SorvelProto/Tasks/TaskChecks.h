#pragma once

#include "SorvelProto/Tasks/TaskFile.h"

#include <QObject>
#include <QSet>
#include <QString>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The key of a record's task wherever tasks are remembered: the decimal record id, "|" and the
// text without white space and line breaks at either end. Inner spaces and case stay.
QString taskKey(qint64 item, const QString& text);

// The action items the user ticked off, across launches, in "proto-task-checks.json" (or the
// path in SORVEL_TASK_CHECKS_PATH): a compact array of keys, rewritten after every change. Main
// thread.
class TaskChecks : public QObject {
    Q_OBJECT

public:
    static inline const QString fileName = QStringLiteral("proto-task-checks.json");
    static inline const QString pathVariable = QStringLiteral("SORVEL_TASK_CHECKS_PATH");

    static TaskChecks& shared();
    // Forgets the ticks and reads the file again from where it lies now (a new home in tests).
    void reopen();

    static QString key(qint64 item, const QString& text) { return taskKey(item, text); }
    [[nodiscard]] const QSet<QString>& marked() const { return m_marked; }
    [[nodiscard]] bool isMarked(qint64 item, const QString& text) const { return m_marked.contains(key(item, text)); }
    // Adds or removes the key, then rewrites the file (even when nothing changed).
    void set(qint64 item, const QString& text, bool done);

    static QByteArray encode(const QSet<QString>& marked);
    // The keys; DecodingError for anything but an array of texts.
    static QSet<QString> decode(const QByteArray& bytes);
    // One key of the file; throws DecodingError on anything but a text.
    static QString keyFrom(const nlohmann::json& key);

Q_SIGNALS:
    void markedChanged();

private:
    TaskChecks();
    void restore();

    QSet<QString> m_marked;
    TaskFile m_file;
};

} // namespace sorvel::proto
