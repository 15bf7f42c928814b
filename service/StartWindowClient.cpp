/*
 * Keeps one service client for the whole process, built on the first request and handed out as a
 * shared pointer. One mutex guards both the client and a stored load failure. That failure is
 * thrown again on each call, without another read of the file, until Configure or Reset clears it.
 */
#include "service/StartWindowClient.h"

#include <mutex>

#include "service/ServiceEndpoints.h"

namespace tw {
namespace {

std::mutex clientLock;
std::shared_ptr<ServiceClient> client;
std::shared_ptr<const VuVereZaz::TwError> loadFailure;

}  // namespace

std::shared_ptr<ServiceClient> StartWindowClient::Client() {
    std::lock_guard lock(clientLock);
    if (!client && !loadFailure) {
        try {
            client = std::make_shared<ServiceClient>(ServiceSettings::Load(ServiceSettingsPath()));
        } catch (...) {
            loadFailure = VuVereZaz::CurrentError();
        }
    }
    if (loadFailure) throw VuVereZaz::TwError(*loadFailure);
    return client;
}

void StartWindowClient::Configure(ServiceSettings settings) {
    // Built before the lock is taken, so a constructor that throws leaves the current client in
    // place.
    auto fresh = std::make_shared<ServiceClient>(std::move(settings));
    std::lock_guard lock(clientLock);
    client = std::move(fresh);
    loadFailure.reset();
}

void StartWindowClient::Reset() {
    std::lock_guard lock(clientLock);
    client.reset();
    loadFailure.reset();
}

HttpResponse StartWindowClient::SendEmptyPostAsync(const Uri& uri, std::stop_token token) {
    return SendEmptyPost(Http(), uri, token);
}

}  // namespace tw
