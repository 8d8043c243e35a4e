// The desktop services connect to their bus when first used, not when the window starts: connecting
// waits for the bus to answer.
#include "ui/shell/DesktopIntegration.h"
#include "ui/shell/LogindSleepInhibitor.h"

#include <QDBusConnection>
#include <gtest/gtest.h>

namespace {

// A bus that never connected: the services fall back as they do without a session bus.
LazyBus::Connect counted(int& connects) {
    return [&connects] {
        ++connects;
        return QDBusConnection(QStringLiteral("quorrin-no-bus"));
    };
}

TEST(LazyBusTest, DesktopServicesConnectOnFirstUseOnly) {
    int connects = 0;
    DesktopIntegration desktop(counted(connects));
    QStringList opened;
    desktop.openFolder = [&opened](const QString& folder) { opened << folder; };
    desktop.setProgressSource([] { return 0.5; });
    EXPECT_EQ(connects, 0);

    desktop.revealAll({"/videos/a.mkv"});
    EXPECT_EQ(opened, QStringList{QStringLiteral("/videos")}); // without a bus: the folder itself
    desktop.setBadge(std::string("50 %"));
    desktop.reveal("/videos/b.mkv");
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(desktop.titlePrefix(), QStringLiteral("50 % – "));
}

TEST(LazyBusTest, SleepInhibitorConnectsWhenALockIsFirstAskedFor) {
    int connects = 0;
    LogindSleepInhibitor inhibitor(counted(connects));
    EXPECT_EQ(connects, 0);
    EXPECT_NE(inhibitor.begin("Konvertierung"), nullptr);
    EXPECT_NE(inhibitor.begin("Konvertierung"), nullptr);
    EXPECT_EQ(connects, 1);
}

} // namespace
