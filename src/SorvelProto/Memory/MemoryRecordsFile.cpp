// The memory endpoints' replies, read apart from the endpoints so the readers need no client.
#include "MemoryRecords.h"

#include "SorvelStorage/JsonCodec.h"

namespace sorvel::proto {

using sorvel::json::field;
using sorvel::json::optionalField;

// Every member is optional here, so an object with none of them still reads, as an empty reply.
// The values go into a local first and move over at the end, so a throw midway leaves the caller's
// reply as it was; the other readers that fill a local work the same way.
void from_json(const nlohmann::json& json, MemoryRememberResponse& reply) {
    MemoryRememberResponse read;
    read.sourceID = optionalField<qint64>(json, "source_id");
    read.jobID = optionalField<qint64>(json, "job_id");
    read.action = optionalField<QString>(json, "action");
    read.encoded = optionalField<bool>(json, "encoded");
    read.status = optionalField<QString>(json, "status");
    read.ahead = optionalField<int>(json, "ahead");
    reply = std::move(read);
}

// An absent "traces" or "ahead" stays empty rather than becoming 0, so a caller can tell unknown
// from none.
void from_json(const nlohmann::json& json, MemoryJob& job) {
    MemoryJob read;
    read.sourceID = field<qint64>(json, "source_id");
    read.id = field<qint64>(json, "id");
    read.state = field<QString>(json, "state");
    read.error = optionalField<QString>(json, "error");
    read.traces = optionalField<int>(json, "traces");
    read.ahead = optionalField<int>(json, "ahead");
    job = std::move(read);
}

// Each element goes through the MemoryJob reader, so one bad job fails the whole queue. The
// assignment happens only after the full list has been read.
void from_json(const nlohmann::json& json, MemoryQueueDTO& queue) {
    queue.items = field<std::vector<MemoryJob>>(json, "items");
}

void from_json(const nlohmann::json& json, MemorySource& source) {
    MemorySource read;
    read.sourceID = field<qint64>(json, "source_id");
    read.charEnd = field<qint64>(json, "char_end");
    read.facts = field<int>(json, "facts");
    read.text = field<QString>(json, "text");
    read.truncated = field<bool>(json, "truncated");
    source = std::move(read);
}

// An item without a date, kind or queue state is accepted, but one without "traces" or "encoded"
// is refused instead of being taken as 0 or false.
void from_json(const nlohmann::json& json, MemoryListItem& item) {
    MemoryListItem read;
    read.sourceID = field<qint64>(json, "source_id");
    read.title = field<QString>(json, "title");
    read.occurredAt = optionalField<QString>(json, "occurred_at");
    read.kind = optionalField<QString>(json, "kind");
    read.traces = field<int>(json, "traces");
    read.encoded = field<bool>(json, "encoded");
    read.queue = optionalField<QString>(json, "queue");
    item = std::move(read);
}

// Revoked links are read like the others, with the flag set; nothing is filtered out here.
void from_json(const nlohmann::json& json, MemoryShare& share) {
    MemoryShare read;
    read.slug = field<QString>(json, "slug");
    read.title = field<QString>(json, "title");
    read.revoked = field<bool>(json, "revoked");
    read.views = field<int>(json, "views");
    read.url = field<QString>(json, "url");
    share = std::move(read);
}

void from_json(const nlohmann::json& json, MemoryItemsDTO& items) {
    items.items = field<std::vector<MemoryListItem>>(json, "items");
}

void from_json(const nlohmann::json& json, MemorySharesDTO& shares) {
    shares.items = field<std::vector<MemoryShare>>(json, "items");
}

} // namespace sorvel::proto
