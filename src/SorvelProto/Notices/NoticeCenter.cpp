#include "Notices/NoticeCenter.h"

#include "Notices/NoticeFile.h"
#include "People/StoreFile.h"
#include "Services/Preferences.h"
#include "Services/ShellHooks.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/SorvelError.h"

#include <QFile>
#include <QJSEngine>
#include <algorithm>

namespace sorvel::proto {

NoticeCenter::NoticeCenter(const QString& path, bool demoData, QObject* parent)
    : QObject(parent)
    , m_path(path) {
    read(demoData);
}

void NoticeCenter::reopen() {
    m_path = NoticeFile::path();
    m_readOnly = false;
    m_items.clear();
    m_nextID = firstID;
    read(Preferences::demoData());
    setOpen(false);
    Q_EMIT itemsChanged();
}

void NoticeCenter::read(bool demoData) {
    AtomicFile::sweep(m_path);
    const FileBounds::Read read = FileBounds::read(m_path, FileBounds::Holds::notices);
    if (read.outcome != FileBounds::Read::Outcome::missing) {
        NoticeFile::Read notices = NoticeFile::read(read.bytes);
        m_items = std::move(notices.notices);
        if (!read.isRead() || !notices.whole) {
            // Kept aside before what still read is written over it.
            m_readOnly = !StoreFile::keepDamaged(m_path, QStringLiteral("уведомления: "),
                                                 {QStringLiteral("Уведомления были повреждены"),
                                                  QStringLiteral("уведомлений: %1").arg(m_items.size()), notices.lost, {}});
            write();
        }
    }
    if (m_items.isEmpty() && demoData) m_items = demo();
    if (!m_items.isEmpty()) {
        const auto largest = std::max_element(m_items.cbegin(), m_items.cend(),
                                              [](const Notice& a, const Notice& b) { return a.id < b.id; });
        m_nextID = largest->id + 1;
    }
}

NoticeCenter& NoticeCenter::shared() {
    static NoticeCenter* center = new NoticeCenter(NoticeFile::path(), Preferences::demoData());
    return *center;
}

NoticeCenter* NoticeCenter::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QList<Notice> NoticeCenter::demo(const QDateTime& now) {
    const auto ago = [&](qint64 minutes) { return now.addSecs(-60 * minutes); };
    return {
        {1, NoticeKind::ready, QStringLiteral("Интервью с кандидатом разобрано"),
         QStringLiteral("31:04 · два голоса"), ago(2), true, 1, std::nullopt},
        {2, NoticeKind::conflict, QStringLiteral("Сроки по интеграции разошлись"),
         QStringLiteral("18 августа обещали неделю, 21 - две"), ago(14), true, 1, std::nullopt},
        {3, NoticeKind::summary, QStringLiteral("Саммари стратсессии готово"),
         QStringLiteral("6 решений, 4 задачи"), ago(60), true, 1, std::nullopt},
        {4, NoticeKind::guest, QStringLiteral("Гость спросил у публичной ссылки"),
         QStringLiteral("«Что решили по бюджету поддержки?»"), ago(180), false, 1, std::nullopt},
        {5, NoticeKind::reminder, QStringLiteral("Задача без срока висит неделю"),
         QStringLiteral("Согласовать третьего кандидата"), ago(26 * 60), false, 1, std::nullopt},
    };
}

void NoticeCenter::post(NoticeKind kind, const QString& title, const QString& detail,
                        std::optional<qint64> item) {
    if (!m_items.isEmpty()) {
        Notice& newest = m_items.front();
        if (newest.kind == kind && newest.title == title && newest.detail == detail) {
            ++newest.count;
            newest.unread = true;
            changed();
            return;
        }
    }
    m_items.prepend({m_nextID++, kind, title, detail, QDateTime::currentDateTimeUtc(), true, 1, item});
    if (m_items.size() > capacity) m_items.resize(capacity);
    changed();
}

bool NoticeCenter::holds(NoticeKind kind, const QString& title, const QString& detail) const {
    return std::any_of(m_items.cbegin(), m_items.cend(), [&](const Notice& notice) {
        return notice.kind == kind && notice.title == title && notice.detail == detail;
    });
}

void NoticeCenter::setOpen(bool open) {
    if (m_open == open) return;
    m_open = open;
    Q_EMIT openChanged();
}

QVariantList NoticeCenter::itemRows() const {
    const QDateTime now = QDateTime::currentDateTime();
    QVariantList rows;
    rows.reserve(m_items.size());
    for (const Notice& notice : m_items)
        rows.append(QVariantMap{
            {QStringLiteral("id"), notice.id},
            {QStringLiteral("kind"), rawValue(notice.kind)},
            {QStringLiteral("symbol"), symbol(notice.kind)},
            {QStringLiteral("label"), label(notice.kind)},
            {QStringLiteral("title"), notice.title},
            {QStringLiteral("detail"), notice.detail},
            {QStringLiteral("when"), notice.when(now)},
            {QStringLiteral("unread"), notice.unread},
            {QStringLiteral("count"), notice.count},
            {QStringLiteral("item"), notice.item.value_or(0)},
            {QStringLiteral("accented"), notice.unread && isAccented(notice.kind)},
        });
    return rows;
}

int NoticeCenter::unreadCount() const {
    return int(std::count_if(m_items.cbegin(), m_items.cend(), [](const Notice& n) { return n.unread; }));
}

void NoticeCenter::markRead(qint64 id) {
    const auto it =
        std::find_if(m_items.begin(), m_items.end(), [id](const Notice& n) { return n.id == id; });
    if (it == m_items.end()) return;
    it->unread = false;
    changed();
}

void NoticeCenter::markAllRead() {
    for (Notice& notice : m_items)
        notice.unread = false;
    changed();
    callHook(ShellHooks::shared().tapSound, QStringLiteral("tap_click"));
}

void NoticeCenter::clear() {
    if (m_items.isEmpty()) return;
    m_items.clear();
    changed();
    callHook(ShellHooks::shared().playSound, QStringLiteral("event_delete"));
}

void NoticeCenter::openNotice(qint64 id) {
    const auto it =
        std::find_if(m_items.cbegin(), m_items.cend(), [id](const Notice& n) { return n.id == id; });
    if (it == m_items.cend()) return;
    const std::optional<qint64> item = it->item;
    markRead(id);
    if (!item) return;
    setOpen(false);
    if (openItem) openItem(*item);
}

void NoticeCenter::changed() {
    write();
    Q_EMIT itemsChanged();
}

// A failed write is dropped: memory keeps the list and the next change writes it all again.
void NoticeCenter::write() const {
    if (m_readOnly) return;
    try {
        AtomicFile::write(m_path, NoticeFile::encode(m_items));
    } catch (const SorvelError&) {
    }
}

} // namespace sorvel::proto
