/*
 * Answers the interface from the checker and the download, reading both afresh for each property
 * and keeping no copy of their state. A change in either is passed on as one signal, after which
 * the bindings read again. Presses go the other way, into the download, which does the work and
 * reports back through the same signal.
 */
#include "Updates/UpdateRow.h"

#include "Updates/Updates.h"

#include <QJSEngine>

namespace sorvel::proto {

UpdateRow& UpdateRow::shared() {
    // Made on first use and never deleted, so the references it holds are not touched by a
    // destructor while the process shuts down.
    static UpdateRow* instance = new UpdateRow(Updates::shared(), UpdateDownload::shared());
    return *instance;
}

UpdateRow* UpdateRow::create(QQmlEngine*, QJSEngine*) {
    // The engine owns an object its factory returns and would delete it at its own end, leaving
    // shared() with a dangling reference; C++ ownership prevents that.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

UpdateRow::UpdateRow(Updates& updates, UpdateDownload& download, QObject* parent)
    : QObject(parent)
    , m_updates(updates)
    , m_download(download) {
    connect(&updates, &Updates::changed, this, &UpdateRow::changed);
    connect(&download, &UpdateDownload::changed, this, &UpdateRow::changed);
}

// Steps already under way give a quiet, disabled button, so verifying becomes "Проверяю…" that
// cannot be pressed; the offers that wait for the user are enabled.
std::optional<UpdateRow::Button> UpdateRow::button(std::optional<UpdateDownload::Offer> offer) {
    if (!offer) return std::nullopt;
    switch (*offer) {
    case UpdateDownload::Offer::download: return Button{QStringLiteral("Скачать"), QStringLiteral("strong"), true};
    case UpdateDownload::Offer::downloading: return Button{QStringLiteral("Скачиваю…"), QStringLiteral("quiet"), false};
    case UpdateDownload::Offer::verifying: return Button{QStringLiteral("Проверяю…"), QStringLiteral("quiet"), false};
    case UpdateDownload::Offer::retry: return Button{QStringLiteral("Повторить"), QStringLiteral("quiet"), true};
    case UpdateDownload::Offer::install: return Button{QStringLiteral("Установить"), QStringLiteral("strong"), true};
    case UpdateDownload::Offer::installing: return Button{QStringLiteral("Устанавливаю…"), QStringLiteral("quiet"), false};
    }
    return std::nullopt;
}

// Both the text and the button come from here, so they describe the same state of the download.
UpdateDownload::Line UpdateRow::line() const {
    return m_download.line(m_updates.stand(), m_updates.standLine());
}

QString UpdateRow::detail() const {
    return line().text;
}

bool UpdateRow::manual() const {
    return m_updates.manual();
}

bool UpdateRow::checking() const {
    return m_updates.checking();
}

// Empty without a pending install, which is exactly when offered() is false; iconHint() and
// cardLabel() build this into a sentence.
QString UpdateRow::readyVersion() const {
    const auto ready = m_download.pendingInstall();
    return ready ? ready->version : QString();
}

QString UpdateRow::iconHint() const {
    if (replacing()) return QStringLiteral("Обновление устанавливается");
    return QStringLiteral("Обновление SORVEL ") + readyVersion() + QStringLiteral(" готово: установить");
}

QString UpdateRow::cardStatus() const {
    return replacing() ? QStringLiteral("Перезапущусь сам") : QStringLiteral("Сейчас ") + m_updates.versionText();
}

QString UpdateRow::cardButton() const {
    return replacing() ? QStringLiteral("Установка") : QStringLiteral("Установить");
}

QString UpdateRow::cardLabel() const {
    return QStringLiteral("Скачал и проверил обновление SORVEL ") + readyVersion() + QStringLiteral(", сейчас ") +
           m_updates.versionText();
}

void UpdateRow::install() {
    m_download.startInstall();
}

void UpdateRow::pressOffer() {
    // The offer is read again at the press, since the state may have moved on after the button was
    // drawn. The offers with a disabled button match no branch below and do nothing.
    const std::optional<UpdateDownload::Offer> offer = line().offer;
    if (!offer) return;
    if (*offer == UpdateDownload::Offer::download) {
        // The word is dereferenced only once the stand is known to be newer.
        if (m_updates.stand().which == UpdateStand::Case::newer) m_download.prepare(*m_updates.stand().word, UpdateTrigger::button);
    } else if (*offer == UpdateDownload::Offer::retry) {
        m_download.retry();
    } else if (*offer == UpdateDownload::Offer::install) {
        m_download.startInstall();
    }
}

} // namespace sorvel::proto
