#pragma once

#include "SorvelMeetings/MeetingDetail.h"
#include "SorvelProto/Library/Turn.h"
#include "SorvelProto/Library/Digest.h"
#include "SorvelProto/Summary/SummaryCard.h"
#include "SorvelProto/Summary/SummaryResult.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QVariant>
#include <map>
#include <optional>

namespace sorvel::proto {

class Library;
class SummaryService;

// Turns a record's transcript into the server's summary and keeps it with the record: the
// detail in memory, the digest in the library, a dated title, the actions for the meeting tasks
// and the assistant, a notice. One build at a time in the whole application. Main thread.
class SummaryEngine : public QObject {
    Q_OBJECT
    // The record whose build runs, or null.
    Q_PROPERTY(QVariant building READ buildingForViews NOTIFY buildingChanged)
    Q_PROPERTY(QString step READ step NOTIFY stepChanged)
    // The record the last refused or failed build was for, or null; its text is failureFor(item).
    Q_PROPERTY(QVariant failureItem READ failureItemForViews NOTIFY failureChanged)
public:
    // The text of the last refused or failed build, with the record it belongs to.
    struct Failure {
        int item = 0;
        QString text;

        friend bool operator==(const Failure&, const Failure&) = default;
    };

    static inline const QString emptyTranscript = QStringLiteral("Расшифровка пустая - собирать нечего");
    static inline const QString signInNeeded = QStringLiteral("Саммари собирает сервер - нужен вход");
    static inline const QString serviceFailed = QStringLiteral("Сервис не собрал саммари");
    static inline const QString modelAtWork = QStringLiteral("Модель разбирает встречу");
    // Characters of the plain text the summariser takes, counted as the user sees them.
    static constexpr qsizetype plainTextCap = 200000;

    // A record's build keeps what it made with the record; a note's keeps nothing: no detail under
    // the id, no digest, tasks, title, notice or sound. Its outcome waits in noteOutcome().
    enum class Mode { record, note };
    // What a note's build came to: the detail, or the failure's text.
    struct NoteOutcome {
        std::optional<meetings::MeetingDetail> detail;
        QString failure;
    };

    SummaryEngine(Library& library, SummaryService& service, QObject* parent = nullptr);
    static SummaryEngine& shared();

    // Starts the record's build unless one runs; the outcome shows in building, step, failure,
    // detail(), the library and the notices. The serial of the build it started, nothing when it
    // started none.
    std::optional<quint64> build(int item, const QString& title, const QList<Turn>& turns, double duration,
                                 Mode mode = Mode::record);
    // The outcome of the note build with that serial once it has finished; handed out once.
    std::optional<NoteOutcome> takeNoteOutcome(quint64 build);
    // The detail built since launch, else one from the library's stored digest.
    [[nodiscard]] std::optional<meetings::MeetingDetail> detail(int item) const;
    // The summary as one text to copy or read aloud; none for a summary known only from the library.
    [[nodiscard]] std::optional<QString> spokenText(int item) const;
    // Forgets the signed-in account's details and returns to idle; a build on the wire still
    // completes, but leaves building, step and failure to whatever runs by then.
    void forgetAccount();

    [[nodiscard]] const std::optional<int>& building() const { return m_building; }
    [[nodiscard]] const QString& step() const { return m_step; }
    [[nodiscard]] const std::optional<Failure>& failure() const { return m_failure; }
    // The failure's text when it belongs to the record; empty otherwise.
    Q_INVOKABLE QString failureFor(int item) const;

    // ---- Fixed rules ----
    // "[time] speaker: text" per turn, whole lines up to the cap, trimmed.
    static QString plain(const QList<Turn>& turns);
    [[nodiscard]] SummaryCard card(int item, const QList<Turn>& turns, double duration) const;
    static meetings::MeetingDetail detailFrom(const SummaryResult& result, int item, const QString& title,
                                              const QList<Turn>& turns);
    static meetings::MeetingDetail detailFrom(const SorvelLink::Digest& digest, int item);
    static SorvelLink::Digest digest(const meetings::MeetingDetail& detail);
    static QStringList taskLines(const meetings::MeetingDetail& detail);
    // "1 решение · 2 задачи".
    static QString counts(qint64 decisions, qint64 tasks);
    // The record's title after the server proposed one: the proposal dated, renamed with undo.
    QString retitle(int item, const QString& was, const QString& proposed);
    static QList<Voice> voices(const QList<Turn>& turns);
    static std::vector<meetings::MeetingSpeakerImportDTO> speakers(const QList<Turn>& turns);

Q_SIGNALS:
    void buildingChanged();
    void stepChanged();
    void failureChanged();

private:
    [[nodiscard]] QVariant buildingForViews() const;
    [[nodiscard]] QVariant failureItemForViews() const;
    void setBuilding(std::optional<int> item);
    void setStep(const QString& step);
    void setFailure(std::optional<Failure> failure);

    std::optional<quint64> serverBuild(int item, const QString& title, const QList<Turn>& turns, double duration,
                                       Mode mode);
    QCoro::Task<> awaitSummary(int item, QString title, QList<Turn> turns, QString text, SummaryCard card,
                               quint64 generation, Mode mode);
    void complete(int item, const QString& title, const QList<Turn>& turns, const SummaryResult& result,
                  quint64 generation);

    Library& m_library;
    SummaryService& m_service;
    std::map<int, meetings::MeetingDetail> m_byItem;
    std::map<quint64, NoteOutcome> m_noteOutcomes;
    std::optional<int> m_building;
    QString m_step;
    std::optional<Failure> m_failure;
    // Raised by every build and by forgetAccount(): only the newest build owns building, step and failure.
    quint64 m_generation = 0;
};

} // namespace sorvel::proto
