/*
 * Carries badge, attention and reveal requests out to the desktop, over a bus connection opened by
 * the first call that needs it. A badge call updates the title prefix before it looks at the bus,
 * so the title follows the run even without one. Revealing files sends an asynchronous call to the
 * file manager and falls back to `openFolder` when there is no bus or the call fails.
 */
#include "ui/shell/DesktopIntegration.h"

#include "display/Fmt.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace {
const QString launcherApp = QStringLiteral("application://org.quorrin.Quorrin.desktop");
} // namespace

DesktopIntegration::DesktopIntegration(QObject* parent)
    : DesktopIntegration([] { return QDBusConnection::sessionBus(); }, parent) {}

DesktopIntegration::DesktopIntegration(QDBusConnection bus, QObject* parent)
    : DesktopIntegration([bus] { return bus; }, parent) {}

DesktopIntegration::DesktopIntegration(LazyBus::Connect bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
}

void DesktopIntegration::setBadge(const std::optional<std::string>& label) {
    // A label without a progress source counts as 0.
    const double progress = label && progress_ ? progress_() : 0.0;
    QString prefix;
    if (label) {
        prefix = QString::fromStdString(Fmt::percent(progress)) + QStringLiteral(" – ");
    }
    // A call that yields the same text emits nothing, so listeners hear only of real changes.
    if (prefix != titlePrefix_) {
        titlePrefix_ = prefix;
        Q_EMIT titlePrefixChanged();
    }
    if (!bus_.get().isConnected()) {
        return;
    }
    QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/org/quorrin/Quorrin"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), progress);
    // Without a label the signal still goes out, with the bar switched off; otherwise the launcher
    // would keep the last one.
    properties.insert(QStringLiteral("progress-visible"), label.has_value());
    update << launcherApp << properties;
    bus_.get().send(update);
}

void DesktopIntegration::requestAttention() {
    if (window_) {
        // A duration of 0 keeps the alert up until the window becomes active.
        QApplication::alert(window_, 0);
    }
}

void DesktopIntegration::reveal(const std::filesystem::path& file) {
    revealAll({file});
}

void DesktopIntegration::revealAll(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) {
        return;
    }
    // The fallback knows only the first file's folder: for /a/x and /b/y it opens /a.
    const QString folder = QString::fromStdString(files.front().parent_path().string());
    if (!bus_.get().isConnected()) {
        openFolder(folder);
        return;
    }
    QStringList uris;
    for (const auto& file : files) {
        uris << QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // The reply arrives after this method has returned, so the handler holds its own copy of the
    // folder.
    auto* watcher = new QDBusPendingCallWatcher(bus_.get().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder](QDBusPendingCallWatcher* finished) {
                if (finished->isError()) {
                    openFolder(folder);
                }
                finished->deleteLater();
            });
}
