#include "LibraryFixture.h"

#include "SorvelProto/Library/LibraryStore.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDir>
#include <QFile>
#include <csignal>

namespace sorvel::test {

using namespace proto;

LibraryTest::LibraryTest() {
    auto& hooks = LibraryHooks::shared();
    hooks = {};
    hooks.registerUndo = [this](const QString& title, std::function<void()> revert) {
        undoSteps.emplace_back(title, std::move(revert));
    };
    hooks.showNotice = [this](const QString& text) { notices.append(text); };
    hooks.postConflict = [this](const QString& title, const QString& detail, std::optional<int>) {
        conflicts.append(title);
        conflictDetails.append(detail);
    };
    hooks.people = PeopleDirectory::inMemory();
    // The shared library outlives each test: it starts from this test's home, and no write an
    // earlier test left for later lands in it.
    Library::shared().reopen();
}

LibraryTest::~LibraryTest() {
    LibraryHooks::shared() = {};
}

QString LibraryTest::libraryPath() const {
    return LibraryStore::fileURL();
}

QString LibraryTest::folder() const {
    return QFileInfo(libraryPath()).absolutePath();
}

void LibraryTest::writeLibrary(const QByteArray& bytes) const {
    QDir().mkpath(folder());
    QFile file(libraryPath());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray LibraryTest::libraryBytes() const {
    QFile file(libraryPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList LibraryTest::filesStartingWith(const QString& prefix) const {
    return QDir(folder()).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden, QDir::Name);
}

void LibraryTest::undo() {
    ASSERT_FALSE(undoSteps.empty());
    auto step = std::move(undoSteps.back());
    undoSteps.pop_back();
    step.second();
}

namespace {

// The file keeps whole seconds; the time a record changed is the file's own business.
QDateTime wholeSeconds(const QDateTime& date) {
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC);
}

void asTheFileKeepsIt(LibraryStore::SavedItem& item) {
    item.changedAt.reset();
    item.date = wholeSeconds(item.date);
    if (item.processing) item.processing->updatedAt = wholeSeconds(item.processing->updatedAt);
}

} // namespace

void LibraryTest::expectDiskMatches(Library& library) const {
    library.flush();
    const LibraryStore::Read read = LibraryStore::load();
    const auto* loaded = std::get_if<LibraryStore::Loaded>(&read);
    ASSERT_NE(loaded, nullptr);
    LibraryStore::Saved memory = library.storedForm();
    QList<LibraryStore::SavedItem> disk = loaded->items;
    for (auto& item : memory.items)
        asTheFileKeepsIt(item);
    for (auto& item : disk)
        asTheFileKeepsIt(item);
    EXPECT_EQ(memory.items.size(), disk.size());
    for (qsizetype i = 0; i < std::min(memory.items.size(), disk.size()); ++i)
        EXPECT_TRUE(memory.items[i] == disk[i])
            << "record " << memory.items[i].id << " differs from the file:\n"
            << LibraryStore::encode({{memory.items[i]}, std::nullopt}).constData() << "\n"
            << LibraryStore::encode({{disk[i]}, std::nullopt}).constData();
    QList<SorvelLink::Grave> memoryGraves = memory.graves.value_or(QList<SorvelLink::Grave>());
    for (auto& grave : memoryGraves)
        grave.at = wholeSeconds(grave.at);
    EXPECT_TRUE(memoryGraves == loaded->graves.value_or(QList<SorvelLink::Grave>()));
}

WriteFailure::WriteFailure() {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_saved);
    const rlimit tiny{16, m_saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &tiny);
}

WriteFailure::~WriteFailure() {
    setrlimit(RLIMIT_FSIZE, &m_saved);
}

QByteArray savedRecordJson(int id, const QString& date, const QString& extra) {
    QString json =
        QStringLiteral(R"({"id": %1, "title": "Запись %1", "date": "%2", "duration": 65, )"
                       R"("turns": [{"voiceID": 0, "voiceName": "Ты", "shade": 1, "text": "Привет", )"
                       R"("time": "00:00"}], "dropped": [])")
            .arg(id)
            .arg(date);
    if (!extra.isEmpty()) json += QStringLiteral(", ") + extra;
    return (json + QLatin1Char('}')).toUtf8();
}

} // namespace sorvel::test
