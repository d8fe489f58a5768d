/*
 * Shows the updater to QML as a singleton whose changing properties share one signal. The offer
 * properties all go through current(), which turns the present line into a button on each read,
 * while the sidebar's properties ask the download directly. C++ and QML get the same object,
 * through shared() and create().
 */
#pragma once

#include "Updates/UpdateDownload.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// Used only by reference here, so a declaration is enough; UpdateDownload needs its full header
// for the nested Offer and Line and for the inline calls below.
class Updates;

// The about page's update row: the download's line over the checker's, and the one button that
// fits the download's state. The updater owns every text; this only picks. Main thread only.
class UpdateRow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool offerShown READ offerShown NOTIFY changed)
    Q_PROPERTY(QString offerTitle READ offerTitle NOTIFY changed)
    Q_PROPERTY(QString offerKind READ offerKind NOTIFY changed)
    Q_PROPERTY(bool offerEnabled READ offerEnabled NOTIFY changed)
    Q_PROPERTY(bool manual READ manual CONSTANT)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    // The sidebar's offer: a verified update still to be offered, and its texts.
    Q_PROPERTY(bool offered READ offered NOTIFY changed)
    Q_PROPERTY(bool replacing READ replacing NOTIFY changed)
    Q_PROPERTY(QString readyVersion READ readyVersion NOTIFY changed)
    Q_PROPERTY(QString iconHint READ iconHint NOTIFY changed)
    Q_PROPERTY(QString cardStatus READ cardStatus NOTIFY changed)
    Q_PROPERTY(QString cardButton READ cardButton NOTIFY changed)
    Q_PROPERTY(QString cardLabel READ cardLabel NOTIFY changed)

public:
    // The kind is a style word, "strong" or "quiet" as button() fills it.
    struct Button {
        QString title;
        QString kind;
        bool enabled = false;
        bool operator==(const Button&) const = default;
    };

    static UpdateRow& shared();
    static UpdateRow* create(QQmlEngine*, QJSEngine*);
    // Needs both sources, so QML cannot construct the type by itself and has to go through
    // create().
    UpdateRow(Updates& updates, UpdateDownload& download, QObject* parent = nullptr);

    // The button for an offer; none without one.
    static std::optional<Button> button(std::optional<UpdateDownload::Offer> offer);

    [[nodiscard]] QString detail() const;
    // Without a button the title and kind are empty and enabled is false, so a binding may read
    // these at any time, whatever offerShown says.
    [[nodiscard]] bool offerShown() const { return current().has_value(); }
    [[nodiscard]] QString offerTitle() const { return current() ? current()->title : QString(); }
    [[nodiscard]] QString offerKind() const { return current() ? current()->kind : QString(); }
    [[nodiscard]] bool offerEnabled() const { return current() && current()->enabled; }
    [[nodiscard]] bool manual() const;
    [[nodiscard]] bool checking() const;

    Q_INVOKABLE void pressOffer();
    Q_INVOKABLE void install();

    // Follows the pending install, not the line's offer, so it can differ from offerShown().
    [[nodiscard]] bool offered() const { return m_download.pendingInstall().has_value(); }
    [[nodiscard]] bool replacing() const { return m_download.replacing(); }
    [[nodiscard]] QString readyVersion() const;
    [[nodiscard]] QString iconHint() const;
    [[nodiscard]] QString cardStatus() const;
    [[nodiscard]] QString cardButton() const;
    [[nodiscard]] QString cardLabel() const;

Q_SIGNALS:
    // Carries no value: a listener reads the properties again. It covers every property except
    // manual, which is declared constant.
    void changed();

private:
    [[nodiscard]] UpdateDownload::Line line() const;
    [[nodiscard]] std::optional<Button> current() const { return button(line().offer); }

    // Neither is owned, and both must outlive this object.
    Updates& m_updates;
    UpdateDownload& m_download;
};

} // namespace sorvel::proto
