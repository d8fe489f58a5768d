#pragma once

#include "SorvelProto/Library/Item.h"

#include <QDBusConnection>
#include <QJSValue>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace sorvel::proto {

// The record screen's state as its views bind it, for the record the screen is given: what the
// header, the tab row, the playback area, the record menu and the origin and memory controls show,
// and the actions behind them. It keeps no library data: every value is read afresh from the
// shared services when they change. One per screen; main thread only.
class DetailState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int itemID READ itemID WRITE setItemID NOTIFY itemChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY itemChanged)
    // "recording", "note", "document", "link".
    Q_PROPERTY(QString kind READ kind NOTIFY itemChanged)
    Q_PROPERTY(QString title READ title NOTIFY itemChanged)
    Q_PROPERTY(QString shownTitle READ shownTitle NOTIFY itemChanged)
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY itemChanged)
    Q_PROPERTY(QString duration READ duration NOTIFY itemChanged)
    Q_PROPERTY(QString transcriptTabTitle READ transcriptTabTitle NOTIFY itemChanged)
    // The speaking shares: {color, weight} each, in order.
    Q_PROPERTY(QVariantList shares READ shares NOTIFY itemChanged)
    Q_PROPERTY(QString origin READ origin NOTIFY itemChanged)
    Q_PROPERTY(QString originLabel READ originLabel NOTIFY itemChanged)
    Q_PROPERTY(QString originIcon READ originIcon NOTIFY itemChanged)
    Q_PROPERTY(bool inMemory READ inMemory NOTIFY itemChanged)
    Q_PROPERTY(bool favourite READ favourite NOTIFY favouriteChanged)
    // The memory holds the record (MemoryBank.has of its key).
    Q_PROPERTY(bool remembered READ remembered NOTIFY memoryChanged)
    // The memory exists to put the record in: until then its chip and prompt are not shown.
    Q_PROPERTY(bool memoryAvailable READ memoryAvailable CONSTANT)
    Q_PROPERTY(QString memoryKey READ memoryKey NOTIFY itemChanged)
    // "reading", "opening", "player", "nothing", "missingFile", "fallback".
    Q_PROPERTY(QString playbackArea READ playbackArea NOTIFY playbackAreaChanged)
    Q_PROPERTY(QString rateText READ rateText NOTIFY rateChanged)
    Q_PROPERTY(bool autoTitleBusy READ autoTitleBusy NOTIFY autoTitleChanged)
    // The record menu: {title, icon, shortcut, destructive, checked, action} each.
    Q_PROPERTY(QVariantList menu READ menu NOTIFY menuChanged)

public:
    explicit DetailState(QObject* parent = nullptr);

    [[nodiscard]] int itemID() const { return m_itemID; }
    void setItemID(int id);
    [[nodiscard]] bool exists() const { return m_item.has_value(); }
    [[nodiscard]] QString kind() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString shownTitle() const;
    [[nodiscard]] QString metaLine() const;
    [[nodiscard]] QString duration() const;
    [[nodiscard]] QString transcriptTabTitle() const;
    [[nodiscard]] QVariantList shares() const;
    [[nodiscard]] QString origin() const;
    [[nodiscard]] QString originLabel() const;
    [[nodiscard]] QString originIcon() const;
    [[nodiscard]] bool inMemory() const;
    [[nodiscard]] bool favourite() const;
    [[nodiscard]] bool remembered() const;
    [[nodiscard]] bool memoryAvailable() const;
    [[nodiscard]] QString memoryKey() const;
    [[nodiscard]] QString playbackArea() const;
    [[nodiscard]] QString rateText() const;
    [[nodiscard]] bool autoTitleBusy() const;
    [[nodiscard]] QVariantList menu() const;

    // The bus the file manager is asked on; the session bus unless a test gives another.
    void setBus(QDBusConnection bus) { m_bus = std::move(bus); }

    // The record menu's entry by its action name.
    Q_INVOKABLE void choose(const QString& action);
    Q_INVOKABLE void copyTranscript();
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void openOrigin();
    Q_INVOKABLE void readSummary();
    // The title field's commit: renames through the library, ends the rename, plays the mark.
    Q_INVOKABLE void commitRename(const QString& draft);
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void toggleFavourite();
    Q_INVOKABLE void autoTitle();
    // The memory prompt's and chip's press.
    Q_INVOKABLE void remember();
    Q_INVOKABLE void toggleMemory();
    [[nodiscard]] Q_INVOKABLE QString memoryText() const;
    // The player bar's toggle: only while the player is opening or ready.
    Q_INVOKABLE void togglePlayer();
    // The reading bar's and the fallback bar's own toggles.
    Q_INVOKABLE void toggleFallback();
    // Tells the memory's answer changed (the memory service calls it, through the hooks' owner).
    Q_INVOKABLE void refreshMemory() { Q_EMIT memoryChanged(); }

Q_SIGNALS:
    void itemChanged();
    void favouriteChanged();
    void memoryChanged();
    void playbackAreaChanged();
    void rateChanged();
    void autoTitleChanged();
    void menuChanged();

private:
    void reload();

    int m_itemID = 0;
    std::optional<Item> m_item;
    QDBusConnection m_bus = QDBusConnection::sessionBus();
};

} // namespace sorvel::proto
