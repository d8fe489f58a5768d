// The phone link's frames and wire records, read and written as the phone speaks them.

#include "SorvelProto/Link/Frame.h"
#include "SorvelProto/Link/LinkJson.h"
#include "SorvelStorage/DecodingError.h"

#include <gtest/gtest.h>
#include <map>

namespace sorvel::proto::SorvelLink {
namespace {

TEST(LinkFrame, LengthsAndPrefixes) {
    struct Case {
        QByteArray buffer;
        std::optional<quint32> length;
    };
    const Case cases[] = {
        {QByteArray::fromHex("000001"), std::nullopt},
        {QByteArray(), std::nullopt},
        {QByteArray::fromHex("00000100"), 256},
        {QByteArray::fromHex("00000100ff"), 256},
        {QByteArray::fromHex("ffffffff"), 4'294'967'295u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(length(c.buffer), c.length) << c.buffer.toHex().constData();
    EXPECT_EQ(lengthPrefix(0), QByteArray::fromHex("00000000"));
    EXPECT_EQ(lengthPrefix(63'999), QByteArray::fromHex("0000f9ff"));
    EXPECT_EQ(frame("{}"), QByteArray::fromHex("00000002") + "{}");
}

std::optional<Envelope> envelopeOf(const char* json) {
    try {
        return readEnvelope(QByteArray(json));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

const QDateTime nineThirty(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);

TEST(LinkEnvelope, ReadsKindsDatesAndAbsentKeys) {
    const auto bare = envelopeOf(
        R"({"version":1,"name":"call.m4a","bytes":5,"recordedAt":"2025-03-01T09:30:00Z","title":"Звонок","from":"Пиксель"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->kind, std::nullopt);
    EXPECT_EQ(bare->since, std::nullopt);
    EXPECT_EQ(bare->uuid, std::nullopt);
    EXPECT_EQ(bare->recordedAt, nineThirty);
    EXPECT_EQ(bare->bytes, 5);

    // Each case sets one key of an otherwise minimal envelope (nullptr leaves the key out).
    struct Case {
        const char* key;
        const char* value;
        bool reads;
        std::optional<Kind> kind = std::nullopt;
        std::optional<QDateTime> since = std::nullopt;
    };
    const Case cases[] = {
        {"kind", R"("pull")", true, Kind::pull},
        {"kind", R"("sync")", true, Kind::sync},
        {"kind", R"("link")", true, Kind::link},
        {"kind", R"("audio")", true, Kind::audio},
        {"kind", "null", true},
        {"kind", R"("upload")", false},
        {"kind", "1", false},
        {"since", R"("2025-03-01T09:30:00Z")", true, std::nullopt, nineThirty},
        {"since", R"("2025-03-01T12:30:00+03:00")", true, std::nullopt, nineThirty},
        {"since", R"("2025-03-01T05:00:00-04:30")", true, std::nullopt, nineThirty},
        {"since", R"("2025-03-01T09:30:00.500Z")", false},
        {"since", R"("2025-03-01 09:30:00Z")", false},
        {"since", R"("2025-03-01T12:30:00+0300")", false},
        {"since", R"("2025-03-01")", false},
        {"version", R"("1")", false},
        {"bytes", "1.5", false},
        {"recordedAt", R"("2025-03-01T09:30:00.5Z")", false},
        {"version", nullptr, false},
        {"name", nullptr, false},
        {"bytes", nullptr, false},
        {"recordedAt", nullptr, false},
        {"title", "null", false},
        {"from", nullptr, false},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> fields = {
            {"version", "1"},    {"name", R"("a")"},
            {"bytes", "0"},      {"recordedAt", R"("2025-03-01T09:30:00Z")"},
            {"title", R"("t")"}, {"from", R"("f")"}};
        if (c.value)
            fields[c.key] = c.value;
        else
            fields.erase(c.key);
        std::string json = "{";
        for (const auto& [key, value] : fields)
            json += (json.size() > 1 ? "," : "") + ("\"" + key + "\":") + value;
        json += "}";
        const auto read = envelopeOf(json.c_str());
        ASSERT_EQ(read.has_value(), c.reads) << json;
        if (!read) continue;
        EXPECT_EQ(read->kind, c.kind) << json;
        EXPECT_EQ(read->since, c.since) << json;
    }
}

TEST(LinkEnvelope, WritesCompactAndRoundTrips) {
    Envelope envelope{1,         "call.m4a", 200'000,    nineThirty.addMSecs(700), "Звонок / план",
                      "Пиксель", Kind::sync, nineThirty, QStringLiteral("u-1")};
    const QByteArray json = write(envelope);
    EXPECT_FALSE(json.contains('\n'));
    EXPECT_TRUE(json.contains(R"("recordedAt":"2025-03-01T09:30:00Z")")) << json.constData();
    EXPECT_TRUE(json.contains("Звонок")) << "non-ASCII stays unescaped";
    Envelope expected = envelope;
    expected.recordedAt = nineThirty;
    EXPECT_EQ(readEnvelope(json), expected);

    const QByteArray plain = write(Envelope{1, "a", 0, nineThirty, "t", "f", {}, {}, {}});
    for (const char* key : {"kind", "since", "uuid"})
        EXPECT_FALSE(plain.contains(key)) << key;
    EXPECT_EQ(write(Receipt{true, {}}), QByteArray(R"({"accepted":true})"));
    EXPECT_EQ(readReceipt(R"({"accepted":false,"reason":"нет места"})"),
              (Receipt{false, QStringLiteral("нет места")}));
}

Record sample() {
    Record record;
    record.uuid = "u-1";
    record.changedAt = nineThirty.addDays(1);
    record.id = QStringLiteral("linux:7");
    record.title = "Планёрка";
    record.date = nineThirty;
    record.duration = "05:03";
    record.turns = {{0, "Ты", "Начнём", "00:00"}, {2, "Аня", "Да", "00:04"}};
    return record;
}

TEST(LinkRecord, AbsentAndNullAndMissingKeys) {
    const QByteArray json = write(QList<Record>{sample()});
    for (const char* absent : {"summary", "madeOn", "note"})
        EXPECT_FALSE(json.contains(absent)) << absent;
    EXPECT_EQ(readRecords(json), QList<Record>{sample()});

    Record full = sample();
    full.summary = Digest{};
    full.summary->text = "Итог";
    full.summary->tasks = {"Отправить план"};
    full.note = "заметка";
    full.madeOn = "phone";
    EXPECT_EQ(readRecords(write(QList<Record>{full})), QList<Record>{full});

    const std::string base =
        R"({"uuid":"u","changedAt":"2025-03-01T09:30:00Z","title":"t","date":"2025-03-01T09:30:00Z","duration":"1:00")";
    struct Case {
        std::string tail;
        bool reads;
    };
    const Case cases[] = {
        {R"(,"turns":[]})", true},
        {R"(,"turns":[],"summary":null,"note":null,"id":null})", true},
        {"}", false},
        {R"(,"turns":null})", false},
        {R"(,"turns":[{"voiceID":1,"voiceName":"a","text":"b"}]})", false},
        {R"(,"turns":[{"voiceID":"1","voiceName":"a","text":"b","time":"0"}]})", false},
        {R"(,"turns":[],"note":5})", false},
        {R"(,"turns":[],"unknown":{"x":[1,2]}})", true},
    };
    for (const Case& c : cases) {
        const QByteArray text = QByteArray::fromStdString("[" + base + c.tail + "]");
        bool read = true;
        try {
            const auto records = readRecords(text);
            if (c.reads) {
                EXPECT_TRUE(records.front().turns.isEmpty());
                EXPECT_EQ(records.front().summary, std::nullopt);
            }
        } catch (const DecodingError&) {
            read = false;
        }
        EXPECT_EQ(read, c.reads) << c.tail;
    }
}

TEST(LinkSnapshot, LookGravesAndSummaryKey) {
    Snapshot snapshot{{sample()}, {{"gone", nineThirty}}, Look{"night", nineThirty.addSecs(60)}, {}};
    const QByteArray json = write(snapshot);
    EXPECT_FALSE(json.contains("summaryKey"));
    EXPECT_EQ(readSnapshot(json), snapshot);

    const Snapshot plain = readSnapshot(R"({"records":[],"graves":[]})");
    EXPECT_EQ(plain.look, std::nullopt);
    EXPECT_EQ(plain.summaryKey, std::nullopt);
    EXPECT_EQ(readSnapshot(R"({"records":[],"graves":[],"summaryKey":"k"})").summaryKey, QStringLiteral("k"));
    for (const char* bad :
         {R"({"records":[]})", R"({"graves":[]})", R"({"records":[],"graves":[],"look":{"theme":"a"}})",
          R"({"records":[],"graves":[{"uuid":"u","at":"2025-03-01T09:30:00.1Z"}]})", "[]", "{"})
        EXPECT_THROW(readSnapshot(bad), DecodingError) << bad;
}

} // namespace
} // namespace sorvel::proto::SorvelLink

#include "SorvelProto/Link/LinkProtocol.h"
#include "SorvelProto/Link/PairingCode.h"
#include "SorvelProto/Link/PhoneText.h"
#include "SorvelProto/Link/UploadFile.h"

namespace sorvel::proto::SorvelLink {
namespace {

TEST(LinkPairingCode, CodesKeysAndWhatCountsAsACode) {
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString code = newCode();
        ASSERT_TRUE(isCode(code)) << code.toStdString();
        seen.insert(code);
    }
    EXPECT_GT(seen.size(), 990);

    EXPECT_EQ(key(QStringLiteral("234567")), QByteArray("sorvel-link-v1:234567"));
    EXPECT_EQ(key(QStringLiteral("234567")).size(), 21);
    EXPECT_EQ(key(QStringLiteral("234 567")), key(QStringLiteral("234-567")));
    EXPECT_EQ(key(QString()).size(), 15);

    struct Case {
        const char* text;
        bool code;
    };
    const Case cases[] = {{"234567", true},  {"999999", true},        {"123456", false},
                          {"23456", false},  {"2345678", false},      {"abcdef", false},
                          {"23456 ", false}, {"２３４５６７", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isCode(QString::fromUtf8(c.text)), c.code) << c.text;
}

// A variation selector goes with the invisible fillers only where it stands alone: after what it
// may vary it is part of the character shown, and stays.
TEST(LinkPhoneText, VariationSelectorsStayOnlyAfterWhatTheyVary) {
    struct Case {
        const char16_t* text;
        const char16_t* plain;
    };
    const Case cases[] = {
        {u"\u2764\uFE0F", u"\u2764\uFE0F"},         // an emoji's presentation
        {u"1\uFE0F\u20E3", u"1\uFE0F\u20E3"},       // a keycap
        {u"\u2205\uFE00", u"\u2205\uFE00"},         // a standardized variant of a symbol
        {u"\u845B\U000E0100", u"\u845B\U000E0100"}, // an ideographic variation
        {u"\uFE0F\u0417", u" \u0417"},              // at the start
        {u"a\uFE0Fb", u"a b"},                      // after a letter it does not vary
        {u"\u0417 \uFE0F", u"\u0417  "},            // after a space
        {u"\u2764\uFE0F\uFE0F", u"\u2764\uFE0F "},  // after another selector
        {u"\u3164\uFE0F", u"  "},                   // after a filler
        {u"\u0417\u034F\u2800\u115F", u"\u0417   "},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(plain(text), QString::fromUtf16(c.plain)) << text.toStdString();
    }
}

// The table of Unicode's Default_Ignorable_Code_Point (DerivedCoreProperties.txt, the same in
// Unicode 15 and 16), unassigned code points included, and the two blanks beside them: each
// code point, between two letters or alone at the start, is a space in phone text, and a file
// name holding one is refused. A variation selector after what it varies is the one exception.
// Fault mended: U+17B4, U+17B5, U+180B-180D, U+180F, U+16FE4 and the unassigned ones stayed.
TEST(LinkPhoneText, EveryDefaultIgnorableCodePointLeavesTextAndRefusesAnUploadName) {
    struct Range {
        char32_t first;
        char32_t last;
        const char* what;
    };
    const Range table[] = {
        {0x00AD, 0x00AD, "soft hyphen"},
        {0x034F, 0x034F, "combining grapheme joiner"},
        {0x061C, 0x061C, "Arabic letter mark"},
        {0x115F, 0x1160, "Hangul choseong and jungseong fillers"},
        {0x17B4, 0x17B5, "Khmer inherent vowels"},
        {0x180B, 0x180F, "Mongolian variation selectors and vowel separator"},
        {0x200B, 0x200F, "zero width space, joiners, directional marks"},
        {0x202A, 0x202E, "directional embeddings and overrides"},
        {0x2060, 0x2064, "word joiner and invisible operators"},
        {0x2065, 0x2065, "unassigned"},
        {0x2066, 0x206F, "directional isolates and deprecated format characters"},
        {0x3164, 0x3164, "Hangul filler"},
        {0xFE00, 0xFE0F, "variation selectors"},
        {0xFEFF, 0xFEFF, "zero width no-break space"},
        {0xFFA0, 0xFFA0, "halfwidth Hangul filler"},
        {0xFFF0, 0xFFF8, "unassigned"},
        {0x1BCA0, 0x1BCA3, "shorthand format controls"},
        {0x1D173, 0x1D17A, "musical symbol format characters"},
        {0xE0000, 0xE0000, "unassigned"},
        {0xE0001, 0xE0001, "language tag"},
        {0xE0002, 0xE001F, "unassigned"},
        {0xE0020, 0xE007F, "tags"},
        {0xE0080, 0xE00FF, "unassigned"},
        {0xE0100, 0xE01EF, "variation selectors supplement"},
        {0xE01F0, 0xE0FFF, "unassigned"},
        {0x2800, 0x2800, "Braille pattern blank (not default-ignorable)"},
        {0x16FE4, 0x16FE4, "Khitan small script filler (not default-ignorable)"},
    };
    int tried = 0;
    for (const Range& range : table)
        for (char32_t c = range.first; c <= range.last; ++c, ++tried) {
            // By its UTF-16 units: QString::fromUcs4 takes U+FEFF for a byte order mark and drops it.
            const char16_t units[] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
            const QString mark = c > 0xFFFF ? QString::fromUtf16(units, 2) : QString(QChar(char16_t(c)));
            const std::string what = QString::number(int(c), 16).toStdString() + " (" + range.what + ")";
            ASSERT_EQ(plain(QStringLiteral("Зво") + mark + QStringLiteral("нок")), QStringLiteral("Зво нок")) << what;
            ASSERT_EQ(plain(mark + QStringLiteral("Звонок")), QStringLiteral(" Звонок")) << what;
            ASSERT_EQ(plainLines(QStringLiteral("Зво") + mark + QStringLiteral("\nнок")), QStringLiteral("Зво \nнок")) << what;
            ASSERT_FALSE(UploadFile::checkedName(QStringLiteral("na") + mark + QStringLiteral("me.m4a"))) << what;
            ASSERT_FALSE(UploadFile::checkedName(mark + QStringLiteral("name.m4a"))) << what;
        }
    // 4,174 default-ignorable code points and the two blanks.
    EXPECT_EQ(tried, 4174 + 2);
    // What they may vary keeps its selector, in text and in a name.
    EXPECT_EQ(plain(QStringLiteral("\u2764\uFE0F")), QStringLiteral("\u2764\uFE0F"));
    EXPECT_TRUE(UploadFile::checkedName(QStringLiteral("call \u2764\uFE0F.m4a")));
    EXPECT_TRUE(UploadFile::checkedName(QStringLiteral("\u845B\U000E0100.m4a")));
    // Letters and spaces of other scripts stay.
    for (const QString& kept : {QStringLiteral("ក\u17B6"), QStringLiteral("ᠮᠣᠩᠭᠣᠯ"), QStringLiteral("한글"), QStringLiteral("a b")})
        EXPECT_EQ(plain(kept), kept) << kept.toStdString();
}

} // namespace
} // namespace sorvel::proto::SorvelLink
