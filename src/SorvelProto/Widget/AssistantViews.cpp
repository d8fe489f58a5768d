/*
 * Turns the agent's feed, the ask choices and the search scope into maps and lists for QML, and
 * passes the views' clicks back to the shared stores. The rules come first, as functions over
 * values handed to them; the object after them reads the singletons, calls the rules and packs the
 * results. It keeps no copy of the cards: the stores' signals are passed on as its own, and a view
 * that reads a property again gets a list built from the current state. Clicks name a card, action
 * or choice by id and a source or scope by position, and the target is looked up anew each time.
 */
#include "Widget/AssistantViews.h"

#include "Services/AgentLiveConsent.h"
#include "Library/Library.h"
#include "Library/Plural.h"
#include "Library/Title.h"
#include "Processing/RecordMarks.h"
#include "Recording/RecordingState.h"
#include "Services/ShellHooks.h"
#include "Tasks/CalendarStore.h"
#include "Widget/WidgetController.h"
#include "Widget/WidgetLayout.h"
#include "Widget/WidgetViews.h"

#include <QQmlEngine>
#include <algorithm>

namespace sorvel::proto {

namespace AssistantRules {

// For a short title "Sync", time "04:10" and day "3 мая" the set holds "Sync", "Sync · 04:10" and
// "Sync · 3 мая". The match in offeredActions is exact, so the separator here must stay the one
// used in the actions' titles.
QSet<QString> sourceTitles(const Agent::Card& card) {
    QSet<QString> titles;
    for (const AnswerSource& source : card.sources) {
        const QString title = Title::shortTitle(source.record);
        titles << title << title + QStringLiteral(" · ") + source.time << title + QStringLiteral(" · ") + source.day;
    }
    return titles;
}

// Sources get their own list in cardMap, so an action that repeats one would show twice. The
// filter goes by title alone; the card keeps all its actions, and runAction still finds those left
// out here.
QList<Agent::Action> offeredActions(const Agent::Card& card) {
    const QSet<QString> titles = sourceTitles(card);
    QList<Agent::Action> offered;
    for (const Agent::Action& action : card.actions)
        if (!titles.contains(action.title) && action.title != QStringLiteral("Открыть чат")) offered << action;
    return offered;
}

// The first scan finds where the question was last asked, the second looks for an answer no
// earlier than that. In a feed of question A, answer, question B, asking for B sets from to 3 and
// gives none, so A's answer never appears under B. A question that is not in the feed leaves from
// at 0 and gives the answer at index 1.
std::optional<qsizetype> latestAnswer(const QList<Agent::Card>& cards, const std::optional<QString>& question) {
    using Kind = Agent::Card::Kind;
    if (!question) return std::nullopt;
    qsizetype from = 0;
    // The index is signed, so the loop ends at -1 and an empty feed is simply skipped.
    for (qsizetype i = cards.size() - 1; i >= 0; --i) {
        const Agent::Card& card = cards[i];
        if (card.kind == Kind::question && !card.lines.isEmpty() && card.lines.first().text == *question) {
            from = i + 1;
            break;
        }
    }
    for (qsizetype i = cards.size() - 1; i >= from; --i)
        if (cards[i].kind == Kind::answer) return i;
    return std::nullopt;
}

QList<Agent::AskOption> askGroups(const QList<Agent::AskOption>& options) {
    QList<Agent::AskOption> groups;
    for (const Agent::AskOption& option : options)
        if (option.people.size() > 1) groups << option;
    return groups;
}

QList<Agent::AskOption> askSingles(const QList<Agent::AskOption>& options) {
    QList<Agent::AskOption> singles;
    for (const Agent::AskOption& option : options)
        if (option.people.size() == 1) singles << option;
    return singles;
}

QString confirmTitle(qsizetype ticked) {
    return ticked > 0 ? QStringLiteral("Готово · ") + QString::number(ticked) : QStringLiteral("Готово");
}

QString scopeTitle(const std::optional<Agent::Context>& context) {
    return context ? context->title : QStringLiteral("Все записи");
}

bool sameScope(const std::optional<Agent::Context>& a, const std::optional<Agent::Context>& b) {
    // No scope stands for all records, so two missing scopes are equal, while a missing one
    // differs from any set one.
    if (!a || !b) return !a && !b;
    if (a->kind != b->kind) return false;
    // Only the field that belongs to the kind is compared; the other one is not looked at.
    return a->kind == Agent::Context::Kind::person ? a->person == b->person : a->record == b->record;
}

// The position of a row is what chooseScope receives, so the order matters beyond looks. With
// records 9, 8, 7, 6, 5 and saved record 5, the rows are all records, 9, 8, 7, 6 and then "Эта
// встреча" for 5.
QList<ScopeRow> scopeRows(const QList<Item>& recorded, std::optional<int> savedRecord, bool recording) {
    const auto scopeOf = [](const Item& item) {
        Agent::Context context;
        context.kind = Agent::Context::Kind::record;
        context.record = item.id;
        context.title = Title::shortTitle(item.title);
        return context;
    };
    QList<ScopeRow> rows{{QStringLiteral("Все записи"), std::nullopt, false}};
    // Gives fewer than four when the library is shorter, and nothing when it is empty.
    const QList<Item> first = recorded.mid(0, 4);
    for (const Item& item : first) rows.append({Title::shortTitle(item.title), scopeOf(item), false});
    const auto isSaved = [&](const Item& item) { return savedRecord && item.id == *savedRecord; };
    const auto saved = std::find_if(recorded.cbegin(), recorded.cend(), isSaved);
    // A saved record that is already among the first four, or is no longer in the library, falls
    // through to the recording row. That row has no context to offer, hence its disabled flag.
    if (saved != recorded.cend() && std::none_of(first.cbegin(), first.cend(), isSaved))
        rows.append({QStringLiteral("Эта встреча"), scopeOf(*saved), false});
    else if (recording)
        rows.append({QStringLiteral("Текущая встреча"), std::nullopt, true});
    return rows;
}

// The order of the tests is the priority: open options hide the button even when there is a
// question, and a question outranks a saved moment. The moment needs both values, so a moment
// without its record gives toDialogue. Presence is tested, not the number, so a moment of 0 counts
// as saved.
ContextButton contextButton(bool scopeOpen, bool hasQuestion, std::optional<int> savedMoment,
                            std::optional<int> savedRecord) {
    if (scopeOpen) return ContextButton::none;
    if (hasQuestion) return ContextButton::newQuestion;
    if (!savedMoment || !savedRecord) return ContextButton::toDialogue;
    return ContextButton::moment;
}

QString contextButtonTitle(ContextButton button, std::optional<int> savedMoment) {
    switch (button) {
    case ContextButton::none:
        return {};
    case ContextButton::newQuestion:
        return QStringLiteral("Новый вопрос");
    case ContextButton::toDialogue:
        return QStringLiteral("К диалогу");
    case ContextButton::moment:
        // contextButton gives this case only with a moment present; the 0 merely covers a direct
        // call without one.
        return QStringLiteral("Момент ") + RecordMarks::clock(savedMoment.value_or(0));
    }
    return {};
}

QString idleLine(int today, int overdue) {
    QStringList pieces;
    if (today > 0)
        pieces << QStringLiteral("сегодня %1 %2").arg(today).arg(plural(today, QStringLiteral("задача"),
                                                                        QStringLiteral("задачи"), QStringLiteral("задач")));
    if (overdue > 0) pieces << QStringLiteral("просрочено %1").arg(overdue);
    // Returning here also guarantees that the line below has a first character to raise.
    if (pieces.isEmpty()) return QStringLiteral("Готов записать и помнить");
    QString line = pieces.join(QStringLiteral(" · "));
    // Either piece can come first, so the capital is set after joining: 0 due and 3 overdue read
    // "Просрочено 3".
    line[0] = line[0].toUpper();
    return line;
}

// Counts by calendar day in local time, not by the moment. A task set for 09:00 today is still due
// today at 18:00 and becomes overdue only tomorrow; one for a later day is in neither count.
QString idleLine(const QList<ProtoTask>& tasks, const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    int due = 0;
    int overdue = 0;
    for (const ProtoTask& task : tasks) {
        // Finished tasks, those that are not the user's own and those without a valid day are left
        // out of both counts.
        if (task.done || !task.own() || !task.day.isValid()) continue;
        const QDate day = task.day.toLocalTime().date();
        if (day < today) ++overdue;
        else if (day == today) ++due;
    }
    return idleLine(due, overdue);
}

QString limitDraft(const QString& text, bool chat) {
    return WidgetRules::firstCharacters(text, chat ? chatLimit : widgetLimit);
}

// Names the kinds left out, whereas dialogueShows names those let in. A kind added to the enum
// therefore appears in the panel by default but not in the dialogue.
bool panelShows(Agent::Card::Kind kind) {
    return kind != Agent::Card::Kind::mark && kind != Agent::Card::Kind::shot;
}

bool dialogueShows(Agent::Card::Kind kind) {
    using Kind = Agent::Card::Kind;
    return kind == Kind::ask || kind == Kind::question || kind == Kind::answer;
}

// These texts are the "kind" value in cardMap, so the views that read it must change along with
// them. A new kind needs a case here, or its cards carry an empty name.
QString kindName(Agent::Card::Kind kind) {
    using Kind = Agent::Card::Kind;
    switch (kind) {
    case Kind::person: return QStringLiteral("person");
    case Kind::ask: return QStringLiteral("ask");
    case Kind::brief: return QStringLiteral("brief");
    case Kind::post: return QStringLiteral("post");
    case Kind::question: return QStringLiteral("question");
    case Kind::answer: return QStringLiteral("answer");
    case Kind::mark: return QStringLiteral("mark");
    case Kind::shot: return QStringLiteral("shot");
    case Kind::status: return QStringLiteral("status");
    }
    return {};
}

} // namespace AssistantRules

namespace {

// QUuid reads a text with or without braces, so find and runAction can turn this form back into
// the same id.
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// Undefined and null from QML both mean no value, and so does anything that does not convert to an
// int. A real 0 is kept, which contextButton relies on for a moment at the very start.
std::optional<int> optionalInt(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

// Several stores feed one signal where a property is built from several of them: the scope rows
// depend on the agent's context, the library, the recording state and the saved record. A new
// input to a property needs its connection here, or the views keep the old value.
AssistantViews::AssistantViews(QObject* parent) : QObject(parent) {
    Agent& agent = Agent::shared();
    connect(&agent, &Agent::cardsChanged, this, &AssistantViews::cardsChanged);
    connect(&agent, &Agent::askingChanged, this, &AssistantViews::askingChanged);
    connect(&AgentLiveConsent::shared(), &AgentLiveConsent::changed, this, &AssistantViews::liveChanged);
    connect(&agent, &Agent::askOptionsChanged, this, &AssistantViews::askChanged);
    connect(&agent, &Agent::chosenChanged, this, &AssistantViews::askChanged);
    connect(&agent, &Agent::contextChanged, this, &AssistantViews::scopeChanged);
    connect(&Library::shared(), &Library::recordedChanged, this, &AssistantViews::scopeChanged);
    connect(&Library::shared(), &Library::recordChanged, this, &AssistantViews::scopeChanged);
    connect(&RecordingState::shared(), &RecordingState::isRecordingChanged, this, &AssistantViews::scopeChanged);
    // The layout changes at every keystroke of the draft; the options follow its saved record only.
    m_savedRecord = WidgetLayout::shared().savedRecord();
    connect(&WidgetLayout::shared(), &WidgetLayout::changed, this, [this] {
        if (WidgetLayout::shared().savedRecord() == m_savedRecord) return;
        // Stored before the signal, so that a layout change made by a listener is compared with
        // the new record and does not announce it twice.
        m_savedRecord = WidgetLayout::shared().savedRecord();
        Q_EMIT scopeChanged();
    });
    connect(&CalendarStore::shared(), &CalendarStore::tasksChanged, this, [this] {
        // idleLine() is a method and has no notify signal of its own; a binding that also reads
        // this counter runs again when it moves. It moves before the signal, since listeners read
        // it at once.
        ++m_tasksRevision;
        Q_EMIT tasksChanged();
    });
}

// Created on first use and never deleted, so its life does not depend on a QML engine.
AssistantViews& AssistantViews::shared() {
    static auto* views = new AssistantViews(nullptr);
    return *views;
}

AssistantViews* AssistantViews::create(QQmlEngine*, QJSEngine*) {
    // Without this the engine would own the singleton it gets from create() and delete it on
    // shutdown, leaving shared() with a dangling reference.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

// "actions" lists every action and "offered" only those the filter leaves, while "text" is the
// lines joined by line breaks. A missing subtitle or image becomes an empty string, so the views
// can bind to both without a check.
QVariantMap AssistantViews::cardMap(const Agent::Card& card) {
    QVariantList lines;
    QStringList texts;
    for (const Agent::Line& line : card.lines) {
        lines << QVariantMap{{QStringLiteral("text"), line.text}, {QStringLiteral("warn"), line.warn}};
        texts << line.text;
    }
    QVariantList actions;
    for (const Agent::Action& action : card.actions)
        actions << QVariantMap{{QStringLiteral("id"), idText(action.id)}, {QStringLiteral("title"), action.title}};
    QVariantList offered;
    for (const Agent::Action& action : AssistantRules::offeredActions(card))
        offered << QVariantMap{{QStringLiteral("id"), idText(action.id)}, {QStringLiteral("title"), action.title}};
    QVariantList sources;
    for (qsizetype i = 0; i < card.sources.size(); ++i) {
        const AnswerSource& source = card.sources[i];
        QString title = Title::shortTitle(source.record);
        if (!source.time.isEmpty()) title += QStringLiteral(" · ") + source.time;
        // The index is the position in this card's sources, the number openSource takes back
        // together with the card's id.
        sources << QVariantMap{{QStringLiteral("index"), int(i)},
                               {QStringLiteral("id"), source.id},
                               {QStringLiteral("title"), title},
                               {QStringLiteral("quote"), source.quote}};
    }
    return {{QStringLiteral("id"), idText(card.id)},
            {QStringLiteral("kind"), AssistantRules::kindName(card.kind)},
            {QStringLiteral("title"), card.title},
            {QStringLiteral("subtitle"), card.subtitle.value_or(QString())},
            {QStringLiteral("lines"), lines},
            {QStringLiteral("text"), texts.join(QLatin1Char('\n'))},
            {QStringLiteral("actions"), actions},
            {QStringLiteral("offered"), offered},
            {QStringLiteral("sources"), sources},
            {QStringLiteral("image"), card.image ? card.image->toString() : QString()},
            {QStringLiteral("clock"), card.clock()}};
}

QVariantList AssistantViews::cards() const {
    QVariantList list;
    for (const Agent::Card& card : Agent::shared().cards()) list << cardMap(card);
    return list;
}

// Once a kind is left out, positions here no longer match those in the feed, which is why cards
// are named by id.
QVariantList AssistantViews::panelCards() const {
    QVariantList list;
    for (const Agent::Card& card : Agent::shared().cards())
        if (AssistantRules::panelShows(card.kind)) list << cardMap(card);
    return list;
}

QVariantList AssistantViews::dialogueCards() const {
    QVariantList list;
    for (const Agent::Card& card : Agent::shared().cards())
        if (AssistantRules::dialogueShows(card.kind)) list << cardMap(card);
    return list;
}

bool AssistantViews::hasQuestion() const {
    const QList<Agent::Card>& cards = Agent::shared().cards();
    return std::any_of(cards.begin(), cards.end(), [](const Agent::Card& card) { return card.kind == Agent::Card::Kind::question; });
}

int AssistantViews::count() const { return Agent::shared().count(); }
bool AssistantViews::asking() const { return Agent::shared().asking(); }
bool AssistantViews::liveAllowed() const { return AgentLiveConsent::shared().isAllowed(); }
bool AssistantViews::livePending() const { return AgentLiveConsent::shared().hasPendingRequest(); }
bool AssistantViews::liveSession() const { return AgentLiveConsent::shared().hasActiveSession(); }

void AssistantViews::ask(const QString& text) {
    // A question already running is never joined by a second turn.
    if (Agent::shared().asking()) return;
    Agent::shared().ask(text);
}

void AssistantViews::cancelAsk() { Agent::shared().cancelAsk(); }
void AssistantViews::markSeen() { Agent::shared().markSeen(); }

// The pointer leads into the agent's list, so use it before anything changes the feed and do not
// store it. Null means that no card has this id, for instance because it was dismissed before the
// click arrived; callers then do nothing.
const Agent::Card* AssistantViews::find(const QString& cardID) const {
    const QUuid id(cardID);
    for (const Agent::Card& card : Agent::shared().cards())
        if (card.id == id) return &card;
    return nullptr;
}

void AssistantViews::dismiss(const QString& cardID) {
    if (const Agent::Card* card = find(cardID)) Agent::shared().dismiss(card->id);
}

void AssistantViews::runAction(const QString& cardID, const QString& actionID) {
    const Agent::Card* card = find(cardID);
    if (!card) return;
    const QUuid id(actionID);
    for (const Agent::Action& action : card->actions) {
        // An action without a function is passed over, since calling an empty std::function
        // throws.
        if (action.id != id || !action.run) continue;
        // The action may change the feed that holds it.
        const std::function<void()> run = action.run;
        run();
        // Leaves at once: after run() the card and the list being walked may be gone.
        return;
    }
}

void AssistantViews::openSource(const QString& cardID, int index) {
    const Agent::Card* card = find(cardID);
    // The index comes from QML, so both ends are checked before it is used.
    if (!card || index < 0 || index >= card->sources.size()) return;
    // A copy, because opening the source may change the feed and with it the card.
    const AnswerSource source = card->sources[index];
    source.open();
}

void AssistantViews::requestLiveAccess() { Agent::shared().requestLiveContextAccess(); }
void AssistantViews::revokeLiveAccess() { Agent::shared().revokeLiveContextAccess(true); }

namespace {

// The tick is asked of the agent for each option on every read, so the list is right only as long
// as a change of the choice emits askChanged.
QVariantList choiceMaps(const QList<Agent::AskOption>& options) {
    QVariantList list;
    for (const Agent::AskOption& option : options)
        list << QVariantMap{{QStringLiteral("id"), option.id},
                            {QStringLiteral("title"), option.title},
                            {QStringLiteral("on"), Agent::shared().isChosen(option)}};
    return list;
}

} // namespace

QVariantList AssistantViews::askGroups() const { return choiceMaps(AssistantRules::askGroups(Agent::shared().askOptions())); }
QVariantList AssistantViews::askSingles() const { return choiceMaps(AssistantRules::askSingles(Agent::shared().askOptions())); }
int AssistantViews::chosenCount() const { return int(Agent::shared().chosen().size()); }

void AssistantViews::toggleChoice(const QString& optionID) {
    for (const Agent::AskOption& option : Agent::shared().askOptions()) {
        // A choice of nobody appears in neither askGroups nor askSingles, so it cannot be toggled
        // by its id either.
        if (option.id != optionID || option.people.isEmpty()) continue;
        Agent::shared().toggle(option);
        // Stops at the first match, and does not walk on over options that the toggle may have
        // changed.
        return;
    }
}

void AssistantViews::confirmWhom() {
    // The button is disabled with nobody ticked; a late click then does nothing either.
    if (Agent::shared().chosen().isEmpty()) return;
    Agent::shared().confirmWhom();
}

QString AssistantViews::scopeTitle() const { return AssistantRules::scopeTitle(Agent::shared().context()); }

QVariantList AssistantViews::scopeRows() const {
    QVariantList list;
    const std::optional<Agent::Context>& context = Agent::shared().context();
    // The recording row has no context, just like "Все записи". Without the disabled test both
    // would be marked as selected when no scope is set. A scope whose record is not among the rows
    // marks none of them.
    for (const AssistantRules::ScopeRow& row : AssistantRules::scopeRows(
             Library::shared().recorded(), WidgetLayout::shared().savedRecord(), RecordingState::shared().isRecording()))
        list << QVariantMap{{QStringLiteral("title"), row.title},
                            {QStringLiteral("disabled"), row.disabled},
                            {QStringLiteral("selected"), !row.disabled && AssistantRules::sameScope(context, row.context)}};
    return list;
}

void AssistantViews::chooseScope(int row) {
    // Built again from the same three inputs as in scopeRows(). The two calls must stay alike, or
    // a row would choose a different scope from the one it shows.
    const QList<AssistantRules::ScopeRow> rows = AssistantRules::scopeRows(
        Library::shared().recorded(), WidgetLayout::shared().savedRecord(), RecordingState::shared().isRecording());
    // The disabled row is refused here too: its empty context would otherwise set the scope to all
    // records.
    if (row < 0 || row >= rows.size() || rows[row].disabled) return;
    Agent::shared().setContext(rows[row].context);
    WidgetLayout::shared().setScopeOpen(false);
    WidgetLayout::shared().setQuickQuestion(std::nullopt);
}

void AssistantViews::markMoment() {
    RecordingState::shared().mark();
    callHook(ShellHooks::shared().tapSound, QStringLiteral("tap_chirp"));
}

void AssistantViews::shoot() {
    WidgetController::shared().shoot();
    callHook(ShellHooks::shared().tapSound, QStringLiteral("tap_chirp"));
}

// Undefined and null mean no question and give an empty map. An empty string is still a question:
// it is compared with the first lines and, without a match, yields the newest answer.
QVariantMap AssistantViews::latestAnswer(const QVariant& question) const {
    std::optional<QString> asked;
    if (question.isValid() && !question.isNull()) asked = question.toString();
    const QList<Agent::Card>& cards = Agent::shared().cards();
    const auto index = AssistantRules::latestAnswer(cards, asked);
    return index ? cardMap(cards[*index]) : QVariantMap();
}

QVariantMap AssistantViews::contextButton(bool scopeOpen, bool hasQuestion, const QVariant& savedMoment,
                                          const QVariant& savedRecord) const {
    using AssistantRules::ContextButton;
    const std::optional<int> moment = optionalInt(savedMoment);
    const ContextButton button = AssistantRules::contextButton(scopeOpen, hasQuestion, moment, optionalInt(savedRecord));
    // Indexed by the enum's value, so the names must keep the order of ContextButton: toDialogue
    // is 2 and takes the third name. A case added there needs its name at the same place here.
    static const char* const names[] = {"none", "newQuestion", "toDialogue", "moment"};
    return {{QStringLiteral("kind"), QString::fromLatin1(names[int(button)])},
            {QStringLiteral("title"), AssistantRules::contextButtonTitle(button, moment)}};
}

QString AssistantViews::idleLine() const {
    return AssistantRules::idleLine(CalendarStore::shared().tasks(), QDateTime::currentDateTime());
}

} // namespace sorvel::proto
