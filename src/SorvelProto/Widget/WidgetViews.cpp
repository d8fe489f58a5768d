/*
 * Computes what the widget's views display and opens the saved moment in the main window. The
 * functions in WidgetRules depend on their arguments, while the WidgetViews methods gather those
 * arguments from the shared states and pass the results to QML. Library signals raise a revision
 * number, which gives bindings something to depend on when they call methods that read records or
 * transcripts.
 */
#include "Widget/WidgetViews.h"

#include "Services/AgentLiveConsent.h"
#include "Detail/TranscriptEdit.h"
#include "Library/Library.h"
#include "Playback/Playback.h"
#include "Processing/ProcessingState.h"
#include "Recording/RecordingState.h"
#include "RootState/AppState.h"
#include "Widget/WidgetController.h"
#include "Widget/WidgetLayout.h"

#include <QJSEngine>
#include <QTextBoundaryFinder>

namespace sorvel::proto {

namespace WidgetRules {

// Recording takes precedence over processing: with both true, the clock, wave and pause/stop show
// and progress stays hidden. When idle with a peek text, the wordmark and its clock give way to
// the peek, while the spacer and record button remain.
CompactItems compactItems(const CompactInputs& in) {
    CompactItems items;
    items.dotActive = in.recording && !in.paused;
    items.peek = !in.peek.isEmpty();
    items.wordmark = !in.recording && !in.processing && !items.peek;
    items.clock = items.wordmark || in.recording;
    items.unread = in.unread >= 1;
    items.paused = in.recording && in.paused;
    items.liveChip = in.liveAllowed;
    items.wave = in.recording;
    items.spacer = !in.recording && !in.processing;
    items.pauseAndStop = in.recording;
    items.progress = !in.recording && in.processing;
    items.record = !in.recording;
    items.toggle = in.togglesPanel;
    // The symbol shows the action a press would take, so a paused recording gets the play sign. It
    // is filled in even when pauseAndStop hides the button.
    items.pauseSymbol = in.paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
    items.toggleSymbol = in.collapsed ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
    items.toggleTip = in.collapsed ? QStringLiteral("Помощник и чат") : QStringLiteral("Свернуть");
    return items;
}

QString progressLabel(int step) {
    switch (step) {
    case 0:
        return QStringLiteral("Сохраняю запись");
    case 1:
        return QStringLiteral("Расшифровываю");
    case 2:
        return QStringLiteral("Разделяю голоса");
    // Any step outside 0 to 2, negative ones included, reads as finished.
    default:
        return QStringLiteral("Готово");
    }
}

QString progressPercent(int progress) {
    return progress < 0 ? QString() : QString::number(progress) + QLatin1Char('%');
}

QString sourceLabel(const std::optional<recorder::RecordingAudioSources>& sources) {
    const QString both = QStringLiteral("Микрофон + звук компьютера");
    if (!sources) return both;
    // The microphone is checked first, so the system audio setting matters only when the
    // microphone is included. Unknown sources are labelled as both.
    if (!sources->includesMicrophone) return QStringLiteral("Звук компьютера");
    if (!sources->systemAudio.captures()) return QStringLiteral("Микрофон");
    return both;
}

QString momentFeedback(std::optional<int> lastMark, const std::map<int, QString>& notes) {
    if (!lastMark) return QStringLiteral("Вернёшься к нему после встречи");
    const auto found = notes.find(*lastMark);
    // A missing note and an empty one get the same default text; the mark's time is appended in
    // either case.
    const QString note = found == notes.end() || found->second.isEmpty() ? QStringLiteral("Момент отмечен")
                                                                          : found->second;
    return note + QStringLiteral(" · ") + RecordingState::clock(*lastMark);
}

std::optional<Turn> momentLine(const QList<Turn>& turns, std::optional<int> moment) {
    // No moment counts as second 0. With lines starting at 0, 12 and 40 and a moment of 30, the
    // search skips 40 and returns the line at 12. Were the last line's start unreadable, that line
    // would be returned at once.
    const int at = moment.value_or(0);
    for (qsizetype i = turns.size() - 1; i >= 0; --i) {
        const std::optional<double> start = Playback::secondsIfKnown(turns[i].time);
        if (start ? at >= *start : at >= 0) return turns[i];
    }
    return std::nullopt;
}

QString firstCharacters(const QString& text, int count) {
    if (count <= 0) return {};
    // Counting grapheme boundaries keeps a letter and its combining accent together: for "e", an
    // accent and "x", a count of 1 cuts at position 2. A text with fewer clusters than asked comes
    // back whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++taken == count) return text.left(finder.position());
    }
    return text;
}

} // namespace WidgetRules

WidgetViews::WidgetViews(QObject* parent)
    : QObject(parent) {
    const auto moved = [this] {
        ++m_revision;
        Q_EMIT revisionChanged();
    };
    Library& library = Library::shared();
    // The braced list needs one common signal type, so a signal with other arguments must be
    // connected separately. The lambda takes no arguments and fits either kind.
    for (const auto signal : {&Library::recordedChanged, &Library::recordedReset, &Library::transcriptRevisionChanged})
        connect(&library, signal, this, moved);
    connect(&library, &Library::recordChanged, this, moved);
}

WidgetViews* WidgetViews::create(QQmlEngine*, QJSEngine*) {
    static WidgetViews* views = new WidgetViews(nullptr);
    // The static object outlives any one engine, so the engine must not own or delete it.
    QJSEngine::setObjectOwnership(views, QJSEngine::CppOwnership);
    return views;
}

QVariantMap WidgetViews::compactItems(bool togglesPanel) const {
    const RecordingState& recording = RecordingState::shared();
    const WidgetController& controller = WidgetController::shared();
    WidgetRules::CompactInputs inputs;
    inputs.recording = recording.isRecording();
    inputs.paused = recording.isPaused();
    inputs.processing = ProcessingState::shared().active();
    inputs.peek = controller.agentPeek();
    inputs.unread = controller.agentUnread();
    inputs.liveAllowed = AgentLiveConsent::shared().isAllowed();
    inputs.togglesPanel = togglesPanel;
    inputs.collapsed = WidgetLayout::shared().mode() == WidgetMode::collapsed;
    const WidgetRules::CompactItems items = WidgetRules::compactItems(inputs);
    // QML looks these up by key, so a new CompactItems field reaches the views only once it is
    // added here too.
    return {{QStringLiteral("dotActive"), items.dotActive},   {QStringLiteral("peek"), items.peek},
            {QStringLiteral("wordmark"), items.wordmark},     {QStringLiteral("clock"), items.clock},
            {QStringLiteral("unread"), items.unread},         {QStringLiteral("paused"), items.paused},
            {QStringLiteral("liveChip"), items.liveChip},     {QStringLiteral("wave"), items.wave},
            {QStringLiteral("spacer"), items.spacer},         {QStringLiteral("pauseAndStop"), items.pauseAndStop},
            {QStringLiteral("progress"), items.progress},     {QStringLiteral("record"), items.record},
            {QStringLiteral("toggle"), items.toggle},         {QStringLiteral("pauseSymbol"), items.pauseSymbol},
            {QStringLiteral("toggleSymbol"), items.toggleSymbol}, {QStringLiteral("toggleTip"), items.toggleTip}};
}

QString WidgetViews::sourceLabel() const {
    return WidgetRules::sourceLabel(AppState::shared().recordingSources());
}

QString WidgetViews::momentFeedback() const {
    const RecordingState& recording = RecordingState::shared();
    return WidgetRules::momentFeedback(recording.lastMark(), recording.markNotes());
}

QString WidgetViews::clock(int seconds) const {
    return RecordingState::clock(seconds);
}

bool WidgetViews::savedRecordExists() const {
    const std::optional<int> record = WidgetLayout::shared().savedRecord();
    if (!record) return false;
    // The stored id alone is not enough: the record has to be in the library's list at this
    // moment.
    for (const Item& item : Library::shared().recorded())
        if (item.id == *record) return true;
    return false;
}

bool WidgetViews::savedRecordFailed() const {
    const std::optional<int> record = WidgetLayout::shared().savedRecord();
    if (!record) return false;
    for (const Item& item : Library::shared().recorded())
        if (item.id == *record) return item.badge.kind == ItemBadge::Kind::failed;
    // A record that is absent from the list also gives false, so false does not mean the
    // transcription succeeded.
    return false;
}

QString WidgetViews::momentLineText() const {
    const WidgetLayout& layout = WidgetLayout::shared();
    if (!layout.savedRecord()) return {};
    // A recording without marks passes an empty moment, which selects a line as if for second 0.
    const auto line = WidgetRules::momentLine(Library::shared().turns(*layout.savedRecord()), layout.savedMoment());
    return line ? line->text : QString();
}

void WidgetViews::openMoment() const {
    const WidgetLayout& layout = WidgetLayout::shared();
    if (!layout.savedRecord()) return;
    const int record = *layout.savedRecord();
    const auto line = WidgetRules::momentLine(Library::shared().turns(record), layout.savedMoment());
    AppState& app = AppState::shared();
    app.openItem(record, Filter::all);
    if (app.tab() != DetailTab::transcript) app.setTab(DetailTab::transcript);
    // Without a matching line the record still opens on its transcript, and the find bar keeps its
    // state. Otherwise the search text is set before the bar opens, limited to the line's first 60
    // characters.
    if (line) {
        TranscriptEdit::shared().setFind(WidgetRules::firstCharacters(line->text, 60));
        TranscriptEdit::shared().setFindOpen(true);
    }
}

} // namespace sorvel::proto
