#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// A few Russian words for each screenshot, asked of the local language-model server one
// screenshot at a time, kept by file path in "proto-shot-captions.json" across runs. A failure
// drops what waits; a screenshot that failed is not asked again in this run; a missing engine is
// told in a notice once a run, with where to get it. Main thread only.
class ShotCaptions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    // The path being captioned now; empty while nothing is.
    Q_PROPERTY(QString busy READ busyText NOTIFY changed)

public:
    static constexpr auto fileName = "proto-shot-captions.json";

    // The server's port for one request, and what keeps it up while the request runs.
    struct Port {
        int port = 0;
        // What the server asks in "Authorization: Bearer <key>".
        QByteArray key;
        std::shared_ptr<void> hold;
    };
    using PortSource = std::function<QCoro::Task<Port>()>;

    static ShotCaptions& shared();
    static ShotCaptions* create(QQmlEngine*, QJSEngine*);
    // A store reading the file now, asking the port of `port`.
    explicit ShotCaptions(PortSource port, QObject* parent = nullptr);

    // Where the server's port comes from: the local model, until a caller puts another in place.
    void setPortSource(PortSource port) { m_port = std::move(port); }

    [[nodiscard]] std::optional<QString> caption(const QString& path) const;
    [[nodiscard]] bool reading(const QString& path) const;
    [[nodiscard]] const std::optional<QString>& busy() const { return m_busy; }
    [[nodiscard]] QString busyText() const { return m_busy.value_or(QString()); }
    [[nodiscard]] int revision() const { return m_revision; }
    // Queues the screenshots without a caption that have not failed and do not wait already.
    Q_INVOKABLE void ensure(const QStringList& paths);
    // The card's caption line: the caption, "читаю снимок…" while it is read or waits, or "снимок".
    Q_INVOKABLE QString line(const QString& path) const;
    Q_INVOKABLE bool isReading(const QString& path) const { return reading(path); }

    // The reply's first line, without wrapping quotes, dots and dashes, at most six words.
    static QString clean(const QString& text);
    // The bytes to send: the file as it is up to 1280 pixels on its longer side, else a smaller PNG.
    static std::optional<QByteArray> shrink(const QString& path);
    // The request's body for the PNG bytes.
    static QByteArray body(const QByteArray& png);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run();
    QCoro::Task<QString> ask(QString path);
    void persist() const;
    void notify();

    PortSource m_port;
    QHash<QString, QString> m_byPath;
    std::optional<QString> m_busy;
    QStringList m_queue;
    bool m_working = false;
    QSet<QString> m_failed;
    // Whether the missing engine was told in the window in this run.
    bool m_engineTold = false;
    // The file was there and could not be read: it is set aside before the first write.
    mutable bool m_damaged = false;
    int m_revision = 0;
};

} // namespace sorvel::proto
