/*
 * Averages multichannel audio into one channel, buffer by buffer in prepare() or a whole file at a
 * time in monoCopy(), which feeds prepare() block by block. composable() walks a list of files,
 * passes those of up to two channels through and swaps wider ones for temporary mono copies. A
 * copy is guarded by an flock taken before it is written, and sweep() deletes a copy only after
 * taking that lock itself. The returned Composable therefore has to live as long as its copies are
 * read.
 */
#include "MicrophoneDownmix.h"

#include "AudioFileReader.h"
#include "CafFile.h"
#include "Platform/Process/UniqueFd.h"
#include "RecorderError.h"
#include "SorvelStorage/SaveSteps.h"
#include "SorvelStorage/SorvelError.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <vector>

namespace sorvel::recorder::MicrophoneDownmix {
namespace {

// One second at 48 kHz; monoCopy() reads in such steps, so memory use does not grow with the file.
constexpr int64_t kBlockFrames = 48000;

using Locks = std::vector<platform::UniqueFd>;

// flock belongs to the open file, not to its name, so whoever gets the lock must still check that
// the path was not unlinked or replaced meanwhile. lstat keeps a symlink at the path from passing
// for its target.
bool sameFile(int fd, const QString& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// A new copy's path in the temporary folder, the file made and locked before anything is written
// to it; a sweep that took it between the two makes another.
QString lockedCopy(Locks& locks) {
    while (true) {
        const QString path = QDir(QDir::tempPath())
                                 .filePath(QStringLiteral("sorvel-mono-") +
                                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                           QStringLiteral(".caf"));
        // O_EXCL refuses a name that already exists, and O_CLOEXEC keeps a launched program from
        // inheriting the descriptor and, with it, the lock.
        platform::UniqueFd fd(
            ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.isOpen()) throw ForeignError::fromErrno(errno);
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            // errno is read before the remove, which may overwrite it.
            const ForeignError error = ForeignError::fromErrno(errno);
            QFile::remove(path);
            throw error;
        }
        // A sweep unlinked the file before this lock was granted. The descriptor now points to a
        // nameless file, so it is closed with this iteration and a new UUID is tried.
        if (!sameFile(fd.get(), path)) continue;
        locks.push_back(std::move(fd));
        return path;
    }
}

} // namespace

QString Plan::line() const {
    QString text = inputChannels < 2 ? QStringLiteral("вход 1 кан.")
                                     : QStringLiteral("вход ") + QString::number(inputChannels) +
                                           QStringLiteral(" кан. - свожу в один канал средним");
    // The factor is an amplitude: gain 10 gives 20 * log10(10) = 20 dB.
    if (gain != 1) {
        text += QStringLiteral(", усиление +") +
                QString::number(std::lround(20.0 * std::log10(double(gain)))) +
                QStringLiteral(" дБ: встроенный микрофон в режиме голосовой обработки");
    }
    return text;
}

std::shared_ptr<PcmBuffer> prepare(const std::shared_ptr<PcmBuffer>& buffer, const Plan& plan) {
    // The result is the caller's own buffer here, not a copy, so changing it changes the input.
    if (plan.isPassThrough()) return buffer;
    const uint32_t channels = buffer->format().channels;
    if (channels == 0) return nullptr;
    // The loops below read one plane per channel, which interleaved data does not have; with a
    // single channel both layouts are the same.
    if (channels != 1 && buffer->format().interleaved) return nullptr;
    const int64_t frames = buffer->frameLength();
    auto mono =
        PcmBuffer::make(AudioFormat::standard(buffer->format().sampleRate, 1), std::max<int64_t>(frames, 1));
    mono->setFrameLength(frames);
    if (frames == 0) return mono;
    float* out = mono->plane(0);
    std::copy_n(buffer->plane(0), frames, out);
    for (uint32_t c = 1; c < channels; ++c) {
        const float* in = buffer->plane(c);
        for (int64_t f = 0; f < frames; ++f)
            out[f] += in[f];
    }
    // Average and gain in one factor: 4 channels at gain 10 give 2.5, so four samples of 0.1 sum
    // to 0.4 and come out as 1.0.
    const float scale = plan.gain / float(channels);
    for (int64_t f = 0; f < frames; ++f)
        out[f] *= scale;
    // An average stays within the range of its inputs; only amplification can push it past full
    // scale.
    if (plan.gain > 1) {
        for (int64_t f = 0; f < frames; ++f)
            out[f] = std::clamp(out[f], -1.0f, 1.0f);
    }
    return mono;
}

void monoCopy(const QString& source, const QString& destination, float gain) {
    AudioFileReader reader(source);
    const AudioFormat format = reader.format();
    if (format.channels == 0 || format.sampleRate <= 0)
        throw RecorderError(RecorderError::Case::writerFailed);
    CafFile copy(destination, AudioFormat::standard(format.sampleRate, 1));
    const Plan plan{format.channels, gain};
    while (true) {
        const std::shared_ptr<PcmBuffer> block = reader.read(kBlockFrames);
        // An empty block marks the end of the source.
        if (block->frameLength() == 0) break;
        const std::shared_ptr<PcmBuffer> mono = prepare(block, plan);
        if (!mono) throw RecorderError(RecorderError::Case::writerFailed);
        copy.write(*mono);
    }
}

int sweep() {
    // The glob below only narrows the listing; this demands the exact upper-case UUID form that
    // lockedCopy() writes, so similarly named files stay.
    static const QRegularExpression copy(
        QStringLiteral("^sorvel-mono-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.caf$"));
    const QDir folder(QDir::tempPath());
    int removed = 0;
    for (const QString& name : folder.entryList({QStringLiteral("sorvel-mono-*.caf")}, QDir::Files)) {
        if (!copy.match(name).hasMatch()) continue;
        const QString path = folder.filePath(name);
        const platform::UniqueFd fd(
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.isOpen()) continue;
        struct stat opened {};
        // Only our own; a copy whose lock is held is in use.
        if (::fstat(fd.get(), &opened) != 0 || opened.st_uid != ::getuid()) continue;
        // Does not wait: a lock held elsewhere means the copy is in use.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        // Unlinked while the lock is held, so a lockedCopy() waiting on the same file wakes to
        // find its name gone and starts over.
        if (sameFile(fd.get(), path) && ::unlink(QFile::encodeName(path).constData()) == 0) ++removed;
    }
    return removed;
}

Composable composable(const QStringList& urls) {
    Composable result;
    bool swept = false;
    auto locks = std::make_shared<Locks>();
    result.held = locks;
    for (const QString& url : urls) {
        uint32_t channels = 0;
        try {
            channels = AudioFileReader(url).format().channels;
        } catch (const std::exception&) {
            // Unreadable files pass unchanged; their user meets the failure.
        }
        // An unreadable file still has 0 here and takes this branch too.
        if (channels <= 2) {
            result.urls << url;
            continue;
        }
        if (!std::exchange(swept, true)) sweep();
        try {
            const QString copy = lockedCopy(*locks);
            // Listed before it is filled, so the catch below also removes a half-written copy.
            result.temporary << copy;
            monoCopy(url, copy, 10);
            result.urls << copy;
        } catch (...) {
            for (const QString& made : result.temporary)
                QFile::remove(made);
            throw;
        }
        SaveSteps::reached("downmix: mono copy written");
    }
    return result;
}

} // namespace sorvel::recorder::MicrophoneDownmix
