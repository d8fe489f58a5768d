#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class FoundationTest : public sorvel::test::HomeTest {};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(FoundationTest, AtomicWriteReplacesWholeFileWithTheAskedMode) {
    const QString path = home.dataHome() + "/Sorvel/Auth/session-token";
    sorvel::AtomicFile::write(path, "first", {.mode = 0600, .createFolder = true, .folderMode = 0700});
    sorvel::AtomicFile::write(path, "second", {.mode = 0600, .createFolder = true, .folderMode = 0700});
    EXPECT_EQ(readAll(path), "second");

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(FoundationTest, FailedAtomicWriteLeavesThePreviousFile) {
    const QString path = home.path() + "/store.json";
    sorvel::AtomicFile::write(path, "good");

    // A file-size limit makes the write fail half way, as a full disk would.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    EXPECT_THROW(sorvel::AtomicFile::write(path, QByteArray(4096, 'x')), sorvel::SorvelError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(readAll(path), "good");
    EXPECT_EQ(QDir(home.path()).entryList({"*.tmp-*"}, QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(FoundationTest, FailedAtomicWriteIntoMissingFolderThrows) {
    const QString path = home.path() + "/missing/store.json";
    EXPECT_THROW(sorvel::AtomicFile::write(path, "x", {.createFolder = false}), sorvel::SorvelError);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(FoundationTest, DefaultsKeepTheirTypesAcrossAWriteAndARead) {
    const QDateTime when(QDate(2026, 3, 8), QTime(9, 5, 3, 470), Qt::UTC);
    {
        auto defaults = sorvel::UserDefaults::suite("company.dumo.sorvel.test");
        defaults->setValue("sorvel.proto.flag", true);
        defaults->setValue("sorvel.proto.count", 42);
        defaults->setValue("sorvel.proto.big", qlonglong(1) << 40);
        defaults->setValue("sorvel.proto.ratio", 0.25);
        defaults->setValue("sorvel.proto.name", QStringLiteral("Запись «1»"));
        defaults->setValue("sorvel.proto.favourites", QVariantList{3, -7});
        defaults->setValue("sorvel.proto.map", QVariantMap{{"a", "b"}});
        defaults->setValue("sorvel.proto.when", when);
        defaults->setValue("sorvel.proto.bytes", QByteArray("\x00\xff", 2));
        defaults->sync();
        EXPECT_EQ(defaults->status(), QSettings::NoError);
    }
    EXPECT_TRUE(QFile::exists(home.configHome() + "/company.dumo.sorvel.test.json"));

    QSettings::SettingsMap map;
    ASSERT_TRUE(sorvel::UserDefaults::decode(
        readAll(sorvel::UserDefaults::pathForSuite("company.dumo.sorvel.test")), map));
    EXPECT_EQ(map.value("sorvel.proto.flag").typeId(), QMetaType::Bool);
    EXPECT_EQ(map.value("sorvel.proto.count").typeId(), QMetaType::Int);
    EXPECT_EQ(map.value("sorvel.proto.count").toInt(), 42);
    EXPECT_EQ(map.value("sorvel.proto.big").toLongLong(), qlonglong(1) << 40);
    EXPECT_EQ(map.value("sorvel.proto.ratio").typeId(), QMetaType::Double);
    EXPECT_EQ(map.value("sorvel.proto.name").toString(), QStringLiteral("Запись «1»"));
    EXPECT_EQ(map.value("sorvel.proto.favourites").toList(), (QVariantList{3, -7}));
    EXPECT_EQ(map.value("sorvel.proto.map").toMap().value("a").toString(), "b");
    EXPECT_EQ(map.value("sorvel.proto.when").toDateTime(), when);
    EXPECT_EQ(map.value("sorvel.proto.bytes").toByteArray(), QByteArray("\x00\xff", 2));
}

TEST(UserDefaultsFormat, DamagedFileIsRefused) {
    QSettings::SettingsMap map;
    EXPECT_FALSE(sorvel::UserDefaults::decode("{\"a\": ", map));
    EXPECT_FALSE(sorvel::UserDefaults::decode("[1, 2]", map));
    EXPECT_TRUE(sorvel::UserDefaults::decode("", map));
    EXPECT_TRUE(map.isEmpty());
}

TEST(JsonCodec, DatesAreWholeSecondsInUtc) {
    const QDateTime moscow(QDate(2026, 12, 16), QTime(21, 17, 59, 900), QTimeZone("Europe/Moscow"));
    EXPECT_EQ(sorvel::json::isoDate(moscow), "2026-12-16T18:17:59Z");
    nlohmann::json j = moscow;
    EXPECT_EQ(j.get<std::string>(), "2026-12-16T18:17:59Z");

    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"2026-12-16T18:17:59Z", true},
        {"2026-12-16T18:17:59.123456Z", true},
        {"2026-12-16T21:17:59+03:00", true},
        {"2026-12-16T18:17:59", false},
        {"2026-12-16", false},
        {"2026-13-16T18:17:59Z", false},
        {" 2026-12-16T18:17:59Z", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorvel::json::parseIsoDate(c.text).has_value(), c.valid) << c.text;
    EXPECT_EQ(*sorvel::json::parseIsoDate("2026-12-16T21:17:59+03:00"),
              QDateTime(QDate(2026, 12, 16), QTime(18, 17, 59), Qt::UTC));
}

TEST(JsonCodec, UuidsAreUpperCaseAndOptionalKeysAreLeftOut) {
    const QUuid uuid = QUuid::fromString(QStringLiteral("{6f1c2a3b-1d2e-4f50-8a9b-0c1d2e3f4a5b}"));
    nlohmann::json object = nlohmann::json::object();
    object["id"] = uuid;
    sorvel::json::putOptional(object, "title", std::optional<QString>());
    sorvel::json::putOptional(object, "count", std::optional<int>(3));
    EXPECT_EQ(object.dump(), R"({"count":3,"id":"6F1C2A3B-1D2E-4F50-8A9B-0C1D2E3F4A5B"})");
    EXPECT_EQ(sorvel::json::field<QUuid>(object, "id"), uuid);
    EXPECT_FALSE(sorvel::json::optionalField<QString>(object, "title"));
}

TEST(JsonCodec, FieldErrorsNameTheirKindAndPath) {
    const auto object = nlohmann::json::parse(R"({"when": "yesterday", "n": "x", "gone": null})");
    const auto kindOf = [&](auto&& read) {
        try {
            read();
        } catch (const sorvel::DecodingError& error) {
            return std::make_pair(error.kindName(), error.codingPath().join('.'));
        }
        return std::make_pair(QString("none"), QString());
    };
    EXPECT_EQ(kindOf([&] { sorvel::json::field<QDateTime>(object, "when", {"item"}); }),
              std::make_pair(QString("dataCorrupted"), QString("item.when")));
    EXPECT_EQ(kindOf([&] { sorvel::json::field<int>(object, "n"); }),
              std::make_pair(QString("typeMismatch"), QString("n")));
    const auto numbers =
        nlohmann::json::parse(R"({"flag": true, "half": 1.5, "text": "7", "minus": -1, "n": 7})");
    for (const char* key : {"flag", "half", "text"})
        EXPECT_EQ(kindOf([&] { sorvel::json::field<int>(numbers, key); }).first, QString("typeMismatch"))
            << key;
    EXPECT_EQ(kindOf([&] { sorvel::json::field<unsigned>(numbers, "minus"); }).first,
              QString("typeMismatch"));
    EXPECT_EQ(kindOf([&] { sorvel::json::field<QString>(numbers, "n"); }).first, QString("typeMismatch"));
    EXPECT_EQ(kindOf([&] { sorvel::json::field<bool>(numbers, "n"); }).first, QString("typeMismatch"));
    EXPECT_EQ(sorvel::json::field<double>(numbers, "n"), 7.0);
    EXPECT_EQ(kindOf([&] { sorvel::json::field<int>(object, "missing"); }),
              std::make_pair(QString("keyNotFound"), QString()));
    EXPECT_EQ(kindOf([&] { sorvel::json::field<int>(object, "gone"); }),
              std::make_pair(QString("valueNotFound"), QString("gone")));
}

} // namespace
