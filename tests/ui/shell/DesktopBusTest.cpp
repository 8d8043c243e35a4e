// The desktop services over D-Bus, against stand-ins for logind, the file manager and a dock on a
// private session bus (dbus-run-session). The stand-ins live in this process on a connection of
// their own, as another program on the bus would.
#include "tests/ui/EventLoop.h"
#include "ui/shell/DesktopIntegration.h"
#include "ui/shell/LogindSleepInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <unistd.h>

using uitest::waitUntil;

namespace {

// logind's Inhibit hands out one end of a pipe; the lock is held while any copy of it is open, which
// the stand-in sees as the other end not yet at end-of-file.
class FakeLogind final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // One entry per Inhibit call, its four arguments joined with "|".
    QStringList calls;
    // The read end for the latest lock, -1 until a call has been answered. The tests also wait on
    // it to learn that the call came through.
    int readEnd = -1;

    // Never blocks, so it can be polled from waitUntil(). Nothing is ever written to the pipe:
    // while a write end is open, poll() with timeout 0 reports nothing and the lock counts as
    // held. Once the last one closes, poll() reports the hang-up and read() returns 0. Before the
    // first call there is no lock, so the answer is false.
    bool released() const {
        if (readEnd < 0) {
            return false;
        }
        pollfd p{readEnd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) {
            return false;
        }
        char byte;
        return ::read(readEnd, &byte, 1) == 0;
    }

public Q_SLOTS:
    // Exported as a slot, so its name and parameters form the D-Bus method the client calls. The
    // returned descriptor is the lock.
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
        calls << (what + "|" + who + "|" + why + "|" + mode);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return {};
        }
        // A further call replaces the watched pipe, so released() speaks for the latest lock
        // alone.
        if (readEnd >= 0) {
            ::close(readEnd);
        }
        readEnd = ends[0];
        // If our own write end stayed open, end-of-file would never arrive and released() would
        // stay false.
        QDBusUnixFileDescriptor handed(ends[1]); // a duplicate: ours is closed right away
        ::close(ends[1]);
        // The copy in the reply keeps the pipe open as well until the message is gone, so a
        // release can show a little late; the tests wait for it.
        return handed;
    }
};

class FakeFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public Q_SLOTS:
    // Appends the URIs of each call to one flat list, in the order received.
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

// Listens for a signal instead of offering a method, so it is neither registered as an object nor
// given an interface name.
class FakeDock final : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> updates;

public Q_SLOTS:
    void Update(const QString& app, const QVariantMap& properties) {
        // Updates for another application's desktop entry are ignored, so the tests' counts cover
        // this program's only.
        if (app == QStringLiteral("application://org.quorrin.Quorrin.desktop")) {
            updates << properties;
        }
    }
};

class DesktopBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown() still runs, with service
        // empty; hence its check.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            GTEST_SKIP() << "no private session bus (dbus-run-session is not installed)";
        }
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        service = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-ins")));
        ASSERT_TRUE(service->isConnected());
    }
    void TearDown() override {
        if (service) {
            // The names must be gone before the next test, since some tests rely on nobody
            // answering to them. Giving up a name that was not offered does nothing.
            service->unregisterService(QStringLiteral("org.freedesktop.login1"));
            service->unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            service->unregisterObject(QStringLiteral("/org/freedesktop/login1"));
            service->unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
            QDBusConnection::disconnectFromBus(QStringLiteral("stand-ins"));
        }
    }
    void offerLogind() {
        // The object comes before the name: whoever sees the service appear finds the object
        // already in place.
        ASSERT_TRUE(service->registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service->registerService(QStringLiteral("org.freedesktop.login1")));
    }
    void offerFileManager() {
        ASSERT_TRUE(service->registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service->registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }

    std::unique_ptr<QDBusConnection> service;
    FakeLogind logind;
    FakeFileManager fileManager;
    FakeDock dock;
};

TEST_F(DesktopBusTest, SleepIsInhibitedWhileTheActivityLivesAndReleasedWithIt) {
    offerLogind();
    LogindSleepInhibitor inhibitor(QDBusConnection::sessionBus());
    auto activity = inhibitor.begin("Konvertierung läuft");
    ASSERT_TRUE(waitUntil([&] { return !logind.calls.isEmpty(); }));
    EXPECT_EQ(logind.calls.front(), QStringLiteral("idle:sleep|Quorrin|Konvertierung läuft|block"));
    // Give the reply time to arrive, then see the lock still held.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    ASSERT_TRUE(waitUntil([&] { return logind.readEnd >= 0; }));
    EXPECT_FALSE(logind.released());
    activity.reset();
    EXPECT_TRUE(waitUntil([&] { return logind.released(); }));
}

TEST_F(DesktopBusTest, AnActivityEndedBeforeLogindAnswersHoldsNothing) {
    offerLogind();
    LogindSleepInhibitor inhibitor(QDBusConnection::sessionBus());
    // The returned activity is gone before the event loop has turned, so logind's answer finds no
    // owner. The descriptor in that late reply must still be closed, or released() below would
    // stay false.
    inhibitor.begin("kurz").reset(); // ended before the reply arrives
    ASSERT_TRUE(waitUntil([&] { return logind.readEnd >= 0; }));
    EXPECT_TRUE(waitUntil([&] { return logind.released(); }));
}

TEST_F(DesktopBusTest, WithoutLogindNothingFailsAndNothingIsHeld) {
    LogindSleepInhibitor inhibitor(QDBusConnection::sessionBus());
    auto activity = inhibitor.begin("ohne logind");
    // Gives the error reply time to arrive while the activity is alive. The test passes by
    // reaching its end.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    activity.reset();
    SUCCEED();
}

TEST_F(DesktopBusTest, RevealAsksTheFileManagerForAllItemsAtOnce) {
    offerFileManager();
    DesktopIntegration desktop(QDBusConnection::sessionBus());
    QStringList opened;
    // Replaces the fallback with a recorder, so no real folder opens and the test can see that it
    // was not used.
    desktop.openFolder = [&](const QString& folder) { opened << folder; };
    desktop.revealAll({"/Filme/a b.mkv", "/Filme/c.mkv"});
    ASSERT_TRUE(waitUntil([&] { return !fileManager.shown.isEmpty(); }));
    // Paths arrive as file URIs in the order given, with the space in "a b.mkv" encoded as %20.
    EXPECT_EQ(fileManager.shown, (QStringList{"file:///Filme/a%20b.mkv", "file:///Filme/c.mkv"}));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DesktopBusTest, WithoutAFileManagerTheFolderIsOpened) {
    DesktopIntegration desktop(QDBusConnection::sessionBus());
    QStringList opened;
    desktop.openFolder = [&](const QString& folder) { opened << folder; };
    // Nobody owns the file manager's name here, so the fallback must open the folder that holds
    // the file: "/Filme" for "/Filme/a.mkv".
    desktop.reveal("/Filme/a.mkv");
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{"/Filme"});
}

TEST_F(DesktopBusTest, TheLauncherEntryShowsTheRunsProgress) {
    // The empty service and path match any sender and object; interface and signal name do the
    // filtering.
    ASSERT_TRUE(service->connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                 QStringLiteral("Update"), &dock, SLOT(Update(QString, QVariantMap))));
    DesktopIntegration desktop(QDBusConnection::sessionBus());
    // The source is set before the badge, and both calls together must give a single update. The
    // number 0.62 comes from the source, the text "62 %" goes into the window title.
    desktop.setProgressSource([] { return 0.62; });
    desktop.setBadge("62 %");
    ASSERT_TRUE(waitUntil([&] { return dock.updates.size() == 1; }));
    EXPECT_DOUBLE_EQ(dock.updates[0].value(QStringLiteral("progress")).toDouble(), 0.62);
    EXPECT_TRUE(dock.updates[0].value(QStringLiteral("progress-visible")).toBool());
    EXPECT_EQ(desktop.titlePrefix(), QStringLiteral("62 % – "));
    // Removing the badge sends a second update that hides the bar, and clears the title prefix.
    desktop.setBadge(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return dock.updates.size() == 2; }));
    EXPECT_FALSE(dock.updates[1].value(QStringLiteral("progress-visible")).toBool());
    EXPECT_TRUE(desktop.titlePrefix().isEmpty());
}

} // namespace

#include "DesktopBusTest.moc"
