#pragma once

#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace sorvel::proto {

// The sample summary's points as their rows read them, and the placing of a point into the task
// calendar. The rows keep their own state (placed day, task id); this keeps none.
class SummaryPoints : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // {id, text, time, detectedDate (or null), detectedPhrase, ownerName} for each point, in order.
    Q_PROPERTY(QVariantList decisions READ decisions CONSTANT)

public:
    explicit SummaryPoints(QObject* parent = nullptr)
        : QObject(parent) {}

    [[nodiscard]] QVariantList decisions() const;

    // A point without a task gets a new one on the date; one with a task moves it there. Returns the
    // task's id; -1 for an unknown point.
    static int place(qint64 point, std::optional<int> task, const QDateTime& date);
    Q_INVOKABLE int placeOn(qint64 point, int task, const QDateTime& date) const {
        return place(point, task < 0 ? std::nullopt : std::optional<int>(task), date);
    }
    Q_INVOKABLE void unplace(int task) const;
    // "В ЗАДАЧАХ НА 5 МАРТА" and "В ЗАДАЧИ НА 5 МАРТА".
    Q_INVOKABLE QString placedText(const QDateTime& date) const;
    Q_INVOKABLE QString addText(const QDateTime& date) const;
};

} // namespace sorvel::proto
