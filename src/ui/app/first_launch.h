#pragma once
// The first-launch screen: before any storage mode was chosen the user
// picks Online (shared cloud data) or Offline (one local file). Choosing a
// card stores the mode, so the screen shows once.
#include <QWidget>

#include <array>
#include <functional>
#include <string_view>

#include "cloud/session.h"
#include "models/storage_mode.h"

class QPushButton;

namespace zarem::app {

// While no mode was chosen, nobody is signed in and the session was never
// bound to the cloud.
bool should_show_first_launch(const cloud::CloudSession& session);

struct FirstLaunchModeCard {
    std::string_view id;
    std::string_view badge;
    std::string_view title;
    std::string_view description;
    std::array<std::string_view, 3> bullets;
    std::string_view button;
    StorageMode mode;
    bool recommended;
};
// Online first, then Offline.
const std::array<FirstLaunchModeCard, 2>& first_launch_mode_cards();

inline constexpr const char* kFirstLaunchVersionBadge = "Zarem 0.1.3";

class FirstLaunchScreen : public QWidget {
    Q_OBJECT
public:
    explicit FirstLaunchScreen(QWidget* parent = nullptr);
    // The theme button's label follows the theme ("Giao diện Sáng" in dark mode).
    void refresh_theme_label();

Q_SIGNALS:
    void mode_chosen(zarem::StorageMode mode);
    void toggle_theme_requested();

private:
    QPushButton* theme_button_ = nullptr;
};

}  // namespace zarem::app
