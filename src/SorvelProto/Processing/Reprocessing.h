#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>
#include <qqmlintegration.h>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// Shows that a retranscription runs: the title and start of the newest one still running. Each
// retranscription is counted on its own, so one that ends never clears another's. Main thread only.
class Reprocessing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString title READ titleText NOTIFY changed)
    Q_PROPERTY(QDateTime since READ sinceValue NOTIFY changed)

public:
    // No default: QML would build an instance of its own through it.
    explicit Reprocessing(QObject* parent);
    static Reprocessing& shared();
    static Reprocessing* create(QQmlEngine*, QJSEngine*);

    // A retranscription began; the answer ends it.
    quint64 begin(const QString& title, const QDateTime& since);
    void end(quint64 token);

    [[nodiscard]] const std::optional<QString>& title() const { return m_title; }
    [[nodiscard]] const std::optional<QDateTime>& since() const { return m_since; }
    [[nodiscard]] bool running() const { return m_title.has_value(); }
    [[nodiscard]] QString titleText() const { return m_title.value_or(QString()); }
    [[nodiscard]] QDateTime sinceValue() const { return m_since.value_or(QDateTime()); }
    [[nodiscard]] int count() const { return int(m_running.size()); }

Q_SIGNALS:
    void changed();

private:
    struct Entry {
        quint64 token;
        QString title;
        QDateTime since;
    };
    void show();

    std::vector<Entry> m_running;
    quint64 m_next = 1;
    std::optional<QString> m_title;
    std::optional<QDateTime> m_since;
};

} // namespace sorvel::proto
