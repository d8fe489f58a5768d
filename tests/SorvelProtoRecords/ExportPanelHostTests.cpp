// What the export dialogs propose and what their choice names: the path behind each form of
// answer a save dialog gives (Qt 6.4's own dialog gives a typed name without a scheme), the
// filters by format, and the folder they open in.

#include "SorvelProto/Records/ExportPanelHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

TEST(ExportPanelHostRules, TheChoiceOfASaveDialogAsAPath) {
    test::TestHome home;
    const QString folder = QStringLiteral("/home/u/Документы");
    const QUrl in = QUrl::fromLocalFile(folder);
    struct Case {
        QUrl chosen;
        QString path;
    };
    // The own dialog joins its folder, "/" and the typed text into a URL without a scheme.
    const auto typed = [&](const QString& text) { return QUrl(folder + QLatin1Char('/') + text); };
    const Case cases[] = {
        {QUrl::fromLocalFile(QStringLiteral("/tmp/Планёрка.srt")), QStringLiteral("/tmp/Планёрка.srt")},
        {typed(QStringLiteral("Планёрка.srt")), folder + QStringLiteral("/Планёрка.srt")},
        {typed(QStringLiteral("Отчёты/Планёрка.srt")), folder + QStringLiteral("/Отчёты/Планёрка.srt")},
        {typed(QStringLiteral("/tmp/out/Планёрка.srt")), QStringLiteral("/tmp/out/Планёрка.srt")},
        {typed(QStringLiteral("~/Планёрка.srt")), home.path() + QStringLiteral("/Планёрка.srt")},
        {typed(QStringLiteral("../Планёрка.srt")), QStringLiteral("/home/u/Планёрка.srt")},
        {typed(QStringLiteral("Планёрка #2?.srt")), folder + QStringLiteral("/Планёрка #2?.srt")},
        {typed(QStringLiteral("50% готово.srt")), folder + QStringLiteral("/50% готово.srt")},
        {QUrl(), QString()},
        {typed(QString()), QString()},
        {QUrl(QStringLiteral("https://example.org/x.srt")), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportPanelHost::chosenPath(c.chosen, in), c.path) << c.chosen.toString().toStdString();
}

TEST(ExportPanelHostRules, FiltersNarrowToTheFormatAndTheFolderIsOneThatIsThere) {
    EXPECT_EQ(ExportPanelHost::nameFilters(QStringLiteral("Планёрка.srt")),
              (QStringList{QStringLiteral("Субтитры SRT (*.srt)"), QStringLiteral("Все файлы (*)")}));
    EXPECT_EQ(ExportPanelHost::nameFilters(QStringLiteral("Заметка.pdf")).value(0), QStringLiteral("Документ PDF (*.pdf)"));
    EXPECT_EQ(ExportPanelHost::nameFilters(QStringLiteral("Без точки")), QStringList{QStringLiteral("Все файлы (*)")});

    test::TestHome home;
    // No documents folder on this computer: the home folder.
    EXPECT_EQ(ExportPanelHost::startFolder(), home.path());
    QDir().mkpath(home.path() + QStringLiteral("/Documents"));
    EXPECT_EQ(ExportPanelHost::startFolder(), home.path() + QStringLiteral("/Documents"));
    // The folder the user's folders file names.
    QDir().mkpath(home.configHome());
    QDir().mkpath(home.path() + QStringLiteral("/Документы"));
    QFile dirs(home.configHome() + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n");
    dirs.close();
    EXPECT_EQ(ExportPanelHost::startFolder(), home.path() + QStringLiteral("/Документы"));
}

} // namespace
} // namespace sorvel::proto
