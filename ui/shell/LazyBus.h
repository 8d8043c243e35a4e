#pragma once

#include <QDBusConnection>
#include <functional>
#include <optional>
#include <utility>

// A bus connection made when it is first needed: connecting waits for the bus to answer, and most
// runs never use the services over it (the window's start does not).
class LazyBus {
public:
    using Connect = std::function<QDBusConnection()>;

    explicit LazyBus(Connect connect) : connect_(std::move(connect)) {}

    QDBusConnection& get() {
        if (!bus_) {
            bus_ = connect_();
        }
        return *bus_;
    }

private:
    Connect connect_;
    std::optional<QDBusConnection> bus_;
};
