# The knowledge base families: graphs, the knowledge map, imports with their progress stream, and
# the plan, usage and integrations read-out. Complete clients that no screen constructs yet; their
# records are read in SorvelAPIParsers.
sorvel_module_sources(SorvelAPI
  APIClientGraphBackend.cpp APIClientGraphBackend.h
  APIClientImportBackend.cpp APIClientImportBackend.h
  APIClientImportSupportBackend.cpp APIClientImportSupportBackend.h
  APIClientMapBackend.cpp APIClientMapBackend.h
  GraphBackendAPI.h
  GraphEndpoints.cpp GraphEndpoints.h
  ImportBackendAPI.h
  ImportEndpoints.cpp ImportEndpoints.h
  ImportProgressStream.cpp ImportProgressStream.h
  ImportSupportBackendAPI.h
  ImportSupportEndpoints.cpp ImportSupportEndpoints.h
  MapBackendAPI.h
  MapEndpoints.cpp MapEndpoints.h)
