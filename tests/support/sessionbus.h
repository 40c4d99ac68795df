#pragma once

// A session bus of the test's own, as every desktop session has one: a
// dbus-daemon on a private socket, ended by its PID when the object goes.
// hang() stops it as a user's stopped or swapped-out bus is: connections
// are still taken, and nothing is ever answered.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

namespace testing_support {

class SessionBus {
public:
    SessionBus() {
        if (!dir_.isValid()) return;
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:dir=") + dir_.path()});
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~SessionBus() {
        if (daemon_.state() == QProcess::NotRunning) return;
        const auto pid = pid_t(daemon_.processId());
        ::kill(pid, SIGCONT); // a stopped daemon would not hear the SIGTERM
        ::kill(pid, SIGTERM);
        daemon_.waitForFinished(5000);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Empty where the daemon did not start.
    QString address() const { return address_; }

    void hang() {
        if (daemon_.state() != QProcess::NotRunning) ::kill(pid_t(daemon_.processId()), SIGSTOP);
    }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

} // namespace testing_support
