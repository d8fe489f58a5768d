// The real application started on one damaged data file at a time, each zero bytes and each
// garbage: the window comes up, the file's damaged-file path runs (set aside, copied aside, kept
// until the next write, or removed, with its journal line), and SIGTERM ends it. Stores made while
// another shared instance is still being made used to call back into it and hang the start for good.

#include "WholeAppFixture.h"
#include "SorvelStorage/UserDefaults.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <csignal>

namespace sorvel::test {
namespace {

// What a store does with a file it cannot read.
enum class Handling {
    // Renamed to a sibling matching `aside`; the store starts empty.
    movedAside,
    // Copied to a sibling matching `aside`; the file itself is never written over.
    copiedAside,
    // Copied to a sibling matching `aside`; the file then holds what still read of it, as JSON.
    salvaged,
    // Left as it is: the store never writes over it while it cannot read it (or sets it aside first).
    kept,
    // Deleted (a worker marker: nothing but markers is ever deleted, and a bad one is no marker).
    removed,
};

struct DamagedFile {
    const char* name;
    // In the data folder, or below the home folder when it starts with "~/".
    const char* path;
    Handling handling;
    // The aside sibling's name pattern, for the two kinds that make one.
    const char* aside;
    // A journal line holds this; empty for none.
    const char* journal;
    // Zero bytes hold nothing to keep: the store starts empty and writes there at its next change.
    bool emptyHoldsNothing = false;
};

const DamagedFile damagedFiles[] = {
    {"library", "proto-library.json", Handling::copiedAside, "proto-library.broken-*.json",
     "ОТКАЗ · библиотека не прочиталась - "},
    {"people", "proto-people.json", Handling::salvaged, "proto-people.broken-*.json",
     "файл proto-people.json не читается, отложил его как"},
    {"projects", "proto-record-projects.json", Handling::salvaged, "proto-record-projects.broken-*.json",
     "файл proto-record-projects.json не читается, отложил его как"},
    {"faces", "proto-faces.json", Handling::salvaged, "proto-faces.broken-*.json",
     "файл proto-faces.json не читается, отложил его как"},
    {"notices", "proto-notices.json", Handling::salvaged, "proto-notices.broken-*.json",
     "уведомления: файл proto-notices.json не читается, отложил его как"},
    {"settings", "~/.config/" SORVEL_APP_ID ".json", Handling::movedAside, SORVEL_APP_ID ".broken-*.json",
     "повреждён и отложен как", true},
    {"session", "Recordings/5D1B0F7E-3C55-4C1B-9C39-7F1E64A0C001/session.json", Handling::kept, "", ""},
    {"voiceprints", "proto-voices.json", Handling::salvaged, "proto-voices.broken-*.json",
     "файл proto-voices.json не читается, отложил его как"},
    {"marks", "proto-record-marks.json", Handling::copiedAside, "proto-record-marks.broken-*.json",
     "отметки: файл proto-record-marks.json не прочитался - отложен как"},
    {"markNotes", "proto-record-mark-notes.json", Handling::copiedAside, "proto-record-mark-notes.broken-*.json",
     "отметки: файл proto-record-mark-notes.json не прочитался - отложен как"},
    {"captions", "proto-shot-captions.json", Handling::kept, "", ""},
    // Kept aside by a second name, then replaced by what still read of it.
    {"notes", "proto-record-notes.json", Handling::movedAside, "proto-record-notes.broken-*.json",
     "заметки к записям: файл сломан - отложил копию proto-record-notes.broken-"},
    {"shots", "proto-record-shots.json", Handling::kept, "", ""},
    {"importQueue", "proto-import-queue.json", Handling::salvaged, "proto-import-queue.broken-*.json",
     "очередь: файл не прочитался - отложен как"},
    {"workerMarker", "transcription-workers/4242.json", Handling::removed, "", ""},
    {"tasks", "proto-tasks.json", Handling::salvaged, "proto-tasks.broken-*.json",
     "задачи: файл proto-tasks.json не читается, отложил его как"},
    {"meetingTasks", "proto-meeting-tasks.json", Handling::salvaged, "proto-meeting-tasks.broken-*.json",
     "задачи со встреч: файл proto-meeting-tasks.json не читается, отложил его как"},
    {"taskChecks", "proto-task-checks.json", Handling::salvaged, "proto-task-checks.broken-*.json",
     "отметки задач: файл proto-task-checks.json не читается, отложил его как"},
};

struct Damage {
    const char* name;
    QByteArray bytes;
};

const Damage damages[] = {
    {"empty", QByteArray()},
    {"garbage", QByteArray("\x89PNG\r\n\x1a\n{\"items\": [\xff\xfe")},
};

// Their names, for the test's listing.
void PrintTo(const DamagedFile& file, std::ostream* out) {
    *out << file.path;
}
void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

using Case = std::tuple<DamagedFile, Damage>;

class DamagedFileStartTest : public WholeAppTest, public ::testing::WithParamInterface<Case> {
protected:
    [[nodiscard]] QString filePath() const {
        const QString path = QString::fromLatin1(std::get<0>(GetParam()).path);
        return path.startsWith(QStringLiteral("~/")) ? home.path() + path.mid(1)
                                                     : home.dataHome() + QStringLiteral("/Sorvel/") + path;
    }
    // The siblings matching the pattern.
    [[nodiscard]] QStringList asides(const QString& pattern) const {
        const QFileInfo file(filePath());
        QStringList found;
        for (const QString& name : QDir(file.path()).entryList({pattern}, QDir::Files | QDir::Hidden))
            found.append(file.path() + QLatin1Char('/') + name);
        return found;
    }
    [[nodiscard]] bool journalHas(const QString& text) const {
        // One reading: two would be two lists, and the walk from one's start to the other's end.
        const QStringList lines = journal();
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(text); });
    }
};

TEST_P(DamagedFileStartTest, TheWindowComesUpTheFileIsHandledAndSigtermEndsIt) {
    const auto& [file, damage] = GetParam();
    QDir().mkpath(QFileInfo(filePath()).path());
    {
        QFile damaged(filePath());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        ASSERT_EQ(damaged.write(damage.bytes), damage.bytes.size());
    }

    ChildProcess app(installCopy(), {}, environment());
    QElapsedTimer started;
    started.start();
    app.start();
    std::optional<AppDriver> driver;
    try {
        driver.emplace(socket, std::chrono::seconds(15));
    } catch (const std::runtime_error& error) {
        FAIL() << "no window within 15 s: " << error.what() << '\n' << journal().join('\n').toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return driver->property(QStringLiteral("mainWindow"), QStringLiteral("visible")) == true; },
                          std::chrono::milliseconds(std::max<qint64>(0, 15000 - started.elapsed()))))
        << "no window within 15 s\n"
        << journal().join('\n').toStdString();
    // Signed in, the working window makes every store it shows.
    ASSERT_TRUE(driver->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return driver->isShown(QStringLiteral("protoRoot")); }, std::chrono::seconds(10)));
    // The record screen of the introduction and its speakers make the record stores and the people's.
    driver->click(QStringLiteral("nav.recordings"));
    ASSERT_TRUE(waitUntil([&] { return driver->isShown(QStringLiteral("lane.row.0")); }, std::chrono::seconds(10)));
    driver->click(QStringLiteral("lane.row.0"));
    ASSERT_TRUE(waitUntil([&] { return driver->isShown(QStringLiteral("detail.tab.speakers")); },
                          std::chrono::seconds(10)));
    driver->click(QStringLiteral("detail.tab.speakers"));

    const QString journalText = QString::fromUtf8(file.journal);
    switch (file.emptyHoldsNothing && damage.bytes.isEmpty() ? Handling::kept : file.handling) {
    case Handling::movedAside:
    case Handling::copiedAside:
    case Handling::salvaged: {
        const QString pattern = QString::fromLatin1(file.aside);
        ASSERT_TRUE(waitUntil([&] { return !asides(pattern).isEmpty() && journalHas(journalText); },
                              std::chrono::seconds(10)))
            << "a copy " << file.aside << " and the line «" << file.journal << "»\n"
            << journal().join('\n').toStdString();
        EXPECT_EQ(readFile(asides(pattern).first()), damage.bytes) << "the aside copy holds what the file held";
        if (file.handling == Handling::copiedAside) {
            EXPECT_EQ(readFile(filePath()), damage.bytes) << "the file itself is never written over";
        }
        if (file.handling == Handling::salvaged) {
            EXPECT_TRUE(waitUntil([&] { return QJsonDocument::fromJson(readFile(filePath())).isObject() ||
                                               QJsonDocument::fromJson(readFile(filePath())).isArray(); }))
                << "the file holds what still read";
        }
        break;
    }
    case Handling::kept:
        if (!file.emptyHoldsNothing) {
            EXPECT_EQ(readFile(filePath()), damage.bytes);
        }
        break;
    case Handling::removed:
        EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(filePath()); }));
        break;
    }
    if (QString::fromLatin1(file.name) == QLatin1String("library")) {
        // The notice and the conflict, once the event loop runs.
        QStringList titles;
        EXPECT_TRUE(waitUntil([&] {
            titles.clear();
            for (const QJsonValue& row : driver->property(QStringLiteral("NoticeCenter"), QStringLiteral("items")).toArray())
                titles.append(row.toObject().value(QStringLiteral("title")).toString());
            return titles.contains(QStringLiteral("Список записей не прочитался"));
        })) << titles.join(", ").toStdString();
    }

    ::kill(pid_t(app.pid()), SIGTERM);
    ASSERT_TRUE(app.process().waitForFinished(20000)) << "SIGTERM ends it";
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
}

INSTANTIATE_TEST_SUITE_P(DataFiles, DamagedFileStartTest,
                         ::testing::Combine(::testing::ValuesIn(damagedFiles), ::testing::ValuesIn(damages)),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Fault mended: a settings file cut in half was set aside in silence and every preference, the
// journal consent among them, went back to its default. Every value that still reads is carried
// over, and the window says once, in a notice and in the notice centre, where the damaged copy lies.
class DamagedSettingsWindowTest : public WholeAppTest {
protected:
    [[nodiscard]] QString settingsPath() const { return home.configHome() + QStringLiteral("/" SORVEL_APP_ID ".json"); }
    // The notice centre's details of the damaged settings.
    static QStringList told(AppDriver& driver) {
        QStringList details;
        for (const QJsonValue& row : driver.property(QStringLiteral("NoticeCenter"), QStringLiteral("items")).toArray())
            if (row.toObject().value(QStringLiteral("title")).toString() == QStringLiteral("Настройки были повреждены"))
                details.append(row.toObject().value(QStringLiteral("detail")).toString());
        return details;
    }
    [[nodiscard]] qsizetype noticeLines() const {
        const QStringList lines = journal();
        return std::count_if(lines.cbegin(), lines.cend(), [](const QString& line) {
            return line.contains(QStringLiteral("Настройки были повреждены - перенёс всё, что удалось прочитать"));
        });
    }
    // The values that read back in the running application.
    static void expectCarriedOver(AppDriver& driver) {
        EXPECT_TRUE(driver.waitForProperty(QStringLiteral("ConsentState"), QStringLiteral("given"), true));
        EXPECT_EQ(driver.property(QStringLiteral("WidgetController"), QStringLiteral("form")).toString(), "У выреза");
        EXPECT_EQ(driver.property(QStringLiteral("SettingsState"), QStringLiteral("section")).toString(), "data");
    }
};

TEST_F(DamagedSettingsWindowTest, ACutSettingsFileKeepsWhatStillReadsAndIsToldOnce) {
    const QSettings::SettingsMap whole{
        {QStringLiteral("sorvel.proto.consent.journal"), 1},
        {QStringLiteral("sorvel.proto.launchIntro"), false},
        {QStringLiteral("sorvel.proto.settingsSection"), QStringLiteral("data")},
        {QStringLiteral("sorvel.proto.widget.form"), QStringLiteral("У выреза")},
        {QStringLiteral("sorvel.proto.yandex.login"), QStringLiteral("anna@yandex.ru")},
    };
    const QByteArray bytes = UserDefaults::encode(whole);
    // Cut inside the last value.
    const QByteArray cut = bytes.left(bytes.indexOf("@yandex"));
    {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(cut), cut.size());
    }
    const QString binary = installCopy();
    {
        ChildProcess app(binary, {}, environment());
        app.start();
        AppDriver driver(socket);
        expectCarriedOver(driver);
        const QStringList aside =
            QDir(home.configHome()).entryList({QStringLiteral(SORVEL_APP_ID ".broken-*.json")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        const QString copy = home.configHome() + QLatin1Char('/') + aside.first();
        EXPECT_EQ(readFile(copy), cut) << "the damaged copy holds what the file held";
        // Said once the person can see the window, not behind the sign-in.
        EXPECT_EQ(noticeLines(), 0);
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
        ASSERT_TRUE(waitUntil([&] { return told(driver).size() == 1; })) << journal().join('\n').toStdString();
        EXPECT_TRUE(told(driver).first().contains(copy)) << told(driver).first().toStdString();
        EXPECT_TRUE(waitUntil([&] { return noticeLines() == 1; })) << journal().join('\n').toStdString();
        driver.quit();
        ASSERT_TRUE(app.process().waitForFinished(20000));
    }
    QSettings::SettingsMap stored;
    ASSERT_TRUE(UserDefaults::decode(readFile(settingsPath()), stored));
    EXPECT_FALSE(stored.contains(QLatin1String(UserDefaults::setAsideKey))) << "told, it is not told again";
    EXPECT_FALSE(stored.contains(QStringLiteral("sorvel.proto.yandex.login")));

    // The next start keeps the values and says nothing more.
    ChildProcess app(binary, {}, environment());
    app.start();
    AppDriver driver(socket);
    expectCarriedOver(driver);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    EXPECT_EQ(told(driver).size(), 1);
    EXPECT_EQ(noticeLines(), 1);
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}


// Fault mended: a damaged people file or import queue was set aside without a word: «Анна» came
// back as «Собеседник 1», and the waiting files and the failed rows vanished though most of the
// queue file still read. What reads is kept, and the window says once where each copy lies: one
// notice for the two on screen (a second would replace the first at once), each in the bell.
class DamagedStoresWindowTest : public WholeAppTest {
protected:
    [[nodiscard]] QString data() const { return home.dataHome() + QStringLiteral("/Sorvel"); }
    // The notice centre's details under that title.
    static QStringList told(AppDriver& driver, const QString& title) {
        QStringList details;
        for (const QJsonValue& row : driver.property(QStringLiteral("NoticeCenter"), QStringLiteral("items")).toArray())
            if (row.toObject().value(QStringLiteral("title")).toString() == title)
                details.append(row.toObject().value(QStringLiteral("detail")).toString());
        return details;
    }
    [[nodiscard]] qsizetype lines(const QString& text) const {
        const QStringList all = journal();
        return std::count_if(all.cbegin(), all.cend(), [&](const QString& line) { return line.contains(text); });
    }
    [[nodiscard]] QString aside(const QString& pattern) const {
        const QStringList found = QDir(data()).entryList({pattern}, QDir::Files);
        return found.size() == 1 ? data() + QLatin1Char('/') + found.first() : QString();
    }
    void write(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(data());
        QFile file(data() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
};

TEST_F(DamagedStoresWindowTest, ADamagedPeopleFileAndQueueKeepWhatStillReadsAndAreToldOnce) {
    const QString anna = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    const QByteArray people = R"({"hidden":[],"list":[{"id":")" + anna.toUtf8() +
                              R"(","name":"Анна"},{"id":"7A9619FF-8B86-D011-B42D-00C04FC964FF","name":"Бор)";
    write(QStringLiteral("proto-people.json"), people);
    // Seven files in the queue, the last two failed, the file cut inside the seventh.
    QByteArray queue = "[\n";
    for (int n = 1; n <= 7; ++n) {
        const QString file = home.path() + QStringLiteral("/in/Встреча %1.m4a").arg(n);
        QDir().mkpath(QFileInfo(file).path());
        QFile media(file);
        ASSERT_TRUE(media.open(QIODevice::WriteOnly));
        media.write("not yet audio");
        queue += QByteArray(n > 1 ? ",\n" : "") + "  {\n" + (n >= 6 ? "    \"failure\": \"Не вышло\",\n" : "") +
                 "    \"id\": \"" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8() +
                 "\",\n    \"path\": \"" + file.toUtf8() + "\",\n    \"title\": \"Встреча " + QByteArray::number(n) +
                 "\"\n  }";
    }
    queue = queue.left(queue.lastIndexOf("\"title\""));
    write(QStringLiteral("proto-import-queue.json"), queue);

    const QString binary = installCopy();
    const QString peopleTitle = QStringLiteral("Список людей был повреждён");
    const QString queueTitle = QStringLiteral("Очередь разбора была повреждена");
    const QString both = QStringLiteral("плашка · Повреждённых файлов данных: 2 - перенёс всё, что удалось прочитать");
    {
        ChildProcess app(binary, {}, environment());
        app.start();
        AppDriver driver(socket);
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
        ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("addScreen.action.8")); }, std::chrono::seconds(15)));
        EXPECT_EQ(driver.property(QStringLiteral("ImportQueue"), QStringLiteral("count")).toInt(), 6)
            << "every whole job is back";
        driver.click(QStringLiteral("addScreen.action.8"));
        EXPECT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("voicesScreen.card.") + anna); },
                              std::chrono::seconds(15)))
            << "«Анна» keeps her card\n" << journal().join('\n').toStdString();

        const QString peopleCopy = aside(QStringLiteral("proto-people.broken-*.json"));
        const QString queueCopy = aside(QStringLiteral("proto-import-queue.broken-*.json"));
        ASSERT_FALSE(peopleCopy.isEmpty());
        ASSERT_FALSE(queueCopy.isEmpty());
        EXPECT_EQ(readFile(peopleCopy), people) << "the copies hold what the files held";
        EXPECT_EQ(readFile(queueCopy), queue);
        ASSERT_TRUE(waitUntil([&] { return told(driver, peopleTitle).size() == 1 && told(driver, queueTitle).size() == 1; }))
            << journal().join('\n').toStdString();
        EXPECT_EQ(told(driver, peopleTitle).first(),
                  QStringLiteral("Всё, что удалось прочитать, перенёс (людей: 1; не прочиталось: 1). Повреждённый файл сохранён: ") +
                      peopleCopy);
        EXPECT_EQ(told(driver, queueTitle).first(),
                  QStringLiteral("Всё, что удалось прочитать, перенёс (файлов в очереди: 6; не прочиталось: 1). "
                                 "Повреждённый файл сохранён: ") +
                      queueCopy);
        EXPECT_TRUE(waitUntil([&] { return lines(both) == 1; })) << journal().join('\n').toStdString();
        driver.quit();
        ASSERT_TRUE(app.process().waitForFinished(20000));
    }

    // The next start reads both files whole and says nothing more.
    ChildProcess app(binary, {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("addScreen.action.8")); }, std::chrono::seconds(15)));
    driver.click(QStringLiteral("addScreen.action.8"));
    EXPECT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("voicesScreen.card.") + anna); },
                          std::chrono::seconds(15)));
    EXPECT_EQ(driver.property(QStringLiteral("ImportQueue"), QStringLiteral("count")).toInt(), 6);
    EXPECT_EQ(lines(both), 1);
    for (const QString& title : {peopleTitle, queueTitle}) EXPECT_EQ(told(driver, title).size(), 1) << title.toStdString();
    EXPECT_EQ(QDir(data()).entryList({QStringLiteral("*.broken-*")}, QDir::Files).size(), 2);
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// The stores found damaged at a start are opened under the launch intro. Fault mended: their
// notice fired while the intro covered the window, and was never on screen (shots every 0.5 s in
// two starts); only the bell held it. And a kill after a salvaged file was written but before the
// notice showed lost the notice for good: the next start read a whole file and said nothing.
class DamagedStoresIntroTest : public DamagedStoresWindowTest {
protected:
    // The intro on, as a profile that never turned it off has it.
    void playTheIntro() const {
        const QString path = home.configHome() + QStringLiteral("/" SORVEL_APP_ID ".json");
        QSettings::SettingsMap settings;
        ASSERT_TRUE(UserDefaults::decode(readFile(path), settings));
        settings.insert(QStringLiteral("sorvel.proto.launchIntro"), true);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(UserDefaults::encode(settings));
    }
    // A first start signs in, so that the next one comes to the records past the intro alone.
    void signInOnce(const QString& binary) {
        ChildProcess app(binary, {}, environment());
        app.start();
        AppDriver driver(socket);
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
        driver.quit();
        ASSERT_TRUE(app.process().waitForFinished(20000));
    }
    // Three tasks, the file cut inside the third.
    static QByteArray cutTasks() {
        QByteArray bytes = "[\n";
        for (int n = 1; n <= 3; ++n)
            bytes += QByteArray(n > 1 ? ",\n" : "") + "  {\n    \"day\": \"2026-12-16T09:00:00Z\",\n    \"done\": false,\n"
                     "    \"id\": " + QByteArray::number(1000 + n) + ",\n    \"ownerID\": 0,\n    \"ownerName\": \"Я\",\n"
                     "    \"source\": \"Встреча\",\n    \"time\": \"—\",\n    \"title\": \"Задача " + QByteArray::number(n) +
                     "\"\n  }";
        return bytes.left(bytes.lastIndexOf("\"title\""));
    }
};

TEST_F(DamagedStoresIntroTest, TheSalvagesNoticeIsOnScreenOnceTheIntroHasGone) {
    const QString binary = installCopy();
    ASSERT_NO_FATAL_FAILURE(signInOnce(binary));
    // The stores a start opens: tasks cut, one notice of a kind no build knows, a project that is no text.
    write(QStringLiteral("proto-tasks.json"), cutTasks());
    write(QStringLiteral("proto-notices.json"),
          R"([{"count": 1, "date": "2026-12-16T10:00:00Z", "detail": "", "id": 1001, "kind": "ready", "title": "Готово", "unread": true},)"
          R"({"count": 1, "date": "2026-12-16T10:01:00Z", "detail": "", "id": 1002, "kind": "digest", "title": "Новое", "unread": true}])");
    ASSERT_NO_FATAL_FAILURE(playTheIntro());

    ChildProcess app(binary, {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.isShown(QStringLiteral("launchIntro")));
    // Looked at every 100 ms: the notice's text, and whether the intro covered the window then.
    struct Look {
        QString notice;
        bool intro;
        bool shown;
    };
    QList<Look> looks;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        const QString notice = driver.property(QStringLiteral("AppState"), QStringLiteral("undoNotice")).toString();
        const bool intro = driver.property(QStringLiteral("LaunchIntro"), QStringLiteral("isRunning")).toBool() ||
                           driver.isShown(QStringLiteral("launchIntro"));
        looks.append({notice, intro, !notice.isEmpty() && driver.isShown(QStringLiteral("undoNotice"))});
        if (looks.last().shown) break;
        // This machine lacks what the start-up permission screen asks for: a person passes it.
        if (!intro) driver.continueWithoutPermissions();
        QThread::msleep(100);
    }
    QStringList seen;
    for (const Look& look : looks)
        seen.append(QStringLiteral("%1%2").arg(look.intro ? QStringLiteral("[заставка] ") : QString(), look.notice));
    ASSERT_TRUE(!looks.isEmpty() && looks.last().shown) << seen.join('\n').toStdString() << '\n'
                                                         << journal().join('\n').toStdString();
    EXPECT_TRUE(looks.first().intro) << "the intro played first";
    for (const Look& look : looks)
        EXPECT_FALSE(look.intro && !look.notice.isEmpty()) << "no notice under the intro\n" << seen.join('\n').toStdString();
    EXPECT_EQ(looks.last().notice, QStringLiteral("Повреждённых файлов данных: 2 - перенёс всё, что удалось прочитать"));
    EXPECT_EQ(told(driver, QStringLiteral("Задачи были повреждены")).size(), 1);
    EXPECT_EQ(told(driver, QStringLiteral("Уведомления были повреждены")).size(), 1);
    EXPECT_TRUE(waitUntil([&] { return QDir(data()).entryList({QStringLiteral(".*.untold")}, QDir::Files | QDir::Hidden).isEmpty(); },
                          std::chrono::seconds(10)))
        << "shown, the marks go";
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

TEST_F(DamagedStoresIntroTest, AKillAfterTheSalvageIsWrittenAndBeforeItsNoticeShowsTellsItAtTheNextStart) {
    const QString binary = installCopy();
    ASSERT_NO_FATAL_FAILURE(signInOnce(binary));
    const QByteArray cut = cutTasks();
    write(QStringLiteral("proto-tasks.json"), cut);
    ASSERT_NO_FATAL_FAILURE(playTheIntro());
    const QString title = QStringLiteral("Задачи были повреждены");
    {
        ChildProcess app(binary, {}, environment());
        app.start();
        AppDriver driver(socket);
        ASSERT_TRUE(driver.isShown(QStringLiteral("launchIntro")));
        // The salvaged file is written under the intro: killed there, before the notice.
        ASSERT_TRUE(waitUntil([&] { return readFile(data() + QStringLiteral("/proto-tasks.json")) != cut; },
                              std::chrono::seconds(10)));
        ASSERT_TRUE(driver.property(QStringLiteral("LaunchIntro"), QStringLiteral("isRunning")).toBool())
            << "the intro still plays";
        ::kill(pid_t(app.pid()), SIGKILL);
        ASSERT_TRUE(app.process().waitForFinished(10000));
    }
    EXPECT_EQ(lines(QStringLiteral("плашка · ") + title), 0) << "never on screen";
    const QStringList marks = QDir(data()).entryList({QStringLiteral(".*.untold")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(marks.size(), 1) << "marked beside the copy";
    const QString copy = aside(QStringLiteral("proto-tasks.broken-*.json"));
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(readFile(copy), cut);

    // The next start reads a whole file, and says what the kill kept from being said.
    ChildProcess app(binary, {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.passLaunch());
    driver.continueWithoutPermissions();
    ASSERT_TRUE(waitUntil([&] { return lines(QStringLiteral("плашка · ") + title) == 1; }, std::chrono::seconds(15)))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return told(driver, title).size() == 1; }));
    EXPECT_TRUE(told(driver, title).first().endsWith(copy)) << told(driver, title).first().toStdString();
    EXPECT_TRUE(waitUntil([&] { return QDir(data()).entryList({QStringLiteral(".*.untold")}, QDir::Files | QDir::Hidden).isEmpty(); },
                          std::chrono::seconds(10)));
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));

    // Told, it is not told again.
    ChildProcess again(binary, {}, environment());
    again.start();
    AppDriver next(socket);
    ASSERT_TRUE(next.passLaunch());
    next.continueWithoutPermissions();
    ASSERT_TRUE(waitUntil([&] { return next.property(QStringLiteral("AuthState"), QStringLiteral("phaseText")) == "working" ||
                                       next.property(QStringLiteral("AuthState"), QStringLiteral("phaseText")) == "empty"; }));
    QThread::msleep(1500);
    EXPECT_EQ(lines(QStringLiteral("плашка · ") + title), 1);
    EXPECT_EQ(told(next, title).size(), 1);
    next.quit();
    ASSERT_TRUE(again.process().waitForFinished(20000));
}

} // namespace
} // namespace sorvel::test
