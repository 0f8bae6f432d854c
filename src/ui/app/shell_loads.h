#pragma once
// The background-fed state of the shell: the company branding of the sidebar
// header, the ten sidebar badge counts, and the periodic status hand-over.
// Loads are last-writer-wins: each reload takes a new generation number, and
// a result is applied only while its number is the newest and something
// actually changed (no change, no signal, no redraw).
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QImage>

#include "db/connection.h"
#include "models/codes.h"
#include "ui/common/background_task.h"

namespace zarem::app {

struct ShellBranding {
    std::string company_name;
    std::string logo_path;
    bool logo_exists = false;
    // The logo decoded off the UI thread at the sidebar's size; null when
    // there is none or it cannot be read as a bounded picture file.
    QImage logo;
    bool operator==(const ShellBranding&) const = default;
};
// The company logo at `path` as the sidebar draws it (at most `side` pixels
// a side), or a null picture. The path comes from the company settings,
// which the cloud shares, so it may name any file: only a regular PNG, JPEG
// or SVG file of at most 10 MB is read.
QImage read_shell_logo(const std::string& path, int side);

struct SidebarBadgeCounts {
    std::int64_t quotes_badge = 0;
    std::int64_t sales_orders_badge = 0;
    std::int64_t sourcing_badge = 0;
    std::int64_t backorders_badge = 0;
    std::int64_t low_stock_badge = 0;
    std::int64_t delivery_notes_badge = 0;
    std::int64_t rma_badge = 0;
    std::int64_t receivables_badge = 0;
    std::int64_t payables_badge = 0;
    std::int64_t einvoices_badge = 0;
    bool operator==(const SidebarBadgeCounts&) const = default;
};

// Every negative count becomes 0.
SidebarBadgeCounts clamp_badge_counts(SidebarBadgeCounts counts);

// The ten counts of the role and user key, each by its own count and equal
// to the all-dates dashboard figures, and the low-stock count: zeros when a
// document count cannot be read, 0 for a low-stock count that cannot be
// read, never negative. Runs on the background pool, on a reader of its own.
SidebarBadgeCounts load_sidebar_badge_counts(const db::SharedDatabase& database, UserRole role,
                                             const std::string& user_key);

// The company name and logo of the settings record (the defaults when it
// cannot be read); the logo exists when its path is set and its file's
// metadata can be read. Runs on the background pool.
ShellBranding load_shell_branding(const db::SharedDatabase& database);

class ShellLoads : public QObject {
    Q_OBJECT
public:
    using BrandingLoader = std::function<ShellBranding()>;
    // (role, user key) -> counts; a failing source gives zeros itself.
    using BadgeLoader = std::function<SidebarBadgeCounts(UserRole, const std::string&)>;

    ShellLoads(BrandingLoader branding, BadgeLoader badges, QObject* parent = nullptr);
    // Branding from `database`; badges from `badges` (zeros when empty).
    static ShellLoads* for_database(const db::SharedDatabase& database, BadgeLoader badges,
                                    QObject* parent = nullptr);

    void reload_shell_branding();
    // With sign-in required (Online, nobody signed in) the counts become 0 at
    // once and nothing is loaded. One count run at a time: requests that
    // come while one runs make exactly one more run after it, with the
    // newest role and key (every write asks again; the counts must not pile
    // up behind each other).
    void reload_sidebar_badges(UserRole role, const std::string& user_key, bool sign_in_required);
    // How many count runs started (for tests and the benchmarks).
    int badge_runs_started() const { return badge_runs_started_; }

    const ShellBranding& branding() const { return branding_; }
    const SidebarBadgeCounts& badges() const { return badges_; }

    ui::LoadGeneration branding_generation;
    ui::LoadGeneration badge_generation;

Q_SIGNALS:
    void branding_changed();
    void badges_changed();

private:
    BrandingLoader branding_loader_;
    struct BadgeRequest {
        UserRole role;
        std::string user_key;
    };
    void start_badge_run();

    BadgeLoader badge_loader_;
    std::optional<BadgeRequest> pending_badge_request_;
    bool badge_run_in_flight_ = false;
    int badge_runs_started_ = 0;
    ShellBranding branding_;
    SidebarBadgeCounts badges_;
};

// Every 250 ms hands the status over to the shell's refresh, with the tick
// counter the refresh keeps; ends by itself when the window or the shell is
// gone or the application is closing.
class ShellStatusPoller : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 250;
    using Refresh = std::function<void(std::uint32_t& tick)>;

    ShellStatusPoller(QObject* window, QObject* shell, Refresh refresh, QObject* parent = nullptr);
    bool running() const { return timer_.isActive(); }
    std::uint32_t tick() const { return tick_; }

private:
    void on_timeout();
    QPointer<QObject> window_;
    QPointer<QObject> shell_;
    Refresh refresh_;
    QTimer timer_;
    std::uint32_t tick_ = 0;
};

}  // namespace zarem::app
