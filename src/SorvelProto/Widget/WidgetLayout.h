#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The size mode of the recording widget: only the logo handle, the compact pane, the dialogue.
enum class WidgetMode { collapsed, compact, chat };
// The page of the floating widget's compact pane.
enum class WidgetPage { search, record, saved, moment };

// The one layout and draft state of the recording widget, read and written by its views and its
// controller. Main thread only; writing the value already held tells nobody.
class WidgetLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool growsUp READ growsUp NOTIFY changed)
    // "collapsed", "compact", "chat"; changed through the controller's setMode.
    Q_PROPERTY(QString mode READ modeName NOTIFY changed)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY changed)
    Q_PROPERTY(bool growsLeft READ growsLeft NOTIFY changed)
    Q_PROPERTY(bool scopeOpen READ scopeOpen WRITE setScopeOpen NOTIFY changed)
    // "search", "record", "saved", "moment".
    Q_PROPERTY(QString page READ pageName WRITE setPageName NOTIFY changed)
    Q_PROPERTY(QString lastOpenMode READ lastOpenModeName NOTIFY changed)
    Q_PROPERTY(double compactHeight READ compactHeight NOTIFY changed)
    Q_PROPERTY(QSizeF chatSize READ chatSize NOTIFY changed)
    Q_PROPERTY(QString chatDraft READ chatDraft WRITE setChatDraft NOTIFY changed)
    Q_PROPERTY(bool followsLatest READ followsLatest WRITE setFollowsLatest NOTIFY changed)
    Q_PROPERTY(bool editingMoment READ editingMoment WRITE setEditingMoment NOTIFY changed)
    // The last mark of the recording that just stopped, in seconds; undefined for none.
    Q_PROPERTY(QVariant savedMoment READ savedMomentValue NOTIFY changed)
    Q_PROPERTY(QString savedNote READ savedNote NOTIFY changed)
    // Why that recording stopped by itself ("Запись прервалась: …"); empty after a stop asked for.
    Q_PROPERTY(QString savedReason READ savedReason NOTIFY changed)
    // The id of the record made from that recording, once it exists; undefined until then.
    Q_PROPERTY(QVariant savedRecord READ savedRecordValue NOTIFY changed)
    Q_PROPERTY(QSizeF visibleSize READ visibleSize NOTIFY changed)
    // The question asked from the search page, shown above its answer; undefined for none.
    Q_PROPERTY(QVariant quickQuestion READ quickQuestionValue WRITE setQuickQuestionValue NOTIFY changed)

public:
    static WidgetLayout& shared();
    static WidgetLayout* create(QQmlEngine*, QJSEngine*);
    // Every field at its initial value (tests make their own). No default constructor: QML's
    // singleton would otherwise be an instance of its own.
    explicit WidgetLayout(QObject* parent);

    static QString modeName(WidgetMode mode);
    static std::optional<WidgetMode> modeFromName(const QString& name);
    static QString pageName(WidgetPage page);
    static std::optional<WidgetPage> pageFromName(const QString& name);

    [[nodiscard]] bool growsUp() const { return m_growsUp; }
    void setGrowsUp(bool value);
    [[nodiscard]] WidgetMode mode() const { return m_mode; }
    void setMode(WidgetMode value);
    [[nodiscard]] QString modeName() const { return modeName(m_mode); }
    [[nodiscard]] const QString& draft() const { return m_draft; }
    void setDraft(const QString& value);
    [[nodiscard]] bool growsLeft() const { return m_growsLeft; }
    void setGrowsLeft(bool value);
    [[nodiscard]] bool scopeOpen() const { return m_scopeOpen; }
    void setScopeOpen(bool value);
    [[nodiscard]] WidgetPage page() const { return m_page; }
    void setPage(WidgetPage value);
    [[nodiscard]] QString pageName() const { return pageName(m_page); }
    void setPageName(const QString& name);
    [[nodiscard]] WidgetMode lastOpenMode() const { return m_lastOpenMode; }
    void setLastOpenMode(WidgetMode value);
    [[nodiscard]] QString lastOpenModeName() const { return modeName(m_lastOpenMode); }
    [[nodiscard]] double compactHeight() const { return m_compactHeight; }
    void setCompactHeight(double value);
    [[nodiscard]] QSizeF chatSize() const { return m_chatSize; }
    void setChatSize(QSizeF value);
    [[nodiscard]] const QString& chatDraft() const { return m_chatDraft; }
    void setChatDraft(const QString& value);
    [[nodiscard]] const std::optional<QString>& quickQuestion() const { return m_quickQuestion; }
    void setQuickQuestion(std::optional<QString> value);
    [[nodiscard]] QVariant quickQuestionValue() const;
    void setQuickQuestionValue(const QVariant& value);
    [[nodiscard]] bool followsLatest() const { return m_followsLatest; }
    void setFollowsLatest(bool value);
    [[nodiscard]] bool editingMoment() const { return m_editingMoment; }
    void setEditingMoment(bool value);
    [[nodiscard]] std::optional<int> savedMoment() const { return m_savedMoment; }
    void setSavedMoment(std::optional<int> value);
    [[nodiscard]] QVariant savedMomentValue() const;
    [[nodiscard]] const QString& savedNote() const { return m_savedNote; }
    void setSavedNote(const QString& value);
    [[nodiscard]] const QString& savedReason() const { return m_savedReason; }
    void setSavedReason(const QString& value);
    [[nodiscard]] std::optional<int> savedRecord() const { return m_savedRecord; }
    void setSavedRecord(std::optional<int> value);
    [[nodiscard]] QVariant savedRecordValue() const;
    [[nodiscard]] const std::optional<QString>& pendingSession() const { return m_pendingSession; }
    void setPendingSession(std::optional<QString> value);

    // The size of the visible card: 44 × 44 collapsed, 340 × compactHeight compact, chatSize in chat.
    [[nodiscard]] QSizeF visibleSize() const;

Q_SIGNALS:
    void changed();

private:
    template <typename T>
    void assign(T& field, T value);

    bool m_growsUp = false;
    WidgetMode m_mode = WidgetMode::collapsed;
    QString m_draft;
    bool m_growsLeft = true;
    bool m_scopeOpen = false;
    WidgetPage m_page = WidgetPage::search;
    WidgetMode m_lastOpenMode = WidgetMode::compact;
    double m_compactHeight = 152;
    QSizeF m_chatSize{520, 460};
    QString m_chatDraft;
    std::optional<QString> m_quickQuestion;
    bool m_followsLatest = true;
    bool m_editingMoment = false;
    std::optional<int> m_savedMoment;
    QString m_savedNote;
    QString m_savedReason;
    std::optional<int> m_savedRecord;
    std::optional<QString> m_pendingSession;
};

} // namespace sorvel::proto
