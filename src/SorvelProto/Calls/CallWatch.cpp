/*
 * Turns a growing signaling log into speech spans with names, and stores them per recording
 * session as JSON. begin opens the log and starts a timer; each tick calls sip, which cuts the new
 * bytes into whole lines for swallow, which in turn opens and closes spans. end closes what is
 * left and returns the result, keep writes it with times relative to the start given to begin, and
 * kept reads it back.
 */
#include "Calls/CallWatch.h"

#include "SorvelRecorder/RecordingSessionID.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace sorvel::proto {

CallWatch::CallWatch(QObject* parent)
    : QObject(parent) {
    m_timer.setInterval(readEveryMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CallWatch::sip);
}

CallWatch::~CallWatch() = default;

CallWatch& CallWatch::shared() {
    static auto* watch = new CallWatch();
    return *watch;
}

QCoro::Task<> CallWatch::begin(QDateTime at) {
    stop();
    auto handle = std::make_unique<QFile>(CallLog::signalingLogPath());
    if (!handle->open(QIODevice::ReadOnly)) co_return;
    // Lines already in the log come from before this watch, so reading starts after them.
    handle->seek(handle->size());
    m_handle = std::move(handle);
    // stop leaves this value alone, because keep needs it after end has stopped the watch.
    m_startedAt = at;
    m_talk = {};
    m_since.clear();
    // A half line left from an earlier watch would otherwise be glued to the first line of this
    // one; the decoder is reset for the same reason.
    m_rest.clear();
    m_decoder.resetState();
    m_timer.start();
    co_return;
}

void CallWatch::sip() {
    if (!m_handle) return;
    const QByteArray bytes = m_handle->readAll();
    if (bytes.isEmpty()) return;
    // The decoder keeps a character cut at the chunk's end for the next read; a chunk that is not
    // UTF-8 is dropped with the lines it held.
    const QString text = m_decoder.decode(bytes);
    if (m_decoder.hasError()) {
        m_decoder.resetState();
        return;
    }
    const QString joined = m_rest + text;
    QStringList lines = joined.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    m_rest.clear();
    // If m_rest holds ab and the read brings c, a newline and de, the line abc is handled now and
    // de waits in m_rest for its ending.
    if (!joined.endsWith(QLatin1Char('\n')) && !lines.isEmpty()) m_rest = lines.takeLast();
    for (const QString& line : std::as_const(lines)) swallow(line);
}

// Each SlotsConfig line is taken as the full set of current speakers, and the change from m_since
// makes the spans. With A at 10 s, A and B at 12 s, and B alone at 15 s, A gets a span from 10 to
// 15 and B stays open from 12.
void CallWatch::swallow(const QString& line) {
    const bool names = line.contains(QStringLiteral("UpsertDescription"));
    if (!names && !line.contains(QStringLiteral("SlotsConfig"))) return;
    const std::optional<QDateTime> at = CallLog::stamp(line);
    if (!at) return;
    if (names) {
        for (const auto& [who, name] : CallLog::people(line)) m_talk.names[who] = name;
        return;
    }
    const QSet<QString> now = CallLog::speaking(line);
    for (auto it = m_since.begin(); it != m_since.end();) {
        if (now.contains(it->first)) {
            ++it;
            continue;
        }
        m_talk.spans.append({it->first, it->second, *at});
        it = m_since.erase(it);
    }
    for (const QString& who : now)
        if (!m_since.contains(who)) m_since.emplace(who, *at);
}

QCoro::Task<std::optional<CallLog::Talk>> CallWatch::end(QDateTime at) {
    if (!m_handle) co_return std::nullopt;
    // Reads what was logged since the last tick; it must precede stop, which drops the handle.
    sip();
    for (const auto& [who, begin] : m_since) m_talk.spans.append({who, begin, at});
    m_since.clear();
    stop();
    // Spans were added in the order they ended, so someone who spoke from 5 to 20 s comes after
    // someone from 8 to 10 s until this sort.
    std::stable_sort(m_talk.spans.begin(), m_talk.spans.end(),
                     [](const CallLog::Speech& a, const CallLog::Speech& b) { return a.begin < b.begin; });
    if (m_talk.spans.isEmpty()) co_return std::nullopt;
    co_return m_talk;
}

void CallWatch::stop() {
    m_timer.stop();
    if (m_handle) m_handle->close();
    m_handle.reset();
}

QString CallWatch::folder() {
    const QString moved = qEnvironmentVariable("SORVEL_CALLS_PATH");
    if (!moved.isEmpty()) return moved;
    return storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/proto-calls");
}

std::optional<QString> CallWatch::fileURL(const QString& session) {
    if (!recorder::RecordingSessionID::isSafePathComponent(session)) return std::nullopt;
    return folder() + QLatin1Char('/') + session + QStringLiteral(".json");
}

QCoro::Task<> CallWatch::keep(CallLog::Talk talk, QString session) {
    if (!m_startedAt || talk.spans.isEmpty()) co_return;
    const std::optional<QString> path = fileURL(session);
    if (!path) co_return;
    nlohmann::json names = nlohmann::json::object();
    for (const auto& [who, name] : talk.names) names[who.toStdString()] = name.toStdString();
    nlohmann::json spans = nlohmann::json::array();
    for (const CallLog::Speech& span : talk.spans)
        spans.push_back({{"who", span.who.toStdString()},
                         {"from", double(m_startedAt->msecsTo(span.begin)) / 1000.0},
                         {"to", double(m_startedAt->msecsTo(span.end)) / 1000.0}});
    const nlohmann::json saved{{"names", names}, {"spans", spans}};
    QDir().mkpath(folder());
    // QSaveFile writes to a temporary file and replaces the target on commit, so an interrupted
    // write leaves an earlier call file whole.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly)) co_return;
    file.write(QByteArray::fromStdString(saved.dump()));
    file.commit();
    co_return;
}

std::optional<CallLog::Talk> CallWatch::kept(const QString& session, const QDateTime& start) {
    const std::optional<QString> path = fileURL(session);
    if (!path) return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    const nlohmann::json saved = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (saved.is_discarded() || !saved.is_object()) return std::nullopt;
    const auto names = saved.find("names");
    const auto spans = saved.find("spans");
    if (names == saved.end() || !names->is_object() || spans == saved.end() || !spans->is_array()) return std::nullopt;
    CallLog::Talk talk;
    for (const auto& [who, name] : names->items()) {
        if (!name.is_string()) return std::nullopt;
        talk.names[QString::fromStdString(who)] = QString::fromStdString(name.get<std::string>());
    }
    for (const nlohmann::json& span : *spans) {
        const auto who = span.is_object() ? span.find("who") : span.end();
        // The contains checks must come before the indexing, since operator[] on a const JSON
        // object requires the key to exist.
        if (!span.is_object() || who == span.end() || !who->is_string() || !span.contains("from") ||
            !span["from"].is_number() || !span.contains("to") || !span["to"].is_number())
            return std::nullopt;
        talk.spans.append({QString::fromStdString(who->get<std::string>()),
                           start.addMSecs(qint64(std::llround(span["from"].get<double>() * 1000))),
                           start.addMSecs(qint64(std::llround(span["to"].get<double>() * 1000)))});
    }
    if (talk.spans.isEmpty()) return std::nullopt;
    return talk;
}

} // namespace sorvel::proto
