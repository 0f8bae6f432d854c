#pragma once
// The Offline file's repair of the open order lines' stock links
// (db/stock_allocation.h) at start-up. A file that needs it may take seconds
// (every unlinked line linked, every waiting line served, in one write
// transaction), so it runs once the window is up, on a worker: a banner
// above the views says what is going on and how far it is, the views go on
// reading (their readers do not wait for the writer), and every view
// reloads when it is done. A file that needs nothing shows nothing.
#include <QFrame>
#include <QPointer>

#include <cstddef>
#include <functional>

#include "db/connection.h"
#include "db/stock_allocation.h"
#include "models/result.h"

class QLabel;
class QProgressBar;

namespace zarem::app {

class AppShell;

inline constexpr const char* kStockRepairLinkingText = "Đang liên kết các dòng đơn hàng đang mở với hàng trong kho…";
// Followed by "done/total mặt hàng".
inline constexpr const char* kStockRepairServingText = "Đang giữ hàng cho các đơn hàng đang mở: ";
inline constexpr const char* kStockRepairDoneText = "Đã liên kết tồn kho cho các đơn hàng đang mở.";
inline constexpr const char* kStockRepairFailedPrefix = "Không liên kết được tồn kho cho các đơn hàng đang mở: ";

// The two steps, replaceable in tests: whether the file needs the repair
// (a read), and the repair itself with its progress.
struct StockLinkRepairSteps {
    std::function<Result<bool>()> needed;
    std::function<Result<double>(const db::StockRepairProgress& progress)> repair;
};
StockLinkRepairSteps stock_link_repair_steps(const db::SharedDatabase& database);

// "stock-repair-banner": the text ("stock-repair-text") and the bar
// ("stock-repair-progress"), which runs without an end while the lines are
// linked and counts the items after.
class StockLinkRepairBanner : public QFrame {
    Q_OBJECT
public:
    explicit StockLinkRepairBanner(QWidget* parent = nullptr);
    void show_progress(std::size_t done, std::size_t total);
    QLabel* text() const { return text_; }
    QProgressBar* bar() const { return bar_; }

private:
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

// One run: asks on a worker whether the file needs the repair and, when it
// does, shows the banner in `shell`, repairs, then removes the banner and
// has every view reload (a failure says why in a toast). Returns at once;
// the run belongs to the shell and ends with it.
class StockLinkRepairRun : public QObject {
    Q_OBJECT
public:
    static StockLinkRepairRun* start(AppShell& shell, StockLinkRepairSteps steps);

    bool finished() const { return finished_; }
    StockLinkRepairBanner* banner() const { return banner_.data(); }

Q_SIGNALS:
    void done();

private:
    StockLinkRepairRun(AppShell& shell, StockLinkRepairSteps steps);
    void run();
    void on_progress(std::size_t done, std::size_t total);
    void on_finished(const Result<bool>& repaired);

    QPointer<AppShell> shell_;
    StockLinkRepairSteps steps_;
    QPointer<StockLinkRepairBanner> banner_;
    bool finished_ = false;
};

}  // namespace zarem::app
