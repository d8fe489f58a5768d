#include "ShotCaptions.h"

#include "SorvelAPI/NetworkReplyExchange.h"
#include "SorvelAPI/URLError.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/LocalModel/LocalModel.h"
#include "SorvelProto/People/StoreFile.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SorvelError.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace sorvel::proto {

namespace {

// Longest side in pixels that is sent unscaled; shrink() brings anything longer down to exactly
// this.
constexpr int largest = 1280;
constexpr double requestSeconds = 120;

// The model may still answer with quotes, more lines or more words, so clean() enforces the form
// on the reply.
const QString instruction = QStringLiteral(
    "Ты подписываешь снимки экрана, сделанные во время встречи. Одна строка, 2-5 слов по-русски: что это за экран или о "
    "чём он. Если на снимке текст, назови его тему, а не переписывай. Без кавычек, без точки в конце, ничего кроме "
    "подписи.");

// Strips from both ends any run of characters found in the set, in whatever order they come. Both
// loops stop where the indexes meet, so a text made up of such characters alone gives an empty
// string.
QString trimmedOf(QString text, const QString& set) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && set.contains(text.at(from))) ++from;
    while (to > from && set.contains(text.at(to - 1))) --to;
    return text.mid(from, to - from);
}

// An exception_ptr shows its type only by being rethrown. Handlers are tried in order, so the
// specific types stand before std::exception, and anything unrecognised falls out of the empty
// handler to the general text at the end. The pointer must not be null.
QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const LocalModelFailure& failure) {
        return failure.errorDescription();
    } catch (const SorvelError& other) {
        return other.userText().isEmpty() ? other.typeName() : other.userText();
    } catch (const std::exception& other) {
        return QString::fromLocal8Bit(other.what());
    } catch (...) {
    }
    return QStringLiteral("неизвестная ошибка");
}

bool engineMissing(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const LocalModelFailure& failure) {
        return failure.kind() == LocalModelFailure::Case::noEngine;
    } catch (...) {
    }
    return false;
}

// The lease moves into a shared_ptr that travels as the port's hold, so it lasts as long as the
// caller keeps the Port. Returning the number and key alone would end the lease here.
QCoro::Task<ShotCaptions::Port> localModelPort() {
    auto leasing = LocalModel::shared().port(true);
    auto lease = std::make_shared<LocalModel::Lease>(co_await leasing);
    co_return ShotCaptions::Port{lease->port(), lease->key(), lease};
}

} // namespace

// Allocated once and not deleted, so it is not torn down with the other statics at exit.
ShotCaptions& ShotCaptions::shared() {
    static ShotCaptions* instance = new ShotCaptions(localModelPort);
    return *instance;
}

// QML would otherwise take ownership of the object returned here and delete it with the engine,
// leaving shared() with a dangling reference.
ShotCaptions* ShotCaptions::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

ShotCaptions::ShotCaptions(PortSource port, QObject* parent)
    : QObject(parent)
    , m_port(std::move(port)) {
    const std::optional<QJsonObject> document = StoreFile::readObject(QString::fromLatin1(fileName), FileBounds::Holds::screenshots, m_damaged);
    if (!document) return;
    const QJsonObject& object = *document;
    // Filled aside and moved in at the end, so a bad entry leaves no half-read captions. One value
    // that is not a string marks the whole file damaged, and the store starts empty; persist()
    // then sets the file aside before writing.
    QHash<QString, QString> byPath;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            m_damaged = true;
            return;
        }
        byPath.insert(it.key(), it.value().toString());
    }
    m_byPath = std::move(byPath);
}

// line() and isReading() are plain calls without a signal of their own, so a QML binding that uses
// them has to read revision as well to be evaluated again.
void ShotCaptions::notify() {
    ++m_revision;
    Q_EMIT changed();
}

std::optional<QString> ShotCaptions::caption(const QString& path) const {
    const auto found = m_byPath.constFind(path);
    if (found == m_byPath.cend()) return std::nullopt;
    return *found;
}

// Both places count, because run() takes a path off the queue before it becomes m_busy. An empty
// m_busy equals no path.
bool ShotCaptions::reading(const QString& path) const {
    return m_busy == path || m_queue.contains(path);
}

// A stored caption wins over the reading state. A path that failed is neither stored nor waiting,
// so it shows the plain word.
QString ShotCaptions::line(const QString& path) const {
    if (const auto found = caption(path)) return *found;
    return reading(path) ? QStringLiteral("читаю снимок…") : QStringLiteral("снимок");
}

void ShotCaptions::ensure(const QStringList& paths) {
    const QStringList waiting = m_queue;
    bool added = false;
    for (const QString& path : paths) {
        if (m_byPath.contains(path) || m_failed.contains(path) || waiting.contains(path)) continue;
        m_queue.append(path);
        added = true;
    }
    // Listeners may call ensure() again from this signal and start the loop themselves, which is
    // why m_working is tested after it and not before.
    if (added) notify();
    if (m_working || m_queue.isEmpty()) return;
    // Set before run() is called: a QCoro task runs at once up to its first suspension, and its
    // first notify() can lead back here. It also lets a run that ends without suspending leave the
    // flag false.
    m_working = true;
    async::detach(run(), QStringLiteral("подписи снимков"), this);
}

QCoro::Task<> ShotCaptions::run() {
    QPointer<ShotCaptions> self(this);
    while (!m_queue.isEmpty()) {
        const QString path = m_queue.takeFirst();
        m_busy = path;
        notify();
        // The error is kept and handled below, after the check that this object still exists,
        // since the handling touches members.
        std::exception_ptr failure;
        QString caption;
        try {
            auto asking = ask(path);
            caption = co_await asking;
        } catch (...) {
            failure = std::current_exception();
        }
        // The object may have been destroyed during the wait; from here on members are used, so
        // this check comes first.
        if (!self) co_return;
        if (failure) {
            m_failed.insert(path);
            Trace::write(Trace::Kind::failure,
                         QStringLiteral("подпись снимка: ") + Graphemes::prefix(describe(failure), 140));
            if (!m_engineTold && engineMissing(failure)) {
                m_engineTold = true;
                TransientNotice::show(QStringLiteral("Снимки без подписей: ") + LocalModelFailure::engineRemedy);
            }
            // An exception ends the whole run, and the paths dropped here are not in m_failed, so
            // a later ensure() can queue them again. An empty caption below gives up just its own
            // path and goes on with the next.
            m_queue.clear();
            break;
        }
        if (caption.isEmpty()) {
            m_failed.insert(path);
            continue;
        }
        m_byPath.insert(path, caption);
        persist();
        Trace::write(Trace::Kind::state, QStringLiteral("снимок подписан: ") + caption);
    }
    // Cleared before notify(), so a listener that calls ensure() from the signal starts a new
    // loop. In the other order its paths would be queued with nothing left to take them.
    m_working = false;
    m_busy.reset();
    notify();
}

QCoro::Task<QString> ShotCaptions::ask(QString path) {
    auto porting = m_port();
    // Held in the coroutine until it returns, which keeps the lease through the reply. It is
    // obtained before the picture is read, so a failure to get a port is reported ahead of an
    // unreadable file.
    const Port port = co_await porting;
    const std::optional<QByteArray> png = shrink(path);
    if (!png) throw ForeignError(QStringLiteral("NSCocoaErrorDomain"), 260, QStringLiteral("Файл снимка не читается"));
    api::APIRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(port.port));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + port.key}};
    request.body = body(*png);
    request.timeoutInterval = requestSeconds;
    api::NetworkReplyExchange exchange(request);
    // The signal is awaited only while the reply is unfinished; waiting for a finished signal that
    // has already been emitted would not end.
    if (!exchange.reply()->isFinished()) {
        auto finished = qCoro(exchange.reply(), &QNetworkReply::finished);
        co_await finished;
    }
    if (exchange.failedBelowHTTP()) throw exchange.error();
    // Any status: only a body with "choices" is an answer.
    const std::optional<QJsonValue> answer = json::tryParseQt(exchange.reply()->readAll());
    // Qt gives an empty object for JSON of another kind, and an undefined value for a missing key,
    // so the checks below catch every wrong shape without a special case here.
    const QJsonValue choices = answer ? answer->toObject().value(QStringLiteral("choices")) : QJsonValue();
    if (!answer || !answer->isObject() || !choices.isArray())
        throw ForeignError(QStringLiteral("Swift.DecodingError"), 1, QStringLiteral("ответ без \"choices\""));
    // All entries must have a message object, though the text is taken from the first alone.
    for (const QJsonValue& choice : choices.toArray())
        if (!choice.toObject().value(QStringLiteral("message")).isObject())
            throw ForeignError(QStringLiteral("Swift.DecodingError"), 1, QStringLiteral("ответ без \"message\""));
    const QJsonArray list = choices.toArray();
    // An empty "choices" array is a valid answer with no text. It gives an empty caption, which
    // run() marks as failed without dropping the rest of the queue.
    const QString text =
        list.isEmpty() ? QString()
                       : list.first().toObject().value(QStringLiteral("message")).toObject().value(QStringLiteral("content")).toString();
    co_return clean(text);
}

// Writes the whole map each time. If a damaged file can't be set aside, nothing is written and the
// flag stays, so the captions live in memory and the next call tries again.
void ShotCaptions::persist() const {
    if (m_damaged) {
        // The captions of earlier runs stay in the damaged file, set aside, rather than lost.
        if (!StoreFile::setAside(QString::fromLatin1(fileName), QStringLiteral("подписи снимков: "))) return;
        m_damaged = false;
    }
    QJsonObject object;
    for (auto it = m_byPath.cbegin(); it != m_byPath.cend(); ++it) object.insert(it.key(), it.value());
    StoreFile::write(QString::fromLatin1(fileName), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A reply of line breaks alone has no parts, so the text itself is used and trims to nothing. As
// the set holds quotes, dots, dashes and the space together, «Список задач». becomes Список задач
// in one pass.
QString ShotCaptions::clean(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString out = lines.isEmpty() ? text : lines.first();
    out = out.trimmed();
    out = trimmedOf(out, QStringLiteral("\u00AB\u00BB\"'.\u00B7-\u2014 "));
    const QStringList words = out.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The cut can end on punctuation, hence the second trim: "План релиза, задачи, сроки и риски,
    // команда" has seven words, is cut after "риски," and loses that comma.
    if (words.size() > 6) out = trimmedOf(words.mid(0, 6).join(QLatin1Char(' ')), QStringLiteral(",:;-\u2014 "));
    return out;
}

// Takes the size through the reader before decoding, so a picture within the limit is passed on
// byte for byte. Nothing is returned when the size is unknown or the file can't be opened or
// decoded, and ask() turns that into an error.
std::optional<QByteArray> ShotCaptions::shrink(const QString& path) {
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid()) return std::nullopt;
    const auto stored = [&path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    };
    const int longer = std::max(size.width(), size.height());
    if (longer <= largest) return stored();
    // For 3000 x 2000 the scale is 1280 / 3000, which gives 1280 x 853 after rounding.
    const double scale = double(largest) / longer;
    const QSize target(int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale)));
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The target already carries the proportions, so the scaler is told to fill it exactly rather
    // than fit them a second time.
    const QImage scaled = image.convertToFormat(QImage::Format_ARGB32)
                              .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // If the PNG can't be encoded, the full-size file goes out instead of failing the caption.
    if (!scaled.save(&buffer, "PNG") || bytes.isEmpty()) return stored();
    return bytes;
}

// The picture travels inside the JSON as a base64 data URL, which adds about a third: 300 KB
// becomes 400 KB. The reply is capped at 24 tokens, and thinking is switched off because it would
// use up that allowance.
QByteArray ShotCaptions::body(const QByteArray& png) {
    const QJsonObject system{{QStringLiteral("role"), QStringLiteral("system")},
                             {QStringLiteral("content"),
                              QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                     {QStringLiteral("text"), instruction}}}}};
    const QJsonObject user{
        {QStringLiteral("role"), QStringLiteral("user")},
        {QStringLiteral("content"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                                {QStringLiteral("image_url"),
                                 QJsonObject{{QStringLiteral("url"), QStringLiteral("data:image/png;base64,") +
                                                                          QString::fromLatin1(png.toBase64())}}}},
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                {QStringLiteral("text"), QStringLiteral("Подпиши этот снимок.")}}}}};
    const QJsonObject body{{QStringLiteral("model"), QStringLiteral("local")},
                           {QStringLiteral("messages"), QJsonArray{system, user}},
                           {QStringLiteral("temperature"), 0.1},
                           {QStringLiteral("max_tokens"), 24},
                           {QStringLiteral("chat_template_kwargs"),
                            QJsonObject{{QStringLiteral("enable_thinking"), false}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace sorvel::proto
