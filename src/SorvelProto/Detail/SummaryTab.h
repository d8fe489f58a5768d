#pragma once

#include "SummaryTabRules.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// The summary tab's state for the record it is given: which view it shows and what that view
// reads, worked out again whenever the engine, the simulated build, the library, the account, the
// corrections or the usage windows change; and the tab's actions. One per tab view; main thread.
class SummaryTab : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int itemID READ itemID WRITE setItemID NOTIFY itemChanged)
    // The record's title: the meeting its tasks come from.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "limit", "account", "building", "failed", "notBuilt", "server" or "sample".
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QString step READ step NOTIFY changed)
    Q_PROPERTY(int progress READ progress NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(bool cancellable READ cancellable NOTIFY changed)
    Q_PROPERTY(bool limitBlocked READ limitBlocked NOTIFY changed)
    // "Главное" is shown, with SummaryMain over this text.
    Q_PROPERTY(bool showsMain READ showsMain NOTIFY changed)
    Q_PROPERTY(QString original READ original NOTIFY changed)
    Q_PROPERTY(QStringList keyPoints READ keyPoints NOTIFY changed)
    Q_PROPERTY(QStringList decisions READ decisions NOTIFY changed)
    // The task rows: {text, assignee (null for none), dueText} each; the hand-added ones last.
    Q_PROPERTY(QVariantList tasks READ tasks NOTIFY changed)
    // Corrections saved for the record (the sample's footer).
    Q_PROPERTY(int editCount READ editCount NOTIFY changed)
    // "Прочитать" is offered once the read-aloud service exists.
    Q_PROPERTY(bool readsAloud READ readsAloud CONSTANT)

public:
    explicit SummaryTab(QObject* parent = nullptr);

    [[nodiscard]] int itemID() const { return m_itemID; }
    void setItemID(int id);
    [[nodiscard]] QString title() const;
    [[nodiscard]] SummaryTabRules::Situation situation() const;
    [[nodiscard]] QString view() const { return SummaryTabRules::viewName(m_shown.view); }
    [[nodiscard]] QString step() const { return m_shown.step; }
    [[nodiscard]] int progress() const { return m_shown.progress; }
    [[nodiscard]] QString failure() const { return m_shown.failure; }
    [[nodiscard]] bool cancellable() const { return m_shown.cancellable; }
    [[nodiscard]] bool limitBlocked() const { return m_limitBlocked; }
    [[nodiscard]] bool showsMain() const;
    [[nodiscard]] QString original() const;
    [[nodiscard]] QStringList keyPoints() const;
    [[nodiscard]] QStringList decisions() const;
    [[nodiscard]] QVariantList tasks() const;
    [[nodiscard]] int editCount() const;
    [[nodiscard]] static bool readsAloud();

    // "Собрать заново", "СОБРАТЬ AI-САММАРИ", "ПОВТОРИТЬ".
    Q_INVOKABLE void startBuild();
    // "Отменить" of the simulated build.
    Q_INVOKABLE void cancelBuild();
    // "Править".
    Q_INVOKABLE void edit();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void read();
    // The text copy and read aloud use; nothing until a summary exists.
    [[nodiscard]] std::optional<QString> spokenText() const { return spokenTextOf(m_itemID); }
    // The same for any record: the record menu reads what this tab would.
    [[nodiscard]] static std::optional<QString> spokenTextOf(int item);

Q_SIGNALS:
    void itemChanged();
    void changed();

private:
    void refresh();
    void setLimitBlocked(bool blocked);
    [[nodiscard]] bool hasTranscript() const { return hasTranscript(m_itemID); }
    [[nodiscard]] static bool hasTranscript(int item);

    int m_itemID = 0;
    bool m_limitBlocked = false;
    SummaryTabRules::Shown m_shown;
};

} // namespace sorvel::proto
