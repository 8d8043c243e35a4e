/*
 * Starts the program in a fixed order and returns the event loop's exit code. Everything is a
 * local here, so on the way out the QuorrinApp is destroyed before the QApplication it needs. The
 * app gets factories instead of finished objects, because the status server can only be made once
 * a main queue exists.
 */
#include "app/QuorrinMain.h"

#include "platform/AppIdentity.h"
#include "platform/LaunchArguments.h"
#include "statusserver/HttpStatusServerSwitch.h"
#include "statusserver/InterfaceAddresses.h"
#include "ui/shell/QtGermanTexts.h"
#include "ui/shell/QuorrinApp.h"
#include "ui/style/ReadableIndicatorStyle.h"
#include "ui/style/Symbols.h"

#include <QApplication>
#include <csignal>

int runQuorrin(int argc, char** argv, const std::function<void(QuorrinApp&)>& shown) {
    // Read before QApplication takes its own options (-style, -platform …) out of argv.
    platform::LaunchArguments arguments = platform::LaunchArguments::fromMain(argc, argv);
    // Writing to a closed socket or pipe then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    QApplication application(argc, argv);
    QtGermanTexts germanTexts(application);
    QApplication::setApplicationName(QStringLiteral("Quorrin"));
    QApplication::setOrganizationDomain(QStringLiteral("quorrin.org"));
    QApplication::setDesktopFileName(QString::fromLatin1(platform::kBundleIdentifier));
    QApplication::setWindowIcon(Symbols::appIcon());
    QApplication::setQuitOnLastWindowClosed(true);
    ReadableIndicatorStyle::install();

    QuorrinApp app(
        std::move(arguments),
        [](platform::MainQueue& queue) { return std::make_unique<HttpStatusServerSwitch>(queue); },
        [](int port) { return pageURLs(port); });
    app.show();
    // The default argument is an empty function, which tests false.
    if (shown) {
        shown(app);
    }
    return QApplication::exec();
}
