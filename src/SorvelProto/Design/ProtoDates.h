#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The date helpers as QML reads them: the Russian calendar, month pages and day names.
class ProtoDates : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList weekdayLetters READ weekdayLetters CONSTANT)

public:
    explicit ProtoDates(QObject* parent = nullptr)
        : QObject(parent) {}

    [[nodiscard]] QStringList weekdayLetters() const;
    Q_INVOKABLE QString human(const QDateTime& date) const;
    Q_INVOKABLE QString format(const QDateTime& date, const QString& pattern) const;
    Q_INVOKABLE QDateTime monthStart(const QDateTime& date) const;
    Q_INVOKABLE QDateTime weekStart(const QDateTime& date) const;
    Q_INVOKABLE int leadingBlanks(const QDateTime& date) const;
    // The 42 cells of the month page around the anchor, and the days of its month.
    Q_INVOKABLE QVariantList cells(const QDateTime& anchor) const;
    Q_INVOKABLE QVariantList days(const QDateTime& anchor) const;
    // The first day of month `number` of the anchor's year (13 is next January).
    Q_INVOKABLE QDateTime month(const QDateTime& anchor, int number) const;
    Q_INVOKABLE QDateTime demo(int index) const;
};

} // namespace sorvel::proto
