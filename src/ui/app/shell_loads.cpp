/*
 * Loads the sidebar's branding and badge counts in background jobs and polls the shell's status
 * with a timer. The free functions read the database and return plain values; ShellLoads gives
 * each job its own copy of the loader, and the job's second callback stores the result on the
 * object and signals it. Badge runs form a chain: a finished run calls start_badge_run() again,
 * which goes on only if a request was stored in the meantime.
 */
#include "ui/app/shell_loads.h"

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>

#include "db/b2b_ops/dashboard_stats.h"
#include "db/company_settings_store.h"
#include "db/reader_pool.h"
#include "models/company_settings.h"
#include "ui/common/company_logo.h"
#include "utils/text.h"

namespace zarem::app {

SidebarBadgeCounts clamp_badge_counts(SidebarBadgeCounts c) {
    // The pointers lead into the by-value parameter, so the caller's counts stay as they were. A
    // new count has to be added to this list too, or it passes unclamped.
    for (std::int64_t* v : {&c.quotes_badge, &c.sales_orders_badge, &c.sourcing_badge, &c.backorders_badge,
                            &c.low_stock_badge, &c.delivery_notes_badge, &c.rma_badge, &c.receivables_badge,
                            &c.payables_badge, &c.einvoices_badge})
        *v = std::max<std::int64_t>(*v, 0);
    return c;
}

namespace {
SidebarBadgeCounts badge_counts_of(const db::SharedDatabase& database, UserRole role, const std::string& user_key) {
    // A badge set from a file that cannot be read is none at all: a half
    // answered set would pass for the truth.
    auto counts = b2b::load_dashboard_badge_counts(database, role, user_key);
    if (!counts) return {};
    SidebarBadgeCounts c;
    c.quotes_badge = counts->pending_approval;
    c.sales_orders_badge = counts->pending_deposit;
    c.sourcing_badge = counts->pending_sourcing;
    c.backorders_badge = counts->backorder_demand;
    // A separate query, so its failure costs only this one count and leaves the others standing.
    c.low_stock_badge = b2b::count_low_stock_items(database).value_or(0);
    c.delivery_notes_badge = counts->pending_dispatch;
    c.rma_badge = counts->open_rma;
    c.receivables_badge = counts->overdue_customer;
    c.payables_badge = counts->overdue_supplier;
    c.einvoices_badge = counts->uninvoiced_delivery;
    return clamp_badge_counts(c);
}
}  // namespace

SidebarBadgeCounts load_sidebar_badge_counts(const db::SharedDatabase& database, UserRole role,
                                             const std::string& user_key) {
    // Both queries of badge_counts_of() run on the one reader handed in here, not on the caller's
    // database.
    return db::read_on_reader(database, [&](const db::SharedDatabase& reader) {
        return badge_counts_of(reader, role, user_key);
    });
}

ShellBranding load_shell_branding(const db::SharedDatabase& database) {
    auto settings = load_company_settings(database);
    CompanySettings s = settings ? std::move(*settings) : default_company_settings();
    ShellBranding b;
    b.company_name = s.name;
    b.logo_path = s.logo_path;
    if (!b.logo_path.empty()) {
        std::error_code ec;
        (void)std::filesystem::status(b.logo_path, ec);
        // Says nothing about the content: a file that exists but does not decode leaves
        // logo_exists true and logo null.
        b.logo_exists = !ec && std::filesystem::exists(b.logo_path, ec) && !ec;
        // Twice the sidebar's 32 px, for a screen of two device pixels a point.
        if (b.logo_exists) b.logo = read_shell_logo(b.logo_path, 64);
    }
    return b;
}

QImage read_shell_logo(const std::string& path, int side) {
    return ui::read_company_logo(path, side).value_or(QImage());
}

ShellLoads::ShellLoads(BrandingLoader branding, BadgeLoader badges, QObject* parent)
    : QObject(parent), branding_loader_(std::move(branding)), badge_loader_(std::move(badges)) {}

ShellLoads* ShellLoads::for_database(const db::SharedDatabase& database, BadgeLoader badges, QObject* parent) {
    return new ShellLoads([database] { return load_shell_branding(database); }, std::move(badges), parent);
}

void ShellLoads::reload_shell_branding() {
    // The job holds a copy of the loader, so the worker never reads a member of this object.
    BrandingLoader loader = branding_loader_;
    ui::run_latest_load(
        this, &ShellLoads::branding_generation,
        [loader] { return loader ? loader() : ShellBranding{}; },
        [](ShellLoads& self, ShellBranding result) {
            // The comparison includes the picture's pixels, so decoding the same unchanged file
            // again counts as no change.
            if (result == self.branding_) return;
            self.branding_ = std::move(result);
            Q_EMIT self.branding_changed();
        });
}

void ShellLoads::reload_sidebar_badges(UserRole role, const std::string& user_key, bool sign_in_required) {
    if (sign_in_required) {
        // Example: run 1 is loading, a sign-out takes number 2, and run 1's result is dropped when
        // it ends. The in-flight flag stays set until then, so a sign-in in between only stores
        // its request, which run 1's end starts as number 3.
        badge_generation.begin();  // a load still running must not bring counts back
        pending_badge_request_.reset();
        if (badges_ != SidebarBadgeCounts{}) {
            badges_ = {};
            Q_EMIT badges_changed();
        }
        return;
    }
    pending_badge_request_ = BadgeRequest{role, user_key};
    if (badge_run_in_flight_) return;  // the run that ends next starts one more with the newest request
    start_badge_run();
}

void ShellLoads::start_badge_run() {
    // Ends the chain: without a stored request a finished run starts nothing.
    if (!pending_badge_request_) return;
    const BadgeRequest request = std::move(*pending_badge_request_);
    pending_badge_request_.reset();
    badge_run_in_flight_ = true;
    ++badge_runs_started_;
    BadgeLoader loader = badge_loader_;
    const std::uint64_t mine = badge_generation.begin();
    ui::run_in_background(
        this,
        [loader, request] {
            return clamp_badge_counts(loader ? loader(request.role, request.user_key) : SidebarBadgeCounts{});
        },
        [mine](ShellLoads& self, SidebarBadgeCounts result) {
            // Cleared before the signal and the next start: a slot of badges_changed() that asks
            // for a reload starts its run at once, and the call below then finds no request left.
            self.badge_run_in_flight_ = false;
            // A sign-out meanwhile took a newer number: these counts are no one's.
            if (self.badge_generation.is_current(mine) && result != self.badges_) {
                self.badges_ = result;
                Q_EMIT self.badges_changed();
            }
            self.start_badge_run();
        });
}

ShellStatusPoller::ShellStatusPoller(QObject* window, QObject* shell, Refresh refresh, QObject* parent)
    : QObject(parent), window_(window), shell_(shell), refresh_(std::move(refresh)) {
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &ShellStatusPoller::on_timeout);
    timer_.start();
}

void ShellStatusPoller::on_timeout() {
    // The QPointers turn null when their objects are destroyed. Stopping here is final, as only
    // the constructor starts the timer.
    if (!window_ || !shell_ || QCoreApplication::closingDown() || !QCoreApplication::instance()) {
        timer_.stop();
        return;
    }
    // The refresh gets the counter by reference and advances it itself; the poller never changes
    // it.
    if (refresh_) refresh_(tick_);
}

}  // namespace zarem::app
