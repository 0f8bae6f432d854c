#pragma once
// The quotation operation fixture (tests/db/b2b_ops/quote_fixture.h) for the
// builder's tests, and its cloud fake as the calls the cloud client installs.
#include "db/b2b_ops/quote_fixture.h"
#include "ui/quote_builder/quote_tasks.h"

namespace zarem::ui::quote_builder::testing {

using b2b::testing::CloudCall;
using b2b::testing::FakeCloud;
using b2b::testing::QuoteDbTest;
using b2b::testing::QuoteSeed;

// The fake's answers and log as installed calls, with a session that is
// signed in online exactly when the fake is.
inline QuoteCloudCalls quote_cloud_calls_of(const FakeCloud& fake) {
    QuoteCloudCalls c;
    const bool online = fake.signed_in_online;
    const std::string email = fake.session_email;
    c.load_session = [online, email] {
        cloud::CloudSession s;
        if (online) {
            s.project_url = "https://demo.supabase.co";
            s.publishable_key = "pk";
            s.access_token = "tok";
            s.refresh_token = "ref";
            s.user_id = "u-cloud";
            s.user_email = email;
            s.full_name = "Người Cloud";
            s.cloud_bound = true;
            s.storage_mode = StorageMode::Online;
        }
        return s;
    };
    auto m = fake.mutex;
    auto log = fake.calls;
    auto err = fake.error;
    auto rep = fake.reply;
    auto answer = [err, rep]() -> Result<std::optional<nlohmann::json>> {
        if (err) return fail(*err);
        return rep;
    };
    c.change_quote_status = [m, log, answer](const db::SharedDatabase&, const cloud::CloudSession&,
                                             std::int64_t id, const std::string& action, const std::string&) {
        std::lock_guard lock(*m);
        log->push_back({"status", id, action});
        return answer();
    };
    c.submit_or_approve_quote = [m, log, answer](const cloud::CloudSession&, std::int64_t id,
                                                 const std::string& action, const std::string&) {
        std::lock_guard lock(*m);
        log->push_back({"rpc", id, action});
        return answer();
    };
    return c;
}

}  // namespace zarem::ui::quote_builder::testing
