#pragma once

#include "SorvelProto/Library/Item.h"
#include "SorvelProto/Library/Turn.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <exception>
#include <functional>
#include <optional>

namespace sorvel::proto {

class Library;
class LocalModel;

// Titles the application gives records and notes itself. On request (a title button) it names a
// record from its transcript or a note from its text with the local model and renames it; one
// title is made at a time across records and notes. Main thread only.
class AutoTitle : public QObject {
    Q_OBJECT
    // The record being named, noteMarker for a note, null while idle.
    Q_PROPERTY(QVariant busy READ busyValue NOTIFY busyChanged)

public:
    enum class Material { nothing, tooLittle, enough };

    // The busy value and offered key of every note.
    static constexpr int noteMarker = -777;

    // The chat-completion exchange, as the server reads and answers it.
    struct Message {
        QString role;
        QString content;

        friend bool operator==(const Message&, const Message&) = default;
    };
    struct Body {
        QString model;
        QList<Message> messages;
        double temperature = 0;
        int max_tokens = 0;
        struct Kwargs {
            bool enable_thinking = false;
        } chat_template_kwargs;

        // The keys in declaration order.
        [[nodiscard]] QByteArray encoded() const;
    };
    struct Answer {
        QStringList contents;

        // DecodingError unless every choice has a message with a content; other keys are ignored.
        static Answer decode(const QByteArray& bytes);
    };

    // What titles take from parts built elsewhere; each does nothing until its owner fills it.
    struct Hooks {
        // AppState.showNotice(text)
        std::function<void(const QString&)> showNotice;
        // Sound.ready.play()
        std::function<void()> playReady;
        // TranscriptEdit.shared.edited: a line's unsaved text by its id.
        std::function<QHash<QUuid, QString>()> editedTurns;
        // NotesState.rename(path, name): the new path, none when nothing was renamed (the notes'
        // error line then says why).
        std::function<std::optional<QString>(const QString& path, const QString& name)> renameNote;

        static Hooks& shared();
    };

    AutoTitle(LocalModel& model, Library& library, QObject* parent = nullptr);
    static AutoTitle& shared();

    [[nodiscard]] std::optional<int> busy() const { return m_busy; }
    [[nodiscard]] QVariant busyValue() const { return m_busy ? QVariant(*m_busy) : QVariant(); }
    // The titles accepted so far by record id (noteMarker for every note), oldest first.
    [[nodiscard]] const QHash<int, QStringList>& offered() const { return m_offered; }

    // Names the record; returns at once.
    void rename(const Item& item);
    Q_INVOKABLE void renameRecord(int item);
    // Names the note file at path whose text and shown name are given; returns at once.
    Q_INVOKABLE void renameNote(const QString& path, const QString& text, const QString& was);

    // "<title> · <day> <month in the genitive>": "Смета подрядчика · 5 марта".
    static QString withDate(const QString& title, const QDateTime& date);

    // ---- The rules, for everything above and for tests ----
    static Material material(const QList<Turn>& turns);
    static QString excerpt(const QList<Turn>& turns, int skip, const QHash<QUuid, QString>& edited = {});
    static QString excerpt(const QString& note);
    static QString clean(const QString& answer);
    static double temperature(int offered, int attempt);
    static Body body(const QString& about, const QStringList& avoiding, int attempt);
    // The notice for a failed exchange.
    static QString explain(std::exception_ptr error);
    // A title as a note's file name: no "/" and no control characters.
    static QString fileName(const QString& title);

Q_SIGNALS:
    void busyChanged();

private:
    // One exchange: the cleaned title, possibly empty.
    static QCoro::Task<QString> ask(QPointer<LocalModel> model, QString about, QStringList avoiding,
                                    int attempt);
    // Up to three exchanges: an accepted title, or none.
    static QCoro::Task<std::optional<QString>>
    choose(QPointer<LocalModel> model, std::function<QString(int attempt)> excerptFor, QStringList avoid);
    // One title request for a record or a note, as it stood when asked.
    struct Naming {
        // The offered key: the record's id or noteMarker.
        int key = 0;
        std::function<QString(int attempt)> excerptFor;
        // Renames; false when nothing changed.
        std::function<bool(const QString& title)> apply;
        QString was;
        QString failureLine;
        QString doneLine;
    };
    QCoro::Task<> name(Naming naming);
    // Through NotesState.rename: true when the file got the new name.
    bool renameNoteFile(const QString& path, const QString& name);
    void setBusy(std::optional<int> busy);
    void notice(const QString& text) const;

    QPointer<LocalModel> m_model;
    QPointer<Library> m_library;
    std::optional<int> m_busy;
    QHash<int, QStringList> m_offered;
};

} // namespace sorvel::proto
