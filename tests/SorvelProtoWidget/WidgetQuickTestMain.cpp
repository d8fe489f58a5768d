/*
 * Runs the widget's QML tests with an object named probe, through which a test script sets up the
 * application's shared singletons and reads back what happened. The Setup object goes to the test
 * runner, which redirects the home directory and registers fonts first, then hands the probe to
 * the QML engine. The probe holds little itself: its calls go to the shared recording, layout,
 * assistant, consent and library objects. Their state outlives a single test, so a test has to
 * call reset and clearFeed to begin clean.
 */
#include "Agent/Agent.h"
#include "Services/AgentLiveConsent.h"
#include "Library/Library.h"
#include "Recording/RecordingState.h"
#include "SorvelDesignSystem/SorvelDesign.h"
#include "Widget/AssistantViews.h"
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "Widget/WidgetLayout.h"
#include "support/QuickTestRun.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)

namespace {

using namespace sorvel::proto;

// Puts the shared recording and layout states where a test wants them.
class WidgetProbe : public QObject {
    Q_OBJECT

public:
    // Titles of the card actions that were run, in order; post fills it through its closures and
    // clearFeed empties it, while reset leaves it alone.
    QStringList ran;

    Q_INVOKABLE void record(bool on) {
        RecordingState& state = RecordingState::shared();
        // The pause is lifted before the recording ends, so a stopped state is not left paused;
        // switching on leaves the pause as it was.
        if (!on) state.setPaused(false);
        state.setRecording(on);
    }
    Q_INVOKABLE void pause(bool on) { RecordingState::shared().setPaused(on); }
    // mark() takes no time, so the clock has to be set before it.
    Q_INVOKABLE void markAt(int second) {
        RecordingState::shared().setSeconds(second);
        RecordingState::shared().mark();
    }
    // The saved page's state: a negative moment or record is none.
    Q_INVOKABLE void saved(int moment, const QString& note, int record) {
        WidgetLayout& layout = WidgetLayout::shared();
        // 0 is a real moment, the very start, which is why none is passed as a negative number.
        layout.setSavedMoment(moment < 0 ? std::nullopt : std::optional<int>(moment));
        layout.setSavedNote(note);
        layout.setSavedRecord(record < 0 ? std::nullopt : std::optional<int>(record));
    }
    // The widget's size mode by its name.
    Q_INVOKABLE void open(const QString& mode) {
        // A name that modeFromName does not know leaves the mode unchanged.
        if (const auto value = WidgetLayout::modeFromName(mode)) WidgetLayout::shared().setMode(*value);
    }
    // A card of that kind into the assistant's feed, quietly; an empty image is none.
    Q_INVOKABLE void post(const QString& kind, const QString& title, const QStringList& lines, const QString& image,
                          const QStringList& actions) {
        using Kind = Agent::Card::Kind;
        Agent::Card card;
        // A kind name that matches none of these leaves the card with its default kind.
        for (Kind each : {Kind::person, Kind::ask, Kind::brief, Kind::post, Kind::question, Kind::answer, Kind::mark,
                          Kind::shot, Kind::status})
            if (AssistantRules::kindName(each) == kind) card.kind = each;
        card.title = title;
        for (const QString& line : lines) card.lines.append(Agent::Line{QUuid::createUuid(), line, false});
        // The title is captured by value because the loop's reference ends with its pass; the
        // probe is captured by pointer and must outlive the card.
        for (const QString& action : actions)
            card.actions.append(Agent::Action{QUuid::createUuid(), action, [this, action] { ran << action; }});
        if (!image.isEmpty()) card.image = QUrl::fromLocalFile(image);
        Agent::shared().post(std::move(card), true);
    }
    // The question "С кем сейчас встреча?" with these choices: {id, title, people: [names]}, each
    // name one made-up person.
    Q_INVOKABLE void askWhom(const QVariantList& options) {
        QList<Agent::AskOption> choices;
        for (const QVariant& each : options) {
            const QVariantMap option = each.toMap();
            QList<QUuid> people;
            // A version 5 UUID depends only on the name, so a person listed in two choices has the
            // same id in both.
            for (const QString& name : option.value(QStringLiteral("people")).toStringList())
                people << QUuid::createUuidV5(QUuid(), name);
            choices.append({option.value(QStringLiteral("id")).toString(), option.value(QStringLiteral("title")).toString(),
                            people});
        }
        Agent::shared().askWhom(std::move(choices));
    }
    // A text record put first in the library; its id.
    Q_INVOKABLE int addRecord(const QString& title) {
        return Library::shared().addText(QStringLiteral("Текст записи ") + title, title);
    }
    Q_INVOKABLE int chosen() const { return int(Agent::shared().chosen().size()); }
    // A live recording session begins or ends for the assistant's consent.
    Q_INVOKABLE void live(bool on) {
        // Built alike for both calls, so end names the same source that begin opened.
        const AgentLiveSource source{AgentLiveSource::Kind::recording, QStringLiteral("quick-test")};
        if (on) AgentLiveConsent::shared().begin(source);
        else AgentLiveConsent::shared().end(source);
    }
    // Takes the first card afresh on each pass because dismissing changes the list; the loop ends
    // only when dismiss has removed them all.
    Q_INVOKABLE void clearFeed() {
        Agent::shared().setContext(std::nullopt);
        while (!Agent::shared().cards().isEmpty()) Agent::shared().dismiss(Agent::shared().cards().first().id);
        ran.clear();
    }
    Q_INVOKABLE QStringList ranActions() const { return ran; }
    Q_INVOKABLE void reduceMotion(bool on) { sorvel::design::SorvelDesign::shared().setReduceMotion(on); }
    Q_INVOKABLE void reset() {
        RecordingState& state = RecordingState::shared();
        state.setPaused(false);
        state.setRecording(false);
        state.setMarkSeconds({});
        state.setMarkNotes({});
        state.setLastMark(std::nullopt);
        state.setSeconds(0);
        saved(-1, QString(), -1);
        WidgetLayout::shared().setEditingMoment(false);
        WidgetLayout::shared().setMode(WidgetMode::collapsed);
        WidgetLayout::shared().setPage(WidgetPage::search);
    }
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        sorvel::test::useQuickTestHome(m_home.path());
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
    }
    // The context does not take ownership: the probe stays a member of Setup, which main keeps
    // alive for the whole run.
    void qmlEngineAvailable(QQmlEngine* engine) { engine->rootContext()->setContextProperty("probe", &m_probe); }

private:
    QTemporaryDir m_home;
    WidgetProbe m_probe;
};

} // namespace

int main(int argc, char** argv) {
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "WidgetQuickTestMain.moc"
