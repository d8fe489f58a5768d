#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace sorvel::proto {

// The user's recurring meetings, found afresh in the library on every call: recordings on the
// same weekday, within 20 minutes of the group's median start, with largely the same people, on at
// least three different days. The assistant reads the series, the ones expected on a day and
// their one-line descriptions; it relies on the order of series() and the text " около ".
class MeetingRhythm {
public:
    struct Occurrence {
        int item = 0;
        QDateTime date;
        // The people of the record's speakers, without the user.
        QSet<QUuid> people;
        std::optional<QString> project;
        friend bool operator==(const Occurrence&, const Occurrence&) = default;
    };

    struct Series {
        // 1 Monday to 7 Sunday.
        int weekday = 1;
        // The median start, minutes after local midnight.
        int minuteOfDay = 0;
        // Present in at least half as many of its records as it has days.
        QSet<QUuid> regulars;
        std::optional<QString> project;
        // Newest first.
        QList<int> items;
        QDateTime lastDate;
        // Distinct days it met on.
        int count = 0;

        // "<weekday>-<minute>-<record ids ascending, joined by ,>".
        [[nodiscard]] QString id() const;
        friend bool operator==(const Series&, const Series&) = default;
    };
    using NameOf = std::function<std::optional<QString>(const QUuid&)>;

    // One per recording of the library, in library order.
    static QList<Occurrence> occurrences();
    // The series the occurrences form, the most recently held first.
    static QList<Series> series(const QList<Occurrence>& occurrences);
    // The series on the date's weekday, earliest start first.
    static QList<Series> expected(const QDateTime& on, const QList<Series>& series);
    // "Планёрка <project> по понедельникам около 10:15, обычно <names>", names as people give them.
    static QString line(const Series& series);
    static QString line(const Series& series, const NameOf& nameOf);

    static int minuteOfDay(const QDateTime& date);
    // The element at n ÷ 2 of the sorted list (the upper middle); 0 for none.
    static int median(QList<int> values);
    static int days(const QList<Occurrence>& occurrences);
    // Monday 1 to Sunday 7, locally.
    static int weekday(const QDateTime& date);

private:
    static bool fits(const Occurrence& occurrence, const QList<Occurrence>& group);
    static Series make(const QList<Occurrence>& group);
};

} // namespace sorvel::proto
