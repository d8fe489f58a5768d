// The application's views say what their bindings depend on in a form that survives compilation:
// qmlcachegen turns bindings into C++ and drops a read whose value goes nowhere (the left side of
// a comma expression, `void (…)`, a read standing alone as a statement), so
// `(Store.revision, Store.value(x))` reads the revision in a Debug build, whose views are
// interpreted, and never in the application a person runs, whose views stop following the store.

#include "support/BuildTree.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The text with its comments and the contents of its string literals taken out, lines kept.
QString code(const QString& source) {
    QString out;
    out.reserve(source.size());
    QChar quote;
    for (qsizetype at = 0; at < source.size(); ++at) {
        const QChar c = source.at(at);
        const QChar next = at + 1 < source.size() ? source.at(at + 1) : QChar();
        if (!quote.isNull()) {
            if (c == u'\\') ++at;
            else if (c == quote) quote = QChar(), out.append(c);
            else if (c == u'\n') out.append(c);
            continue;
        }
        if (c == u'"' || c == u'\'' || c == u'`') {
            quote = c;
            out.append(c);
        } else if (c == u'/' && next == u'/') {
            while (at < source.size() && source.at(at) != u'\n') ++at;
            out.append(u'\n');
        } else if (c == u'/' && next == u'*') {
            for (at += 2; at + 1 < source.size() && !(source.at(at) == u'*' && source.at(at + 1) == u'/'); ++at)
                if (source.at(at) == u'\n') out.append(u'\n');
            ++at;
        } else {
            out.append(c);
        }
    }
    return out;
}

// Where a parenthesised group starting at `open` ends (its closing parenthesis), or -1.
qsizetype closing(const QString& text, qsizetype open) {
    int depth = 0;
    for (qsizetype at = open; at < text.size(); ++at) {
        if (text.at(at) == u'(') ++depth;
        else if (text.at(at) == u')' && --depth == 0) return at;
    }
    return -1;
}

// "src/…/File.qml:12: " for a place in a file's text.
QString place(const QString& path, const QString& text, qsizetype at) {
    return path.mid(sorvel::test::sourceDirectory().size() + 1) + QLatin1Char(':') +
           QString::number(text.left(at).count(u'\n') + 1) + QStringLiteral(": ");
}

} // namespace

TEST(Bindings, NoViewDependsOnAReadWhoseValueGoesNowhere) {
    // A group, not a call, that opens with plain reads followed by a comma.
    const QRegularExpression group(QStringLiteral(R"((?<![\w)\].])\(\s*[A-Za-z_][\w.]*\s*,)"));
    const QRegularExpression discarded(
        QStringLiteral(R"(\bvoid\s*\(|^\s*(?!(?:return|break|continue)\s*;)[A-Za-z_][\w.]*\s*;\s*$)"),
        QRegularExpression::MultilineOption);
    const QRegularExpression arrow(QStringLiteral(R"(^\s*=>)"));
    const QRegularExpression declaration(QStringLiteral(R"(function\s*$)"));
    QStringList found;
    int files = 0;
    for (QDirIterator it(sorvel::test::sourceDirectory() + QStringLiteral("/src"), {QStringLiteral("*.qml")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++files;
        const QString text = code(QString::fromUtf8(file.readAll()));
        for (auto match = group.globalMatch(text); match.hasNext();) {
            const auto hit = match.next();
            const qsizetype end = closing(text, hit.capturedStart());
            // Parameters: of an arrow function, or of an anonymous function.
            if (end >= 0 && arrow.match(text.mid(end + 1, 8)).hasMatch()) continue;
            if (declaration.match(text.left(hit.capturedStart())).hasMatch()) continue;
            found.append(place(file.fileName(), text, hit.capturedStart()) +
                         text.mid(hit.capturedStart(), end >= 0 ? end - hit.capturedStart() + 1 : 60));
        }
        for (auto match = discarded.globalMatch(text); match.hasNext();) {
            const auto hit = match.next();
            const qsizetype from = text.lastIndexOf(u'\n', hit.capturedStart()) + 1;
            const qsizetype to = text.indexOf(u'\n', hit.capturedStart());
            found.append(place(file.fileName(), text, hit.capturedStart()) + text.mid(from, to - from).trimmed());
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.isEmpty()) << "say the dependency with Reread.after(change, value):\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}
