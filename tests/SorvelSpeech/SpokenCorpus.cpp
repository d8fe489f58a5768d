/*
 * Turns short scripts and existing fixtures into named test situations: a microphone track, a
 * system track, their mix and a layout that tells who said what and when. corpusSituation finds
 * the name, and for a script goes through scripted, which hands digestOf's key and make to
 * madeOnce and reads the resulting folder back with RealMeeting::in. The room call and the long
 * talk skip make and cut their lines from audio that other fixtures hold. Finished situations and
 * spoken lines are also kept in static maps under locks for the life of the process.
 */
#include "SpokenCorpus.h"

#include "RoomCall.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sorvel::test {
namespace {

using Side = RealMeeting::Side;

// A line of a script, or a stretch where nobody speaks (text null: its kind is the voice's place).
struct Step {
    const char* voice = nullptr;
    const char* text = nullptr;
    // From this line's end to the next step's start; negative: the next starts that much before
    // this one ends.
    double after = 0.8;
    // The line starts in the middle of the one before: an interruption.
    bool middle = false;
    // Read only for a stretch; a spoken line is as long as its voice takes to say it. A stretch in
    // turn ignores after and middle, and make puts a fixed quiet on both sides of it.
    double seconds = 0;
};

// Filled with designated initialisers, so the order of the fields matters to the scripts below.
// The strings are owned because leak puts its names together at run time, while the steps point at
// literals.
struct Script {
    // Serves both as the name corpusSituation looks up and as part of the folder's name, so two
    // scripts must not share it.
    std::string name;
    std::string title;
    std::vector<Step> steps;
    const char* language = "en";
    const char* spoken = "en";
    // recorded and imported, like title, are passed on to the Situation and stay out of digestOf:
    // changing them does not call for new audio.
    bool recorded = true;
    bool imported = true;
    // After the last sound, before the end of the tracks.
    double tail = 1.5;
    // The other side's sound heard again in the microphone: its level against the original, and
    // how much later.
    double leakDb = 0;
    // Read only when leakDb is not 0; a level of 0 switches the leak off and does not mean a leak
    // at full loudness.
    double leakMs = 0;
};

// Who speaks: the side's track the voice is on. "video" is a clip that another application plays
// on the computer's sound beside the other side.
struct Voice {
    const char* name;
    Side side;
};
// A voice used in a script needs a row here, or sideOf throws. It also needs a model in
// voiceModelOf or a branch of its own in utter.
const Voice voiceTable[] = {
    {"anna", Side::owner},
    {"john", Side::other},
    {"video", Side::other},
    {"ru-fast", Side::other},
};

// The real voice's model folder name; none for espeak-ng's.
std::optional<QString> voiceModelOf(std::string_view voice) {
    if (voice == "anna") return ownerVoice;
    if (voice == "john") return otherVoice;
    if (voice == "video") return thirdVoice;
    return std::nullopt;
}

// Compares the characters, not the pointers, since the names come from different literals. make
// asks for the side before it speaks the line, so a misspelt voice fails before any synthesis for
// it.
Side sideOf(const char* voice) {
    for (const Voice& each : voiceTable)
        if (std::string_view(each.name) == voice) return each.side;
    throw std::runtime_error(std::string("the corpus has no voice ") + voice);
}

// Numbers are written as Whisper writes them (digits, "12%") and said by the voices in words, so
// the reference is what a right record holds.
const Step numbers[] = {
    {"john", "My name is Daniel Okafor, and I am calling about order 4729."},
    {"john", "The meeting with Doctor Svetlana Ivanova is on Tuesday, the 14th of March, at 3:30 in the afternoon.", 1.0},
    {"john", "Please transfer 2,450 euros to account 771903 before Friday."},
    {"john", "Our offices are in Zurich, Nairobi and Osaka, and Mr. Kowalski runs the one in Warsaw.", 1.0},
    {"john", "The contract was signed on the 2nd of January 2024 and runs for 18 months."},
    {"john", "Call Ms. Tanaka at extension 305, or write to her before the 21st.", 1.2},
    {"john", "We expect 12% growth, which is about 1.5 million dollars more than last year."},
    {"john", "Siobhan Murphy and Raj Patel will present the results on June 30th."},
};

// Shared: the leak scripts play these lines too, and longMeeting takes them first. An edit here
// therefore changes several situations.
const Step dialog[] = {
    {"anna", "Hi John, thanks for making time. How was the trip to Berlin?"},
    {"john", "It was fine, a bit long. The trains were late on the way back.", 0.7},
    {"anna", "Did you meet the new supplier while you were there?", 0.6},
    {"john", "I did. They can deliver the first batch in three weeks, but the price is higher than we hoped."},
    {"anna", "How much higher?", 0.6},
    {"john", "About ten percent. I told them we need to think about it.", 0.7},
    {"anna", "That is fair. Let us compare it with the other offer before we decide.", 0.7},
    {"john", "Agreed. I will put both offers in one table and share it tomorrow."},
    {"anna", "Perfect. Talk to you on Monday then.", 0.6},
    {"john", "See you on Monday."},
};

// A negative pause pulls the next start back: if the first line ends at 6.0 s, -1.0 starts John at
// 5.0 s while Anna still speaks. The lines marked true ignore the pause before them and start
// halfway through the previous line.
const Step overlaps[] = {
    {"anna", "So the plan is to move the launch to the second week of May, if the tests go well.", -1.0},
    {"john", "That works for me, but we should tell the sales team early.", 0.7},
    {"anna", "I will write to them today, and I will also ask about the new price list for the partners."},
    {"john", "Sorry, which price list do you mean?", 0.6, true},
    {"anna", "The one for the partners in Spain and Italy.", -0.6},
    {"john", "Right, I have a draft of it somewhere.", 0.8},
    {"anna", "Good, send it to me when you find it, and we will go through it together on Thursday."},
    {"john", "Thursday morning is best.", 0.7, true},
    {"anna", "Morning it is. Thanks, John."},
};

const Step quick[] = {
    {"anna", "Ready?", 0.3},   {"john", "Yes.", 0.3},          {"anna", "Slides?", 0.3},
    {"john", "Sent them.", 0.25}, {"anna", "Numbers?", 0.3},   {"john", "Still checking.", 0.3},
    {"anna", "By noon?", 0.25}, {"john", "Sure.", 0.3},        {"anna", "Room booked?", 0.3},
    {"john", "Room four.", 0.3}, {"anna", "Great, thanks.", 0.3}, {"john", "No problem.", 0.4},
    {"anna", "Lunch after?", 0.3}, {"john", "Why not.", 0.3},  {"anna", "One o'clock.", 0.3},
    {"john", "Deal."},
};

const Step video[] = {
    {"anna", "Before we start, can you see my screen?"},
    {"john", "Yes, I can see it. Let me play the short clip from the customer first.", 0.6},
    {"video", "Welcome to our store. Today we will show you how to set up your new coffee machine in five easy steps.", 0.5},
    {"video", "First, fill the water tank and press the power button.", 1.0},
    {"john", "That was the old version of the video.", 0.7},
    {"anna", "I see. The new one should be shorter and friendlier.", -0.5},
    {"video", "Next, choose the size of your cup and wait for the light to turn green."},
    {"john", "Let me stop it here. What do you think about the voice?", 0.7},
    {"anna", "The voice is good, but the music is too loud."},
};

const Step lastWord[] = {
    {"john", "I think that is everything for today.", 0.7},
    {"anna", "Yes, thank you for the update, and have a good weekend.", 0.6},
    {"john", "You too.", 0.5},
    {"anna", "Bye."},
};

// The repeats are part of the reference text, so a record that folds them into one loses words
// that were really said.
const Step repetition[] = {
    {"john", "Yes, yes, yes, I know."},
    {"john", "The password is red, red, blue, red."},
    {"john", "Again, the deadline is Friday. The deadline is Friday.", 1.0},
    {"john", "Check, check, 1, 2, 3. Check, check, 1, 2, 3."},
    {"john", "It is very, very important that nobody is late."},
    {"john", "Please say it after me: ready, steady, go. Ready, steady, go."},
};

const Step russian[] = {
    {"ru-fast", "Добрый день, коллеги. Сегодня мы обсудим бюджет на следующий квартал."},
    {"ru-fast", "Продажи выросли, но расходы тоже увеличились, и это нас беспокоит."},
    {"ru-fast", "Нам нужно нанять двух новых инженеров до конца весны."},
    {"ru-fast", "Давайте встретимся ещё раз в четверг в десять часов утра."},
    {"ru-fast", "Спасибо всем, до свидания."},
};

// In a stretch the 0 and false only fill the places of after and middle; 15 is its length. With
// the default pause of 0.8 s and 1 s of quiet on both sides, the next line starts 0.8 + 1 + 15 + 1
// = 17.8 s after the previous one ends.
const Step quiet[] = {
    {"anna", "Let me check something, one moment."},
    {"silence", nullptr, 0, false, 15},
    {"john", "Are you still there?"},
    {"music", nullptr, 0, false, 15},
    {"anna", "Yes, sorry, my neighbour is playing music."},
    {"fan", nullptr, 0, false, 15},
    {"john", "I can hear a fan now."},
    {"keys", nullptr, 0, false, 15},
    {"anna", "I am typing the notes. Done."},
};

// Gives a layout with stretches and no turns. The first stretch runs from 2 to 17 s, the next ones
// start at 19, 36 and 53 s, and the last ends at 63 s; a tail of 1 s makes the tracks 64 s long.
const Step noSpeech[] = {
    {"music", nullptr, 0, false, 15},
    {"fan", nullptr, 0, false, 15},
    {"keys", nullptr, 0, false, 15},
    {"silence", nullptr, 0, false, 10},
};

// Constant arrays above, so that they are whole before any dynamic initialisation asks for them.
template <std::size_t n>
std::vector<Step> lines(const Step (&steps)[n]) {
    return {std::begin(steps), std::end(steps)};
}

// The minus sign of the level doubles as the dash in the name: -18 and 40 give "leak-18dB-40ms".
// The level must not be 0, which make takes as no leak.
Script leak(int db, int ms) {
    return {.name = "leak" + std::to_string(db) + "dB-" + std::to_string(ms) + "ms",
            .title = "the call with the other side leaking into the microphone at " + std::to_string(db) + " dB, " +
                     std::to_string(ms) + " ms",
            .steps = lines(dialog),
            .imported = false,
            .leakDb = double(db),
            .leakMs = double(ms)};
}

const std::vector<Script>& scripts() {
    // Built on the first call and then shared, so callers may keep references into it. corpusNames
    // lists the scripts in this order.
    static const std::vector<Script> all = [] {
        std::vector<Script> made = {
            {.name = "numbers", .title = "numbers, names and dates, one voice", .steps = lines(numbers), .recorded = false},
            {.name = "dialog", .title = "two voices, as a call and as an imported file", .steps = lines(dialog)},
            {.name = "overlaps", .title = "two voices overlapping at a line's end and in its middle", .steps = lines(overlaps)},
            {.name = "quick", .title = "quick exchanges: short lines, short gaps", .steps = lines(quick)},
            {.name = "video", .title = "a call with a video's voice on the computer's sound beside the other side",
             .steps = lines(video), .imported = false},
        };
        // Varies one thing at a time around -18 dB and 40 ms: three levels at 40 ms, and three
        // delays at -18 dB.
        for (const auto& [db, ms] : {std::pair{-24, 40}, {-18, 20}, {-18, 40}, {-18, 80}, {-12, 40}})
            made.push_back(leak(db, ms));
        // A tail of 0.3 s in place of 1.5 leaves the word right against the end of the tracks.
        made.push_back({.name = "last-word", .title = "«Bye.» in the file's last second", .steps = lines(lastWord), .tail = 0.3});
        made.push_back({.name = "russian-fast", .title = "espeak-ng Russian at a fast rate, Russian chosen",
                        .steps = lines(russian), .language = "ru", .spoken = "ru", .recorded = false});
        made.push_back({.name = "russian-fast-detected", .title = "espeak-ng Russian at a fast rate, language detected",
                        .steps = lines(russian), .language = "", .spoken = "ru", .recorded = false});
        made.push_back({.name = "repetition", .title = "repetition on purpose, one voice", .steps = lines(repetition),
                        .recorded = false});
        made.push_back({.name = "quiet", .title = "lines between silence, music, a fan and keys", .steps = lines(quiet)});
        made.push_back({.name = "no-speech", .title = "music, a fan, keys and silence, nobody speaking",
                        .steps = lines(noSpeech), .imported = false, .tail = 1.0});
        return made;
    }();
    return all;
}

// A 10-minute meeting of two voices taking turns: the corpus's lines said again and again, each
// by the voice whose turn it is, with the pauses of a meeting (about a third of its time).
Script longMeeting() {
    std::vector<const char*> said;
    // A generic lambda, because each array has its own length and so its own type. The null test
    // on text comes first, as a string_view must not be made from null. Only the words are taken;
    // pauses and interruptions of the source scripts are dropped.
    const auto take = [&](const auto& steps) {
        for (const Step& step : steps)
            if (step.text && std::string_view(step.voice) != "video" && std::string_view(step.text) != "Bye.")
                said.push_back(step.text);
    };
    // These five calls collect 10 + 9 + 6 + 3 + 8 = 36 lines. As 36 is even, a line falls to the
    // same voice on every round, so utter finds it already spoken. An odd count would swap the
    // voices each round and double the synthesis.
    take(dialog);
    take(overlaps);
    take(video);
    take(lastWord);
    take(numbers);
    // They average 1.55 s. There are eight of them against 36 lines, so a line meets a different
    // pause on the next round.
    constexpr double pauses[] = {0.6, 1.2, 2.0, 0.9, 3.0, 1.5, 0.7, 2.5};
    constexpr double seconds = 600;
    // An estimate that only decides how many lines are needed; make lays them out by their real
    // length, so the finished meeting is not exactly 600 s long.
    constexpr double wordsASecond = 2.6;
    Script script{.name = "meeting-10min", .title = "a 10-minute meeting of two voices, a third of it pauses"};
    double time = 0;
    for (std::size_t n = 0; time < seconds; ++n) {
        const char* text = said[n % said.size()];
        const double after = pauses[n % std::size(pauses)];
        script.steps.push_back({n % 2 == 0 ? "anna" : "john", text, after});
        // The first line has 12 words: 12 / 2.6 + 0.6 is about 5.2 s. The loop tests the time
        // before adding a line, so the last one may run past the limit.
        time += double(QString::fromUtf8(text).split(QLatin1Char(' ')).size()) / wordsASecond + after;
    }
    return script;
}

constexpr int rate = RoomCall::rate;
// Quiet before the first line or stretch, in seconds.
constexpr double lead = 1.0;
// The shortest pause between two lines of one voice.
constexpr double ownPause = 0.3;
// Quiet on each side of a stretch, in seconds, so that its sound does not touch a line.
constexpr double around = 1.0;

// A voice's line at the tracks' rate, cut to its speech less a margin at each end.
struct Utterance {
    Samples samples;
    // Seconds of sound kept before and after the speech. make takes them off, so that start and
    // end in the layout mark the speech itself.
    double margin = 0;
};

// Speaks a line once per process and returns a copy from then on. The key holds the text of the
// voice's name, not its address. If synthesis throws, nothing is stored and the next call tries
// again.
Utterance utter(const char* voice, const QString& text, const QString& work) {
    static std::map<std::pair<QByteArray, QString>, Utterance> made;
    static std::mutex lock;
    // Held through the synthesis as well, so a second caller with the same line waits for it
    // instead of speaking it again.
    const std::lock_guard held(lock);
    const auto key = std::pair{QByteArray(voice), text};
    if (const auto found = made.find(key); found != made.end()) return found->second;
    Utterance said;
    const std::string_view name(voice);
    if (name == "ru-fast") {
        // espeak-ng takes -s in words per minute.
        said.samples = espoken({QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-s"), QStringLiteral("330")}, text, work);
    } else {
        // value() throws for a voice that has no model, so a new espeak-ng voice needs its own
        // branch above.
        const QString folder = realModel(voiceModelOf(name).value());
        const QString resampled = work + QStringLiteral("/line-48k.wav");
        // Writing at the tracks' rate and reading back is the conversion; addAt needs every piece
        // at that rate. The file is overwritten by the next line, so it is read at once.
        writeWav(speak(folder, text), resampled, rate);
        said.samples = readWav(resampled);
        // speak keeps this much beside the speech.
        said.margin = 0.03;
    }
    return made.emplace(key, said).first->second;
}

// Adds to what is already there, which is how overlapping lines and sounds mix on one track. The
// track grows when the piece reaches past its end. A time of 0.5 s is sample 24000, and a negative
// time is moved to 0 with the piece kept whole.
void addAt(std::vector<float>& track, const std::vector<float>& piece, double at) {
    const auto from = std::size_t(std::max<long long>(0, std::llround(at * rate)));
    if (track.size() < from + piece.size()) track.resize(from + piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i) track[from + i] += piece[i];
}

// Names the state of a script's audio: what make reads from the script, and the models it speaks
// with. A field that make starts to read has to be added here, or an older folder would still
// match.
QByteArray digestOf(const Script& script) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // lead, ownPause, around and the settings in utter are not hashed. After a change to them or
    // to make, this text has to change too, which gives all scripts new keys.
    hash.addData("corpus v2");
    hash.addData(QByteArray::fromStdString(script.name) + script.language + script.spoken + QByteArray::number(script.tail) +
                 QByteArray::number(script.leakDb) + QByteArray::number(script.leakMs));
    for (const Step& step : script.steps)
        hash.addData(QByteArray(step.voice) + (step.text ? step.text : "") + QByteArray::number(step.after) +
                     QByteArray::number(int(step.middle)) + QByteArray::number(step.seconds));
    // Only the voices it speaks with: the tests fetch two of the three.
    std::set<QString> voices;
    // The test of text keeps stretches out, whose voice field holds a kind of sound. The set
    // counts a model once, in a fixed order.
    for (const Step& step : script.steps)
        if (const std::optional<QString> voice = step.text ? voiceModelOf(step.voice) : std::nullopt) voices.insert(*voice);
    for (const QString& voice : voices) {
        // The stamp's content stands for the model, so a newly converted voice leads to new audio.
        // A stamp that cannot be opened adds nothing to the hash.
        QFile stamp(realModel(voice) + QStringLiteral("/.converted"));
        if (stamp.open(QIODevice::ReadOnly)) hash.addData(stamp.readAll());
    }
    return hash.result().toHex().left(16);
}

// The tracks, the mix and each line alone in the folder; their layout.
QJsonObject make(const Script& script, const QString& folder) {
    // Lies inside the target folder, so the finished files can be moved by a plain rename. The
    // random name keeps two runs in the same folder from writing over each other's files.
    const QString work = folder + QStringLiteral("/.making-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(work);
    // Indexed by Side: the owner's track must be 0, as it is written as the microphone, and the
    // other side's 1, as it becomes the system sound.
    std::vector<float> tracks[2];
    QJsonArray turns;
    QJsonArray stretches;
    double time = lead;
    double previousStart = 0;
    double previousEnd = 0;
    // The latest end of anything so far. It is kept apart from previousEnd, because an interrupted
    // line can outlast the line that broke into it.
    double last = 0;
    // A voice says one line at a time: after an interruption its next line waits for its last.
    std::map<std::string, double> saidUntil;
    int index = 0;
    for (const Step& step : script.steps) {
        if (!step.text) {
            const std::string_view kind(step.voice);
            const double start = time + around;
            // Music comes from the computer, so it goes on the system track; the fan and the keys
            // are in the room, so they go on the microphone's. Silence adds no samples but is
            // still listed as a stretch. The fan is louder here than roomFan's default, -35
            // against -45 dBFS.
            if (kind == "music") addAt(tracks[int(Side::other)], roomMusic(step.seconds), start);
            else if (kind == "fan") addAt(tracks[int(Side::owner)], roomFan(step.seconds, -35), start);
            else if (kind == "keys") addAt(tracks[int(Side::owner)], roomKeys(step.seconds), start);
            stretches.append(QJsonObject{{QStringLiteral("kind"), QString::fromLatin1(step.voice)},
                                         {QStringLiteral("start"), start},
                                         {QStringLiteral("end"), start + step.seconds}});
            time = start + step.seconds + around;
            last = std::max(last, start + step.seconds);
            continue;
        }
        const Side side = sideOf(step.voice);
        const Utterance said = utter(step.voice, QString::fromUtf8(step.text), work);
        const auto until = saidUntil.find(step.voice);
        // Say Anna speaks from 10 to 14 s and John interrupts at (10 + 14) / 2 = 12, ending at 13
        // with a pause of 0.6. Anna's next line would start at 13.6, over her own voice, so it
        // waits until 14 + 0.3 = 14.3.
        const double start = std::max(step.middle ? (previousStart + previousEnd) / 2 : time,
                                      until == saidUntil.end() ? 0.0 : until->second + ownPause);
        // Samples of 2.06 s with a margin of 0.03 hold 2.00 s of speech, and only that counts as
        // the turn.
        const double end = start + said.samples.seconds() - 2 * said.margin;
        // Placed earlier by the margin, so that the speech itself, not the quiet before it, begins
        // at start.
        addAt(tracks[int(side)], said.samples.values, start - said.margin);
        // Holds the line without its neighbours, the leak or the room's sounds, even where the
        // tracks overlap.
        const QString alone = folder + QStringLiteral("/line-%1.wav").arg(index++, 2, 10, QLatin1Char('0'));
        writeWav(said.samples, alone, 16000);
        turns.append(QJsonObject{{QStringLiteral("side"), side == Side::owner ? QStringLiteral("owner") : QStringLiteral("other")},
                                 {QStringLiteral("voice"), QString::fromLatin1(step.voice)},
                                 {QStringLiteral("text"), QString::fromUtf8(step.text)},
                                 {QStringLiteral("start"), start},
                                 {QStringLiteral("end"), end},
                                 {QStringLiteral("alone"), alone}});
        previousStart = start;
        previousEnd = end;
        saidUntil[step.voice] = end;
        // Counted from this line's end even if the line before it is still being said; the wait
        // for one's own last line is added at the next start.
        time = end + step.after;
        last = std::max(last, end);
    }
    const double seconds = last + script.tail;
    // Gives both tracks the same length, padding the shorter with silence. The leak loop below
    // depends on it, since it reads one track within the bounds of the other.
    for (std::vector<float>& track : tracks) track.resize(std::size_t(seconds * rate));
    if (script.leakDb != 0) {
        // What the speakers play, heard again by the microphone.
        const auto delay = std::size_t(std::llround(script.leakMs / 1000 * rate));
        // Decibels of amplitude, hence the division by 20: -18 dB is a factor of about 0.126.
        const auto gain = float(std::pow(10.0, script.leakDb / 20));
        // Reads only the system track, which stays unchanged, so there is a single echo and no
        // echo of the echo. The layout does not list the leaked speech as the user's.
        for (std::size_t i = 0; i + delay < tracks[0].size(); ++i) tracks[0][i + delay] += gain * tracks[1][i];
    }
    writeWav({tracks[0], rate}, work + QStringLiteral("/microphone.wav"));
    writeWav({tracks[1], rate}, work + QStringLiteral("/system.wav"));
    sox({QStringLiteral("-m"), work + QStringLiteral("/microphone.wav"), work + QStringLiteral("/system.wav"), QStringLiteral("-r"),
         QStringLiteral("16000"), work + QStringLiteral("/mixed.wav")});
    for (const QString& name : {QStringLiteral("microphone.wav"), QStringLiteral("system.wav"), QStringLiteral("mixed.wav")}) {
        // QFile::rename does not replace an existing file, so one left by an earlier run has to go
        // first. The move starts only after all three files are written.
        QFile::remove(folder + QLatin1Char('/') + name);
        QFile::rename(work + QLatin1Char('/') + name, folder + QLatin1Char('/') + name);
    }
    QDir(work).removeRecursively();
    return QJsonObject{{QStringLiteral("seconds"), seconds}, {QStringLiteral("turns"), turns},
                       {QStringLiteral("stretches"), stretches}};
}

// Each line cut from the clean sound of its side (a little beside it kept), as a line alone.
QJsonArray linesAlone(const std::vector<RealMeeting::Turn>& turns, const QString (&clean)[2], const QString& folder) {
    // An empty first path stands for a recording without a microphone track; none of its turns may
    // then be the owner's, as there would be nothing to cut from.
    const Samples sides[2] = {clean[0].isEmpty() ? Samples{} : readWav(clean[0]), readWav(clean[1])};
    QJsonArray out;
    int index = 0;
    for (const RealMeeting::Turn& turn : turns) {
        const Samples& from = sides[int(turn.side)];
        // A margin of 0.05 s is kept on both sides, held within the file at its start here and at
        // its end below. At 48 kHz a turn from 4.00 to 5.50 s becomes roughly samples 189600 to
        // 266400. The turn must start inside the file.
        const auto begin = std::size_t(std::max(0.0, turn.start - 0.05) * from.rate);
        const auto end = std::min(from.values.size(), std::size_t((turn.end + 0.05) * from.rate));
        const QString alone = folder + QStringLiteral("/line-%1.wav").arg(index++, 3, 10, QLatin1Char('0'));
        writeWav({std::vector<float>(from.values.begin() + std::ptrdiff_t(begin), from.values.begin() + std::ptrdiff_t(end)), from.rate},
                 alone, 16000);
        // Unlike make's turns, these carry no voice, so callers set Situation's voices themselves
        // and do not count names as scripted does.
        out.append(QJsonObject{{QStringLiteral("side"), turn.side == Side::owner ? QStringLiteral("owner") : QStringLiteral("other")},
                               {QStringLiteral("text"), turn.text},
                               {QStringLiteral("start"), turn.start},
                               {QStringLiteral("end"), turn.end},
                               {QStringLiteral("alone"), alone}});
    }
    return out;
}

// The tests' room call with its real voices: the fan under the user, the music under the other
// side, as two tracks.
Situation roomSituation() {
    const RoomCall& call = RoomCall::spokenBy(RoomCall::Voices::real);
    std::vector<RealMeeting::Turn> turns;
    for (const RoomCall::Line& line : call.lines) turns.push_back({line.side, line.text, line.start, line.end});
    QJsonObject document;
    // The key is a hash of the call's path, not of its sound, so the folder follows the call only
    // as far as its path does.
    const QString folder = madeOnce(QStringLiteral("corpus-room"), QCryptographicHash::hash(call.microphone.toUtf8(), QCryptographicHash::Sha256).toHex().left(16),
                                    [&](const QString& into) {
                                        QFile::copy(call.microphoneWithFan, into + QStringLiteral("/microphone.wav"));
                                        // An explicit volume of 1 keeps the voice and the music at
                                        // their own levels; with -m alone SoX would halve two
                                        // inputs. Both are stereo, and -c 1 brings them down to
                                        // one channel.
                                        sox({QStringLiteral("-m"), QStringLiteral("-v"), QStringLiteral("1"), call.otherSide,
                                             QStringLiteral("-v"), QStringLiteral("1"), call.music, QStringLiteral("-c"),
                                             QStringLiteral("1"), into + QStringLiteral("/system.wav")});
                                        sox({QStringLiteral("-m"), into + QStringLiteral("/microphone.wav"),
                                             into + QStringLiteral("/system.wav"), QStringLiteral("-r"), QStringLiteral("16000"),
                                             into + QStringLiteral("/mixed.wav")});
                                        // The lines are cut from the tracks without fan and music,
                                        // so each one alone is the voice by itself.
                                        const QString clean[2] = {call.microphone, call.otherSide};
                                        return QJsonObject{{QStringLiteral("seconds"), call.seconds},
                                                           {QStringLiteral("turns"), linesAlone(turns, clean, into)}};
                                    },
                                    document);
    return {.name = QStringLiteral("room"),
            .title = QStringLiteral("the room call: a fan under the user, music under the other side"),
            .meeting = RealMeeting::in(folder, document),
            .language = QStringLiteral("en"),
            .spoken = QStringLiteral("en"),
            .recorded = true,
            .voices = true};
}

// The long talk of one voice as an imported file.
Situation talkSituation() {
    const OneVoiceTalk& talk = OneVoiceTalk::get(600);
    std::vector<RealMeeting::Turn> turns;
    for (const OneVoiceTalk::Line& line : talk.lines) turns.push_back({Side::other, line.text, line.start, line.end});
    QJsonObject document;
    const QString folder = madeOnce(QStringLiteral("corpus-talk"), QCryptographicHash::hash(talk.path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16),
                                    [&](const QString& into) {
                                        // The whole talk belongs to the other side, so the owner's
                                        // place stays empty.
                                        const QString clean[2] = {QString(), talk.path};
                                        return QJsonObject{{QStringLiteral("seconds"), talk.seconds},
                                                           {QStringLiteral("turns"), linesAlone(turns, clean, into)}};
                                    },
                                    document);
    Situation made{.name = QStringLiteral("talk-10min"),
                   .title = QStringLiteral("a 10-minute talk of one voice"),
                   .meeting = RealMeeting::in(folder, document),
                   .language = QStringLiteral("en"),
                   .spoken = QStringLiteral("en"),
                   .imported = true};
    // The maker above writes only single lines, no tracks. The mix therefore points at the talk's
    // own file, and the two track paths are cleared, as an imported file has no separate sides.
    made.meeting.mixed = talk.path;
    made.meeting.microphone.clear();
    made.meeting.system.clear();
    return made;
}

Situation scripted(const Script& script) {
    QJsonObject document;
    // The digest is part of the request, so an edited script does not get the audio of its earlier
    // wording.
    const QString folder = madeOnce(QStringLiteral("corpus-") + QString::fromStdString(script.name), digestOf(script),
                                    [&](const QString& into) { return make(script, into); }, document);
    Situation made{.name = QString::fromStdString(script.name),
                   .title = QString::fromStdString(script.title),
                   .meeting = RealMeeting::in(folder, document),
                   .language = QString::fromLatin1(script.language),
                   .spoken = QString::fromLatin1(script.spoken),
                   .recorded = script.recorded,
                   .imported = script.imported};
    // Counts different names, not sides: a talk by "john" alone has one voice, and a script of
    // stretches has none, so voices is false for both.
    QStringList voices;
    for (const RealMeeting::Turn& turn : made.meeting.turns)
        if (!voices.contains(turn.voice)) voices.append(turn.voice);
    made.voices = voices.size() > 1;
    return made;
}

} // namespace

// Lists names without making any audio. New entries in scripts() appear by themselves, but the
// four names written out here must match the ones corpusSituation tests for.
QStringList corpusNames(bool slow) {
    QStringList names{QStringLiteral("meeting")};
    for (const Script& script : scripts()) names.append(QString::fromStdString(script.name));
    names << QStringLiteral("room");
    // The two ten-minute situations are listed only on request; corpusSituation makes them for
    // whoever asks by name.
    if (slow) names << QStringLiteral("talk-10min") << QStringLiteral("meeting-10min");
    return names;
}

// Makes a situation on first use and returns the kept one afterwards. The references stay valid
// while others are added, because std::map does not move its elements.
const Situation& corpusSituation(const QString& name) {
    static std::map<QString, Situation> made;
    // Held while a situation is being made, so another thread waits even for a different name.
    // Being recursive, it lets the thread that holds it ask for a situation again.
    static std::recursive_mutex lock;
    const std::lock_guard held(lock);
    if (const auto found = made.find(name); found != made.end()) return found->second;
    const auto keep = [&](Situation situation) -> const Situation& { return made.emplace(name, std::move(situation)).first->second; };
    if (name == QStringLiteral("meeting"))
        return keep({.name = name,
                     .title = QStringLiteral("the tests' meeting: two voices, pauses, an overlap, the quiet"),
                     .meeting = RealMeeting::get(),
                     .language = QStringLiteral("en"),
                     .spoken = QStringLiteral("en"),
                     .recorded = true,
                     .imported = true,
                     .voices = true});
    if (name == QStringLiteral("room")) return keep(roomSituation());
    if (name == QStringLiteral("talk-10min")) return keep(talkSituation());
    // Handled apart because longMeeting is not among scripts(), which corpusNames lists in full
    // even when slow is false.
    if (name == QStringLiteral("meeting-10min")) return keep(scripted(longMeeting()));
    for (const Script& script : scripts())
        if (name == QString::fromStdString(script.name)) return keep(scripted(script));
    // A name that nothing above matches is an error in the caller; nothing is stored for it.
    throw std::runtime_error("the corpus has no situation " + name.toStdString());
}

} // namespace sorvel::test
