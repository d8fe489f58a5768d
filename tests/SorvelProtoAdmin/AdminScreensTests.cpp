// What the console's screens show, as tables: time stamps in a pinned zone, the heartbeat's age,
// the overview's rows, the empty block for each phase, the list filters and the refusal rule.
#include "Admin/AdminScreens.h"
#include "Admin/AdminSection.h"
#include "Admin/AdminState.h"
#include "SorvelAPI/APIError.h"
#include "SorvelStorage/DecodingError.h"
#include "support/ScopedEnvironment.h"

#include <QLocale>
#include <ctime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <limits>

namespace sorvel::proto {
namespace {

using api::APIError;

QString ruShortMonth(int month) {
    return QLocale(QLocale::Russian).monthName(month, QLocale::ShortFormat);
}

TEST(AdminScreens, TimeStampsReadStrictlyInTheSystemZone) {
    test::ScopedEnvironment zone;
    zone.set("TZ", "Europe/Moscow");
    tzset();
    const QDateTime now(QDate(2026, 12, 18), QTime(15, 0), QTimeZone("Europe/Moscow"));
    const struct {
        std::optional<QString> text;
        QString shown;
    } cases[] = {
        {std::nullopt, "-"},
        {QString(), "-"},
        // 07:30 UTC is 10:30 in Moscow, on the same day.
        {"2026-12-18T07:30:00Z", "сегодня, 10:30"},
        {"2026-12-18T07:30:00.123456Z", "сегодня, 10:30"},
        {"2026-12-18T12:05:00+03:00", "сегодня, 12:05"},
        {"2026-12-03T21:30:00Z", "4 " + ruShortMonth(12) + ", 00:30"},
        {"2026-01-09T08:00:00Z", "9 " + ruShortMonth(1) + ", 11:00"},
        // No zone, or no time stamp at all: as the server sent it.
        {"2026-12-18T07:30:00", "2026-12-18T07:30:00"},
        {"2026-12-18", "2026-12-18"},
        {"вчера", "вчера"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<none>").toStdString());
        EXPECT_EQ(AdminDate::human(c.text, now), c.shown);
    }
}

TEST(AdminScreens, TheHeartbeatsAgeInWords) {
    const struct {
        std::optional<double> seconds;
        const char* words;
    } cases[] = {
        {std::nullopt, "неизвестно когда"},
        {-1, "неизвестно когда"},
        {std::numeric_limits<double>::quiet_NaN(), "неизвестно когда"},
        {std::numeric_limits<double>::infinity(), "неизвестно когда"},
        {0, "0 с назад"},
        {30, "30 с назад"},
        {89.9, "89 с назад"},
        {90, "1 мин назад"},
        {5399, "89 мин назад"},
        {5400, "1 ч назад"},
        {7200, "2 ч назад"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(AdminOverview::ago(c.seconds), QString::fromUtf8(c.words));
    }
}

api::AdminTranscriptionQueueResponse report(bool healthy, std::optional<double> age, QString lastError,
                                            std::optional<QString> error = std::nullopt) {
    api::AdminTranscriptionQueueResponse queue;
    queue.redisAvailable = !error;
    queue.error = std::move(error);
    queue.macMini.healthy = healthy;
    queue.macMini.ageSec = age;
    queue.macMini.lastError = std::move(lastError);
    queue.queue = {5, 3, 1, 1, std::nullopt, {}};
    return queue;
}

QStringList described(const QVariantList& rows) {
    QStringList lines;
    for (const QVariant& row : rows) {
        const QVariantMap map = row.toMap();
        QStringList parts{map.value("kind").toString(), map.value("title").toString()};
        for (const char* key : {"detail", "text", "tone", "value"})
            if (map.contains(key)) parts.append(map.value(key).toString());
        lines.append(parts.join(QStringLiteral(" | ")));
    }
    return lines;
}

TEST(AdminScreens, TheOverviewsRows) {
    const api::AdminOverviewResponse overview{3, 2, 40, 2, 5, 4, 17, QStringLiteral("openrouter")};
    EXPECT_TRUE(AdminOverview::rows(std::nullopt, report(true, 30, {})).isEmpty());

    const QStringList tail{"group | Люди",
                           "number | Всего |  | 40",
                           "number | Из них служебных |  | 2",
                           "group | Настройка",
                           "number | Тарифы |  | 2 из 3",
                           "number | Промпты |  | 4 из 5",
                           "text | Провайдер модели | openrouter",
                           "number | Событий в журнале |  | 17"};
    EXPECT_EQ(described(AdminOverview::rows(overview, std::nullopt)),
              QStringList({"group | Расшифровка", "plain | Очередь расшифровки | Сервер не ответил на этот запрос"}) + tail);
    EXPECT_EQ(described(AdminOverview::rows(overview, report(true, 30, {}))),
              QStringList({"group | Расшифровка", "status | Mac mini воркер | Последний отклик 30 с назад | Работает | good",
                           "status | Redis | Очередь задач и кеш ответов | Доступен | good",
                           "number | В очереди | В работе 1, ждут 3, не удалось 1 | 5"}) +
                  tail);

    const struct {
        api::AdminTranscriptionQueueResponse queue;
        const char* worker;
        const char* redis;
    } cases[] = {
        {report(true, std::nullopt, {}), "status | Mac mini воркер | Последний отклик неизвестно когда | Работает | good",
         "status | Redis | Очередь задач и кеш ответов | Доступен | good"},
        {report(true, 7200, {}), "status | Mac mini воркер | Последний отклик 2 ч назад | Работает | good",
         "status | Redis | Очередь задач и кеш ответов | Доступен | good"},
        {report(false, 30, {}, QStringLiteral("connection refused")), "status | Mac mini воркер | Не отвечает | Молчит | warn",
         "status | Redis | connection refused | Недоступен | warn"},
        {report(false, 30, QStringLiteral("<b>gpu</b> lost")), "status | Mac mini воркер | <b>gpu</b> lost | Молчит | warn",
         "status | Redis | Очередь задач и кеш ответов | Доступен | good"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.worker);
        const QStringList rows = described(AdminOverview::rows(overview, c.queue));
        EXPECT_EQ(rows[1], QString::fromUtf8(c.worker));
        EXPECT_EQ(rows[2], QString::fromUtf8(c.redis));
    }
}

TEST(AdminScreens, TheEmptyBlockForEachPhase) {
    const struct {
        AdminPhase phase;
        const char* title;
        const char* hint;
    } cases[] = {
        {AdminPhase::idle(), "Данных нет", "Открой раздел ещё раз - спрошу сервер заново."},
        {AdminPhase::ready(), "Данных нет", "Открой раздел ещё раз - спрошу сервер заново."},
        {AdminPhase::checking(), "Спрашиваю сервер", "Секунду."},
        {AdminPhase::denied(), "Сервер не дал доступ", "Этот экран открыт только служебным учётным записям."},
        {AdminPhase::failed(QStringLiteral("Нет соединения")), "Не смог получить данные", "Нет соединения"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase.name().toStdString());
        EXPECT_EQ(AdminEmpty::title(c.phase), QString::fromUtf8(c.title));
        EXPECT_EQ(AdminEmpty::hint(c.phase), QString::fromUtf8(c.hint));
    }
}

TEST(AdminScreens, FiltersKeepEverythingForAnEmptyQueryAndFoldCase) {
    const auto person = [](const char* email, const char* name, const char* plan = "free") {
        api::AdminUserResponse user;
        user.id = QString::fromUtf8(email);
        user.email = QString::fromUtf8(email);
        user.name = QString::fromUtf8(name);
        user.plan = QString::fromUtf8(plan);
        return user;
    };
    const QList<api::AdminUserResponse> users{person("olga@example.ru", "Ольга Петрова", "Free"),
                                              person("ivan@example.ru", "Иван", "pro"),
                                              person("STAFF@sorvel.ru", "", "")};
    const struct {
        const char* query;
        QStringList kept;
    } cases[] = {
        {"", {"olga@example.ru", "ivan@example.ru", "STAFF@sorvel.ru"}},
        // Not trimmed: a space is part of the query.
        {" ", {"olga@example.ru"}},
        {"EXAMPLE", {"olga@example.ru", "ivan@example.ru"}},
        {"staff", {"STAFF@sorvel.ru"}},
        {"ПЕТРОВА", {"olga@example.ru"}},
        {"иван", {"ivan@example.ru"}},
        {"nobody", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        QStringList kept;
        for (const auto& user : AdminUsers::filtered(users, QString::fromUtf8(c.query)))
            kept.append(user.email);
        EXPECT_EQ(kept, c.kept);
    }
    const QVariantList rows = AdminUsers::rows(users);
    EXPECT_EQ(rows[0].toMap().value("plan"), "FREE");
    EXPECT_TRUE(rows[0].toMap().value("free").toBool());
    EXPECT_FALSE(rows[1].toMap().value("free").toBool());
    EXPECT_EQ(rows[2].toMap().value("plan"), "");
    EXPECT_FALSE(rows[2].toMap().value("free").toBool());
    EXPECT_EQ(rows[2].toMap().value("lastLogin"), "-");

    const auto& prompts = AdminState::prompts();
    ASSERT_EQ(prompts.size(), 5);
    EXPECT_EQ(prompts.first().first, "summary.main");
    EXPECT_EQ(AdminPrompts::filtered(prompts, {}), prompts);
    EXPECT_EQ(AdminPrompts::filtered(prompts, QStringLiteral("SUMMARY")).size(), 3);
    EXPECT_EQ(AdminPrompts::filtered(prompts, QStringLiteral("ГОСТЮ")),
              QList<AdminPrompts::Prompt>{prompts.last()});
    EXPECT_TRUE(AdminPrompts::filtered(prompts, QStringLiteral("нет такого")).isEmpty());
}

TEST(AdminScreens, SectionsAndTheRefusalRule) {
    ASSERT_EQ(AdminSections::allCases().size(), 7);
    EXPECT_EQ(AdminSections::fromRawValue(QStringLiteral("Обзор")), AdminSection::overview);
    EXPECT_EQ(AdminSections::fromRawValue(QStringLiteral("Аудит")), AdminSection::audit);
    EXPECT_FALSE(AdminSections::fromRawValue(QStringLiteral("overview")));
    EXPECT_FALSE(AdminSections::fromRawValue(QStringLiteral("обзор")));
    EXPECT_EQ(AdminSections::icon(AdminSection::users), "person.2");

    const struct {
        std::exception_ptr error;
        bool refusal;
    } cases[] = {
        {std::make_exception_ptr(APIError::httpStatus(401, 0, std::nullopt)), true},
        {std::make_exception_ptr(APIError::httpStatus(403, 0, std::nullopt)), true},
        {std::make_exception_ptr(APIError::httpStatus(404, 0, std::nullopt)), false},
        {std::make_exception_ptr(APIError::httpStatus(500, 0, std::nullopt)), false},
        {std::make_exception_ptr(APIError::missingAccessToken()), true},
        {std::make_exception_ptr(APIError::refreshFailed()), true},
        {std::make_exception_ptr(APIError::unauthorized()), true},
        {std::make_exception_ptr(APIError::invalidResponse()), false},
        {std::make_exception_ptr(APIError::decoding(QStringLiteral("x"))), false},
        {std::make_exception_ptr(APIError::transport(QStringLiteral("x"))), false},
        {std::make_exception_ptr(DecodingError(DecodingError::Kind::keyNotFound, {}, {})), false},
        {std::make_exception_ptr(std::runtime_error("cancelled")), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdminState::isRefusal(c.error), c.refusal);
}

} // namespace
} // namespace sorvel::proto
