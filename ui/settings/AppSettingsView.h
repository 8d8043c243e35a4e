#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class AppModel;
class QCheckBox;
class QLabel;
class QTimer;
class QVBoxLayout;

// The general settings: keeping the computer awake while working, the status page for the phone with
// its address as a QR code, a link and a fallback line, and the found ffmpeg with its version and the
// log. Exactly 560 points wide and as tall as its content. It keeps no state: the two toggles write
// the model's settings, and everything else is read from the model (and the page addresses asked for
// anew) at every refresh.
class AppSettingsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 560;
    // How often the page addresses are asked for again while the view is shown.
    static constexpr int addressRefreshInterval = 2000; // ms

    // The addresses under which a phone reaches the status page on `port`, the best first.
    using PageAddresses = std::function<std::vector<std::string>(int port)>;

    AppSettingsView(AppModel& model, PageAddresses pageAddresses, std::function<void()> revealLog,
                    QWidget* parent = nullptr);

    // Reads the model again and rebuilds what depends on it.
    void refresh();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildSleepSection();
    QWidget* buildStatusPageSection();
    QWidget* buildToolsSection();
    // What the address block shows: nothing, the server's error or the page addresses.
    struct AddressBlock {
        std::optional<std::string> error;
        std::vector<std::string> urls;
        bool operator==(const AddressBlock&) const = default;
    };
    // Shows the block anew when it differs from what is shown; true when it did.
    bool rebuildAddresses();
    // Asks for the addresses again every little while, while shown with the status page on.
    void followAddresses();
    void showAddresses();
    void fitHeight();

    AppModel& model_;
    PageAddresses pageAddresses_;
    std::function<void()> revealLog_;
    QCheckBox* preventSleep_ = nullptr;
    QCheckBox* statusPage_ = nullptr;
    QWidget* addressHolder_ = nullptr; // hidden while empty: no spacing under the toggle
    QVBoxLayout* addressLayout_ = nullptr;
    QWidget* addresses_ = nullptr;
    std::optional<AddressBlock> shown_;
    QTimer* addressTimer_ = nullptr;
    QLabel* program_ = nullptr;
    QLabel* version_ = nullptr;
};
