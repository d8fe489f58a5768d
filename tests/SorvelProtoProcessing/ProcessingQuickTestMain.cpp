// The Quick Test runner of the marks strip: the real marks store in the test's own home, and the
// sounds the strip asks for.
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelProto/Processing/RecordMarks.h"
#include "SorvelProto/Shell/ShellHooks.h"
#include "support/QuickTestRun.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QVariantMap>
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

} // namespace sorvel::test

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        sorvel::test::useQuickTestHome(m_home.path());
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
        m_probe = std::make_unique<sorvel::test::MarksProbe>();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty("MarksProbe", m_probe.get());
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<sorvel::test::MarksProbe> m_probe;
};

int main(int argc, char** argv) {
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "ProcessingQuickTestMain.moc"
