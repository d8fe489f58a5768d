#pragma once

#include "SorvelDiagnostics/DiagnosticsUploadQueue.h"

#include <memory>

namespace sorvel::proto::ProtoDiagnosticsFiles {

// The application's one upload queue, "proto.upload.json" in the running flavour's logs folder
// with capacity 500, shared by the journal page, the problem report, the cleaner and the uploader.
const std::shared_ptr<diagnostics::DiagnosticsUploadQueue>& uploadQueue();
// Puts a new queue in the logs folder of now in its place; holders of the old one keep it. For
// tests, whose shared queue outlives each of them while each has a home of its own.
void reopenUploadQueue();

} // namespace sorvel::proto::ProtoDiagnosticsFiles
