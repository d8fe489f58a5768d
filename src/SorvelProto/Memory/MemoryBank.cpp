/*
 * Tracks which recordings and notes are in the account's memory, under keys such as "record:42" or
 * "note:" plus a path, and adds or removes them on the server. A toggle either forgets the key or,
 * once the user is signed in and has accepted the explanation, goes through add() to remember(),
 * which stores the entry and then starts polling or reads the facts. Coroutines carry the session
 * id they started with and compare it after waiting, so a reply meant for a left account changes
 * nothing. Links from record ids to source numbers are kept per account in the user defaults.
 */
#include "MemoryBank.h"

#include "MemoryChipRules.h"
#include "MemoryEnvelope.h"
#include "MemoryGateWindow.h"
#include "MemoryServices.h"
#include "Account/AuthState.h"
#include "Account/PlanLimits.h"
#include "Account/ServerLimits.h"
#include "Journal/Trace.h"
#include "Library/Graphemes.h"
#include "Library/Library.h"
#include "Library/Plural.h"
#include "Playback/Sound.h"
#include "Services/TransientNotice.h"
#include "SorvelAPI/APIError.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/UserDefaults.h"

#include <QJSEngine>
#include <QPointer>

namespace sorvel::proto {
namespace {

using Kind = Trace::Kind;

void refreshLimits() {
    async::detach(ServerLimits::refresh(), QStringLiteral("память: лимиты после добавления"));
}

bool explained() {
    const auto settings = UserDefaults::standard();
    const QVariant value = settings->value(MemoryBank::explainedKey);
    // Only a stored boolean counts; a missing value or one of another type means the explanation
    // is shown.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

void setExplained() {
    const auto settings = UserDefaults::standard();
    settings->setValue(MemoryBank::explainedKey, true);
    UserDefaults::sync(*settings);
}

QString recordsAhead(int count) {
    return plural(count, QStringLiteral("запись"), QStringLiteral("записи"), QStringLiteral("записей"));
}

} // namespace

MemoryBank::MemoryBank() {
    loadLinks();
}

MemoryBank& MemoryBank::shared() {
    static MemoryBank* bank = new MemoryBank;
    return *bank;
}

MemoryBank* MemoryBank::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void MemoryBank::touch() {
    // The revision rises before the signal, so whoever reads it in response already sees the new
    // number. Code that changes entries, queue or busy marks has to end up here for the chips to
    // refresh.
    ++m_revision;
    Q_EMIT changed();
}

std::optional<MemoryRowStatus> MemoryBank::status(const QString& key) const {
    const auto found = m_byKey.find(key);
    if (found == m_byKey.end()) return std::nullopt;
    return MemoryRowStatus{found->second.facts};
}

std::optional<MemoryBank::Queued> MemoryBank::queue(const QString& key) const {
    const auto found = m_queued.find(key);
    if (found == m_queued.end()) return std::nullopt;
    return found->second;
}

std::optional<MemoryBank::Entry> MemoryBank::entry(const QString& key) const {
    const auto found = m_byKey.find(key);
    if (found == m_byKey.end()) return std::nullopt;
    return found->second;
}

std::optional<QString> MemoryBank::keyForSource(qint64 sourceID) const {
    for (const auto& [key, entry] : m_byKey)
        if (entry.sourceID == sourceID) return key;
    return std::nullopt;
}

std::optional<QString> MemoryBank::keyTitled(const QString& title) const {
    // Case folding makes the comparison ignore letter case; the rest of the title must match
    // exactly. If titles repeat, the first entry met in the map wins.
    const QString wanted = title.toCaseFolded();
    for (const auto& [key, entry] : m_byKey)
        if (entry.title.toCaseFolded() == wanted) return key;
    return std::nullopt;
}

namespace {

// Gathers busy, held and queued into one value, so label, hint, spinner and settled mark are
// judged by MemoryChipRules from the same facts. A key that isn't queued keeps the default job
// state and count.
MemoryChipRules::State chipState(const MemoryBank& bank, const QString& key) {
    MemoryChipRules::State state;
    state.busy = bank.isBusy(key);
    state.has = bank.has(key);
    if (const auto queued = bank.queue(key)) {
        state.queued = true;
        state.jobState = queued->state;
        state.ahead = queued->ahead;
    }
    return state;
}

} // namespace

QString MemoryBank::chipLabel(const QString& key) const {
    return MemoryChipRules::label(chipState(*this, key));
}

QString MemoryBank::chipHint(const QString& key) const {
    return MemoryChipRules::hint(chipState(*this, key));
}

bool MemoryBank::chipSpinning(const QString& key) const {
    return MemoryChipRules::spinning(chipState(*this, key));
}

bool MemoryBank::chipSettled(const QString& key) const {
    return MemoryChipRules::settled(chipState(*this, key));
}

QString MemoryBank::badgeText(const QString& key) const {
    const auto found = status(key);
    return found ? found->text() : QString();
}

QString MemoryBank::badgeLabel(const QString& key) const {
    const auto found = status(key);
    return found ? found->accessibilityLabel() : QString();
}

// --- toggle, add, forget

void MemoryBank::toggleRecord(int item, const QString& title) {
    // The text is left empty because add() builds a recording's text from its turns when an item
    // number is given.
    toggle(QStringLiteral("record:") + QString::number(item), title, [] { return QString(); }, item);
}

void MemoryBank::toggleNote(const QString& path, const QString& title, const QJSValue& text) {
    toggle(QStringLiteral("note:") + path, title,
           [text] {
               QJSValue function = text;
               return function.isCallable() ? function.call().toString() : text.toString();
           },
           std::nullopt);
}

void MemoryBank::toggle(const QString& key, const QString& title, std::function<QString()> text,
                        std::optional<int> item) {
    // A key with an addition under way ignores further taps; otherwise a second tap could send it
    // twice.
    if (m_busy.contains(key)) return;
    if (has(key)) {
        forget(key);
        return;
    }
    AuthState& auth = AuthState::shared();
    // Without a working account the tap leads to sign-in instead, and the addition isn't resumed
    // afterwards. Local-only mode is switched off before the phase changes.
    if (auth.phase().kind != AppPhase::Case::working || auth.localOnly()) {
        TransientNotice::show(QStringLiteral("Память живёт в аккаунте - нужен вход"));
        auth.setLocalOnly(false);
        auth.setPhase(AppPhase::signedOut());
        return;
    }
    if (explained()) {
        add(key, title, text(), item);
        return;
    }
    // The window may outlast the bank, so the callback holds a guarded pointer. The consent is
    // stored first and survives even if the bank is gone by then.
    QPointer<MemoryBank> self(this);
    MemoryGateWindow::shared().show(title, [self, key, title, text, item] {
        setExplained();
        if (self) self->add(key, title, text(), item);
    });
}

void MemoryBank::add(const QString& key, const QString& title, const QString& givenText, std::optional<int> item) {
    MemoryRememberRequest request{title, givenText, key, {}};
    if (item) {
        // A recording's text and segments come from the same build, replacing the given text, so
        // the two describe the same turns.
        const MemoryEnvelope::Made made = MemoryEnvelope::build(*item, Library::shared().turns(*item));
        request.text = made.text;
        request.segments = made.segments;
    }
    request.text = request.text.trimmed();
    // Counted after trimming and in graphemes, so padding doesn't help and a combined character
    // counts once: 40 are refused, 41 pass.
    if (Graphemes::count(request.text) < 41) {
        TransientNotice::show(QStringLiteral("Здесь слишком мало текста, чтобы его запоминать"));
        return;
    }
    if (item) {
        const auto anchored = std::count_if(request.segments.cbegin(), request.segments.cend(),
                                            [](const MemoryEnvelope::Segment& s) { return s.speakerRef.has_value(); });
        Trace::write(Kind::state, QStringLiteral("память: реплик %1, с якорем спикера %2")
                                      .arg(request.segments.size())
                                      .arg(anchored));
    }
    // Marked before the request starts, so toggle() refuses the key from this moment until
    // remember() lifts the mark or the account changes.
    m_busy.insert(key);
    touch();
    async::detach(remember(key, title, std::move(request), m_session), QStringLiteral("память: добавление"), this);
}

// Turns a caught exception into the notice text by rethrowing it and choosing by type. The pointer
// must hold an exception.
QString MemoryBank::words(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const api::APIError& failure) {
        // A 402 gets its own wording only if the body is a JSON object that reads as a plan
        // refusal; a 402 with plain text falls through to the general message below.
        if (failure.kind() == api::APIError::Case::httpStatus && failure.statusCode() == 402 && failure.bodyText()) {
            if (const auto body = sorvel::json::tryParse(failure.bodyText()->toUtf8()); body && body->is_object()) {
                if (const auto refusal = PlanLimits::Refusal::fromJson(*body)) {
                    const QString head = refusal->tooBig ? QStringLiteral("На это не хватит объёма")
                                                         : QStringLiteral("Объём нейросети на сейчас кончился");
                    return head + QStringLiteral(". ") + refusal->text();
                }
            }
        }
        return QStringLiteral("Не удалось добавить в память: ") + failure.userText();
    } catch (const SorvelError& failure) {
        return QStringLiteral("Не удалось добавить в память: ") + failure.userText();
    } catch (const std::exception& failure) {
        return QStringLiteral("Не удалось добавить в память: ") + QString::fromUtf8(failure.what());
    }
}

// Parameters are taken by value because the coroutine goes on after add() has returned and its
// references are gone.
QCoro::Task<> MemoryBank::remember(QString key, QString title, MemoryRememberRequest request, QUuid generation) {
    QPointer<MemoryBank> self(this);
    std::optional<MemoryRememberResponse> reply;
    std::exception_ptr failure;
    try {
        auto sending = MemoryServices::current().client().send(MemoryEndpoints::remember(request));
        reply = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    // The bank may have been destroyed during the wait, so this test must come before the first
    // use of a member.
    if (!self) co_return;
    // A later account's addition of the same key is its own busy mark.
    const auto done = [self, key, generation] {
        if (self && self->m_session == generation && self->m_busy.remove(key)) self->touch();
    };
    if (failure) {
        // A failure that belongs to a left account is neither shown nor logged.
        if (m_session == generation) {
            const QString text = words(failure);
            TransientNotice::show(text);
            Trace::write(Kind::failure, QStringLiteral("память: не добавилось - ") + text);
        }
        done();
        co_return;
    }
    if (m_session != generation) {
        done();
        co_return;
    }
    // An answer without a positive source number is no confirmation: no entry is made, since it
    // could be neither refreshed nor forgotten later.
    if (!reply->sourceID || *reply->sourceID < 1) {
        TransientNotice::show(QStringLiteral("Сервер не подтвердил добавление в память"));
        done();
        co_return;
    }
    const qint64 sourceID = *reply->sourceID;
    // The fact count stays empty until refreshFacts() has read it.
    m_byKey[key] = Entry{key, title, QDateTime::currentDateTime(), sourceID, std::nullopt};
    // A number forgotten earlier may come back with a new addition. Left in the set, it would make
    // refreshFacts() drop the facts it reads.
    m_removedSources.remove(sourceID);
    if (key.startsWith(QLatin1String("record:"))) {
        bool ok = false;
        // "record:" is 7 characters long, so "record:42" leaves "42". If the rest isn't a number,
        // or the library has no uuid for it, the link is skipped but the entry stays.
        const int item = key.mid(7).toInt(&ok);
        const std::optional<QString> syncID = ok ? Library::shared().uuid(item) : std::nullopt;
        if (syncID) {
            auto learning = accountKey();
            const std::optional<QString> account = co_await learning;
            if (!self) co_return;
            // Learning the account was another wait, so the session is compared again before a
            // link is written.
            if (m_session != generation) {
                done();
                co_return;
            }
            if (account) setLink(*account, *syncID, sourceID);
        }
    }
    Trace::write(Kind::action, QStringLiteral("память: %1 %2, знаков %3, %4")
                                   .arg(reply->action.value_or(QStringLiteral("добавлено")), key)
                                   .arg(Graphemes::count(request.text))
                                   .arg(reply->status.value_or(QStringLiteral("без очереди"))));
    refreshLimits();
    // A reply without a status counts as finished, so it isn't polled.
    const QString status = reply->status.value_or(QStringLiteral("done"));
    if (status == QLatin1String("queued") || status == QLatin1String("running")) {
        const int ahead = reply->ahead.value_or(0);
        m_queued[key] = Queued{reply->jobID.value_or(0), sourceID, status, ahead, 0};
        // With 3 ahead the notice says "впереди 3 записи"; with 0 or no number it speaks of the
        // time a long call takes.
        const QString tail = ahead >= 1
                                 ? QStringLiteral("впереди %1 ").arg(ahead) + recordsAhead(ahead)
                                 : QStringLiteral("на длинный созвон уйдёт несколько минут");
        TransientNotice::show(QStringLiteral("Положил в память: ") + title + QStringLiteral(". Разбираю, ") + tail);
        Sound::pause.tap();
        // The queue entry is already in place when the busy mark goes, so the chip passes from
        // busy to queued with no idle state between.
        done();
        startPolling();
        co_return;
    }
    TransientNotice::show((reply->action == QStringLiteral("уже было") ? QStringLiteral("Уже в памяти: ")
                                                                        : QStringLiteral("В памяти: ")) +
                          title);
    Sound::ready.play();
    // Shows the entry at once, while the key stays busy until the facts are read. done() checks
    // the guarded pointer itself, so it can follow the wait directly.
    touch();
    auto refreshing = refreshFacts(key, sourceID, title, generation);
    co_await refreshing;
    done();
}

// Removes the entry on screen first and tells the server afterwards; sendForget() puts it back if
// the request fails.
void MemoryBank::forget(const QString& key) {
    const auto found = m_byKey.find(key);
    if (found == m_byKey.end()) return;
    // Copied before the erase, which invalidates the iterator; the copy also serves to restore the
    // entry.
    const Entry entry = found->second;
    m_byKey.erase(found);
    m_queued.erase(key);
    touch();
    TransientNotice::show(QStringLiteral("Убрано из памяти: ") + entry.title);
    Trace::write(Kind::action, QStringLiteral("память: убрано ") + key);
    Sound::remove.play();
    if (!entry.sourceID) return;
    // Set before sending, so a facts reply still on its way can't bring the entry back.
    m_removedSources.insert(*entry.sourceID);
    async::detach(sendForget(entry, m_session), QStringLiteral("память: удаление"), this);
}

QCoro::Task<> MemoryBank::sendForget(Entry entry, QUuid generation) {
    QPointer<MemoryBank> self(this);
    bool succeeded = true;
    try {
        auto sending = MemoryServices::current().client().send(MemoryEndpoints::forget(*entry.sourceID));
        co_await sending;
    } catch (...) {
        succeeded = false;
    }
    if (!self || m_session != generation) co_return;
    if (succeeded) {
        removed(*entry.sourceID);
        co_return;
    }
    // The mark goes too, or later facts for the restored entry would be refused.
    m_removedSources.remove(*entry.sourceID);
    m_byKey[entry.key] = entry;
    touch();
    TransientNotice::show(QStringLiteral("Сервер не подтвердил удаление «") + entry.title +
                          QStringLiteral("» - попробуй ещё раз"));
}

// The common end for a confirmed removal and for a source the server answers 404 for: drops the
// entries with that number and the links to it.
void MemoryBank::removed(qint64 sourceID) {
    m_removedSources.insert(sourceID);
    for (auto it = m_byKey.begin(); it != m_byKey.end();) {
        if (it->second.sourceID == sourceID) it = m_byKey.erase(it);
        else ++it;
    }
    // The stored links are read again first, so the save below rewrites the stored set and not an
    // older copy in memory.
    loadLinks();
    // Without a known account every account's link to that number goes: a lost link is rebuilt
    // by the next reconciliation, a wrong one would be trusted.
    for (auto& [account, links] : m_links) {
        if (m_account && account != *m_account) continue;
        for (auto it = links.begin(); it != links.end();) {
            if (it.value() == sourceID) it = links.erase(it);
            else ++it;
        }
    }
    saveLinks();
    touch();
}

void MemoryBank::forgetAccount() {
    // A new id makes running coroutines fail their session check, so clearing the maps below can't
    // be undone by a late reply.
    m_session = QUuid::createUuid();
    m_reconciliation = QUuid::createUuid();
    m_busy.clear();
    m_queued.clear();
    m_byKey.clear();
    m_removedSources.clear();
    // Only the account being left keeps its links (for its own return); no other account's
    // links are ever read under the next one, which learns its own key afresh.
    if (const std::optional<QString> leaving = std::exchange(m_account, std::nullopt)) {
        loadLinks();
        for (auto it = m_links.begin(); it != m_links.end();) {
            if (it->first != *leaving) it = m_links.erase(it);
            else ++it;
        }
        saveLinks();
    }
    touch();
}

// --- sources and facts

QCoro::Task<MemorySource> MemoryBank::source(qint64 sourceID, qint64 start, bool full) const {
    auto reading = MemoryServices::current().client().send(MemoryEndpoints::source(sourceID, start, full));
    co_return co_await reading;
}

QCoro::Task<> MemoryBank::refreshFacts(QString key, qint64 sourceID, QString title, QUuid generation) {
    if (m_session != generation) co_return;
    QPointer<MemoryBank> self(this);
    std::optional<MemorySource> page;
    bool gone = false;
    try {
        auto reading = source(sourceID, 0, false);
        page = co_await reading;
    } catch (const api::APIError& error) {
        // Only a 404 means the source is gone; after another failure the page stays empty and the
        // entry is left as it was.
        gone = error.kind() == api::APIError::Case::httpStatus && error.statusCode() == 404;
    } catch (...) {
    }
    if (!self || m_session != generation) co_return;
    if (gone) {
        removed(sourceID);
        co_return;
    }
    // The wait leaves room for change: the page must be for the source asked, and that source must
    // not have been forgotten meanwhile.
    if (!page || page->sourceID != sourceID || m_removedSources.contains(sourceID)) co_return;
    // The key may have been added again under another number, and the older facts must not
    // overwrite that entry.
    if (const auto current = entry(key); current && current->sourceID && *current->sourceID != sourceID) co_return;
    m_byKey[key] = Entry{key, title, QDateTime::currentDateTime(), sourceID,
                         page->facts >= 0 ? std::optional(page->facts) : std::nullopt};
    touch();
}

// --- links

QHash<QString, qint64> MemoryBank::sourceLinks() const {
    // Until the account is known there are no links to give, even if some are loaded for other
    // accounts.
    if (!m_account) return {};
    const auto found = m_links.find(*m_account);
    return found == m_links.end() ? QHash<QString, qint64>() : found->second;
}

QCoro::Task<std::optional<QString>> MemoryBank::accountKey() {
    if (m_account) co_return std::optional<QString>(m_account);
    QPointer<MemoryBank> self(this);
    const QUuid generation = m_session;
    auto asking = MemoryServices::current().account();
    const std::optional<QString> account = co_await asking;
    if (!self || m_session != generation) co_return std::nullopt;
    // An empty answer isn't remembered, so the next call asks again. If another call learned the
    // account during this wait, that value is returned.
    if (account) m_account = account;
    // A copy: QCoro's return_value moves from an lvalue it is given.
    co_return std::optional<QString>(m_account);
}

void MemoryBank::loadLinks() {
    m_links.clear();
    const auto settings = UserDefaults::standard();
    const QVariant value = settings->value(linksKey);
    if (value.typeId() != QMetaType::QByteArray) return;
    const auto parsed = sorvel::json::tryParse(value.toByteArray());
    if (!parsed || !parsed->is_object()) return;
    // Filled aside and moved in only when the whole value has proved valid. In {"a":{"x":5},"b":3}
    // the 3 isn't an object, so no links are loaded, not even those of "a".
    std::map<QString, QHash<QString, qint64>> read;
    for (const auto& [account, links] : parsed->items()) {
        if (!links.is_object()) return;
        QHash<QString, qint64>& into = read[QString::fromStdString(account)];
        for (const auto& [syncID, sourceID] : links.items()) {
            if (!sourceID.is_number_integer()) return;
            into.insert(QString::fromStdString(syncID), sourceID.get<qint64>());
        }
    }
    m_links = std::move(read);
}

void MemoryBank::setLink(const QString& account, const QString& syncID, qint64 sourceID) {
    // Load, change, save, in this order: saveLinks() writes the whole map, so a stale one would
    // overwrite other stored links.
    loadLinks();
    m_links[account].insert(syncID, sourceID);
    saveLinks();
}

void MemoryBank::saveLinks() {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [account, links] : m_links) {
        nlohmann::json inner = nlohmann::json::object();
        for (auto it = links.cbegin(); it != links.cend(); ++it)
            inner[it.key().toStdString()] = it.value();
        object[account.toStdString()] = std::move(inner);
    }
    QByteArray bytes;
    try {
        bytes = QByteArray::fromStdString(object.dump());
    } catch (const nlohmann::json::exception&) {
        // dump() throws on text that isn't valid UTF-8; leaving here keeps the value stored
        // before.
        return;
    }
    const auto settings = UserDefaults::standard();
    settings->setValue(linksKey, bytes);
    UserDefaults::sync(*settings);
}

} // namespace sorvel::proto
