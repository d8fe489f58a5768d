/*
 * Holds the widget's layout and draft values in one shared object that C++ and QML both use.
 * Setters go through assign, which stores a differing value and emits the single changed signal
 * that every property uses as its notifier. Text names and QVariants are conversions at the QML
 * edge; the fields themselves stay enums and optionals.
 */
#include "Widget/WidgetLayout.h"

#include <QJSEngine>

namespace sorvel::proto {

WidgetLayout::WidgetLayout(QObject* parent)
    : QObject(parent) {}

WidgetLayout& WidgetLayout::shared() {
    // Created on first use and never deleted, so references to it stay valid until the process
    // ends.
    static WidgetLayout* layout = new WidgetLayout(nullptr);
    return *layout;
}

WidgetLayout* WidgetLayout::create(QQmlEngine*, QJSEngine*) {
    // QML gets the same object C++ uses. Without explicit C++ ownership the engine could delete it
    // while C++ still holds references.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QString WidgetLayout::modeName(WidgetMode mode) {
    switch (mode) {
    case WidgetMode::collapsed:
        return QStringLiteral("collapsed");
    case WidgetMode::compact:
        return QStringLiteral("compact");
    case WidgetMode::chat:
        return QStringLiteral("chat");
    }
    return {};
}

std::optional<WidgetMode> WidgetLayout::modeFromName(const QString& name) {
    // A new mode has to be added to this list as well as to modeName, or its name will not convert
    // back.
    for (WidgetMode mode : {WidgetMode::collapsed, WidgetMode::compact, WidgetMode::chat})
        if (modeName(mode) == name) return mode;
    return std::nullopt;
}

QString WidgetLayout::pageName(WidgetPage page) {
    switch (page) {
    case WidgetPage::search:
        return QStringLiteral("search");
    case WidgetPage::record:
        return QStringLiteral("record");
    case WidgetPage::saved:
        return QStringLiteral("saved");
    case WidgetPage::moment:
        return QStringLiteral("moment");
    }
    return {};
}

std::optional<WidgetPage> WidgetLayout::pageFromName(const QString& name) {
    for (WidgetPage page : {WidgetPage::search, WidgetPage::record, WidgetPage::saved, WidgetPage::moment})
        if (pageName(page) == name) return page;
    return std::nullopt;
}

// The value is taken by copy, so it can be moved into the field. The comparison is the type's own
// ==: exact for double, fuzzy for QSizeF, so a negligible change of chatSize is dropped. The
// signal goes out after the store, so listeners read the new value. Setting two fields emits
// twice, and listeners can see the state between them.
template <typename T>
void WidgetLayout::assign(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    Q_EMIT changed();
}

void WidgetLayout::setGrowsUp(bool value) {
    assign(m_growsUp, value);
}
void WidgetLayout::setMode(WidgetMode value) {
    assign(m_mode, value);
}
void WidgetLayout::setDraft(const QString& value) {
    assign(m_draft, value);
}
void WidgetLayout::setGrowsLeft(bool value) {
    assign(m_growsLeft, value);
}
void WidgetLayout::setScopeOpen(bool value) {
    assign(m_scopeOpen, value);
}
void WidgetLayout::setPage(WidgetPage value) {
    assign(m_page, value);
}
void WidgetLayout::setPageName(const QString& name) {
    // An unknown name leaves the current page as it is and emits nothing.
    if (const auto page = pageFromName(name)) setPage(*page);
}
void WidgetLayout::setLastOpenMode(WidgetMode value) {
    assign(m_lastOpenMode, value);
}
void WidgetLayout::setCompactHeight(double value) {
    assign(m_compactHeight, value);
}
void WidgetLayout::setChatSize(QSizeF value) {
    assign(m_chatSize, value);
}
void WidgetLayout::setChatDraft(const QString& value) {
    assign(m_chatDraft, value);
}
void WidgetLayout::setQuickQuestion(std::optional<QString> value) {
    assign(m_quickQuestion, std::move(value));
}
void WidgetLayout::setFollowsLatest(bool value) {
    assign(m_followsLatest, value);
}
void WidgetLayout::setEditingMoment(bool value) {
    assign(m_editingMoment, value);
}
void WidgetLayout::setSavedMoment(std::optional<int> value) {
    assign(m_savedMoment, value);
}
void WidgetLayout::setSavedNote(const QString& value) {
    assign(m_savedNote, value);
}
void WidgetLayout::setSavedReason(const QString& value) {
    assign(m_savedReason, value);
}
void WidgetLayout::setSavedRecord(std::optional<int> value) {
    assign(m_savedRecord, value);
}
void WidgetLayout::setPendingSession(std::optional<QString> value) {
    assign(m_pendingSession, std::move(value));
}

QVariant WidgetLayout::savedMomentValue() const {
    // A mark at second 0 stays a valid 0, distinct from the invalid QVariant that QML sees as
    // undefined.
    return m_savedMoment ? QVariant(*m_savedMoment) : QVariant();
}

QVariant WidgetLayout::savedRecordValue() const {
    return m_savedRecord ? QVariant(*m_savedRecord) : QVariant();
}

QSizeF WidgetLayout::visibleSize() const {
    // With the initial fields, compact gives 340 × 152 and chat 520 × 460. The return after the
    // switch serves only a value outside the enum.
    switch (m_mode) {
    case WidgetMode::collapsed:
        return {44, 44};
    case WidgetMode::compact:
        return {340, m_compactHeight};
    case WidgetMode::chat:
        return m_chatSize;
    }
    return {44, 44};
}

QVariant WidgetLayout::quickQuestionValue() const {
    return m_quickQuestion ? QVariant(*m_quickQuestion) : QVariant();
}

void WidgetLayout::setQuickQuestionValue(const QVariant& value) {
    // Undefined arrives as an invalid QVariant and null as a null one; both clear the question.
    setQuickQuestion(value.isValid() && !value.isNull() ? std::optional<QString>(value.toString()) : std::nullopt);
}

} // namespace sorvel::proto
