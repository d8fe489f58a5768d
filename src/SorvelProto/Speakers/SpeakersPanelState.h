#pragma once

#include "Library/LibraryHooks.h"
#include "People/VoicesScreen.h"
#include "SpeakerRows.h"
#include "SpeakerSummary.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace sorvel::proto {

class SpeakerNaming;

// The speakers tab of one record: its rows and every piece of its view state (the name being
// typed, the suggestions, the similar people, the open turns, picture menu, person sheet and
// contacts picker), the guess pass and the actions of the rows. QML binds; main thread only.
class SpeakersPanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int itemID READ itemID WRITE setItemID NOTIFY itemChanged)
    Q_PROPERTY(SpeakerRows* rows READ rows CONSTANT)
    // The voice id or the voice name each holds; undefined for none.
    Q_PROPERTY(QVariant editing READ editingValue NOTIFY viewChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY viewChanged)
    Q_PROPERTY(QVariant expanded READ expandedValue NOTIFY viewChanged)
    Q_PROPERTY(QVariant faceFor READ faceForValue NOTIFY viewChanged)
    Q_PROPERTY(QVariant rolesFor READ rolesForValue NOTIFY viewChanged)
    Q_PROPERTY(QVariant fromContacts READ fromContactsValue NOTIFY viewChanged)
    Q_PROPERTY(QString contactsPerson READ contactsPerson NOTIFY viewChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY evaluated)
    Q_PROPERTY(bool mergeHint READ mergeHint NOTIFY evaluated)
    Q_PROPERTY(QString forgetLine READ forgetLine NOTIFY evaluated)
    Q_PROPERTY(bool modelLineShown READ modelLineShown NOTIFY evaluated)
    Q_PROPERTY(bool projectShown READ projectShown NOTIFY evaluated)
    Q_PROPERTY(QString projectLabel READ projectLabel NOTIFY evaluated)
    Q_PROPERTY(bool projectGuessed READ projectGuessed NOTIFY evaluated)
    // {title, checked} per entry, "Не указан" last.
    Q_PROPERTY(QVariantList projectItems READ projectItems NOTIFY evaluated)
    // {id, time, text} per line of the open voice.
    Q_PROPERTY(QVariantList expandedTurns READ expandedTurns NOTIFY evaluated)
    // The player holds this record's audio, so listening acts.
    Q_PROPERTY(bool canListen READ canListen NOTIFY playerChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playerChanged)

public:
    struct Guess {
        Person person;
        double score = 0;
    };
    // A known name of the naming menu.
    struct Pick {
        QString name;
        QString line;
        std::optional<Person> person;
        friend bool operator==(const Pick&, const Pick&) = default;
    };
    // How a guess pass asks the voice prints.
    struct Asking {
        std::function<QCoro::Task<std::optional<Guess>>(int item, int voice)> guess;
        std::function<QCoro::Task<std::vector<Guess>>(int item, int voice)> candidates;
    };

    explicit SpeakersPanelState(QObject* parent = nullptr);
    SpeakersPanelState(SpeakerNaming& naming, Asking asking, QObject* parent = nullptr);
    ~SpeakersPanelState() override;

    // The known names from the voice library's cards: trimmed, automatic ones and repeats (the
    // same name without a person, the same person) left out, in card order, with their roles.
    static QList<Pick> pickable();
    static QList<Pick> pickable(const QList<VoicesScreen::Card>& cards,
                                const std::function<QList<PersonRole>(const Person&)>& roles);
    // The similar people the naming menu offers: above 0 % and the first four of those.
    static QList<Guess> offered(const QList<Guess>& similar);
    // "Помню 3 голоса - только на этом компьютере"; empty for none.
    static QString forgetText(qsizetype prints);
    // The guess pass's identity: "<transcript revision>:<model ready>".
    [[nodiscard]] QString askKey() const;

    [[nodiscard]] int itemID() const { return m_itemID; }
    void setItemID(int item);
    [[nodiscard]] SpeakerRows* rows() { return &m_rows; }
    [[nodiscard]] const QList<SpeakerSummary>& summaries() const { return m_summaries; }
    [[nodiscard]] std::optional<int> editing() const { return m_editing; }
    [[nodiscard]] QVariant editingValue() const { return m_editing ? QVariant(*m_editing) : QVariant(); }
    [[nodiscard]] const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);
    [[nodiscard]] std::optional<int> expanded() const { return m_expanded; }
    [[nodiscard]] QVariant expandedValue() const { return m_expanded ? QVariant(*m_expanded) : QVariant(); }
    [[nodiscard]] const std::optional<QString>& faceFor() const { return m_faceFor; }
    [[nodiscard]] QVariant faceForValue() const { return m_faceFor ? QVariant(*m_faceFor) : QVariant(); }
    [[nodiscard]] const std::optional<QString>& rolesFor() const { return m_rolesFor; }
    [[nodiscard]] QVariant rolesForValue() const { return m_rolesFor ? QVariant(*m_rolesFor) : QVariant(); }
    [[nodiscard]] const std::optional<QString>& fromContacts() const { return m_fromContacts; }
    [[nodiscard]] QVariant fromContactsValue() const { return m_fromContacts ? QVariant(*m_fromContacts) : QVariant(); }
    [[nodiscard]] QString contactsPerson() const;
    [[nodiscard]] const QHash<int, Guess>& guesses() const { return m_guesses; }
    [[nodiscard]] const QHash<int, QList<Guess>>& similar() const { return m_similar; }
    [[nodiscard]] bool empty() const { return m_summaries.isEmpty(); }
    [[nodiscard]] bool mergeHint() const { return m_summaries.size() > 1; }
    [[nodiscard]] const QString& forgetLine() const { return m_forgetLine; }
    [[nodiscard]] bool modelLineShown() const { return m_modelLineShown; }
    [[nodiscard]] bool projectShown() const { return m_projectShown; }
    [[nodiscard]] const QString& projectLabel() const { return m_projectLabel; }
    [[nodiscard]] bool projectGuessed() const { return m_projectGuessed; }
    [[nodiscard]] QVariantList projectItems() const;
    [[nodiscard]] const QVariantList& expandedTurns() const { return m_expandedTurns; }
    [[nodiscard]] bool canListen() const;
    [[nodiscard]] bool playing() const;
    [[nodiscard]] const QList<Pick>& picks() const { return m_picks; }
    // Runs while a guess pass goes on.
    [[nodiscard]] bool asking() const { return m_asking > 0; }

    // Starts learning from named voices and the guess pass; the view calls it when shown.
    Q_INVOKABLE void appeared();

    // ---- Rows ----
    Q_INVOKABLE void toggleExpanded(int voice);
    Q_INVOKABLE void toggleFace(const QString& name);
    Q_INVOKABLE void closeFace();
    Q_INVOKABLE void toggleRoles(const QString& name);
    Q_INVOKABLE void closeRoles();
    Q_INVOKABLE void closeContacts();
    // "contacts", "file" (opens the picture panel) or "clear" from the picture menu.
    Q_INVOKABLE void faceChosen(int voice, const QString& choice);
    // The file picked after "file": stored for the voice's person, or under its name.
    void putPicture(int voice, const QUrl& file);
    Q_INVOKABLE bool hasPicture(int voice);
    // {kind: "section" | "item" | "inactive" | "divider", title, index} of the naming menu.
    Q_INVOKABLE QVariantList namingMenu(int voice);
    Q_INVOKABLE void chooseNaming(int index);
    // "Ввести своё…"
    Q_INVOKABLE void startTyping(int voice);
    Q_INVOKABLE void commit(int voice);
    Q_INVOKABLE void acceptGuess(int voice);
    Q_INVOKABLE void declineGuess(int voice);
    Q_INVOKABLE void listen(int voice);
    Q_INVOKABLE void remember(int voice);
    // {voice, name} of the record's other voices.
    Q_INVOKABLE QVariantList otherVoices(int voice) const;
    Q_INVOKABLE void merge(int voice, int into);
    Q_INVOKABLE void moveTurn(const QString& turn, int to);
    Q_INVOKABLE void moveTurnToNew(const QString& turn);
    Q_INVOKABLE void playTurn(const QString& time);
    Q_INVOKABLE void forgetAll();
    Q_INVOKABLE void chooseProject(int index);

    // Names a voice: the picture follows, the task binds and learns, the suggestion goes.
    void assign(const SpeakerSummary& summary, const QString& name);
    // Evaluates the rows and the tab's lines again.
    void evaluate();

Q_SIGNALS:
    void itemChanged();
    void viewChanged();
    void evaluated();
    void playerChanged();
    void askingFinished();

private:
    static QCoro::Task<> askVoices(QPointer<SpeakersPanelState> self, std::stop_token stop, int item,
                                   QList<SpeakerSummary> summaries, Asking asking);
    void askAgainIfNeeded();
    [[nodiscard]] std::optional<SpeakerSummary> summary(int voice) const;
    [[nodiscard]] std::optional<Person> personOf(int voice) const;
    void setEditing(std::optional<int> editing);
    // A pop-over closed by a press outside it, and when.
    struct Dismissed {
        QString name;
        QElapsedTimer at;
    };
    static bool justClosed(const Dismissed& dismissed, const QString& name);

    SpeakerNaming& m_naming;
    Asking m_ask;
    SpeakerRows m_rows;
    int m_itemID = 0;
    bool m_shown = false;
    QList<SpeakerSummary> m_summaries;
    QList<Pick> m_picks;
    std::optional<int> m_editing;
    QString m_draft;
    std::optional<int> m_expanded;
    std::optional<QString> m_faceFor;
    std::optional<QString> m_rolesFor;
    std::optional<QString> m_fromContacts;
    Dismissed m_faceClosed;
    Dismissed m_rolesClosed;
    QHash<int, Guess> m_guesses;
    QHash<int, QList<Guess>> m_similar;
    QString m_forgetLine;
    bool m_modelLineShown = false;
    bool m_projectShown = false;
    QString m_projectLabel;
    bool m_projectGuessed = false;
    QStringList m_projects;
    std::optional<QString> m_project;
    QVariantList m_expandedTurns;
    std::vector<std::function<void()>> m_menu;
    QString m_askKey;
    std::stop_source m_askStop;
    int m_asking = 0;
};

} // namespace sorvel::proto
