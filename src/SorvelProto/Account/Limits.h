#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimeZone>
#include <functional>
#include <optional>

namespace sorvel::proto {

// The server's latest report of the two usage windows, in memory only. Main thread.
class Limits : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool known READ known NOTIFY serverChanged)
    // The smaller remaining share of the two windows; 1 while unknown.
    Q_PROPERTY(double leftShare READ leftShare NOTIFY serverChanged)
public:
    struct ServerWindows {
        double sessionUsedShare = 0;
        std::optional<QDateTime> sessionResetsAt;
        double weekUsedShare = 0;
        std::optional<QDateTime> weekResetsAt;

        friend bool operator==(const ServerWindows&, const ServerWindows&) = default;
    };

    static constexpr qint64 windowFallbackSeconds = 18000;
    static constexpr qint64 weekFallbackSeconds = 604800;

    static Limits& shared();

    [[nodiscard]] const std::optional<ServerWindows>& server() const { return m_server; }
    void setServer(std::optional<ServerWindows> server);

    [[nodiscard]] bool known() const { return m_server.has_value(); }
    [[nodiscard]] double leftShare() const;
    [[nodiscard]] double sessionLeft() const;
    [[nodiscard]] double weekLeft() const;
    [[nodiscard]] QDateTime windowResetsAt() const;
    [[nodiscard]] QDateTime weekResetsAt() const;

    // "в HH:mm" and the full weekday name, in Russian, in the given zone (the system's by default).
    static QString clock(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
    static QString weekday(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());

    // The wall clock the fallbacks count from (tests only); empty restores the real one.
    void setNow(std::function<QDateTime()> now);
    [[nodiscard]] QDateTime now() const;

Q_SIGNALS:
    void serverChanged();

private:
    Limits();

    std::optional<ServerWindows> m_server;
    std::function<QDateTime()> m_now;
};

} // namespace sorvel::proto
