/*
 * Splits a recording into speakers and joins them with its transcription into turns. separate()
 * measures the audio, asks how many people were in the call, runs the diarizer and, when the
 * recording's session is known, refines speakers and owner from the microphone and system tracks.
 * attribute() then builds the attributed transcript and map() gives each speaker a voice; turns()
 * runs the whole path in that order. plainTurns() makes turns from the transcription alone, all
 * with the unknown voice.
 */
#include "Diarization.h"

#include "Journal/Trace.h"
#include "ProcessingHooks.h"
#include "Services/RecordingsFolder.h"
#include "Services/BackendDiagnostics.h"
#include "SorvelMeetings/MeetingDiarizationTranscriptBuilder.h"
#include "SorvelMeetings/MeetingDiarizedTranscriptImport.h"
#include "SorvelMeetings/MeetingOwnerSpeakerDetector.h"
#include "SorvelMeetings/MeetingTrackSpeakerSplitter.h"
#include "SorvelMeetings/MeetingTranscriptImportDTO.h"
#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelRecorder/RecordingFileRegistry.h"
#include "SorvelRecorder/RecordingSessionID.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelWhisper/TranscriptionResult.h"
#include "SorvelWhisper/WhisperError.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <cmath>
#include <map>

namespace sorvel::proto {
namespace {

using meetings::MeetingDiarizationSegment;

// Spaces and tabs trimmed at both ends, and line breaks too when asked.
QString trimmedOf(const QString& text, bool lineBreaks) {
    const auto blank = [lineBreaks](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') ||
               (lineBreaks && (c == QLatin1Char('\n') || c == QLatin1Char('\r')));
    };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// The registry is built on each call, so the paths follow the recordings folder as it is set at
// that moment.
recorder::RecordingSessionPaths sessionPaths(const QString& session) {
    return recorder::RecordingFileRegistry(RecordingsFolder::path()).paths(recorder::RecordingSessionID{session});
}

// Some file systems keep no birth time; an invalid date becomes none here, so peopleInCall()
// compares and shifts real times only.
std::optional<QDateTime> bornAt(const QString& file) {
    const QFileInfo info(file);
    if (!info.exists()) return std::nullopt;
    const QDateTime born = info.birthTime();
    return born.isValid() ? std::optional<QDateTime>(born) : std::nullopt;
}

// How many took part in the logged call that covers the recording, when one does.
QCoro::Task<std::optional<int>> peopleInCall(QString audio, std::optional<QString> session,
                                             std::optional<double> seconds) {
    if (!seconds || !(*seconds > 0) || !std::isfinite(*seconds)) co_return std::nullopt;
    std::optional<QDateTime> start;
    if (session) {
        const recorder::RecordingSessionPaths paths = sessionPaths(*session);
        for (const recorder::RecordingTrackKind kind : {recorder::RecordingTrackKind::microphone,
                                                        recorder::RecordingTrackKind::system}) {
            const std::optional<QString> track = paths.url(kind);
            if (!track) continue;
            // The earlier of the two tracks' birth times counts as the recording's start.
            if (const std::optional<QDateTime> born = bornAt(*track); born && (!start || *born < *start))
                start = born;
        }
    }
    if (!start) {
        // With no track to go by, the audio file's birth is taken as the recording's end: born at
        // 12:30:00 with 600 seconds of sound, it started at 12:20:00.
        if (const std::optional<QDateTime> born = bornAt(audio))
            start = born->addMSecs(-qint64(*seconds * 1000));
    }
    if (!start) co_return std::nullopt;
    const auto& ask = ProcessingHooks::shared().peopleForSplitting;
    if (!ask) co_return std::nullopt;
    // Held in a local, the task lives in this coroutine's frame until the await is over.
    auto asking = ask(*start, *seconds);
    co_return co_await asking;
}

// The type of a stored exception can be seen only by throwing it again, so it is rethrown and
// caught here.
bool isCancellation(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const whisper::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// "голоса: не разделены - <description> · <detail>", the home folder written as "~".
void journalFailure(std::exception_ptr error, const Diarization::JournalSink& journal) {
    QString description;
    QString detail;
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& e) {
        // Handlers are tried in order, so this one stands before the general ones. It alone fills
        // the description; other errors get the "без описания" text below.
        description = e.userText();
        detail = QStringLiteral("%1(code: %2) %3").arg(e.typeName()).arg(e.code()).arg(e.traceText());
    } catch (const std::exception& e) {
        detail = QString::fromUtf8(e.what());
    } catch (...) {
        detail = QStringLiteral("unknown");
    }
    if (description.isEmpty()) description = QStringLiteral("без описания");
    const QString home = QDir::homePath();
    // A home of "/" is left alone, or every slash would turn into "~": "/var/log" would read
    // "~var~log".
    if (!home.isEmpty() && home != QLatin1String("/")) detail.replace(home, QStringLiteral("~"));
    journal(QStringLiteral("голоса: не разделены - %1 · %2").arg(description, detail), true);
}

// The track split, else the owner detection; both read the two tracks whole, so they run here,
// off the main thread.
struct Attribution {
    std::vector<MeetingDiarizationSegment> segments;
    std::optional<QString> owner;
    // True only when the splitter relabelled the segments; separate() journals that case.
    bool splitByTracks = false;
};

// Ends in one of three ways: segments relabelled by track with the splitter's owner, the given
// segments with a detected owner, or the given segments with no owner when a track is missing.
Attribution attributeByTracks(std::vector<MeetingDiarizationSegment> segments, const QString& session) {
    const recorder::RecordingSessionPaths paths = sessionPaths(session);
    const std::optional<QString> microphone = paths.url(recorder::RecordingTrackKind::microphone);
    const std::optional<QString> system = paths.url(recorder::RecordingTrackKind::system);
    if (!microphone || !system) return {std::move(segments), std::nullopt, false};
    // The segments are not moved in, because the fallbacks below still need them when the splitter
    // gives nothing.
    if (auto split = meetings::MeetingTrackSpeakerSplitter::relabelled(segments, *microphone, *system))
        return {std::move(split->segments), split->ownerSpeaker, true};
    if (!QFileInfo::exists(*microphone) || !QFileInfo::exists(*system))
        return {std::move(segments), std::nullopt, false};
    std::optional<QString> owner = meetings::MeetingOwnerSpeakerDetector::detect(*microphone, *system, segments);
    return {std::move(segments), std::move(owner), false};
}

} // namespace

// Returns a reference to one shared maker, so assigning to it replaces the client that later
// separate() calls get.
Diarization::MakeDiarizer& Diarization::diarizer() {
    static MakeDiarizer make = [](meetings::MeetingDiarizationTuning tuning, std::chrono::milliseconds timeout) {
        return meetings::MeetingLocalDiarizerClient::live(std::move(tuning), timeout, Backend::diagnostics());
    };
    return make;
}

// 90 seconds plus three times the audio's length: 600 seconds of sound allow 1890. An unknown,
// non-finite or non-positive length leaves the bare 90.
std::chrono::milliseconds Diarization::inferenceTimeout(std::optional<double> audioSeconds) {
    const double extra = audioSeconds && std::isfinite(*audioSeconds) && *audioSeconds > 0 ? 3 * *audioSeconds : 0;
    return std::chrono::milliseconds(qint64((90 + extra) * 1000));
}

// The folder counts as a session when it holds session.json and its name is a non-null UUID. The
// name is returned as written on disk, since it serves to look up the tracks.
std::optional<QString> Diarization::sessionBeside(const QString& audio) {
    const QFileInfo info(audio);
    const QDir folder = info.dir();
    if (!folder.exists(QStringLiteral("session.json"))) return std::nullopt;
    const QString name = folder.dirName();
    if (QUuid::fromString(name).isNull()) return std::nullopt;
    return name;
}

// Rounds before splitting into minutes, so 59.6 gives "01:00" and not "00:60". Minutes run past an
// hour, 3725 giving "62:05"; negative and non-finite times give "00:00".
QString Diarization::timeLabel(double seconds) {
    const long long whole = std::isfinite(seconds) ? std::llround(seconds) : 0;
    const long long clamped = std::max<long long>(whole, 0);
    return QString::asprintf("%02lld:%02lld", clamped / 60, clamped % 60);
}

QList<Turn> Diarization::plainTurns(const whisper::TranscriptionResult& transcription) {
    QList<Turn> turns;
    for (const whisper::TranscriptionSegment& segment : transcription.segments) {
        // Line breaks count as blank for this test but stay in the stored text, where only spaces
        // and tabs are trimmed: " \nда " is kept as "\nда".
        if (trimmedOf(segment.text, true).isEmpty()) continue;
        const Voice& voice = Voice::unknown();
        turns.append({QUuid::createUuid(), voice, voice.name, std::nullopt, trimmedOf(segment.text, false),
                      timeLabel(segment.startTime)});
    }
    // When no segment has text, the whole text becomes a single turn at the start; if that is
    // blank too, the list is empty.
    if (!turns.isEmpty()) return turns;
    const QString whole = trimmedOf(transcription.text, true);
    if (whole.isEmpty()) return {};
    const Voice& voice = Voice::unknown();
    return {{QUuid::createUuid(), voice, voice.name, std::nullopt, whole, QStringLiteral("00:00")}};
}

// Voices are handed out in the order speakers first appear in the segments, not in the order of
// the speaker list, and are kept by speaker id, so one speaker has the same voice throughout.
QList<Turn> Diarization::map(const meetings::MeetingDiarizedTranscriptImport& built) {
    const QString unknownName = Voice::unknown().name;
    std::map<QString, QString> names;
    if (built.speakers)
        for (const meetings::MeetingSpeakerImportDTO& speaker : *built.speakers)
            names.emplace(speaker.id, speaker.name);
    std::map<QString, Voice> voices;
    int others = 0;
    QList<Turn> turns;
    for (const meetings::MeetingTranscriptSegmentImportDTO& segment : built.segments) {
        // The unknown name serves as the id as well, so segments with no speaker and those whose
        // speaker isn't listed share one voice.
        QString id = unknownName;
        QString name = unknownName;
        if (segment.speakerID) {
            if (const auto found = names.find(*segment.speakerID); found != names.end()) {
                id = found->first;
                name = found->second;
            }
        }
        auto known = voices.find(id);
        if (known == voices.end()) {
            Voice voice;
            // The owner is told by name, not by id, so this text must stay equal to the name the
            // owner's speaker carries in the built transcript.
            if (name == QStringLiteral("Вы")) {
                voice = Voice::me();
            } else if (name == unknownName) {
                voice = Voice::unknown();
            } else {
                // Other speakers get ids 100, 101 and so on. The shade index stops at 4, so the
                // fifth and all later ones share a shade.
                voice = Voice{100 + others, name, Voice::shade(shades[std::min(others, 4)])};
                ++others;
            }
            known = voices.emplace(id, voice).first;
        }
        const Voice& voice = known->second;
        turns.append({QUuid::createUuid(), voice, voice.name, std::nullopt, trimmedOf(segment.text, false),
                      timeLabel(segment.start)});
    }
    return turns;
}

// The parameters are taken by value because the coroutine still uses them after its suspensions,
// when the caller's own objects may be gone. Failures are rethrown to whoever awaits.
QCoro::Task<Diarization::Separated> Diarization::separate(QString audio, std::optional<QString> session,
                                                         meetings::MeetingLocalDiarizerClient::Progress progress,
                                                         std::stop_token stop, JournalSink journal) {
    if (!journal)
        journal = [](const QString& line, bool failure) {
            Trace::write(failure ? Trace::Kind::failure : Trace::Kind::state, line);
        };
    // A session named by the caller is used as given; the folder is looked at only when there is
    // none.
    if (!session) {
        session = sessionBeside(audio);
        if (session) journal(QStringLiteral("голоса: нашёл дорожки записи рядом с файлом - владельца ищу по ним"), false);
    }
    meetings::MeetingDiarizationTuning tuning = meetings::MeetingDiarizationTuning::defaultTuning();
    auto measuring = async::offThread([audio] { return recorder::AudioFileDuration::seconds(audio); });
    // A missing duration doesn't end the work: the people count is skipped and the diarizer's
    // timeout stays at its base.
    const std::optional<double> seconds = co_await measuring;
    auto counting = peopleInCall(audio, session, seconds);
    if (const std::optional<int> people = co_await counting) {
        journal(QStringLiteral("голоса: в созвоне было %1 - режем ровно на столько").arg(*people), false);
        // Must be set before the client is made, as the tuning is handed over there.
        tuning.numberOfSpeakers = *people;
    }

    const meetings::MeetingLocalDiarizerClient client = diarizer()(tuning, inferenceTimeout(seconds));
    std::vector<MeetingDiarizationSegment> segments;
    try {
        auto diarizing = client.diarize(audio, std::move(progress), stop);
        segments = (co_await diarizing).segments;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A cancelled run leaves no failure line. The token is checked as well as the type, since
        // a stopped run may end with some other error.
        if (!stop.stop_requested() && !isCancellation(error)) journalFailure(error, journal);
        throw;
    }

    Separated separated;
    if (session) {
        // The segments move into the closure and are gone from here, so the result must come back
        // through the attribution. The closure is mutable so that it can move them on.
        auto attributing = async::offThread(
            [segments = std::move(segments), session = *session]() mutable { return attributeByTracks(std::move(segments), session); });
        Attribution attribution = co_await attributing;
        if (attribution.splitByTracks) journal(QStringLiteral("голоса разделены по дорожкам, а не по тембру"), false);
        separated.segments = std::move(attribution.segments);
        separated.owner = std::move(attribution.owner);
    } else {
        // Without a session there are no tracks to compare: the diarizer's segments stand and the
        // owner stays empty.
        separated.segments = std::move(segments);
    }
    co_return separated;
}

// Runs in the calling thread; attributeOffThread() does the same work away from it.
QList<Turn> Diarization::attribute(const Separated& separated, const whisper::TranscriptionResult& transcription) {
    const meetings::MeetingTranscriptImportDTO transcript(transcription);
    return map(meetings::MeetingDiarizationTranscriptBuilder::build(transcript, separated.segments, separated.owner));
}

QCoro::Task<QList<Turn>> Diarization::attributeOffThread(Separated separated,
                                                         whisper::TranscriptionResult transcription) {
    auto attributing = async::offThread(
        [separated = std::move(separated), transcription = std::move(transcription)] {
            return attribute(separated, transcription);
        });
    QList<Turn> lines = co_await attributing;
    co_return lines;
}

// An error or cancellation in separate() passes straight out and no turns are made; plainTurns()
// is not a fallback here. The stop token goes to separate() alone, so attribution, once begun,
// runs to its end.
QCoro::Task<QList<Turn>> Diarization::turns(QString audio, whisper::TranscriptionResult transcription,
                                            std::optional<QString> session,
                                            meetings::MeetingLocalDiarizerClient::Progress progress,
                                            std::stop_token stop) {
    auto separating = separate(std::move(audio), std::move(session), std::move(progress), std::move(stop));
    Separated separated = co_await separating;
    auto attributing = attributeOffThread(std::move(separated), std::move(transcription));
    QList<Turn> lines = co_await attributing;
    co_return lines;
}

} // namespace sorvel::proto
