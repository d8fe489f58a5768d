// Every system symbol the record screen names, in its views and its rules, is drawn from the
// symbol table: a name missing there would draw nothing.

#include "Detail/DetailRules.h"
#include "Detail/TranscriptRules.h"
#include "SorvelDesignSystem/SymbolTable.h"
#include "support/BuildTree.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

TEST(DetailSymbols, EverySymbolNameResolvesThroughTheTable) {
    QSet<QString> names;
    const QDir views(test::sourceDirectory() + QStringLiteral("/src/SorvelProto/Detail/qml"));
    const QStringList files = views.entryList({QStringLiteral("*.qml")});
    ASSERT_FALSE(files.isEmpty());
    // `name:`, `symbol:` and `icon:` lines of the views, literal names only (ternaries included).
    const QRegularExpression line(QStringLiteral(R"(^\s*(name|symbol|icon):\s*(.*)$)"),
                                  QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpression tourAnchor(QStringLiteral(R"(TourAnchor\s*\{[^{}]*\})"));
    const QRegularExpression literal(QStringLiteral(R"re("([a-z0-9.]+)")re"));
    for (const QString& file : files) {
        QFile source(views.filePath(file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        // A tour anchor's name names a place for the tour, not a symbol.
        const QString text = QString::fromUtf8(source.readAll()).remove(tourAnchor);
        for (auto match = line.globalMatch(text); match.hasNext();) {
            const QString value = match.next().captured(2);
            for (auto word = literal.globalMatch(value); word.hasNext();) names.insert(word.next().captured(1));
        }
    }
    for (const auto& entry : DetailRules::recordMenu(false, QStringLiteral("Ctrl+Enter"))) names.insert(entry.icon);
    for (const auto kind : {ItemKind::document, ItemKind::link}) names.insert(DetailRules::originIcon(kind));
    using Cause = TranscriptRules::EmptyCause;
    for (const auto cause : {Cause::failed, Cause::stopped, Cause::notRecognised, Cause::allInvented, Cause::noSpeech})
        names.insert(TranscriptRules::emptyText(cause).symbol);

    EXPECT_GE(names.size(), 30);
    for (const QString& name : names)
        EXPECT_TRUE(design::SymbolTable::glyph(name).has_value()) << name.toStdString();
}
