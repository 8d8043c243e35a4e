#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class AppModel;
class QCheckBox;
class QLabel;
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

    // The addresses under which a phone reaches the status page on `port`, the best first.
    using PageAddresses = std::function<std::vector<std::string>(int port)>;

    AppSettingsView(AppModel& model, PageAddresses pageAddresses, std::function<void()> revealLog,
                    QWidget* parent = nullptr);

    // Reads the model again and rebuilds what depends on it.
    void refresh();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSleepSection();
    QWidget* buildStatusPageSection();
    QWidget* buildToolsSection();
    void rebuildAddresses();
    void showAddresses();
    void fitHeight();

    AppModel& model_;
    PageAddresses pageAddresses_;
    std::function<void()> revealLog_;
    QCheckBox* preventSleep_ = nullptr;
    QCheckBox* statusPage_ = nullptr;
    QVBoxLayout* addressLayout_ = nullptr;
    QWidget* addresses_ = nullptr;
    QLabel* program_ = nullptr;
    QLabel* version_ = nullptr;
};
