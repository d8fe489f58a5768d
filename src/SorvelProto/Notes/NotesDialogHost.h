#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <memory>

namespace sorvel::proto {

// Answers the notes' move prompt (NotesDialogs.movePrompt) with the window's dialog, asked through
// moveRequested and answered in answerMove. The newest host serves while it lives; what it still
// waits for when it goes counts as cancelled. Main thread.
class NotesDialogHost : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit NotesDialogHost(QObject* parent = nullptr);
    ~NotesDialogHost() override;

    // The chosen choice's index; a negative one is "Отмена".
    Q_INVOKABLE void answerMove(int request, int index);

Q_SIGNALS:
    // "Перенести заметку" for the note, the choices in a list with one selected.
    void moveRequested(int request, const QString& note, const QStringList& choices, int selected);

private:
    struct Pending;
    std::map<int, std::shared_ptr<Pending>> m_pending;
    int m_next = 0;
};

} // namespace sorvel::proto
