#pragma once

#include "Services/ProtoAppVersion.h"
#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelStorage/Clock.h"
#include "Updates/UpdateRecords.h"
#include "Updates/UpdateWord.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSettings>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// What the feed's address answered: the body and the HTTP status (none: not an HTTP response).
struct UpdateFeedAnswer {
    QByteArray body;
    std::optional<int> status;
};

// The update checker: finds and reads the update feed, knows where the running build stands,
// keeps the last good answer and the schedule in the settings, collects the notes of skipped
// builds and reports failed checks. Main thread only.
class Updates : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool manual READ manual CONSTANT)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool tooOld READ tooOld NOTIFY changed)
    Q_PROPERTY(QString standLine READ standLine NOTIFY changed)
    // The notes for the What's new window: build, heading ("" for none) and lines.
    Q_PROPERTY(QVariantList whatsNewRows READ whatsNewRows NOTIFY changed)
    // "Версия " and the first note's name, or the running version text.
    Q_PROPERTY(QString whatsNewTitle READ whatsNewTitle NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)

public:
    using Word = UpdateWord;
    using Note = UpdateNote;
    using Stand = UpdateStand;
    using CheckFailure = UpdateCheckFailure;
    enum class Trigger { automatic, button, notes };

    struct Bindings {
        std::function<std::optional<QUrl>()> address;
        // Throws the URL loading error of a failed transfer (NSURLErrorDomain).
        std::function<QCoro::Task<UpdateFeedAnswer>(QUrl)> fetch;
        std::function<std::unique_ptr<QSettings>()> defaults;
        std::function<void(const QString&)> notify;
        std::function<void(const QString& title, const QString& detail)> announce;
        std::function<void(Trace::Kind, const QString&)> journal;
        diagnostics::DiagnosticsClient diagnostics;
        std::function<void(const UpdateWord&, UpdateTrigger)> prepare;
        Clock clock;
        std::function<void()> raiseStop;
        std::function<void()> showNotes;
        // Opens an address in the default browser.
        std::function<bool(const QUrl&)> openUrl;
        ProtoAppVersion::Channel channel = ProtoAppVersion::Channel::dev;
        // Read afresh each time.
        std::function<qint64()> currentBuild;
        QString versionText;
    };

    static Updates& shared();
    static Updates* create(QQmlEngine*, QJSEngine*);
    explicit Updates(Bindings bindings, QObject* parent = nullptr);
    ~Updates() override;

    static Bindings live();
    // SORVEL_UPDATE_URL, then "sorvel.proto.update.url", then the built-in https address.
    static std::optional<QUrl> address();
    // An address from outside: parsed strictly, with a scheme and a host.
    static std::optional<QUrl> parseAddress(const QString& text);

    [[nodiscard]] bool manual() const { return m_manual; }
    [[nodiscard]] const UpdateStand& stand() const { return m_stand; }
    [[nodiscard]] const QList<UpdateNote>& whatsNew() const { return m_whatsNew; }
    void setWhatsNew(QList<UpdateNote> notes);
    [[nodiscard]] const std::optional<UpdateCheckFailure>& failure() const { return m_failure; }
    [[nodiscard]] bool checking() const { return m_checking; }
    [[nodiscard]] bool tooOld() const { return m_stand.which == UpdateStand::Case::tooOld; }
    [[nodiscard]] bool automaticRunning() const { return m_automatic; }
    [[nodiscard]] bool ticking() const { return m_ticker != nullptr; }
    [[nodiscard]] QString standLine() const;
    [[nodiscard]] std::optional<QDateTime> checkedAt() const;
    [[nodiscard]] QVariantList whatsNewRows() const;
    [[nodiscard]] QString whatsNewTitle() const;
    [[nodiscard]] QString versionText() const { return m_bindings.versionText; }

    // The launch step: applies the stored answer, collects the notes, hands a newer build on.
    // True when it started the automatic check.
    bool begin();
    // The hourly ticker, started once.
    void watchDaily();
    bool checkIfDue();
    QCoro::Task<> checkNow();
    QCoro::Task<> revealNotes();
    Q_INVOKABLE void download();
    // QML: runs the task of the same name.
    Q_INVOKABLE void startCheck();
    Q_INVOKABLE void startRevealNotes();

    // "сегодня", or "d MMMM" in Russian.
    [[nodiscard]] QString said(const QDateTime& date) const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<std::optional<UpdateCheckFailure>> fetchWord(Trigger trigger);
    QCoro::Task<std::optional<UpdateCheckFailure>> ask(Trigger trigger);
    QCoro::Task<> automaticCheck();
    QCoro::Task<> tick();
    std::optional<UpdateWord> remembered() const;
    void apply(const UpdateWord& word);
    void collectWhatsNew();
    bool isDue() const;
    void record(const UpdateCheckFailure& failure, Trigger trigger);
    void setFailure(std::optional<UpdateCheckFailure> failure);
    void setChecking(bool checking);
    QString reason(const UpdateCheckFailure& failure) const;

    Bindings m_bindings;
    bool m_manual;
    UpdateStand m_stand;
    QList<UpdateNote> m_whatsNew;
    std::optional<UpdateCheckFailure> m_failure;
    bool m_checking = false;
    bool m_automatic = false;
    std::shared_ptr<bool> m_ticker;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace sorvel::proto
