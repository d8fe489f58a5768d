// The record values and the library's fixed rules: titles, duration captions, badges, shares,
// new voices, the introduction record and its search.

#include "LibraryFixture.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Library/JsonWriter.h"
#include "SorvelProto/Library/ProtoData.h"
#include "SorvelProto/Library/SpeakerNames.h"
#include "SorvelProto/Library/Title.h"

#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

using test::LibraryTest;

// Counts pieces, not code units: a letter with its combining accent is one piece of two units, so
// 65 of them make a text of 130 units. Zero times gives an empty string.
QString repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A short title is the first line that holds text, kept to 64 characters, with an ellipsis where
// something was cut. Cutting also drops punctuation left hanging: 61 letters followed by ", —"
// fill the 64 exactly, yet the title ends right after the letters.
TEST(TitleTest, ShortTitles) {
    // With a space and 29 more letters this makes 70 characters. The space at 40 is late enough to
    // cut at, so the whole second word goes.
    const QString forty = repeated(QStringLiteral("б"), 40);
    // Also 70 characters with its tail, but a space after 32 comes too early to cut at. The second
    // word is split instead, keeping 32 + 1 + 31 = 64.
    const QString thirtyTwo = repeated(QStringLiteral("в"), 32);
    struct Case {
        QString title;
        QString expected;
    } const cases[] = {
        {QString(), QStringLiteral("Без названия")},
        {QStringLiteral("   "), QStringLiteral("Без названия")},
        {QStringLiteral("\n\n"), QStringLiteral("Без названия")},
        {QStringLiteral("  План\nвторая строка"), QStringLiteral("План")},
        {QStringLiteral("\n\nВторая"), QStringLiteral("Вторая")},
        // A CR LF pair is one character and no line break.
        {QStringLiteral("Раз\r\nдва"), QStringLiteral("Раз\r\nдва")},
        {forty + QStringLiteral(" ") + repeated(QStringLiteral("г"), 29), forty + QStringLiteral("…")},
        {thirtyTwo + QStringLiteral(" ") + repeated(QStringLiteral("д"), 37),
         thirtyTwo + QStringLiteral(" ") + repeated(QStringLiteral("д"), 31) + QStringLiteral("…")},
        {repeated(QStringLiteral("е"), 64), repeated(QStringLiteral("е"), 64)},
        {repeated(QStringLiteral("ж"), 65), repeated(QStringLiteral("ж"), 64) + QStringLiteral("…")},
        {repeated(QStringLiteral("з"), 61) + QStringLiteral(", —") + QStringLiteral("хвост"),
         repeated(QStringLiteral("з"), 61) + QStringLiteral("…")},
        // Sixty-five characters of which each is a letter with a combining accent.
        {repeated(QStringLiteral("е\u0301"), 65),
         repeated(QStringLiteral("е\u0301"), 64) + QStringLiteral("…")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Title::shortTitle(c.title), c.expected) << c.title.toStdString();
    // The shown title is trimmed at its ends but keeps its inner line break, where the short one
    // would stop after the first line.
    EXPECT_EQ(Title::shown(QStringLiteral("  Раз\nДва \n")), QStringLiteral("Раз\nДва"));
    EXPECT_EQ(Title::shown(QStringLiteral(" \n")), QStringLiteral("Без названия"));
}

TEST(RecordRulesTest, DurationCaptionsAndTheirReading) {
    // Rounded to whole seconds before it is split into fields: 59.5 becomes 60, which carries into
    // the minutes instead of reading 00:60.
    EXPECT_EQ(Library::length(59.5), QStringLiteral("01:00"));
    EXPECT_EQ(Library::length(307), QStringLiteral("05:07"));
    // The hours appear from 3600 seconds on and are not padded, while minutes and seconds keep two
    // digits.
    EXPECT_EQ(Library::length(3600), QStringLiteral("1:00:00"));
    EXPECT_EQ(Library::length(3723.4), QStringLiteral("1:02:03"));
    // A negative length and one that is not a number both read as zero, so a caption can be made
    // from either.
    EXPECT_EQ(Library::length(-5), QStringLiteral("00:00"));
    EXPECT_EQ(Library::length(std::nan("")), QStringLiteral("00:00"));
    // The way back from a caption: 1 * 3600 + 2 * 60 + 3 = 3723.
    EXPECT_EQ(Library::seconds(QStringLiteral("1:02:03")), 3723);
    EXPECT_EQ(Library::seconds(QStringLiteral("05:07")), 307);
    // A document's caption counts characters and is no time, so it reads as zero seconds.
    EXPECT_EQ(Library::seconds(QStringLiteral("23 знака")), 0);
    EXPECT_EQ(Library::seconds(QStringLiteral("1:2:3:4")), 0);
    // Empty parts are skipped before the parts are counted: two remain, 5 * 60 + 7 = 307, whereas
    // four filled parts are refused above.
    EXPECT_EQ(Library::seconds(QStringLiteral("::05:07")), 307);
    EXPECT_EQ(Library::labelNumber(QStringLiteral("Собеседник 3")), 3);
    EXPECT_EQ(Library::labelNumber(QStringLiteral("Собеседник")), std::nullopt);
    EXPECT_EQ(Library::labelNumber(QString()), std::nullopt);
}

// Ids are written in upper case in the RFC 4122 order of their bytes.
TEST(RecordRulesTest, IdsAreWrittenInUpperCase) {
    // Leading zeros must stay, and the rising and falling digits would show bytes swapped within a
    // group. The last id sets the top bit of its first group, where a sign carried along would
    // show.
    for (const char* text : {"00000000-0000-0000-0000-000000000000", "ffffffff-ffff-ffff-ffff-ffffffffffff",
                             "01234567-89ab-cdef-0123-456789abcdef", "fedcba98-7654-3210-8edc-ba9876543210",
                             "80000001-8001-4001-8001-800000000001"}) {
        const QUuid id(QString::fromLatin1(text));
        EXPECT_EQ(upperCaseUuid(id), QString::fromLatin1(text).toUpper()) << text;
    }
}

TEST(RecordRulesTest, BadgesFollowThePhase) {
    RecordProcessingState state;
    state.phase = ProcessingPhase::pending;
    EXPECT_EQ(Library::badge(state), ItemBadge::working(-1));
    state.phase = ProcessingPhase::transcribing;
    // Transcribing without any progress yet looks the same as pending: -1 stands where the
    // percentage would be.
    EXPECT_EQ(Library::badge(state), ItemBadge::working(-1));
    state.progress = 0.457;
    // The percentage is cut, not rounded: 45.7 shows as 45.
    EXPECT_EQ(Library::badge(state), ItemBadge::working(45));
    state.phase = ProcessingPhase::finalizing;
    // The progress of 0.457 is still in the state; from here on the phase alone decides the badge.
    EXPECT_EQ(Library::badge(state), ItemBadge::finalizing());
    state.phase = ProcessingPhase::failed;
    EXPECT_EQ(Library::badge(state), ItemBadge::failed());
}

// Each voice gets the same name and shade, so lines made here differ in voice by the number alone.
Turn line(int voice, const QString& text) {
    return {freshID(),
            Voice{voice, QStringLiteral("Голос"), Voice::shade(1)},
            QStringLiteral("Голос"),
            std::nullopt,
            text,
            QStringLiteral("00:00")};
}

TEST(RecordRulesTest, SharesCountCharactersPerVoice) {
    EXPECT_TRUE(Library::shares({}).isEmpty());
    // Lines without text add up to zero characters, and no share can be taken of that: the result
    // is empty, not a division by zero.
    EXPECT_TRUE(Library::shares({line(0, {}), line(100, {})}).isEmpty());
    // Voice 0 has 20 + 10 of 40 characters, 0.75, and voice 100 has 10, 0.25. Counting code units
    // would make the accented letters 20 and the first share 0.8. Voice 0 is listed first although
    // voice 100 speaks first.
    const QList<Share> shares = Library::shares({line(100, repeated(QStringLiteral("а"), 10)),
                                                 line(0, repeated(QStringLiteral("б"), 20)),
                                                 line(0, repeated(QStringLiteral("е\u0301"), 10))});
    ASSERT_EQ(shares.size(), 2);
    EXPECT_EQ(shares[0].voice.id, 0);
    EXPECT_DOUBLE_EQ(shares[0].weight, 0.75);
    EXPECT_DOUBLE_EQ(shares[1].weight, 0.25);
    // Four code units but two characters: the letter with its accent, and the CR LF pair.
    EXPECT_EQ(Graphemes::count(QStringLiteral("e\u0301\r\n")), 2);
    // Stored lines are counted in their UTF-8: the same count for every kind of text.
    for (const QString& text :
         {QString(), QStringLiteral("Привет, мир"), QStringLiteral("plain ascii"),
          QStringLiteral("e\u0301\r\n"), QStringLiteral("ж\u0483\u0489"), QStringLiteral("ґанок і їжак"),
          QStringLiteral("\u0580\u0590\u05D0"), QStringLiteral("😀 и 👩‍👩‍👧"),
          QStringLiteral("a\rb"), repeated(QStringLiteral("ёж "), 40) + QStringLiteral("\u0301"),
          repeated(QStringLiteral("длинная строка без особых знаков "), 20)}) {
        // Held in a variable because the view below only points at these bytes; a temporary array
        // would be gone before the count.
        const QByteArray utf8 = text.toUtf8();
        EXPECT_EQ(Graphemes::count(std::string_view(utf8.constData(), std::size_t(utf8.size()))),
                  Graphemes::count(text))
            << text.toStdString();
    }

    Item item;
    // A share of the unknown voice is listed but does not count as a speaker.
    item.shares = {Share{freshID(), Voice::unknown(), 1.0}};
    EXPECT_EQ(item.voiceCount(), 0);
}

TEST_F(LibraryTest, TheIntroductionRecordAndItsSearch) {
    Library library(manual.clock());
    const QList<Item> items = library.items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, 1);
    EXPECT_EQ(items[0].badge, ItemBadge::summary());
    const QList<Turn> lines = library.turns(1);
    ASSERT_EQ(lines.size(), 30);
    EXPECT_EQ(lines[0].voice, Voice::sampleThree());
    EXPECT_EQ(lines[1].voice, Voice::me());
    EXPECT_EQ(lines[0].time, QStringLiteral("00:00"));
    EXPECT_LT(Library::seconds(lines.back().time), 300);
    // Must stop the test when missing, since the next line dereferences the path.
    ASSERT_TRUE(library.audio(1).has_value()) << "the build tree carries the recording";
    EXPECT_TRUE(library.audio(1)->endsWith(QStringLiteral("share/sorvel/sorvel_intro.mp3")));

    // The search ignores case and answers with the whole line that matched, not just the words
    // found.
    EXPECT_EQ(ProtoData::transcriptHits(items[0], QStringLiteral("ПАМЯТЬ твоих"), library), lines[1].text);
    EXPECT_EQ(ProtoData::transcriptHits(items[0], QString(), library), std::nullopt);
    // An id without a record has no lines to search and gives no hit.
    Item unknown;
    unknown.id = 4242;
    EXPECT_EQ(ProtoData::transcriptHits(unknown, QStringLiteral("а"), library), std::nullopt);

    // Hiding twice is one change: the revision below goes up once.
    library.hideIntroduction();
    library.hideIntroduction();
    EXPECT_EQ(library.demoRevision(), 1);
    EXPECT_TRUE(library.items().isEmpty());
    EXPECT_TRUE(library.turns(1).isEmpty());
    Library again(manual.clock());
    EXPECT_TRUE(again.introductionHidden()) << "the choice is kept in the defaults";
}

TEST_F(LibraryTest, NewVoicesAndNamedVoices) {
    Library library(manual.clock());
    // No record has this id, so numbering starts at 1.
    EXPECT_EQ(library.newVoice(5000), (Voice{1, QStringLiteral("Спикер 1"), Voice::shade(1.0)}));
    const int id = library.addText(QStringLiteral("  Первая строка\n\n  вторая  \nтретья"));
    EXPECT_EQ(library.newVoice(id).id, 10);
    EXPECT_EQ(library.newVoice(id).color, Voice::shade(0.34));
    // A given name takes the place of the automatic one.
    EXPECT_EQ(library.newVoice(id, QStringLiteral("Аня")).name, QStringLiteral("Аня"));
    EXPECT_FALSE(library.hasNamedVoices(id));
    EXPECT_FALSE(library.hasNamedVoices(5000));
    // Spaces around an automatic name do not matter, and a number at the end does not make a
    // chosen name automatic.
    EXPECT_TRUE(Voice::isAutomaticName(QStringLiteral(" Спикер 10 ")));
    EXPECT_FALSE(Voice::isAutomaticName(QStringLiteral("Аня 2")));
}

TEST_F(LibraryTest, PastedTextBecomesARecord) {
    Library library(manual.clock());
    const int id = library.addText(QStringLiteral("  Первая строка\n\n  вторая  "));
    EXPECT_EQ(id, 1000);
    const Item item = *library.item(id);
    EXPECT_EQ(item.title, QStringLiteral("Первая строка"));
    // The text is trimmed as a whole and then counted with the gap between its lines: 13 + 4 + 6 =
    // 23.
    EXPECT_EQ(item.duration, QStringLiteral("23 знака"));
    EXPECT_EQ(item.kind, ItemKind::document);
    EXPECT_EQ(item.origin, QStringLiteral("Вставленный текст"));
    const QList<Turn> lines = library.turns(id);
    // The blank line makes no turn, and each remaining line loses the spaces around it.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].text, QStringLiteral("вторая"));
    EXPECT_EQ(lines[1].voice, Voice::unknown());
    EXPECT_EQ(library.item(library.addText(QString()))->duration, QStringLiteral("0 знаков"));

    Library fresh(manual.clock());
    EXPECT_EQ(fresh.item(id)->kind, ItemKind::document);
    EXPECT_EQ(fresh.item(id)->duration, QStringLiteral("23 знака"));
    // The character count lives in the caption; the numeric duration of a document stays zero.
    EXPECT_EQ(fresh.storedForm().items.back().duration, 0);
}

TEST_F(LibraryTest, NamingAVoiceOnScreenIsUndone) {
    // The names are shared by the whole process, so undoing both steps also leaves this voice
    // unnamed for the tests that follow.
    SpeakerNames& names = SpeakerNames::shared();
    const Voice voice{4711, QStringLiteral("Собеседник 1"), Voice::shade(1)};
    names.assign(QStringLiteral("Аня"), voice);
    // The second name replaces the first but has an undo step of its own, so names come back one
    // at a time, the latest first.
    names.assign(QStringLiteral("Анна"), voice);
    EXPECT_EQ(names.shown(4711, voice.name), QStringLiteral("Анна"));
    undo();
    EXPECT_EQ(names.shown(4711, voice.name), QStringLiteral("Аня"));
    undo();
    EXPECT_EQ(names.name(4711), std::nullopt);
    EXPECT_EQ(undoSteps.size(), 0u);
}

} // namespace
} // namespace sorvel::proto
