#pragma once

#include "model/DesktopShell.h"
#include "ui/shell/LazyBus.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

// The desktop around the window over the session bus: the launcher entry's progress bar
// (com.canonical.Unity.LauncherEntry), a "62 % – " prefix in the window title for docks without
// one, the attention request, and the file manager (org.freedesktop.FileManager1, else the folder
// opened in whatever handles it). Without a session bus each is silently absent.
class DesktopIntegration final : public QObject, public DesktopShell {
    Q_OBJECT
public:
    // The session bus, connected when a service is first used.
    explicit DesktopIntegration(QObject* parent = nullptr);
    explicit DesktopIntegration(QDBusConnection bus, QObject* parent = nullptr);
    explicit DesktopIntegration(LazyBus::Connect bus, QObject* parent = nullptr);

    // Where the badge's number comes from (the run's progress, 0 to 1), and the window that asks
    // for attention. Both are set once the model and the window exist.
    void setProgressSource(std::function<double()> progress) { progress_ = std::move(progress); }
    void setWindow(QWidget* window) { window_ = window; }

    void setBadge(const std::optional<std::string>& label) override;
    void requestAttention() override;
    void reveal(const std::filesystem::path& file) override;
    // Shows several files at once in the file manager (one window for all of them).
    void revealAll(const std::vector<std::filesystem::path>& files);

    // "62 % – " while a badge is shown, else empty.
    const QString& titlePrefix() const { return titlePrefix_; }

    // What opens a folder when the file manager's bus service is absent; tests record it.
    std::function<void(const QString& folder)> openFolder;

Q_SIGNALS:
    void titlePrefixChanged();

private:
    LazyBus bus_;
    std::function<double()> progress_;
    QPointer<QWidget> window_;
    QString titlePrefix_;
};
