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

} // namespace
} // namespace sorvel::proto::SorvelLink
