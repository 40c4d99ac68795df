// The window's thread waiting for a disk call: alive, but running no other
// handler and taking no input until the call is done.
#include "controls/button.h"
#include "controls/diskwait.h"
#include "controls/textbox.h"
#include "controls/timer.h"
#include "files/diskcall.h"
#include "heartbeat.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

using testing_support::ensureApplication;
using testing_support::Heartbeat;

namespace {

// A disk call that takes `ms`, or until released when `ms` is negative.
struct SlowCall {
    // Stays false for timed calls; for a call made with a negative `ms` the test sets it, which
    // ends the worker's loop so its thread can finish before the test does.
    std::atomic<bool> released{false};
    // The path and `mayGiveUp` go with the call; the tests read an empty optional as a wait that
    // was given up and 7 as a call that ran to its end on the worker.
    std::optional<int> run(int ms, bool mayGiveUp) {
        return files::onWorker<int>({QStringLiteral("/mnt/share/Music"), mayGiveUp}, [this, ms] {
            QElapsedTimer t;
            t.start();
            // A negative `ms` polls `released` and a non-negative one polls the clock; e.g.
            // `run(400, true)` loops for about 400 ms in 2 ms sleeps.
            while (ms < 0 ? !released.load() : t.elapsed() < ms)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return 7;
        });
    }
};

// The action is queued on the application's event loop, so it runs only while something processes
// events; in these tests that is the disk wait itself.
void after(int ms, std::function<void()> action) {
    QTimer::singleShot(ms, qApp, std::move(action));
}

// Runs the event loop for `ms`, so timers, keys and closes held back during a wait are delivered
// before the checks that follow.
void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

class DiskWait : public ::testing::Test {
protected:
    // The form is shown and made active, and the box's line edit is given focus, so the synthetic
    // keys sent during a wait have a target.
    void SetUp() override {
        ensureApplication();
        form = std::make_unique<QWidget>();
        box = std::make_unique<controls::TextBox>(form.get());
        button = std::make_unique<controls::Button>(form.get());
        button->move(0, 600, 1200, 400);
        form->resize(300, 200);
        form->show();
        QApplication::setActiveWindow(form.get());
        box->lineEdit()->setFocus();
    }
    std::unique_ptr<QWidget> form;
    std::unique_ptr<controls::TextBox> box;
    std::unique_ptr<controls::Button> button;
    QStringList log;
};

// With a 20 ms interval, a 400 ms wait would hold about 20 ticks; the test expects them to arrive
// as one tick after the handler ends.
TEST_F(DiskWait, WindowStaysAliveAndRunsNothingInTheMiddleOfAHandler) {
    SlowCall call;
    controls::Timer timer;
    timer.setInterval(20);
    timer.Tick.connect([&] { log << "tick"; });
    box->Change.connect([&] { log << "typed " + box->Text(); });
    button->Click.connect([&] {
        log << "handler begins";
        timer.setEnabled(true);
        after(100, [&] { QTest::keyClicks(box->lineEdit(), "ab"); });
        // Called inside the click handler; the keys sent at 100 ms arrive while this call waits,
        // and must not reach the box until it returns.
        const std::optional<int> got = call.run(400, true);
        log << (got ? "handler ends with " + QString::number(*got) : "given up");
    });
    Heartbeat beat;
    beat.start();
    QTest::mouseClick(button->button(), Qt::LeftButton);
    // The wait keeps the thread's loop turning, so the stall Heartbeat measures stays at or under
    // 100 ms; the machine's own figure is printed to tell a loaded machine apart.
    EXPECT_LE(beat.ownStallMs(), 100) << "the machine's own " << beat.machineStallMs();
    timer.setEnabled(false);
    spin(100);
    // Ticks missed while waiting come as one; the keys typed meanwhile reach
    // the box afterwards, in order, each raising its change.
    ASSERT_GE(log.size(), 5) << log.join(", ").toStdString();
    // The first two entries are adjacent, so no tick or change handler ran between the handler's
    // start and its end.
    EXPECT_EQ(log.mid(0, 2), QStringList({"handler begins", "handler ends with 7"}));
    EXPECT_EQ(log.count("tick"), 1) << log.join(", ").toStdString();
    EXPECT_TRUE(log.contains("typed a") && log.contains("typed ab"));
    EXPECT_LT(log.indexOf("typed a"), log.indexOf("typed ab"));
    EXPECT_EQ(box->Text(), "ab");
}

// The cursor is checked at 150 ms and at 450 ms of a 600 ms call: the threshold for showing a busy
// state lies between those two times.
TEST_F(DiskWait, BusyCursorAndNoticeOnlyOnceTheWaitIsLong) {
    QStringList notices;
    controls::setWaitNotice([&](const QString& text) { notices << text; });
    SlowCall call;
    bool busyEarly = true, busyLate = false;
    after(150, [&] { busyEarly = QGuiApplication::overrideCursor() != nullptr; });
    after(450, [&] { busyLate = QGuiApplication::overrideCursor() != nullptr; });
    EXPECT_EQ(call.run(600, true), 7);
    EXPECT_FALSE(busyEarly);
    EXPECT_TRUE(busyLate);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Two notices: the waiting text once the wait is long, then an empty string that takes it
    // down.
    EXPECT_EQ(notices, QStringList({controls::waitingText("/mnt/share/Music"), QString()}));
    EXPECT_TRUE(notices.value(0).contains("/mnt/share/Music"));

    // A call of a moment shows nothing at all.
    notices.clear();
    EXPECT_EQ(call.run(5, true), 7);
    EXPECT_TRUE(notices.isEmpty());
    // Removes the notice callback so later tests do not log into a destroyed list.
    controls::setWaitNotice({});
}

TEST_F(DiskWait, EscapeGivesUpAListingOrReadButNeverASave) {
    SlowCall stuck;
    QElapsedTimer sinceEscape;
    after(300, [&] {
        sinceEscape.start();
        QTest::keyClick(box->lineEdit(), Qt::Key_Escape);
    });
    // Escape at 300 ms gives up a call that would never end; the result is empty, and it comes
    // back within 200 ms of the key.
    EXPECT_EQ(stuck.run(-1, true), std::nullopt);
    EXPECT_LT(sinceEscape.elapsed(), 200);

    // The stuck call stays on its thread; the next call is not held up by it.
    SlowCall other;
    QElapsedTimer t;
    t.start();
    // The stuck worker is still looping, yet a 30 ms call finishes in under 300 ms, so calls do
    // not queue behind it.
    EXPECT_EQ(other.run(30, true), 7);
    EXPECT_LT(t.elapsed(), 300);

    SlowCall save;
    after(100, [&] { QTest::keyClick(box->lineEdit(), Qt::Key_Escape); });
    after(400, [&] { save.released = true; });
    // With `mayGiveUp` false, the Escape at 100 ms is ignored and the call runs until its release
    // at 400 ms, returning 7.
    EXPECT_EQ(save.run(-1, false), 7);
    // Lets the first stuck worker end, and the spin below lets its completion drain before the
    // fixture is torn down.
    stuck.released = true;
    spin(50);
    EXPECT_EQ(box->Text(), ""); // Escape is the wait's, not the box's
}

// With the form hidden, nothing can press Escape, and the wait ends by itself after at least 900
// ms and before 2000 ms.
TEST_F(DiskWait, BeforeAnyWindowShowsADriveThatDoesNotAnswerIsNotReady) {
    form->hide();
    SlowCall dead;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(dead.run(-1, true), std::nullopt);
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 2000);
    dead.released = true;
    spin(20);
}

// A close during the wait first gives up the call; the window stays visible until that call has
// returned, and it closes once the loop comes round.
TEST_F(DiskWait, ClosingTheWindowGivesUpAListingThenCloses) {
    SlowCall stuck;
    bool shownDuringWait = false;
    after(200, [&] {
        form->close();
        shownDuringWait = form->isVisible();
    });
    EXPECT_EQ(stuck.run(-1, true), std::nullopt);
    EXPECT_TRUE(shownDuringWait);
    spin(50);
    EXPECT_FALSE(form->isVisible());
    stuck.released = true;
    spin(20);
}
