// The Quick Test runner of the marks strip and the queue block: the real marks store in the test's
// own home with the sounds the strip asks for, and an import queue of the test's own whose jobs
// are put in each state and never processed.
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Processing/ImportQueue.h"
#include "SorvelProto/Processing/KeepAwake.h"
#include "SorvelProto/Processing/RecordMarks.h"
#include "SorvelProto/Services/ShellHooks.h"
#include "support/QuickTestRun.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QCoro/QCoroTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)

namespace sorvel::test {

class MarksProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList taps MEMBER taps NOTIFY changed)

public:
    MarksProbe() {
        proto::ShellHooks::shared().tapSound = [this](const QString& sound) {
            taps.append(sound);
            Q_EMIT changed();
        };
    }

    QStringList taps;

    // Marks and captions attached to a record as processing attaches them.
    Q_INVOKABLE void attach(int item, const QVariantList& seconds, const QVariantMap& captions) {
        QList<int> marks;
        for (const QVariant& second : seconds)
            marks.append(second.toInt());
        proto::RecordMarks::shared().attachDurably(marks, item);
        proto::RecordMarks::Notes notes;
        for (auto it = captions.begin(); it != captions.end(); ++it)
            notes[it.key().toInt()] = it.value().toString();
        proto::RecordMarks::shared().attachNotesDurably(notes, item);
    }

Q_SIGNALS:
    void changed();
};

// Jobs in every state a row shows, in a queue whose processing never starts.
class ImportProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* queue READ queue CONSTANT)

public:
    explicit ImportProbe(QString folder)
        : m_folder(std::move(folder)) {
        proto::ImportQueue::Dependencies parts;
        parts.file = m_folder + QStringLiteral("/queue.json");
        parts.library = &m_library;
        parts.keepAwake = &m_keeper;
        parts.processJob = [](QUuid, std::stop_token stop) -> QCoro::Task<> {
            // Held until cancelled: the rows keep the states the probe gives them.
            while (!stop.stop_requested()) {
                auto wait = QCoro::sleepFor(std::chrono::milliseconds(10));
                co_await wait;
            }
        };
        m_queue = std::make_unique<proto::ImportQueue>(std::move(parts));
    }

    [[nodiscard]] QObject* queue() const { return m_queue.get(); }

    Q_INVOKABLE void fill() {
        using Kind = proto::ImportQueue::JobState::Kind;
        m_queue->clearFinished();
        // A copy: each cancel replaces the list being walked.
        const QList<proto::ImportQueue::Job> earlier = m_queue->jobs();
        for (const proto::ImportQueue::Job& job : earlier)
            m_queue->cancel(job.id);
        QStringList files;
        for (const QString& name : {QStringLiteral("Планёрка.m4a"), QStringLiteral("Сбой.m4a"), QStringLiteral("Готово.m4a")}) {
            const QString path = m_folder + QStringLiteral("/Встречи/") + name;
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("x");
            files.append(path);
        }
        m_queue->add(files);
        m_queue->addLink(QUrl(QStringLiteral("https://www.youtube.com/watch?v=1")));
        const QList<proto::ImportQueue::Job> jobs = m_queue->jobs();
        m_queue->update(jobs[0].id, [](auto& job) { job.state = {Kind::transcribing}; });
        m_queue->update(jobs[1].id, [](auto& job) { job.state = {Kind::failed, 0, QStringLiteral("Модель не загрузилась"), {}}; });
        m_queue->update(jobs[2].id, [](auto& job) { job.state = {Kind::done}; });
        m_queue->update(jobs[3].id, [](auto& job) { job.state = {Kind::fetching, 0.426}; });
    }

    // The id of the job at that place of the queue, as its row names it.
    Q_INVOKABLE QString jobID(int place) const { return m_queue->jobs().at(place).id.toString(QUuid::WithoutBraces); }
    // A link job's download gets further.
    Q_INVOKABLE void step(int place, double progress) {
        using Kind = proto::ImportQueue::JobState::Kind;
        m_queue->update(m_queue->jobs().at(place).id, [progress](auto& job) { job.state = {Kind::fetching, progress}; });
    }
    Q_INVOKABLE void finish(int place) {
        using Kind = proto::ImportQueue::JobState::Kind;
        m_queue->update(m_queue->jobs().at(place).id, [](auto& job) { job.state = {Kind::done}; });
    }

private:
    QString m_folder;
    proto::Library m_library;
    proto::KeepAwake m_keeper{QDBusConnection(QStringLiteral("no bus"))};
    std::unique_ptr<proto::ImportQueue> m_queue;
};

} // namespace sorvel::test

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        sorvel::test::useQuickTestHome(m_home.path());
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
        m_probe = std::make_unique<sorvel::test::MarksProbe>();
        m_imports = std::make_unique<sorvel::test::ImportProbe>(m_home.path() + QStringLiteral("/imports"));
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty("MarksProbe", m_probe.get());
        engine->rootContext()->setContextProperty("ImportProbe", m_imports.get());
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<sorvel::test::MarksProbe> m_probe;
    std::unique_ptr<sorvel::test::ImportProbe> m_imports;
};

int main(int argc, char** argv) {
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "ProcessingQuickTestMain.moc"
