/*
 * Makes the test data for the speaker tests: recordings of two synthetic voices, call audio
 * derived from them, model folders, altered ONNX files and model archives on a loopback mirror. A
 * script of turns is hashed into a file name; if the cache folder holds a matching WAV and layout
 * they are loaded, otherwise espeak-ng and sox make them. ffmpeg derives further copies, cached in
 * the same way. Audio is made under a unique name and renamed into place, so several processes can
 * share the cache.
 */
#include "SpeakerFixture.h"

#include "SorvelModelMirror/ModelFileRecord.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <stdexcept>
#include <unistd.h>

namespace sorvel::test {
namespace {

// Field numbers of onnx.proto's ModelProto and StringStringEntryProto.
constexpr quint64 metadataField = 14;

// Each byte gives seven bits, lowest group first, and a set top bit says that another byte
// follows: 0x96 0x01 reads as 22 + (1 << 7) = 150. The position moves past the bytes read. Input
// ending inside a number throws, and so does a tenth byte that still asks for more.
quint64 readVarint(const QByteArray& bytes, qsizetype& at) {
    quint64 value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= bytes.size()) throw std::runtime_error("truncated varint");
        const auto byte = quint8(bytes[at++]);
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return value;
    }
    throw std::runtime_error("bad varint");
}

// The body runs before the test, so zero still gets its one byte; 300 becomes 0xAC 0x02.
void writeVarint(QByteArray& out, quint64 value) {
    do {
        quint8 byte = value & 0x7f;
        value >>= 7;
        if (value) byte |= 0x80;
        out.append(char(byte));
    } while (value);
}

// Wire type 2 puts the byte count before the content, so strings and nested messages are written
// alike. For field 14 the tag is 14 << 3 | 2 = 114, a single byte.
void writeDelimited(QByteArray& out, quint64 field, const QByteArray& bytes) {
    writeVarint(out, field << 3 | 2);
    writeVarint(out, quint64(bytes.size()));
    out.append(bytes);
}

// The payload is filled only for length-delimited fields; other values are kept in raw alone.
struct TopField {
    quint64 number;
    QByteArray raw; // the whole field, tag included
    QByteArray payload;
};

// Splits a message without its schema: the low three bits of a tag tell how far to skip, the rest
// is the field number. Nested messages stay unparsed, so a caller passes a payload back in to go
// one level deeper, as fixtureMetadata does.
std::vector<TopField> topFields(const QByteArray& bytes) {
    std::vector<TopField> fields;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype start = at;
        const quint64 tag = readVarint(bytes, at);
        QByteArray payload;
        switch (tag & 7) {
        case 0:
            // The value is dropped; the call is needed to move past a number whose length is not
            // known beforehand.
            readVarint(bytes, at);
            break;
        case 1:
            at += 8;
            break;
        case 5:
            at += 4;
            break;
        case 2: {
            const auto length = qsizetype(readVarint(bytes, at));
            payload = bytes.mid(at, length);
            at += length;
            break;
        }
        default:
            throw std::runtime_error("unknown wire type");
        }
        // Cut out from the tag's first byte on rather than encoded again, so a copied field keeps
        // its exact bytes.
        fields.push_back({tag >> 3, bytes.mid(start, at - start), payload});
    }
    return fields;
}

// Indexed by a turn's voice number, so both arrays must keep the same order and length.
const QString voiceNames[] = {QStringLiteral("ru+m3"), QStringLiteral("ru+f3")};
const QString voicePitches[] = {QStringLiteral("30"), QStringLiteral("75")};
constexpr double phrasePause = 0.3;
constexpr double turnPause = 1.0;
// A turn: the voice, its phrases and the pause before it.
struct Said {
    int voice = 0;
    QStringList phrases;
    double pause = turnPause;
};
using Script = std::vector<Said>;
const Script script{
    {0,
     {QStringLiteral("Добрый день, коллеги. Начинаем наше совещание."),
      QStringLiteral("Сегодня мы обсудим планы на следующий квартал."),
      QStringLiteral("Первый вопрос касается бюджета отдела."),
      QStringLiteral("Второй вопрос о найме новых сотрудников.")}},
    {1,
     {QStringLiteral("Спасибо. Мне кажется, что сроки слишком короткие."),
      QStringLiteral("Давайте перенесём выпуск на две недели."),
      QStringLiteral("Тогда команда успеет всё проверить."),
      QStringLiteral("И заказчик получит готовую версию.")}},
    {0,
     {QStringLiteral("Я согласен, это разумное решение."),
      QStringLiteral("Тогда запишем это в протокол встречи."),
      QStringLiteral("Бюджет при этом остаётся прежним."),
      QStringLiteral("Найм обсудим на следующей неделе.")}},
    {1,
     {QStringLiteral("Хорошо, я подготовлю отчёт до вечера."),
      QStringLiteral("Отправлю его всем участникам встречи."),
      QStringLiteral("Есть ли ещё вопросы у команды?"), QStringLiteral("Тогда на сегодня всё, спасибо.")}},
};
// The same two voices on another day, saying other things.
const Script anotherScript{
    {1,
     {QStringLiteral("Здравствуйте, я посмотрела отчёт за прошлый месяц."),
      QStringLiteral("Продажи выросли, но расходы тоже увеличились."),
      QStringLiteral("Предлагаю пересмотреть договор с поставщиком."),
      QStringLiteral("Иначе к лету мы выйдем за рамки плана.")}},
    {0,
     {QStringLiteral("Хорошее замечание, я поговорю с ними завтра."),
      QStringLiteral("Кроме того, нужно обновить сайт компании."),
      QStringLiteral("Старая версия работает слишком медленно."),
      QStringLiteral("Дизайнеры обещали макет к понедельнику.")}},
    {1,
     {QStringLiteral("Отлично, тогда я соберу замечания отдела."),
      QStringLiteral("Пришлю их вам до конца недели."),
      QStringLiteral("И давайте созвонимся в четверг утром."),
      QStringLiteral("Всем спасибо, до встречи.")}},
};

// A conversation of about that many seconds from the phrases of both scripts: turns of one to
// three phrases, mostly taken in turn, every seventh by the same voice again after a long pause,
// with pauses from 0.5 to 3 s between them.
Script conversationScript(double seconds) {
    QStringList phrases;
    for (const Script* from : {&script, &anotherScript})
        for (const Said& said : *from)
            phrases += said.phrases;
    // Five lengths, six pauses and a voice pattern of seven turns share no common factor, so the
    // whole pattern comes back only after 210 turns.
    const int lengths[] = {2, 1, 3, 1, 2};
    const double pauses[] = {0.5, 1.2, 0.8, 2.0, 0.6, 1.5};
    Script made;
    double time = 0;
    int voice = 0;
    qsizetype next = 0;
    // The length is an estimate and ends with a whole turn: for 9 s, turn 0 counts 0.5 + 2 * 2.7 =
    // 5.9, turn 1 brings it to 9.8, and the loop stops. Once the 16 + 12 = 28 phrases are used up,
    // they start again from the first.
    for (int turn = 0; time < seconds; ++turn) {
        Said said{voice, {}, pauses[turn % 6]};
        if (turn % 7 == 6) said.pause = 3.0;
        for (int i = 0; i < lengths[turn % 5]; ++i)
            said.phrases.append(phrases[next++ % phrases.size()]);
        // About 2.7 s a phrase.
        time += said.pause + 2.7 * double(said.phrases.size());
        made.push_back(said);
        // No switch after turn 5, so turn 6 keeps its voice, and that is the turn given the 3 s
        // pause above. The voices run 0 1 0 1 0 1 1, and turn 7 begins again with 0.
        if (turn % 7 != 5) voice = 1 - voice;
    }
    return made;
}

QString cacheFolder() {
    const QString folder = QDir::tempPath() + QStringLiteral("/sorvel-test-speakers-v2");
    QDir().mkpath(folder);
    return folder;
}

// soxi -D prints the length in seconds as text, with a line end that has to go before the
// conversion.
double secondsOf(const QString& path) {
    return ChildProcess::run(QStringLiteral("soxi"), {QStringLiteral("-D"), path}).trimmed().toDouble();
}

// Writes through a unique name and renames, so concurrent makers never see half a file.
void publishFile(const QString& made, const QString& path) {
    // A rename replaces the target in one step if both names are on the same file system, which is
    // why the makers work inside the cache folder. When it fails, the made file is removed so that
    // no stray copy stays behind.
    if (::rename(QFile::encodeName(made).constData(), QFile::encodeName(path).constData()) != 0)
        QFile::remove(made);
}

void runTool(const QString& program, const QStringList& arguments) {
    ChildProcess::run(program, arguments, std::chrono::seconds(120));
}

// Sox opens every input at once: longer lists are joined in parts.
void concatenate(const QString& work, QStringList parts, const QString& made) {
    constexpr qsizetype most = 200;
    if (parts.size() > most) {
        QStringList joined;
        // 450 parts are cut at 0, 200 and 400 into files of 200, 200 and 50 parts. Naming each by
        // its start keeps the names apart, and the last call joins them in their order.
        for (qsizetype from = 0; from < parts.size(); from += most) {
            joined.append(work + QStringLiteral("/part-%1.wav").arg(from));
            runTool(QStringLiteral("sox"), parts.mid(from, most) + QStringList{joined.last()});
        }
        parts = joined;
    }
    runTool(QStringLiteral("sox"), parts + QStringList{made});
}

// A turn each of the script, or each phrase a turn of its own.
TwoVoiceRecording makeRecording(const QString& folder, const Script& script, const QString& name,
                                bool phraseTurns = false) {
    // A folder of its own keeps parallel makers from overwriting each other's parts; being inside
    // the cache folder, it lets the final files be moved by a rename.
    const QString work =
        folder + QStringLiteral("/make-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(work);
    // Silence is made once per length and found again by its file name. Its format has to fit the
    // phrases, since sox joins only inputs of one sample rate.
    auto silence = [&](double seconds) {
        const QString file = work + QStringLiteral("/gap-%1.wav").arg(seconds);
        if (!QFile::exists(file))
            runTool(QStringLiteral("sox"),
                    {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                     QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("1"),
                     file, QStringLiteral("trim"), QStringLiteral("0"), QString::number(seconds)});
        return file;
    };
    // Each phrase of each voice spoken once, with its length.
    std::map<std::pair<int, QString>, std::pair<QString, double>> spokenPhrases;
    // Conversations repeat phrases, and the map saves a synthesis for each repeat. Its size also
    // numbers the next files, which works because entries are never removed.
    auto spoken = [&](int voice, const QString& phrase) {
        auto found = spokenPhrases.find({voice, phrase});
        if (found != spokenPhrases.end()) return found->second;
        const QString said = work + QStringLiteral("/s%1.wav").arg(spokenPhrases.size());
        const QString file = work + QStringLiteral("/p%1.wav").arg(spokenPhrases.size());
        runTool(QStringLiteral("espeak-ng"),
                {QStringLiteral("-v"), voiceNames[voice], QStringLiteral("-p"), voicePitches[voice],
                 QStringLiteral("-s"), QStringLiteral("160"), QStringLiteral("-w"), said, phrase});
        // Brings the speech to the 16 kHz of the gaps. The length is measured afterwards, on the
        // file that is really joined.
        runTool(QStringLiteral("sox"), {said, QStringLiteral("-r"), QStringLiteral("16000"), file});
        return spokenPhrases.emplace(std::pair{voice, phrase}, std::pair{file, secondsOf(file)}).first->second;
    };
    TwoVoiceRecording recording;
    QStringList parts;
    double time = 0;
    // Each part appended also adds its length to time, so the turns' bounds are positions in the
    // joined file.
    for (const Said& said : script) {
        // The first turn's pause is not played: the recording opens with its first phrase at time
        // 0.
        if (!parts.isEmpty()) {
            parts.append(silence(said.pause));
            time += said.pause;
        }
        TwoVoiceRecording::Turn turn{said.voice, time, time};
        // If the first turn has phrases of 2 s and 3 s, they lie at 0 to 2 and 2.3 to 5.3.
        // Normally that is one turn from 0 to 5.3; with phraseTurns it is two, and start moves to
        // 2.3 so that the gap belongs to neither.
        for (int i = 0; i < said.phrases.size(); ++i) {
            if (i > 0) {
                parts.append(silence(phrasePause));
                time += phrasePause;
                if (phraseTurns) turn.start = time;
            }
            const auto [file, seconds] = spoken(said.voice, said.phrases[i]);
            parts.append(file);
            time += seconds;
            turn.end = time;
            if (phraseTurns) recording.turns.push_back(turn);
        }
        if (!phraseTurns) recording.turns.push_back(turn);
    }
    const QString made = work + QLatin1Char('/') + name + QStringLiteral(".wav");
    concatenate(work, parts, made);
    recording.duration = secondsOf(made);
    recording.path = folder + QLatin1Char('/') + name + QStringLiteral(".wav");
    // The layout is one line: the duration, then voice, start and end of each turn, separated by
    // spaces. Seventeen digits bring a double back exactly, so a cached recording has the same
    // times as a fresh one.
    QByteArray layout = QByteArray::number(recording.duration, 'g', 17);
    for (const auto& turn : recording.turns)
        layout += ' ' + QByteArray::number(turn.voice) + ' ' + QByteArray::number(turn.start, 'g', 17) + ' ' +
                  QByteArray::number(turn.end, 'g', 17);
    QFile file(work + QStringLiteral("/layout"));
    if (!file.open(QIODevice::WriteOnly) || file.write(layout) != layout.size())
        throw std::runtime_error("cannot write the recording's layout");
    file.close();
    // The layout goes first. cachedRecording looks for the WAV before it opens the layout, so a
    // WAV that can be seen already has its layout beside it.
    publishFile(work + QStringLiteral("/layout"), folder + QLatin1Char('/') + name + QStringLiteral(".layout"));
    publishFile(made, recording.path);
    QDir(work).removeRecursively();
    return recording;
}

// A name that changes with everything the made file depends on.
QString keyed(const QString& name, const QByteArray& content) {
    // Twelve hex digits are 48 bits of the digest: short enough for a file name, and enough that
    // different contents do not meet in practice.
    return name + QLatin1Char('-') +
           QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex().left(12));
}

// Everything the recording of a script depends on, the voices and pauses included.
QByteArray scriptContent(const Script& script, bool phraseTurns) {
    // Voices, pitches, pauses, phrases and the way turns are counted all enter the text, so
    // changing one of them leads to a new file name and a new recording.
    QByteArray content = QByteArray::number(phraseTurns) + ' ' + QByteArray::number(phrasePause) + ' ' +
                         QByteArray::number(turnPause);
    for (int voice = 0; voice < 2; ++voice)
        content += '|' + voiceNames[voice].toUtf8() + ' ' + voicePitches[voice].toUtf8();
    for (const Said& said : script) {
        content += '\n' + QByteArray::number(said.voice) + ' ' + QByteArray::number(said.pause, 'g', 17);
        for (const QString& phrase : said.phrases)
            content += '|' + phrase.toUtf8();
    }
    return content;
}

// The recording of the script, made once per machine and cached under a name of its whole content,
// so a machine that made an earlier script's recording makes today's.
TwoVoiceRecording cachedRecording(const Script& script, const QString& baseName, bool phraseTurns = false) {
    const QString folder = cacheFolder();
    const QString name = keyed(baseName, scriptContent(script, phraseTurns));
    QFile layout(folder + QLatin1Char('/') + name + QStringLiteral(".layout"));
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".wav");
    if (QFile::exists(path) && layout.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = layout.readAll().split(' ');
        TwoVoiceRecording cached{path, fields.value(0).toDouble(), {}};
        // Field 0 is the duration and each turn takes three more, so four turns make 13 fields.
        // The i + 2 test leaves out an incomplete last group.
        for (qsizetype i = 1; i + 2 < fields.size(); i += 3)
            cached.turns.push_back({fields[i].toInt(), fields[i + 1].toDouble(), fields[i + 2].toDouble()});
        // A layout whose number of turns does not fit the script counts as a miss, and the
        // recording is made again. With phraseTurns the phrases are counted: 16 instead of 4 for
        // the first script.
        std::size_t turns = script.size();
        if (phraseTurns) {
            turns = 0;
            for (const Said& said : script)
                turns += std::size_t(said.phrases.size());
        }
        if (cached.turns.size() == turns) return cached;
    }
    return makeRecording(folder, script, name, phraseTurns);
}

} // namespace

QString speakerFixtureDirectory() {
    return sourceDirectory() + QStringLiteral("/tests/fixtures/models/speaker");
}

QByteArray speakerFixtureFile(const QString& name) {
    return readFile(speakerFixtureDirectory() + QLatin1Char('/') + name);
}

QString speakerFeaturesDirectory() {
    return sourceDirectory() + QStringLiteral("/tests/fixtures/models/speaker-features");
}

void installSpeakerModels(const QString& folder, const QStringList& names,
                          const std::map<QString, QByteArray>& replaced, const QString& from) {
    QDir().mkpath(folder);
    for (const QString& name : names) {
        // The list of names decides what is written: a replacement whose name is not listed has no
        // effect, and a replaced file is not read from the source folder.
        const auto it = replaced.find(name);
        const QByteArray bytes = it != replaced.end() ? it->second : readFile(from + QLatin1Char('/') + name);
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write " + file.fileName().toStdString());
    }
    // Comes after the loop, when each QFile has gone out of scope and its bytes are flushed and
    // closed.
    mirror::ModelFileRecord::write(folder);
}

QByteArray withOnnxMetadata(const QByteArray& model,
                            const std::vector<std::pair<QString, QString>>& entries) {
    // Other fields are copied byte for byte and the new entries follow at the end, which protobuf
    // allows because readers accept fields in any order. An empty list gives a model without
    // metadata.
    QByteArray out;
    for (const auto& field : topFields(model))
        if (field.number != metadataField) out.append(field.raw);
    for (const auto& [key, value] : entries) {
        // Each entry is a nested message with the key as field 1 and the value as field 2; the
        // metadata field is repeated once per entry.
        QByteArray entry;
        writeDelimited(entry, 1, key.toUtf8());
        writeDelimited(entry, 2, value.toUtf8());
        writeDelimited(out, metadataField, entry);
    }
    return out;
}

std::vector<std::pair<QString, QString>> fixtureMetadata(const QString& name) {
    std::vector<std::pair<QString, QString>> entries;
    for (const auto& field : topFields(speakerFixtureFile(name))) {
        // The payload is a message itself, split by the inner topFields call. Entries keep the
        // file's order, so a test can change one and hand the list to withOnnxMetadata.
        if (field.number != metadataField) continue;
        std::pair<QString, QString> entry;
        for (const auto& part : topFields(field.payload))
            (part.number == 1 ? entry.first : entry.second) = QString::fromUtf8(part.payload);
        entries.push_back(entry);
    }
    return entries;
}

const TwoVoiceRecording& TwoVoiceRecording::get() {
    // Loaded or made on the first call and kept until the process ends, so the reference stays
    // valid. If making it throws, the next call tries again.
    static const TwoVoiceRecording recording = cachedRecording(script, QStringLiteral("two-voices"));
    return recording;
}

const TwoVoiceRecording& TwoVoiceRecording::another() {
    static const TwoVoiceRecording recording = cachedRecording(anotherScript, QStringLiteral("two-voices-again"));
    return recording;
}

const TwoVoiceRecording& TwoVoiceRecording::conversation(int seconds) {
    // A std::map leaves its elements in place, so references handed out earlier stay valid when
    // another length is added.
    static std::map<int, TwoVoiceRecording> made;
    auto found = made.find(seconds);
    if (found == made.end())
        found = made.emplace(seconds, cachedRecording(conversationScript(seconds),
                                                      QStringLiteral("conversation-%1").arg(seconds), true))
                    .first;
    return found->second;
}

QString TwoVoiceRecording::converted(const QString& name, const QStringList& arguments, const QString& from) {
    // The cache name comes from the source's path and the arguments, not from its audio. That
    // works for the recordings because their path carries a hash of the script; any other source
    // needs a name that changes with its content.
    const QString source = from.isEmpty() ? get().path : from;
    const QFileInfo named(name);
    const QString path = cacheFolder() + QLatin1Char('/') +
                         keyed(named.completeBaseName(), (source + QLatin1Char('\n') + arguments.join(QLatin1Char('\n'))).toUtf8()) +
                         QLatin1Char('.') + named.suffix();
    if (QFile::exists(path)) return path;
    // The temporary name ends in the wanted name because ffmpeg picks the output format by the
    // extension.
    const QString made = cacheFolder() + QStringLiteral("/.") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('-') + name;
    runTool(QStringLiteral("ffmpeg"),
            QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-y"), QStringLiteral("-i"), source} +
                arguments + QStringList{made});
    publishFile(made, path);
    return path;
}

TwoVoiceRecording::Call TwoVoiceRecording::call() {
    return call(get(), 2, QStringLiteral("processing"));
}

TwoVoiceRecording::Call TwoVoiceRecording::call(const TwoVoiceRecording& recording, std::size_t turns,
                                                const QString& name) {
    // At least one turn is required: for 0 the index wraps around and at() throws, as it does for
    // more turns than the recording has.
    const double end = recording.turns.at(turns - 1).end + 0.8;
    QStringList userGaps;
    QStringList otherGaps;
    // A turn silences the opposite side: voice 1 speaking from 13 to 25 s adds
    // between(t,12.95,25.05) to the user's gaps.
    for (size_t i = 0; i < turns; ++i) {
        const Turn& turn = recording.turns[i];
        (turn.voice == 0 ? otherGaps : userGaps)
            .append(QStringLiteral("between(t,%1,%2)").arg(turn.start - 0.05).arg(turn.end + 0.05));
    }
    const auto side = [&](const QString& file, const QStringList& gaps, const QString& channels) {
        // The sum of the between() terms is nonzero inside a gap, and only there does the filter
        // set the volume to 0. The quotes keep the commas from being read as separators between
        // filters. A side without gaps gets no filter, as there would be no expression to
        // evaluate.
        QStringList arguments{QStringLiteral("-t"), QString::number(end)};
        if (!gaps.isEmpty())
            arguments << QStringLiteral("-af")
                      << QStringLiteral("volume=enable='%1':volume=0").arg(gaps.join(QLatin1Char('+')));
        arguments << QStringLiteral("-ar") << QStringLiteral("48000") << QStringLiteral("-ac") << channels
                  << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le");
        return converted(file, arguments, recording.path);
    };
    return {side(name + QStringLiteral("-user.wav"), userGaps, QStringLiteral("1")),
            side(name + QStringLiteral("-other.wav"), otherGaps, QStringLiteral("2")), end};
}

SpeakerMirror::SpeakerMirror() = default;

QByteArray SpeakerMirror::archive(const QStringList& names, const std::map<QString, QByteArray>& replaced,
                                  const QString& top, const QString& from) {
    std::vector<ZipEntry> entries;
    for (const QString& name : names) {
        const auto it = replaced.find(name);
        entries.push_back({top + QLatin1Char('/') + name,
                           it != replaced.end() ? it->second : readFile(from + QLatin1Char('/') + name),
                           {}});
    }
    return makeZip(entries);
}

void SpeakerMirror::publish(const QString& model, const QByteArray& archive, const QString& platform,
                            const QString& role, const std::optional<QString>& digest) {
    // The archive and the manifest lie below the model's name; manifestURL builds the same path,
    // so the two must change together.
    const QString base = QLatin1Char('/') + model;
    auto file = m_mirror.file(role, base + QStringLiteral("/model.zip"), archive, QStringLiteral("archive"));
    if (digest) file.sha256 = *digest;
    m_mirror.publish(base + QStringLiteral("/manifest.json"),
                     LoopbackMirror::manifest(model, {{platform, {file}}}));
}

void SpeakerMirror::publishWithWrongDigest(const QString& model, const QByteArray& archive) {
    // A real SHA-256, only of different bytes, so the manifest keeps its usual form and just the
    // comparison with the archive can fail.
    publish(model, archive, QStringLiteral("linux-x64"), QStringLiteral("model"), sha256Hex("other bytes"));
}

QUrl SpeakerMirror::manifestURL(const QString& model) const {
    return m_mirror.url(QLatin1Char('/') + model + QStringLiteral("/manifest.json"));
}

int SpeakerMirror::requestCount() {
    return int(m_mirror.server().requests().size());
}

} // namespace sorvel::test
