/*
 * Supplies stateless helpers for account code: hook calls, journal lines, error text and text
 * measuring. The admin checks fetch the shared AccountHooks and go through call, so an unset hook
 * turns them into no-ops. Nothing is kept between calls.
 */
#pragma once

#include "AccountServices.h"
#include "Journal/Trace.h"
#include "SorvelAPI/APIError.h"

#include <QTextBoundaryFinder>

// Helpers shared by the two halves of AuthState's implementation.
namespace sorvel::proto {

namespace AuthStateSupport {

using Kind = Trace::Kind;

template <typename Hook, typename... Args>
void call(const Hook& hook, Args&&... args) {
    // A hook that tests false is skipped silently, and a result the hook returns is dropped.
    if (hook) hook(std::forward<Args>(args)...);
}

inline AccountHooks& hooks() {
    return AccountHooks::shared();
}

inline void journal(Kind kind, const QString& text) {
    Trace::write(kind, text);
}

// Kind and payload of any error, for journal lines.
inline QString describe(std::exception_ptr error) {
    // Rethrowing is how the type behind an exception_ptr is recovered. The pointer must hold an
    // exception, since rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& known) {
        return known.typeName() + QStringLiteral(": ") + known.traceText();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("unknown");
}

inline bool isTrimmable(QChar ch) {
    // Tab is a control character in Unicode, not a space separator, so it needs its own test. A
    // no-break space is a separator and is trimmed too.
    return ch == QLatin1Char('\t') || ch.category() == QChar::Separator_Space;
}

// Trimmed of space separators and tabs only: line breaks stay.
inline QString trimmed(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmable(text.at(start)))
        ++start;
    // For space, tab, "ab", line feed, space, start stops at 2 and end at 5, which leaves "ab"
    // with its line feed. In blank text start has already met end, so the result is empty.
    while (end > start && isTrimmable(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

inline qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each successful step passes one grapheme, so a letter followed by a combining accent counts
    // as 1 although it takes two QChars. Empty text gives 0.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

inline void startAdminCheck() {
    call(hooks().checkAdmin);
}

inline void startLaunchAdminCheck() {
    call(hooks().checkAdminAtLaunch);
}

} // namespace AuthStateSupport

} // namespace sorvel::proto
