/*
 * Splits a two-track recording into the sounds to be transcribed: the user's overlapped lines, the
 * other side's, and the mix. Voice activity per window gives each side's lines, and those with
 * enough overlap are converted from windows to samples, cut out of their own track with faded
 * edges, and paired with the time ranges whose words they supply. The same ranges are collected
 * for the mix, which therefore has to be built last. The caller's mix is moved from only once
 * nothing can fail any more, so on an empty result it can still be decoded whole.
 */
#include "MeetingTrackSources.h"

#include "MeetingOwnerSpeakerDetector.h"
#include "MeetingTrackActivity.h"
#include "MeetingTrackTones.h"
#include "SorvelRecorder/RecordingTrackKind.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/PackedSpeech.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace sorvel::meetings::MeetingTrackSources {
namespace {

constexpr double rate = whisper::AudioDecoder::sampleRate;
constexpr double window = MeetingOwnerSpeakerDetector::windowSeconds;
// A cut edge fades over this many samples (10 ms): no click for the model to hear as a consonant.
constexpr std::size_t fade = 160;

std::size_t samplesOf(double seconds) {
    return std::size_t(std::lround(seconds * rate));
}

// Runs of true joined across gaps shorter than bridge: spans in units of one entry.
std::vector<Span> runsOf(const std::vector<bool>& on, std::size_t bridge) {
    std::vector<Span> runs;
    for (std::size_t i = 0; i < on.size();) {
        if (!on[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < on.size() && on[end])
            ++end;
        // The gap is measured from the end of the last joined run, so a chain of short pauses
        // makes one long run: with a bridge of 30, {0, 10} and {14, 20} become {0, 20}.
        if (!runs.empty() && i - runs.back().second < bridge)
            runs.back().second = end;
        else
            runs.emplace_back(i, end);
        i = end;
    }
    return runs;
}

// Spans widened and clamped, those that then touch joined.
std::vector<Span> widened(const std::vector<Span>& spans, std::size_t before, std::size_t after,
                          std::size_t count) {
    std::vector<Span> out;
    for (const auto& [from, to] : spans) {
        // The comparison comes first because the subtraction is unsigned and would wrap for a span
        // near the start.
        const Span wide{from > before ? from - before : 0, std::min(count, to + after)};
        // Drops a span that begins at or beyond the end of the sound.
        if (wide.first >= wide.second) continue;
        // Expects spans in order of their start. The result is then ordered and free of overlaps,
        // which keepOnly and decoded rely on.
        if (!out.empty() && wide.first <= out.back().second)
            out.back().second = std::max(out.back().second, wide.second);
        else
            out.push_back(wide);
    }
    return out;
}

// How much of a sample at each place is heard: 1 inside the spans, 0 outside, faded at the edges
// inside the span.
double weight(std::size_t at, const Span& span) {
    // Distance to the nearer edge, for a place that must lie inside the span. The first and last
    // samples weigh 0, the 80th in from either edge 0.5, and from the 160th on the sound is
    // untouched.
    const std::size_t in = std::min(at - span.first, span.second - 1 - at);
    return in >= fade ? 1.0 : double(in) / double(fade);
}

} // namespace

std::vector<Span> saidOver(const std::vector<bool>& side, const std::vector<bool>& other) {
    const auto windows = [](double seconds) { return std::size_t(std::lround(seconds / window)); };
    std::vector<Span> lines = runsOf(side, windows(linePauseSeconds));
    std::erase_if(lines, [&](const Span& line) {
        std::size_t both = 0;
        // The overlap is summed over the whole line, including the pauses joined into it, and need
        // not be continuous: 10 windows scattered through it are enough. A line that qualifies is
        // kept in full, not only where the voices meet.
        for (std::size_t i = line.first; i < line.second; ++i)
            both += i < other.size() && other[i] ? 1 : 0;
        return both < windows(overlapAtLeastSeconds);
    });
    return lines;
}

void keepOnly(std::vector<float>& samples, const std::vector<Span>& spans) {
    // One position moves forward through all the spans, so they must be sorted and must not
    // overlap. Each sample is visited once, and without spans everything is silenced.
    std::size_t at = 0;
    for (const Span& span : spans) {
        for (; at < span.first && at < samples.size(); ++at)
            samples[at] = 0;
        for (; at < span.second && at < samples.size(); ++at)
            samples[at] = float(samples[at] * weight(at, span));
    }
    for (; at < samples.size(); ++at)
        samples[at] = 0;
}

std::vector<Span> decoded(const std::vector<Span>& spans, std::size_t sampleCount) {
    using whisper::PackedSpeech;
    std::vector<Span> joined;
    for (const Span& span : spans) {
        // Spans must come ordered and apart, or this unsigned gap would wrap. It is measured
        // before the margins are added, so that they do not shorten the pause being judged.
        if (!joined.empty() && span.first - joined.back().second < PackedSpeech::shortestCut)
            joined.back().second = span.second;
        else
            joined.push_back(span);
    }
    return widened(joined, PackedSpeech::margin, PackedSpeech::margin, sampleCount);
}

std::optional<std::vector<whisper::WhisperBatchTranscription::Source>> of(const QString& audioFilePath,
                                                                          std::vector<float>& mix) {
    using recorder::RecordingTrackKind;
    using whisper::TranscriptionSpan;
    using whisper::WhisperBatchTranscription;
    const QFileInfo file(audioFilePath);
    // Only the session's mix is split. A single track, or a file with any other name, is left to
    // be decoded as it is.
    if (file.fileName() != recorder::standardFileName(RecordingTrackKind::mixed)) return std::nullopt;
    const QDir folder = file.dir();
    const QString microphonePath =
        folder.filePath(recorder::standardFileName(RecordingTrackKind::microphone));
    const QString systemPath = folder.filePath(recorder::standardFileName(RecordingTrackKind::system));
    // The cheap checks come first; both tracks are read in full only when the files are there.
    if (!QFileInfo(microphonePath).isFile() || !QFileInfo(systemPath).isFile()) return std::nullopt;
    auto microphoneEnvelope = MeetingOwnerSpeakerDetector::envelope(microphonePath);
    auto systemEnvelope = MeetingOwnerSpeakerDetector::envelope(systemPath);
    if (!microphoneEnvelope || !systemEnvelope) return std::nullopt;
    // Unreadable tone shares are no failure: with an empty list no stretch is judged a tone, and a
    // ringtone may then count as a voice.
    const MeetingTrackActivity::Track microphone{
        std::move(*microphoneEnvelope),
        MeetingTrackTones::peakShares(microphonePath).value_or(std::vector<double>{})};
    const MeetingTrackActivity::Track system{
        std::move(*systemEnvelope),
        MeetingTrackTones::peakShares(systemPath).value_or(std::vector<double>{})};
    const std::size_t count = std::max(microphone.envelope.size(), system.envelope.size());
    const std::vector<bool> own = MeetingTrackActivity::ownVoice(microphone, system, count);
    // The two sides are judged differently: the microphone's voice has the echo taken out, while
    // the system track's voice is used as it stands.
    std::vector<bool> others(count, false);
    const std::vector<MeetingTrackActivity::Sound> onSystem = MeetingTrackActivity::sounds(system, count);
    for (std::size_t i = 0; i < count; ++i)
        others[i] = onSystem[i] == MeetingTrackActivity::Sound::voice;
    const std::vector<Span> userLines = saidOver(own, others);
    const std::vector<Span> theirLines = saidOver(others, own);
    // Checked before the tracks are decoded, so a call without overlapping lines is spared that
    // work.
    if (userLines.empty() && theirLines.empty()) return std::nullopt;

    std::vector<float> microphoneSamples;
    std::vector<float> systemSamples;
    try {
        microphoneSamples = whisper::AudioDecoder::decode(microphonePath);
        systemSamples = whisper::AudioDecoder::decode(systemPath);
    } catch (...) {
        // If either track fails to decode, the split is given up as a whole: the mix's words must
        // not give way to lines that could not be supplied.
        return std::nullopt;
    }
    // Taken while the mix still holds its samples, and used as the common length of all the
    // sources.
    const std::size_t length = mix.size();
    std::vector<TranscriptionSpan> elsewhere;
    // A side's lines from its own track, silent around them; their words only there.
    const auto side = [&](const QString& track, std::vector<float> samples, const std::vector<Span>& lines) {
        std::vector<Span> spans;
        std::vector<TranscriptionSpan> words;
        for (const auto& [from, to] : lines) {
            // Windows become seconds and then samples. At 16 kHz, a line of windows 100 to 150 is
            // 2.0 to 3.0 s, or samples 32000 to 48000; with lead and tail it is heard from 28000
            // to 52800, and its words are taken from 1.85 to 3.15 s.
            spans.emplace_back(samplesOf(double(from) * window), samplesOf(double(to) * window));
            words.push_back(
                {double(from) * window - wordSlackSeconds, double(to) * window + wordSlackSeconds});
        }
        spans = widened(spans, samplesOf(leadSeconds), samplesOf(tailSeconds), length);
        // Pads or cuts the track to the mix's length, so a time means the same place in each
        // source.
        samples.resize(length, 0);
        keepOnly(samples, spans);
        // Copied before the words are moved into the source below, since the mix needs the same
        // ranges.
        elsewhere.insert(elsewhere.end(), words.begin(), words.end());
        return WhisperBatchTranscription::Source{
            track, std::move(samples), decoded(spans, length), std::move(words), {}};
    };
    std::vector<WhisperBatchTranscription::Source> sources;
    if (!userLines.empty())
        sources.push_back(side(QStringLiteral("microphone"), std::move(microphoneSamples), userLines));
    if (!theirLines.empty())
        sources.push_back(side(QStringLiteral("system"), std::move(systemSamples), theirLines));
    // The mix laid out as any file is: long pauses left out where that saves a window.
    std::vector<Span> spans;
    // Must be worked out before the mix is moved into its source.
    const whisper::PackedSpeech packing = WhisperBatchTranscription::packingOf(mix);
    for (const whisper::PackedSpeech::Stretch& stretch : packing.stretches())
        spans.emplace_back(stretch.recordingStart, stretch.recordingStart + stretch.length);
    // The mix carries no side's name, and the ranges gathered from both sides are those where its
    // own words give way.
    sources.push_back({std::nullopt, std::move(mix), std::move(spans), {}, std::move(elsewhere)});
    return sources;
}

} // namespace sorvel::meetings::MeetingTrackSources
