/*
 * Collects transcript lines as views into text owned elsewhere and hands them out as StoredLines,
 * which share their data. A Builder takes lines through add(), closes a record with finish() or
 * drops it with discard(), and can take over another builder's finished records with absorb().
 * settle() comes last: it counts characters and gives each finished record a share in the storage
 * behind the views. Until then the caller must keep that text alive.
 */
#include "SorvelProto/Library/StoredLines.h"

#include "SorvelProto/Library/Graphemes.h"

#include <algorithm>
#include <thread>

namespace sorvel::proto {

struct StoredLinesData {
    // What the texts live in once settled, shared by the records of one read.
    std::shared_ptr<const void> storage;
    std::vector<StoredLines::Line> lines;
    std::vector<std::string_view> names;
    // Line index and person, for the few lines that carry one.
    std::vector<std::pair<std::size_t, QUuid>> persons;
};

namespace {

const StoredLinesData& noStoredLines() {
    static const StoredLinesData empty;
    return empty;
}

} // namespace

StoredLines::Builder::Builder()
    : m_data(std::make_shared<StoredLinesData>()) {}

StoredLines::Builder::~Builder() = default;

void StoredLines::Builder::reserve(std::size_t lines) {
    m_data->lines.reserve(lines);
}

void StoredLines::Builder::add(int voiceID, std::string_view name, std::optional<QUuid> person, double shade,
                               std::string_view text, std::string_view time) {
    // A record has a handful of speaker labels over many lines: each is kept once.
    int nameIndex = -1;
    // A linear search is enough for a handful of names. Lines store the index: for speakers A, B,
    // A the names are A, B and the indexes 0, 1, 0.
    for (std::size_t i = 0; i < m_data->names.size(); ++i)
        if (m_data->names[i] == name) {
            nameIndex = int(i);
            break;
        }
    if (nameIndex < 0) {
        nameIndex = int(m_data->names.size());
        m_data->names.push_back(name);
        m_bytes += name.size();
    }
    // Must run before the line is appended, while the size of lines is still the new line's index.
    if (person) m_data->persons.emplace_back(m_data->lines.size(), *person);
    m_data->lines.push_back({text, time, voiceID, nameIndex, shade});
    m_bytes += text.size() + time.size();
}

// m_finished keeps a writable pointer to the data that the returned object sees as const, which
// lets settle() complete records already handed out. A new data object then starts the next
// record.
StoredLines StoredLines::Builder::finish() {
    m_finished.push_back(m_data);
    StoredLines lines(std::move(m_data));
    m_data = std::make_shared<StoredLinesData>();
    return lines;
}

// Takes back exactly what add() counted, each name once, so that m_bytes again covers just the
// finished records.
void StoredLines::Builder::discard() {
    for (const StoredLines::Line& line : m_data->lines)
        m_bytes -= line.text.size() + line.time.size();
    for (const std::string_view name : m_data->names)
        m_bytes -= name.size();
    m_data = std::make_shared<StoredLinesData>();
}

// Moves the finished records only; a record still open in the other builder stays there.
void StoredLines::Builder::absorb(Builder&& other) {
    m_finished.insert(m_finished.end(), std::make_move_iterator(other.m_finished.begin()),
                      std::make_move_iterator(other.m_finished.end()));
    m_bytes += other.m_bytes;
    other.m_finished.clear();
    other.m_bytes = 0;
}

void StoredLines::Builder::settle(std::shared_ptr<const void> storage) {
    // The parse's own copies of the texts are kept rather than copied once more: fresh memory
    // costs more than the copying. Slices of the records are counted at once.
    const auto bytesOf = [](const StoredLinesData& data) {
        std::size_t bytes = 0;
        for (const StoredLines::Line& line : data.lines)
            bytes += line.text.size() + line.time.size();
        for (const std::string_view name : data.names)
            bytes += name.size();
        return bytes;
    };
    const auto count = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            StoredLinesData& data = *m_finished[i];
            for (StoredLines::Line& line : data.lines) {
                // An empty view may still point into a buffer; resetting it leaves no such pointer
                // behind.
                if (line.text.empty()) line.text = {};
                if (line.time.empty()) line.time = {};
                line.characters = Graphemes::count(line.text);
            }
            for (std::string_view& name : data.names)
                if (name.empty()) name = {};
            data.storage = storage;
        }
    };
    constexpr std::size_t perSlice = 4 << 20;
    // One slice per full 4 MiB, at least one and at most four or the number of hardware threads.
    // With 10 MiB and four threads that makes 2 slices: one helper and the current thread.
    const std::size_t slices = std::clamp<std::size_t>(
        m_bytes / perSlice, 1, std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 4));
    std::vector<std::jthread> helpers;
    std::size_t from = 0, offset = 0;
    for (std::size_t slice = 1; slice < slices; ++slice) {
        // Slices are cut by bytes, not by record count. For 10 MiB in 2 slices the target is 5
        // MiB: the helper gets whole records until their sum reaches it. Ranges don't overlap, so
        // the threads write to different records without a lock.
        const std::size_t target = m_bytes * slice / slices;
        std::size_t to = from;
        while (to < m_finished.size() && offset < target)
            offset += bytesOf(*m_finished[to++]);
        helpers.emplace_back([&count, from, to] { count(from, to); });
        from = to;
    }
    // The calling thread does the last slice itself, including whatever the cuts above left over.
    count(from, m_finished.size());
    // Destroying a std::jthread joins it. This has to happen before m_finished is cleared, because
    // the helpers still read it.
    helpers.clear();
    m_finished.clear();
    m_bytes = 0;
}

StoredLines::StoredLines() = default;

StoredLines::StoredLines(std::shared_ptr<const StoredLinesData> data)
    : m_data(std::move(data)) {}

std::size_t StoredLines::size() const {
    return m_data ? m_data->lines.size() : 0;
}

// The index must be below size(); a default-constructed object has no data to look into.
const StoredLines::Line& StoredLines::operator[](std::size_t index) const {
    return m_data->lines[index];
}

const StoredLines::Line* StoredLines::begin() const {
    // Without data both ends come from the same empty vector, so a range loop runs zero times.
    return (m_data ? *m_data : noStoredLines()).lines.data();
}

const StoredLines::Line* StoredLines::end() const {
    return begin() + size();
}

std::string_view StoredLines::name(int index) const {
    return m_data->names[std::size_t(index)];
}

int StoredLines::nameCount() const {
    return m_data ? int(m_data->names.size()) : 0;
}

std::optional<QUuid> StoredLines::person(std::size_t line) const {
    if (!m_data) return std::nullopt;
    // Scans the few stored pairs; a line without a person has no pair and gives nothing.
    for (const auto& [index, person] : m_data->persons)
        if (index == line) return person;
    return std::nullopt;
}

bool StoredLines::hasPersons() const {
    return m_data && !m_data->persons.empty();
}

} // namespace sorvel::proto
