#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// Which screenshot strip is spread: the second of its first screenshot, -1 while all are
// stacked. While one is spread, any later left or right press in the application's windows
// stacks it again, after the press has reached its target. Main thread only.
class ShotPile : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int open READ open WRITE setOpen NOTIFY openChanged)

public:
    static ShotPile& shared();
    static ShotPile* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] int open() const { return m_open; }
    void setOpen(int second);
    Q_INVOKABLE void stack() { setOpen(-1); }

    // "<n> снимок" / "снимка" / "снимков", as Russian counts it.
    Q_INVOKABLE static QString countWord(int n);
    // The stack's second line: first and last screenshot's times.
    Q_INVOKABLE static QString span(const QVariantList& shots);

Q_SIGNALS:
    void openChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ShotPile(QObject* parent);

    int m_open = -1;
    bool m_watching = false;
};

} // namespace sorvel::proto
