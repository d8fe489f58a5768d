#include "Journal/DefaultsMigration.h"
#include "Journal/Milestone.h"
#include "Journal/SystemLoad.h"
#include "Journal/Trace.h"
#include "JournalFiles.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace sorvel::proto;
using sorvel::storage::SorvelStorage;
using sorvel::test::readLines;

namespace {

class MilestoneTest : public sorvel::test::HomeTest {};

TEST_F(MilestoneTest, LinesAreCompactObjectsWithMetaOnlyWhenGiven) {
    Milestone::hit("record.done", {{"seconds", "42"}});
    Milestone::hit("app.first_launch");
    EXPECT_EQ(Milestone::filePath(), home.stateHome() + "/SorvelProto/Logs/milestones.jsonl");
    const QStringList lines = readLines(Milestone::filePath());
    ASSERT_EQ(lines.size(), 2);
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(' ')) << line.toStdString();
    const auto first = nlohmann::json::parse(lines[0].toStdString());
    EXPECT_EQ(first["name"], "record.done");
    EXPECT_EQ(first["meta"], nlohmann::json({{"seconds", "42"}}));
    EXPECT_TRUE(first["ts"].is_number_float());
    EXPECT_NEAR(first["ts"].get<double>(), QDateTime::currentMSecsSinceEpoch() / 1000.0, 60);
    const auto second = nlohmann::json::parse(lines[1].toStdString());
    EXPECT_EQ(second.size(), 2u);
    EXPECT_TRUE(second.contains("ts") && second.contains("name"));
}

TEST_F(MilestoneTest, OnceWritesOnceUntilItsMarkerIsRemoved) {
    Milestone::once("transcript.first");
    Milestone::once("transcript.first");
    EXPECT_EQ(readLines(Milestone::filePath()).size(), 1);
    EXPECT_TRUE(sorvel::UserDefaults::standard()->value("sorvel.proto.milestone.transcript.first").toBool());
    sorvel::UserDefaults::standard()->remove("sorvel.proto.milestone.transcript.first");
    Milestone::once("transcript.first");
    EXPECT_EQ(readLines(Milestone::filePath()).size(), 2);
}

TEST_F(MilestoneTest, DamagedFileIsAppendedToNeverRewritten) {
    QDir().mkpath(QFileInfo(Milestone::filePath()).absolutePath());
    QFile file(Milestone::filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json\n");
    file.close();
    Milestone::hit("app.launched", {{"version", "1.0.0 dev"}, {"build", "3"}});
    const QStringList lines = readLines(Milestone::filePath());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "{not json");
    EXPECT_EQ(nlohmann::json::parse(lines[1].toStdString())["meta"]["build"], "3");
}

class MigrationTest : public sorvel::test::HomeTest {
protected:
    QStringList journal;
    std::function<void(const QString&)> journalInto() {
        return [this](const QString& t) { journal.append(t); };
    }
};

TEST_F(MigrationTest, CopiesOnlyMissingProtoKeysOnceInTheReleaseFlavour) {
    {
        auto old = sorvel::UserDefaults::suite("ru.sorvel.proto");
        old->setValue("sorvel.proto.sounds", false);
        old->setValue("sorvel.proto.theme", "ember");
        old->setValue("other.key", 1);
        old->sync();
    }
    auto defaults = sorvel::UserDefaults::standard();
    defaults->setValue("sorvel.proto.theme", "moss");

    DefaultsMigration::run(SorvelStorage::production, *defaults, "ru.sorvel.proto", journalInto());
    EXPECT_EQ(defaults->value("sorvel.proto.sounds").typeId(), QMetaType::Bool);
    EXPECT_FALSE(defaults->value("sorvel.proto.sounds").toBool());
    EXPECT_EQ(defaults->value("sorvel.proto.theme").toString(), "moss");
    EXPECT_FALSE(defaults->contains("other.key"));
    EXPECT_TRUE(defaults->value("sorvel.proto.migrated.from.proto").toBool());
    EXPECT_EQ(journal, QStringList{"настройки перенесены со старой личности приложения - ключей 1"});

    // A later change of the old domain is not carried over.
    auto old = sorvel::UserDefaults::suite("ru.sorvel.proto");
    old->setValue("sorvel.proto.lock", true);
    old->sync();
    DefaultsMigration::run(SorvelStorage::production, *defaults, "ru.sorvel.proto", journalInto());
    EXPECT_FALSE(defaults->contains("sorvel.proto.lock"));
    EXPECT_EQ(journal.size(), 1);
}

TEST_F(MigrationTest, BetaNeverMigratesAndEmptyOldDomainOnlySetsTheMarker) {
    auto old = sorvel::UserDefaults::suite("ru.sorvel.proto");
    old->setValue("sorvel.proto.sounds", false);
    old->sync();
    auto beta = sorvel::UserDefaults::suite("company.dumo.sorvel.beta");
    DefaultsMigration::run(SorvelStorage::beta, *beta, "ru.sorvel.proto", journalInto());
    EXPECT_TRUE(beta->allKeys().isEmpty());

    auto defaults = sorvel::UserDefaults::standard();
    DefaultsMigration::run(SorvelStorage::production, *defaults, "ru.sorvel.none", journalInto());
    EXPECT_TRUE(defaults->value("sorvel.proto.migrated.from.proto").toBool());
    EXPECT_TRUE(journal.isEmpty());
}

TEST(SystemLoadTest, LineUsesTheCNumberFormat) {
    EXPECT_EQ(SystemLoad::format(12.4, 412, 2.44, 812),
              "приложение 12% ЦП, 412 МБ · система 2.4, свободно 812 МБ");
    EXPECT_EQ(SystemLoad::format(150.6, 0, 0, 0), "приложение 151% ЦП, 0 МБ · система 0.0, свободно 0 МБ");
}

TEST(SystemLoadTest, MeasuresTheRealProcessAndSystem) {
    SystemLoad::appCPUPercent();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    volatile double sink = 0;
    while (std::chrono::steady_clock::now() < until)
        sink = sink + 1;
    EXPECT_GT(SystemLoad::appCPUPercent(), 0);
    EXPECT_GT(SystemLoad::footprintMB(), 0);
    EXPECT_GT(SystemLoad::freeMemoryMB(), 0);
    EXPECT_GE(SystemLoad::systemLoad(), 0);
}

class LoadWatchTest : public sorvel::test::HomeTest {};

TEST_F(LoadWatchTest, WritesALoadLineEveryFiveMinutes) {
    sorvel::test::ManualClock clock;
    SystemLoad::watch(clock.clock());
    const auto loadLines = [] { return readLines(Trace::filePath()).filter("нагрузка: "); };
    clock.advance(std::chrono::seconds(299));
    sorvel::test::spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(loadLines().isEmpty());
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return loadLines().size() == 1; }));
    EXPECT_TRUE(
        QRegularExpression("состояние · нагрузка: приложение \\d+% ЦП").match(loadLines()[0]).hasMatch());
    clock.advance(std::chrono::seconds(300));
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return loadLines().size() == 2; }));
}

} // namespace
