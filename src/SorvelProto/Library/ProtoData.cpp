/*
 * Builds the sample data behind the introduction record and searches transcripts for a query. Each
 * list is a function-local static filled on its first call, so the returned references stay valid
 * and the generated ids stay the same until the program ends. The transcript is the base: people()
 * counts its lines per voice and transcripts() collects its texts under introductionID.
 * transcriptHits() asks the library for a record's lines first and falls back to those sample
 * texts.
 */
#include "SorvelProto/Library/ProtoData.h"

#include "SorvelProto/Design/DemoDate.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/SearchText.h"

namespace sorvel::proto::ProtoData {

namespace {

struct IntroLine {
    const char* time;
    const char* text;
};

// Written by tools/intro-audio/generate.py together with share/sorvel/sorvel_intro.mp3, so each
// line starts where it is heard. The interlocutor speaks first, then the user, in turn.
constexpr IntroLine introLines[] = {
#include "SorvelProto/Library/IntroTranscript.inc"
};

} // namespace

const QList<Item>& items() {
    static const QList<Item> records = [] {
        Item intro;
        intro.id = introductionID;
        intro.kind = ItemKind::recording;
        intro.date = demoDate(21);
        intro.title = QStringLiteral("Созвон про SORVEL: чем он отличается от чата");
        intro.when = QStringLiteral("14:20");
        intro.duration = QStringLiteral("05:03");
        // The shares are fixed fractions that add up to 1; they aren't computed from the
        // transcript, unlike the line counts in people().
        intro.shares = {Share{freshID(), Voice::me(), 0.62}, Share{freshID(), Voice::sampleThree(), 0.38}};
        intro.badge = ItemBadge::summary();
        intro.favourite = false;
        intro.inMemory = true;
        return QList<Item>{intro};
    }();
    return records;
}

const QList<Turn>& transcript() {
    static const QList<Turn> lines = [] {
        QList<Turn> result;
        int index = 0;
        for (const IntroLine& line : introLines) {
            const Voice& voice = index++ % 2 == 0 ? Voice::sampleThree() : Voice::me();
            result.append({freshID(), voice, voice.name, std::nullopt, QString::fromUtf8(line.text),
                           QString::fromLatin1(line.time)});
        }
        return result;
    }();
    return lines;
}

const QList<std::pair<Voice, int>>& people() {
    static const QList<std::pair<Voice, int>> voices = [] {
        int me = 0, other = 0;
        for (const Turn& turn : transcript())
            ++(turn.voice.id == Voice::meID ? me : other);
        return QList<std::pair<Voice, int>>{{Voice::me(), me}, {Voice::sampleThree(), other}};
    }();
    return voices;
}

const QHash<int, QStringList>& transcripts() {
    static const QHash<int, QStringList> texts = [] {
        QStringList lines;
        for (const Turn& turn : transcript())
            lines.append(turn.text);
        return QHash<int, QStringList>{{introductionID, lines}};
    }();
    return texts;
}

const QList<QueueItem>& queue() {
    static const QList<QueueItem> rows;
    return rows;
}

std::optional<QString> transcriptHits(const Item& item, const QString& query, const Library& library) {
    // Qt finds an empty text inside every text; the search finds nothing for it.
    if (query.isEmpty()) return std::nullopt;
    QStringList texts;
    // Lines from the library win even when the list is empty: the sample texts are then not
    // consulted and the search finds nothing.
    if (auto own = library.lineTexts(item.id)) {
        texts = std::move(*own);
    } else if (const auto it = transcripts().constFind(item.id); it != transcripts().cend()) {
        texts = *it;
    } else {
        return std::nullopt;
    }
    // The query's key is made once, before the loop; each line's key is made as it is reached, so
    // a match near the top saves folding the rest. The original line is returned, not its folded
    // key.
    const QByteArray key = SearchText::keyUtf8(query);
    for (const QString& text : texts)
        if (SearchText::containsKey(SearchText::keyUtf8(text), key)) return text;
    return std::nullopt;
}

const QList<ChatItem>& chats() {
    static const QList<ChatItem> list{{QStringLiteral("demo-1"), QStringLiteral("Чем это отличается от чата"),
                                       QStringLiteral("Чат знает мир, а память знает твои разговоры."),
                                       QStringLiteral("14:52"), 1}};
    return list;
}

std::optional<QString> transcriptHits(const Item& item, const QString& query) {
    return transcriptHits(item, query, Library::shared());
}

} // namespace sorvel::proto::ProtoData
