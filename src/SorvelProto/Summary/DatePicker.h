#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace sorvel::proto {

// The date picker panel's calendar work in the Russian calendar: the month title, the six-week
// grid with each day's look, the month turn and the quick dates, with today from a clock tests
// can replace. Holds no state of a panel; the panel keeps its page.
class DatePicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList weekdayLetters READ weekdayLetters CONSTANT)

public:
    // How a day cell's number is coloured, the first rule that holds.
    enum class Tone { selected, outside, today, plain };
    struct Cell {
        QDateTime date;
        int day = 0;
        bool inMonth = false;
        bool today = false;
        bool selected = false;
        Tone tone = Tone::plain;
    };
    struct Quick {
        QString title;
        QDateTime date;
    };

    explicit DatePicker(QObject* parent = nullptr)
        : QObject(parent) {}

    // The wall clock "today" comes from; tests set another.
    static std::function<QDateTime()>& clock();

    // "МАРТ 2026": the stand-alone month name and the year, in capitals.
    static QString title(const QDateTime& anchor);
    static QList<Cell> cells(const QDateTime& anchor, const QDateTime& initial);
    // One month back for a step below 1, else forward, the day clamped to the month's length.
    static QDateTime turn(const QDateTime& anchor, int step);
    static QList<Quick> quickDates();
    static QString toneName(Tone tone);

    [[nodiscard]] QStringList weekdayLetters() const;
    // The same for QML: cells as {date, day, inMonth, today, selected, tone}, quick dates as {title, date}.
    Q_INVOKABLE QString monthTitle(const QDateTime& anchor) const { return title(anchor); }
    Q_INVOKABLE QVariantList grid(const QDateTime& anchor, const QDateTime& initial) const;
    Q_INVOKABLE QDateTime turned(const QDateTime& anchor, int step) const { return turn(anchor, step); }
    Q_INVOKABLE QVariantList quick() const;
    Q_INVOKABLE QDateTime today() const;
};

} // namespace sorvel::proto
