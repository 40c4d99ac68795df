/*
 * Runs a pass-through FUSE server in a child process and waits until its folder shows up in the
 * mount table. The server is told how slow to be through a control file that set() replaces whole.
 * The constructor writes an empty control file before spawning, and the destructor empties it
 * again before unmounting, so any call still blocked returns. Whether the folder is mounted is
 * judged from /proc/self/mounts alone, never from the server's output, which goes to /dev/null.
 */
#include "slowdisk.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {
namespace {

// Each line of the mount table is space-separated and its second field is the mount point,
// compared byte for byte with the encoded path, so a trailing slash or a different spelling of the
// same folder gives false.
bool isMountPoint(const QString& path) {
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly)) return false;
    const QByteArray wanted = QFile::encodeName(path);
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 1 && fields[1] == wanted) return true;
    }
    return false;
}

} // namespace

SlowDisk::SlowDisk() {
    if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
        unavailable_ = QStringLiteral("/dev/fuse is missing: no slow file system can be mounted");
        return;
    }
    // Both folders must exist before the server starts: one is passed as the backing folder and
    // the other as the mount point.
    QDir().mkpath(source());
    QDir().mkpath(mounted());
    set({});
    const QByteArray program = BRINDLO_SLOWFS;
    const QByteArray from = QFile::encodeName(source()), at = QFile::encodeName(mounted()),
                     control = QFile::encodeName(dir_.filePath(QStringLiteral("control")));
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(from.constData()),
                    const_cast<char*>(at.constData()), const_cast<char*>(control.constData()),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A failed spawn leaves server_ at -1, which skips the wait below and marks the disk
    // unavailable.
    if (posix_spawn(&server_, program.constData(), &actions, nullptr, argv, environ) != 0)
        server_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Polls every 20 ms for at most 250 rounds (about 5 s). A server that exits early is reaped
    // and marked -1, so the loop stops instead of waiting out the full time.
    for (int i = 0; i < 250 && server_ > 0 && !isMountPoint(mounted()); ++i) {
        int status = 0;
        if (waitpid(server_, &status, WNOHANG) == server_) server_ = -1;
        QThread::msleep(20);
    }
    if (server_ <= 0 || !isMountPoint(mounted()))
        unavailable_ = QStringLiteral("the slow file system could not be mounted here "
                                      "(no permission to mount FUSE?)");
}

SlowDisk::~SlowDisk() {
    // Calls still waiting inside it end first, so no thread is left stuck.
    set({});
    if (server_ > 0) {
        const QByteArray at = QFile::encodeName(mounted());
        pid_t unmount = -1;
        const char* argv[] = {"fusermount3", "-u", "-z", at.constData(), nullptr};
        // A lazy unmount detaches the folder even if something still holds it open; the server is
        // signalled only after that.
        if (posix_spawnp(&unmount, "fusermount3", nullptr, nullptr, const_cast<char* const*>(argv),
                         environ) == 0)
            waitpid(unmount, nullptr, 0);
        ::kill(server_, SIGTERM);
        // Gives the server up to 100 × 20 ms (2 s) to exit after SIGTERM; the early return skips
        // the SIGKILL.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(server_, nullptr, WNOHANG) == server_) return;
            QThread::msleep(20);
        }
        ::kill(server_, SIGKILL);
        waitpid(server_, nullptr, 0);
    }
}

QString SlowDisk::source(const QString& relative) const {
    return dir_.filePath(QStringLiteral("source/") + relative);
}

QString SlowDisk::mounted(const QString& relative) const {
    // No trailing slash when relative is empty, because isMountPoint compares this exact string
    // with the mount table.
    const QString base = dir_.filePath(QStringLiteral("mounted"));
    return relative.isEmpty() ? base : base + u'/' + relative;
}

void SlowDisk::set(const QString& settings) {
    // Written whole under another name and renamed, so the server never
    // reads half a file.
    const QString control = dir_.filePath(QStringLiteral("control"));
    // The rename stays within one folder, so it replaces control in a single step. If the
    // temporary file cannot be opened, the old settings stay in force.
    QFile next(control + QStringLiteral(".next"));
    if (next.open(QIODevice::WriteOnly)) {
        next.write(settings.toUtf8() + '\n');
        next.close();
        ::rename(QFile::encodeName(next.fileName()).constData(),
                 QFile::encodeName(control).constData());
    }
}

} // namespace testing_support
