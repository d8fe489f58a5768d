/*
 * Builds spoken test recordings with a Piper voice engine and sox, then measures how well a
 * transcript of them matches what was said. speak turns text into trimmed samples, makeMeeting and
 * OneVoiceTalk::get lay those on a timeline and note when each piece starts and ends, and madeOnce
 * keeps the result in a temporary folder named by a digest of its inputs, so later runs read
 * layout.json instead of speaking again. The scoring half reduces texts with normalisedWords and
 * pairs them with align; the error rates, MeetingScore and WordsAroundCuts work from that pairing.
 * A missing model, a failing sox run or a WAV that cannot be opened ends in a std::runtime_error.
 */
#include "RealSpeech.h"

#include "SorvelSpeech/PiperVoiceEngine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <sndfile.h>
#include <stdexcept>

namespace sorvel::test {
namespace {

using Side = RealMeeting::Side;

// The meeting as it is said: a turn and the pause after it (negative: the next one starts that
// much before this one ends), or a stretch where nobody speaks.
struct Step {
    // For a stretch this picks the track its sound is added to; for silence it has no effect.
    Side side = Side::owner;
    // Null in a stretch entry. makeMeeting tests stretch first and reads text only when stretch is
    // null.
    const char* text = nullptr;
    double after = 0;
    // Either "silence", which adds no sound, or a kind that made can produce: "music" gives the
    // melody and any other name gives the fan noise.
    const char* stretch = nullptr;
    double seconds = 0;
};

// The first entry has to be a turn: made needs the voice's sample rate, and makeMeeting learns it
// from the first spoken text. The entries feed scriptDigest, so an edit here leads to a new cache
// folder.
const Step script[] = {
    {Side::owner, "Good morning, John. Thank you for joining the call today.", 0.8},
    {Side::other, "Good morning, Anna. I have the quarterly report ready for review.", 0.7},
    {Side::owner, "Great. Did the budget numbers arrive on Friday?", 0.7},
    {Side::other, "Yes.", 0.9},
    {Side::owner, "Are they higher than we planned?", 0.7},
    {Side::other, "No.", 0.9},
    {Side::owner, "Good. Then we can keep the hiring plan for the spring and open two new positions in the "
                  "support team.",
     -0.8},
    {Side::other, "I agree with that, but the training will take at least six weeks.", 0},
    {Side::owner, nullptr, 0, "silence", 20.0},
    {Side::owner, "Sorry, I was looking for the contract. Let us talk about the release date.", 0.8},
    {Side::other, nullptr, 0, "music", 8.0},
    {Side::other, "The release date is the end of March. The release date is the end of March.", 0.8},
    {Side::owner, nullptr, 0, "noise", 8.0},
    {Side::owner, "Thank you. Please send me the report tonight.", 0.7},
    {Side::other, "Yes, I will. Goodbye.", 1.0},
};
// Silence before the first word and around each stretch.
constexpr double lead = 1.0;
// A stretch takes up its own length plus this on both sides, so the 20 s silence moves the
// timeline on by 22 s.
constexpr double around = 1.0;
constexpr int trackRate = 48000;
// Speech starts where the voice's level first passes this; a little before it is kept.
constexpr float speechLevel = 0.02f;
constexpr double kept = 0.03;

// The environment variable wins over the folder compiled in. Unset and set to nothing both read as
// empty, so both fall back to the macro, which must be a string literal for QStringLiteral.
QString modelsFolder() {
    const QString named = qEnvironmentVariable("SORVEL_TEST_MODELS");
    return named.isEmpty() ? QStringLiteral(SORVEL_REAL_MODELS_DIR) : named;
}

// Blocks until the program ends and throws unless it exits normally with code 0. A program that
// cannot be started takes the same path, since waitForFinished then returns false.
void run(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Joins standard error to standard output, so the readAll in the exception text carries the
    // program's own error message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The limit is in milliseconds, so one call may take up to five minutes. The exit status is
    // tested before the code because the code means nothing after a crash.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error((program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAll())).toStdString());
}

} // namespace

// The -R option makes sox seed its random generators with a fixed number, so the generated noise
// is the same in each run and a remade recording does not differ by chance.
void sox(const QStringList& arguments) {
    run(QStringLiteral("sox"), QStringList{QStringLiteral("-R")} + arguments);
}

// Gives mono samples at the file's own rate, without resampling.
Samples readWav(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) throw std::runtime_error("cannot read " + path.toStdString());
    Samples samples;
    samples.rate = info.samplerate;
    // A frame holds one value per channel, so the buffer needs frames times channels: 100 stereo
    // frames take 200 floats.
    std::vector<float> frames(std::size_t(info.frames * info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    samples.values.resize(std::size_t(info.frames));
    // Keeps the first channel and drops the others: with two channels, frame 3 is read from index
    // 6.
    for (sf_count_t i = 0; i < info.frames; ++i) samples.values[std::size_t(i)] = frames[std::size_t(i * info.channels)];
    return samples;
}

namespace {

// Music and fan noise as sox makes them, at the voices' rate.
Samples made(const QString& kind, double seconds, int rate, const QString& work) {
    const QString path = work + QLatin1Char('/') + kind + QStringLiteral(".wav");
    const QStringList head{QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                           QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), path};
    if (kind == QStringLiteral("music")) {
        // A plucked melody over a held chord, a second a bar.
        QStringList notes;
        const char* melody[] = {"C4", "E4", "G4", "C5", "A3", "C4", "E4", "A4", "F3", "A3", "C4", "F4", "G3", "B3", "D4", "G4"};
        // The notes share the length evenly: 8 s over 16 notes gives 0.5 s each.
        const double step = seconds / double(std::size(melody));
        QStringList parts;
        for (std::size_t i = 0; i < std::size(melody); ++i) {
            const QString note = work + QStringLiteral("/note-%1.wav").arg(i);
            sox({QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                                        QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), note,
                                        QStringLiteral("synth"), QString::number(step), QStringLiteral("pluck"),
                                        QString::fromLatin1(melody[i]), QStringLiteral("pluck"),
                                        QString::fromLatin1(melody[(i + 2) % std::size(melody)]), QStringLiteral("vol"),
                                        QStringLiteral("0.6")});
            parts.append(note);
        }
        // Given several inputs and no combining option, sox plays them one after another, so the
        // order of parts is the order of the melody.
        sox(parts + QStringList{path});
    } else {
        // A fan: brown noise with a hum, low-passed.
        sox(head + QStringList{QStringLiteral("synth"), QString::number(seconds),
                                                      QStringLiteral("brownnoise"), QStringLiteral("synth"),
                                                      QString::number(seconds), QStringLiteral("sine"),
                                                      QStringLiteral("mix"), QStringLiteral("100"),
                                                      QStringLiteral("lowpass"), QStringLiteral("1500"),
                                                      QStringLiteral("vol"), QStringLiteral("0.1")});
    }
    return readWav(path);
}

// Adds to what the track already holds instead of replacing it, so overlapping sounds on one track
// are summed and may pass full scale; writeWav clamps them. The track grows with zeros when the
// piece reaches past its end. The time must not be negative, since the position is converted to an
// unsigned index.
void addInto(std::vector<float>& track, const Samples& piece, double at) {
    const auto from = std::size_t(std::llround(at * piece.rate));
    if (track.size() < from + piece.values.size()) track.resize(from + piece.values.size());
    for (std::size_t i = 0; i < piece.values.size(); ++i) track[from + i] += piece.values[i];
}

QString sideName(Side side) {
    return side == Side::owner ? QStringLiteral("owner") : QStringLiteral("other");
}

// Names the cache folder of the meeting. It covers the script and the voices' conversion stamps,
// but not the code that lays out or generates the sounds.
QByteArray scriptDigest() {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // This tag has to change when the way the meeting is made changes, for example lead, around or
    // the recipes in made. Those are not hashed, so a folder made earlier would otherwise still be
    // used.
    hash.addData("v5");
    for (const Step& step : script) {
        hash.addData(QByteArray::number(int(step.side)) + (step.text ? step.text : "") + QByteArray::number(step.after) +
                     (step.stretch ? step.stretch : "") + QByteArray::number(step.seconds));
    }
    // A voice converted again speaks anew.
    for (const QString& voice : {ownerVoice, otherVoice}) {
        QFile stamp(realModel(voice) + QStringLiteral("/.converted"));
        if (stamp.open(QIODevice::ReadOnly)) hash.addData(stamp.readAll());
    }
    // The first 16 hexadecimal digits keep the folder name short.
    return hash.result().toHex().left(16);
}

// Walks the script with a running clock, adding each piece to its side's track and noting its
// times, then writes the tracks and their mix. The returned object is what madeOnce stores and
// RealMeeting::in reads, so the key names must agree with that method.
QJsonObject makeMeeting(const QString& folder) {
    // The tracks and the mix are built in a subfolder with a unique name and moved out once
    // finished, so leftovers of an interrupted run cannot be mistaken for them.
    const QString work = folder + QStringLiteral("/.making-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(work);
    const QString owner = realModel(ownerVoice);
    const QString other = realModel(otherVoice);
    // Indexed by int(side), so the values of Side have to stay 0 and 1. Index 0 is written as
    // microphone.wav and index 1 as system.wav.
    std::vector<float> tracks[2];
    int rate = 0;
    // The clock in seconds: the moment the next turn's first word is heard, not the moment its
    // samples begin.
    double time = lead;
    QJsonArray turns;
    QJsonArray stretches;
    int index = 0;
    for (const Step& step : script) {
        if (step.stretch) {
            // With the clock at 30, a 20 s stretch runs from 31 to 51 and the clock moves on to
            // 52.
            const double start = time + around;
            if (QByteArrayView(step.stretch) != "silence") {
                const Samples sound = made(QString::fromLatin1(step.stretch), step.seconds, rate, work);
                addInto(tracks[int(step.side)], sound, start);
            }
            stretches.append(QJsonObject{{QStringLiteral("kind"), QString::fromLatin1(step.stretch)},
                                         {QStringLiteral("start"), start},
                                         {QStringLiteral("end"), start + step.seconds}});
            time = start + step.seconds + around;
            continue;
        }
        const Samples said = speak(step.side == Side::owner ? owner : other, QString::fromUtf8(step.text));
        // Both voices have to share one sample rate: the last one seen is used for both tracks,
        // for the generated sounds and for the files.
        rate = said.rate;
        // speak leaves a little quiet before the first word, so the piece is placed that much
        // earlier and the word itself falls on the clock.
        addInto(tracks[int(step.side)], said, time - kept);
        // The number has two digits padded with zero, as in turn-03.wav, and counts turns only,
        // since stretches leave the index alone.
        const QString alone = folder + QStringLiteral("/turn-%1.wav").arg(index++, 2, 10, QLatin1Char('0'));
        writeWav(said, alone, 16000);
        turns.append(QJsonObject{{QStringLiteral("side"), sideName(step.side)},
                                 {QStringLiteral("text"), QString::fromUtf8(step.text)},
                                 {QStringLiteral("start"), time},
                                 {QStringLiteral("end"), time - kept + said.seconds()},
                                 {QStringLiteral("alone"), alone}});
        // A 4 s piece at clock 1.0 lies from 0.97 to 4.97; a pause of 0.8 puts the next turn at
        // 5.77, and -0.8 would put it at 4.17, inside this one.
        time += said.seconds() - kept + step.after;
    }
    const double seconds = time + lead;
    QStringList files;
    for (int side = 0; side < 2; ++side) {
        // Brings both tracks to the same length, padding with silence, so the two files cover the
        // same span even when one side stops speaking earlier.
        tracks[side].resize(std::size_t(seconds * rate));
        const QString file = work + (side == 0 ? QStringLiteral("/microphone.wav") : QStringLiteral("/system.wav"));
        writeWav({tracks[side], rate}, file, trackRate);
        files.append(file);
    }
    const QString mixed = work + QStringLiteral("/mixed.wav");
    sox({QStringLiteral("-m"), files[0], files[1], QStringLiteral("-r"), QStringLiteral("16000"), mixed});
    // QFile::rename does not replace an existing file, so any file left from an earlier attempt
    // has to go first.
    QFile::remove(folder + QStringLiteral("/microphone.wav"));
    QFile::remove(folder + QStringLiteral("/system.wav"));
    QFile::remove(folder + QStringLiteral("/mixed.wav"));
    for (const QString& name : {QStringLiteral("microphone.wav"), QStringLiteral("system.wav"), QStringLiteral("mixed.wav")})
        QFile::rename(work + QLatin1Char('/') + name, folder + QLatin1Char('/') + name);
    QDir(work).removeRecursively();
    return QJsonObject{{QStringLiteral("seconds"), seconds}, {QStringLiteral("turns"), turns},
                       {QStringLiteral("stretches"), stretches}};
}

} // namespace

// Gives the folder of a converted model. The .converted stamp stands for a complete model, so a
// folder without it counts as absent and the exception tells how to get one.
QString realModel(const QString& name) {
    const QString folder = modelsFolder() + QLatin1Char('/') + name;
    if (!QFile::exists(folder + QStringLiteral("/.converted")))
        throw std::runtime_error(
            ("the real model " + name + " is not in " + modelsFolder() +
             ": scripts/real-models tests fetches it from the Hugging Face hub (make test runs it), or name a "
             "folder holding " + name + "/ in SORVEL_TEST_MODELS")
                .toStdString());
    return folder;
}

// Loads the engine anew for each call, generates the whole text and cuts the quiet at both ends,
// so callers can place the speech by the time it is heard.
Samples speak(const QString& voiceFolder, const QString& text) {
    speech::PiperVoiceConfig config;
    config.model = voiceFolder + QStringLiteral("/model.onnx");
    config.tokens = voiceFolder + QStringLiteral("/tokens.txt");
    config.dataDirectory = voiceFolder + QStringLiteral("/espeak-ng-data");
    // The whole text in one call: the pauses between its sentences are the voice's own.
    config.sentencesPerChunk = 100;
    // Sampled noise too small to change a sample (the engine takes 0 for its default scale): the
    // voice says a text the same way every time, so what a model writes for it can be pinned.
    config.noiseScale = 1e-30f;
    // Both noise scales have to be this small, since either one would make the same text come out
    // differently from run to run.
    config.noiseScaleW = 1e-30f;
    const auto voice = speech::PiperVoiceEngine::load(config);
    Samples samples;
    samples.rate = voice->sampleRate();
    // The samples may come in several pieces, so each is appended to what is already there.
    voice->generate(text, 0, [&](const float* values, int count) {
        samples.values.insert(samples.values.end(), values, values + count);
        return true;
    });
    const auto loud = [](float value) { return std::abs(value) > speechLevel; };
    const auto first = std::find_if(samples.values.begin(), samples.values.end(), loud);
    // Searching backwards and taking base() gives the position just after the last loud sample,
    // which makes first and last a half-open range.
    const auto last = std::find_if(samples.values.rbegin(), samples.values.rend(), loud).base();
    // With no loud sample, first is the end and last is the beginning; with no samples at all they
    // are equal. Both cases land here.
    if (first >= last) throw std::runtime_error("the voice said nothing for: " + text.toStdString());
    // At a rate of 22050 this is 661 samples. The max and min below shorten the margin where the
    // voice starts or stops closer to the edge than that.
    const auto margin = std::ptrdiff_t(kept * samples.rate);
    const auto from = std::max(samples.values.begin(), first - margin);
    const auto to = std::min(samples.values.end(), last + margin);
    samples.values = std::vector<float>(from, to);
    return samples;
}

// Writes mono 16-bit WAV. A rate of 0 or the samples' own rate writes the file directly; any other
// goes through a temporary file that sox resamples.
void writeWav(const Samples& samples, const QString& path, int rate) {
    const bool resample = rate && rate != samples.rate;
    const QString direct = resample ? path + QStringLiteral(".source.wav") : path;
    SF_INFO info{};
    info.samplerate = samples.rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(direct).constData(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + direct.toStdString());
    // Works on a copy, since summed tracks can go beyond full scale and the caller's samples are
    // const. A sum of 1.3 is written as 1.0.
    std::vector<float> clipped(samples.values);
    for (float& value : clipped) value = std::clamp(value, -1.0f, 1.0f);
    sf_writef_float(file, clipped.data(), sf_count_t(clipped.size()));
    // Closing completes the WAV header, so it has to come before sox reads the file.
    sf_close(file);
    if (!resample) return;
    sox({direct, QStringLiteral("-r"), QString::number(rate), path});
    QFile::remove(direct);
}

// Makes a set of files once per name and digest and shares it between processes. make fills the
// folder and returns its description; document receives that description, either fresh or read
// back from layout.json.
QString madeOnce(const QString& name, const QByteArray& digest, const std::function<QJsonObject(const QString&)>& make,
                 QJsonObject& document) {
    const QString folder = QDir::tempPath() + QStringLiteral("/sorvel-") + name + QLatin1Char('-') + QString::fromLatin1(digest);
    QDir().mkpath(folder);
    QLockFile lock(folder + QStringLiteral("/.lock"));
    // Zero turns off expiry by age. Making speech can outlast Qt's default of 30 seconds, after
    // which a waiting process could treat a live lock as abandoned and write into the same folder.
    lock.setStaleLockTime(0);
    // Taken before looking for the layout: a process that waited here finds the finished files of
    // the one before it and does not make them again. The lock is released when the function
    // returns.
    lock.lock();
    QFile layout(folder + QStringLiteral("/layout.json"));
    document = {};
    if (layout.open(QIODevice::ReadOnly)) {
        document = QJsonDocument::fromJson(layout.readAll()).object();
        layout.close();
    }
    // The layout is written after make has returned, so its presence marks a finished folder. If
    // make throws, there is no layout and the next call makes everything again.
    if (document.isEmpty()) {
        document = make(folder);
        // Written under another name and then renamed, so layout.json appears complete or not at
        // all.
        const QString made = layout.fileName() + QStringLiteral(".made");
        QFile out(made);
        if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + made.toStdString());
        out.write(QJsonDocument(document).toJson());
        out.close();
        QFile::rename(made, layout.fileName());
    }
    return folder;
}

// Turns a stored layout back into a meeting. The audio paths are derived from the folder and not
// checked here.
RealMeeting RealMeeting::in(const QString& folder, const QJsonObject& document) {
    RealMeeting meeting;
    meeting.microphone = folder + QStringLiteral("/microphone.wav");
    meeting.system = folder + QStringLiteral("/system.wav");
    meeting.mixed = folder + QStringLiteral("/mixed.wav");
    meeting.seconds = document.value(QStringLiteral("seconds")).toDouble();
    for (const QJsonValue& value : document.value(QStringLiteral("turns")).toArray()) {
        const QJsonObject turn = value.toObject();
        // A side other than "owner" reads as other. makeMeeting writes no "voice" key, so for its
        // meetings the voice is an empty string.
        meeting.turns.push_back({turn.value(QStringLiteral("side")).toString() == QStringLiteral("owner") ? Side::owner : Side::other,
                                 turn.value(QStringLiteral("text")).toString(), turn.value(QStringLiteral("start")).toDouble(),
                                 turn.value(QStringLiteral("end")).toDouble(), turn.value(QStringLiteral("alone")).toString(),
                                 turn.value(QStringLiteral("voice")).toString()});
    }
    for (const QJsonValue& value : document.value(QStringLiteral("stretches")).toArray()) {
        const QJsonObject stretch = value.toObject();
        meeting.stretches.push_back({stretch.value(QStringLiteral("kind")).toString(),
                                     stretch.value(QStringLiteral("start")).toDouble(),
                                     stretch.value(QStringLiteral("end")).toDouble()});
    }
    return meeting;
}

// Made on first use and kept for the life of the process. If making it throws, the static stays
// uninitialised and the next call tries again.
const RealMeeting& RealMeeting::get() {
    static const RealMeeting meeting = [] {
        QJsonObject document;
        const QString folder = madeOnce(QStringLiteral("real-meeting"), scriptDigest(), makeMeeting, document);
        return in(folder, document);
    }();
    return meeting;
}

// Joins the texts in script order, so overlapping turns stay whole and are not interleaved by
// time.
QString RealMeeting::words() const {
    QStringList texts;
    for (const Turn& turn : turns) texts.append(turn.text);
    return texts.join(QLatin1Char(' '));
}

// Checks both directions: each line needs a turn starting near its own start, and no turn may
// start well inside a line. The returned texts describe the misses; an empty list means none.
QStringList OneVoiceTalk::faultsOfTurns(const std::vector<std::pair<QString, QString>>& turns) const {
    QStringList faults;
    std::vector<int> starts;
    for (const auto& [time, text] : turns) {
        std::cout << time.toStdString() << " " << text.toStdString() << "\n";
        // Reads minutes and seconds: "02:05" becomes 2 * 60 + 5 = 125.
        starts.push_back(time.section(':', 0, 0).toInt() * 60 + time.section(':', 1, 1).toInt());
    }
    std::cout << lines.size() << " lines in " << seconds << " s, " << turns.size() << " turns\n";
    // The record's times are whole seconds.
    double worst = 0;
    for (const Line& line : lines) {
        // With no turns this stays as it is, so each line is reported as a fault.
        double nearest = 1e9;
        for (const int start : starts) nearest = std::min(nearest, std::abs(start - line.start));
        worst = std::max(worst, nearest);
        if (nearest > 1.0) faults << QStringLiteral("no turn starts at %1 s: %2").arg(line.start).arg(line.text);
    }
    std::cout << "a line's start to the nearest turn's: at most " << worst << " s (allowed 1.0)\n";
    // For a line from 10 to 15 s, a start at 12 is a fault, while 11 and 14 are still allowed. A
    // line of 2 s or less has no such inside. starts and turns share their index.
    for (std::size_t t = 0; t < starts.size(); ++t)
        for (const Line& line : lines)
            if (starts[t] > line.start + 1.0 && starts[t] < line.end - 1.0)
                faults << QStringLiteral("%1 inside the line at %2 s: %3").arg(turns[t].first).arg(line.start).arg(turns[t].second);
    return faults;
}

// Gives a talk by a single voice that lasts at least the given seconds, kept per length. A
// std::map does not move its elements on insertion, so references handed out earlier stay valid.
const OneVoiceTalk& OneVoiceTalk::get(int seconds) {
    static std::map<int, OneVoiceTalk> made;
    if (const auto found = made.find(seconds); found != made.end()) return found->second;
    static const char* const lines[] = {
        "Good morning, and thank you all for joining the quarterly planning review today.",
        "We will start with the budget, then move on to hiring and the product roadmap.",
        "The budget for the next quarter is slightly lower than the one we had last year.",
        "Most of the savings come from moving our servers to a cheaper hosting provider.",
        "Hiring stays the same, with two new engineers joining the mobile team in March.",
        "The roadmap has three large features and a long list of smaller improvements.",
        "The first feature is offline mode, which our customers have asked for many times.",
        "The second one is a new search that understands whole questions, not just words.",
        "The third feature is shared folders, so that teams can keep their notes together.",
        "Each of these features has an owner, a rough estimate and a list of open risks.",
        "The biggest risk is the search, because it depends on a model we have not tested.",
        "We plan a small trial with ten customers before we open it to everyone else.",
        "Support tickets went down by a fifth after the last release, which is good news.",
        "Still, the slowest part of the application is the start, and we must fix that.",
        "I would like every team to send me their list of blockers by the end of the week.",
        "We will meet again in two weeks to look at the progress and adjust the plan.",
        "That is all from me for now, so let us take questions before we close the meeting.",
    };
    constexpr double pause = 1.5;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The length, the pause, the lines and the voice's stamp decide the folder. A change in how
    // the talk is put together needs a new tag here.
    hash.addData("talk v1 " + QByteArray::number(seconds) + QByteArray::number(pause));
    for (const char* line : lines) hash.addData(line);
    QFile stamp(realModel(otherVoice) + QStringLiteral("/.converted"));
    if (stamp.open(QIODevice::ReadOnly)) hash.addData(stamp.readAll());
    QJsonObject document;
    const QString folder = madeOnce(QStringLiteral("one-voice-talk"), hash.result().toHex().left(16), [&](const QString& into) {
        const QString voice = realModel(otherVoice);
        std::vector<Samples> said;
        // Each sentence is spoken once, and the loop below reuses its samples however often the
        // list repeats.
        for (const char* line : lines) said.push_back(speak(voice, QString::fromUtf8(line)));
        std::vector<float> talk;
        const int rate = said.front().rate;
        QJsonArray spoken;
        // One second of silence before the first line: as many zero samples as the rate.
        talk.resize(std::size_t(rate));
        // The length is tested before a line is added, so the talk ends after a whole line and its
        // pause, somewhat past the wanted seconds. After the last sentence the list starts over.
        for (std::size_t n = 0; double(talk.size()) / rate < seconds; ++n) {
            const Samples& line = said[n % said.size()];
            // The voice's samples hold a little quiet at each end; the line is heard from there on.
            const double start = double(talk.size()) / rate + kept;
            talk.insert(talk.end(), line.values.begin(), line.values.end());
            spoken.append(QJsonObject{{QStringLiteral("text"), QString::fromUtf8(lines[n % said.size()])},
                                      {QStringLiteral("start"), start},
                                      {QStringLiteral("end"), double(talk.size()) / rate - kept}});
            // The quiet at the ends of the two neighbouring pieces counts towards the pause, so
            // 1.5 - 0.06 = 1.44 s of zeros are added.
            talk.resize(talk.size() + std::size_t((pause - 2 * kept) * rate));
        }
        writeWav({talk, rate}, into + QStringLiteral("/talk.wav"), 16000);
        return QJsonObject{{QStringLiteral("seconds"), double(talk.size()) / rate}, {QStringLiteral("lines"), spoken}};
    }, document);
    OneVoiceTalk talk;
    talk.path = folder + QStringLiteral("/talk.wav");
    talk.seconds = document.value(QStringLiteral("seconds")).toDouble();
    for (const QJsonValue& value : document.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject line = value.toObject();
        talk.lines.push_back({line.value(QStringLiteral("text")).toString(), line.value(QStringLiteral("start")).toDouble(),
                              line.value(QStringLiteral("end")).toDouble()});
    }
    return made.emplace(seconds, std::move(talk)).first->second;
}

// Returns the first stretch of that kind, as a reference into this meeting, so it must not outlive
// the meeting.
const RealMeeting::Stretch& RealMeeting::stretch(const QString& kind) const {
    for (const Stretch& each : stretches)
        if (each.kind == kind) return each;
    throw std::runtime_error("the meeting has no " + kind.toStdString());
}

// Brings texts to a common form so that case, punctuation and number style do not count as errors.
// "Costs 12,000, up 5%" becomes costs, 12000, up, 5, percent. Apostrophes stay, so "don't" is one
// word.
QStringList normalisedWords(const QString& text) {
    static const QRegularExpression notWord(QStringLiteral("[^\\p{L}\\p{N}']+"));
    // Matches a comma after a digit and before exactly three digits: "1,234,567" loses both
    // commas, while "1,2000" keeps its comma and is split there.
    static const QRegularExpression thousands(QStringLiteral("(?<=\\d),(?=\\d{3}(?!\\d))"));
    QString words = text.toLower();
    // This and the percent replacement must come before the split, which would cut numbers at
    // their commas and drop the percent sign.
    words.replace(thousands, QString());
    words.replace(QLatin1Char('%'), QStringLiteral(" percent "));
    return words.split(notWord, Qt::SkipEmptyParts);
}

// Finds the fewest edits that turn reference into hypothesis, with a full table of costs, then
// walks back from the end to see which words pair up. matched holds, per reference word, its index
// in hypothesis or -1. Time and memory grow with the product of the two lengths.
Alignment align(const QStringList& reference, const QStringList& hypothesis) {
    const auto rows = std::size_t(reference.size() + 1);
    const auto columns = std::size_t(hypothesis.size() + 1);
    std::vector<int> cost(rows * columns);
    const auto at = [columns](std::size_t i, std::size_t j) { return i * columns + j; };
    // Against an empty hypothesis each reference word is a deletion; the next loop does the same
    // for insertions against an empty reference.
    for (std::size_t i = 0; i < rows; ++i) cost[at(i, 0)] = int(i);
    for (std::size_t j = 0; j < columns; ++j) cost[at(0, j)] = int(j);
    for (std::size_t i = 1; i < rows; ++i)
        for (std::size_t j = 1; j < columns; ++j)
            cost[at(i, j)] = std::min({cost[at(i - 1, j)] + 1, cost[at(i, j - 1)] + 1,
                                       cost[at(i - 1, j - 1)] + (reference[qsizetype(i - 1)] == hypothesis[qsizetype(j - 1)] ? 0 : 1)});
    Alignment alignment;
    alignment.matched.assign(std::size_t(reference.size()), -1);
    std::size_t i = rows - 1;
    std::size_t j = columns - 1;
    // For "a b c" against "a c", c pairs with c, b is a deletion and a pairs with a, so matched is
    // 0, -1, 1. Pairs keep their order, so the matched indexes rise.
    while (i > 0 || j > 0) {
        const bool same = i > 0 && j > 0 && reference[qsizetype(i - 1)] == hypothesis[qsizetype(j - 1)];
        // The diagonal is tried first, so among equally cheap paths a match or substitution wins
        // over a deletion, and a deletion over an insertion.
        if (i > 0 && j > 0 && cost[at(i, j)] == cost[at(i - 1, j - 1)] + (same ? 0 : 1)) {
            if (same) alignment.matched[i - 1] = int(j - 1);
            else ++alignment.substitutions;
            --i;
            --j;
        } else if (i > 0 && cost[at(i, j)] == cost[at(i - 1, j)] + 1) {
            ++alignment.deletions;
            --i;
        } else {
            // Reached with j above 0: in column 0 the cost is i, which fits the deletion branch
            // above.
            ++alignment.insertions;
            --j;
        }
    }
    return alignment;
}

// Errors per reference word. An empty reference gives 0 when the hypothesis is empty too and 1
// otherwise, which avoids a division by zero.
double wordErrorRate(const QString& reference, const QString& hypothesis) {
    const QStringList expected = normalisedWords(reference);
    if (expected.isEmpty()) return normalisedWords(hypothesis).isEmpty() ? 0 : 1;
    return double(align(expected, normalisedWords(hypothesis)).errors()) / double(expected.size());
}

// The same measure with characters in place of words. The single spaces between normalised words
// count as characters, so "Yes, I" is compared as the five items of "yes i".
double characterErrorRate(const QString& reference, const QString& hypothesis) {
    const auto letters = [](const QString& text) {
        QStringList out;
        for (const QChar c : normalisedWords(text).join(QLatin1Char(' '))) out.append(QString(c));
        return out;
    };
    const QStringList expected = letters(reference);
    if (expected.isEmpty()) return letters(hypothesis).isEmpty() ? 0 : 1;
    return double(align(expected, letters(hypothesis)).errors()) / double(expected.size());
}

// Compares three things: the meeting as scripted, the record with its lines and speakers, and the
// recogniser's timed words. Record lines have no word times here, so each record word borrows the
// time of the result word it aligns with.
MeetingScore MeetingScore::of(const RealMeeting& meeting, const std::vector<Line>& record,
                              const std::vector<TimedWord>& result) {
    MeetingScore score;
    QStringList written;
    // written, sides and voices run in parallel, one entry per normalised word of the record.
    std::vector<std::optional<RealMeeting::Side>> sides;
    QStringList voices;
    QStringList lines;
    for (const Line& line : record) {
        lines.append(line.text);
        for (const QString& word : normalisedWords(line.text)) {
            written.append(word);
            sides.push_back(line.side);
            voices.append(line.voice);
        }
    }
    score.wordError = wordErrorRate(meeting.words(), lines.join(QLatin1Char(' ')));
    score.characterError = characterErrorRate(meeting.words(), lines.join(QLatin1Char(' ')));

    QStringList resultWords;
    std::vector<std::pair<double, double>> times;
    for (const TimedWord& word : result)
        for (const QString& part : normalisedWords(word.text)) {
            resultWords.append(part);
            // A word that normalises to several parts, such as "5%", gives each part the whole
            // word's time.
            times.emplace_back(word.start, word.end);
        }
    // The record keeps the result's words in order, less what the filter dropped.
    const Alignment recordInResult = align(written, resultWords);
    // Marks the result words that reached the record; within this function it hides the constant
    // of the same name.
    std::vector<bool> kept(std::size_t(resultWords.size()), false);
    // The side of the one turn the time falls in; none where two sides overlap, since a word
    // there tells nothing of whose its voice is.
    const auto turnSide = [&](double time) -> std::optional<RealMeeting::Side> {
        std::optional<RealMeeting::Side> found;
        // If one side ends at 30.0 and the other starts at 29.2, a time from 29.0 to 30.2 falls in
        // both and gives none. Two turns of the same side do not cancel each other.
        for (const RealMeeting::Turn& turn : meeting.turns)
            if (time >= turn.start - 0.2 && time <= turn.end + 0.2) {
                if (found && *found != turn.side) return std::nullopt;
                found = turn.side;
            }
        return found;
    };
    // A voice without a side takes the side most of its words' time falls in, outside overlaps.
    std::map<QString, std::map<RealMeeting::Side, double>> voiceTime;
    for (qsizetype w = 0; w < written.size(); ++w) {
        const int at = recordInResult.matched[std::size_t(w)];
        // Words whose line already names a side take no part in the vote, nor do words without a
        // time.
        if (at < 0 || sides[std::size_t(w)]) continue;
        const auto [start, end] = times[std::size_t(at)];
        if (const auto side = turnSide((start + end) / 2)) voiceTime[voices[w]][*side] += end - start;
    }
    // Runs after the vote is complete, since a voice's side depends on all its words. A voice with
    // no counted time stays without a side, and its words are judged as not right below.
    for (qsizetype w = 0; w < written.size(); ++w) {
        if (sides[std::size_t(w)] || !voiceTime.count(voices[w])) continue;
        const auto& shares = voiceTime[voices[w]];
        sides[std::size_t(w)] = std::max_element(shares.begin(), shares.end(), [](const auto& a, const auto& b) {
                                    return a.second < b.second;
                                })->first;
    }
    double rightTime = 0;
    double judgedTime = 0;
    for (qsizetype w = 0; w < written.size(); ++w) {
        const int at = recordInResult.matched[std::size_t(w)];
        if (at < 0) continue;
        kept[std::size_t(at)] = true;
        ++score.judgedWords;
        const auto [start, end] = times[std::size_t(at)];
        const double middle = (start + end) / 2;
        for (const RealMeeting::Stretch& stretch : meeting.stretches)
            if (middle > stretch.start + 0.5 && middle < stretch.end - 0.5) score.wordsInQuiet[stretch.kind].append(written[w]);
        // Inside some turn (an overlap: either), the word's time is judged.
        bool someone = false;
        bool right = false;
        for (const RealMeeting::Turn& turn : meeting.turns)
            if (middle >= turn.start - 0.2 && middle <= turn.end + 0.2) {
                someone = true;
                right = right || (sides[std::size_t(w)] && turn.side == *sides[std::size_t(w)]);
            }
        // Words outside the turns do not enter the speaker share, though they are already counted
        // in judgedWords.
        if (!someone) continue;
        judgedTime += end - start;
        rightTime += right ? end - start : 0;
    }
    score.rightSpeakerShare = judgedTime > 0 ? rightTime / judgedTime : 0;

    QStringList reference;
    std::vector<std::size_t> turnOf;
    for (std::size_t t = 0; t < meeting.turns.size(); ++t)
        for (const QString& word : normalisedWords(meeting.turns[t].text)) {
            reference.append(word);
            turnOf.push_back(t);
        }
    // From here on the script is the reference, so turnOf can tell which turn each matched word
    // belongs to.
    const Alignment referenceInRecord = align(reference, written);
    std::vector<std::pair<int, int>> onSideOf(meeting.turns.size(), {0, 0});
    for (qsizetype r = 0; r < reference.size(); ++r) {
        const int at = referenceInRecord.matched[std::size_t(r)];
        if (at < 0) continue;
        auto& [right, all] = onSideOf[turnOf[std::size_t(r)]];
        const auto& side = sides[std::size_t(at)];
        const bool onItsSide = side && *side == meeting.turns[turnOf[std::size_t(r)]].side;
        right += onItsSide ? 1 : 0;
        ++all;
        // A word without a side lowers its turn's count but is not listed here, since it was not
        // put on the wrong side.
        if (side && !onItsSide) score.wordsOffTheirSide.append(reference[r]);
    }
    for (const auto& [right, all] : onSideOf)
        score.turnsOnTheirSide.push_back(all ? std::optional<bool>(2 * right > all) : std::nullopt);
    // A scripted word that the recogniser heard but whose result word has no partner in the record
    // was lost between the two.
    const Alignment referenceInResult = align(reference, resultWords);
    for (qsizetype r = 0; r < reference.size(); ++r) {
        const int at = referenceInResult.matched[std::size_t(r)];
        if (at >= 0 && !kept[std::size_t(at)]) score.droppedReferenceWords.append(reference[r]);
    }

    // A turn's first word: the first word of that text in the result within a second of the turn.
    for (const RealMeeting::Turn& turn : meeting.turns) {
        // value(0) gives an empty string for a text without words. No result word is empty, so
        // such a turn gets no delay.
        const QString first = normalisedWords(turn.text).value(0);
        std::optional<double> delay;
        for (qsizetype i = 0; i < resultWords.size() && !delay; ++i)
            if (resultWords[i] == first && times[std::size_t(i)].first >= turn.start - 1.0 &&
                times[std::size_t(i)].first <= turn.end + 1.0)
                delay = times[std::size_t(i)].first - turn.start;
        score.firstWordDelays.push_back(delay);
    }
    return score;
}

// Each word of the text gets the same time, and words and times stay equally long, which
// WordsAroundCuts::of relies on.
void WordsAroundCuts::Timed::add(const QString& text, double time) {
    for (const QString& word : normalisedWords(text)) {
        words.append(word);
        times.push_back(time);
    }
}

// Finds words lost or doubled close to a cut. The alone words serve as a yardstick: a word missing
// there as well is not put down to the cut. With no cuts both lists stay empty, but the error
// counts are still filled.
WordsAroundCuts WordsAroundCuts::of(const Timed& said, const QStringList& alone, const Timed& record,
                                    const std::vector<double>& cuts, double near) {
    const auto around = [&](double time) {
        return std::any_of(cuts.begin(), cuts.end(), [&](double cut) { return std::abs(time - cut) <= near; });
    };
    const auto named = [](const QString& word, double time) { return QStringLiteral("%1 at %2 s").arg(word).arg(time, 0, 'f', 1); };
    const Alignment inRecord = align(said.words, record.words);
    const Alignment inAlone = align(said.words, alone);
    WordsAroundCuts found;
    found.recordErrors = inRecord.errors();
    found.aloneErrors = inAlone.errors();
    // Lost means said, found in alone, missing from the record and within near seconds of a cut,
    // the limit included.
    for (std::size_t r = 0; r < said.times.size(); ++r)
        if (inRecord.matched[r] < 0 && inAlone.matched[r] >= 0 && around(said.times[r]))
            found.lost.append(named(said.words[qsizetype(r)], said.times[r]));
    std::vector<bool> accounted(record.times.size(), false);
    for (const int at : inRecord.matched)
        if (at >= 0) accounted[std::size_t(at)] = true;
    const QStringList& words = record.words;
    for (qsizetype h = 0; h < words.size(); ++h) {
        // Looks at both neighbours because the alignment may pair either copy. With "the report"
        // said and "the the report" recorded, the second "the" is paired and the first is left
        // over beside its equal.
        const bool besideItself = (h > 0 && words[h - 1] == words[h]) || (h + 1 < words.size() && words[h + 1] == words[h]);
        if (!accounted[std::size_t(h)] && besideItself && around(record.times[std::size_t(h)]))
            found.doubled.append(named(words[h], record.times[std::size_t(h)]));
    }
    return found;
}

} // namespace sorvel::test
