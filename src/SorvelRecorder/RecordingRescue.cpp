#include "RecordingRescue.h"

#include "AacFileEncoder.h"
#include "AudioFileDuration.h"
#include "AudioFileReader.h"
#include "CaptureErrorText.h"
#include "DiskSpaceWatch.h"
#include "MicrophoneDownmix.h"
#include "RecorderError.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SaveSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace sorvel::recorder {
namespace {

using Case = RecorderError::Case;
constexpr int64_t kBlockFrames = 48000;

void removeAll(const QStringList& files) {
    for (const QString& file : files)
        QFile::remove(file);
}

void sumInto(PcmBuffer& sum, const PcmBuffer& block) {
    for (uint32_t c = 0; c < sum.format().channels; ++c) {
        float* out = sum.plane(c);
        const float* in = block.plane(std::min(c, block.format().channels - 1));
        for (int64_t f = 0; f < block.frameLength(); ++f)
            out[f] += in[f];
    }
}

void encodeMix(std::vector<std::unique_ptr<AudioFileReader>>& readers, const QString& output) {
    const AudioFormat format = AudioFormat::standard(AacFileEncoder::sampleRate, AacFileEncoder::channels);
    AacFileEncoder encoder(output, false);
    auto sum = PcmBuffer::make(format, kBlockFrames);
    std::vector<bool> ended(readers.size(), false);
    while (std::find(ended.begin(), ended.end(), false) != ended.end()) {
        for (uint32_t c = 0; c < format.channels; ++c)
            std::fill_n(sum->plane(c), kBlockFrames, 0.0f);
        int64_t longest = 0;
        for (size_t index = 0; index < readers.size(); ++index) {
            if (ended[index]) continue;
            const std::shared_ptr<PcmBuffer> block = readers[index]->read(kBlockFrames);
            if (block->frameLength() < kBlockFrames) ended[index] = true;
            longest = std::max(longest, block->frameLength());
            sumInto(*sum, *block);
        }
        // Summed tracks can pass full scale; clipped, never wrapped.
        for (uint32_t c = 0; c < format.channels; ++c)
            std::for_each_n(sum->plane(c), longest, [](float& s) { s = std::clamp(s, -1.0f, 1.0f); });
        sum->setFrameLength(longest);
        if (longest > 0) encoder.write(*sum);
    }
    encoder.finish();
}

// A mix this much shorter than its longest track was cut short; encoder padding is far less.
constexpr double kMixShortBy = 2.0;

// The tracks holding sound beside a session folder's mixed track, microphone first, and the
// longest one's length; nothing when `url` is no mixed track or nothing beside it holds sound.
struct TracksBeside {
    QStringList tracks;
    double longest = 0;
};

std::optional<TracksBeside> tracksBeside(const QString& url) {
    const QFileInfo info(url);
    if (info.fileName() != standardFileName(RecordingTrackKind::mixed)) return std::nullopt;
    TracksBeside beside;
    for (const RecordingTrackKind kind : {RecordingTrackKind::microphone, RecordingTrackKind::system}) {
        const QString track = info.dir().filePath(standardFileName(kind));
        if (!QFileInfo(track).isFile()) continue;
        const std::optional<double> seconds = AudioFileDuration::seconds(track);
        if (!seconds || !std::isfinite(*seconds) || *seconds < RecordingRescue::leastSeconds) continue;
        beside.tracks << track;
        beside.longest = std::max(beside.longest, *seconds);
    }
    if (beside.tracks.isEmpty()) return std::nullopt;
    return beside;
}

// Flushed to disk before the rename that makes it the mix, and the rename with the folder: a
// power loss after it finds the new mix or the old one, never an empty file of its name.
void syncToDisk(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ForeignError::fromErrno(errno);
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0) throw ForeignError::fromErrno(error);
}

// The mix at `temporary` takes the place of `url`.
void putInPlace(const QString& temporary, const QString& url) {
    try {
        syncToDisk(temporary);
    } catch (const std::exception& error) {
        QFile::remove(temporary);
        throw RecordingRescue::RemixError(QStringLiteral("сведение: ") + CaptureErrorText::describe(error));
    }
    SaveSteps::reached("remix: mix written");
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(url).constData()) != 0) {
        const ForeignError error = ForeignError::fromErrno(errno);
        QFile::remove(temporary);
        throw RecordingRescue::RemixError(QStringLiteral("сведение: ") + CaptureErrorText::describe(error));
    }
    try {
        syncToDisk(QFileInfo(url).absolutePath());
    } catch (const std::exception&) {
        // In place: only a power loss now could undo the rename.
    }
}

// The mix of `sources` made beside `url` and put in its place: a kill on the way leaves `url` as
// it was and a temporary the folder's sweep knows.
void mixInPlace(const QStringList& sources, const QString& url) {
    const QString folder = QFileInfo(url).absolutePath();
    RecordingRescue::sweep(folder);
    const QString temporary = AtomicFile::temporaryPath(url);
    try {
        RecordingRescue::mixNow(sources, temporary);
    } catch (const std::exception& error) {
        // Judged before the temporary goes and gives its room back.
        const bool full = DiskSpaceWatch::writeFailure(folder) == Case::diskFull;
        QFile::remove(temporary);
        throw RecordingRescue::RemixError(QStringLiteral("сведение: ") + CaptureErrorText::describe(error),
                                          full);
    }
    putInPlace(temporary, url);
}

} // namespace

int RecordingRescue::sweep(const QString& folder) {
    int removed = AtomicFile::sweep(folder, [](const AtomicFile::Temporary& temporary) {
        return temporary.cut || temporary.target.endsWith(QLatin1String(".m4a"));
    });
    static const QRegularExpression earlier(
        QStringLiteral("^\\.remix-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.m4a$"));
    for (const QString& name : QDir(folder).entryList({QStringLiteral(".remix-*.m4a")}, QDir::Files | QDir::Hidden))
        if (earlier.match(name).hasMatch() && QFile::remove(QDir(folder).filePath(name))) ++removed;
    return removed;
}

bool RecordingRescue::mixIsMissingNow(const QString& url) {
    const std::optional<TracksBeside> beside = tracksBeside(url);
    if (!beside) return false;
    const std::optional<double> mixed =
        QFileInfo(url).isFile() ? AudioFileDuration::seconds(url) : std::nullopt;
    return !mixed || !std::isfinite(*mixed) || *mixed < beside->longest - kMixShortBy;
}

void RecordingRescue::makeMixNow(const QString& url) {
    const std::optional<TracksBeside> beside = tracksBeside(url);
    if (!beside) throw RemixError(QStringLiteral("рядом со смешанной дорожкой нет дорожек со звуком"));
    mixInPlace(beside->tracks, url);
}

QCoro::Task<bool> RecordingRescue::mixIsMissing(QString url) {
    auto looking = async::offThread([url] { return mixIsMissingNow(url); });
    co_return co_await looking;
}

QCoro::Task<> RecordingRescue::makeMix(QString url) {
    auto making = async::offThread([url] { makeMixNow(url); });
    co_await making;
}

bool RecordingRescue::hasSoundNow(const QString& url) {
    if (!QFileInfo(url).isFile()) return false;
    const std::optional<double> seconds = AudioFileDuration::seconds(url);
    return seconds && std::isfinite(*seconds) && *seconds >= leastSeconds;
}

void RecordingRescue::mixNow(const QStringList& sources, const QString& output) {
    const MicrophoneDownmix::Composable composable = MicrophoneDownmix::composable(sources);
    try {
        std::vector<std::unique_ptr<AudioFileReader>> readers;
        const AudioFormat rate = AudioFormat::standard(AacFileEncoder::sampleRate, 0);
        for (const QString& file : composable.urls) {
            auto reader = std::make_unique<AudioFileReader>(file, rate);
            if (reader->format().channels > 0) readers.push_back(std::move(reader));
        }
        if (readers.empty()) throw RecorderError(Case::recoveryFailed);
        QFile::remove(output);
        encodeMix(readers, output);
    } catch (...) {
        removeAll(composable.temporary);
        QFile::remove(output);
        throw;
    }
    removeAll(composable.temporary);
}

RecordingRescue::Outcome RecordingRescue::rescueNow(const RecordingSessionID& session) const {
    try {
        const RecordingSessionPaths paths = m_registry.paths(session);
        const QString mixed = *paths.url(RecordingTrackKind::mixed);
        // A mix cut short by a full disk is made again, not taken for the recording.
        if (hasSoundNow(mixed) && !mixIsMissingNow(mixed)) return {Outcome::Kind::found, mixed, {}};
        QStringList sources;
        std::vector<RecordingTrackKind> kinds;
        for (const RecordingTrackKind kind : {RecordingTrackKind::microphone, RecordingTrackKind::system}) {
            const QString track = *paths.url(kind);
            if (!hasSoundNow(track)) continue;
            sources << track;
            kinds.push_back(kind);
        }
        if (sources.isEmpty()) return {};
        try {
            mixInPlace(sources, mixed);
        } catch (const std::exception&) {
            // The tracks stay as they were recorded; the mix is made once there is room.
            return {Outcome::Kind::unmixed, mixed, kinds};
        }
        return {Outcome::Kind::rebuilt, mixed, kinds};
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<RecordingTrackKind> RecordingRescue::remixNow(const RecordingSessionID& session) const {
    std::optional<RecordingSessionPaths> paths;
    try {
        paths = m_registry.paths(session);
    } catch (const std::exception&) {
    }
    if (!paths || !paths->url(RecordingTrackKind::mixed) || !paths->url(RecordingTrackKind::microphone))
        throw RemixError(QStringLiteral("у сессии нет путей дорожек"));
    const QString microphone = *paths->url(RecordingTrackKind::microphone);
    const QString mixed = *paths->url(RecordingTrackKind::mixed);
    if (!hasSoundNow(microphone))
        throw RemixError(QStringLiteral("дорожки микрофона нет, она не читается или короче секунды"));
    QStringList sources{microphone};
    std::vector<RecordingTrackKind> kinds{RecordingTrackKind::microphone};
    if (const QString system = *paths->url(RecordingTrackKind::system); hasSoundNow(system)) {
        sources << system;
        kinds.push_back(RecordingTrackKind::system);
    }
    // One rename replaces an existing mix or moves the new one into place.
    mixInPlace(sources, mixed);
    return kinds;
}

bool RecordingRescue::microphoneIsMultichannel(const RecordingSessionID& session) const {
    try {
        const AudioFileReader reader(*m_registry.paths(session).url(RecordingTrackKind::microphone));
        return reader.format().channels > 2;
    } catch (const std::exception&) {
        return false;
    }
}

bool RecordingRescue::isMixedTrack(const QString& url, const RecordingSessionID& session) const {
    namespace fs = std::filesystem;
    try {
        const QString mixed = *m_registry.paths(session).url(RecordingTrackKind::mixed);
        std::error_code error;
        const fs::path left = fs::weakly_canonical(fs::path(url.toStdString()), error);
        if (error) return false;
        const fs::path right = fs::weakly_canonical(fs::path(mixed.toStdString()), error);
        return !error && left == right;
    } catch (const std::exception&) {
        return false;
    }
}

QCoro::Task<RecordingRescue::Outcome> RecordingRescue::rescue(RecordingSessionID session) const {
    auto rescuing = async::offThread(
        [registry = m_registry, session] { return RecordingRescue(registry).rescueNow(session); });
    co_return co_await rescuing;
}

QCoro::Task<std::vector<RecordingTrackKind>> RecordingRescue::remix(RecordingSessionID session) const {
    auto remixing = async::offThread(
        [registry = m_registry, session] { return RecordingRescue(registry).remixNow(session); });
    co_return co_await remixing;
}

QCoro::Task<bool> RecordingRescue::hasSound(QString url) {
    auto reading = async::offThread([url] { return hasSoundNow(url); });
    co_return co_await reading;
}

QCoro::Task<> RecordingRescue::mix(QStringList sources, QString output) {
    auto mixing = async::offThread([sources, output] { mixNow(sources, output); });
    co_await mixing;
}

} // namespace sorvel::recorder
