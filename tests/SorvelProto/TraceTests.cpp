#include "Journal/HangSampler.h"
#include "Journal/Trace.h"
#include "JournalFiles.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/SorvelError.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/OwnProcess.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <functional>
#include <thread>

using namespace sorvel::proto;
using sorvel::test::readLines;
using sorvel::test::withoutTimes;

namespace {

class TraceTest : public sorvel::test::HomeTest {
protected:
    // The journal keeps the day this process last wrote: a case that set the clock leaves it at
    // today's again, so a later case's first line comes without a new day's separator.
    void TearDown() override {
        Trace::setTimeSource({});
        Trace::write(Trace::Kind::state, QStringLiteral("часы снова настоящие"));
    }

    static void setTime(QDate date, QTime time) {
        const QDateTime moment(date, time, Qt::LocalTime);
        Trace::setTimeSource([moment] { return moment; });
    }
};

TEST_F(TraceTest, LineHasTimeKindWordAndTextAndFolderIsCreated) {
    setTime(QDate(2026, 3, 8), QTime(9, 5, 3, 479));
    Trace::write(Trace::Kind::failure, QStringLiteral("первая\nвторая"));
    EXPECT_EQ(Trace::filePath(), home.stateHome() + "/SorvelProto/Logs/actions.log");
    const QStringList lines = readLines(Trace::filePath());
    ASSERT_FALSE(lines.isEmpty());
    // Hundredths are truncated, and a text with a line feed spreads over two lines.
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"09:05:03.47 · ОТКАЗ · первая", "вторая"}));
}

TEST_F(TraceTest, KindWordsRoundTrip) {
    const std::pair<Trace::Kind, const char*> words[] = {{Trace::Kind::screen, "экран"},
                                                         {Trace::Kind::action, "действие"},
                                                         {Trace::Kind::state, "состояние"},
                                                         {Trace::Kind::notice, "плашка"},
                                                         {Trace::Kind::failure, "ОТКАЗ"}};
    for (const auto& [kind, text] : words) {
        EXPECT_EQ(Trace::word(kind), QString::fromUtf8(text));
        EXPECT_EQ(Trace::kindFromWord(QString::fromUtf8(text)), kind);
    }
    EXPECT_FALSE(Trace::kindFromWord("отказ"));
}

TEST_F(TraceTest, NewDayGetsASeparatorInTheSameAppend) {
    setTime(QDate(2026, 3, 8), QTime(12, 0));
    Trace::write(Trace::Kind::state, "prime"); // whatever day this process wrote before
    QFile::remove(Trace::filePath());

    setTime(QDate(2026, 3, 8), QTime(23, 59, 59, 990));
    Trace::write(Trace::Kind::action, "до полуночи");
    setTime(QDate(2026, 3, 9), QTime(0, 0, 0, 10));
    Trace::write(Trace::Kind::action, "после");
    EXPECT_EQ(readLines(Trace::filePath()),
              (QStringList{
                  "23:59:59.99 · действие · до полуночи",
                  "00:00:00.01 · состояние · ————— новый день · 09.03.2026 —————",
                  "00:00:00.01 · действие · после",
              }));
}

TEST_F(TraceTest, ConcurrentWritersNeverTearALine) {
    Trace::write(Trace::Kind::state, "prime"); // whatever day this process wrote before
    QFile::remove(Trace::filePath());
    constexpr int threads = 8, perThread = 1000;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                Trace::write(Trace::Kind::action,
                             QStringLiteral("поток %1 строка %2 ").arg(t).arg(i) + QString(40, 'x'));
        });
    }
    for (auto& writer : writers)
        writer.join();
    const QStringList lines = readLines(Trace::filePath());
    ASSERT_EQ(lines.size(), threads * perThread);
    static const QRegularExpression shape(
        QStringLiteral("^\\d{2}:\\d{2}:\\d{2}\\.\\d{2} · действие · поток \\d строка \\d+ x{40}$"));
    for (const QString& line : lines)
        ASSERT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
}

// Fault mended: the journal was never trimmed, and outside input adds lines to it (one for each
// new source address of the phone link). Past its size it is set aside as "actions.1.log" and
// begun anew, both the owner's only: eight threads writing past the size again and again lose
// none of their newest lines and tear none.
TEST_F(TraceTest, PastItsSizeTheJournalIsSetAsideKeepingTheNewestLines) {
    constexpr int threads = 8, perThread = 200;
    // 200 of these per thread make about two and a half journals' worth.
    const QString filler(16 * 1024, u'x');
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t, &filler] {
            for (int i = 0; i < perThread; ++i)
                Trace::write(Trace::Kind::action,
                             QStringLiteral("поток %1 строка %2 ").arg(t).arg(i) + filler);
        });
    }
    for (auto& writer : writers)
        writer.join();

    for (const QString& path : {Trace::filePath(), Trace::archivePath()}) {
        const QFileInfo file(path);
        ASSERT_TRUE(file.exists()) << path.toStdString();
        EXPECT_LE(file.size(), Trace::maximumBytes) << path.toStdString();
        EXPECT_EQ(file.permissions() &
                      (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions())
            << path.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(Trace::filePath()).path() + QStringLiteral("/actions.2.log")));
    // Older lines first: the archive, then the journal.
    const QStringList lines = readLines(Trace::archivePath()) + readLines(Trace::filePath());
    static const QRegularExpression shape(
        QStringLiteral("^\\d{2}:\\d{2}:\\d{2}\\.\\d{2} · действие · поток (\\d) строка (\\d+) x{16384}$"));
    std::vector<std::vector<int>> kept(threads);
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = shape.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.left(80).toStdString();
        kept[size_t(match.captured(1).toInt())].push_back(match.captured(2).toInt());
    }
    for (int t = 0; t < threads; ++t) {
        SCOPED_TRACE(t);
        // What is kept of a thread is its newest lines, every one of them, in order (a thread
        // that ran early may have had all of its set aside twice, and kept none).
        const std::vector<int>& got = kept[size_t(t)];
        if (got.empty()) continue;
        EXPECT_EQ(got.back(), perThread - 1);
        for (size_t k = 1; k < got.size(); ++k)
            ASSERT_EQ(got[k], got[k - 1] + 1);
    }
    EXPECT_GT(QFileInfo(Trace::archivePath()).size(), Trace::maximumBytes - 2 * filler.size())
        << "set aside when full, not before";
}

TEST_F(TraceTest, MeasureJournalsOnlySlowWork) {
    EXPECT_EQ(Trace::measure("быстро", [] { return 7; }), 7);
    Trace::measure("медленно", [] { QThread::msleep(210); });
    EXPECT_THROW(Trace::measure("с ошибкой",
                                [] {
                                    QThread::msleep(210);
                                    throw std::runtime_error("x");
                                }),
                 std::runtime_error);
    const QStringList lines = withoutTimes(readLines(Trace::filePath()));
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(QRegularExpression("^состояние · медленно · 2\\d\\d мс$").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("состояние · с ошибкой · "));
}

QCoro::Task<> failsLater() {
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(10));
    co_await pause;
    throw sorvel::ForeignError(QStringLiteral("NSPOSIXErrorDomain"), 5, QStringLiteral("сбой ввода-вывода"));
}

TEST_F(TraceTest, WhatEscapesATaskNobodyAwaitsIsAFailureLineAfterLaunch) {
    Trace::launched();
    sorvel::async::detach(failsLater(), QStringLiteral("лимиты: опрос"));
    ASSERT_TRUE(sorvel::test::waitUntil(
        [] { return !readLines(Trace::filePath()).filter(QStringLiteral("лимиты: опрос")).isEmpty(); }));
    EXPECT_EQ(withoutTimes(readLines(Trace::filePath())).filter(QStringLiteral("лимиты: опрос")),
              QStringList{QStringLiteral("ОТКАЗ · лимиты: опрос — сбой: сбой ввода-вывода")});
}

// The watchdog only reports while the application is in front; an offscreen window activates.
class HangTest : public TraceTest {
protected:
    void SetUp() override {
        // Each case runs in a process of its own; a whole run's own process shows no window, so
        // an activation line or a hang report of it never lands in a later case's journal.
        if (!sorvel::test::aloneInItsProcess()) return;
        m_window.show();
        ASSERT_TRUE(sorvel::test::waitUntil(
            [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
        Trace::launched();
    }
    static QStringList hangLines() {
        return readLines(Trace::filePath()).filter(QStringLiteral("интерфейс не отвечал"));
    }
    QWindow m_window;
};

TEST_F(HangTest, ShortBlocksAreQuietLongOnesAreReportedWithAStackSample) {
    // The hang watch starts once per process and reports what held an earlier case's main thread.
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    // Well under the 400 ms threshold, so a loaded machine's own latency cannot tip it over.
    QThread::msleep(200);
    sorvel::test::spin(std::chrono::milliseconds(800));
    EXPECT_TRUE(hangLines().isEmpty()) << hangLines().join('\n').toStdString();

    Trace::busy("библиотека · запись на диск", [] { QThread::msleep(800); });
    ASSERT_TRUE(sorvel::test::waitUntil([] { return !hangLines().isEmpty(); }));
    const QString first = hangLines().first();
    EXPECT_TRUE(
        QRegularExpression("ОТКАЗ · интерфейс не отвечал \\d+ мс · занят: библиотека · запись на диск "
                           "\\(\\d+ мс назад\\) · приложение \\d+% ЦП, \\d+ МБ · система \\d+\\.\\d, "
                           "свободно \\d+ МБ$")
            .match(first)
            .hasMatch())
        << first.toStdString();
    EXPECT_FALSE(first.contains("стек"));

    QThread::msleep(2000);
    ASSERT_TRUE(sorvel::test::waitUntil([] { return hangLines().size() >= 2; }));
    const QString second = hangLines().last();
    // A thread held by work nobody labelled is not at rest: the line says so and names the frame.
    EXPECT_FALSE(second.contains("покой")) << second.toStdString();
    EXPECT_TRUE(second.contains("занят: ничем не помечено, по стеку - ")) << second.toStdString();
    const auto match = QRegularExpression("стек: (hang-\\d+\\.txt)").match(second);
    ASSERT_TRUE(match.hasMatch()) << second.toStdString();
    const QString sample = QFileInfo(Trace::filePath()).absolutePath() + "/" + match.captured(1);
    EXPECT_TRUE(sorvel::test::readBytes(sample).startsWith("главный поток: "));
    // A sample lies in the logs folder beside the journal, and is as private as it.
    EXPECT_EQ(QFileInfo(sample).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions());
}

// Out of line and named, so a sample of the main thread holds a frame of ours that is easy to tell.
[[gnu::noinline]] void holdTheMainThreadInAKnownFunction() {
    QThread::msleep(2000);
    asm volatile("" ::: "memory");
}

TEST_F(HangTest, SampleFramesResolveWithAddr2lineToTheirFunctions) {
    // The hang watch starts once per process and reports what held an earlier case's main thread.
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    holdTheMainThreadInAKnownFunction();
    ASSERT_TRUE(sorvel::test::waitUntil([] { return !hangLines().isEmpty(); }));
    const auto match = QRegularExpression("стек: (hang-\\d+\\.txt)").match(hangLines().last());
    ASSERT_TRUE(match.hasMatch()) << hangLines().last().toStdString();
    const QString sample = QString::fromUtf8(
        sorvel::test::readBytes(QFileInfo(Trace::filePath()).absolutePath() + "/" + match.captured(1)));

    // The program and its build id head the sample; the modules table names its path again.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const auto program =
        QRegularExpression("^программа: (.+) · сборка ([0-9a-f]{40})$", QRegularExpression::MultilineOption)
            .match(sample);
    ASSERT_TRUE(program.hasMatch()) << sample.toStdString();
    EXPECT_EQ(program.captured(1), self);
    EXPECT_TRUE(
        sorvel::test::ChildProcess::run("readelf", {"-n", self}).contains(program.captured(2).toUtf8()));

    // Every frame of this executable is module + offset, which addr2line turns into its function.
    QStringList offsets;
    const QString name = QFileInfo(self).fileName();
    auto frames = QRegularExpression("^    " + QRegularExpression::escape(name) + "\\+(0x[0-9a-f]+)",
                                     QRegularExpression::MultilineOption)
                      .globalMatch(sample);
    while (frames.hasNext())
        offsets << frames.next().captured(1);
    ASSERT_FALSE(offsets.isEmpty()) << sample.toStdString();
    // addr2line reads the whole test executable's debug information: a loaded machine's disk
    // can take longer than the default ten seconds for it.
    const QString functions = QString::fromUtf8(sorvel::test::ChildProcess::run(
        "addr2line", QStringList{"-f", "-C", "-e", self} + offsets, std::chrono::seconds(90)));
    EXPECT_TRUE(functions.contains("holdTheMainThreadInAKnownFunction()")) << functions.toStdString();

    // The line itself names that function's frame, the innermost of the program's own code.
    const auto where =
        QRegularExpression("занят: ничем не помечено, по стеку - (\\S+) · стек: ").match(hangLines().last());
    ASSERT_TRUE(where.hasMatch()) << hangLines().last().toStdString();
    const QString frame = where.captured(1);
    ASSERT_TRUE(frame.startsWith(name + "+0x")) << frame.toStdString();
    const QString named = QString::fromUtf8(sorvel::test::ChildProcess::run(
        "addr2line", {"-f", "-C", "-e", self, frame.mid(name.size() + 1)}, std::chrono::seconds(90)));
    EXPECT_TRUE(named.contains("holdTheMainThreadInAKnownFunction()")) << named.toStdString();
}

// Out of line and named, as above: held too briefly for a sample file.
[[gnu::noinline]] void holdTheMainThreadBriefly() {
    QThread::msleep(800);
    asm volatile("" ::: "memory");
}

// A stall of work nobody labelled, too short for a sample file, is still named by its frame.
TEST_F(HangTest, AStallTooShortForASampleFileIsNamedByItsFrame) {
    // The hang watch starts once per process and reports what held an earlier case's main thread.
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    holdTheMainThreadBriefly();
    ASSERT_TRUE(sorvel::test::waitUntil([] { return !hangLines().isEmpty(); }));
    const QString line = hangLines().last();
    EXPECT_FALSE(line.contains("покой")) << line.toStdString();
    const auto where = QRegularExpression("занят: ничем не помечено, по стеку - (\\S+) · ").match(line);
    ASSERT_TRUE(where.hasMatch()) << line.toStdString();
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString name = QFileInfo(self).fileName();
    const QString frame = where.captured(1);
    ASSERT_TRUE(frame.startsWith(name + "+0x")) << frame.toStdString();
    const QString named = QString::fromUtf8(sorvel::test::ChildProcess::run(
        "addr2line", {"-f", "-C", "-e", self, frame.mid(name.size() + 1)}, std::chrono::seconds(90)));
    EXPECT_TRUE(named.contains("holdTheMainThreadBriefly()")) << named.toStdString();
}

// Runs the work inside a running event loop, as an event's handler.
void inTheLoop(const std::function<void()>& work) {
    bool done = false;
    QTimer::singleShot(0, [&] {
        work();
        done = true;
    });
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return done; }));
}

// The main thread goes back to its event loop once: a posted event of its own is handled.
void turnTheLoop() {
    inTheLoop([] {});
}

// Fault mended: a label set and never cleared (the notes editor's, a record's tab) named every
// later stall until something replaced it, half a minute later; and a scope ending inside another
// left the outer work's stall unlabelled. A label names work still under way: set in this turn of
// the loop, in the event being delivered, or by the scope around the stall.
TEST_F(HangTest, ABusyLabelNamesOnlyWorkStillUnderWay) {
    // The hang watch starts once per process and reports what held an earlier case's main thread.
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    const QString editor = QStringLiteral("заметка · отрисовка редактора");
    const QString folder = QStringLiteral("заметки · чтение папки");
    struct Stall {
        const char* what;
        std::function<void()> run;
        QString held;
    };
    const QList<Stall> stalls{
        {"set, then the loop turned", [&] { Trace::setBusy(editor); turnTheLoop(); holdTheMainThreadBriefly(); },
         QStringLiteral("ничем не помечено")},
        {"set in the same turn", [&] { Trace::setBusy(editor); holdTheMainThreadBriefly(); Trace::clearBusy(); },
         editor + QStringLiteral(" (")},
        {"an inner scope ended inside the outer one",
         [&] {
             Trace::busy(folder, [&] {
                 Trace::busy(QStringLiteral("заметка · открытие план.md"), [] {});
                 holdTheMainThreadBriefly();
             });
         },
         folder + QStringLiteral(" (")},
        {"set in an event whose delivery ended",
         [&] {
             inTheLoop([&] {
                 {
                     const Trace::Delivery event;
                     Trace::setBusy(editor);
                 }
                 holdTheMainThreadBriefly();
             });
         },
         QStringLiteral("ничем не помечено")},
        {"an event sent and delivered inside the labelled one",
         [&] {
             inTheLoop([&] {
                 const Trace::Delivery event;
                 Trace::setBusy(editor);
                 { const Trace::Delivery sent; }
                 holdTheMainThreadBriefly();
                 Trace::clearBusy();
             });
         },
         editor + QStringLiteral(" (")},
    };
    for (const Stall& stall : stalls) {
        SCOPED_TRACE(stall.what);
        const qsizetype before = hangLines().size();
        stall.run();
        ASSERT_TRUE(sorvel::test::waitUntil([&] { return hangLines().size() > before; }));
        const QString line = hangLines().at(before);
        EXPECT_TRUE(line.contains(QStringLiteral("занят: ") + stall.held)) << line.toStdString();
    }
}

class LaunchBannerTest : public TraceTest {
protected:
    void writeJournal(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(Trace::filePath()).absolutePath());
        QFile file(Trace::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// Fault mended: a quit whose shutdown wrote after its quit line (the worker's end) was reported as
// a crash at the next start. The run's own quit line counts wherever it stands after its banner.
TEST_F(LaunchBannerTest, AbruptEndIsReportedUnlessTheRunWroteItsQuit) {
    setTime(QDate(2026, 12, 16), QTime(10, 0));
    // The day of the cases' lines is the journal's day already: no separator goes before a banner,
    // whatever day a test before this one wrote.
    Trace::write(Trace::Kind::state, QStringLiteral("день"));
    const struct {
        std::optional<QByteArray> journal;
        bool abrupt;
        // actions.1.log: a kill right after the journal was set aside leaves no journal.
        std::optional<QByteArray> archive = std::nullopt;
    } cases[] = {
        {std::nullopt, false},
        {"10:00:00.00 · состояние · ————— выход —————\n", false},
        {"10:00:00.00 · состояние · ————— выход —————\n\n\n", false},
        {"10:00:00.00 · действие · кнопка выход нажата\n", false},
        {"10:00:00.00 · действие · запись\n", true},
        {"09:00:00.00 · состояние · ————— запуск приложения · 16.12.2026 —————\n"
         "09:59:00.00 · состояние · ————— выход —————\n"
         "09:59:00.10 · состояние · batch.session_end reason=shutdown\n",
         false},
        {"08:00:00.00 · состояние · ————— выход —————\n"
         "09:00:00.00 · состояние · ————— запуск приложения · 16.12.2026 —————\n"
         "09:30:00.00 · действие · «Стоп» на 20 с\n",
         true},
        {QByteArray("\xff\xfe garbage without line feed", 26), true},
        {"", false},
        {std::nullopt, true, "10:00:00.00 · действие · запись\n"},
        {std::nullopt, false, "10:00:00.00 · состояние · ————— выход —————\n"},
        {"10:00:00.00 · состояние · ————— выход —————\n", false, "10:00:00.00 · действие · запись\n"},
    };
    for (const auto& c : cases) {
        QFile::remove(Trace::filePath());
        QFile::remove(Trace::archivePath());
        if (c.journal) writeJournal(*c.journal);
        if (c.archive) {
            QFile archive(Trace::archivePath());
            ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
            archive.write(*c.archive);
        }
        Trace::launched();
        const QStringList lines = readLines(Trace::filePath());
        const int before = !c.journal ? 0
                           : c.journal->endsWith('\n') || c.journal->isEmpty()
                               ? int(c.journal->count('\n'))
                               : int(c.journal->count('\n')) + 1;
        ASSERT_GT(lines.size(), before);
        EXPECT_EQ(lines[before], "10:00:00.00 · состояние · ————— запуск приложения · 16.12.2026 —————");
        EXPECT_EQ(
            lines.size() > before + 1 &&
                lines[before + 1].endsWith("прошлый запуск оборвался (вылет или принудительное завершение)"),
            c.abrupt)
            << (c.journal ? c.journal->toStdString() : "<none>");
        // The earlier journal is kept byte for byte.
        if (c.journal) {
            EXPECT_TRUE(sorvel::test::readBytes(Trace::filePath()).startsWith(*c.journal));
        }
    }
}

TEST_F(LaunchBannerTest, LastLineIsFoundInALongJournal) {
    QByteArray journal;
    for (int i = 0; i < 20000; ++i)
        journal += "10:00:00.00 · действие · строка номер " + QByteArray::number(i) + "\n";
    journal += "10:00:00.00 · состояние · ————— выход —————\n";
    writeJournal(journal);
    Trace::launched();
    EXPECT_FALSE(readLines(Trace::filePath()).last().contains("оборвался"));
}

} // namespace
