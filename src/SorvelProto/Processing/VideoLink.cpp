#include "Processing/VideoLink.h"

#include "Journal/Trace.h"
#include "Platform/Link/OutsideProxy.h"
#include "Processing/ImportFailure.h"
#include "Processing/ToolProcess.h"
#include "SorvelStorage/AppInfo.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelWhisper/WhisperError.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>

namespace sorvel::proto {
namespace {

// The downloader's build is about 30 MB; anything far larger is not it.
constexpr qint64 installCap = 256LL * 1024 * 1024;

// The best sound, else the best of all, of the formats fetched over http(s) or HLS: those are
// fetched through the proxy, while rtmp, rtsp and the like would connect past it.
constexpr const char* formats =
    "bestaudio[protocol^=http]/bestaudio[protocol^=m3u8]/best[protocol^=http]/best[protocol^=m3u8]";

// Refused destinations of one run named in the journal; the rest are counted.
constexpr qsizetype journalledRefusals = 8;

QString intoThisComputer() {
    return QStringLiteral("Ссылка ведёт на этот компьютер или в его сеть - по таким ссылкам не скачиваю.");
}

ImportFailure refused(const QString& text) {
    return ImportFailure(QStringLiteral("VideoLink.Failure"), text, QStringLiteral("refused"));
}

bool executable(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

// The services' domains: YouTube, its short links, Vimeo, Rutube, VK and VK Video.
const QStringList& domains() {
    static const QStringList list{QStringLiteral("youtube.com"), QStringLiteral("youtu.be"),
                                  QStringLiteral("vimeo.com"),   QStringLiteral("rutube.ru"),
                                  QStringLiteral("vk.com"),      QStringLiteral("vkvideo.ru")};
    return list;
}

// The files a run left in the downloads folder: every one it named with its template's time.
void removeRunFiles(const QString& downloads, qint64 seconds) {
    const QString prefix = QString::number(seconds) + QLatin1Char('-');
    for (const QFileInfo& entry : QDir(downloads).entryInfoList(QDir::Files | QDir::Hidden))
        if (entry.fileName().startsWith(prefix)) QFile::remove(entry.absoluteFilePath());
}

} // namespace

VideoLink::VideoLink(Settings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_network(new QNetworkAccessManager(this)) {}

VideoLink::~VideoLink() = default;

VideoLink& VideoLink::shared() {
    static VideoLink* link = new VideoLink(applicationSettings());
    return *link;
}

VideoLink::Settings VideoLink::applicationSettings() {
    Settings settings;
    settings.tool = storage::SorvelStorage::sharedDirectory() + QStringLiteral("/Tools/yt-dlp");
    settings.system = {QStringLiteral("/usr/bin/yt-dlp"), QStringLiteral("/usr/local/bin/yt-dlp")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    if (!onPath.isEmpty()) settings.system.append(onPath);
    settings.installAddress = AppInfo::main().value(QStringLiteral("SorvelYtDlpURL")).toString();
    settings.installDigest = AppInfo::main().value(QStringLiteral("SorvelYtDlpSHA256")).toString().toLower();
    settings.downloads = storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Downloads");
    const QString resources = AppInfo::resourcesDirectory();
    if (!resources.isEmpty() && executable(resources + QStringLiteral("/ffmpeg")))
        settings.ffmpeg = resources + QStringLiteral("/ffmpeg");
    return settings;
}

bool VideoLink::isVideoLink(const QUrl& url) {
    const QString host = url.host().toLower();
    if (host.isEmpty()) return false;
    for (const QString& domain : domains())
        if (host == domain || host.endsWith(QLatin1Char('.') + domain)) return true;
    return false;
}

void VideoLink::setPhase(Phase phase) {
    if (m_phase == phase) return;
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}

QCoro::Task<QString> VideoLink::toolReady() {
    if (executable(m_settings.tool)) co_return QString(m_settings.tool);
    for (const QString& system : m_settings.system)
        if (executable(system)) co_return system;
    auto installing = install();
    co_return co_await installing;
}

QCoro::Task<QString> VideoLink::install() {
    QPointer<VideoLink> self(this);
    setPhase({Phase::Kind::installing});
    Trace::write(Trace::Kind::action, QStringLiteral("ссылка: ставлю качалку"));
    const QUrl address(m_settings.installAddress, QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty() ||
        (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http"))) {
        // The phase says so too, or the screen would wait for an install that never comes.
        setPhase({Phase::Kind::failed, 0, QStringLiteral("Неверный адрес качалки")});
        throw refused(QStringLiteral("Неверный адрес качалки"));
    }
    const auto fail = [&](const QString& reason) {
        const QString text = QStringLiteral("Не смог поставить качалку: ") + reason;
        if (self) setPhase({Phase::Kind::failed, 0, text});
        return refused(text);
    };
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [raw = reply.get(), tooLarge](qint64 received, qint64) {
        if (received <= installCap || *tooLarge) return;
        *tooLarge = true;
        raw->abort();
    });
    if (!reply->isFinished()) {
        auto finished = qCoro(reply.get(), &QNetworkReply::finished);
        co_await finished;
    }
    if (!self) throw refused(QStringLiteral("Не смог поставить качалку"));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        throw fail(QStringLiteral("Не смог скачать качалку: сервер ответил %1").arg(status.toInt()));
    if (*tooLarge) throw fail(QStringLiteral("Не смог скачать качалку: файл слишком большой"));
    if (reply->error() != QNetworkReply::NoError)
        throw fail(QStringLiteral("Не смог скачать качалку: ") + reply->errorString());
    const QByteArray body = reply->readAll();
    const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    if (m_settings.installDigest.isEmpty() || digest != m_settings.installDigest.toLatin1())
        throw fail(QStringLiteral("скачанный файл не прошёл проверку - ставить его не стану"));
    try {
        AtomicFile::write(m_settings.tool, body, {.mode = 0755, .createFolder = true});
    } catch (const SorvelError& error) {
        throw fail(error.userText().isEmpty() ? error.traceText() : error.userText());
    }
    Trace::write(Trace::Kind::state, QStringLiteral("ссылка: качалка поставлена"));
    co_return QString(m_settings.tool);
}

QStringList VideoLink::arguments(const QUrl& link, qint64 seconds, const QUrl& proxy) const {
    QStringList list;
    if (m_settings.ffmpeg) list << QStringLiteral("--ffmpeg-location") << QFileInfo(*m_settings.ffmpeg).absolutePath();
    // No configuration file of the user's (or anyone's) may add options such as --exec.
    list << QStringLiteral("--ignore-config") << QStringLiteral("--proxy") << proxy.toString()
         << QStringLiteral("--no-playlist") << QStringLiteral("--no-warnings")
         << QStringLiteral("--newline") << QStringLiteral("-f") << QLatin1String(formats)
         << QStringLiteral("-x") << QStringLiteral("--audio-format") << QStringLiteral("m4a") << QStringLiteral("-o")
         << m_settings.downloads + QLatin1Char('/') + QString::number(seconds) + QStringLiteral("-%(title).80B.%(ext)s")
         << QStringLiteral("--print") << QStringLiteral("after_move:filepath") << QStringLiteral("--")
         << link.toString(QUrl::FullyEncoded);
    return list;
}

QCoro::Task<QString> VideoLink::fetch(QUrl link, std::function<void(double)> progress, std::stop_token stop) {
    QPointer<VideoLink> self(this);
    if (link.scheme() != QLatin1String("http") && link.scheme() != QLatin1String("https"))
        throw refused(QStringLiteral("С этой ссылкой не справлюсь. Скачайте файл и перетащите его в приложение."));
    auto ready = toolReady();
    const QString tool = co_await ready;
    if (!self) throw refused(QStringLiteral("Не смог скачать по ссылке. Подробности в журнале."));
    if (!QDir().mkpath(m_settings.downloads))
        throw ImportFailure(QStringLiteral("VideoLink.Failure"),
                            QStringLiteral("Не удалось создать папку для загрузок: ") + m_settings.downloads);
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    // Every connection of the run goes through it.
    const platform::OutsideProxy proxy(m_settings.reachable);
    const QStringList arguments = this->arguments(link, seconds, proxy.url());
    setPhase({Phase::Kind::fetching, 0});
    struct Idle {
        QPointer<VideoLink> link;
        ~Idle() {
            if (link) link->setPhase({});
        }
    } idle{self};

    auto out = std::make_shared<QString>();
    auto err = std::make_shared<QString>();
    const auto onLine = [self, progress](const QString& chunk) {
        for (const QString& piece : chunk.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
            const std::optional<double> fraction = percent(piece);
            if (!fraction) continue;
            if (self) self->setPhase({Phase::Kind::fetching, *fraction});
            if (progress) progress(*fraction);
        }
    };
    ToolProcess::Options options;
    options.stop = stop;
    // The converter the downloader runs for some formats takes its proxy from here; no exception
    // or other proxy of the user's environment may lead past ours.
    options.environment = [url = proxy.url().toString()](QProcessEnvironment& environment) {
        for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"})
            environment.remove(QString::fromLatin1(name));
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})
            environment.insert(QString::fromLatin1(name), url);
    };
    options.onOutput = [out, onLine](const QByteArray& bytes) {
        const QString chunk = QString::fromUtf8(bytes);
        *out += chunk;
        onLine(chunk);
    };
    options.onError = [err, onLine](const QByteArray& bytes) {
        const QString chunk = QString::fromUtf8(bytes);
        *err += chunk;
        onLine(chunk);
    };
    auto running = ToolProcess::run(tool, arguments, std::move(options));
    const ToolProcess::Run ran = co_await running;
    const QStringList inside = proxy.refused();
    for (const QString& destination : inside.mid(0, journalledRefusals))
        Trace::write(Trace::Kind::failure, QStringLiteral("ссылка: качалку не пустил к ") + destination +
                                               QStringLiteral(" - это адрес этого компьютера или его сети"));
    if (inside.size() > journalledRefusals)
        Trace::write(Trace::Kind::failure, QStringLiteral("ссылка: и ещё к %1 адресам этого компьютера или его сети")
                                               .arg(inside.size() - journalledRefusals));
    if (ran.outcome.startError) throw refused(*ran.outcome.startError);
    if (ran.outcome.stopped) {
        removeRunFiles(m_settings.downloads, seconds);
        throw whisper::CancellationError();
    }
    if (!ran.outcome.succeeded()) {
        removeRunFiles(m_settings.downloads, seconds);
        const QString text = inside.isEmpty() ? explain(*err) : intoThisComputer();
        if (self) setPhase({Phase::Kind::failed, 0, text});
        Trace::write(Trace::Kind::failure, QStringLiteral("ссылка: не скачалось - ") + err->right(200));
        throw refused(text);
    }
    const std::optional<QString> file = printedFile(*out, m_settings.downloads);
    if (!file) throw refused(QStringLiteral("Скачалось, но файла не нашлось"));
    Trace::write(Trace::Kind::action, QStringLiteral("ссылка: скачал звук - ") + QFileInfo(*file).fileName());
    co_return *file;
}

std::optional<double> VideoLink::percent(const QString& line) {
    if (!line.contains(QLatin1String("[download]"))) return std::nullopt;
    const qsizetype sign = line.indexOf(QLatin1Char('%'));
    if (sign < 0) return std::nullopt;
    const QStringList pieces = line.left(sign).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return std::nullopt;
    bool ok = false;
    const double number = pieces.last().toDouble(&ok);
    if (!ok) return std::nullopt;
    return std::clamp(number / 100, 0.0, 1.0);
}

QString VideoLink::explain(const QString& errorText) {
    const QString text = errorText.toLower();
    const auto any = [&](std::initializer_list<const char*> words) {
        for (const char* word : words)
            if (text.contains(QLatin1String(word))) return true;
        return false;
    };
    if (any({"timed out", "timeout", "connection reset", "network is unreachable", "failed to resolve",
             "unable to download webpage"}))
        return QStringLiteral("Видео не открывается: похоже, сайт недоступен из вашей страны. Помогает включённый ВПН - "
                              "или скачайте файл и перетащите его сюда.");
    if (any({"private video", "sign in", "members-only"}))
        return QStringLiteral("Это видео закрыто: его не отдают без входа в аккаунт.");
    if (any({"video unavailable", "removed"})) return QStringLiteral("Видео недоступно - его удалили или закрыли по региону.");
    if (any({"unsupported url"}))
        return QStringLiteral("С этой ссылкой не справлюсь. Скачайте файл и перетащите его в приложение.");
    return QStringLiteral("Не смог скачать по ссылке. Подробности в журнале.");
}

std::optional<QString> VideoLink::printedFile(const QString& output, const QString& downloads) {
    const QString folder = QFileInfo(downloads).canonicalFilePath();
    if (folder.isEmpty()) return std::nullopt;
    QStringList lines = output.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const QString path = line->trimmed();
        if (!path.startsWith(QLatin1Char('/'))) continue;
        const QFileInfo info(path);
        if (!info.isFile()) continue;
        // Only a file the downloader left in the downloads folder itself.
        if (QFileInfo(info.canonicalFilePath()).absolutePath() != folder) continue;
        return info.canonicalFilePath();
    }
    return std::nullopt;
}

} // namespace sorvel::proto
