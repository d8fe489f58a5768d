#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Library/Voice.h"
#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelRecorder/CafFile.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "Voiceprints.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cmath>

namespace sorvel::proto {
namespace {

constexpr double chunkTrim = 0.25;
constexpr double shortestChunk = 1.5;
constexpr double longestChunk = 12;
constexpr int clipRate = 16000;
constexpr std::size_t shortestClip = 16000;

QString clipsFolder() {
    return storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Voices");
}

// The vector divided by its length, as floats; nothing when the length is 0.
std::optional<std::vector<float>> unitLength(const std::vector<double>& values) {
    double squares = 0;
    for (double value : values)
        squares += value * value;
    const double length = std::sqrt(squares);
    if (length == 0 || !std::isfinite(length)) return std::nullopt;
    std::vector<float> unit(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        unit[i] = float(values[i] / length);
    return unit;
}

} // namespace

Voiceprints::Records& Voiceprints::records() {
    static Records access{[](qint64 item) {
                              std::vector<TurnStart> starts;
                              for (const Turn& turn : Library::shared().turns(int(item)))
                                  starts.push_back({turn.voice.id, Library::seconds(turn.time)});
                              return starts;
                          },
                          [](qint64 item) { return Library::shared().audio(int(item)); }};
    return access;
}

std::vector<Voiceprints::Chunk> Voiceprints::cleanChunks(qint64 item, int voiceID) {
    const auto& access = records();
    // The record's own audio decides where its last turn may end, not whatever the player has
    // loaded at the moment.
    double duration = 0;
    if (const auto audio = access.audio(item))
        duration = recorder::AudioFileDuration::seconds(*audio).value_or(0);
    return cleanChunks(access.turns(item), voiceID, duration);
}

std::vector<Voiceprints::Chunk> Voiceprints::cleanChunks(const std::vector<TurnStart>& turns, int voiceID,
                                                         double duration) {
    const std::size_t count = turns.size();
    const auto startOf = [&](std::size_t i) { return turns[i].start.value_or(0); };
    std::vector<Chunk> chunks;
    for (std::size_t i = 0; i < count; ++i) {
        if (turns[i].voice != voiceID) continue;
        const double start = startOf(i);
        double end = 0;
        if (i + 1 == count) {
            end = std::max(duration, start + longestChunk);
        } else {
            end = startOf(i + 1);
            for (std::size_t next = i + 1; next < count && turns[next].voice == voiceID; ++next) {
                if (next + 1 == count) {
                    end = std::max(end, duration);
                    break;
                }
                end = startOf(next + 1);
            }
        }
        const double chunkStart = start + chunkTrim;
        const double length = end - chunkTrim - chunkStart;
        if (length >= shortestChunk) chunks.push_back({chunkStart, std::min(length, longestChunk)});
    }
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](const Chunk& a, const Chunk& b) { return a.length > b.length; });
    return chunks;
}

std::vector<float> Voiceprints::samples(const QString& file, double at, double seconds) {
    if (!(seconds > 0)) return {};
    const double start = at > 0 ? at : 0;
    std::vector<float> read = whisper::AudioDecoder::decode(file, whisper::AudioDecoder::ChannelMix::average,
                                                            start, start + seconds);
    if (std::isfinite(seconds)) read.resize(std::min(read.size(), std::size_t(seconds * clipRate)));
    return read;
}

double Voiceprints::similarity(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.empty() || a.size() != b.size()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += double(a[i]) * double(b[i]);
    return sum;
}

std::optional<std::vector<float>> Voiceprints::average(const std::vector<std::vector<float>>& vectors) {
    if (vectors.empty()) return std::nullopt;
    const auto& first = vectors.front();
    if (vectors.size() == 1) return first;
    std::vector<double> sum(first.size(), 0.0);
    for (const auto& vector : vectors) {
        if (vector.size() != first.size() || first.empty()) continue;
        for (std::size_t i = 0; i < vector.size(); ++i)
            sum[i] += double(vector[i]);
    }
    return unitLength(sum).value_or(first);
}

std::optional<std::vector<float>> Voiceprints::median(const std::vector<std::vector<float>>& vectors) {
    if (vectors.empty()) return std::nullopt;
    if (vectors.size() < 3) return average(vectors);
    const auto& first = vectors.front();
    std::vector<double> middle(first.size(), 0.0);
    std::vector<double> column;
    for (std::size_t i = 0; i < first.size(); ++i) {
        column.clear();
        for (const auto& vector : vectors)
            if (vector.size() == first.size()) column.push_back(double(vector[i]));
        std::sort(column.begin(), column.end());
        const std::size_t half = column.size() / 2;
        middle[i] = column.size() % 2 ? column[half] : (column[half - 1] + column[half]) / 2;
    }
    return unitLength(middle).value_or(first);
}

std::optional<QString> Voiceprints::saveClip(const std::vector<float>& samples) {
    if (samples.size() <= shortestClip) return std::nullopt;
    const QString name =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".caf");
    const QString folder = clipsFolder();
    const QString path = folder + QLatin1Char('/') + name;
    try {
        if (!QDir().mkpath(folder)) throw ForeignError::fromErrno(errno ? errno : EACCES, folder);
        auto buffer =
            recorder::PcmBuffer::make(recorder::AudioFormat::standard(clipRate, 1), int64_t(samples.size()));
        std::copy(samples.begin(), samples.end(), buffer->plane(0));
        buffer->setFrameLength(int64_t(samples.size()));
        recorder::CafFile clip(path, buffer->format());
        clip.write(*buffer);
        clip.close();
        return name;
    } catch (const SorvelError& error) {
        QFile::remove(path);
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("голоса: не сохранил отрезок - ") + error.userText());
        return std::nullopt;
    }
}

void Voiceprints::drop(const std::optional<QString>& clip) {
    // The name comes from the prints file: only a clip's own form is deleted, and only there.
    static const QRegularExpression clipName(
        QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.caf$"));
    if (!clip || !clipName.match(*clip).hasMatch()) return;
    QFile::remove(clipsFolder() + QLatin1Char('/') + *clip);
}

bool Voiceprints::isAuto(const QString& name) {
    return Voice::isSeparationLabel(name);
}

int Voiceprints::percent(double score) {
    if (std::isnan(score) || score <= 0.7) return 0;
    if (score >= 0.95) return 100;
    if (score < 0.85) return int(std::round((score - 0.7) / 0.15 * 50));
    return int(std::round((score - 0.85) / 0.1 * 50 + 50));
}

} // namespace sorvel::proto
