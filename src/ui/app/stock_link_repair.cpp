/*
 * Decides on a worker whether the open order lines' stock links need repair, repairs them and
 * shows the progress in a banner. The worker holds copies of the two steps and reaches the run
 * only through closures posted to the UI thread. Progress arrives there in on_progress, which
 * creates the banner at the first report, and the outcome arrives in on_finished, which hides it,
 * tells the shell and emits done().
 */
#include "ui/app/stock_link_repair.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <atomic>
#include <memory>
#include <string>

#include "db/reader_pool.h"
#include "ui/app/app_shell.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"
#include "utils/counts.h"

namespace zarem::app {

StockLinkRepairSteps stock_link_repair_steps(const db::SharedDatabase& database) {
    StockLinkRepairSteps steps;
    // Asked on a reader: the question does not wait behind a write, and a
    // file that needs nothing never takes the writer at all.
    steps.needed = [database]() -> Result<bool> {
        return db::read_on_reader(database, [](const db::SharedDatabase& on) -> Result<bool> {
            auto db = ZTRY(db::lock_database(on));
            return db::open_order_stock_links_need_repair(*db);
        });
    };
    steps.repair = [database](const db::StockRepairProgress& progress) {
        return db::repair_open_order_stock_links(database, progress);
    };
    return steps;
}

StockLinkRepairBanner::StockLinkRepairBanner(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("stock-repair-banner"));
    setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    text_ = new QLabel(QString::fromUtf8(kStockRepairLinkingText), this);
    text_->setObjectName(QStringLiteral("stock-repair-text"));
    // It floats in a width the shell gives it: the count goes to a second
    // line rather than being cut.
    text_->setWordWrap(true);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("stock-repair-progress"));
    bar_->setTextVisible(false);
    bar_->setFixedWidth(220);
    bar_->setRange(0, 0);
    row->addWidget(text_, 1);
    row->addWidget(bar_);
}

void StockLinkRepairBanner::show_progress(std::size_t done, std::size_t total) {
    // A total of 0 means the items are not counted yet. A range of 0 to 0 is how QProgressBar
    // shows a busy bar without an end.
    if (total == 0) {
        text_->setText(QString::fromUtf8(kStockRepairLinkingText));
        bar_->setRange(0, 0);
        return;
    }
    // With done 3 and total 12 the text ends in "3/12 mặt hàng" and the bar stands at 3 of 12.
    text_->setText(QString::fromUtf8(kStockRepairServingText) +
                   QStringLiteral("%1/%2 mặt hàng").arg(QString::fromStdString(format_count(done))).arg(QString::fromStdString(format_count(total))));
    // QProgressBar counts in int; the items of one file fit.
    bar_->setRange(0, static_cast<int>(total));
    bar_->setValue(static_cast<int>(done));
}

StockLinkRepairRun::StockLinkRepairRun(AppShell& shell, StockLinkRepairSteps steps)
    : QObject(&shell), shell_(&shell), steps_(std::move(steps)) {
    setObjectName(QStringLiteral("stock-repair-run"));
}

StockLinkRepairRun* StockLinkRepairRun::start(AppShell& shell, StockLinkRepairSteps steps) {
    auto* run = new StockLinkRepairRun(shell, std::move(steps));
    run->run();
    return run;
}

void StockLinkRepairRun::run() {
    QPointer<StockLinkRepairRun> self(this);
    // Reports are coalesced: while one waits for the UI thread, later ones
    // only replace its figures.
    struct Latest {
        std::atomic<std::size_t> done{0}, total{0};
        std::atomic<bool> posted{false};
    };
    auto latest = std::make_shared<Latest>();
    // Runs on the worker. The figures are stored before the flag is tested, and the UI side clears
    // the flag before it reads them, so the newest figures are not lost. If 1/10, 2/10 and 3/10
    // come in while one post waits, on_progress runs once, with 3/10.
    auto report = [self, latest](std::size_t done, std::size_t total) {
        latest->done.store(done);
        latest->total.store(total);
        if (latest->posted.exchange(true)) return;
        ui::detail::post_to_ui_thread([self, latest] {
            latest->posted.store(false);
            if (self) self->on_progress(latest->done.load(), latest->total.load());
        });
    };
    // The steps are copied in, so the worker never reads the run's members. False means nothing
    // needed repair and true means the repair ran; an error from either step ends the work early
    // and becomes the result.
    auto work = [needed = steps_.needed, repair = steps_.repair, report]() -> Result<bool> {
        if (!ZTRY(needed())) return false;
        report(0, 0);
        ZTRY(repair(report));
        return true;
    };
    ui::run_in_background(this, std::move(work),
                          [](StockLinkRepairRun& run, Result<bool> repaired) { run.on_finished(repaired); });
}

void StockLinkRepairRun::on_progress(std::size_t done, std::size_t total) {
    // A report posted before the end may be delivered after it; without this test it could bring
    // the banner back.
    if (finished_ || !shell_) return;
    if (!banner_) {
        banner_ = new StockLinkRepairBanner();
        shell_->place_banner(banner_);
        banner_->show();
    }
    banner_->show_progress(done, total);
}

void StockLinkRepairRun::on_finished(const Result<bool>& repaired) {
    finished_ = true;
    // The banner goes later: this may run inside one of its own events.
    if (banner_) {
        banner_->hide();
        banner_->deleteLater();
    }
    if (shell_) {
        // Three outcomes: an error is told even if no banner was ever shown, true reloads the
        // views before the success toast, and false passes silently. done() follows in each case,
        // even when the shell is gone.
        if (!repaired) {
            shell_->notify(ShellNotice::Error, std::string(kStockRepairFailedPrefix) + repaired.error().full_text());
        } else if (*repaired) {
            shell_->controller().reload_every_view();
            shell_->notify(ShellNotice::Success, kStockRepairDoneText);
        }
    }
    Q_EMIT done();
}

}  // namespace zarem::app
