/*
 * Places microphone buffers on the recording's timeline, turning differences between their stamps
 * and the origin or pause length into silence or cut frames. start opens the file and resets the
 * track's state; write then times a buffer, drops it while paused, trims it at the end instant,
 * settles any pending start or pause correction and appends the rest. resume only records a gap,
 * which the next written buffer settles. The first write failure is kept, later buffers are
 * ignored, and finish closes the file and throws that failure. One mutex guards this state, and
 * the private helpers that touch it expect it to be held.
 */
#include "MicrophoneAudioFileWriter.h"

#include "CafFile.h"
#include "CaptureErrorText.h"
#include "CaptureFailureReporter.h"
#include "CaptureJournal.h"
#include "DiskSpaceWatch.h"
#include "HostClock.h"
#include "RecorderError.h"

#include <QFileInfo>
#include <cmath>

namespace sorvel::recorder {
namespace {

// Most silence, in seconds, written for one start or pause. A longer lead, say 31 s, is journalled
// as unaligned and adds nothing.
constexpr double kLongestGap = 30.0;
// A difference the journal's milliseconds cannot show: the tracks line up.
constexpr double kAligned = 0.001;
// A stream that ran on through a pause: the frames it brought meanwhile and its stamps tell the
// same length within this. Its frames are then what the pause is bridged by, as stamps drift
// against them (PulseAudio's latency of a pipe source, by up to 3 ms a second).
constexpr double kRanOn = 0.1;
const QString kUnaligned = QStringLiteral(" - дорожки не выровнены");

QString ms(double seconds) {
    return QString::number(milliseconds(seconds));
}

} // namespace

MicrophoneAudioFileWriter::MicrophoneAudioFileWriter(CaptureFailureReporter* failures,
                                                     CaptureJournal* journal)
    : MicrophoneAudioFileWriter(failures, journal, Clock{}) {}

MicrophoneAudioFileWriter::MicrophoneAudioFileWriter(CaptureFailureReporter* failures,
                                                     CaptureJournal* journal, Clock clock)
    : m_failures(failures)
    , m_journal(journal)
    , m_clock(std::move(clock)) {
    // Clock{} leaves host empty, and calling an empty std::function throws, so the monotonic clock
    // fills in.
    if (!m_clock.host) m_clock.host = &HostClock::now;
}

// Defined here because destroying the unique_ptr needs the complete CafFile, which the header only
// declares.
MicrophoneAudioFileWriter::~MicrophoneAudioFileWriter() = default;

void MicrophoneAudioFileWriter::journal(bool failure, const QString& text) const {
    if (m_journal)
        m_journal->deliver(CaptureEvent::Side::microphone,
                           failure ? CaptureEvent::Level::failure : CaptureEvent::Level::info, text);
}

void MicrophoneAudioFileWriter::start(const QString& outputURL, AudioFormat format,
                                      std::optional<double> origin) {
    const std::lock_guard lock(m_lock);
    // The previous file goes first, so if opening fails m_file stays null and write ignores
    // whatever still arrives.
    m_file.reset();
    try {
        m_file = std::make_unique<CafFile>(outputURL, AudioFormat::standard(format.sampleRate, 1));
    } catch (const std::exception& error) {
        journal(true, QStringLiteral("файл дорожки не открылся: ") + CaptureErrorText::describe(error));
        throw RecorderError(RecorderError::Case::writerFailed);
    }
    m_folder = QFileInfo(outputURL).absolutePath();
    m_firstError.reset();
    m_paused = false;
    m_lastEnd.reset();
    m_pendingGap.reset();
    m_pausedFrames = 0;
    m_pendingCut = 0;
    m_streamAt.reset();
    m_endAt.reset();
    m_startOrigin = origin;
    m_startedHost = m_clock.host();
    // Silence counts from the start, so a stream that never delivers a buffer is noticed as well.
    m_lastWrite = m_startedHost;
    m_stats = TrackStats{};
    m_stats.startedAt = m_clock.wall();
    m_stats.sampleRate = format.sampleRate;
}

void MicrophoneAudioFileWriter::write(const PcmBuffer& input, std::optional<double> hostTime) {
    const std::lock_guard lock(m_lock);
    if (m_firstError || !m_file) return;
    // A stream that runs on is timed by its own frames from the stamp it was placed by, paused
    // stretches included: its stamps drift against them.
    std::optional<double> start = hostTime;
    // With the next frame expected at 10.00, a stamp of 10.03 is replaced by 10.00, while 10.25 is
    // beyond kRanOn and becomes the new position. An unstamped buffer breaks the chain, so the
    // next stamp is taken as it is.
    if (start && m_streamAt && std::abs(*start - *m_streamAt) <= kRanOn) start = m_streamAt;
    m_streamAt.reset();
    if (start) m_streamAt = *start + double(input.frameLength()) / input.format().sampleRate;
    // The stream position has already advanced above, so it stays continuous through the pause.
    // m_lastEnd keeps its value from before the pause, which fillPauseGap measures from.
    if (m_paused) {
        m_stats.dropped += 1;
        m_pausedFrames += input.frameLength();
        return;
    }
    const PcmBuffer* buffer = &input;
    std::shared_ptr<PcmBuffer> holder;
    if (m_endAt && start) {
        if (*start >= *m_endAt) return;
        // At 48 kHz a buffer starting 10 ms before the end keeps its first 480 frames.
        const auto keep = int64_t(std::llround((*m_endAt - *start) * input.format().sampleRate));
        if (keep < input.frameLength()) {
            holder = input.slice(0, keep);
            buffer = holder.get();
        }
    }
    try {
        // The exchanges make this happen once per track. A pause that came before the first
        // written buffer is settled here too, through gap, and not by fillPauseGap.
        if (m_startOrigin) {
            const double origin = *std::exchange(m_startOrigin, std::nullopt);
            const double gap = std::exchange(m_pendingGap, std::nullopt).value_or(0);
            // A separate holder, because buffer may point into holder: if alignStart overwrote
            // that one, the buffer it still reads or returns would be freed.
            std::shared_ptr<PcmBuffer> aligned;
            buffer = alignStart(*buffer, start, origin, gap, aligned);
            if (aligned) holder = aligned;
        } else if (m_pendingGap) {
            fillPauseGap(*std::exchange(m_pendingGap, std::nullopt), start, m_pausedFrames);
        }
        // Cleared only once a buffer gets past the pause, after fillPauseGap has used the count.
        m_pausedFrames = 0;
        if (m_pendingCut > 0) buffer = cutPauseHead(*buffer, holder);
        if (buffer) m_file->write(*buffer);
    } catch (const std::exception& error) {
        // m_firstError makes later calls return at the top, so one failure is journalled and
        // reported once per track.
        const RecorderError::Case failure = DiskSpaceWatch::writeFailure(m_folder);
        m_firstError = int(failure);
        journal(true, QStringLiteral("запись в файл сорвалась: ") + CaptureErrorText::describe(error) +
                          DiskSpaceWatch::note(failure));
        if (m_failures) m_failures->report(failure);
        return;
    }
    const double now = m_clock.host();
    m_lastWrite = now;
    if (m_stats.buffers == 0 && m_stats.startedAt)
        journal(false, QStringLiteral("первый буфер через ") +
                           QString::number(int64_t(std::trunc((now - m_startedHost) * 1000.0))) +
                           QStringLiteral(" мс"));
    // A buffer cut away entirely still counts here with zero frames, since it shows that the
    // stream is alive.
    m_stats.buffers += 1;
    m_stats.frames += buffer ? buffer->frameLength() : 0;
    // The end follows the input's stamp, so a head cut at the start does not shift it.
    if (start)
        m_lastEnd = *start + double(input.frameLength()) / input.format().sampleRate;
    else
        m_lastEnd.reset();
    // A trimmed buffer's own end lies past the limit; the file's audio stops at m_endAt.
    if (m_lastEnd && m_endAt && *m_lastEnd > *m_endAt) m_lastEnd = *m_endAt;
}

const PcmBuffer* MicrophoneAudioFileWriter::alignStart(const PcmBuffer& buffer, std::optional<double> start,
                                                       double origin, double gap,
                                                       std::shared_ptr<PcmBuffer>& holder) {
    if (!start) {
        journal(true, QStringLiteral("старт: у первого буфера нет метки времени") + kUnaligned);
        return &buffer;
    }
    const double late = *start - origin;
    const double lead = late - gap;
    // Written as a negation so that a NaN lead also lands here and never reaches the frame
    // arithmetic.
    if (!(lead <= kLongestGap)) {
        journal(true,
                QStringLiteral("старт: первый буфер через ") + ms(lead) +
                    QStringLiteral(" мс после начала записи - тишину не досыпаю, дорожки не выровнены"));
        return &buffer;
    }
    // With origin 100, a pause gap of 5 and a first stamp of 106, lead is 1, so one second of
    // silence goes in ahead of the buffer.
    if (lead >= 0) {
        if (const std::optional<int64_t> frames = writeSilence(lead))
            journal(false, QStringLiteral("старт: до первого буфера досыпано тишины ") +
                               ms(double(*frames) / m_file->format().sampleRate) + QStringLiteral(" мс"));
        else
            journal(true, QStringLiteral("старт: буфер тишины не создался") + kUnaligned);
        return &buffer;
    }
    if (gap != 0) {
        if (lead > -kAligned) return &buffer;
        journal(true, QStringLiteral("старт: микрофон до первого буфера пропустил меньше звука встречи (") +
                          ms(late) + QStringLiteral(" против ") + ms(gap) + QStringLiteral(" мс)") +
                          kUnaligned);
        return &buffer;
    }
    const double rate = buffer.format().sampleRate;
    // A stamp 20 ms before the origin at 48 kHz drops 960 frames.
    const auto drop = int64_t(std::llround(-lead * rate));
    if (drop < buffer.frameLength()) {
        holder = tail(buffer, drop);
        if (!holder) {
            journal(true,
                    QStringLiteral("старт: буфер без кадров до начала записи не создался") + kUnaligned);
            return &buffer;
        }
        journal(false, QStringLiteral("старт: срезано ") + ms(double(drop) / rate) +
                           QStringLiteral(" мс звука до начала записи"));
        return holder.get();
    }
    journal(true, QStringLiteral("старт: первый буфер снят раньше начала записи на ") + ms(-lead) +
                      QStringLiteral(" мс") + kUnaligned);
    return &buffer;
}

void MicrophoneAudioFileWriter::fillPauseGap(double gap, std::optional<double> start, int64_t pausedFrames) {
    if (!start) {
        journal(true, QStringLiteral("после паузы у буфера нет метки времени") + kUnaligned);
        return;
    }
    if (!m_lastEnd) {
        journal(true,
                QStringLiteral("после паузы не с чем сравнить: до паузы не легло ни одного буфера с меткой") +
                    kUnaligned);
        return;
    }
    const double rate = m_file->format().sampleRate;
    // Two measures of what the microphone missed: by stamps, and by the frames dropped while
    // paused. With 10.03 s stamped and 10.00 s brought the stream ran on and 10.00 counts; a gap
    // of 9.5 s then adds 0.5 s of silence.
    const double stamped = *start - *m_lastEnd;
    const double brought = double(pausedFrames) / rate;
    const bool ranOn = std::abs(stamped - brought) <= kRanOn;
    const double missed = ranOn ? brought : stamped;
    const double extra = missed - gap;
    // Only a stream that ran on is cut. With 10.00 s missed against a gap of 10.4 s, 19200 frames
    // at 48 kHz are owed, and cutPauseHead takes them from the coming buffers.
    if (ranOn && extra <= -kAligned) {
        m_pendingCut = std::llround(-extra * rate);
        journal(false, QStringLiteral("после паузы срезано ") + ms(-extra) +
                           QStringLiteral(" мс: микрофон пропустил ") + ms(missed) +
                           QStringLiteral(" мс, звук встречи - ") + ms(gap) + QStringLiteral(" мс"));
        return;
    }
    if (extra > 0 && extra <= kLongestGap) {
        const std::optional<int64_t> frames = writeSilence(extra);
        if (!frames)
            journal(true, QStringLiteral("после паузы буфер тишины не создался") + kUnaligned);
        else if (*frames > 0)
            journal(false, QStringLiteral("после паузы досыпано тишины ") + ms(extra) +
                               QStringLiteral(" мс: микрофон пропустил ") + ms(missed) +
                               QStringLiteral(" мс, звук встречи - ") + ms(gap) + QStringLiteral(" мс"));
    } else if (extra > kLongestGap) {
        journal(true, QStringLiteral("после паузы разрыв ") + ms(extra) +
                          QStringLiteral(" мс - тишину не досыпаю, дорожки не выровнены"));
    } else if (extra <= -kAligned) {
        journal(true, QStringLiteral("после паузы микрофон пропустил меньше звука встречи (") + ms(missed) +
                          QStringLiteral(" против ") + ms(gap) + QStringLiteral(" мс)") + kUnaligned);
    }
}

const PcmBuffer* MicrophoneAudioFileWriter::cutPauseHead(const PcmBuffer& buffer,
                                                         std::shared_ptr<PcmBuffer>& holder) {
    // The cut may span buffers: 1000 owed frames use up two buffers of 480 and the first 40 frames
    // of a third.
    const int64_t cut = std::min(m_pendingCut, buffer.frameLength());
    m_pendingCut -= cut;
    if (cut == buffer.frameLength()) return nullptr;
    auto rest = tail(buffer, cut);
    if (!rest) {
        journal(true, QStringLiteral("после паузы буфер без срезанных кадров не создался") + kUnaligned);
        return &buffer;
    }
    // buffer may be the very object holder owns, so it must not be read after this assignment.
    holder = std::move(rest);
    return holder.get();
}

std::optional<int64_t> MicrophoneAudioFileWriter::writeSilence(double seconds) {
    const double rate = m_file->format().sampleRate;
    // Rounded to whole frames; a stretch shorter than half a frame gives zero and writes nothing.
    // The padded time is computed from the frames, not from the requested seconds.
    const auto frames = int64_t(uint32_t(std::llround(seconds * rate)));
    if (frames == 0) return 0;
    m_file->writeSilence(frames);
    m_stats.frames += frames;
    m_stats.padded += double(frames) / rate;
    return frames;
}

std::shared_ptr<PcmBuffer> MicrophoneAudioFileWriter::tail(const PcmBuffer& buffer, int64_t dropping) {
    return buffer.slice(dropping, buffer.frameLength());
}

void MicrophoneAudioFileWriter::resume(double referenceGap) {
    const std::lock_guard lock(m_lock);
    m_paused = false;
    // Paused buffers do not move m_lastWrite, so without this the whole pause would count as
    // silence.
    m_lastWrite = m_clock.host();
    // Gaps add up when another pause comes before any buffer is written: 2 s and then 3 s leave 5
    // s to settle.
    m_pendingGap = m_pendingGap.value_or(0) + referenceGap;
}

std::optional<double> MicrophoneAudioFileWriter::silence() const {
    const std::lock_guard lock(m_lock);
    if (!m_lastWrite) return std::nullopt;
    return m_clock.host() - *m_lastWrite;
}

void MicrophoneAudioFileWriter::finish() {
    std::optional<int> error;
    {
        const std::lock_guard lock(m_lock);
        m_file.reset();
        // Taking the error out means a second finish does not throw it again. The throw itself
        // waits until the lock is released.
        error = std::exchange(m_firstError, std::nullopt);
    }
    if (error) throw RecorderError(RecorderError::Case(*error));
}

void MicrophoneAudioFileWriter::setPaused(bool paused) {
    const std::lock_guard lock(m_lock);
    m_paused = paused;
}

bool MicrophoneAudioFileWriter::isPaused() const {
    const std::lock_guard lock(m_lock);
    return m_paused;
}

void MicrophoneAudioFileWriter::touch() {
    const std::lock_guard lock(m_lock);
    m_lastWrite = m_clock.host();
}

void MicrophoneAudioFileWriter::endAt(double hostTime) {
    const std::lock_guard lock(m_lock);
    m_endAt = hostTime;
}

std::optional<double> MicrophoneAudioFileWriter::lastEnd() const {
    const std::lock_guard lock(m_lock);
    return m_lastEnd;
}

int MicrophoneAudioFileWriter::buffers() const {
    const std::lock_guard lock(m_lock);
    return m_stats.buffers;
}

TrackStats MicrophoneAudioFileWriter::snapshot() const {
    const std::lock_guard lock(m_lock);
    TrackStats stats = m_stats;
    stats.paused = m_paused;
    // The host clock has no calendar date, so the last write is found by going back from the
    // present wall time: 1.5 s of silence gives 1500 ms ago.
    if (m_lastWrite)
        stats.lastAt = m_clock.wall().addMSecs(-qint64((m_clock.host() - *m_lastWrite) * 1000.0));
    return stats;
}

} // namespace sorvel::recorder
