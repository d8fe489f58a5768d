#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace sorvel::proto {

// The journal group of the settings' data page: what is sent, where the diagnostics log lies and
// how large it is, its reveal and its clearing. Main thread only.
class DiagnosticsState : public QObject {
    Q_OBJECT
    // "12 КБ" in decimal units, or "пуст" for a missing, unreadable or empty log.
    Q_PROPERTY(QString size READ size NOTIFY sizeChanged)
    // The log's full path with the home folder written as "~".
    Q_PROPERTY(QString displayPath READ displayPath CONSTANT)
    // The last clearing error, shown until a clearing succeeds; empty when there is none.
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)

public:
    static DiagnosticsState& shared();

    [[nodiscard]] QString size() const { return m_size; }
    [[nodiscard]] QString displayPath() const;
    [[nodiscard]] QString failure() const { return m_failure; }
    [[nodiscard]] QString logPath() const;

    // Measures the log again, as the page does each time it is shown.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void reveal();
    // Empties the diagnostics log, its archives, the upload queue and the action journal.
    Q_INVOKABLE void clear();

    // The file style of the byte-count text in Russian, decimal units: "532 байта", "12 КБ", "1,2 МБ".
    static QString sizeText(qint64 bytes);
    static QString withHomeAsTilde(const QString& path, const QString& home);

    // The session bus the reveal asks the file manager on (tests pass a private one).
    QDBusConnection bus = QDBusConnection::sessionBus();

Q_SIGNALS:
    void sizeChanged();
    void failureChanged();

private:
    DiagnosticsState();
    void setFailure(QString failure);

    QString m_size;
    QString m_failure;
};

} // namespace sorvel::proto
