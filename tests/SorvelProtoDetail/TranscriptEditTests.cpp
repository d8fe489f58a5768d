// Transcript editing and find and replace over a real library and the real root state in the
// test's home: matching as a table, then typing, replacing, undoing and returning to the
// recognised text, with the library, the journal and the undo stack checked.

#include "../SorvelProtoLibrary/LibraryFixture.h"
#include "DetailFixture.h"
#include "Detail/TranscriptEdit.h"
#include "Detail/TranscriptMatch.h"
#include "Journal/Trace.h"
#include "Notes/NotesState.h"
#include "Recording/RecordingState.h"
#include "RootState/AppState.h"
#include "support/EventLoop.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

TEST(TranscriptMatchTest, MatchesAndReplacesAsTheTableSays) {
    // Two code units that make one character, the decomposed spelling of the precomposed ё. The
    // rows use it on either side of the search to show that the two spellings match each other.
    const QString e = QStringLiteral("е\u0308"); // ё written as е and a combining diaeresis
    struct Case {
        QString text, find, replacement;
        int count;
        QString replaced;
    };
    // Matching respects case and keeps ё apart from е. Scanning goes left to right without
    // overlap: in "ааа" the search "аа" takes the first two letters and leaves the third, so the
    // count is 1 and the result "ба". An empty replacement deletes the matches and leaves the
    // spaces around them, which is why ",  и " has two in a row. An empty search finds nothing.
    const QList<Case> cases{
        {QStringLiteral("Бюджет и бюджет"), QStringLiteral("Бюджет"), QStringLiteral("План"), 1, QStringLiteral("План и бюджет")},
        {QStringLiteral("бюджет"), QStringLiteral("Бюджет"), QStringLiteral("x"), 0, QStringLiteral("бюджет")},
        {QStringLiteral("ёлка и елка"), QStringLiteral("елка"), QStringLiteral("ель"), 1, QStringLiteral("ёлка и ель")},
        {e + QStringLiteral("лка"), QStringLiteral("ёлка"), QStringLiteral("ель"), 1, QStringLiteral("ель")},
        {QStringLiteral("ёлка"), e + QStringLiteral("лка"), QStringLiteral("ель"), 1, QStringLiteral("ель")},
        {QStringLiteral("ааа"), QStringLiteral("аа"), QStringLiteral("б"), 1, QStringLiteral("ба")},
        {QStringLiteral("да, да и да"), QStringLiteral("да"), QString(), 3, QStringLiteral(",  и ")},
        // One character is too short to search for, also when it is two code units.
        {QStringLiteral("а а а"), QStringLiteral("а"), QStringLiteral("б"), 0, QStringLiteral("а а а")},
        {e + QStringLiteral(" ") + e, e, QStringLiteral("б"), 0, e + QStringLiteral(" ") + e},
        // A match ends on a character's end: the stressed а is not the bare one.
        {QStringLiteral("ва\u0301за"), QStringLiteral("ва"), QStringLiteral("x"), 0, QStringLiteral("ва\u0301за")},
        {QStringLiteral("про бюджет"), QString(), QStringLiteral("x"), 0, QStringLiteral("про бюджет")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.find.toStdString());
        // Both functions run on the same row, so the number shown to the user and the number of
        // places changed cannot drift apart unnoticed.
        EXPECT_EQ(TranscriptMatch::count(c.text, c.find), c.count);
        EXPECT_EQ(TranscriptMatch::replaced(c.text, c.find, c.replacement), c.replaced);
    }
}

TEST(TranscriptMatchTest, TheCountLabelIsADashUntilTwoCharacters) {
    // The dash wins over the count passed in: 4 is ignored because the search text is a single
    // character.
    EXPECT_EQ(FindBarRules::countLabel(QStringLiteral("а"), 4), QStringLiteral("—"));
    // Length is measured in characters, not code units: this string has size 2 but still counts as
    // one.
    EXPECT_EQ(FindBarRules::countLabel(QStringLiteral("е\u0308"), 4), QStringLiteral("—"));
    // From two characters on, a zero is shown as a number, so "nothing found" looks different from
    // "too short to search".
    EXPECT_EQ(FindBarRules::countLabel(QStringLiteral("аб"), 0), QStringLiteral("0"));
    EXPECT_EQ(FindBarRules::countLabel(QStringLiteral("аб"), 12), QStringLiteral("12"));
    EXPECT_FALSE(FindBarRules::found(0));
    EXPECT_TRUE(FindBarRules::found(1));
}

// Holds one open record of three lines and drives the editor as the interface would. Tests compare
// two views: texts() reads what the library holds, while edit.edited() tells which turns count as
// edited.
class TranscriptEditTest : public test::LibraryTest {
protected:
    TranscriptEditTest() {
        library.hideIntroduction();
        id = record(QStringLiteral("S-edit"), {QStringLiteral("Бюджет на август"), QStringLiteral("бюджет и бюджет отдела"),
                                               QStringLiteral("Ничего по теме")});
        // The search and replace calls take no record id, so the record has to be open before they
        // are used.
        app.openItem(id, Filter::all);
    }

    // Spoken by an unnamed voice: the library's start-up passes bind no person to it, so the
    // lines keep their ids (a line whose speaker changes is a new line).
    int record(const QString& session, const QStringList& lines) {
        const Voice voice{100, QStringLiteral("Собеседник 1"), QColor("#F4EFE6")};
        QList<Turn> turns;
        for (const QString& line : lines)
            turns.append({freshID(), voice, voice.name, std::nullopt, line, QStringLiteral("00:00")});
        return test::finishedRecording(library, session, session, QDateTime::currentDateTime(), 10,
                                       home.path() + QStringLiteral("/a/") + session + QStringLiteral(".m4a"), turns);
    }
    [[nodiscard]] QStringList texts(int item) const {
        QStringList out;
        for (const Turn& turn : library.turns(item)) out.append(turn.text);
        return out;
    }
    // Fetched afresh from the library on each call and returned by value, so a test sees the
    // current text and not a copy from before an edit. The index must exist, as at() does not
    // check it in release builds.
    [[nodiscard]] Turn turn(int item, int at) const { return library.turns(item).at(at); }
    // What the editing field does on each change.
    void typeInto(int item, int at, const QString& text) {
        edit.type(item, turn(item, at).id.toString(QUuid::WithoutBraces), text);
    }
    // Gives the whole journal so far, or an empty string if the file cannot be opened. A test that
    // wants just the new entries remembers the earlier length and looks past it.
    [[nodiscard]] static QString journal() {
        QFile file(Trace::filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void replaceAll(const QString& find, const QString& replacement) {
        // The search and its replacement are state of the editor, so both are set before
        // replaceAll(), which takes no arguments. The search text stays set afterwards, and
        // matchCount() goes on answering for it.
        edit.setFind(find);
        edit.setReplace(replacement);
        edit.replaceAll();
    }

    // Members are built in the order declared and destroyed in reverse. Each initialiser uses the
    // ones above it, so library must come before app, and app before edit.
    Library library{manual.clock()};
    NotesState notes{nullptr};
    RecordingState recording{false};
    AppState app{library, notes, recording, manual.clock()};
    TranscriptEdit edit{library, app};
    int id = 0;
};

TEST_F(TranscriptEditTest, TypingReplacingTypingAgainUndoingAndRevertingKeepEveryTextInPlace) {
    const QStringList original = texts(id);
    const QUuid first = turn(id, 0).id;
    // Attached before the first keystroke, so the later count of 1 also covers the loading step,
    // which must not signal.
    QSignalSpy saved(&edit, &TranscriptEdit::savedAtChanged);

    // Loading the field writes nothing and stamps no edit time.
    typeInto(id, 0, original[0]);
    EXPECT_EQ(texts(id), original);
    EXPECT_TRUE(edit.edited().isEmpty());

    typeInto(id, 0, QStringLiteral("Бюджет на сентябрь"));
    // Follows at once, with no event loop run in between, so both changes fall into the same
    // burst.
    typeInto(id, 0, QStringLiteral("Бюджет на сентябрь!"));
    EXPECT_EQ(texts(id)[0], QStringLiteral("Бюджет на сентябрь!"));
    EXPECT_EQ(turn(id, 0).id, first) << "an edited line keeps its id";
    EXPECT_EQ(edit.edited().value(first), QStringLiteral("Бюджет на сентябрь!"));
    // The edit time of typed text is set later, from the event loop, so the test has to wait for
    // it. The text itself is in the library straight away, as the checks above show.
    ASSERT_TRUE(test::waitUntil([&] { return edit.savedAt().has_value(); }));
    EXPECT_EQ(saved.count(), 1) << "a burst of typing settles once";

    edit.setFind(QStringLiteral("бюджет"));
    EXPECT_EQ(edit.matchCount(), 2);
    replaceAll(QStringLiteral("бюджет"), QStringLiteral("план"));
    EXPECT_EQ(texts(id), (QStringList{QStringLiteral("Бюджет на сентябрь!"), QStringLiteral("план и план отдела"),
                                      original[2]}));
    // One replace-all makes one undo entry, however many matches it changed. This is an ASSERT
    // because last() on an empty stack would be undefined.
    ASSERT_EQ(app.undoCount(), 1);
    EXPECT_EQ(app.undoStack().last().title, QStringLiteral("замену «бюджет» на «план»"));
    EXPECT_EQ(edit.matchCount(), 0);

    // Typed into the replaced line after the replacement: the undo leaves that typing alone.
    replaceAll(QStringLiteral("Бюджет"), QStringLiteral("Смета"));
    typeInto(id, 1, QStringLiteral("план и план отдела, да"));
    app.undo();
    EXPECT_EQ(texts(id), (QStringList{QStringLiteral("Бюджет на сентябрь!"), QStringLiteral("план и план отдела, да"),
                                      original[2]}));
    EXPECT_EQ(edit.text(turn(id, 0)), QStringLiteral("Бюджет на сентябрь!"));
    EXPECT_TRUE(journal().contains(QStringLiteral("отменил замену «Бюджет» - реплик 1")));

    // Now the older replacement, whose one turn has been typed into since. The text stays, yet the
    // entry is used up and the journal still says 1: it counts the turns the replacement covered,
    // not those put back.
    app.undo();
    EXPECT_EQ(texts(id)[1], QStringLiteral("план и план отдела, да")) << "typed since the replacement";
    EXPECT_TRUE(journal().contains(QStringLiteral("отменил замену «бюджет» - реплик 1")));
    EXPECT_EQ(app.undoCount(), 0);

    edit.revert(id);
    EXPECT_EQ(texts(id), original);
    EXPECT_TRUE(edit.edited().isEmpty());
    EXPECT_FALSE(edit.savedAt().has_value());
    EXPECT_TRUE(journal().contains(QStringLiteral("вернул оригинал расшифровки - реплик 2")));
    // Written out first, because the second Library reads the stored data and would otherwise not
    // be sure to see the revert.
    library.flush();
    Library reread{manual.clock()};
    QStringList stored;
    for (const Turn& line : reread.turns(id)) stored.append(line.text);
    EXPECT_EQ(stored, original);
}

TEST_F(TranscriptEditTest, AnUndoPutsBackTheEditsOfBeforeTheReplacementAndTheLibrarysTextsOfThen) {
    typeInto(id, 2, QStringLiteral("Ничего по бюджету"));
    const QHash<QUuid, QString> beforeReplace = edit.edited();
    replaceAll(QStringLiteral("бюджет"), QString());
    EXPECT_EQ(texts(id), (QStringList{QStringLiteral("Бюджет на август"), QStringLiteral(" и  отдела"),
                                      QStringLiteral("Ничего по у")}));
    typeInto(id, 0, QStringLiteral("Август"));
    app.undo();
    QHash<QUuid, QString> expected = beforeReplace;
    expected.insert(turn(id, 0).id, QStringLiteral("Август"));
    EXPECT_EQ(edit.edited(), expected) << "the replaced turns lose their replacement, the typing since stays";
    EXPECT_EQ(texts(id), (QStringList{QStringLiteral("Август"), QStringLiteral("бюджет и бюджет отдела"),
                                      QStringLiteral("Ничего по бюджету")}));
    EXPECT_TRUE(journal().contains(QStringLiteral("отменил замену «бюджет» - реплик 2")));
    // No wait is needed here, unlike after typing alone: a replacement sets the edit time at once.
    ASSERT_TRUE(edit.savedAt().has_value());
}

// The editing fields coming on screen after a replace-all, and a field that only echoes the
// text it shows: the undo still gives every replaced turn its text back.
TEST_F(TranscriptEditTest, AnUndoAfterTheFieldsLoadedTheReplacedTextsStillUndoes) {
    const QStringList original = texts(id);
    // Taken before the replacement and still valid after it, since an edited turn keeps its id.
    const QString line = turn(id, 1).id.toString(QUuid::WithoutBraces);
    replaceAll(QStringLiteral("бюджет"), QStringLiteral("план"));
    for (int at = 0; at < 3; ++at) edit.load(id, turn(id, at).id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(edit.edited().size(), 1) << "a load is no edit";
    EXPECT_TRUE(edit.isEdited(line));
    app.undo();
    EXPECT_EQ(texts(id), original);
    EXPECT_TRUE(edit.edited().isEmpty());

    replaceAll(QStringLiteral("бюджет"), QStringLiteral("план"));
    // Goes through type() this time, not load(), with exactly the text already there. What
    // protects a line from the undo is a different text, not the mere call.
    typeInto(id, 1, texts(id)[1]);
    app.undo();
    EXPECT_EQ(texts(id), original) << "the same text typed again is no typing";
    EXPECT_EQ(edit.text(turn(id, 1)), original[1]);
}

// The edit time belongs to the record edited: another record shows none.
TEST_F(TranscriptEditTest, TheEditTimeIsThatOfTheRecordEdited) {
    const int other = record(QStringLiteral("S-other"), {QStringLiteral("Другая запись")});
    // Works on the first record, which is still open: recording the second one does not switch to
    // it.
    replaceAll(QStringLiteral("бюджет"), QStringLiteral("план"));
    EXPECT_FALSE(edit.savedAtOf(id).isEmpty());
    EXPECT_EQ(edit.savedAtOf(id), edit.savedAtText());
    EXPECT_TRUE(edit.savedAtOf(other).isEmpty());
    app.openItem(other, Filter::all);
    typeInto(other, 0, QStringLiteral("Другая запись!"));
    ASSERT_TRUE(test::waitUntil([&] { return !edit.savedAtOf(other).isEmpty(); }));
    // Editing a second record adds its own time and leaves the first one's in place.
    EXPECT_FALSE(edit.savedAtOf(id).isEmpty());
    edit.revert(other);
    // The times are cleared for every record, not just for the one reverted.
    EXPECT_TRUE(edit.savedAtOf(id).isEmpty());
    EXPECT_TRUE(edit.savedAtOf(other).isEmpty());
}

TEST_F(TranscriptEditTest, ASearchThatFindsNothingOrIsTooShortChangesNothing) {
    const QStringList original = texts(id);
    // The letter does occur in the texts, so the zero comes from the length rule. Too short a
    // search is passed over silently, whereas the longer «смета» below gets a notice.
    replaceAll(QStringLiteral("б"), QStringLiteral("x"));
    EXPECT_EQ(edit.matchCount(), 0);
    // Checked before the next replacement, which sets a notice of its own.
    EXPECT_FALSE(app.undoNotice().has_value());
    replaceAll(QStringLiteral("смета"), QStringLiteral("x"));
    EXPECT_EQ(texts(id), original);
    // A replacement that changes nothing leaves no undo entry and no edit time, so there is no
    // empty step to undo.
    EXPECT_EQ(app.undoCount(), 0);
    EXPECT_FALSE(edit.savedAt().has_value());
    EXPECT_EQ(app.undoNotice(), QStringLiteral("«смета» в этой записи не нашлось"));
}

TEST_F(TranscriptEditTest, ARevertOfAnotherRecordClearsEveryEditAndWritesOnlyWhatItRemembers) {
    const int other = record(QStringLiteral("S-other"), {QStringLiteral("Другая запись")});
    typeInto(id, 0, QStringLiteral("Правка"));
    app.openItem(other, Filter::all);
    // Remembered so that the check below looks just at what the revert itself adds.
    const QString before = journal();
    edit.revert(other);
    EXPECT_TRUE(edit.edited().isEmpty());
    // The first record's edit is no longer listed in edited(), but its text in the library stays
    // as typed: a revert writes texts for the record it is given.
    EXPECT_EQ(texts(id)[0], QStringLiteral("Правка"));
    EXPECT_EQ(texts(other), QStringList{QStringLiteral("Другая запись")});
    EXPECT_FALSE(journal().mid(before.size()).contains(QStringLiteral("вернул оригинал")));
    // Its own remembered texts are still there for the first record.
    edit.revert(id);
    // Works although edited() was emptied above, so the recognised texts are kept apart from the
    // list of edits.
    EXPECT_EQ(texts(id)[0], QStringLiteral("Бюджет на август"));
}

// Fault mended: «Вернуть оригинал» on a record nobody edited did nothing at all.
TEST_F(TranscriptEditTest, ARevertWithNothingEditedSaysSoAndChangesNothing) {
    const QStringList original = texts(id);
    const QString before = journal();
    edit.revert(id);
    // The message goes out through the same notice as an unsuccessful search. Neither the library
    // nor the journal is written to.
    EXPECT_EQ(app.undoNotice(), QStringLiteral("Правок в этой записи нет - возвращать нечего"));
    EXPECT_EQ(texts(id), original);
    EXPECT_FALSE(journal().mid(before.size()).contains(QStringLiteral("вернул оригинал")));
}

} // namespace
