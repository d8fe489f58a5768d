#include "SorvelStorage/AppInfo.h"
#include "SorvelStorage/SorvelStorage.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using sorvel::storage::SorvelStorage;

namespace {

class StorageTest : public sorvel::test::HomeTest {};

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(SorvelStorageIdentifier, OnlyExactIdentifiersAreKnown) {
    const struct {
        std::optional<QString> identifier;
        std::optional<SorvelStorage::Value> expected;
    } cases[] = {
        {QStringLiteral("company.dumo.sorvel"), SorvelStorage::production},
        {QStringLiteral("company.dumo.sorvel.beta"), SorvelStorage::beta},
        {std::nullopt, std::nullopt},
        {QStringLiteral("COMPANY.DUMO.SORVEL"), std::nullopt},
        {QStringLiteral("company.dumo.sorvel "), std::nullopt},
        {QStringLiteral("company.dumo.sorvel.betaa"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto flavour = SorvelStorage::fromBundleIdentifier(c.identifier);
        ASSERT_EQ(flavour.has_value(), c.expected.has_value())
            << c.identifier.value_or("<none>").toStdString();
        if (flavour) {
            EXPECT_EQ(flavour->value(), *c.expected);
        }
    }
    EXPECT_EQ(SorvelStorage::fromRawValue("beta"), SorvelStorage(SorvelStorage::beta));
    EXPECT_FALSE(SorvelStorage::fromRawValue("Beta"));
}

TEST_F(StorageTest, EachFlavourHasItsOwnFoldersAndNames) {
    const QString root = home.path();
    const SorvelStorage production(SorvelStorage::production), beta(SorvelStorage::beta);

    EXPECT_EQ(production.dataDirectory(), root + "/.local/share/Sorvel");
    EXPECT_EQ(beta.dataDirectory(), root + "/.local/share/Sorvel Beta");
    EXPECT_EQ(production.logsDirectory(), root + "/.local/state/SorvelProto/Logs");
    EXPECT_EQ(beta.logsDirectory(), root + "/.local/state/SorvelProto Beta/Logs");
    EXPECT_EQ(SorvelStorage::sharedDirectory(), root + "/.local/share/Sorvel");
    EXPECT_EQ(production.defaultNotesDirectory(root + "/Documents"), root + "/Documents/SORVEL");
    EXPECT_EQ(beta.defaultNotesDirectory(root + "/Documents"), root + "/Documents/SORVEL Beta");
    EXPECT_EQ(production.suiteName("vault"), "company.dumo.sorvel.vault");
    EXPECT_EQ(beta.suiteName("vault"), "company.dumo.sorvel.beta.vault");
    EXPECT_EQ(production.keychainService("ru.sorvel.proto.google"), "ru.sorvel.proto.google");
    EXPECT_EQ(beta.keychainService("ru.sorvel.proto.google"), "ru.sorvel.proto.google.beta");
    EXPECT_EQ(production.mcpServerName(), "sorvel");
    EXPECT_EQ(beta.mcpServerName(), "sorvel-dev");
    EXPECT_EQ(beta.rawValue(), "beta");
}

TEST_F(StorageTest, XdgVariablesMoveTheFolders) {
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_STATE_HOME", "relative/ignored");
    const SorvelStorage production(SorvelStorage::production);
    EXPECT_EQ(production.dataDirectory(), home.path() + "/data/Sorvel");
    EXPECT_EQ(production.logsDirectory(), home.path() + "/.local/state/SorvelProto/Logs");
}

TEST_F(StorageTest, UnknownIdentifierTakesTheFlavourOfTheInstallTreeAround) {
    const QString prefix = home.path() + "/opt/sorvel";
    const QString helper = prefix + "/libexec/sorvel/SorvelTranscriptionWorker";
    writeFile(helper, "#!");

    // No Info.json anywhere above: production.
    EXPECT_FALSE(SorvelStorage::enclosingApplication(helper));
    EXPECT_EQ(SorvelStorage::resolve(std::nullopt, helper), SorvelStorage::production);

    writeFile(prefix + "/share/sorvel/Info.json", R"({"CFBundleIdentifier": "company.dumo.sorvel.beta"})");
    EXPECT_EQ(SorvelStorage::enclosingApplication(helper), prefix);
    EXPECT_EQ(SorvelStorage::resolve(std::nullopt, helper), SorvelStorage::beta);
    EXPECT_EQ(SorvelStorage::resolve(QStringLiteral("other.app"), helper), SorvelStorage::beta);
    // A known identifier decides on its own.
    EXPECT_EQ(SorvelStorage::resolve(QStringLiteral("company.dumo.sorvel"), helper),
              SorvelStorage::production);

    const std::pair<QByteArray, SorvelStorage::Value> doubtful[] = {
        {R"({"CFBundleIdentifier": "company.dumo.other"})", SorvelStorage::production},
        {R"({"CFBundleIdentifier": 7})", SorvelStorage::production},
        {R"({})", SorvelStorage::production},
        {"not json", SorvelStorage::production},
    };
    for (const auto& [bytes, expected] : doubtful) {
        writeFile(prefix + "/share/sorvel/Info.json", bytes);
        EXPECT_EQ(SorvelStorage::resolve(std::nullopt, helper), expected) << bytes.toStdString();
    }
}

TEST(AppInfoTest, TheBuildWritesInfoJsonWithEveryKey) {
    const auto info = sorvel::AppInfo::main();
    for (const char* key : {"CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion",
                            "SorvelAPIBaseURL", "SorvelReleaseChannel"})
        EXPECT_TRUE(info.contains(key)) << key;
    EXPECT_EQ(info.value("CFBundleIdentifier").toString(), QStringLiteral(SORVEL_APP_ID));
}

} // namespace
