/*
 * Builds the sound of a short two-person call, each track a recording of its own, and hands it out
 * with the time of each line. spokenBy asks madeOnce for a folder keyed by scriptDigest. Where
 * that folder is new, makeCall speaks the script, lays the lines on one track per side and writes
 * the tracks beside synthesised music, fan noise, a ringtone and a chime. The start and end of the
 * lines travel back through the JSON document, so a first run and a later one build the same
 * RoomCall. The synthesised sounds start from a fixed seed and are scaled to a level given in
 * dBFS.
 */
#include "RoomCall.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>
#include <algorithm>
#include <map>
#include <mutex>
#include <cmath>
#include <numbers>

namespace sorvel::test {
namespace {

using Side = RoomCall::Side;

struct Said {
    Side side;
    const char* text;
};

// The order matters beyond the talk itself: pauses is matched to it by index and holds one entry
// fewer, and overLine in makeCall points at entry 6, which has to follow a line of the other side
// for two voices to overlap.
const Said script[] = {
    {Side::owner, "Good afternoon, can you hear me well?"},
    {Side::other, "Yes, I can hear you. The sound is clear today."},
    {Side::owner, "Great. Let us look at the plan for next week."},
    {Side::other, "I sent the new schedule to the whole team this morning."},
    {Side::owner, "Okay."},
    {Side::other, "Maria will do the slides, and I will check the numbers."},
    {Side::owner, "Perfect. Then we meet again on Thursday at ten."},
    {Side::other, "Right."},
    {Side::owner, "Have a nice evening."},
};
// The pause after each line.
constexpr double pauses[] = {2.0, 3.0, 2.5, 2.0, 3.0, 2.2, 2.4, 3.4};
// Silence before the first line, in seconds; the 3 s ringtone starts at 0 and so ends before
// anyone speaks.
constexpr double lead = 4.0;
constexpr double tail = 1.5;
constexpr int rate = RoomCall::rate;

// The same numbers at every run.
struct Noise {
    // The seed may be any number but 0: shifts and exclusive-ors of 0 give 0, and next would
    // return -1 for ever.
    std::uint32_t state = 2463534242u;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the 32-bit state onto -1 to 1: a state of 0x80000000 gives 0.
        return float(double(state) / 4294967296.0 * 2 - 1);
    }
};

double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (const float value : samples)
        sum += double(value) * value;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// Brings the root mean square of the samples to dbfs, where 1.0 is 0 dBFS. At -20 the target is
// 0.1, so samples measuring 0.05 are doubled. Silence is left as it is, since its gain would be a
// division by zero.
void scaleTo(std::vector<float>& samples, double dbfs) {
    const double now = rms(samples);
    if (!(now > 0)) return;
    const auto gain = float(std::pow(10.0, dbfs / 20) / now);
    for (float& value : samples)
        value *= gain;
}

// Mixes the piece into what the track already holds, starting at that many seconds, which must not
// be negative. What would run past the track's end is dropped, so the track keeps its length.
void addAt(std::vector<float>& track, const std::vector<float>& piece, double at) {
    const auto from = std::size_t(std::llround(at * rate));
    for (std::size_t i = 0; i < piece.size() && from + i < track.size(); ++i)
        track[from + i] += piece[i];
}

// A plucked string (Karplus-Strong) of that frequency and length.
std::vector<float> pluck(double frequency, double seconds, Noise& noise) {
    // One period of the note, first filled with noise: at 48000 Hz a 440 Hz string gets 109 cells.
    // At least two are kept so that each cell has a neighbour to be averaged with.
    std::vector<float> line(std::size_t(std::max(2.0, rate / frequency)));
    for (float& value : line)
        value = noise.next();
    std::vector<float> out(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t at = i % line.size();
        const std::size_t after = (i + 1) % line.size();
        out[i] = line[at];
        // Averaging neighbours dulls the tone at each pass, and 0.498 in place of 0.5 takes
        // another 0.4 percent off, so the note dies away as a string does.
        line[at] = 0.498f * (line[at] + line[after]);
    }
    return out;
}

} // namespace

// Plucked notes with their fifths a quarter second apart, a chord held under them, and a hi-hat
// on every eighth.
std::vector<float> roomMusic(double seconds, double dbfs) {
    Noise noise;
    std::vector<float> out(std::size_t(seconds * rate));
    const double melody[] = {261.6, 329.6, 392.0, 523.3, 220.0, 261.6, 329.6, 440.0,
                             174.6, 220.0, 261.6, 349.2, 196.0, 246.9, 293.7, 392.0};
    const double step = 0.25;
    for (int n = 0; n * step < seconds; ++n) {
        const double note = melody[n % std::size(melody)];
        // Both strings draw from the same running noise, so they start from different numbers.
        // Swapping the two calls changes the music. Each lasts 0.6 s against a step of 0.25 s, so
        // neighbouring notes ring into each other.
        std::vector<float> string = pluck(note, 0.6, noise);
        const std::vector<float> fifth = pluck(note * 1.5, 0.6, noise);
        for (std::size_t i = 0; i < string.size(); ++i)
            string[i] += 0.5f * fifth[i];
        addAt(out, string, n * step);
    }
    const double chord[] = {130.8, 164.8, 196.0};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        double held = 0;
        for (const double f : chord)
            held += std::sin(2 * std::numbers::pi * f * t) + 0.3 * std::sin(4 * std::numbers::pi * f * t);
        // The chord swells between 0.6 and 1.0 of its strength once every two seconds.
        out[i] += float(0.12 * held * (0.8 + 0.2 * std::sin(2 * std::numbers::pi * 0.5 * t)));
    }
    float previous = 0;
    for (int beat = 0; beat * 0.125 < seconds; ++beat) {
        const auto from = std::size_t(beat * 0.125 * rate);
        // A hit lasts 40 ms and has decayed to about 2 percent (e to the -4) by then, so cutting
        // it there leaves no audible step.
        for (std::size_t i = 0; i < std::size_t(0.04 * rate) && from + i < out.size(); ++i) {
            const float white = noise.next();
            // The difference of white noise: its high end, as a cymbal's.
            out[from + i] += 0.5f * (white - previous) * float(std::exp(-double(i) / (0.01 * rate)));
            previous = white;
        }
    }
    // Scaled last, over the whole mix: the factors above set only how loud the parts are against
    // each other.
    scaleTo(out, dbfs);
    return out;
}

// Brown noise with a hum at 100 Hz, taken down past 1.5 kHz: a fan.
std::vector<float> roomFan(double seconds, double dbfs) {
    Noise noise;
    std::vector<float> out(std::size_t(seconds * rate));
    double brown = 0;
    double low = 0;
    // The coefficient of a one-pole low-pass at 1500 Hz; at a rate of 48000 it is about 0.18, the
    // share of the way low moves towards its input at each sample.
    const double smoothing = 1 - std::exp(-2 * std::numbers::pi * 1500.0 / rate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The factor 0.995 lets old noise fade. A plain running sum would wander without bound,
        // while this one stays within 10 either way (0.05 / 0.005).
        brown = 0.995 * brown + 0.05 * noise.next();
        const double hum = 0.3 * std::sin(2 * std::numbers::pi * 100.0 * double(i) / rate);
        low += smoothing * (brown + hum - low);
        out[i] = float(low);
    }
    scaleTo(out, dbfs);
    return out;
}

// Key presses, each a click of bright noise and its softer release, at a typist's uneven pace.
std::vector<float> roomKeys(double seconds, double dbfs) {
    Noise noise;
    std::vector<float> out(std::size_t(seconds * rate));
    double at = 0.1;
    // The last press starts at least 0.1 s before the end, and press and release together take
    // 0.075 s, so both fit.
    while (at < seconds - 0.1) {
        for (const double part : {0.0, 0.06}) {
            const auto from = std::size_t((at + part) * rate);
            const float loudness = part == 0.0 ? 1.0f : 0.4f;
            float previous = 0;
            for (std::size_t i = 0; i < std::size_t(0.015 * rate) && from + i < out.size(); ++i) {
                const float white = noise.next();
                out[from + i] += loudness * (white - previous) * float(std::exp(-double(i) / (0.003 * rate)));
                previous = white;
            }
        }
        // 0.1 to 0.35 s between presses, now and then a pause of a word's end.
        const float step = noise.next();
        // A step of 0.9 gives 0.225 + 0.1125 + 0.4 = 0.7375 s. The shortest gap, 0.1 s, is still
        // longer than a press with its release, so two presses never overlap.
        at += 0.225 + 0.125 * step + (step > 0.8f ? 0.4 : 0.0);
    }
    // Set by the presses' own level, not by the quiet between them.
    std::vector<float> pressed;
    for (const float value : out)
        if (std::abs(value) > 1e-4f) pressed.push_back(value);
    // With no press in the track, as when it is shorter than 0.2 s, pressed is empty, the level is
    // 0 and the track stays silent.
    const double level = rms(pressed);
    if (level > 0)
        for (float& value : out)
            value *= float(std::pow(10.0, dbfs / 20) / level);
    return out;
}

namespace {

// A sine that falls to 37 percent of its amplitude after decay seconds; a huge decay holds it
// steady.
std::vector<float> tone(double frequency, double seconds, double amplitude, double decay) {
    std::vector<float> out(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        out[i] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * t) * std::exp(-t / decay));
    }
    return out;
}

void writeTrack(const std::vector<float>& samples, const QString& path, bool stereo) {
    if (!stereo) {
        writeWav({samples, rate}, path);
        return;
    }
    // writeWav takes mono samples, so a stereo track goes through a mono file beside it, which sox
    // copies into two equal channels.
    const QString mono = path + QStringLiteral(".mono.wav");
    writeWav({samples, rate}, mono);
    sox({mono, QStringLiteral("-c"), QStringLiteral("2"), path});
    QFile::remove(mono);
}

} // namespace

// Speaks the text with espeak-ng, resamples it to the call's rate and cuts it to its speech. The
// file names in work are fixed, so each call overwrites the last one's files and two calls must
// not share a folder at the same time.
Samples espoken(const QStringList& options, const QString& text, const QString& work) {
    const QString said = work + QStringLiteral("/espoken.wav");
    const QString resampled = work + QStringLiteral("/espoken-48k.wav");
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), options + QStringList{QStringLiteral("-w"), said, text});
    if (!espeak.waitForFinished(60000) || espeak.exitCode() != 0) throw std::runtime_error("espeak-ng failed");
    sox({said, QStringLiteral("-r"), QString::number(rate), resampled});
    Samples samples = readWav(resampled);
    const auto loud = [](float value) { return std::abs(value) > 0.02f; };
    const auto first = std::find_if(samples.values.begin(), samples.values.end(), loud);
    // base() of the reverse search points one past the last loud sample, so the range keeps that
    // sample. When nothing is loud, first is the end and last the beginning, which the next line
    // catches.
    const auto last = std::find_if(samples.values.rbegin(), samples.values.rend(), loud).base();
    if (first >= last) throw std::runtime_error("espeak-ng said nothing for: " + text.toStdString());
    samples.values = std::vector<float>(first, last);
    return samples;
}

namespace {

QByteArray scriptDigest(RoomCall::Voices voices) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Recordings are reused as long as the digest is the same. The script, pauses, levels and
    // voice stamps below enter it by themselves; after a change to the mixing or synthesis code,
    // this tag has to change for the tracks to be made again.
    hash.addData("room v1");
    hash.addData(QByteArray::number(int(voices)));
    for (const Said& said : script)
        hash.addData(QByteArray::number(int(said.side)) + said.text);
    for (const double pause : pauses)
        hash.addData(QByteArray::number(pause));
    hash.addData(QByteArray::number(RoomCall::musicLevel) + QByteArray::number(RoomCall::fanLevel));
    for (const QString& voice : {ownerVoice, otherVoice}) {
        QFile stamp(realModel(voice) + QStringLiteral("/.converted"));
        if (stamp.open(QIODevice::ReadOnly)) hash.addData(stamp.readAll());
    }
    return hash.result().toHex().left(16);
}

// Works in two passes: the first speaks every line to learn how long the call is, the second
// places the lines on tracks of that length. The file names and JSON keys written here are the
// ones spokenBy reads.
QJsonObject makeCall(const QString& folder, RoomCall::Voices voices) {
    const QString work = folder + QStringLiteral("/.making-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(work);
    std::vector<Samples> spoken;
    double seconds = lead;
    for (std::size_t i = 0; i < std::size(script); ++i) {
        const QString text = QString::fromUtf8(script[i].text);
        if (voices == RoomCall::Voices::espeak) {
            spoken.push_back(espoken(script[i].side == Side::owner
                                         ? QStringList{QStringLiteral("-v"), QStringLiteral("en+m3"), QStringLiteral("-p"),
                                                       QStringLiteral("30"), QStringLiteral("-s"), QStringLiteral("160")}
                                         : QStringList{QStringLiteral("-v"), QStringLiteral("en+f3"), QStringLiteral("-p"),
                                                       QStringLiteral("75"), QStringLiteral("-s"), QStringLiteral("160")},
                                     text, work));
        } else {
            // The voice speaks at its own rate, so the line goes through a file to be resampled;
            // addAt counts samples at the call's rate.
            const QString resampled = work + QStringLiteral("/line.wav");
            writeWav(speak(realModel(script[i].side == Side::owner ? ownerVoice : otherVoice), text), resampled, rate);
            spoken.push_back(readWav(resampled));
        }
        // The last line has no entry in pauses and adds none; tail follows it instead.
        seconds += spoken.back().seconds() + (i < std::size(pauses) ? pauses[i] : 0);
    }
    seconds += tail;
    // Indexed by the side's number: 0 is the owner, written as the microphone, and 1 the other
    // side.
    std::vector<float> sides[2] = {std::vector<float>(std::size_t(seconds * rate)),
                                   std::vector<float>(std::size_t(seconds * rate))};
    QJsonArray lines;
    double at = lead;
    // The line said over the middle of the one before it, in the overlapping call.
    constexpr std::size_t overLine = 6;
    // The latest end of any line so far. An overlapped line may end after the one spoken over it,
    // so the end of the line just placed is not enough.
    double longestEnd = 0;
    for (std::size_t i = 0; i < std::size(script); ++i) {
        if (voices == RoomCall::Voices::overlapping && i == overLine)
            at = lines.last().toObject().value(QStringLiteral("start")).toDouble() + RoomCall::overlapAfter;
        // The line after the overlap waits until both voices are done and then for its usual
        // pause, 2.4 s.
        if (voices == RoomCall::Voices::overlapping && i == overLine + 1)
            at = std::max(at, longestEnd + (pauses[i - 1]));
        longestEnd = std::max(longestEnd, at + spoken[i].seconds());
        addAt(sides[int(script[i].side)], spoken[i].values, at);
        lines.append(QJsonObject{{QStringLiteral("side"), script[i].side == Side::owner ? 0 : 1},
                                 {QStringLiteral("text"), QString::fromUtf8(script[i].text)},
                                 {QStringLiteral("start"), at},
                                 {QStringLiteral("end"), at + spoken[i].seconds()}});
        at += spoken[i].seconds() + (i < std::size(pauses) ? pauses[i] : 0);
    }
    // Must come before the fan is mixed in, so that both microphone recordings carry the leak. At
    // -20 dB the gain would be 0.1.
    if (voices == RoomCall::Voices::overlapping) {
        // What the speakers play, heard again by the microphone.
        const auto delay = std::size_t(std::llround(RoomCall::leakMs / 1000 * rate));
        const auto gain = float(std::pow(10.0, RoomCall::leakDb / 20));
        for (std::size_t i = 0; i + delay < sides[0].size(); ++i)
            sides[0][i + delay] += gain * sides[1][i];
    }
    std::vector<float> withFan = roomFan(seconds);
    for (std::size_t i = 0; i < withFan.size(); ++i)
        withFan[i] += sides[0][i];
    std::vector<float> played(std::size_t(seconds * rate));
    // Leaves a second of silence before and after the music, which is scaled to its level before
    // it is placed, so that silence does not count.
    addAt(played, roomMusic(seconds - 2), 1.0);
    std::vector<float> ring(std::size_t(seconds * rate));
    addAt(ring, tone(425, 3, 0.25, 1e9), 0);
    std::vector<float> chime = tone(880, 0.5, 0.25, 0.15);
    // A fifth above the first tone and of the same length, which lets the loop below index both by
    // i.
    const std::vector<float> over = tone(1320, 0.5, 0.12, 0.1);
    for (std::size_t i = 0; i < chime.size(); ++i)
        chime[i] += over[i];

    writeTrack(sides[0], folder + QStringLiteral("/microphone.wav"), false);
    writeTrack(withFan, folder + QStringLiteral("/microphone-fan.wav"), false);
    writeTrack(sides[1], folder + QStringLiteral("/other-side.wav"), true);
    writeTrack(played, folder + QStringLiteral("/music.wav"), true);
    writeTrack(ring, folder + QStringLiteral("/ringtone.wav"), true);
    writeTrack(chime, folder + QStringLiteral("/notification.wav"), true);
    QDir(work).removeRecursively();
    return QJsonObject{{QStringLiteral("seconds"), seconds}, {QStringLiteral("lines"), lines}};
}

} // namespace

// Makes each kind of call once per process and keeps it. The lock is held while a call is made, so
// other threads wait for it and do not make it again. The returned reference stays valid because a
// map does not move its entries and none is erased.
const RoomCall& RoomCall::spokenBy(Voices voices) {
    static std::map<Voices, RoomCall> calls;
    static std::mutex lock;
    const std::lock_guard held(lock);
    if (const auto found = calls.find(voices); found != calls.end()) return found->second;
    // The call is complete before it enters the map: if making it throws, nothing is stored and
    // the next request tries again.
    return calls.emplace(voices, [voices] {
        QJsonObject document;
        const QString folder = madeOnce(QStringLiteral("room-call"), scriptDigest(voices),
                                        [voices](const QString& into) { return makeCall(into, voices); }, document);
        RoomCall made;
        made.microphone = folder + QStringLiteral("/microphone.wav");
        made.microphoneWithFan = folder + QStringLiteral("/microphone-fan.wav");
        made.otherSide = folder + QStringLiteral("/other-side.wav");
        made.music = folder + QStringLiteral("/music.wav");
        made.ringtone = folder + QStringLiteral("/ringtone.wav");
        made.notification = folder + QStringLiteral("/notification.wav");
        made.seconds = document.value(QStringLiteral("seconds")).toDouble();
        for (const QJsonValue& value : document.value(QStringLiteral("lines")).toArray()) {
            const QJsonObject line = value.toObject();
            made.lines.push_back({line.value(QStringLiteral("side")).toInt() == 0 ? Side::owner : Side::other,
                                  line.value(QStringLiteral("text")).toString(),
                                  line.value(QStringLiteral("start")).toDouble(),
                                  line.value(QStringLiteral("end")).toDouble()});
        }
        return made;
    }()).first->second;
}

// The longest silence between two lines in a row, as its start and end; the first wins a tie.
// Overlapping lines give a negative gap and are passed over, and fewer than two lines give 0 and
// 0. When the lines follow one another it is the 3.4 s before the last.
std::pair<double, double> RoomCall::widestPause() const {
    std::pair<double, double> widest{0, 0};
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i].start - lines[i - 1].end > widest.second - widest.first)
            widest = {lines[i - 1].end, lines[i].start};
    return widest;
}

} // namespace sorvel::test
