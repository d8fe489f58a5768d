/*
 * Holds the chat list, the open conversation, the draft and the failure text, and turns them into
 * rows for QML. Reading goes from loadChats() through fetchList() to showPickedChat(), which loads
 * the picked chat's messages with runOpen(). m_live is true after a successful list read and
 * decides whether open() can load messages directly. Coroutines carry the session id, and message
 * loads a serial too; a reply whose marks no longer match is dropped. The picked chat id lives in
 * AppState, while m_openChatID says whose messages are held here.
 */
#include "ChatState.h"

#include "ChatCalls.h"

#include "Account/Limits.h"
#include "Account/PlanLimits.h"
#include "Design/DateName.h"
#include "Design/RussianPlural.h"
#include "Detail/TranscriptEdit.h"
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Library/ProtoData.h"
#include "Library/Title.h"
#include "Playback/Sound.h"
#include "Playback/Speech.h"
#include "Services/Preferences.h"
#include "RootState/AppState.h"
#include "Services/TransientNotice.h"
#include "SorvelAPI/APIClientChatBackend.h"
#include "SorvelAPI/APIError.h"
#include "SorvelProto/Library/Clipboard.h"
#include "SorvelStorage/Async/Detach.h"

#include <QHash>
#include <QJSEngine>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

namespace sorvel::proto {
namespace {

using namespace ChatCalls;

using Kind = Trace::Kind;
using api::ChatMessageFeedback;

const QString serverSilent = QStringLiteral("Сервер не ответил");

// No rating becomes an empty string, so QML gets plain text in either case.
QString ratingName(const std::optional<ChatMessageFeedback>& rating) {
    return rating ? api::rawValue(*rating) : QString();
}

} // namespace

ChatState::ChatState()
    : m_list(initialList()) {
    // The rows and texts also depend on state kept elsewhere: the header on the picked chat, the
    // source hints on the recorded items, the counter on the limits. Each of those is passed on as
    // changed().
    connect(&AppState::shared(), &AppState::chatChanged, this, &ChatState::changed);
    connect(&Library::shared(), &Library::recordedChanged, this, &ChatState::changed);
    connect(&Limits::shared(), &Limits::serverChanged, this, &ChatState::changed);
}

ChatState& ChatState::shared() {
    static ChatState* state = new ChatState;
    return *state;
}

ChatState* ChatState::create(QQmlEngine*, QJSEngine*) {
    // Keeps the QML engine from deleting an object that C++ goes on using through shared().
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QList<ChatItem> ChatState::initialList() {
    return Preferences::demoData() ? ProtoData::chats() : QList<ChatItem>();
}

// The ids 1 to 4 are fixed and belong to this list alone. shownTurn() searches it just while
// m_turns is empty, so they are not confused with stored turns.
const QList<ChatTurn>& ChatState::demo() {
    static const QString call = QStringLiteral("Созвон про SORVEL");
    static const QString day = QStringLiteral("21 авг");
    static const QList<ChatTurn> turns{
        {1, true, QStringLiteral("Чем это отличается от обычного чата?"), {}, false, false, std::nullopt, std::nullopt},
        {2, false,
         QStringLiteral("Чат знает мир, а память знает твои разговоры: она была на созвоне и отвечает со ссылкой на "
                        "место в записи. Проверить можно каждое слово - ткнул в таймкод и слушаешь ровно ту минуту."),
         {{1, QStringLiteral("00:16"), call, day, {}}, {2, QStringLiteral("01:36"), call, day, {}}}, false, false,
         std::nullopt, std::nullopt},
        {3, true, QStringLiteral("Что мы решили показывать команде?"), {}, false, false, std::nullopt, std::nullopt},
        {4, false,
         QStringLiteral("Показывать применение, а не устройство. Ты к пятнице готовишь разбор трёх примеров, "
                        "а Марина во вторник показывает его своей команде."),
         {{3, QStringLiteral("06:07"), call, day, {}}, {4, QStringLiteral("06:22"), call, day, {}}}, false, false,
         std::nullopt, std::nullopt},
    };
    return turns;
}

void ChatState::setDraft(const QString& draft) {
    // Equal text raises no signal, so a field that writes back the value it was given does not
    // start another round.
    if (m_draft == draft) return;
    m_draft = draft;
    Q_EMIT draftChanged();
}

QList<ChatTurn> ChatState::shownTurns() const {
    // The sample conversation gives way as soon as there is one real turn.
    if (m_turns.isEmpty() && Preferences::demoData()) return demo();
    return m_turns;
}

// Searches the stored lists themselves, because shownTurns() returns a copy and a pointer into it
// would dangle. The result is valid until the list it points into changes, so it should be used at
// once and not kept.
const ChatTurn* ChatState::shownTurn(int id) const {
    if (m_turns.isEmpty() && Preferences::demoData()) {
        for (const ChatTurn& turn : demo())
            if (turn.id == id) return &turn;
        return nullptr;
    }
    for (const ChatTurn& turn : m_turns)
        if (turn.id == id) return &turn;
    return nullptr;
}

QVariantList ChatState::listRows() const {
    QVariantList rows;
    for (const ChatItem& chat : m_list)
        rows.append(QVariantMap{{QStringLiteral("id"), chat.id},
                                {QStringLiteral("title"), chat.title},
                                {QStringLiteral("titleShort"), Title::shortTitle(chat.title)},
                                {QStringLiteral("last"), chat.last},
                                {QStringLiteral("when"), chat.when},
                                {QStringLiteral("sources"), chat.sources},
                                {QStringLiteral("sourcesLine"), sourcesLine(chat.sources)}});
    return rows;
}

QVariantList ChatState::shownTurnRows() const {
    QVariantList rows;
    for (const ChatTurn& turn : shownTurns()) {
        QVariantList chips;
        // hint() looks the source up on this computer whenever rows are built. That is why a
        // change in the recorded items has to refresh them. The chips keep the order of
        // turn.sources, and openSource() relies on that.
        for (const AnswerSource& source : turn.sources)
            chips.append(QVariantMap{{QStringLiteral("time"), source.time},
                                     {QStringLiteral("record"), source.record},
                                     {QStringLiteral("day"), source.day},
                                     {QStringLiteral("hint"), source.hint()}});
        rows.append(QVariantMap{{QStringLiteral("id"), turn.id},
                                {QStringLiteral("mine"), turn.mine},
                                {QStringLiteral("text"), turn.text},
                                {QStringLiteral("failed"), turn.failed},
                                {QStringLiteral("rating"), ratingName(turn.rating)},
                                {QStringLiteral("sources"), chips}});
    }
    return rows;
}

std::optional<ChatItem> ChatState::pickedChat() const {
    const std::optional<QString>& picked = AppState::shared().chat();
    if (!picked) return std::nullopt;
    // A picked id may be missing from the list, for instance before the list has been read. It
    // then counts as no chat, and the header shows its general title.
    for (const ChatItem& chat : m_list)
        if (chat.id == *picked) return chat;
    return std::nullopt;
}

QString ChatState::headerTitle() const {
    const std::optional<ChatItem> chat = pickedChat();
    return chat ? chat->title : QStringLiteral("SORVEL AI");
}

QString ChatState::headerSubtitle() const {
    return subtitle(pickedChat());
}

bool ChatState::counterLow() const {
    return PlanLimits::shared().isLow();
}

QString ChatState::counter() const {
    // Stays empty while the plan has plenty left, and also when no estimate of the remaining
    // questions is available.
    if (!PlanLimits::shared().isLow()) return {};
    const std::optional<QString> left = PlanLimits::shared().roughly(PlanLimits::Work::question);
    return left ? QStringLiteral("Объёма осталось немного: ") + *left : QString();
}

QString ChatState::subtitle(const std::optional<ChatItem>& chat) {
    if (!chat) return QStringLiteral("ВОПРОСЫ ПО ПАМЯТИ AI · С ИСТОЧНИКАМИ");
    // Three sources and the time "20 авг" read "3 ЗАПИСИ В ОТВЕТАХ · 20 АВГ".
    const QString& noun = RussianPlural::form(chat->sources, QStringLiteral("ЗАПИСЬ"), QStringLiteral("ЗАПИСИ"),
                                              QStringLiteral("ЗАПИСЕЙ"));
    return QString::number(chat->sources) + QLatin1Char(' ') + noun + QStringLiteral(" В ОТВЕТАХ · ") +
           chat->when.toUpper();
}

QString ChatState::sourcesLine(int sources) {
    return QString::number(sources) + QLatin1Char(' ') +
           RussianPlural::form(sources, QStringLiteral("запись"), QStringLiteral("записи"), QStringLiteral("записей")) +
           QStringLiteral(" в ответах");
}

QString ChatState::messagesLine(int count) {
    // Zero has its own wording, so an empty chat does not read as "0 сообщений".
    if (count == 0) return QStringLiteral("Пустой чат");
    return QString::number(count) + QLatin1Char(' ') +
           RussianPlural::form(count, QStringLiteral("сообщение"), QStringLiteral("сообщения"),
                               QStringLiteral("сообщений"));
}

// The chat list.

void ChatState::loadChats() {
    // A list read already in flight is enough, and without a signed-in account there is no list to
    // ask for.
    if (m_loading || !signedIn()) return;
    async::detach(runLoad(m_session), QStringLiteral("чат: список"), this);
}

QCoro::Task<> ChatState::runLoad(QUuid session) {
    auto loaded = fetchList(session);
    co_await std::move(loaded);
}

// Returns the failure text, or nothing. Nothing means either success or a session that ended
// meanwhile, so a caller that goes on working has to check for itself that it is still current, as
// runQuestion() does.
QCoro::Task<std::optional<QString>> ChatState::fetchList(QUuid session) {
    Running running(m_running, this);
    QPointer<ChatState> self(this);
    m_loading = true;
    Q_EMIT changed();
    std::exception_ptr error;
    api::ChatPageResponse page;
    try {
        const api::APIClientChatBackend chats = backend();
        auto listed = chats.listChats(listLimit, std::nullopt);
        page = co_await std::move(listed);
    } catch (...) {
        error = std::current_exception();
    }
    // m_loading is left alone for an old session: forgetAccount() has already cleared it, and the
    // new account may have set it again for its own read.
    if (!self || m_session != session) co_return std::nullopt;
    m_loading = false;
    if (error) {
        // The old list stays on screen, but with m_live off the next open() reads the list again
        // before loading messages.
        m_live = false;
        m_failure = message(error);
        Q_EMIT changed();
        co_return m_failure;
    }
    QList<ChatItem> items;
    for (const api::ChatSummaryResponse& summary : page.items) items.append(item(summary));
    m_list = items;
    m_live = true;
    m_failure.reset();
    // An empty account has no conversation, but a question being asked keeps its own turn.
    if (m_list.isEmpty() && !m_question) m_turns.clear();
    Q_EMIT changed();
    // Comes after the new list is stored, because the picked chat is searched for in it. A chat
    // picked before the list arrived is opened here.
    showPickedChat();
    co_return std::nullopt;
}

void ChatState::showPickedChat() {
    // A question on its way keeps the conversation it belongs to.
    const std::optional<ChatItem> chat = pickedChat();
    // Equal ids mean this chat's messages are already held or being loaded, so a list refresh does
    // not reload the conversation.
    if (!chat || m_question || m_openChatID == chat->id) return;
    m_openChatID = chat->id;
    m_turns.clear();
    Q_EMIT changed();
    async::detach(runOpen(chat->id, ++m_loadSerial, m_session), QStringLiteral("чат: сообщения"), this);
}

void ChatState::forgetAccount() {
    // The new session id comes first and makes coroutines already in flight discard their results,
    // so nothing of the old account lands in the state reset below.
    m_session = QUuid::createUuid();
    dropQuestion();
    ++m_loadSerial;
    m_list = initialList();
    m_turns.clear();
    m_live = false;
    // Cleared by hand, since a fetchList() from the old session returns before it gets to this
    // flag. Left set, it would make loadChats() refuse the new account's first read.
    m_loading = false;
    m_failure.reset();
    m_openChatID.reset();
    m_limitBlocked = false;
    setDraft(QString());
    Q_EMIT changed();
}

// Opening chats.

void ChatState::open(const QString& id) {
    // Set before any loading, because showPickedChat() takes the chat to open from AppState.
    AppState::shared().setChat(id);
    Sound::select.tap();
    if (!m_live) {
        // With no open id, showPickedChat() treats the picked chat as not yet loaded and fetches
        // its messages once the list is in.
        m_openChatID.reset();
        Q_EMIT changed();
        // Signed in, the list is read again and the chat then opens: its title never stands over
        // an empty page.
        if (signedIn()) loadChats();
        return;
    }
    m_openChatID = id;
    m_turns.clear();
    Q_EMIT changed();
    // Every load takes a new serial, so when the same chat is opened twice the first reply is
    // dropped even though its chat id still matches.
    async::detach(runOpen(id, ++m_loadSerial, m_session), QStringLiteral("чат: сообщения"), this);
}

QCoro::Task<> ChatState::runOpen(QString id, int serial, QUuid session) {
    Running running(m_running, this);
    QPointer<ChatState> self(this);
    std::exception_ptr error;
    api::ChatMessagePageResponse page;
    try {
        const api::APIClientChatBackend chats = backend();
        auto listed = chats.listMessages(id, messageLimit, std::nullopt);
        page = co_await std::move(listed);
    } catch (...) {
        error = std::current_exception();
    }
    // A reply for a chat no longer open, or after another open, is dropped.
    if (!self || m_session != session || m_loadSerial != serial || m_openChatID != id) co_return;
    if (error) {
        m_failure = message(error);
        Q_EMIT changed();
        co_return;
    }
    QList<ChatTurn> loaded;
    // Each message gets a new local id for the rows and keeps the server's id beside it, which
    // rate() needs.
    for (const api::ChatMessageResponse& message : page.items)
        loaded.append({++m_nextID, message.role == api::ChatMessageRole::user, message.content,
                       sources(message.sources), false, false, message.id, message.feedback});
    m_turns = loaded;
    m_failure.reset();
    Q_EMIT changed();
}

void ChatState::startNewChat() {
    // Both a question and a message load may be under way; dropping the one and raising the serial
    // of the other keeps their replies out of the empty conversation.
    dropQuestion();
    ++m_loadSerial;
    // No chat is created on the server yet: with no open id, currentChatID() does that when the
    // first question is sent.
    m_openChatID.reset();
    AppState::shared().setChat(std::nullopt);
    m_turns.clear();
    setDraft(QString());
    m_failure.reset();
    Q_EMIT changed();
    Sound::expand.tap();
}

// Answer actions and sources.

void ChatState::copy(int id) {
    if (const ChatTurn* turn = shownTurn(id)) Clipboard::put(turn->text, QStringLiteral("Ответ скопирован"));
}

void ChatState::readAloud(int id) {
    if (const ChatTurn* turn = shownTurn(id)) Speech::shared().read(Speech::Source::answer, turn->text);
}

void ChatState::openSource(int id, int index) {
    const ChatTurn* turn = shownTurn(id);
    // The index is a chip's position in the row from shownTurnRows(). It is checked because the
    // turn may have changed since that row was drawn.
    if (!turn || index < 0 || index >= turn->sources.size()) return;
    turn->sources.at(index).open();
}

// The pure rules.

qint64 ChatState::sourceID(const QString& episodeID) {
    // Masked, not negated: the absolute value of the smallest integer does not exist.
    return qint64(quint64(qHash(episodeID)) & 0x7fffffffffffffffULL);
}

QList<AnswerSource> ChatState::sources(const std::vector<api::ChatMessageSourceResponse>& given) {
    QList<AnswerSource> result;
    QSet<QString> seen;
    for (const api::ChatMessageSourceResponse& source : given) {
        // One source is kept per episode: episodes A, B, A give two, and A keeps the quote that
        // came first.
        if (seen.contains(source.episodeID)) continue;
        seen.insert(source.episodeID);
        // The field that holds a timecode in the demo answers gets the word "цитата" here, or
        // stays empty without a quote; the graph's title stands in the place of the day.
        result.append({sourceID(source.episodeID), source.quote.isEmpty() ? QString() : QStringLiteral("цитата"),
                       source.episodeTitle, source.graphTitle, source.quote});
    }
    return result;
}

ChatItem ChatState::item(const api::ChatSummaryResponse& summary, const QDateTime& now) {
    // The line under a chat's title is its message count, not the text of its last message. A chat
    // without a last message time gets an empty one, and the number of graph ids serves as its
    // number of sources.
    return {summary.id, summary.title, messagesLine(summary.messageCount),
            summary.lastMessageAt ? when(*summary.lastMessageAt, now) : QString(), int(summary.graphIDs.size())};
}

QString ChatState::when(const QString& text, const QDateTime& now) {
    // Both patterns demand a zone, as in "2024-08-20T10:15:00Z". Without one Qt would read the
    // text as local time and could show a wrong hour, so such text is given no date at all.
    static const QRegularExpression withFraction(QStringLiteral(
        "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]+(Z|[+-][0-9]{2}:[0-9]{2})$"));
    static const QRegularExpression withoutFraction(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})$"));
    QDateTime date;
    if (withFraction.match(text).hasMatch()) date = QDateTime::fromString(text, Qt::ISODateWithMs);
    else if (withoutFraction.match(text).hasMatch()) date = QDateTime::fromString(text, Qt::ISODate);
    // The patterns check the shape alone: a month of 13 passes them and is caught here.
    if (!date.isValid()) return {};
    // Converted first so that the day is the user's own: 23:30 UTC is already 02:30 of the next
    // day at +03:00.
    return DateName::human(date.toLocalTime(), now);
}

QString ChatState::message(std::exception_ptr error) {
    try {
        // Rethrowing is how the stored error's type is recovered. The pointer must hold an
        // exception, since rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const api::APIError& failure) {
        if (failure.kind() == api::APIError::Case::transport)
            return QStringLiteral("Нет связи с сервером: ") + failure.text();
        if (failure.kind() == api::APIError::Case::unauthorized) return QStringLiteral("Сессия истекла - войди заново");
        const QString text = failure.errorDescription();
        // A failure with no description of its own gets the general text, so the user does not see
        // an empty message.
        return text.isEmpty() ? serverSilent : text;
    } catch (const SorvelError& failure) {
        const QString text = failure.userText();
        return text.isEmpty() ? serverSilent : text;
    } catch (...) {
        // Errors of other types get the same general text, without their technical details.
        return serverSilent;
    }
}

} // namespace sorvel::proto
