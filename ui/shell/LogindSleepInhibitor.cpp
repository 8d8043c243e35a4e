/*
 * Each activity handed out shares a small lock record with the reply handler of its request. The
 * handler stores the descriptor there when logind answers, and destroying the activity closes it.
 * Either may come first, and the record lives until both have let go of it.
 */
#include "ui/shell/LogindSleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QString>

namespace {

// The lock's descriptor, shared with the pending reply: when the activity ends before logind has
// answered, the descriptor that arrives later is dropped (and so closed) at once.
struct Lock {
    bool ended = false;
    QDBusUnixFileDescriptor descriptor;
};

class InhibitorActivity final : public SleepInhibitor::Activity {
public:
    explicit InhibitorActivity(std::shared_ptr<Lock> lock) : lock_(std::move(lock)) {}
    ~InhibitorActivity() override {
        // Set before the descriptor is cleared and never reset: it tells a reply still under way
        // that nobody wants the lock any more.
        lock_->ended = true;
        lock_->descriptor = QDBusUnixFileDescriptor(); // closing our copy releases the lock
    }

private:
    std::shared_ptr<Lock> lock_;
};

} // namespace

LogindSleepInhibitor::LogindSleepInhibitor()
    : LogindSleepInhibitor([] { return QDBusConnection::systemBus(); }) {}

LogindSleepInhibitor::LogindSleepInhibitor(QDBusConnection bus)
    : LogindSleepInhibitor([bus] { return bus; }) {}

LogindSleepInhibitor::LogindSleepInhibitor(LazyBus::Connect bus) : bus_(std::move(bus)) {}

std::unique_ptr<SleepInhibitor::Activity> LogindSleepInhibitor::begin(const std::string& reason) {
    auto lock = std::make_shared<Lock>();
    if (!bus_.get().isConnected()) {
        // The caller gets an activity here too, just one with an empty descriptor, so it need not
        // tell the cases apart.
        return std::make_unique<InhibitorActivity>(lock);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Quorrin") << QString::fromStdString(reason)
         << QStringLiteral("block");
    // The watcher has no parent, so it outlives this call and even the inhibitor; the handler
    // below deletes it once the reply or an error is in.
    auto* watcher = new QDBusPendingCallWatcher(bus_.get().asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [lock](QDBusPendingCallWatcher* finished) {
                         QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                         // If the activity ends 5 ms after the request and the answer comes after
                         // 20 ms, nothing is stored and the descriptor closes with the reply.
                         if (!lock->ended && reply.isValid()) {
                             lock->descriptor = reply.value();
                         }
                         finished->deleteLater();
                     });
    return std::make_unique<InhibitorActivity>(lock);
}
