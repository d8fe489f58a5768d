#pragma once

#include "SorvelProto/Detail/SpeakerNaming.h"
#include "SorvelProto/Library/Voice.h"
#include "SorvelStorage/Clock.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace sorvel::proto {

class CancellableWait;
class Library;
class Playback;

// The naming panel of one voice: its shown name, the voice-print guess, the offered names, the
// listen excerpt and its 6 s timer, and the commits, which it hands to SpeakerNaming so the
// follow-up outlives the panel. One per opened panel; main thread only.
class SpeakerAssignModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // {id, name, color} of the voice, as the turn row has it.
    Q_PROPERTY(QVariantMap voice READ voiceValue WRITE setVoiceValue NOTIFY voiceChanged)
    Q_PROPERTY(int itemID READ itemID WRITE setItemID NOTIFY voiceChanged)
    Q_PROPERTY(QString shownName READ shownName NOTIFY namesChanged)
    // {name, person, active, face} per offered name; person is the id, "" for a name alone.
    Q_PROPERTY(QVariantList chips READ chipRows NOTIFY namesChanged)
    Q_PROPERTY(bool hasGuess READ hasGuess NOTIFY guessChanged)
    Q_PROPERTY(QString guessLine READ guessLine NOTIFY guessChanged)
    Q_PROPERTY(bool listening READ listening NOTIFY listeningChanged)
    Q_PROPERTY(QString projectHint READ projectHint NOTIFY voiceChanged)
    Q_PROPERTY(QString dictationID READ dictationID NOTIFY voiceChanged)

public:
    struct Chip {
        QString name;
        std::optional<Person> person;

        friend bool operator==(const Chip&, const Chip&) = default;
    };

    explicit SpeakerAssignModel(QObject* parent = nullptr);
    SpeakerAssignModel(SpeakerNaming& naming, SpeakerNamingPeople& people, Library& library, Playback& playback,
                       Clock clock, QObject* parent = nullptr);
    ~SpeakerAssignModel() override;

    // The names offered from the voice library's cards: trimmed, automatic labels and exact
    // repeats (same person, same name) left out, in card order.
    static QList<Chip> known(const QList<SpeakerNamingPeople::Card>& cards);

    [[nodiscard]] QVariantMap voiceValue() const;
    void setVoiceValue(const QVariantMap& voice);
    [[nodiscard]] const Voice& voice() const { return m_voice; }
    void setVoice(const Voice& voice, int item);
    [[nodiscard]] int itemID() const { return m_itemID; }
    void setItemID(int item);
    [[nodiscard]] QString shownName() const;
    [[nodiscard]] QVariantList chipRows() const;
    [[nodiscard]] bool hasGuess() const { return m_guess.has_value(); }
    [[nodiscard]] QString guessLine() const;
    [[nodiscard]] bool listening() const { return m_listening; }
    [[nodiscard]] QString projectHint() const;
    [[nodiscard]] QString dictationID() const;

    // Fetches the guess once, for a voice that still carries an automatic label.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void toggleListen();
    // The commits; true when the panel should close.
    Q_INVOKABLE bool chooseGuess(const QString& role, const QString& project);
    Q_INVOKABLE bool chooseChip(int index, const QString& role, const QString& project);
    Q_INVOKABLE bool commitTyped(const QString& name, const QString& role, const QString& project);

Q_SIGNALS:
    void voiceChanged();
    void namesChanged();
    void guessChanged();
    void listeningChanged();

private:
    static QCoro::Task<> fetchGuess(QPointer<SpeakerAssignModel> self, int item, int voice);
    static QCoro::Task<> endListening(QPointer<SpeakerAssignModel> self, std::shared_ptr<CancellableWait> wait);
    void setListening(bool listening);
    [[nodiscard]] QList<Chip> chips() const;

    SpeakerNaming& m_naming;
    SpeakerNamingPeople& m_people;
    Library& m_library;
    Playback& m_playback;
    Clock m_clock;
    Voice m_voice;
    int m_itemID = 0;
    bool m_listening = false;
    bool m_guessAsked = false;
    std::shared_ptr<CancellableWait> m_listenWait;
    std::optional<SpeakerNamingPeople::Guess> m_guess;
};

} // namespace sorvel::proto
