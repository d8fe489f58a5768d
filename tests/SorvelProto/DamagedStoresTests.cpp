// Fault mended: voice prints, people's pictures, records' projects, notices and tasks dropped every
// entry over one bad one, or over a cut, and said it only in the journal: a file of three entries
// with one wrong-typed, or cut at 70 %, held nothing after the open, and the file was renamed
// aside whole. Each keeps what still reads, keeps the damaged bytes in a copy beside the file,
// says it (with a mark beside the copy until the window has shown it), and the next open reads
// the file whole and says nothing more.
#include "Notices/NoticeCenter.h"
#include "Notices/NoticeFile.h"
#include "People/Projects.h"
#include "People/SpeakerFaces.h"
#include "People/StoreFile.h"
#include "People/VoiceEmbedder.h"
#include "People/Voiceprints.h"
#include "Services/StoreDamage.h"
#include "SorvelStorage/SorvelStorage.h"
#include "Tasks/CalendarStore.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// Three entries of about one size, so that a cut at 70 % falls inside the third.
const QStringList names{QStringLiteral("Анна"), QStringLiteral("Борис"), QStringLiteral("Вера")};

QByteArray compactObject(const std::function<nlohmann::json(int)>& value) {
    nlohmann::json document = nlohmann::json::object();
    for (int n = 0; n < 3; ++n) document[std::to_string(n + 1)] = value(n);
    return QByteArray::fromStdString(document.dump());
}

struct DamagedStore {
    const char* name;
    QString (*path)();
    // The whole file, and the same with its second entry of a wrong type.
    QByteArray (*whole)();
    QByteArray (*wrongTyped)();
    // Opens the store as the application does; the names of what it holds.
    QStringList (*open)();
    // The title it tells the damage under.
    const char* title;
};

QByteArray prints(bool wrong) {
    std::vector<Voiceprints::Print> all;
    for (int n = 0; n < 3; ++n) {
        Voiceprints::Print print;
        print.name = names[n];
        print.vector.assign(VoiceEmbedder::dimension, 0.25f + float(n));
        print.fromItem = 10 + n;
        print.updated = QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        all.push_back(print);
    }
    QByteArray bytes = *Voiceprints::encode(all);
    if (wrong) bytes.replace(QByteArray("\"fromItem\":11"), QByteArray("\"fromItem\":\"x\""));
    return bytes;
}

QByteArray faces(bool wrong) {
    const QString folder = storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Faces/");
    return compactObject([&](int n) -> nlohmann::json {
        if (wrong && n == 1) return 7;
        return (folder + names[n] + QStringLiteral(".png")).toStdString();
    });
}

QByteArray projects(bool wrong) {
    return compactObject([&](int n) -> nlohmann::json {
        if (wrong && n == 1) return true;
        return (QStringLiteral("Проект ") + names[n]).toStdString();
    });
}

QByteArray notices(bool wrong) {
    QList<Notice> all;
    for (int n = 0; n < 3; ++n)
        all.append({1001 + n, NoticeKind::ready, names[n], QStringLiteral("Запись готова"),
                    QDateTime(QDate(2026, 12, 16), QTime(10, n), Qt::UTC), true, 1, std::nullopt});
    QByteArray bytes = NoticeFile::encode(all);
    if (wrong) bytes.replace(QByteArray("\"id\": 1002,\n    \"kind\": \"ready\""),
                             QByteArray("\"id\": 1002,\n    \"kind\": \"digest\""));
    return bytes;
}

QByteArray tasks(bool wrong) {
    QList<ProtoTask> all;
    for (int n = 0; n < 3; ++n) {
        ProtoTask task;
        task.id = 1001 + n;
        task.title = names[n];
        task.day = QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
        task.source = QStringLiteral("Встреча");
        task.owner = Voice::me();
        all.append(task);
    }
    QByteArray bytes = CalendarStore::encode(all);
    if (wrong) bytes.replace(QByteArray("\"id\": 1002"), QByteArray("\"id\": \"1002\""));
    return bytes;
}

const DamagedStore stores[] = {
    {"voice prints", [] { return StoreFile::path(Voiceprints::fileName); }, [] { return prints(false); },
     [] { return prints(true); },
     [] {
         QStringList held;
         const Voiceprints store;
         for (const Voiceprints::Print& print : store.prints()) held.append(print.name);
         return held;
     },
     "Образцы голосов были повреждены"},
    {"pictures", [] { return StoreFile::path(SpeakerFaces::fileName); }, [] { return faces(false); },
     [] { return faces(true); },
     [] {
         QStringList held;
         const SpeakerFaces store;
         for (const auto& [key, file] : store.files()) held.append(QFileInfo(file).completeBaseName());
         return held;
     },
     "Картинки людей были повреждены"},
    {"projects", [] { return StoreFile::path(Projects::fileName); }, [] { return projects(false); },
     [] { return projects(true); },
     [] {
         QStringList held;
         const Projects store;
         for (const auto& [item, project] : store.chosen()) held.append(project.mid(7));
         return held;
     },
     "Проекты записей были повреждены"},
    {"notices", [] { return NoticeFile::path(); }, [] { return notices(false); }, [] { return notices(true); },
     [] {
         QStringList held;
         const NoticeCenter store(NoticeFile::path());
         for (const Notice& notice : store.items()) held.append(notice.title);
         return held;
     },
     "Уведомления были повреждены"},
    {"tasks", [] { return StoreFile::path(CalendarStore::fileName); }, [] { return tasks(false); },
     [] { return tasks(true); },
     [] {
         QStringList held;
         const CalendarStore store(std::nullopt);
         for (const ProtoTask& task : store.tasks()) held.append(task.title);
         return held;
     },
     "Задачи были повреждены"},
};

void PrintTo(const DamagedStore& store, std::ostream* out) {
    *out << store.name;
}

class DamagedStoreTest : public test::HomeTest, public ::testing::WithParamInterface<DamagedStore> {
protected:
    [[nodiscard]] static QStringList copies(const QString& path) {
        const QFileInfo info(path);
        return info.dir().entryList({info.completeBaseName() + QStringLiteral(".broken-*")}, QDir::Files);
    }
};

TEST_P(DamagedStoreTest, OneBadEntryOrACutCostsOnlyWhatItTouchesAndIsToldOnce) {
    const DamagedStore& store = GetParam();
    const QString path = store.path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::writeFile(path, store.whole());
    ASSERT_EQ(store.open(), names) << "the whole file reads whole";
    ASSERT_TRUE(copies(path).isEmpty());
    ASSERT_TRUE(StoreDamage::waiting().isEmpty());

    const QByteArray whole = store.whole();
    struct Damage {
        const char* name;
        QByteArray bytes;
        QStringList kept;
        int lost;
    };
    const Damage damages[] = {
        {"the second entry of a wrong type", store.wrongTyped(), {names[0], names[2]}, 1},
        {"cut at 70 %", whole.left(whole.size() * 7 / 10), {names[0], names[1]}, 1},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        ASSERT_NE(damage.bytes, whole);
        const QDir folder = QFileInfo(path).dir();
        for (const QString& name : folder.entryList({QStringLiteral("*.broken-*")}, QDir::Files | QDir::Hidden))
            QFile::remove(folder.filePath(name));
        test::writeFile(path, damage.bytes);
        StoreDamage::clearSink();

        EXPECT_EQ(store.open(), damage.kept) << "what still reads is kept";
        const QStringList kept = copies(path);
        ASSERT_EQ(kept.size(), 1);
        const QString copy = folder.filePath(kept.first());
        EXPECT_EQ(test::readFile(copy), damage.bytes) << "the copy holds what the file held";
        const QList<StoreDamage::Told> told = StoreDamage::waiting();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().title, QString::fromUtf8(store.title));
        EXPECT_TRUE(told.first().detail.endsWith(QStringLiteral("; не прочиталось: %1). Повреждённый файл сохранён: ")
                                                     .arg(damage.lost) +
                                                 copy))
            << told.first().detail.toStdString();
        EXPECT_EQ(told.first().mark, StoreDamage::markOf(copy));
        EXPECT_TRUE(QFileInfo::exists(told.first().mark)) << "marked until the window shows it";

        // Shown: the mark goes; the next open reads what was kept whole and says nothing more.
        QStringList shown;
        StoreDamage::setSink(
            [&](const QList<StoreDamage::Told>& batch) {
                for (const StoreDamage::Told& one : batch) shown.append(one.title);
            },
            std::chrono::milliseconds(0));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(store.title)});
        EXPECT_FALSE(QFileInfo::exists(told.first().mark));
        EXPECT_EQ(store.open(), damage.kept);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.size(), 1);
        EXPECT_EQ(copies(path).size(), 1);
        EXPECT_EQ(test::readFile(copy), damage.bytes);
    }
    StoreDamage::clearSink();
}

INSTANTIATE_TEST_SUITE_P(Stores, DamagedStoreTest, ::testing::ValuesIn(stores), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(uchar(*c))) name += name.empty() || c[-1] == ' ' ? char(std::toupper(uchar(*c))) : *c;
    return name;
});

} // namespace
