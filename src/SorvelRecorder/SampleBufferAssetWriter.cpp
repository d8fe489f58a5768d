/*
 * Writes timestamped audio buffers into one AAC track file, aligned to the recording's origin and
 * without the paused time. append() cuts each buffer at the pauses, places the pieces on a time
 * line and queues them; a thread begun by start() encodes them. m_lock guards the time line,
 * pauses and statistics, m_queueLock the queue, status and encoder; where both are held, m_lock is
 * taken first. start() comes before append(), and finish() drains the queue, closes the file and
 * throws the first failure.
 */
#include "SampleBufferAssetWriter.h"

#include "AacFileEncoder.h"
#include "CaptureErrorText.h"
#include "CaptureFailureReporter.h"
#include "CaptureJournal.h"
#include "DiskSpaceWatch.h"
#include "HostClock.h"
#include "RecorderError.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <pthread.h>

namespace sorvel::recorder {
namespace {

// Longest gap in seconds that is filled with silence, before the first buffer or between two.
constexpr double kLongestLead = 30.0;
// Frames of drift between presentation times and written audio that are let pass (1 ms).
constexpr int64_t kTolerance = 48;
const QString kUnaligned = QStringLiteral(" - дорожки не выровнены");

QString ms(double seconds) {
    return QString::number(milliseconds(seconds));
}

} // namespace

SampleBufferAssetWriter::SampleBufferAssetWriter(Clock clock, CaptureFailureReporter* failures,
                                                 CaptureJournal* journal)
    : m_clock(std::move(clock))
    , m_failures(failures)
    , m_journal(journal) {
    if (!m_clock.host) m_clock.host = &HostClock::now;
}

// Destroying a joinable std::thread ends the process, so the thread is joined first. It still
// encodes what is queued, but only finish() calls encoder->finish().
SampleBufferAssetWriter::~SampleBufferAssetWriter() {
    stopEncoder();
}

void SampleBufferAssetWriter::journal(bool failure, const QString& text) const {
    if (m_journal)
        m_journal->deliver(CaptureEvent::Side::systemAudio,
                           failure ? CaptureEvent::Level::failure : CaptureEvent::Level::info, text);
}

void SampleBufferAssetWriter::start(const QString& outputURL, std::optional<double> origin) {
    const std::lock_guard lock(m_lock);
    // Joins the thread of an earlier recording, as assigning to a joinable m_thread below would
    // end the process. Holding m_lock meanwhile cannot deadlock: runEncoder() takes only
    // m_queueLock.
    stopEncoder();
    // A file left from an earlier attempt would otherwise be appended to by nothing: start afresh.
    QFile::remove(outputURL);
    std::unique_ptr<AacFileEncoder> encoder;
    try {
        encoder = std::make_unique<AacFileEncoder>(outputURL, true);
    } catch (const std::exception& error) {
        journal(true, QStringLiteral("файл дорожки не открылся: ") + CaptureErrorText::describe(error));
        if (const auto* recorder = dynamic_cast<const RecorderError*>(&error)) throw *recorder;
        throw RecorderError(RecorderError::Case::writerFailed);
    }
    {
        const std::lock_guard queueLock(m_queueLock);
        m_encoder = std::move(encoder);
        m_queue.clear();
        m_status = Status::writing;
        m_closing = false;
        m_encoderError = nullptr;
    }
    // m_closing must be false by now, or runEncoder() would find the queue empty and return at
    // once.
    m_thread = std::thread([this] { runEncoder(); });
    m_open = true;
    m_folder = QFileInfo(outputURL).absolutePath();
    m_didStartSession = false;
    m_isPaused = false;
    m_firstError.reset();
    m_pauseStartedAt.reset();
    m_pauses.clear();
    m_writtenEnd.reset();
    m_droppedOnce = false;
    m_stats = TrackStats{};
    m_stats.startedAt = m_clock.now();
    m_origin = origin;
}

// Reads m_queue without locking; appendPiece() holds m_queueLock around the call.
bool SampleBufferAssetWriter::readyForMoreMediaData() const {
    return m_queue.size() < queueCapacity;
}

// Called with m_lock held. False: the encoder has failed (the input refuses the buffer).
bool SampleBufferAssetWriter::enqueue(Job job) {
    {
        const std::lock_guard queueLock(m_queueLock);
        if (m_status != Status::writing) return false;
        m_queue.push_back(std::move(job));
    }
    m_queueChanged.notify_all();
    return true;
}

// The stretches of a buffer that lie outside every pause, each with the paused time before it.
// The stream reaches the writer some time after its sound was made, so a pause cuts by the
// buffers' stamps, not by when they arrive.
std::vector<SampleBufferAssetWriter::Piece>
SampleBufferAssetWriter::unpaused(const SampleBuffer& buffer) const {
    // At 48000 Hz, 4800 frames stamped 10.0 with a pause from 10.02 to 10.05 give frames 0 to 960
    // with 0 s paused, and 2400 to 4800 with 0.03 s.
    const double rate = buffer.audio->format().sampleRate;
    const int64_t frames = buffer.audio->frameLength();
    if (rate <= 0 || frames == 0) return {};
    auto frameAt = [&](double time) {
        // Clamped to the buffer: a pause wholly before it cuts nothing but still adds to `paused`,
        // and one wholly after it falls on its end.
        return std::clamp<int64_t>(std::llround((time - buffer.presentationTime) * rate), 0, frames);
    };
    std::vector<Piece> pieces;
    int64_t from = 0;
    double paused = 0;
    auto cut = [&](double pauseFrom, std::optional<double> pauseTo) {
        const int64_t until = frameAt(pauseFrom);
        if (until > from) pieces.push_back({from, until, paused});
        // An open pause has no end yet, so the rest of the buffer is left out.
        from = std::max(from, pauseTo ? frameAt(*pauseTo) : frames);
        if (pauseTo) paused += *pauseTo - pauseFrom;
    };
    for (const auto& [pauseFrom, pauseTo] : m_pauses)
        cut(pauseFrom, pauseTo);
    if (m_isPaused && m_pauseStartedAt) cut(*m_pauseStartedAt, std::nullopt);
    if (from < frames) pieces.push_back({from, frames, paused});
    return pieces;
}

void SampleBufferAssetWriter::append(const SampleBuffer& buffer, const HostTime& hostTime) {
    const std::lock_guard lock(m_lock);
    // Once a write has failed, buffers are ignored until finish() has taken the error.
    if (m_firstError || !m_open) return;
    for (const Piece& piece : unpaused(buffer)) {
        if (piece.from == 0 && piece.until == buffer.audio->frameLength()) {
            appendPiece(buffer, piece.paused, hostTime);
            continue;
        }
        // A slice starts later than its buffer, so its stamp and its host time move by the same
        // shift: 0.05 s for frame 2400 at 48000 Hz.
        const double rate = buffer.audio->format().sampleRate;
        const double shift = double(piece.from) / rate;
        appendPiece(
            {buffer.audio->slice(piece.from, piece.until), buffer.presentationTime + shift, buffer.linearPCM},
            piece.paused, [&hostTime, shift]() -> std::optional<double> {
                const std::optional<double> at = hostTime ? hostTime() : std::nullopt;
                return at ? std::optional(*at + shift) : std::nullopt;
            });
        if (m_firstError) return;
    }
}

// Called with m_lock held.
void SampleBufferAssetWriter::appendPiece(const SampleBuffer& buffer, double paused,
                                          const HostTime& hostTime) {
    auto status = [this] {
        const std::lock_guard queueLock(m_queueLock);
        return QString::number(int(m_status));
    };
    if (!m_didStartSession) {
        // Set before the silence is tried, so the lead is worked out once, even if this piece is
        // then dropped.
        m_didStartSession = true;
        if (m_origin) {
            if (const auto silence =
                    startSilence(buffer, *m_origin, paused, hostTime ? hostTime() : std::nullopt)) {
                if (!enqueue({nullptr, silence->first})) {
                    writeFailed(
                        QStringLiteral("старт: тишина до первого буфера не записалась (состояние writer ") +
                        status() + QStringLiteral(")") + kUnaligned);
                    return;
                }
                const double seconds = double(silence->first) / buffer.audio->format().sampleRate;
                m_stats.seconds += seconds;
                m_stats.padded += seconds;
                journal(false, QStringLiteral("старт: до первого буфера досыпано тишины ") + ms(seconds) +
                                   QStringLiteral(" мс · метка буфера отстаёт от часов машины на ") +
                                   ms(silence->second) + QStringLiteral(" мс"));
            }
        }
    }
    // m_lock keeps other appends out and the encoder thread only removes jobs, so room seen here
    // is still there at enqueue() below.
    bool ready = false;
    {
        const std::lock_guard queueLock(m_queueLock);
        ready = readyForMoreMediaData();
    }
    if (!ready) {
        // A full queue drops the buffer instead of blocking the caller. m_writtenEnd does not
        // move, so the next accepted buffer shows the hole; placed() must therefore run only after
        // this check.
        m_stats.dropped += 1;
        if (!std::exchange(m_droppedOnce, true))
            journal(false, QStringLiteral("файл не успевает: буфер отброшен"));
        return;
    }
    Job job = placed(buffer, paused);
    // An empty job means that audio already written covers the whole buffer.
    if (!job.audio && job.silence == 0) return;
    if (!enqueue(std::move(job))) {
        writeFailed(QStringLiteral("запись в файл сорвалась (состояние writer ") + status() +
                    QStringLiteral(")"));
        return;
    }
    m_stats.buffers += 1;
    m_stats.seconds += buffer.audio->duration();
    m_stats.lastAt = m_clock.now();
}

// Like a media time line: the buffer lands at its presentation time less the paused time. A hole
// before it becomes silence, an overlap is cut from its head, so dropped buffers around a pause
// never shift what follows.
SampleBufferAssetWriter::Job SampleBufferAssetWriter::placed(const SampleBuffer& buffer, double paused) {
    const double rate = buffer.audio->format().sampleRate;
    const double at = buffer.presentationTime - paused;
    const int64_t frames = buffer.audio->frameLength();
    // The first buffer sets the time line and goes in whole; any lead before it was
    // startSilence()'s work.
    if (!m_writtenEnd || rate <= 0) {
        m_writtenEnd = at + double(frames) / (rate > 0 ? rate : 1);
        return {buffer.audio, 0};
    }
    // At 48000 Hz a buffer 10 ms late gives 480 and gets that many frames of silence. One of 1024
    // frames that comes 10 ms early gives -480 and keeps its last 544.
    const auto offset = int64_t(std::llround((at - *m_writtenEnd) * rate));
    if (offset > kTolerance && double(offset) / rate <= kLongestLead) {
        m_writtenEnd = at + double(frames) / rate;
        m_stats.seconds += double(offset) / rate;
        return {buffer.audio, offset};
    }
    if (offset < -kTolerance) {
        const int64_t cut = -offset;
        if (cut >= frames) return {};
        *m_writtenEnd += double(frames - cut) / rate;
        return {buffer.audio->slice(cut, frames), 0};
    }
    *m_writtenEnd += double(frames) / rate;
    // Within the tolerance the end advances by the frames written, not to the stamp, so small
    // drift adds up until it passes kTolerance and is corrected above.
    return {buffer.audio, 0};
}

std::optional<std::pair<int64_t, double>>
SampleBufferAssetWriter::startSilence(const SampleBuffer& buffer, double origin, double paused,
                                      std::optional<double> hostTime) {
    if (!hostTime) {
        journal(true, QStringLiteral("старт: метку первого буфера не перевести в часы машины") + kUnaligned);
        return std::nullopt;
    }
    // With an origin of 100.0, a first buffer at 100.25 and 0.05 s of pause, the lead is 0.2 s:
    // 9600 frames at 48000 Hz.
    const double late = *hostTime - origin;
    const double lead = late - paused;
    if (lead >= 0 && lead <= kLongestLead) {
        if (!buffer.linearPCM) {
            journal(true,
                    QStringLiteral("старт: звук потока не PCM - тишину не досыпаю, дорожки не выровнены"));
            return std::nullopt;
        }
        const auto frames = int64_t(std::llround(lead * buffer.audio->format().sampleRate));
        if (frames == 0) return std::nullopt;
        // The second value, how far the buffer's host time lies behind the clock now, serves only
        // the journal.
        return std::pair{frames, m_clock.host() - *hostTime};
    }
    // Recording goes on unpadded in all three cases; the branches only choose what the journal
    // says.
    if (lead > kLongestLead)
        journal(true,
                QStringLiteral("старт: первый буфер через ") + ms(lead) +
                    QStringLiteral(" мс после начала записи - тишину не досыпаю, дорожки не выровнены"));
    else if (paused > 0)
        journal(
            true,
            QStringLiteral("старт: звук встречи до первого буфера пропустил меньше, чем вырезала пауза (") +
                ms(late) + QStringLiteral(" против ") + ms(paused) + QStringLiteral(" мс)") + kUnaligned);
    else
        journal(true, QStringLiteral("старт: первый буфер раньше начала записи на ") + ms(-lead) +
                          QStringLiteral(" мс") + kUnaligned);
    return std::nullopt;
}

void SampleBufferAssetWriter::runEncoder() {
    // The recording's one encoder thread, named beside the capture and sound-server threads.
    pthread_setname_np(pthread_self(), "sorvel.encoder");
    std::unique_lock queueLock(m_queueLock);
    while (true) {
        // Closing overrides a hold, and the thread returns only when the queue is empty, so
        // stopEncoder() drains it.
        m_queueChanged.wait(queueLock, [this] { return m_closing || (!m_queue.empty() && !m_held); });
        if (m_queue.empty() || (m_held && !m_closing)) {
            if (m_closing) return;
            continue;
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        AacFileEncoder* encoder = m_encoder.get();
        // After a failure jobs are still taken off, but discarded, so the queue empties and the
        // join ends.
        const bool failed = m_status == Status::failed;
        // Caught up: what is encoded reaches the file now. Behind: fragments wait for a tenth of a
        // second each, as fragments of every buffer would make the file grow.
        const bool caughtUp = m_queue.empty();
        // Encoding runs unlocked, so enqueue() need not wait for it. The pointer stays valid
        // because m_encoder is replaced or moved out only after this thread is joined.
        queueLock.unlock();
        std::exception_ptr error;
        if (!failed) {
            try {
                if (job.silence > 0) encoder->writeSilence(job.silence);
                if (job.audio) encoder->write(*job.audio);
                if (caughtUp) encoder->flushFragment();
            } catch (...) {
                // An exception leaving the thread would end the process. Kept here, it sets the
                // failed status, and append() learns of it when enqueue() next returns false.
                error = std::current_exception();
            }
        }
        queueLock.lock();
        if (error) {
            m_status = Status::failed;
            m_encoderError = error;
        }
        m_queueChanged.notify_all();
    }
}

// Called with m_lock held, and once per recording at most, as append() stops while m_firstError is
// set. The case is worked out from the track's folder, kept for finish() and reported at once.
void SampleBufferAssetWriter::writeFailed(const QString& line) {
    const RecorderError::Case failure = DiskSpaceWatch::writeFailure(m_folder);
    m_firstError = int(failure);
    journal(true, line + DiskSpaceWatch::note(failure));
    if (m_failures) m_failures->report(failure);
}

void SampleBufferAssetWriter::stopEncoder() {
    {
        // The lock is released before the join, since the thread needs it to end.
        const std::lock_guard queueLock(m_queueLock);
        m_closing = true;
        m_held = false;
    }
    m_queueChanged.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void SampleBufferAssetWriter::pause() {
    const std::lock_guard lock(m_lock);
    if (m_isPaused) return;
    m_isPaused = true;
    // Only the time is noted; queued audio is left alone and unpaused() does the cutting.
    m_pauseStartedAt = m_clock.host();
}

std::optional<double> SampleBufferAssetWriter::resume() {
    const std::lock_guard lock(m_lock);
    if (!m_isPaused) return std::nullopt;
    m_isPaused = false;
    if (!m_pauseStartedAt) return std::nullopt;
    const double from = *std::exchange(m_pauseStartedAt, std::nullopt);
    // Held at zero should the clock step back. The ended pause stays in m_pauses, because buffers
    // stamped within it may still arrive.
    const double length = std::max(m_clock.host() - from, 0.0);
    m_pauses.emplace_back(from, from + length);
    // The stream's sound of the pause is still arriving and is left out: that is no stall.
    if (m_stats.lastAt) m_stats.lastAt = m_clock.now();
    return length;
}

void SampleBufferAssetWriter::finish() {
    std::optional<int> firstError;
    {
        // With m_open false append() adds nothing more. m_lock is let go before the drain, so
        // snapshot() and isPaused() need not wait for it.
        const std::lock_guard lock(m_lock);
        firstError = std::exchange(m_firstError, std::nullopt);
        m_open = false;
        m_didStartSession = false;
        m_isPaused = false;
        m_pauseStartedAt.reset();
        m_origin.reset();
        m_writtenEnd.reset();
        m_pauses.clear();
    }
    // The queue drains before the encoder closes, so every accepted buffer reaches the file.
    stopEncoder();
    std::unique_ptr<AacFileEncoder> encoder;
    Status status = Status::unknown;
    {
        // The thread has ended, so the status is final. A repeated finish() finds no encoder and
        // returns quietly.
        const std::lock_guard queueLock(m_queueLock);
        encoder = std::move(m_encoder);
        status = m_status;
    }
    if (!encoder) {
        if (firstError) throw RecorderError(RecorderError::Case(*firstError));
        return;
    }
    bool finished = false;
    // Even after a failed append the trailer is written: the audio before it stays playable.
    try {
        encoder->finish();
        finished = status != Status::failed;
    } catch (const std::exception& error) {
        journal(true, QStringLiteral("файл дорожки не закрылся: ") + CaptureErrorText::describe(error));
    }
    encoder.reset();
    {
        const std::lock_guard queueLock(m_queueLock);
        m_status = finished ? Status::completed : Status::failed;
    }
    // The first write failure goes ahead of the general writerFailed, as its case says more.
    if (firstError) throw RecorderError(RecorderError::Case(*firstError));
    if (!finished) throw RecorderError(RecorderError::Case::writerFailed);
}

bool SampleBufferAssetWriter::isPaused() const {
    const std::lock_guard lock(m_lock);
    return m_isPaused;
}

TrackStats SampleBufferAssetWriter::snapshot() const {
    const std::lock_guard lock(m_lock);
    TrackStats stats = m_stats;
    stats.paused = m_isPaused;
    return stats;
}

// While held, jobs pile up to queueCapacity and later buffers are dropped; stopEncoder() lifts the
// hold.
void SampleBufferAssetWriter::holdEncoder(bool held) {
    {
        const std::lock_guard queueLock(m_queueLock);
        m_held = held;
    }
    m_queueChanged.notify_all();
}

void SampleBufferAssetWriter::waitForEncoder() {
    std::unique_lock queueLock(m_queueLock);
    // A hold ends the wait too, since a held queue would not empty.
    m_queueChanged.wait(queueLock,
                        [this] { return m_queue.empty() || m_held || m_status != Status::writing; });
}

} // namespace sorvel::recorder
