/*
 * Counts, in one process-wide table, how many handles hold each normalised hash. Handles raise and
 * drop the counts under a short mutex, while a clean-up holds a second lock exclusively, which
 * stops new pins but not releases. Where both locks are taken, `freeze` comes before `mutex`.
 */
#include "utils/media_pins.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "utils/text.h"

namespace zarem {
namespace {

struct PinTable {
    std::shared_mutex freeze;  // held exclusively while a clean-up runs
    std::mutex mutex;
    std::map<std::string, std::size_t, std::less<>> counts;
};

PinTable& pins() {
    static PinTable table;
    return table;
}

std::string pin_key(std::string_view hash) { return ascii_lower(trim_text(hash)); }

}  // namespace

MediaPin::MediaPin(std::string_view hash) : hash_(pin_key(hash)) {
    if (hash_.empty()) return;
    PinTable& t = pins();
    // Shared, so pins exclude each other only for the count below. Code run by
    // `with_media_pins_frozen` must not take a pin: its thread would wait for itself.
    std::shared_lock frozen(t.freeze);
    std::lock_guard lock(t.mutex);
    ++t.counts[hash_];
}

MediaPin::~MediaPin() { release(); }

// A moved-from string has no promised content; the explicit clear keeps the source's destructor
// from dropping the count a second time.
MediaPin::MediaPin(MediaPin&& other) noexcept : hash_(std::move(other.hash_)) { other.hash_.clear(); }

MediaPin& MediaPin::operator=(MediaPin&& other) noexcept {
    if (this != &other) {
        release();
        hash_ = std::move(other.hash_);
        other.hash_.clear();
    }
    return *this;
}

void MediaPin::release() {
    if (hash_.empty()) return;
    PinTable& t = pins();
    {
        std::lock_guard lock(t.mutex);
        // An entry goes at zero, so a key's presence alone means pinned.
        if (auto it = t.counts.find(hash_); it != t.counts.end() && --it->second == 0) t.counts.erase(it);
    }
    hash_.clear();
}

std::set<std::string> pinned_media_hashes() {
    PinTable& t = pins();
    std::lock_guard lock(t.mutex);
    std::set<std::string> out;
    for (const auto& [hash, count] : t.counts) out.insert(hash);
    return out;
}

void with_media_pins_frozen(const std::function<void(const std::set<std::string>&)>& work) {
    PinTable& t = pins();
    std::unique_lock frozen(t.freeze);
    work(pinned_media_hashes());
}

std::size_t media_pin_count(std::string_view hash) {
    const std::string key = pin_key(hash);
    PinTable& t = pins();
    std::lock_guard lock(t.mutex);
    auto it = t.counts.find(key);
    return it == t.counts.end() ? 0 : it->second;
}

}  // namespace zarem
