// What the connections page says, as tables: the time labels, the rows' statuses and details,
// the block the list shows, the assistants read back from the list, and the error words.
#include "Connections/Connections.h"
#include "Connections/ConnectionsConfigError.h"
#include "Connections/ConnectionsRows.h"
#include "SorvelAPI/APIError.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::Assistant;
using proto::ConnectionItem;
namespace Rows = proto::ConnectionsRows;

// Every expected label below is worked out in this zone, three hours ahead of UTC on these dates.
// Zone and clock are passed in explicitly, so the tables hold wherever the tests run.
const QTimeZone moscow("Europe/Moscow");
// 5 March 2024, 12:00 in Moscow.
const QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(12, 0), moscow);

// Only what the row texts depend on varies: kind, scopes and the two times, which stay text as the
// server sends them. Fields not set here, such as revokedAt and device, keep their defaults.
ConnectionItem item(std::optional<QString> kind, QStringList scopes, std::optional<QString> createdAt,
                    std::optional<QString> lastToolAt) {
    ConnectionItem made;
    made.id = QStringLiteral("1");
    made.clientID = QStringLiteral("key:codex");
    made.clientName = QStringLiteral("Codex · ноутбук");
    made.kind = std::move(kind);
    made.scopes = std::move(scopes);
    made.createdAt = std::move(createdAt);
    made.lastToolAt = std::move(lastToolAt);
    made.status = QStringLiteral("active");
    return made;
}

TEST(ConnectionsWhen, ReadsTheServersFormsInTheComputersZone) {
    // Absent, empty and unreadable times all give no label, so the caller has to leave that part
    // out. Fractions of a second are accepted with one digit or six, and an explicit offset is
    // honoured: 10:00+03:00 stays 10:00.
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> cases{
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("вчера"), std::nullopt},
        {QStringLiteral("2024-03-05T06:05:00Z"), QStringLiteral("сегодня в 09:05")},
        // No zone: UTC.
        {QStringLiteral("2024-03-05 10:00:00"), QStringLiteral("сегодня в 13:00")},
        {QStringLiteral("2024-03-05T10:00:00.123456+03:00"), QStringLiteral("сегодня в 10:00")},
        {QStringLiteral("2024-03-04T15:40:00Z"), QStringLiteral("4 мар, 18:40")},
        {QStringLiteral("2024-03-04T21:30:00Z"), QStringLiteral("сегодня в 00:30")},
        {QStringLiteral("2023-12-31T10:00:00.5Z"), QStringLiteral("31 дек, 13:00")},
    };
    // The day is compared after conversion to the zone: 21:30Z on 4 March is 00:30 on 5 March in
    // Moscow, so it reads as today, while 15:40Z the same day becomes 18:40 and keeps its date.
    for (const auto& [text, label] : cases)
        EXPECT_EQ(Rows::when(text, now, moscow), label) << text.value_or("(none)").toStdString();
}

TEST(ConnectionsRowTexts, StatusAndDetailFollowTheConnection) {
    struct Case {
        ConnectionItem item;
        Rows::Status status;
        QString detail;
    };
    // The status hangs on whether lastToolAt is present, and kind only changes the wording for a
    // connection not yet used. In the detail, a part without a value is dropped along with its
    // separator: the unreadable createdAt in the third row leaves no trace. The hint to check the
    // connection appears whenever there is no readable call time.
    const std::vector<Case> cases{
        {item(QStringLiteral("key"), {QStringLiteral("memory:read")}, QStringLiteral("2024-03-04T10:00:00Z"),
              std::nullopt),
         {QStringLiteral("Ключ выдан, вызовов ещё не было"), QStringLiteral("neutral")},
         QStringLiteral("ключ на этом компьютере · только ищет и читает · подключён 4 мар, 13:00 · проверь "
                        "связь из самого "
                        "помощника: спроси его что-нибудь из своей памяти")},
        {item(QStringLiteral("browser"), {QStringLiteral("memory:read"), QStringLiteral("memory:append")},
              std::nullopt, QStringLiteral("2024-03-05T08:00:00Z")),
         {QStringLiteral("Работает"), QStringLiteral("good")},
         QStringLiteral("ищет и читает, добавляет заметки · последний вызов сегодня в 11:00")},
        {item(std::nullopt, {}, QStringLiteral("когда-то"), std::nullopt),
         {QStringLiteral("Вход выполнен, вызовов ещё не было"), QStringLiteral("neutral")},
         QStringLiteral(
             "без прав · проверь связь из самого помощника: спроси его что-нибудь из своей памяти")},
        // An unreadable call time still works, and the hint takes its place.
        {item(std::nullopt, {QStringLiteral("memory:append")}, std::nullopt, QStringLiteral("x")),
         {QStringLiteral("Работает"), QStringLiteral("good")},
         QStringLiteral("только добавляет заметки · проверь связь из самого помощника: спроси его что-нибудь "
                        "из своей памяти")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rows::connectionStatus(c.item), c.status);
        EXPECT_EQ(Rows::connectionDetail(c.item, now, moscow), c.detail);
    }
}

TEST(ConnectionsRowTexts, AnAssistantRowSaysHowToStartAndHowItGoes) {
    // With no key yet, the row explains what connecting will do and needs neither clock nor zone.
    EXPECT_EQ(Rows::assistantDetail(Assistant::codex, std::nullopt, now, moscow),
              "Ключ ляжет в его настройки сам. Потом перезапусти Codex: память появится среди серверов MCP "
              "как sorvel.");
    // Issued at 07:00Z, which is 10:00 in Moscow on the same day as now, and not called yet: the
    // row gives the issue time and the restart hint.
    const ConnectionItem fresh =
        item(QStringLiteral("key"), {}, QStringLiteral("2024-03-05T07:00:00Z"), std::nullopt);
    EXPECT_EQ(Rows::assistantDetail(Assistant::claudeCode, fresh, now, moscow),
              "ключ только на чтение · выдан сегодня в 10:00 · перезапусти Claude Code и спроси его "
              "что-нибудь из своей памяти");
    // The assistant's row has a shorter status than connectionStatus gives the same item, which
    // adds that there were no calls yet.
    EXPECT_EQ(Rows::keyStatus(fresh),
              (Rows::Status{QStringLiteral("Ключ выдан"), QStringLiteral("neutral")}));
    // Once there is a call, its time replaces both the issue time and the hint; the missing
    // createdAt therefore doesn't matter.
    const ConnectionItem used =
        item(QStringLiteral("key"), {}, std::nullopt, QStringLiteral("2024-03-01T07:00:00Z"));
    EXPECT_EQ(Rows::assistantDetail(Assistant::cursor, used, now, moscow),
              "ключ только на чтение · последний вызов 1 мар, 10:00");
    EXPECT_EQ(Rows::keyStatus(used), (Rows::Status{QStringLiteral("Работает"), QStringLiteral("good")}));
    // This one takes a QDateTime, not server text, since the time of the check is the
    // application's own.
    EXPECT_EQ(Rows::checked(QDateTime(QDate(2024, 3, 5), QTime(11, 58), moscow), now, moscow),
              "проверено сегодня в 11:58");
}

TEST(ConnectionsRowTexts, TheListBlockFollowsFailureItemsAndLoad) {
    // failed, any items, any active, loaded → block
    const std::vector<std::tuple<bool, bool, bool, bool, QString>> cases{
        {true, false, false, false, "failure"}, {true, true, false, true, "empty"},
        {true, true, true, true, "list"},       {false, true, true, true, "list"},
        {false, false, false, true, "empty"},   {false, false, false, false, "asking"},
    };
    // A failure takes over the block only when there are no items to fall back on. Items without
    // an active one, such as revoked keys, give "empty" even after a failure, and loaded only
    // separates "empty" from "asking" when nothing is listed.
    for (const auto& [failed, items, active, loaded, block] : cases)
        EXPECT_EQ(Rows::content(failed, items, active, loaded), block);
}

TEST(ConnectionsItems, TheAssistantIsReadFromKindAndClientIDExactly) {
    // Both fields must match, case included: "key:Codex" and the kind "Key" are refused, and so is
    // a known client ID without a kind. An unknown name such as "vim" gives no assistant, not an
    // error.
    const std::vector<std::tuple<std::optional<QString>, QString, std::optional<Assistant>>> cases{
        {QStringLiteral("key"), QStringLiteral("key:claude-code"), Assistant::claudeCode},
        {QStringLiteral("key"), QStringLiteral("key:chatgpt"), Assistant::chatGPT},
        {QStringLiteral("key"), QStringLiteral("key:Codex"), std::nullopt},
        {QStringLiteral("key"), QStringLiteral("key:vim"), std::nullopt},
        {QStringLiteral("Key"), QStringLiteral("key:codex"), std::nullopt},
        {std::nullopt, QStringLiteral("key:codex"), std::nullopt},
        {QStringLiteral("browser"), QStringLiteral("browser"), std::nullopt},
    };
    for (const auto& [kind, client, assistant] : cases) {
        ConnectionItem listed;
        listed.kind = kind;
        listed.clientID = client;
        EXPECT_EQ(listed.assistant(), assistant) << client.toStdString();
    }
    // A name of nothing but white space counts as missing, so the row falls back to a general
    // title.
    ConnectionItem blank;
    blank.clientName = QStringLiteral("  \n ");
    EXPECT_EQ(blank.title(), "Помощник");
}

TEST(ConnectionsWords, EachFailureBecomesAShortText) {
    using proto::ConnectionsConfigError;
    // Exception pointers let unrelated types share one table. Status 404 has wording of its own,
    // while 500 falls through to the error's own description, which is compared with itself so
    // that its text can change freely. An ordinary exception shows its what().
    const std::vector<std::pair<std::exception_ptr, QString>> cases{
        {std::make_exception_ptr(api::APIError::httpStatus(404, 0, std::nullopt)),
         "сервер сейчас не принимает подключения"},
        {std::make_exception_ptr(api::APIError::transport(QStringLiteral("сервер прислал странную ссылку"))),
         "нет связи с сервером: сервер прислал странную ссылку"},
        {std::make_exception_ptr(api::APIError::unauthorized()), "нужен вход заново"},
        {std::make_exception_ptr(api::APIError::httpStatus(500, 0, std::nullopt)),
         api::APIError::httpStatus(500, 0, std::nullopt).errorDescription()},
        {std::make_exception_ptr(ConnectionsConfigError(ConnectionsConfigError::Case::notAnObject,
                                                        QStringLiteral(".claude.json"))),
         "файл .claude.json не похож на настройки, ничего не трогаю"},
        {std::make_exception_ptr(std::runtime_error("disk")), "disk"},
    };
    for (const auto& [error, words] : cases)
        EXPECT_EQ(proto::Connections::words(error), words);
}

class ConnectionsDeviceTest : public HomeTest {};

TEST_F(ConnectionsDeviceTest, TheDeviceIsALowerCaseUUIDKeptAcrossReads) {
    // Nothing is stored yet, so the first read has to make an ID and keep it; the second read
    // below must find the same one.
    const QString first = proto::Connections::deviceID();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
            .match(first)
            .hasMatch())
        << first.toStdString();
    EXPECT_EQ(proto::Connections::deviceID(), first);

    // Braces are a UUID to QUuid, not to the server's device field.
    for (const QString& stored :
         {QStringLiteral("{6f1c0a52-0c4e-4f0e-9a57-2d1f1b0c9e11}"), QStringLiteral("mac-1")}) {
        // The value is synced and the handle dropped before deviceID() reads, so the ID comes from
        // what was stored and not from this object.
        auto settings = UserDefaults::standard();
        settings->setValue(proto::Connections::deviceKey, stored);
        UserDefaults::sync(*settings);
        settings.reset();
        const QString replaced = proto::Connections::deviceID();
        EXPECT_NE(replaced, stored);
        // 32 hex digits and four hyphens; the braced form would have 38 characters.
        EXPECT_EQ(replaced.size(), 36);
        // The replacement is written back, otherwise each read would make another device.
        EXPECT_EQ(UserDefaults::standard()->value(proto::Connections::deviceKey).toString(), replaced);
    }
    // Upper case is a valid form and isn't normalised on reading. The comparison with a listed
    // device must therefore ignore case, as the lower-case copy below shows; a connection without
    // a device belongs to no computer.
    const QString upper = QStringLiteral("6F1C0A52-0C4E-4F0E-9A57-2D1F1B0C9E11");
    UserDefaults::standard()->setValue(proto::Connections::deviceKey, upper);
    EXPECT_EQ(proto::Connections::deviceID(), upper) << "kept exactly as stored";
    ConnectionItem listed;
    listed.device = upper.toLower();
    EXPECT_TRUE(proto::Connections::isThisMac(listed));
    listed.device.reset();
    EXPECT_FALSE(proto::Connections::isThisMac(listed));
}

TEST(ConnectionsBrowserLinks, OnlyWebAddressesOpen) {
    // The scheme alone doesn't decide. Plain http passes for the loopback address but not for
    // example.com, and https is still refused with a user name in the address or with no host.
    const std::vector<std::pair<QString, bool>> cases{
        {"https://sorvel.example/mcp/link/1", true},
        {"https://user@sorvel.example/x", false},
        {"file:///etc/passwd", false},
        {"smb://host/share", false},
        {"sorvel-handler://x", false},
        {"https:///nohost", false},
        {"http://127.0.0.1:8737/mcp/link/1", true},
        {"http://example.com/x", false},
    };
    // Strict parsing keeps QUrl from repairing a malformed address before the rule sees it.
    for (const auto& [url, opens] : cases)
        EXPECT_EQ(proto::Connections::opensInBrowser(QUrl(url, QUrl::StrictMode)), opens)
            << url.toStdString();
}

} // namespace
} // namespace sorvel::test
