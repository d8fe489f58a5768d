#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <stop_token>

class QNetworkAccessManager;

namespace sorvel::proto {

// Gets the sound of a video on a supported service as an .m4a in the data folder's "Downloads",
// through the yt-dlp downloader: the one in the shared folder's "Tools" when it is executable,
// else the system's, else a build installed there from the pinned address after its SHA-256
// matched the pinned digest. The downloader connects only through a proxy of ours that lets it
// reach nothing of this computer or its networks, redirects included. Main thread only.
class VideoLink : public QObject {
    Q_OBJECT

public:
    struct Phase {
        enum class Kind { fetching, failed, idle, installing };
        Kind kind = Kind::idle;
        double progress = 0;
        QString failure;

        friend bool operator==(const Phase&, const Phase&) = default;
    };

    // Where the downloader comes from; the application's are the build's settings.
    struct Settings {
        // The installed tool; the shared folder's "Tools/yt-dlp".
        QString tool;
        // The system's downloaders, tried in order after the installed one.
        QStringList system;
        // The pinned build and its digest (lower-case hex).
        QString installAddress;
        QString installDigest;
        // The folder the sound lands in.
        QString downloads;
        // The converter handed to the downloader; none leaves it to find its own.
        std::optional<QString> ffmpeg;
        // Where the downloader may connect; none: outside this computer and its networks only.
        std::function<bool(const QHostAddress&)> reachable;
    };

    static VideoLink& shared();
    static Settings applicationSettings();
    explicit VideoLink(Settings settings, QObject* parent = nullptr);
    ~VideoLink() override;

    // The host is one of the services' domains or a subdomain of one.
    static bool isVideoLink(const QUrl& url);

    // Throws ImportFailure with the user's text; a stop ends the downloader and removes the
    // partial files.
    QCoro::Task<QString> fetch(QUrl link, std::function<void(double)> progress, std::stop_token stop = {});

    [[nodiscard]] const Phase& phase() const { return m_phase; }

    static std::optional<double> percent(const QString& line);
    static QString explain(const QString& errorText);
    // The downloader's arguments, the template's time and the proxy given.
    QStringList arguments(const QUrl& link, qint64 seconds, const QUrl& proxy) const;
    // The last line that names an existing file inside the downloads folder.
    static std::optional<QString> printedFile(const QString& output, const QString& downloads);

Q_SIGNALS:
    void phaseChanged();

private:
    QCoro::Task<QString> toolReady();
    QCoro::Task<QString> install();
    void setPhase(Phase phase);

    Settings m_settings;
    Phase m_phase;
    QNetworkAccessManager* m_network = nullptr;
};

} // namespace sorvel::proto
