#pragma once

#include "People/VoicesScreen.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

namespace sorvel::proto {

// The voice library shown by the add screen: its status line and recognition bar, the cards in
// order of recent meetings, the voices nobody has named yet grouped by record, the line of
// removed voices and the reset of the whole speaker naming. QML binds; main thread only.
class VoiceLibraryState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY evaluated)
    Q_PROPERTY(bool running READ running NOTIFY evaluated)
    Q_PROPERTY(QString recognizeTip READ recognizeTip NOTIFY evaluated)
    Q_PROPERTY(bool modelLineShown READ modelLineShown NOTIFY evaluated)
    // {id, name, person, roles, meetings, source, readiness, ready, listen, clip} per card.
    Q_PROPERTY(QVariantList cards READ cardRows NOTIFY evaluated)
    Q_PROPERTY(QString unnamedCount READ unnamedCount NOTIFY evaluated)
    Q_PROPERTY(int shortCount READ shortCount NOTIFY evaluated)
    // {item, title, line, voices: [{key, voice, name, color, turns, proposal, person, audio}]} per record.
    Q_PROPERTY(QVariantList groups READ groups NOTIFY evaluated)
    Q_PROPERTY(QString hiddenLine READ hiddenLine NOTIFY evaluated)
    Q_PROPERTY(bool resetting READ resetting NOTIFY viewChanged)
    Q_PROPERTY(QVariant namingRow READ namingRowValue NOTIFY viewChanged)
    // The card whose samples, picture menu or person sheet is open; undefined for none.
    Q_PROPERTY(QVariant opened READ openedValue NOTIFY viewChanged)
    Q_PROPERTY(QVariant faceFor READ faceForValue NOTIFY viewChanged)
    Q_PROPERTY(QVariant rolesFor READ rolesForValue NOTIFY viewChanged)
    // The name the contacts picker is open for, and the one person of that name.
    Q_PROPERTY(QVariant fromContacts READ fromContactsValue NOTIFY viewChanged)
    Q_PROPERTY(QString contactsPerson READ contactsPerson NOTIFY viewChanged)
    // {key, item, voice, title, turns, listen: "clip" | "record" | "", clip, hint, split} per
    // sample of the opened card.
    Q_PROPERTY(QVariantList samples READ samples NOTIFY samplesChanged)
    // The voice clip playing; "" for none.
    Q_PROPERTY(QString clipPlaying READ clipPlaying NOTIFY clipChanged)

public:
    explicit VoiceLibraryState(QObject* parent = nullptr);

    // "3 человека · голос собран у 1 · без имени: 5"
    static QString statusLine(qsizetype cards, qsizetype ready, qsizetype unnamed);
    // "человек" or "человека" for n.
    static QString peopleWord(qint64 n);
    // "7 в 21 записи", "4 в 11 записях"
    static QString sectionCount(qsizetype voices, qsizetype records);
    // "5 марта · 2 голоса"
    static QString groupLine(const QDateTime& date, qint64 voices);
    // The moment a card's sample plays from, if it has one.
    static std::optional<double> playAt(const VoicesScreen::Card& card);

    [[nodiscard]] QString statusLine() const;
    [[nodiscard]] bool running() const;
    [[nodiscard]] QString recognizeTip() const;
    [[nodiscard]] bool modelLineShown() const;
    [[nodiscard]] const QList<VoicesScreen::Card>& cards() const { return m_cards; }
    [[nodiscard]] QVariantList cardRows() const;
    [[nodiscard]] QString unnamedCount() const;
    [[nodiscard]] int shortCount() const { return int(m_short.size()); }
    [[nodiscard]] QVariantList groups() const;
    [[nodiscard]] QString hiddenLine() const;
    [[nodiscard]] bool resetting() const { return m_resetting; }
    [[nodiscard]] QVariant namingRowValue() const { return m_namingRow ? QVariant(*m_namingRow) : QVariant(); }
    [[nodiscard]] const std::optional<QString>& opened() const { return m_opened; }
    [[nodiscard]] QVariant openedValue() const { return m_opened ? QVariant(*m_opened) : QVariant(); }
    [[nodiscard]] QVariant faceForValue() const { return m_faceFor ? QVariant(*m_faceFor) : QVariant(); }
    [[nodiscard]] QVariant rolesForValue() const { return m_rolesFor ? QVariant(*m_rolesFor) : QVariant(); }
    [[nodiscard]] QVariant fromContactsValue() const { return m_fromContacts ? QVariant(*m_fromContacts) : QVariant(); }
    [[nodiscard]] QString contactsPerson() const;
    [[nodiscard]] QVariantList samples() const;
    [[nodiscard]] QString clipPlaying() const;

    // Learns from the named voices; the view calls it when shown.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void recognize();
    Q_INVOKABLE void startReset();
    Q_INVOKABLE void cancelReset();
    // "Стереть разметку": speaker tables, removed voices, prints, in that order.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void restoreHidden();
    Q_INVOKABLE void hide(const QString& key);
    // "Забыть" on a card, at once: a person with their roles, picture and prints; a name's
    // prints and picture, its voices hidden.
    Q_INVOKABLE void forget(const QString& cardID);
    Q_INVOKABLE void hideShort();
    Q_INVOKABLE void confirm(const QString& key);
    Q_INVOKABLE void listen(const QString& key);
    Q_INVOKABLE void openRecord(int item);
    // {kind, title, index} of a row's naming menu.
    Q_INVOKABLE QVariantList namingMenu(const QString& key);
    Q_INVOKABLE void chooseNaming(int index);
    Q_INVOKABLE void closeNaming();
    Q_INVOKABLE int voiceOf(const QString& key) const;

    // ---- Cards ----
    // A person card's samples: shown, or hidden again; one card's at a time.
    Q_INVOKABLE void toggleOpened(const QString& cardID);
    // The card's clip, or its record from the sample's moment.
    Q_INVOKABLE void listenCard(const QString& cardID);
    // A sample of the opened card: its clip, or the record where the voice speaks clean.
    Q_INVOKABLE void listenSample(int item, int voice);
    // "Это другой": the record's voice goes to a new person of the same name, with its print.
    Q_INVOKABLE void splitSample(int item, int voice);
    // "Убрать образец": the print learnt from the record goes, with its clip.
    Q_INVOKABLE void dropSample(int item);
    Q_INVOKABLE void toggleFace(const QString& cardID);
    Q_INVOKABLE void closeFace();
    // "contacts", "file" (opens the picture panel) or "clear" from a card's picture menu.
    Q_INVOKABLE void faceChosen(const QString& cardID, const QString& choice);
    // The file picked after "file": stored for the card's person, or under its name.
    void putPicture(const QString& cardID, const QUrl& file);
    Q_INVOKABLE bool hasPicture(const QString& cardID) const;
    Q_INVOKABLE void toggleRoles(const QString& cardID);
    Q_INVOKABLE void closeRoles();
    // Opens a person sheet for the card: its person, or its name with every voice that carries it.
    Q_INVOKABLE void openSheet(QObject* sheet, const QString& cardID) const;
    Q_INVOKABLE void closeContacts();
    Q_INVOKABLE int itemOf(const QString& key) const;

    void evaluate();

Q_SIGNALS:
    void evaluated();
    void viewChanged();
    void clipChanged();
    void samplesChanged();

private:
    [[nodiscard]] std::optional<VoicesScreen::UnnamedVoice> unnamed(const QString& key) const;
    [[nodiscard]] std::optional<VoicesScreen::Card> card(const QString& cardID) const;
    [[nodiscard]] std::optional<Person> openedPerson() const;
    static void toggle(std::optional<QString>& field, const QString& cardID);

    QList<VoicesScreen::Card> m_cards;
    QList<VoicesScreen::UnnamedVoice> m_unnamed;
    QList<VoicesScreen::UnnamedVoice> m_short;
    qsizetype m_ready = 0;
    bool m_resetting = false;
    std::optional<QString> m_namingRow;
    std::optional<QString> m_opened;
    std::optional<QString> m_faceFor;
    std::optional<QString> m_rolesFor;
    std::optional<QString> m_fromContacts;
    std::vector<std::function<void()>> m_menu;
};

} // namespace sorvel::proto
