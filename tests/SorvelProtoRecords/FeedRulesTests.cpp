// The feed's and the strip's rules as tables: counters, what a row shows, step texts, running
// times in minutes, the choice of the strip's row and its background.

#include "SorvelProto/Design/Tone.h"
#include "SorvelProto/Records/FeedRules.h"
#include "SorvelProto/Records/WorkingStrip.h"
#include "SorvelProto/RootState/AppState.h"

#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

QList<ItemKind> kindsOf(int recordings, ItemKind other = ItemKind::note, int others = 0) {
    QList<ItemKind> kinds(recordings, ItemKind::recording);
    kinds.append(QList<ItemKind>(others, other));
    return kinds;
}

TEST(FeedRules, Counter) {
    struct Case {
        QList<ItemKind> kinds;
        const char* text;
    };
    QList<ItemKind> mixed = kindsOf(3, ItemKind::note, 1);
    mixed.append(ItemKind::document);
    const Case cases[] = {{{}, "пусто"},
                          {kindsOf(1), "1 запись"},
                          {kindsOf(2), "2 записи"},
                          {kindsOf(5), "5 записей"},
                          {kindsOf(11), "11 записей"},
                          {kindsOf(21), "21 запись"},
                          {kindsOf(111), "111 записей"},
                          {mixed, "3 записи · 2 файла"},
                          {kindsOf(0, ItemKind::document, 1), "0 записей · 1 файл"},
                          {kindsOf(1, ItemKind::link, 11), "1 запись · 11 файлов"},
                          {kindsOf(2, ItemKind::link, 22), "2 записи · 22 файла"}};
    for (const Case& c : cases)
        EXPECT_EQ(FeedRules::counter(c.kinds), QString::fromUtf8(c.text)) << c.text;
}

TEST(FeedRules, RowsListedAndTheExpandControl) {
    struct Case {
        int records;
        bool expanded;
        int shown;
        bool control;
        const char* title;
    };
    const Case cases[] = {{0, false, 0, false, "ПОКАЗАТЬ ЕЩЁ 0"}, {8, false, 8, false, "ПОКАЗАТЬ ЕЩЁ 0"},
                          {8, true, 8, false, "СВЕРНУТЬ"},        {9, false, 8, true, "ПОКАЗАТЬ ЕЩЁ 1"},
                          {9, true, 9, true, "СВЕРНУТЬ"},         {13, false, 8, true, "ПОКАЗАТЬ ЕЩЁ 5"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FeedRules::shownCount(c.records, c.expanded), c.shown) << c.records << c.expanded;
        EXPECT_EQ(FeedRules::showsExpandControl(c.records), c.control) << c.records;
        if (c.control) {
            EXPECT_EQ(FeedRules::expandTitle(c.records, c.expanded), QString::fromUtf8(c.title));
        }
    }
}

TEST(FeedRules, StatusLines) {
    struct Case {
        ItemBadge badge;
        std::optional<QString> line;
    };
    const Case cases[] = {{ItemBadge::working(-1), QStringLiteral("расшифровываю")},
                          {ItemBadge::working(0), QStringLiteral("расшифровываю, 0%")},
                          {ItemBadge::working(42), QStringLiteral("расшифровываю, 42%")},
                          {ItemBadge::finalizing(), QStringLiteral("завершаю расшифровку")},
                          {ItemBadge::failed(), QStringLiteral("расшифровка не удалась")},
                          {ItemBadge::none(), std::nullopt},
                          {ItemBadge::summary(), std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(FeedRules::subtitle(c.badge), c.line) << int(c.badge.kind) << " " << c.badge.progress;
}

TEST(FeedRules, MarksLabelsAndActionsByKind) {
    using Mark = FeedRules::Mark;
    struct Case {
        ItemKind kind;
        int shares;
        Mark mark;
        const char* label;
        AppState::Filter filter;
        bool renamable;
    };
    const auto symbol = [](const char* name) { return Mark{Mark::Kind::symbol, QString::fromUtf8(name)}; };
    const Mark pips{Mark::Kind::pips, {}};
    const Mark track{Mark::Kind::track, {}};
    const auto recordings = AppState::Filter::recordings;
    const Case cases[] = {{ItemKind::recording, 0, symbol("waveform"), "ЗАПИСЬ", recordings, true},
                          {ItemKind::recording, 1, pips, "ЗАПИСЬ", recordings, true},
                          {ItemKind::recording, 3, pips, "ЗАПИСЬ", recordings, true},
                          {ItemKind::recording, 4, track, "ЗАПИСЬ", recordings, true},
                          {ItemKind::link, 0, symbol("link"), "ССЫЛКА", recordings, true},
                          {ItemKind::link, 2, pips, "ССЫЛКА", recordings, true},
                          {ItemKind::link, 4, track, "ССЫЛКА", recordings, true},
                          {ItemKind::note, 5, symbol("doc.text"), "ЗАМЕТКА", AppState::Filter::notes, false},
                          {ItemKind::document, 5, symbol("doc.richtext"), "ДОКУМЕНТ", recordings, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(FeedRules::mark(c.kind, c.shares), c.mark) << c.label << " " << c.shares;
        EXPECT_EQ(FeedRules::kindLabel(c.kind), QString::fromUtf8(c.label));
        EXPECT_EQ(FeedRules::openFilter(c.kind), c.filter) << c.label;
        EXPECT_EQ(FeedRules::renamable(c.kind), c.renamable) << c.label;
    }
    // 680 inside margins of 28 on each side.
    EXPECT_TRUE(FeedRules::wideLayout(736));
    EXPECT_FALSE(FeedRules::wideLayout(735.5));
}

TEST(WorkingStripRules, StepTexts) {
    using Kind = WorkInProgress::JobState::Kind;
    struct Case {
        Kind kind;
        double progress;
        const char* text;
    };
    const Case cases[] = {{Kind::fetching, 0, "Качаю звук по ссылке"},
                          {Kind::fetching, -0.2, "Качаю звук по ссылке"},
                          {Kind::fetching, 0.5, "Качаю звук по ссылке - 50%"},
                          {Kind::fetching, 0.999, "Качаю звук по ссылке - 99%"},
                          {Kind::fetching, std::numeric_limits<double>::infinity(), "Качаю звук по ссылке - 100%"},
                          {Kind::fetching, 1e300, "Качаю звук по ссылке - 100%"},
                          {Kind::downloading, 0, "Жду файл из iCloud"},
                          {Kind::extracting, 0, "Снимаю звук - 0%"},
                          {Kind::extracting, 0.371, "Снимаю звук - 37%"},
                          {Kind::extracting, std::nan(""), "Снимаю звук - 0%"},
                          {Kind::waiting, 0, "Ждёт очереди"},
                          {Kind::transcribing, 0, "Расшифровываю"},
                          {Kind::voices, 0, "Разбираю по голосам"},
                          {Kind::failed, 0, ""},
                          {Kind::done, 0, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(WorkingStrip::step(WorkInProgress::JobState{c.kind, c.progress, {}, {}}), QString::fromUtf8(c.text))
            << c.text << " " << c.progress;
    EXPECT_EQ(WorkingStrip::step(ProcessStep::saving), QStringLiteral("Сохраняю запись"));
    EXPECT_EQ(WorkingStrip::step(ProcessStep::transcribing), QStringLiteral("Расшифровываю"));
    EXPECT_EQ(WorkingStrip::step(ProcessStep::voices), QStringLiteral("Разделяю голоса"));
    EXPECT_EQ(WorkingStrip::step(ProcessStep::done), std::nullopt);
}

TEST(WorkingStripRules, RunningTimes) {
    const QDateTime now(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);
    struct Case {
        std::optional<qint64> secondsAgo;
        const char* tail;
    };
    const Case cases[] = {{std::nullopt, ""},
                          {0, " · меньше минуты"},
                          {59, " · меньше минуты"},
                          {-300, " · меньше минуты"},
                          {60, " · идёт 1 минуту"},
                          {119, " · идёт 1 минуту"},
                          {120, " · идёт 2 минуты"},
                          {300, " · идёт 5 минут"},
                          {660, " · идёт 11 минут"},
                          {1260, " · идёт 21 минуту"},
                          {1320, " · идёт 22 минуты"},
                          {6660, " · идёт 111 минут"}};
    for (const Case& c : cases) {
        const std::optional<QDateTime> since =
            c.secondsAgo ? std::optional(now.addSecs(-*c.secondsAgo)) : std::nullopt;
        EXPECT_EQ(WorkingStrip::detail(QStringLiteral("Созвон"), since, now),
                  QStringLiteral("Созвон") + QString::fromUtf8(c.tail))
            << c.tail;
    }
    // The title as lists shorten it; an empty one reads "Без названия".
    EXPECT_EQ(WorkingStrip::detail(QString(), std::nullopt, now), QStringLiteral("Без названия"));
    EXPECT_EQ(WorkingStrip::detail(QStringLiteral("  Первая строка\nвторая"), std::nullopt, now),
              QStringLiteral("Первая строка"));
}

TEST(WorkingStripRules, TheRowShown) {
    using Kind = WorkInProgress::JobState::Kind;
    using Mode = AppState::AddMode;
    const QDateTime started(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC);
    const auto job = [&](const char* title, Kind kind) {
        return WorkInProgress::Job{QString::fromUtf8(title), {kind, 0, {}, {}}, started};
    };
    struct Case {
        const char* name;
        QList<WorkInProgress::Job> jobs;
        std::optional<QString> reprocessing;
        Mode mode;
        ProcessStep step;
        std::optional<WorkingStrip::Row> row;
    };
    const QString again = QStringLiteral("Повтор");
    const Case cases[] = {
        {"a failed job gives way to a waiting one",
         {job("сбой", Kind::failed), job("в очереди", Kind::waiting)},
         std::nullopt,
         Mode::idle,
         ProcessStep::done,
         WorkingStrip::Row{QStringLiteral("в очереди"), QStringLiteral("Ждёт очереди"), started}},
        {"a finished job gives way to a retranscription",
         {job("готово", Kind::done)},
         again,
         Mode::processing,
         ProcessStep::transcribing,
         WorkingStrip::Row{again, QStringLiteral("Расшифровываю заново"), started}},
        {"a running job hides the retranscription",
         {job("идёт", Kind::transcribing)},
         again,
         Mode::idle,
         ProcessStep::done,
         WorkingStrip::Row{QStringLiteral("идёт"), QStringLiteral("Расшифровываю"), started}},
        {"processing on the add screen",
         {},
         std::nullopt,
         Mode::processing,
         ProcessStep::voices,
         WorkingStrip::Row{QStringLiteral("Запись"), QStringLiteral("Разделяю голоса"), std::nullopt}},
        {"processing done", {}, std::nullopt, Mode::processing, ProcessStep::done, std::nullopt},
        {"processing while the add screen is idle", {}, std::nullopt, Mode::idle, ProcessStep::transcribing,
         std::nullopt},
        {"nothing under way", {job("сбой", Kind::failed)}, std::nullopt, Mode::recording, ProcessStep::saving,
         std::nullopt}};
    for (const Case& c : cases) {
        WorkInProgress work;
        work.setJobs(c.jobs);
        work.setReprocessing(c.reprocessing, c.reprocessing ? std::optional(started) : std::nullopt);
        work.setProcessing(c.step, QStringLiteral("Запись"));
        EXPECT_EQ(WorkingStrip::choose(work, c.mode), c.row) << c.name;
    }
}

TEST(WorkingStripRules, BackgroundIsTheShiftedThemeColourInSrgb) {
    // White stays white: saturation and lightness are held within 0…1.
    EXPECT_EQ(WorkingStrip::background(0xFFFFFF).rgb(), QColor(255, 255, 255).rgb());
    EXPECT_NEAR(WorkingStrip::background(0xFFFFFF).alphaF(), 0.5, 0.01);
    // Black turns 3 % lighter; a grey is the same in both spaces.
    EXPECT_EQ(WorkingStrip::background(0x000000).rgb(), QColor(8, 8, 8).rgb());
    // A red at the edge of sRGB: its Display P3 shift has green (0.10) that sRGB cannot show
    // once converted, so the drawn colour has none.
    const Tone::Components p3 = Tone::components(1, 0.94, 0.53);
    EXPECT_GT(p3.green, 0.09);
    const QColor red = WorkingStrip::background(0xFF0000);
    EXPECT_EQ(red.red(), 255);
    EXPECT_EQ(red.green(), 0);
}

} // namespace
} // namespace sorvel::proto
