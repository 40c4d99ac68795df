#include "window/desktop.h"

#include "files/filename.h"
#include "player/mprisservice.h"
#include "window/frmbrindlo.h"
#include "window/pathdrop.h"

#include <QDBusConnection>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace window {
namespace {

// Connecting to the bus costs round trips the first paint need not wait
// for: the player joins it once the window is on the screen.
class AfterFirstPaint final : public QObject {
public:
    AfterFirstPaint(QWidget& window, std::function<void()> then)
        : QObject(&window), window_(window), then_(std::move(then)) {
        window.installEventFilter(this);
        // A window started minimised may not paint for a long time.
        QTimer::singleShot(kLatestMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            window_.removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

private:
    static constexpr int kLatestMs = 2000;

    void run() {
        if (done_) return;
        done_ = true;
        window_.removeEventFilter(this);
        then_();
        deleteLater();
    }

    QWidget& window_;
    std::function<void()> then_;
    bool done_ = false;
};

// The bus thread and what waits for its answer. Never destroyed: a path
// out of the program that does not ask leaveProgram() must not end in
// std::terminate.
struct BusConnecting {
    std::thread thread;
    std::mutex mutex;
    bool answered = false;
    std::function<void()> then; // run on the bus thread once it has answered
};

BusConnecting& busConnecting() {
    static auto* connecting = new BusConnecting;
    return *connecting;
}

bool busAnswered() {
    BusConnecting& bus = busConnecting();
    const std::lock_guard lock(bus.mutex);
    return bus.answered;
}

// Runs `what` on the window's thread once the bus thread has its answer, at
// once if it has. Asking the bus before then would wait on the window's
// thread for the connection's lock, for good where the bus never answers.
void whenBusAnswered(QObject* window, std::function<void()> what) {
    BusConnecting& bus = busConnecting();
    {
        const std::lock_guard lock(bus.mutex);
        if (bus.thread.joinable() && !bus.answered) {
            // The window outlives the thread: leaveProgram() ends the
            // program before the window goes while the thread still runs.
            bus.then = [window, what = std::move(what)] {
                QMetaObject::invokeMethod(window, what, Qt::QueuedConnection);
            };
            return;
        }
    }
    what();
}

} // namespace

player::MprisService* joinSessionBus(frmBrindlo& window) {
    player::MprisService::Window hooks;
    hooks.raise = [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    };
    hooks.openUri = [&window](const QString& uri) { window.OpenPath(uri); };
    // The boxes show the file last clicked; the player's file is that one
    // unless another was clicked since it was opened.
    hooks.trackText = [&window](const QString& path) {
        if (path != window.varCurrentFile.toString()) return player::TrackText{};
        return player::TrackText{window.txtTitle.Text(), window.txtArtist.Text(),
                                 window.txtAlbum.Text()};
    };
    auto* service = new player::MprisService(window.media, std::move(hooks), &window.media);
    if (!service->registerOn(QDBusConnection::sessionBus())) {
        delete service;
        return nullptr;
    }
    return service;
}

void startConnectingToSessionBus() {
    // Qt takes the first thread that asks for its thread data for the main
    // one: this thread must ask before the bus thread does, or the
    // application is made on a "wrong" thread and says so on stderr.
    QThread::currentThread();
    // The connection's own lock makes every later user wait for it.
    busConnecting().thread = std::thread([] {
        QDBusConnection::sessionBus();
        BusConnecting& bus = busConnecting();
        std::function<void()> then;
        {
            const std::lock_guard lock(bus.mutex);
            bus.answered = true;
            then = std::move(bus.then);
        }
        if (then) then();
    });
}

int leaveProgram(int status) {
    std::thread& thread = busConnecting().thread;
    if (!thread.joinable()) return status;
    // A thread still inside the bus library would meet the application's
    // and the bus manager's teardown and crash there (an unknown option ends
    // the program within milliseconds, before the bus has answered); and a
    // bus that never answers must not hold up the exit.
    if (!busAnswered()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    thread.join(); // only the thread's own end is left
    return status;
}

void startOnDesktop(frmBrindlo& window, const StartRequest& request) {
    acceptPathDrops(window);
    new AfterFirstPaint(
        window, [&window] { whenBusAnswered(&window, [&window] { joinSessionBus(window); }); });
    if (request.path.isEmpty()) return;
    const QString reason = window.OpenPath(request.path);
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "brindlo: %s: %s\n", files::encodeFileName(request.path).constData(),
                     reason.toUtf8().constData());
    }
}

} // namespace window
