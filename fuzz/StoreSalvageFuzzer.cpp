// The salvage of a damaged store, the first byte choosing which reader: the line-based one of
// the indented files (the record notes, the settings), the mark-based lists and objects each as a
// store uses them (the notices and task files written pretty, the pictures and projects written
// compact, the calendar's links, the task ticks), the people file and the voice prints. What the
// reader keeps of the input is written again as its store writes it, and that file is cut at
// every byte (at spread bytes past 4 kB): each cut must give back the entries before it, in
// their order, never one the file did not hold, losing at most the entry the cut runs through,
// and never fewer entries than a shorter cut. Found this way: a role ending in «],» lost every
// person's roles after it.

#include "FuzzSupport.h"
#include "SorvelProto/Notices/NoticeFile.h"
#include "SorvelProto/People/PeopleFile.h"
#include "SorvelProto/People/Voiceprints.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/StoreSalvage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// What a reader keeps of some bytes: its entries in order, as comparable text, and how many it lost.
struct Kept {
    std::vector<std::string> entries;
    int lost = 0;
};
using Reader = std::function<Kept(QByteArrayView)>;

// The bytes nlohmann writes of a value, or none when it holds a text that is no UTF-8.
std::optional<QByteArray> dumped(const nlohmann::json& value, int indent = -1) {
    try {
        return QByteArray::fromStdString(value.dump(indent));
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// The cuts of a file a run looks at: every byte of a small one, 4096 spread ones of a large one.
std::vector<qsizetype> cuts(qsizetype size) {
    std::vector<qsizetype> out;
    const qsizetype step = size <= 4096 ? 1 : size / 4096 + 1;
    for (qsizetype cut = 0; cut < size; cut += step) out.push_back(cut);
    return out;
}

// The file as its store writes it, read whole and cut.
void judgeCuts(const QByteArray& written, const Reader& read, const char* what) {
    const Kept whole = read(written);
    fuzz::require(whole.lost == 0, what);
    std::size_t before = 0;
    for (const qsizetype cut : cuts(written.size())) {
        const Kept part = read(QByteArrayView(written).first(cut));
        fuzz::require(part.entries.size() <= whole.entries.size(), "a cut gives no more entries than the file");
        for (std::size_t n = 0; n < part.entries.size(); ++n) {
            if (part.entries[n] != whole.entries[n])
                std::fprintf(stderr, "cut at %lld, entry %zu: %s, the file's %s\n", static_cast<long long>(cut), n,
                             part.entries[n].c_str(), whole.entries[n].c_str());
            fuzz::require(part.entries[n] == whole.entries[n], "a cut gives the file's entries in order");
        }
        fuzz::require(part.lost <= 1, "a cut loses at most the entry it runs through");
        fuzz::require(part.entries.size() >= before, "a longer cut keeps every entry a shorter one kept");
        before = part.entries.size();
    }
}

Kept keptOf(const StoreSalvage::Read& read) {
    Kept kept{{}, read.lost};
    for (const nlohmann::json& entry : read.entries) kept.entries.push_back(dumped(entry).value_or("?").toStdString());
    return kept;
}

// A list written pretty, as the notices and the task files are: each entry's "{" two spaces in.
void readPrettyList(const QByteArray& input) {
    const StoreSalvage::Mark mark{"\n  {", 3};
    const StoreSalvage::Read read = StoreSalvage::list(input, mark);
    nlohmann::json list = nlohmann::json::array();
    for (const nlohmann::json& entry : read.entries) list.push_back(entry);
    if (const auto written = dumped(list, 2))
        judgeCuts(*written, [&](QByteArrayView bytes) { return keptOf(StoreSalvage::list(bytes, mark)); },
                  "a pretty list reads whole");
}

// An object written pretty, as the calendar's links: each key two spaces in.
void readPrettyObject(const QByteArray& input) {
    const StoreSalvage::Mark mark{"\n  \"", 3, &StoreSalvage::beginsKey};
    const StoreSalvage::Read read = StoreSalvage::map(input, mark);
    nlohmann::json object = nlohmann::json::object();
    for (const nlohmann::json& entry : read.entries) object.update(entry);
    if (const auto written = dumped(object, 2))
        judgeCuts(*written, [&](QByteArrayView bytes) { return keptOf(StoreSalvage::map(bytes, mark)); },
                  "a pretty object reads whole");
}

// A flat object of texts written compact, as the pictures and the projects.
void readCompactObject(const QByteArray& input) {
    const StoreSalvage::Mark mark{",\"", 1, &StoreSalvage::beginsKey};
    const StoreSalvage::Read read = StoreSalvage::map(input, mark);
    nlohmann::json object = nlohmann::json::object();
    for (const nlohmann::json& entry : read.entries)
        if (entry.begin()->is_string()) object.update(entry);
    if (const auto written = dumped(object))
        judgeCuts(*written, [&](QByteArrayView bytes) { return keptOf(StoreSalvage::map(bytes, mark)); },
                  "a compact object reads whole");
}

// A list of texts written compact, as the task ticks.
void readCompactTexts(const QByteArray& input) {
    const StoreSalvage::Mark mark{",\"", 1, &StoreSalvage::beginsText};
    const StoreSalvage::Read read = StoreSalvage::list(input, mark);
    nlohmann::json list = nlohmann::json::array();
    for (const nlohmann::json& entry : read.entries)
        if (entry.is_string()) list.push_back(entry);
    if (const auto written = dumped(list))
        judgeCuts(*written, [&](QByteArrayView bytes) { return keptOf(StoreSalvage::list(bytes, mark)); },
                  "a list of texts reads whole");
}

// The line-based reader of an indented file, as Qt writes one (the record notes, the settings).
void readIndented(const QByteArray& input) {
    const std::optional<QJsonValue> parsed = json::tryParseQt(input);
    if (!parsed) {
        // Damaged bytes: whatever is kept parses, and nothing lost is made up.
        const StoreSalvage::Found members = StoreSalvage::members(input, 4);
        fuzz::require(members.lost >= 0, "members count their losses");
        (void)StoreSalvage::elements(input, 4);
        return;
    }
    const bool object = parsed->isObject();
    const QByteArray written = object ? QJsonDocument(parsed->toObject()).toJson(QJsonDocument::Indented)
                                      : QJsonDocument(parsed->toArray()).toJson(QJsonDocument::Indented);
    if (!parsed->isObject() && !parsed->isArray()) return;
    judgeCuts(written,
              [&](QByteArrayView bytes) {
                  const StoreSalvage::Found found =
                      object ? StoreSalvage::members(bytes, 4) : StoreSalvage::elements(bytes, 4);
                  Kept kept{{}, found.lost};
                  for (const StoreSalvage::Member& member : found.members)
                      kept.entries.push_back((member.key + QLatin1Char('=') +
                                              QString::fromUtf8(QJsonDocument(QJsonArray{member.value}).toJson(QJsonDocument::Compact)))
                                                 .toStdString());
                  for (const QJsonValue& element : found.elements)
                      kept.entries.push_back(QJsonDocument(QJsonArray{element}).toJson(QJsonDocument::Compact).toStdString());
                  return kept;
              },
              "an indented file reads whole");
}

// The people file: its three lists, each cut. The hidden keys are a set: a cut keeps some of them.
void readPeople(const QByteArray& input) {
    const PeopleFile::Read read = PeopleFile::read(input);
    const QByteArray written = PeopleFile::encode(read.list, read.roles, read.hidden);
    const PeopleFile::Read whole = PeopleFile::read(written);
    fuzz::require(whole.whole && whole.list == read.list && whole.roles == read.roles && whole.hidden == read.hidden,
                  "the people kept read back whole");
    qsizetype before = 0;
    for (const qsizetype cut : cuts(written.size())) {
        const PeopleFile::Read part = PeopleFile::read(written.left(cut));
        fuzz::require(part.list.size() <= whole.list.size() && part.roles.size() <= whole.roles.size(),
                      "a cut gives no more people than the file");
        for (qsizetype n = 0; n < part.list.size(); ++n)
            fuzz::require(part.list[n] == whole.list[n], "a cut gives the file's people in order");
        auto all = whole.roles.cbegin();
        for (const auto& [id, roles] : part.roles) {
            fuzz::require(all->first == id && all->second == roles, "a cut gives the file's roles in order");
            ++all;
        }
        fuzz::require(QSet<QString>(part.hidden).subtract(whole.hidden).isEmpty(), "a cut gives none but the file's hidden keys");
        fuzz::require(part.lost <= 1, "a cut loses at most the entry it runs through");
        const qsizetype kept = part.list.size() + qsizetype(part.roles.size()) + part.hidden.size();
        fuzz::require(kept >= before, "a longer cut keeps every entry a shorter one kept");
        before = kept;
    }
}

// The voice prints, compact, keys sorted.
void readPrints(const QByteArray& input) {
    const Voiceprints::FileRead read = Voiceprints::read(input);
    const std::optional<QByteArray> written = Voiceprints::encode(read.prints);
    fuzz::require(written.has_value(), "the prints kept can be written");
    judgeCuts(*written,
              [](QByteArrayView bytes) {
                  const Voiceprints::FileRead part = Voiceprints::read(bytes.toByteArray());
                  Kept kept{{}, part.lost};
                  for (const Voiceprints::Print& print : part.prints)
                      kept.entries.push_back((print.name + QLatin1Char('|') + QString::number(print.fromItem)).toStdString());
                  return kept;
              },
              "the prints read whole");
}

// The notices, pretty, each one a notice.
void readNotices(const QByteArray& input) {
    const NoticeFile::Read read = NoticeFile::read(input);
    judgeCuts(NoticeFile::encode(read.notices),
              [](QByteArrayView bytes) {
                  const NoticeFile::Read part = NoticeFile::read(bytes.toByteArray());
                  Kept kept{{}, part.lost};
                  for (const Notice& notice : part.notices)
                      kept.entries.push_back((QString::number(notice.id) + QLatin1Char('|') + notice.title).toStdString());
                  return kept;
              },
              "the notices read whole");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 64 * 1024) return 0;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 9) {
    case 0: readPrettyList(input); break;
    case 1: readPrettyObject(input); break;
    case 2: readCompactObject(input); break;
    case 3: readCompactTexts(input); break;
    case 4: readIndented(input); break;
    case 5: readPeople(input); break;
    case 6: readPrints(input); break;
    default: readNotices(input); break;
    }
    return 0;
}
