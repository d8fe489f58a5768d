// The write-once note writer over real folders, with the in-memory and the live ledger.

#include "SorvelStorage/UserDefaults.h"
#include "SorvelVault/VaultLocationStore.h"
#include "SorvelVault/VaultNoteWriter.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace sorvel::vault;
using sorvel::test::readFile;
using sorvel::test::writeFile;

// The writer's clock in these tests. The quarter second lets the ledger checks cover fractions,
// which the note timestamps drop.
const QDateTime firstWrite(QDate(2024, 5, 1), QTime(9, 30, 0, 250), Qt::UTC);

// Gives each test a root folder, a location and an in-memory ledger. Members are initialised in
// the order they are declared, so root has to stay before location, which is built from it.
class VaultNoteWriterTest : public sorvel::test::HomeTest {
protected:
    // The location is passed by value, yet a later setRootURL on the fixture's own store reaches
    // the writer, so copies share their state. The ledger is shared in the same way: tests read
    // what the writer recorded and can forget entries under it.
    VaultNoteWriter writer(VaultLocationStore location) { return VaultNoteWriter(location, ledger, [] { return firstWrite; }); }
    VaultFolder day() const { return VaultFolder({"Meetings", "2024-05-01"}); }

    const QString root = home.path() + "/SORVEL";
    VaultLocationStore location = VaultLocationStore::fixed(root);
    VaultWriteLedger ledger = VaultWriteLedger::inMemory();
};

TEST_F(VaultNoteWriterTest, WritesOncePerEntityAndRootWhateverBecameOfTheFile) {
    VaultNoteWriter notes = writer(location);
    const VaultWriteOutcome written = notes.writeOnce(VaultNoteKind::meeting, "42", day(), "Планёрка", "# Планёрка\n");
    EXPECT_EQ(written, VaultWriteOutcome::written(root + "/Meetings/2024-05-01/Планёрка.md"));
    EXPECT_EQ(written.reason(), "written");
    EXPECT_EQ(readFile(written.payload), QByteArray("# Планёрка\n")) << "UTF-8 as given, no byte-order mark";
    const VaultWriteRecord record = *ledger.record(VaultNoteKind::meeting, "42");
    // The ledger keeps the path relative to the root and lists the roots separately, so one record
    // can serve several roots.
    EXPECT_EQ(record, (VaultWriteRecord{"Meetings/2024-05-01/Планёрка.md", firstWrite, {root}}));

    ASSERT_TRUE(QFile::remove(written.payload));
    const VaultWriteOutcome again = notes.writeOnce(VaultNoteKind::meeting, "42", day(), "Планёрка", "other");
    // The payload differs by outcome: a skip carries the recorded relative path, a fresh write the
    // absolute one.
    EXPECT_EQ(again, VaultWriteOutcome::skippedAlreadyWritten("Meetings/2024-05-01/Планёрка.md"));
    EXPECT_EQ(again.reason(), "already_written");
    EXPECT_FALSE(QFile::exists(written.payload)) << "the ledger alone decides";

    // The same id of the other kind is another entity.
    EXPECT_EQ(notes.writeOnce(VaultNoteKind::importDocument, "42", day(), "Планёрка", "x").kind,
              VaultWriteOutcome::Kind::written);
    EXPECT_EQ(VaultWriteLedger::key(VaultNoteKind::importDocument, "42"), "sorvel.vault.written.import.42");

    // A new root writes again, and both roots then know the entity.
    const QString other = home.path() + "/Другая/./SORVEL/";
    // The "./" and the trailing slash are there on purpose: the ledger stores the cleaned path, so
    // two spellings of one folder do not count as two roots.
    location.setRootURL(other);
    const VaultWriteOutcome moved = notes.writeOnce(VaultNoteKind::meeting, "42", day(), "Планёрка", "new");
    EXPECT_EQ(moved.kind, VaultWriteOutcome::Kind::written);
    // The newest root goes to the front and the older one is kept behind it.
    EXPECT_EQ(ledger.record(VaultNoteKind::meeting, "42")->rootPaths,
              (QStringList{home.path() + "/Другая/SORVEL", root}));
    // Going back to the first root finds it in the list, so nothing is written a second time.
    location.setRootURL(root);
    EXPECT_EQ(notes.writeOnce(VaultNoteKind::meeting, "42", day(), "x", "x").kind,
              VaultWriteOutcome::Kind::skippedAlreadyWritten);

    // A record from before roots were kept counts as written here, and learns the root.
    ledger.remember(VaultNoteKind::meeting, "7", {"Meetings/old.md", firstWrite, {}});
    EXPECT_EQ(notes.writeOnce(VaultNoteKind::meeting, "7", day(), "x", "x"),
              VaultWriteOutcome::skippedAlreadyWritten("Meetings/old.md"));
    EXPECT_EQ(ledger.record(VaultNoteKind::meeting, "7")->rootPaths, QStringList{root});

    ledger.forget(VaultNoteKind::meeting, "42");
    // The meeting's own file was removed earlier, but the import note with the same title has
    // since taken the plain name in this folder, so the new note becomes (2).
    EXPECT_EQ(notes.writeOnce(VaultNoteKind::meeting, "42", day(), "Планёрка", "z"),
              VaultWriteOutcome::written(root + "/Meetings/2024-05-01/Планёрка (2).md"))
        << "forgotten, written anew beside the old file";
}

TEST_F(VaultNoteWriterTest, TakesTheFirstFreeNameAndNeverReplacesAFile) {
    VaultNoteWriter notes = writer(location);
    const QString folder = root + "/Meetings/2024-05-01";
    writeFile(folder + "/Note.md", "mine");
    // A folder in the way blocks a name just as a file does, so (2) is passed over and (3) is
    // used.
    QDir().mkpath(folder + "/Note (2).md");
    const VaultWriteOutcome third = notes.writeOnce(VaultNoteKind::meeting, "a", day(), "Note", "new");
    EXPECT_EQ(third.payload, folder + "/Note (3).md");
    EXPECT_EQ(readFile(folder + "/Note.md"), QByteArray("mine"));
    EXPECT_EQ(ledger.record(VaultNoteKind::meeting, "a")->relativePath, "Meetings/2024-05-01/Note (3).md");

    // Together with the plain name and (2) below, this takes all 999 candidates, so the writer has
    // to turn to a random suffix.
    for (int n = 3; n <= 999; ++n)
        writeFile(folder + QStringLiteral("/Full (%1).md").arg(n), "");
    writeFile(folder + "/Full.md", "");
    writeFile(folder + "/Full (2).md", "");
    const QString random = notes.writeOnce(VaultNoteKind::meeting, "b", day(), "Full", "x").payload;
    EXPECT_TRUE(QRegularExpression("/Full \\([0-9A-F]{8}\\)\\.md$").match(random).hasMatch()) << random.toStdString();

    // Nothing usable in the base name: the kind's own name.
    EXPECT_EQ(notes.writeOnce(VaultNoteKind::meeting, "c", day(), " ::/ ", "x").payload, folder + "/Встреча.md");
    // The id "c" was just used for a meeting, but the kind is part of the key, so this is not a
    // skip. The fallback name also depends on the kind.
    EXPECT_EQ(notes.writeOnce(VaultNoteKind::importDocument, "c", VaultFolder({"Imports"}), "", "x").payload,
              root + "/Imports/Документ.md");
}

TEST_F(VaultNoteWriterTest, FailuresNameThePathAndLeaveTheLedgerAlone) {
    // Turns the thrown write error into a value, so that its kind and text can be checked; no
    // value means the write went through. Other exception types are not caught and fail the test.
    const auto failure = [&](VaultNoteWriter& notes, const QString& id, const VaultFolder& folder) {
        try {
            notes.writeOnce(VaultNoteKind::meeting, id, folder, "Note", "x");
        } catch (const VaultWriteError& error) {
            return std::optional(error);
        }
        return std::optional<VaultWriteError>();
    };
    // A file where the root should be: the folder cannot be made.
    writeFile(root, "not a folder");
    VaultNoteWriter blocked = writer(location);
    const auto rootFailure = failure(blocked, "1", day());
    ASSERT_TRUE(rootFailure);
    EXPECT_EQ(rootFailure->errorKind(), "root_unavailable");
    // The message names the folder the note was meant for, not just the root that blocked it.
    EXPECT_EQ(rootFailure->errorDescription(),
              "Папка SORVEL недоступна: " + root + "/Meetings/2024-05-01. Проверь путь в Настройках → Данные.");
    // No record may be left by a failed write, or the next attempt would be skipped as already
    // written.
    EXPECT_FALSE(ledger.record(VaultNoteKind::meeting, "1"));
    // The blocking file has to go, since the later steps check that the root does not exist and
    // then create it as a folder.
    ASSERT_TRUE(QFile::remove(root));

    // Ids that would split a settings key, or name nothing, are refused before any file.
    VaultNoteWriter notes = writer(location);
    for (const char* id : {"", ".", "..", "a/b", "a\\b", "a\nb", "a\x01"}) {
        SCOPED_TRACE(id);
        const auto refused = failure(notes, QString::fromUtf8(id), day());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->errorKind(), "invalid_entity_id");
    }
    // The root was never created, which shows that ids are checked before any folder is made.
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_THROW(VaultFolder({"Meetings", ".."}), VaultFileError) << "no folder leaves the root";

    // Placed after the checks that hold for any user, so those still run as root and only the rest
    // is skipped.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root: the permission cases are not checked";
    QDir().mkpath(root);
    // The owner may list and enter the root but not write to it, so making the day folder beneath
    // it fails. This gives a different message from a root that is not a folder.
    ASSERT_TRUE(QFile::setPermissions(root, QFile::ReadOwner | QFile::ExeOwner));
    const auto denied = failure(notes, "2", day());
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->errorDescription(), "Система не дала записать заметку в " + root +
                                              "/Meetings/2024-05-01. Выбери другую папку в Настройках → Данные.");
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(VaultNoteWriterTest, TheLiveLedgerKeepsDataValuesAndReadsLeniently) {
    const VaultWriteLedger live = VaultWriteLedger::live();
    const VaultWriteRecord record{"Meetings/2024-05-01/Встреча (2).md", firstWrite, {root, "/old"}};
    live.remember(VaultNoteKind::meeting, "m1", record);
    EXPECT_EQ(live.record(VaultNoteKind::meeting, "m1"), record);
    // The ledger shares its settings file with the vault location; the "sorvel.vault.written."
    // prefix keeps its keys apart.
    const QByteArray file = readFile(home.configHome() + "/company.dumo.sorvel.vault.json");
    EXPECT_TRUE(file.contains("\"sorvel.vault.written.meeting.m1\"")) << file.toStdString();
    EXPECT_TRUE(file.contains("$data")) << "stored as a data value";

    // Puts a raw value under the key of "m2" and reads it back as a record. Each call replaces the
    // previous entry, so the cases do not affect one another.
    const auto stored = [&](const QVariant& value) {
        sorvel::UserDefaults::suite(VaultLocationStore::suiteName())
            ->setValue(VaultWriteLedger::key(VaultNoteKind::meeting, "m2"), value);
        return live.record(VaultNoteKind::meeting, "m2");
    };
    // 2001-01-01 plus 10.5 s.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0, 10, 500), Qt::UTC);
    EXPECT_EQ(stored(QByteArray(R"({"writtenAt": 10.5, "relativePath": "a.md"})")),
              (VaultWriteRecord{"a.md", reference, {}}));
    // A null root list reads the same as a missing one: the record is valid and knows no roots.
    EXPECT_EQ(stored(QByteArray(R"({"relativePath": "a.md", "writtenAt": 10.5, "rootPaths": null})")),
              (VaultWriteRecord{"a.md", reference, {}}));
    // Each text breaks one thing: the syntax, a missing time, or the type of the path, the time or
    // a root. One bad root rejects the whole record instead of being left out of the list.
    for (const char* damaged : {"not json", R"({"relativePath": "a.md"})", R"({"relativePath": 1, "writtenAt": 1})",
                                R"({"relativePath": "a.md", "writtenAt": "x"})",
                                R"({"relativePath": "a.md", "writtenAt": 1, "rootPaths": [1]})"}) {
        SCOPED_TRACE(damaged);
        EXPECT_EQ(stored(QByteArray(damaged)), std::nullopt);
    }
    // The JSON here is valid and would be read from a byte array; only the type of the stored
    // value makes it unreadable.
    EXPECT_EQ(stored(QString::fromUtf8(R"({"relativePath": "a.md", "writtenAt": 1})")), std::nullopt)
        << "only a data value is a record";

    // A damaged entry is written over.
    VaultNoteWriter notes(location, live, [] { return firstWrite; });
    // The entry left under "m2" is the plain string from the last check. It reads as no record, so
    // the writer treats the meeting as new, writes the note and replaces the entry.
    EXPECT_EQ(notes.writeOnce(VaultNoteKind::meeting, "m2", day(), "Note", "x").kind, VaultWriteOutcome::Kind::written);
    EXPECT_EQ(live.record(VaultNoteKind::meeting, "m2")->relativePath, "Meetings/2024-05-01/Note.md");
    live.forget(VaultNoteKind::meeting, "m2");
    EXPECT_EQ(live.record(VaultNoteKind::meeting, "m2"), std::nullopt);
}

} // namespace
