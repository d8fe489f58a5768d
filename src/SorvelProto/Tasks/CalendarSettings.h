#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// What the calendar settings page shows of the computer's calendars, derived here so the rules
// can be tested: the access and its sentence, the calendars with their switches, where new
// events go. Main thread.
class CalendarSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "unknown", "granted", "denied" or "restricted".
    Q_PROPERTY(QString access READ access NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    // "Пишем в «<title>»", or "Разрешён" while the own calendar is not there.
    Q_PROPERTY(QString writesTo READ writesTo NOTIFY changed)
    // [{title, calendars: [{id, title, on}]}]
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY changed)

public:
    static CalendarSettings& shared();
    static CalendarSettings* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] QString access() const;
    [[nodiscard]] QString detail() const;
    [[nodiscard]] QString writesTo() const;
    [[nodiscard]] QVariantList accounts() const;
    // What the computer's calendars row says before access: not asked yet, or refused for that root.
    static QString accessSentence(bool denied, const QString& root);

    // The page came on screen: the access and calendars read again, the online lists restored.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void requestAccess();
    // Mutes or unmutes one calendar of the computer, with the tab sound.
    Q_INVOKABLE void toggle(const QString& identifier);

Q_SIGNALS:
    void changed();

private:
    CalendarSettings();
};

} // namespace sorvel::proto
