#pragma once

#include "Notices/Notice.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The application's durable list of notices: the newest 40, an immediate repeat folded into the
// newest one, the unread ones counted for the bell, the whole list written to the notice file
// after every change and read back at the next start. Main thread only.
class NoticeCenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Whether the notices panel is shown; never stored.
    Q_PROPERTY(bool open READ open WRITE setOpen NOTIFY openChanged)
    // The notices as the panel draws them, newest first: id, kind, symbol, label, title, detail,
    // when, unread, count, item (0 for none), accented (drawn in the accent colour).
    Q_PROPERTY(QVariantList items READ itemRows NOTIFY itemsChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY itemsChanged)

public:
    static constexpr int capacity = 40;
    static constexpr qint64 firstID = 1001;

    static NoticeCenter& shared();
    static NoticeCenter* create(QQmlEngine*, QJSEngine*);
    // Reads the notice file at path; with demonstration data on and nothing read, starts with the
    // five demonstration notices (written only at the first change).
    explicit NoticeCenter(const QString& path, bool demoData = false, QObject* parent = nullptr);
    // Forgets the notices and reads the notice file of now again, as a new start would. For
    // tests, whose shared notices outlive each of them while each has a home of its own.
    void reopen();

    // The five demonstration notices, dated against now.
    static QList<Notice> demo(const QDateTime& now = QDateTime::currentDateTimeUtc());

    void post(NoticeKind kind, const QString& title, const QString& detail,
              std::optional<qint64> item = std::nullopt);
    // Whether a notice of that kind, title and detail is among the items.
    [[nodiscard]] bool holds(NoticeKind kind, const QString& title, const QString& detail) const;

    [[nodiscard]] bool open() const { return m_open; }
    void setOpen(bool open);
    [[nodiscard]] const QList<Notice>& items() const { return m_items; }
    [[nodiscard]] QVariantList itemRows() const;
    [[nodiscard]] int unreadCount() const;
    [[nodiscard]] qint64 nextID() const { return m_nextID; }

    Q_INVOKABLE void markRead(qint64 id);
    // Also plays the short click.
    Q_INVOKABLE void markAllRead();
    // The panel's "УБРАТЬ": empties the list, writes the file and plays the delete sound.
    Q_INVOKABLE void clear();
    // A click on a row: marks it read; a notice about a record also closes the panel and opens
    // the record in the library.
    Q_INVOKABLE void openNotice(qint64 id);

    // AppState.openItem(id, .all); the shell fills it.
    std::function<void(qint64 item)> openItem;

Q_SIGNALS:
    void openChanged();
    void itemsChanged();

private:
    void read(bool demoData);
    void write() const;
    void changed();

    QString m_path;
    // A damaged file that could not be moved aside is never written over.
    bool m_readOnly = false;
    bool m_open = false;
    QList<Notice> m_items;
    qint64 m_nextID = firstID;
};

} // namespace sorvel::proto
