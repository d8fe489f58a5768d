#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace sorvel::proto {

struct StoredLinesData;

// The transcript lines of one stored record as the library file spells them, kept in UTF-8
// until someone asks for them: most records of a large library are never opened in a run, and
// turning every line into UTF-16 at start-up cost more than the rest of the load. A value that
// never changes once read; copies share everything, also across threads.
class StoredLines {
public:
    struct Line {
        std::string_view text;
        std::string_view time;
        int voiceID = 0;
        // Index of the line's "voiceName" in names().
        int name = 0;
        double shade = 0;
        // The text's length in characters, once settled.
        int characters = 0;
    };

    // Gathers the lines of the records of one read. Their texts are those of the parsed
    // document, whose string blocks settle() has them keep once every record is read.
    class Builder {
    public:
        Builder();
        ~Builder();
        void reserve(std::size_t lines);
        // The texts must outlive the builder, or live in what settle() is given.
        void add(int voiceID, std::string_view name, std::optional<QUuid> person, double shade,
                 std::string_view text, std::string_view time);
        [[nodiscard]] StoredLines finish();
        // Forgets the lines gathered since the last finish.
        void discard();
        // Takes over the finished records of another builder, after those of this one.
        void absorb(Builder&& other);
        // Has every finished record keep storage, which holds their texts, for as long as any of
        // them lives, and counts each text's characters.
        void settle(std::shared_ptr<const void> storage);

    private:
        std::shared_ptr<StoredLinesData> m_data;
        std::vector<std::shared_ptr<StoredLinesData>> m_finished;
        std::size_t m_bytes = 0;
    };

    StoredLines();

    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool isEmpty() const { return size() == 0; }
    [[nodiscard]] const Line& operator[](std::size_t index) const;
    [[nodiscard]] const Line* begin() const;
    [[nodiscard]] const Line* end() const;
    [[nodiscard]] std::string_view name(int index) const;
    [[nodiscard]] int nameCount() const;
    // The "person" of a line: the file of this application never holds one, another may.
    [[nodiscard]] std::optional<QUuid> person(std::size_t line) const;
    [[nodiscard]] bool hasPersons() const;

private:
    explicit StoredLines(std::shared_ptr<const StoredLinesData> data);

    std::shared_ptr<const StoredLinesData> m_data;
};

// UTF-8 of the file as Qt text.
inline QString textOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace sorvel::proto
