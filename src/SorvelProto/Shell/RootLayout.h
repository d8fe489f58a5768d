#pragma once

#include "Services/Navigation.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace sorvel::proto {

class AppState;
class NoticeCenter;
class SearchState;

// The decisions of the working phase's root view, which its QML binds: which lane and which
// detail each route shows, the section's key and rank with the direction of its slide, the hover
// peek of a hidden lane, the popovers and their closing, the keys the root answers, and its
// reactions to changes of the root state. Made with the view and gone with it. Main thread only.
class RootLayout : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // "<route>-<filter>", as "library-notes"; the lane and detail are replaced when it changes.
    Q_PROPERTY(QString sectionKey READ sectionKey NOTIFY sectionChanged)
    Q_PROPERTY(int sectionRank READ sectionRank NOTIFY sectionChanged)
    // The latest section change went further down the navigation order (or stayed).
    Q_PROPERTY(bool goingDown READ goingDown NOTIFY sectionChanged)
    // The lane view's name, empty when no lane is shown: "laneColumn", "notesTree", "monthPanel",
    // "chatList", "settingsColumn", "adminColumn".
    Q_PROPERTY(QString laneView READ laneViewName NOTIFY layoutChanged)
    // "add", "recording", "processing", "noteEditor", "favouriteNote", "detail", "empty",
    // "calendar", "chat", "settings" or "admin".
    Q_PROPERTY(QString detailView READ detailViewName NOTIFY layoutChanged)
    Q_PROPERTY(bool spineShown READ spineShown NOTIFY layoutChanged)
    // The notices panel, the theme bar or the search popup is open.
    Q_PROPERTY(bool popoversOpen READ popoversOpen NOTIFY popoversChanged)

public:
    enum class LaneView { none, laneColumn, notesTree, monthPanel, chatList, settingsColumn, adminColumn };
    enum class DetailView {
        add,
        recording,
        processing,
        noteEditor,
        favouriteNote,
        detail,
        empty,
        calendar,
        chat,
        settings,
        admin
    };
    enum class KeyAction { togglePlay, seekBack, seekForward };

    static QString sectionKey(Route route, Filter filter);
    static int sectionRank(Route route, Filter filter);
    // The lane of the route when the lane is shown at all; none on the add route.
    static LaneView laneView(Route route, Filter filter, bool laneShown);
    static DetailView detailView(Route route, Filter filter, AddMode mode, bool favouriteNote, bool current);
    static bool spineShown(Route route, bool laneHidden);
    // What the root does with a key nothing inside handled; none passes it on.
    static std::optional<KeyAction> keyAction(int key, bool editingText, bool currentIsRecording,
                                              Route route);
    // The focused item takes typing: an editable text input or text edit, shown and enabled.
    static bool isEditableText(const QObject* item);
    static QString viewName(LaneView view);
    static QString viewName(DetailView view);

    explicit RootLayout(QObject* parent = nullptr);
    RootLayout(AppState& app, NoticeCenter& notices, SearchState& search, QObject* parent = nullptr);
    ~RootLayout() override;

    [[nodiscard]] QString sectionKey() const;
    [[nodiscard]] int sectionRank() const;
    [[nodiscard]] bool goingDown() const { return m_goingDown; }
    [[nodiscard]] QString laneViewName() const;
    [[nodiscard]] QString detailViewName() const;
    [[nodiscard]] bool spineShown() const;
    [[nodiscard]] bool popoversOpen() const;

    Q_INVOKABLE void closePopovers();
    // The navigation column's appearance button: the notices close, the theme bar toggles.
    Q_INVOKABLE void palette();
    Q_INVOKABLE void dismissUndoNotice();
    // The pointer entered (true) or left (false) the spine or the peeking lane.
    Q_INVOKABLE void hoverSpine(bool hovering);
    // The pointer entered or left the lane slot.
    Q_INVOKABLE void hoverLane(bool hovering);
    // The processing page's "open the record".
    Q_INVOKABLE void openProcessed();
    // What the navigation column shows for a filter or route, by case name.
    Q_INVOKABLE QString filterLabel(const QString& filter) const;
    Q_INVOKABLE QString filterTooltip(const QString& filter) const;
    Q_INVOKABLE QString routeLabel(const QString& route) const;
    Q_INVOKABLE QString routeTooltip(const QString& route) const;
    // True when the root took the key.
    Q_INVOKABLE bool handleKey(int key, QObject* focusItem);

    void classBegin() override {}
    // First shown: the player gets the current target even though it has not changed.
    void componentComplete() override;

Q_SIGNALS:
    void sectionChanged();
    void layoutChanged();
    void popoversChanged();

private:
    void routeChanged();
    void sectionMaybeChanged();

    AppState& m_app;
    NoticeCenter& m_notices;
    SearchState& m_search;
    QTimer m_peek;
    bool m_peekHovering = false;
    bool m_goingDown = true;
    int m_rank = 0;
    QString m_key;
};

} // namespace sorvel::proto
