# The identity family: records, errors, the identity service, refresh and the keyring store.
find_package(Qt6Keychain REQUIRED)
sorvel_module_sources(SorvelAPI
  AccountDeletionError.cpp AccountDeletionError.h
  AuthDiagnostics.cpp AuthDiagnostics.h
  AuthEndpointPaths.h
  AuthEndpoints.cpp AuthEndpoints.h
  AuthFlowError.cpp AuthFlowError.h
  AuthRefreshCoordinator.cpp AuthRefreshCoordinator.h
  AuthService.cpp AuthService.h
  AuthSession.h
  AuthSessionInvalidationCenter.cpp AuthSessionInvalidationCenter.h
  KeychainTokenStore.h
  KeychainTokenStoreError.cpp KeychainTokenStoreError.h
  SecurityKeychainTokenStore.cpp SecurityKeychainTokenStore.h)
target_link_libraries(SorvelAPI PUBLIC Qt6Keychain::Qt6Keychain)
