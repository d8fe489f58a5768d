// The journal's hang lines in the real window, drawn as a person's is (Qt Quick's default backend,
// threaded render loop): a main thread held waiting for a window's render thread is named after
// that window and after where its render thread is, whose stacks the sample file holds; and the
// busy label of work that is over is never named.

#include "SignedInAppFixture.h"
#include "support/TestFiles.h"

#include <QRegularExpression>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

class HangWindowTest : public SignedInAppTest {
protected:
    [[nodiscard]] QStringList hangLines() const { return journal().filter(QStringLiteral("интерфейс не отвечал")); }
    [[nodiscard]] QString logs() const { return home.stateHome() + QStringLiteral("/SorvelProto/Logs"); }
};

// Fault mended: the main thread held in the threaded render loop, waiting for the render thread,
// was journalled «занят: ничем не помечено, по стеку - SorvelProto+0x…»; and a busy label set by
// work long over (the notes editor's, a record's tab) named later stalls for as long as nothing
// replaced it, up to half a minute later.
TEST_F(HangWindowTest, AWaitForTheRenderThreadNamesTheWindowAndItsThreadNeverAnEndedLabel) {
    struct Labelled {
        const char* what;
        QStringList clicks;
        QString shown;
        QString label;
    };
    const QList<Labelled> works{
        {"the notes section's editor", {QStringLiteral("nav.notes")}, QStringLiteral("noteEditor"),
         QStringLiteral("заметка · отрисовка редактора")},
        {"a record's note tab",
         {QStringLiteral("nav.recordings"), QStringLiteral("lane.row.0"), QStringLiteral("detail.tab.note")},
         QStringLiteral("detail.noteEditor"), QStringLiteral("вкладка «Заметка» · строится содержимое")},
    };
    const QString held = QStringLiteral("занят: ждёт отрисовку окна «SORVEL» (mainWindow), поток отрисовки по стеку - "
                                        "sorvel::proto::TestDriver::holdFrame(int) · стек: ");
    for (const Labelled& work : works) {
        SCOPED_TRACE(work.what);
        for (const QString& click : work.clicks)
            ASSERT_TRUE(press(click)) << click.toStdString();
        // Shown, in a later turn of the event loop: the labelled work is over.
        ASSERT_TRUE(shows(work.shown));
        const qsizetype before = hangLines().size();
        driver->holdDrawing(2500ms);
        QString line;
        ASSERT_TRUE(waitUntil(
            [&] {
                const QStringList lines = hangLines().mid(before).filter(QStringLiteral("TestDriver::holdFrame"));
                if (!lines.isEmpty()) line = lines.first();
                return !line.isEmpty();
            },
            30s))
            << journal().join('\n').toStdString();
        EXPECT_TRUE(line.contains(held)) << line.toStdString();
        EXPECT_FALSE(line.contains(work.label)) << line.toStdString();

        // The sample file holds the render thread's stacks after the main thread's.
        const auto file = QRegularExpression(QStringLiteral("стек: (hang-\\d+\\.txt)")).match(line);
        ASSERT_TRUE(file.hasMatch()) << line.toStdString();
        const QString sample = QString::fromUtf8(readBytes(logs() + QLatin1Char('/') + file.captured(1)));
        EXPECT_TRUE(sample.startsWith(QStringLiteral("главный поток: "))) << sample.toStdString();
        const qsizetype thread = sample.indexOf(QStringLiteral("\nпоток отрисовки окна «SORVEL» (mainWindow): "));
        ASSERT_GE(thread, 0) << sample.toStdString();
        EXPECT_GT(sample.indexOf(QStringLiteral("TestDriver::holdFrame(int)"), thread), thread) << sample.toStdString();
    }
}

} // namespace
} // namespace sorvel::test
