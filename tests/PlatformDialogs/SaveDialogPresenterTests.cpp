// The save dialog opened from C++ over a real window: the proposed name and filter go in, the
// accepted file comes back, a cancel or a stop gives nothing and closes it.
#include "Platform/Dialogs/SaveDialogPresenter.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QUrl>
#include <gtest/gtest.h>

namespace sorvel::platform {
namespace {

using namespace std::chrono_literals;

// Runs the presenter with a real QML engine and window in a temporary home. Tests drive the dialog
// by property and method name through QObject, since that is all openDialog gives them.
class SaveDialogPresenterTest : public sorvel::test::HomeTest {
protected:
    void SetUp() override { window.show(); }

    // Starts a choice; the outcome fills in when the task ends.
    std::shared_ptr<sorvel::test::Outcome<std::optional<QString>>> start(std::stop_token stop = {}) {
        // Shared by the test and the running task, so it stays valid whichever lets go of it
        // first.
        auto outcome = std::make_shared<sorvel::test::Outcome<std::optional<QString>>>();
        // There is one slot for the task, so a test waits until the previous outcome is done
        // before it calls start again.
        running = sorvel::test::capture(presenter.chooseDestination("Планёрка-transcript.txt", {SaveDialogPresenter::textFilter}, stop),
                                        outcome);
        return outcome;
    }

    QQmlEngine engine;
    QQuickWindow window;
    // Holds pointers to the engine and the window, so it is declared after them and destroyed
    // before them.
    SaveDialogPresenter presenter{&engine, &window};
    QCoro::Task<> running;
};

TEST_F(SaveDialogPresenterTest, TheAcceptedFileComesBackAndACancelOrAStopGivesNothing) {
    // Without this folder the dialog would start in the home folder, as the next test shows, and
    // the chosen path would differ.
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
    auto accepted = start();
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return presenter.openDialog() != nullptr; }));
    QObject* dialog = presenter.openDialog();
    EXPECT_TRUE(dialog->property("selectedFile").toUrl().toLocalFile().endsWith("/Планёрка-transcript.txt"));
    EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{"Текст (*.txt)"});
    // The user keeps the proposed name in the documents folder the dialog starts in.
    const QString chosen = home.path() + "/Documents/Планёрка-transcript.txt";
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return accepted->done; }));
    // Two layers: the outer value says that the task ended with a result, the inner one that a
    // file was chosen. After a cancel or a stop the outer is set and the inner is empty.
    ASSERT_TRUE(accepted->value && *accepted->value);
    EXPECT_EQ(accepted->value->value().toStdString(), chosen.toStdString());

    auto cancelled = start();
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return presenter.openDialog() != nullptr; }));
    QMetaObject::invokeMethod(presenter.openDialog(), "reject");
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return cancelled->done; }));
    ASSERT_TRUE(cancelled->value);
    EXPECT_FALSE(*cancelled->value);

    std::stop_source stop;
    auto stopped = start(stop.get_token());
    // Waits for the dialog to be visible, not just to exist. Otherwise the last check could pass
    // on a dialog that had never been shown.
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return presenter.openDialog() && presenter.openDialog()->property("visible").toBool(); }));
    // Becomes null if the dialog is deleted, so the check below can accept both a deleted and a
    // hidden dialog.
    QPointer<QObject> open = presenter.openDialog();
    stop.request_stop();
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return stopped->done; }));
    ASSERT_TRUE(stopped->value);
    EXPECT_FALSE(*stopped->value);
    EXPECT_TRUE(!open || !open->property("visible").toBool()) << "the dialog closes when its caller stops";
}

TEST_F(SaveDialogPresenterTest, WithoutADocumentsFolderTheDialogStartsAtHome) {
    // The temporary home has to start without the folder, or the fallback would not be reached.
    ASSERT_FALSE(QFileInfo::exists(home.path() + "/Documents"));
    auto accepted = start();
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return presenter.openDialog() != nullptr; }));
    QObject* dialog = presenter.openDialog();
    EXPECT_EQ(dialog->property("currentFolder").toUrl().toLocalFile(), home.path());
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return accepted->done; }));
    ASSERT_TRUE(accepted->value && *accepted->value);
    EXPECT_EQ(accepted->value->value().toStdString(), (home.path() + "/Планёрка-transcript.txt").toStdString());
}

} // namespace
} // namespace sorvel::platform
