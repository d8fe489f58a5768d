#include "SpeechFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <stdexcept>

namespace sorvel::test {
namespace {

const QStringList phrases{
    QStringLiteral("Добрый день, коллеги. Начинаем наше совещание."),
    QStringLiteral("Сегодня мы обсудим планы на следующий квартал."),
    QStringLiteral("Первый вопрос касается бюджета отдела."),
    QStringLiteral("Второй вопрос о найме новых сотрудников."),
    QStringLiteral("Прошу всех высказаться по очереди."),
    QStringLiteral("Мне кажется, что сроки слишком короткие."),
    QStringLiteral("Давайте перенесём выпуск на две недели."),
    QStringLiteral("Я согласен, это разумное решение."),
    QStringLiteral("Тогда запишем это в протокол встречи."),
    QStringLiteral("Есть ли ещё вопросы у команды?"),
};
constexpr double shortPause = 0.4;
constexpr double longPause = 3.0;
const double longPausesAfter[] = {19.0, 42.0};
constexpr double target = 68.0;

double durationOf(const QString& path) {
    QProcess soxi;
    soxi.start(QStringLiteral("soxi"), {QStringLiteral("-D"), path});
    soxi.waitForFinished(30000);
    return soxi.readAllStandardOutput().trimmed().toDouble();
}

// Writes through a unique name and renames, so concurrent makers never see half a file.
void publish(const QString& made, const QString& path) {
    if (::rename(QFile::encodeName(made).constData(), QFile::encodeName(path).constData()) != 0)
        QFile::remove(made);
}

SpeechFile makeMeeting(const QString& folder) {
    const QString work =
        folder + QStringLiteral("/meeting-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(work);
    std::vector<double> lengths;
    for (int i = 0; i < phrases.size(); ++i) {
        const QString file = work + QStringLiteral("/p%1.wav").arg(i);
        SpeechFiles::run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("ru"),
                                                       QStringLiteral("-w"), file, phrases[i]});
        lengths.push_back(durationOf(file));
    }
    auto silence = [&](double seconds) {
        const QString file = work + QStringLiteral("/gap-%1.wav").arg(seconds);
        if (!QFile::exists(file))
            SpeechFiles::run(QStringLiteral("sox"),
                             {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
                              QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"),
                              QStringLiteral("1"), file, QStringLiteral("trim"), QStringLiteral("0"),
                              QString::number(seconds)});
        return file;
    };
    SpeechFile speech;
    QStringList parts;
    double time = 0;
    std::size_t nextLong = 0;
    for (int i = 0; time < target; i = (i + 1) % int(phrases.size())) {
        parts.append(work + QStringLiteral("/p%1.wav").arg(i));
        time += lengths[std::size_t(i)];
        const bool isLong = nextLong < std::size(longPausesAfter) && time >= longPausesAfter[nextLong];
        const double pause = isLong ? longPause : shortPause;
        if (isLong) {
            speech.longPauses.emplace_back(time, time + pause);
            ++nextLong;
        }
        parts.append(silence(pause));
        time += pause;
    }
    const QString made = work + QStringLiteral("/meeting.wav");
    SpeechFiles::run(QStringLiteral("sox"), parts + QStringList{made});
    speech.duration = durationOf(made);
    speech.path = folder + QStringLiteral("/meeting.wav");
    QFile layout(work + QStringLiteral("/layout"));
    layout.open(QIODevice::WriteOnly);
    layout.write(QByteArray::number(speech.duration, 'g', 17));
    for (const auto& [start, end] : speech.longPauses)
        layout.write(" " + QByteArray::number(start, 'g', 17) + " " + QByteArray::number(end, 'g', 17));
    layout.close();
    publish(work + QStringLiteral("/layout"), folder + QStringLiteral("/meeting.layout"));
    publish(made, speech.path);
    QDir(work).removeRecursively();
    return speech;
}

} // namespace

QString SpeechFiles::cacheFolder() {
    const QString folder = QDir::tempPath() + QStringLiteral("/sorvel-test-speech-v1");
    QDir().mkpath(folder);
    return folder;
}

void SpeechFiles::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error(
            (program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAll())).toStdString());
}

const SpeechFile& SpeechFiles::meeting() {
    static const SpeechFile speech = [] {
        const QString folder = cacheFolder();
        QFile layout(folder + QStringLiteral("/meeting.layout"));
        if (QFile::exists(folder + QStringLiteral("/meeting.wav")) && layout.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = layout.readAll().split(' ');
            SpeechFile cached{folder + QStringLiteral("/meeting.wav"), fields.value(0).toDouble(), {}};
            for (qsizetype i = 1; i + 1 < fields.size(); i += 2)
                cached.longPauses.emplace_back(fields[i].toDouble(), fields[i + 1].toDouble());
            if (cached.longPauses.size() == std::size(longPausesAfter)) return cached;
        }
        return makeMeeting(folder);
    }();
    return speech;
}

QString SpeechFiles::convert(const QString& name, const QStringList& arguments) {
    const QString path = cacheFolder() + QLatin1Char('/') + name;
    if (QFile::exists(path)) return path;
    const QString made = cacheFolder() + QStringLiteral("/.") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('-') + name;
    run(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                              QStringLiteral("error"), QStringLiteral("-y")} +
                                      arguments + QStringList{made});
    publish(made, path);
    return path;
}

} // namespace sorvel::test
