// The Qt Quick Test runner of the speaker views: the real library, people, pictures and voice
// prints in a home of their own, and a `world` that puts records, people and pictures in them.

#include "../SorvelProtoDetail/DetailFixture.h"
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/People/PeopleWiring.h"
#include "SorvelProto/People/SpeakerFaces.h"
#include "SorvelProto/Playback/Sound.h"
#include "SorvelProto/Speakers/SpeakerIntro.h"
#include "SorvelProto/People/Voiceprints.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/QuickTestRun.h"

#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PeoplePlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)

using namespace sorvel;
using namespace sorvel::proto;

class SpeakersWorld : public QObject {
    Q_OBJECT

public:
    SpeakersWorld() {
        PeopleWiring::install();
        Sound::setEnabled(false);
        Library::shared().hideIntroduction();
        Voiceprints::shared().loadModel = [](Voiceprints::PhaseCallback) -> QCoro::Task<Voiceprints::Engine> {
            throw Voiceprints::ModelUnavailable(QStringLiteral("нет модели в тесте"));
            co_return Voiceprints::Engine{};
        };
    }

    // A finished recording whose voices speak in turn, one line each: names as given, ids from 100.
    Q_INVOKABLE int addRecord(const QStringList& names) {
        QList<Turn> turns;
        for (int i = 0; i < names.size(); ++i) {
            const Voice voice{100 + i, names.at(i), Voice::shade(0.5)};
            turns.append({freshID(), voice, voice.name, std::nullopt, QStringLiteral("реплика номер %1").arg(i),
                          QStringLiteral("00:%1").arg(i * 3, 2, 10, QLatin1Char('0'))});
        }
        return test::finishedRecording(Library::shared(), QStringLiteral("S-%1").arg(++m_records),
                                       QStringLiteral("Запись"), QDateTime::currentDateTime(), 30,
                                       QStringLiteral("/nonexistent/a.m4a"), turns);
    }
    Q_INVOKABLE QString addPerson(const QString& name) {
        return People::shared().add(name).id.toString(QUuid::WithoutBraces);
    }
    Q_INVOKABLE void bind(const QString& person, int voice, int item) {
        Library::shared().setSpeaker(QUuid::fromString(person), voice, item);
    }
    Q_INVOKABLE void putPicture(const QString& person, const QString& name) {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        if (const auto found = People::shared().person(QUuid::fromString(person)))
            SpeakerFaces::shared().put(image, *found);
        else
            SpeakerFaces::shared().store(image, name);
    }
    Q_INVOKABLE bool introSeen() const {
        return UserDefaults::standard()->value(QLatin1String(SpeakerIntro::seenKey), false).toBool();
    }
    Q_INVOKABLE void setIntroSeen(bool seen) {
        const auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(SpeakerIntro::seenKey), seen);
        UserDefaults::sync(*defaults);
    }

private:
    int m_records = 0;
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        design::SorvelFontRegistry::registerBundledFonts();
        m_world = std::make_unique<SpeakersWorld>();
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->rootContext()->setContextProperty("world", m_world.get()); }
    void cleanupTestCase() { m_world.reset(); }

private:
    std::unique_ptr<SpeakersWorld> m_world;
};

int main(int argc, char** argv) {
    QTemporaryDir home;
    sorvel::test::useQuickTestHome(home.path());
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "SpeakersQuickTestMain.moc"
