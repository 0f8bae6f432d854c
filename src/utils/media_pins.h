#pragma once
// Pictures that an open editor has picked but not saved yet. Until the editor
// saves, nothing in the database refers to the picture, so the media clean-up
// would take it for an orphan; a pinned hash counts as referenced. A pin is
// held by a `MediaPin` handle: the picture is released when the handle goes
// (the editor saved, was closed, or picked another picture). Thread-safe: a
// picture is pinned by the task that stores it, before its cache file is
// written.
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace zarem {

class MediaPin {
public:
    MediaPin() = default;
    // Pins `hash` (compared trimmed and in ASCII lower case); a blank hash pins nothing.
    explicit MediaPin(std::string_view hash);
    ~MediaPin();
    MediaPin(MediaPin&& other) noexcept;
    MediaPin& operator=(MediaPin&& other) noexcept;
    MediaPin(const MediaPin&) = delete;
    MediaPin& operator=(const MediaPin&) = delete;

    const std::string& hash() const { return hash_; }
    bool held() const { return !hash_.empty(); }
    void release();

private:
    std::string hash_;
};

// The pinned hashes, trimmed and in ASCII lower case.
std::set<std::string> pinned_media_hashes();
// Runs `work` with the pinned hashes while no new pin can be taken (one
// asked for meanwhile waits until `work` returns), so a picture pinned
// before its cache file is written is either seen by `work` or written after
// it. Releasing a pin never waits.
void with_media_pins_frozen(const std::function<void(const std::set<std::string>&)>& work);
// How many handles pin `hash` (tests).
std::size_t media_pin_count(std::string_view hash);

}  // namespace zarem
