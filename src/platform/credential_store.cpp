/*
 * Picks the credential store on each call: one registered in the application's states wins over
 * the Secret Service.
 */
#include "platform/credential_store.hpp"

namespace orlavinth::platform {

std::shared_ptr<CredentialStore> credential_store(const AppHandle& app) {
    if (auto managed = app.states().get<CredentialStore>()) return managed;
    return secret_service_store();
}

}  // namespace orlavinth::platform
