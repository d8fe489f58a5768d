// The knowledge base families' answers: graphs and their pages, the knowledge map with its
// entities, episodes, edges and communities, import jobs with their progress events, and the plan,
// usage and integrations read-out. Each may only fail with DecodingError; the graph summary reads
// back equal from its own encoding, the others read the same twice.

#include "JsonReadBack.h"
#include "SorvelAPI/GraphRecords.h"
#include "SorvelAPI/ImportRecords.h"
#include "SorvelAPI/ImportSupportRecords.h"
#include "SorvelAPI/MapRecords.h"
#include "SorvelStorage/JsonCodec.h"

using namespace sorvel;
using namespace sorvel::api;

namespace {

template <typename Record>
void read(const nlohmann::json& document) {
    fuzz::readsOnly<Record>(document, "a knowledge record reads the same twice");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = json::tryParse(fuzz::bytes(data, size));
    if (!document) return 0;
    fuzz::readsBack<GraphSummary>(*document, "a written graph decodes", "a graph survives its encoding");
    read<GraphPageResponse>(*document);
    read<KnowledgeMapResponse>(*document);
    read<KnowledgeMapEntityResponse>(*document);
    read<KnowledgeMapEpisodeResponse>(*document);
    read<KnowledgeMapEdgeResponse>(*document);
    read<KnowledgeMapCommunityResponse>(*document);
    read<ImportJobResponse>(*document);
    read<ImportPageResponse>(*document);
    read<ImportProgressEventResponse>(*document);
    read<ImportBillingPlanResponse>(*document);
    read<ImportBillingUsageResponse>(*document);
    read<ImportBillingPlanLimitsResponse>(*document);
    read<ImportIntegrationsPageResponse>(*document);
    read<ImportIntegrationResponse>(*document);
    read<ImportIntegrationConnectResponse>(*document);
    return 0;
}
