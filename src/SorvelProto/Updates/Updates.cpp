#include "Updates/Updates.h"

#include "Notices/NoticeCenter.h"
#include "Services/TransientNotice.h"
#include "Services/BackendDiagnostics.h"
#include "SorvelAPI/APIErrorPresentation.h"
#include "SorvelModelMirror/ModelArchiveDownload.h"
#include "SorvelProto/Design/DateName.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/UserDefaults.h"
#include "UpdateBuildSettings.h"
#include "Updates/UpdateDownload.h"
#include "Updates/UpdateWindows.h"

#include <QCoroSignal>
#include <QDesktopServices>
#include <QJSEngine>
#include <QNetworkReply>
#include <QPointer>
#include <algorithm>

namespace sorvel::proto {
namespace {

const QString wordKey = QStringLiteral("sorvel.proto.update.word");
const QString checkedKey = QStringLiteral("sorvel.proto.update.checked");
const QString nextKey = QStringLiteral("sorvel.proto.update.next");
const QString seenKey = QStringLiteral("sorvel.proto.update.seen");
const QString urlKey = QStringLiteral("sorvel.proto.update.url");
const QString betaLine = QStringLiteral("Бета-сборка: обновления ставятся вручную");
const QString serverDown = QStringLiteral("Сервер обновлений сейчас недоступен. Попробуй позже.");
constexpr qint64 day = 86400;
constexpr qint64 hour = 3600;

std::optional<QDateTime> dateAt(QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QDateTime) return std::nullopt;
    return value.toDateTime();
}

// The answer as received, cut one byte past the limit so an oversized body never decodes.
QCoro::Task<UpdateFeedAnswer> liveFetch(QUrl url) {
    QNetworkRequest request(url);
    request.setTransferTimeout(15000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        mirror::ModelArchiveDownload::manager(url).get(request), [](QNetworkReply* r) { r->deleteLater(); });
    QNetworkReply* raw = reply.get();
    auto body = std::make_shared<QByteArray>();
    auto oversized = std::make_shared<bool>(false);
    const auto take = [raw, body, oversized] {
        if (*oversized) return;
        body->append(raw->readAll());
        if (body->size() > UpdateWord::maxBody) {
            *oversized = true;
            body->truncate(UpdateWord::maxBody + 1);
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
    if (!raw->isFinished()) {
        auto finished = qCoro(raw, &QNetworkReply::finished);
        co_await finished;
    }
    take();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*oversized) co_return UpdateFeedAnswer{*body, status.isValid() ? std::optional<int>(status.toInt()) : 200};
    // Network-layer errors are below the HTTP ones in Qt's numbering.
    if (raw->error() != QNetworkReply::NoError && raw->error() < QNetworkReply::ProxyConnectionRefusedError)
        throw mirror::ModelArchiveDownload::urlError(*raw);
    co_return UpdateFeedAnswer{*body, status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt};
}

QString triggerName(Updates::Trigger trigger) {
    switch (trigger) {
    case Updates::Trigger::automatic: return QStringLiteral("auto");
    case Updates::Trigger::button: return QStringLiteral("button");
    case Updates::Trigger::notes: return QStringLiteral("notes");
    }
    return {};
}

} // namespace

Updates& Updates::shared() {
    static Updates* instance = new Updates(live());
    return *instance;
}

Updates* Updates::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

Updates::Updates(Bindings bindings, QObject* parent)
    : QObject(parent)
    , m_bindings(std::move(bindings))
    , m_manual(m_bindings.channel == ProtoAppVersion::Channel::beta) {}

Updates::~Updates() {
    *m_alive = false;
}

Updates::Bindings Updates::live() {
    const ProtoAppVersion version = ProtoAppVersion::current();
    Bindings bindings;
    bindings.address = &Updates::address;
    bindings.fetch = &liveFetch;
    bindings.defaults = [] { return UserDefaults::standard(); };
    bindings.notify = [](const QString& text) { TransientNotice::show(text); };
    bindings.announce = [](const QString& title, const QString& detail) {
        NoticeCenter::shared().post(NoticeKind::reminder, title, detail, std::nullopt);
    };
    bindings.journal = &Trace::write;
    bindings.diagnostics = Backend::diagnostics();
    bindings.prepare = [](const UpdateWord& word, UpdateTrigger trigger) { UpdateDownload::shared().prepare(word, trigger); };
    bindings.raiseStop = [] { UpdateWindows::shared().look(); };
    bindings.showNotes = [] { UpdateWindows::shared().showNotes(); };
    bindings.clock = Clock::continuous();
    bindings.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    bindings.channel = version.channel;
    bindings.currentBuild = [] { return ProtoAppVersion::current().build; };
    bindings.versionText = version.versionText();
    return bindings;
}

std::optional<QUrl> Updates::parseAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
    return url;
}

std::optional<QUrl> Updates::address() {
    const QString fromEnvironment = qEnvironmentVariable("SORVEL_UPDATE_URL");
    if (!fromEnvironment.isEmpty()) return parseAddress(fromEnvironment);
    const QString fromDefaults = UserDefaults::standard()->value(urlKey).toString();
    if (!fromDefaults.isEmpty()) return parseAddress(fromDefaults);
    return parseAddress(QStringLiteral(SORVEL_UPDATE_HOST) + QStringLiteral("/app/linux/update.json"));
}

void Updates::setWhatsNew(QList<UpdateNote> notes) {
    m_whatsNew = std::move(notes);
    Q_EMIT changed();
}

void Updates::setFailure(std::optional<UpdateCheckFailure> failure) {
    if (m_failure == failure) return;
    m_failure = failure;
    Q_EMIT changed();
}

void Updates::setChecking(bool checking) {
    if (m_checking == checking) return;
    m_checking = checking;
    Q_EMIT changed();
}

std::optional<UpdateWord> Updates::remembered() const {
    const QVariant stored = m_bindings.defaults()->value(wordKey);
    if (stored.typeId() != QMetaType::QByteArray) return std::nullopt;
    return UpdateWord::decode(stored.toByteArray());
}

std::optional<QDateTime> Updates::checkedAt() const {
    auto settings = m_bindings.defaults();
    return dateAt(*settings, checkedKey);
}

void Updates::apply(const UpdateWord& word) {
    const qint64 running = m_bindings.currentBuild();
    UpdateStand stand;
    if (running < 1) {
        stand = UpdateStand::fine();
    } else if (running < word.minimum) {
        stand = {UpdateStand::Case::tooOld, word};
        m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: версия %1 больше не поддерживается").arg(running));
    } else if (running < word.latest) {
        stand = {UpdateStand::Case::newer, word};
    }
    if (stand == m_stand) return;
    m_stand = stand;
    Q_EMIT changed();
}

void Updates::collectWhatsNew() {
    const qint64 running = m_bindings.currentBuild();
    auto settings = m_bindings.defaults();
    const qint64 seen = settings->value(seenKey, 0).toLongLong();
    if (seen >= 1 && seen < running) {
        if (const std::optional<UpdateWord> word = remembered(); word && word->notes) {
            QList<UpdateNote> notes;
            for (const UpdateNote& note : *word->notes)
                if (note.build > seen && note.build <= running) notes.append(note);
            std::stable_sort(notes.begin(), notes.end(), [](const UpdateNote& a, const UpdateNote& b) { return a.build > b.build; });
            setWhatsNew(notes);
        }
    }
    settings->setValue(seenKey, running);
    UserDefaults::sync(*settings);
}

QCoro::Task<std::optional<UpdateCheckFailure>> Updates::fetchWord(Trigger trigger) {
    const std::optional<QUrl> url = m_bindings.address();
    if (!url) co_return UpdateCheckFailure{UpdateCheckFailure::Case::noAddress};
    QPointer<Updates> self(this);
    UpdateFeedAnswer answer;
    try {
        auto fetching = m_bindings.fetch(*url);
        answer = co_await std::move(fetching);
    } catch (const SorvelError& error) {
        const bool urlError = error.domain() == QLatin1String("NSURLErrorDomain");
        co_return UpdateCheckFailure{UpdateCheckFailure::Case::transport, urlError ? error.code() : -1};
    } catch (...) {
        co_return UpdateCheckFailure{UpdateCheckFailure::Case::transport, -1};
    }
    if (!self) co_return std::nullopt;
    if (!answer.status) co_return UpdateCheckFailure{UpdateCheckFailure::Case::unreadable};
    if (*answer.status != 200) co_return UpdateCheckFailure{UpdateCheckFailure::Case::status, *answer.status};
    const std::optional<UpdateWord> word = UpdateWord::decode(answer.body);
    if (!word) co_return UpdateCheckFailure{UpdateCheckFailure::Case::unreadable};
    {
        auto settings = m_bindings.defaults();
        settings->setValue(wordKey, answer.body);
        settings->setValue(checkedKey, m_bindings.clock.now());
        UserDefaults::sync(*settings);
    }
    setFailure(std::nullopt);
    apply(*word);
    m_bindings.journal(Trace::Kind::state, QStringLiteral("обновления: свежая %1, минимальная %2, у нас %3")
                                               .arg(word->latest)
                                               .arg(word->minimum)
                                               .arg(m_bindings.currentBuild()));
    if (m_stand.which == UpdateStand::Case::newer && m_bindings.prepare)
        m_bindings.prepare(*word, trigger == Trigger::button ? UpdateTrigger::button : UpdateTrigger::background);
    co_return std::nullopt;
}

QCoro::Task<std::optional<UpdateCheckFailure>> Updates::ask(Trigger trigger) {
    QPointer<Updates> self(this);
    auto fetching = fetchWord(trigger);
    const std::optional<UpdateCheckFailure> outcome = co_await std::move(fetching);
    if (!self) co_return outcome;
    const bool transport = outcome && outcome->which == UpdateCheckFailure::Case::transport;
    auto settings = m_bindings.defaults();
    settings->setValue(nextKey, m_bindings.clock.now().addSecs(transport ? hour : day));
    UserDefaults::sync(*settings);
    co_return outcome;
}

bool Updates::isDue() const {
    auto settings = m_bindings.defaults();
    std::optional<QDateTime> next = dateAt(*settings, nextKey);
    if (!next) {
        if (const std::optional<QDateTime> checked = dateAt(*settings, checkedKey)) next = checked->addSecs(day);
    }
    return !next || m_bindings.clock.now() >= *next;
}

bool Updates::checkIfDue() {
    if (m_manual || m_automatic || !isDue()) return false;
    m_automatic = true;
    async::detach(automaticCheck(), QStringLiteral("обновления: автопроверка"), this);
    return true;
}

QCoro::Task<> Updates::automaticCheck() {
    QPointer<Updates> self(this);
    auto asking = ask(Trigger::automatic);
    const std::optional<UpdateCheckFailure> failure = co_await std::move(asking);
    if (!self) co_return;
    if (!failure) {
        if (tooOld() && m_bindings.raiseStop) m_bindings.raiseStop();
    } else {
        record(*failure, Trigger::automatic);
    }
    m_automatic = false;
}

void Updates::watchDaily() {
    if (m_manual || m_ticker) return;
    m_ticker = m_alive;
    async::detach(tick(), QStringLiteral("обновления: часовой таймер"), this);
}

QCoro::Task<> Updates::tick() {
    const std::shared_ptr<bool> alive = m_alive;
    const Clock clock = m_bindings.clock;
    while (true) {
        auto sleeping = clock.sleep(std::chrono::hours(1));
        co_await std::move(sleeping);
        if (!*alive) co_return;
        checkIfDue();
    }
}

bool Updates::begin() {
    if (m_manual) return false;
    if (const std::optional<UpdateWord> word = remembered()) apply(*word);
    collectWhatsNew();
    if (m_stand.which == UpdateStand::Case::newer && m_bindings.prepare)
        m_bindings.prepare(*m_stand.word, UpdateTrigger::background);
    return checkIfDue();
}

QCoro::Task<> Updates::checkNow() {
    if (m_manual) {
        m_bindings.notify(betaLine);
        co_return;
    }
    QPointer<Updates> self(this);
    setChecking(true);
    auto asking = ask(Trigger::button);
    const std::optional<UpdateCheckFailure> failure = co_await std::move(asking);
    if (!self) co_return;
    setChecking(false);
    if (failure) {
        record(*failure, Trigger::button);
        co_return;
    }
    if (m_bindings.raiseStop) m_bindings.raiseStop();
    if (m_stand.which == UpdateStand::Case::newer)
        m_bindings.notify(QStringLiteral("Есть версия ") + m_stand.word->name());
    else if (m_stand.which == UpdateStand::Case::fine)
        m_bindings.notify(QStringLiteral("У вас свежая версия"));
}

QCoro::Task<> Updates::revealNotes() {
    if (m_manual) {
        m_bindings.notify(QStringLiteral("У бета-сборки списка изменений в приложении нет"));
        co_return;
    }
    const auto storedNotes = [this] {
        const std::optional<UpdateWord> word = remembered();
        return word && word->notes ? *word->notes : QList<UpdateNote>();
    };
    QList<UpdateNote> notes = storedNotes();
    if (notes.isEmpty()) {
        QPointer<Updates> self(this);
        setChecking(true);
        auto asking = ask(Trigger::notes);
        const std::optional<UpdateCheckFailure> failure = co_await std::move(asking);
        if (!self) co_return;
        setChecking(false);
        if (failure) {
            record(*failure, Trigger::notes);
            co_return;
        }
        notes = storedNotes();
    }
    std::stable_sort(notes.begin(), notes.end(), [](const UpdateNote& a, const UpdateNote& b) { return a.build > b.build; });
    if (notes.isEmpty()) {
        m_bindings.notify(QStringLiteral("Список изменений придёт с ответом сервера"));
        co_return;
    }
    setWhatsNew(notes);
    if (m_bindings.showNotes) m_bindings.showNotes();
}

void Updates::download() {
    if (m_stand.which != UpdateStand::Case::fine && m_stand.word->download) {
        // Opened in the browser: only a secure address.
        if (const std::optional<QUrl> url = parseAddress(*m_stand.word->download);
            url && url->scheme() == QLatin1String("https")) {
            m_bindings.openUrl(*url);
            return;
        }
    }
    m_bindings.notify(QStringLiteral("Адрес загрузки не пришёл - напишите нам"));
}

void Updates::startCheck() {
    async::detach(checkNow(), QStringLiteral("обновления: проверка"), this);
}

void Updates::startRevealNotes() {
    async::detach(revealNotes(), QStringLiteral("обновления: список изменений"), this);
}

QString Updates::reason(const UpdateCheckFailure& failure) const {
    if (failure.which == UpdateCheckFailure::Case::transport)
        return api::APIErrorPresentation::transportMessageForCode(failure.code);
    return serverDown;
}

void Updates::record(const UpdateCheckFailure& failure, Trigger trigger) {
    const bool transport = failure.which == UpdateCheckFailure::Case::transport;
    if (trigger == Trigger::automatic && transport) {
        m_bindings.journal(Trace::Kind::state,
                           QStringLiteral("обновления: проверить не удалось (") + failure.trace() + QStringLiteral("), работаем дальше"));
        return;
    }
    setFailure(failure);
    if (!transport) {
        diagnostics::DiagnosticsMetadata metadata{{QStringLiteral("error_kind"), failure.kind()},
                                                  {QStringLiteral("trigger"), triggerName(trigger)}};
        if (failure.which == UpdateCheckFailure::Case::status)
            metadata.insert(QStringLiteral("status_code"), QString::number(failure.code));
        m_bindings.diagnostics.warning(QStringLiteral("updates.check_failed"), QStringLiteral("Update check failed on our side."),
                                       metadata);
    }
    switch (trigger) {
    case Trigger::automatic:
        m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: автопроверка не удалась - ") + failure.trace());
        m_bindings.announce(QStringLiteral("Не получилось проверить обновления"),
                            QStringLiteral("Сервер обновлений сейчас недоступен. SORVEL работает как обычно, проверим снова завтра."));
        break;
    case Trigger::button:
        m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: проверить не удалось - ") + failure.trace());
        m_bindings.notify(QStringLiteral("Проверить обновления не получилось. ") + reason(failure));
        break;
    case Trigger::notes:
        m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: список изменений не получен - ") + failure.trace());
        m_bindings.notify(QStringLiteral("Список изменений не загрузился. ") + reason(failure));
        break;
    }
}

QString Updates::said(const QDateTime& date) const {
    const QDateTime now = m_bindings.clock.now();
    if (date.toLocalTime().date() == now.toLocalTime().date()) return QStringLiteral("сегодня");
    return DateName::format(date.toLocalTime(), QStringLiteral("d MMMM"));
}

QString Updates::standLine() const {
    if (m_manual) return betaLine;
    if (m_stand.which == UpdateStand::Case::newer)
        return QStringLiteral("Есть свежее: ") + m_stand.word->name() + QStringLiteral(" · сборка ") + QString::number(m_stand.word->latest);
    if (m_stand.which == UpdateStand::Case::tooOld)
        return QStringLiteral("Эта версия больше не поддерживается, нужна ") + m_stand.word->name() +
               QStringLiteral(" · сборка ") + QString::number(m_stand.word->latest);
    if (m_failure) return QStringLiteral("Проверить не получилось. ") + reason(*m_failure);
    const std::optional<QDateTime> checked = checkedAt();
    if (!checked) return QStringLiteral("Приложение спросит сервер само, раз в сутки");
    return QStringLiteral("Версия свежая · проверено ") + said(*checked);
}

QVariantList Updates::whatsNewRows() const {
    QVariantList rows;
    for (const UpdateNote& note : m_whatsNew) {
        QString heading;
        if (note.name) heading = note.date ? *note.name + QStringLiteral(" · ") + *note.date : *note.name;
        rows.append(QVariantMap{{QStringLiteral("build"), note.build},
                                {QStringLiteral("heading"), heading},
                                {QStringLiteral("lines"), QStringList(note.lines)}});
    }
    return rows;
}

QString Updates::whatsNewTitle() const {
    const bool named = !m_whatsNew.isEmpty() && m_whatsNew.first().name;
    return QStringLiteral("Версия ") + (named ? *m_whatsNew.first().name : m_bindings.versionText);
}

} // namespace sorvel::proto
