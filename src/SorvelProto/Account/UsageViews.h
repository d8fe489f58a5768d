#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The usage windows as the usage bars, the limit hint and the exhausted notice show them. Every
// read asks the shared windows afresh, so a reset text is computed when the view draws it; the
// change signal follows each new report of the windows. Main thread.
class UsageViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(double sessionLeft READ sessionLeft NOTIFY changed)
    Q_PROPERTY(double weekLeft READ weekLeft NOTIFY changed)
    // "вернётся " and the window's reset time.
    Q_PROPERTY(QString sessionNote READ sessionNote NOTIFY changed)
    Q_PROPERTY(QString weekNote READ weekNote NOTIFY changed)
    // The estimate line under the bars; empty when not even one summary fits.
    Q_PROPERTY(QString estimate READ estimate NOTIFY changed)
    // The low-volume hint's text; empty while it is hidden.
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    // The exhausted notice: whether the session window is the exhausted one, its title and text.
    Q_PROPERTY(bool forkSession READ forkSession NOTIFY changed)
    Q_PROPERTY(QString forkTitle READ forkTitle NOTIFY changed)
    Q_PROPERTY(QString forkText READ forkText NOTIFY changed)

public:
    static UsageViews& shared();
    static UsageViews* create(QQmlEngine*, QJSEngine*);

    // One usage bar: its status text, the share of the track it fills, whether the fill is dim.
    Q_INVOKABLE static QString barStatus(double left, const QString& note);
    Q_INVOKABLE static double barFill(double left);
    Q_INVOKABLE static bool barLow(double left);

    [[nodiscard]] bool known() const;
    [[nodiscard]] double sessionLeft() const;
    [[nodiscard]] double weekLeft() const;
    [[nodiscard]] QString sessionNote() const;
    [[nodiscard]] QString weekNote() const;
    [[nodiscard]] QString estimate() const;
    [[nodiscard]] QString hint() const;
    [[nodiscard]] bool forkSession() const;
    [[nodiscard]] QString forkTitle() const;
    [[nodiscard]] QString forkText() const;

Q_SIGNALS:
    void changed();

private:
    UsageViews();
};

} // namespace sorvel::proto
