// What is read of a settings file that no longer decodes: every member that stands whole, and
// nothing else, wherever the file was cut or overwritten.

#include "SorvelStorage/UserDefaults.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

namespace {

using sorvel::UserDefaults::salvage;

// A settings file as the application writes it, with a member of every kind of value.
QSettings::SettingsMap written() {
    return {
        {"sorvel.proto.consent.journal", true},
        {"sorvel.proto.launchIntro", false},
        {"sorvel.proto.notes.root", QStringLiteral("/home/anna/Документы/SORVEL, \"заметки\"")},
        {"sorvel.proto.theme", QStringLiteral("Зелёный")},
        {"sorvel.proto.theme.at", QDateTime(QDate(2026, 3, 8), QTime(9, 5, 3, 470), Qt::UTC)},
        {"sorvel.proto.widget.form", QStringLiteral("notch")},
        {"sorvel.proto.favourites", QVariantList{3, -7, QVariantList{}}},
        {"sorvel.proto.shares", QVariantMap{{"12", QVariantMap{{"slug", "a}b]c"}}}}},
        {"sorvel.proto.link.code", QByteArray("\x00\xff{", 3)},
        {"sorvel.proto.window.width", 1180},
        {"sorvel.proto.zoom", 1.25},
    };
}

// The keys of a map in its order.
QStringList keys(const QSettings::SettingsMap& map) {
    return map.keys();
}

// Where each member of the written file ends: the index of the comma or brace that closes it.
std::vector<std::pair<QString, qsizetype>> memberEnds(const QByteArray& file) {
    std::vector<std::pair<QString, qsizetype>> ends;
    const QSettings::SettingsMap map = written();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype at = file.indexOf("\n  \"" + it.key().toUtf8() + "\": ");
        const qsizetype next = file.indexOf("\n  \"", at + 1);
        // The comma before the next member's line, or the object's closing brace.
        ends.emplace_back(it.key(), next < 0 ? file.lastIndexOf('}') : next - 1);
    }
    return ends;
}

// Every whole member of the file comes back with its value and type, however the file was cut:
// at every one of its bytes.
TEST(SettingsSalvage, ACutFileGivesBackEveryMemberBeforeTheCut) {
    const QByteArray file = sorvel::UserDefaults::encode(written());
    const auto ends = memberEnds(file);
    const sorvel::UserDefaults::Salvage whole = salvage(file);
    EXPECT_EQ(whole.values, written());
    EXPECT_EQ(whole.lost, 0);
    for (qsizetype cut = 0; cut < file.size(); ++cut) {
        SCOPED_TRACE(QStringLiteral("cut at %1 of %2").arg(cut).arg(file.size()).toStdString());
        QSettings::SettingsMap expected;
        for (const auto& [key, end] : ends)
            if (end < cut) expected.insert(key, written().value(key));
        const sorvel::UserDefaults::Salvage kept = salvage(file.left(cut));
        ASSERT_EQ(keys(kept.values), keys(expected));
        ASSERT_EQ(kept.values, expected);
        // A member begun but not closed is the only one left out.
        ASSERT_LE(kept.lost, 1);
    }
}

// Damage in the middle loses the member it hit, not the ones after it; bytes that hold no member
// give nothing; a member whose value is no JSON, or of a shape no reader expects, is judged alone.
TEST(SettingsSalvage, DamageLosesOnlyTheMembersItHits) {
    const QByteArray file = sorvel::UserDefaults::encode(written());
    const auto replaced = [&](const QByteArray& member, const QByteArray& with) {
        QByteArray bytes = file;
        const qsizetype at = bytes.indexOf(member);
        EXPECT_GE(at, 0) << member.toStdString();
        return bytes.replace(at, member.size(), with);
    };
    const auto without = [](std::initializer_list<const char*> gone) {
        QSettings::SettingsMap map = written();
        for (const char* key : gone) map.remove(QLatin1String(key));
        return map;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        QSettings::SettingsMap kept;
        int lost;
    } cases[] = {
        {"a value overwritten with brackets", replaced("\"Зелёный\"", "{[\xff\xfe"),
         without({"sorvel.proto.theme"}), 1},
        {"a value that is no JSON", replaced("1180", "11:80"), without({"sorvel.proto.window.width"}), 1},
        {"true misspelt", replaced("\"sorvel.proto.consent.journal\": true", "\"sorvel.proto.consent.journal\": tru"),
         without({"sorvel.proto.consent.journal"}), 1},
        {"a raw NUL in a text", replaced("notch", QByteArray("no\0ch", 5)), without({"sorvel.proto.widget.form"}), 1},
        {"the first bytes overwritten", replaced("{\n  \"sorvel.proto.consent.journal\": true,", "\x89PNG\r\n"),
         without({"sorvel.proto.consent.journal"}), 0},
        {"a key cut from its value", replaced("\"sorvel.proto.zoom\": ", "\"sorvel.proto.zoom\"  "),
         without({"sorvel.proto.zoom"}), 1},
        // A tagged date holding a number is no date: it stays the dictionary it is, and the reader of
        // the key finds no date there, as with any value of the wrong type.
        {"a date tag of the wrong type", replaced("\"2026-03-08T09:05:03.470Z\"", "5"),
         [] {
             QSettings::SettingsMap map = written();
             map.insert("sorvel.proto.theme.at", QVariantMap{{"$date", 5}});
             return map;
         }(),
         0},
        {"not an object", "[true, false]", {}, 0},
        {"empty", "", {}, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const sorvel::UserDefaults::Salvage kept = salvage(row.bytes);
        EXPECT_EQ(keys(kept.values), keys(row.kept));
        EXPECT_EQ(kept.values, row.kept);
        EXPECT_EQ(kept.lost, row.lost);
    }
}

// Random bytes around one member written as the application writes it: the member is found and
// nothing is made up from the rest; what is salvaged is always a file the application can write
// and read back. The seed is printed and given again with SORVEL_TEST_SEED.
TEST(SettingsSalvage, RandomBytesGiveNothingButWhatStandsWhole) {
    const unsigned seed = qEnvironmentVariableIsSet("SORVEL_TEST_SEED") ? qEnvironmentVariableIntValue("SORVEL_TEST_SEED")
                                                                      : std::random_device{}();
    std::cout << "seed " << seed << " (SORVEL_TEST_SEED)\n";
    std::mt19937 random(seed);
    const auto noise = [&](int size) {
        QByteArray bytes(size, '\0');
        // Brackets, quotes and line feeds are what the scanner reads: make them common.
        static const char common[] = "{}[]\":,\\\n ";
        for (char& c : bytes)
            c = random() % 3 == 0 ? common[random() % (sizeof common - 1)] : char(random() % 256);
        return bytes;
    };
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        const QByteArray before = noise(int(random() % 200)), after = noise(int(random() % 200));
        const sorvel::UserDefaults::Salvage kept =
            salvage(before + "\n  \"sorvel.proto.kept\": [1, {\"a\": \"}\"}],\n" + after);
        ASSERT_EQ(kept.values.value("sorvel.proto.kept"), (QVariantList{1, QVariantMap{{"a", "}"}}}));
        QSettings::SettingsMap reread;
        ASSERT_TRUE(sorvel::UserDefaults::decode(sorvel::UserDefaults::encode(kept.values), reread));
        ASSERT_EQ(reread, kept.values);
    }
}

// The work stays linear: a file of many members each cut open, or one long run of brackets, is
// salvaged in one pass, not one per member.
TEST(SettingsSalvage, DamageAtEveryMemberStaysOnePass) {
    QByteArray many = "{";
    for (int i = 0; i < 200000; ++i)
        many += "\n  \"sorvel.proto.k" + QByteArray::number(i) + "\": [[[\"";
    const sorvel::UserDefaults::Salvage open = salvage(many);
    EXPECT_TRUE(open.values.isEmpty());
    EXPECT_EQ(open.lost, 200000);
    const sorvel::UserDefaults::Salvage brackets = salvage("{\n  \"a\": " + QByteArray(4 << 20, '['));
    EXPECT_TRUE(brackets.values.isEmpty());
}

} // namespace
