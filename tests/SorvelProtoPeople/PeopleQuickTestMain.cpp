// The Qt Quick Test runner of the people views: the real stores in a home of their own, and a
// `world` that puts people, pictures and contacts in them and drives the voice model's phases.

#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/People/PeopleWiring.h"
#include "SorvelProto/People/SpeakerFaces.h"
#include "SorvelProto/People/Voiceprints.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/Event.h"
#include "support/QuickTestRun.h"

#include <QBuffer>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>
#include <mutex>
#include <stdexcept>

// A QML plugin linked in statically is left out unless something refers to it; these macros make
// that reference, so the imports resolve at run time.
Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PeoplePlugin)

using namespace sorvel;
using namespace sorvel::proto;

class PeopleWorld : public QObject {
    Q_OBJECT

public:
    PeopleWorld() {
        PeopleWiring::install();
        // Both hooks capture this, so the world has to live as long as the stores may call them.
        Voiceprints::shared().loadModel = [this](Voiceprints::PhaseCallback phase) { return load(std::move(phase)); };
        SpeakerFaces::shared().contactsSource = [this] {
            // Holds the read while a test looks at the loading state.
            std::unique_lock lock(m_gate);
            return m_contacts;
        };
    }

    Q_INVOKABLE QString addPerson(const QString& name) {
        return People::shared().add(name).id.toString(QUuid::WithoutBraces);
    }
    // A picture of one colour, width by height, for a person (id) or else a bare name.
    Q_INVOKABLE void putPicture(const QString& person, const QString& name, const QColor& color, int width = 40,
                                int height = 40) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(color);
        // Text that is no UUID parses to a null id, so a test passes an empty person to reach the
        // branch that stores by name.
        if (const auto found = People::shared().person(QUuid::fromString(person)))
            SpeakerFaces::shared().put(image, *found);
        else
            SpeakerFaces::shared().store(image, name);
    }
    Q_INVOKABLE QString pictureKey(const QString& person) {
        const auto& files = SpeakerFaces::shared().files();
        // Picture keys hold the id in upper case while addPerson returns Qt's lower-case text,
        // hence the toUpper before the lookup.
        return files.contains(person.toUpper()) ? files.at(person.toUpper()) : QString();
    }
    Q_INVOKABLE bool hasNamePicture(const QString& name) {
        return SpeakerFaces::shared().files().contains(SpeakerFaces::nameKey(name));
    }
    // The contacts the next read finds, each a name with a photo.
    Q_INVOKABLE void setContacts(const QStringList& names, const QString& failure = {}) {
        // The mutex is not recursive: called between holdContacts and releaseContacts on the same
        // thread, this would block for good.
        std::unique_lock lock(m_gate);
        m_contacts = {};
        if (!failure.isEmpty()) m_contacts.failure = failure;
        int n = 0;
        for (const QString& name : names) {
            QImage image(60, 30, QImage::Format_ARGB32);
            image.fill(Qt::darkCyan);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            m_contacts.rows.append({QStringLiteral("c%1").arg(++n), name, bytes});
        }
    }
    // Hold and release must come in pairs from one thread, and the contacts read must run on
    // another, or it would wait on its own caller.
    Q_INVOKABLE void holdContacts() { m_gate.lock(); }
    Q_INVOKABLE void releaseContacts() { m_gate.unlock(); }

    // The model's phases as a loader reports them.
    Q_INVOKABLE void startModel() {
        async::detach(awaitEngine(), QStringLiteral("test: engine"), this);
    }
    Q_INVOKABLE void report(const QString& kind, double fraction = -1) {
        // Until load has run there is no callback, so a phase reported before startModel is
        // dropped.
        if (!m_phase) return;
        // A negative fraction means the progress is unknown: the default -1 is passed on as
        // nullopt, 0.4 as 0.4.
        if (kind == QLatin1String("downloading"))
            m_phase(Voiceprints::ModelPhase::downloading(fraction < 0 ? std::nullopt : std::optional(fraction)));
        else if (kind == QLatin1String("loading"))
            m_phase(Voiceprints::ModelPhase::loading());
    }
    Q_INVOKABLE void failModel() { m_release.set(); }
    Q_INVOKABLE int loads() const { return m_loads; }

private:
    // Parks the engine request until failModel, keeping the callback so that report can move the
    // phases meanwhile. It never yields an engine.
    QCoro::Task<Voiceprints::Engine> load(Voiceprints::PhaseCallback phase) {
        ++m_loads;
        m_phase = std::move(phase);
        // The event stays set after a failModel; without this reset a second load would fail at
        // once instead of waiting.
        m_release.reset();
        co_await m_release;
        throw std::runtime_error("no engine in this test");
    }
    // Every load ends in a throw, which is swallowed here so that it does not reach detach.
    QCoro::Task<> awaitEngine() {
        try {
            auto preparing = Voiceprints::shared().engine();
            co_await std::move(preparing);
        } catch (...) {
        }
    }

    Voiceprints::PhaseCallback m_phase;
    async::Event m_release;
    int m_loads = 0;
    std::mutex m_gate;
    SpeakerFaces::ContactsRead m_contacts;
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    // Fonts can be registered only once the application object exists, so this work waits for the
    // runner's call instead of a constructor.
    void applicationAvailable() {
        design::SorvelFontRegistry::registerBundledFonts();
        m_world = std::make_unique<PeopleWorld>();
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->rootContext()->setContextProperty("world", m_world.get()); }
    // Drops the world while the application is still there, not later when Setup goes at the end
    // of main.
    void cleanupTestCase() { m_world.reset(); }

private:
    std::unique_ptr<PeopleWorld> m_world;
};

int main(int argc, char** argv) {
    // Declared before setup, so the folder is removed after it. The home is set before the runner
    // starts, since the stores take their files from there.
    QTemporaryDir home;
    sorvel::test::useQuickTestHome(home.path());
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "PeopleQuickTestMain.moc"
