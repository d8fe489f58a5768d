#include "PeopleFixture.h"

#include "FinalizingRecord.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/People/PeopleHooks.h"
#include "SorvelProto/People/PeopleWiring.h"
#include "SorvelProto/People/Projects.h"
#include "SorvelProto/People/SpeakerFaces.h"
#include "SorvelProto/People/VoiceRecognition.h"
#include "SorvelProto/Services/StoreDamage.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelStorage/SorvelStorage.h"
#include "support/LibraryTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace sorvel::test {

using namespace proto;

PeopleTest::PeopleTest() {
    // A damaged store an earlier test met waits for a window that never came: its telling is
    // not this test's.
    StoreDamage::reset();
    // The shared library, prints and directory outlive each test: they start from this test's
    // home, the directory last, as its migration reads the other two. Those not made yet are
    // left to be made: some tests are about the order they come into being in.
    // The pictures before the directory, whose migration adopts pictures into them.
    VoiceRecognition::shared().reset();
    Library::shared().reopen();
    if (Voiceprints* prints = Voiceprints::existing()) prints->reopen();
    if (SpeakerFaces* faces = SpeakerFaces::existing()) faces->reopen();
    if (People* people = People::existing()) people->reopen();
    if (Projects* projects = Projects::existing()) projects->reopen();
    PeopleWiring::install();
    TransientNotice::setSink([this](const QString& text) { notices.append(text); });
    PeopleHooks& hooks = PeopleHooks::shared();
    hooks.postGuest = [this](const QString& title, const QString& detail) { guests.append(title + " | " + detail); };
    hooks.playBalink = [this] { ++balinks; };
}

PeopleTest::~PeopleTest() {
    TransientNotice::setSink({});
    // A sink a failed test left would call into its ended frame.
    StoreDamage::reset();
    PeopleHooks::shared() = {};
}

Voice PeopleTest::voice(int id, const QString& name) {
    return Voice{id, name, Voice::shade(0.5)};
}

int PeopleTest::addRecord(const QString& title, const std::vector<Line>& lines, const QString& audio) {
    Library& library = Library::shared();
    const QString path = audio.isEmpty() ? home.path() + QStringLiteral("/audio/%1.m4a").arg(title) : audio;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really audio");
    }
    // Each record a session of its own, even when two share a title.
    const int id = finalizingRecord(library, title, title,
                                    QDateTime::currentDateTimeUtc(), path);
    const QUuid attempt = processingAttempt(library, id);
    QList<Turn> turns;
    for (const Line& line : lines)
        turns.append({freshID(), line.voice, line.voice.name, std::nullopt, line.text, line.time});
    sorvel::test::written(library.completeProcessing(id, attempt, turns, {}));
    return id;
}

std::vector<float> PeopleTest::axis(int a, int size) {
    std::vector<float> vector(std::size_t(size), 0.0f);
    vector[std::size_t(a)] = 1.0f;
    return vector;
}

QString PeopleTest::axisJson(int a) {
    QStringList values;
    for (const float value : axis(a))
        values.append(QString::number(value));
    return QLatin1Char('[') + values.join(QLatin1Char(',')) + QLatin1Char(']');
}

std::vector<float> PeopleTest::toward(int a, int b, double cosine, int size) {
    const double c = cosine;
    std::vector<float> vector(std::size_t(size), 0.0f);
    vector[std::size_t(a)] = float(c);
    vector[std::size_t(b)] = float(std::sqrt(std::max(0.0, 1 - c * c)));
    return vector;
}

void PeopleTest::seedKnown(int item, int voice, const std::vector<float>& vector, double purity) {
    Voiceprints::shared().known()[People::voiceKey(item, voice)] = {vector, 1.0, purity, 20.0};
}

void PeopleTest::seedPrint(const Person& person, int fromItem, const std::vector<float>& vector,
                           std::optional<QString> clip) {
    std::vector<Voiceprints::Print> prints = Voiceprints::shared().prints();
    prints.push_back({person.name, person.id, vector, fromItem, std::move(clip), 1.0, 20.0,
                      QDateTime::currentDateTimeUtc().addSecs(qint64(prints.size()))});
    Voiceprints::shared().setPrints(std::move(prints));
}

QString PeopleTest::dataFile(const QString& name) {
    return storage::SorvelStorage::current().dataDirectory() + QLatin1Char('/') + name;
}

QByteArray PeopleTest::dataBytes(const QString& name) {
    return readBytes(dataFile(name));
}

void PeopleTest::writeData(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(storage::SorvelStorage::current().dataDirectory());
    QFile file(dataFile(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList PeopleTest::journal() {
    return withoutTimes(readLines(Trace::filePath()));
}

QStringList PeopleTest::newJournal() {
    const QStringList all = journal();
    const QStringList fresh = all.mid(m_seenJournal);
    m_seenJournal = all.size();
    return fresh;
}

QStringList PeopleTest::dataFilesStartingWith(const QString& prefix) {
    return QDir(storage::SorvelStorage::current().dataDirectory())
        .entryList({prefix + QLatin1Char('*')}, QDir::Files, QDir::Name);
}

} // namespace sorvel::test
