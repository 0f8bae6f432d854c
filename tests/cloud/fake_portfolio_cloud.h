#pragma once
// A recording stand-in for the cloud side of a portfolio hand-over: it
// answers with a set session and reply and keeps every request it was
// asked to send. The state is shared, so a factory can hand out fakes that
// all record into one place; the lock lets a pool thread use it.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/portfolio_handover_rpc.h"

namespace zarem::cloud::test_support {

struct SentRequest {
    std::string method;
    std::string path;
    HttpHeaders headers;
    std::string body;
};

struct FakePortfolioCloudState {
    std::mutex lock;
    CloudSession session;
    Result<CloudHttpResponse> reply = CloudHttpResponse{"", 204};
    std::vector<SentRequest> sent;

    std::size_t sent_count() {
        std::lock_guard g(lock);
        return sent.size();
    }
};

class FakePortfolioCloud final : public PortfolioHandoverCloud {
public:
    explicit FakePortfolioCloud(std::shared_ptr<FakePortfolioCloudState> state) : state_(std::move(state)) {}
    CloudSession load_session() override {
        std::lock_guard g(state_->lock);
        return state_->session;
    }
    Result<CloudHttpResponse> send(CloudSession&, std::string_view method, std::string_view path,
                                   const HttpHeaders& headers, const std::string& body) override {
        std::lock_guard g(state_->lock);
        state_->sent.push_back({std::string(method), std::string(path), headers, body});
        return state_->reply;
    }

private:
    std::shared_ptr<FakePortfolioCloudState> state_;
};

// Online and signed in with the given role.
inline CloudSession signed_in_session(UserRole role) {
    CloudSession s;
    s.project_url = "https://demo.supabase.co";
    s.publishable_key = "sb_publishable_x";
    s.access_token = "access";
    s.refresh_token = "refresh";
    s.user_id = "u-admin";
    s.user_email = "admin@example.vn";
    s.role = role;
    s.cloud_bound = true;
    s.storage_mode = StorageMode::Online;
    return s;
}

}  // namespace zarem::cloud::test_support
