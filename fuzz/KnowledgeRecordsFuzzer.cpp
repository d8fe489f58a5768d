// The knowledge base families' answers: graphs and their pages, the knowledge map with its
// entities, episodes, edges and communities, import jobs with their progress events, and the plan,
// usage and integrations read-out. Each may only fail with DecodingError; the graph summary reads
// back equal from its own encoding, the others read the same twice.

#include "JsonReadBack.h"
#include "SorvelAPI/GraphRecords.h"
#include "SorvelAPI/ImportRecords.h"
#include "SorvelAPI/ImportSupportRecords.h"
#include "SorvelAPI/MapRecords.h"

using namespace sorvel;
using namespace sorvel::api;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    if (const auto document = json::tryParse(bytes))
        fuzz::readsBack<GraphSummary>(*document, "a written graph decodes", "a graph survives its encoding");
    fuzz::readEachOnly<GraphPageResponse,
                       KnowledgeMapResponse,
                       KnowledgeMapEntityResponse,
                       KnowledgeMapEpisodeResponse,
                       KnowledgeMapEdgeResponse,
                       KnowledgeMapCommunityResponse,
                       ImportJobResponse,
                       ImportPageResponse,
                       ImportProgressEventResponse,
                       ImportBillingPlanResponse,
                       ImportBillingUsageResponse,
                       ImportBillingPlanLimitsResponse,
                       ImportIntegrationsPageResponse,
                       ImportIntegrationResponse,
                       ImportIntegrationConnectResponse>(bytes, "a knowledge record reads the same twice");
    return 0;
}
