// The configuration window on a Qt desktop, as the "DISPLAY ON" module opens
// it when the process runs a Qt Widgets application: every control at its
// place, the user's mouse and keys reaching the dialog procedure and the
// pipeline through the control model, the meters following music played on
// another thread, and quitting while that thread plays.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/chain.h"
#include "host/modify_samples.h"
#include "host/module_entries.h"
#include "host/process_state.h"
#include "platform/model/control_model.h"
#include "platform/qt/configuration_view.h"
#include "settings/processor_settings.h"
#include "ui/dialog_template.h"

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- Helpers -----------------------------------------------------------------

// Lets the event loop run for a while on this, the window's, thread.
void pumpEvents(std::chrono::milliseconds duration) {
    // Runs for the whole duration whatever happens, which suits checks that something does not
    // occur; pumpUntil is the one to use when waiting for an event.
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        // processEvents returns as soon as the queue is empty, so the short sleep keeps the loop
        // from spinning at full load.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(2ms);
    }
}

// Runs the event loop until `done` holds or the limit passes; says which.
bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    // The condition is tested before the clock, so one that already holds succeeds without running
    // a single event, and one that comes true in the last round still counts.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Windows destroyed outside the event loop go when their deletion is sent.
void deleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Qt also lists top-level widgets that are hidden, such as a closed one still waiting for its
// deletion, so visibility has to be asked for each.
std::vector<QWidget*> visibleTopLevelWidgets() {
    std::vector<QWidget*> out;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible()) out.push_back(widget);
    return out;
}

// The host's playback thread: music-like stereo (two tones whose level
// swells and falls, loud enough to work the compressors) handed to
// modifySamples in 576-frame blocks, in real time or as fast as it goes,
// until stopped or for a given length.
class PlaybackThread {
public:
    // The length becomes a whole number of blocks, rounded down: 1.5 s is 1.5 * 44100 / 576 =
    // 114.8, so 114 blocks. With no length the limit is -1, which run() takes as endless, and only
    // stop() ends the thread.
    PlaybackThread(bool realTime, double seconds = 0.0)
        : realTime_(realTime),
          blockLimit_(seconds > 0.0 ? static_cast<long long>(seconds * kRate / kFrames) : -1),
          thread_([this] { run(); }) {}
    ~PlaybackThread() { stop(); }

    // Counts blocks that have come back from modifySamples; one still in progress is not included.
    long long blocks() const { return blocks_.load(); }
    bool finished() const { return finished_.load(); }

    // A hung playback thread ends the test run: nothing after it would be safe.
    void stop() {
        // Call this on the window's thread. It keeps the event loop running while the playback
        // thread finishes its block, so work queued for the GUI is still served, and joins only
        // once run() is at its end. The destructor calls it again after an explicit stop, which is
        // harmless because the thread is then no longer joinable.
        stopping_.store(true);
        if (!thread_.joinable()) return;
        if (!pumpUntil([this] { return finished(); }, 10s)) {
            ADD_FAILURE() << "the playback thread did not stop within 10 s";
            std::fflush(nullptr);
            std::_Exit(1);
        }
        thread_.join();
    }

private:
    // One block lasts 576 / 44100 s, about 13 ms.
    static constexpr int kFrames = 576;
    static constexpr int kRate = 44100;

    // Thread body. It touches no widget and reports back only through the atomics, so the test may
    // poll them from the window's thread at any time.
    void run() {
        std::vector<std::int16_t> block(2 * kFrames);
        const auto start = std::chrono::steady_clock::now();
        long long frame = 0;
        while (!stopping_.load() && (blockLimit_ < 0 || blocks_.load() < blockLimit_)) {
            // The frame number runs on from block to block, which keeps both tones and the swell
            // free of jumps at block borders.
            for (int i = 0; i < kFrames; ++i, ++frame) {
                const double t = static_cast<double>(frame) / kRate;
                // The level moves between 0.10 and 1.00, 1.7 times a second, so a run of 1.5 s
                // holds about two and a half swells.
                const double swell = 0.55 + 0.45 * std::sin(2.0 * 3.141592653589793 * 1.7 * t);
                // At full swell the left channel peaks at 26000 and the right at 20000, both
                // inside the 16-bit range, so the casts cannot overflow.
                block[2 * i] = static_cast<std::int16_t>(
                    26000.0 * swell * std::sin(2.0 * 3.141592653589793 * 220.0 * t));
                block[2 * i + 1] = static_cast<std::int16_t>(
                    20000.0 * swell * std::sin(2.0 * 3.141592653589793 * 3300.0 * t));
            }
            modifySamples(&pluginModules[0], block.data(), kFrames, 16, 2, kRate);
            blocks_.fetch_add(1);
            // The wake-up time is reckoned from the start and not from the previous block, so
            // delays do not add up: after the first block it is start + 13 ms, after the hundredth
            // start + 1.306 s.
            if (realTime_)
                std::this_thread::sleep_until(
                    start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(static_cast<double>(frame) / kRate)));
        }
        // Must stay the last statement: stop() joins as soon as it sees this flag and counts on
        // the join being short.
        finished_.store(true);
    }

    bool realTime_;
    long long blockLimit_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> finished_{false};
    std::atomic<long long> blocks_{0};
    // Declared last because members are initialised in declaration order: run() starts at once and
    // reads the limit and the atomics, which must exist by then.
    std::thread thread_;
};

// Gives each test a restarted player and an empty settings folder of its own. Tests call open()
// themselves, so one can also start the module in another way, and TearDown closes whatever window
// is left.
class QtWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment variable has to be in place before open(), since the settings file is
        // looked for under it. Process id and test name in the folder name keep runs that go on
        // side by side apart.
        restartPlayerForTesting();
        folder_ = fs::temp_directory_path() /
                  ("aurelune-qt-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        // Some tests quit the module themselves, hence the check. The view is deleted before the
        // folder goes.
        if (configurationWindow.load() != nullptr) quitWithWindow(&pluginModules[0]);
        deleteClosedWindows();
        fs::remove_all(folder_);
    }

    // initWithWindow on this thread, which runs the application's events.
    void open() {
        // Both handles are fetched afresh, so a test may call open() again after quitting and
        // carry on with the new window and view.
        ASSERT_EQ(initWithWindow(&pluginModules[0]), 0);
        window_ = configurationWindow.load();
        ASSERT_NE(window_, nullptr);
        view_ = qtview::viewOf(window_);
        ASSERT_NE(view_, nullptr) << "no view for the window";
    }

    template <typename Widget>
    Widget* widget(int id) const {
        // The cast gives null both for an unknown id and for a widget of another class. That is
        // recorded as a failure here, but the caller still receives the null.
        auto* found = qobject_cast<Widget*>(view_->controlWidget(id));
        EXPECT_NE(found, nullptr) << "control " << id;
        return found;
    }
    model::ControlSnapshot control(int id) const {
        // Reads the model, not the widget, so comparing the two shows whether the view is up to
        // date. An unknown id records a failure and yields a default snapshot.
        const auto snapshot = model::controlSnapshot(window_, id);
        EXPECT_TRUE(snapshot.has_value()) << id;
        return snapshot.value_or(model::ControlSnapshot{});
    }
    std::string settingsText() const {
        // Opened anew on each call, so the text is what is on disk at that moment; a file that
        // does not exist reads as an empty string.
        std::ifstream in(folder_ / "tonalith.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path folder_;
    // Kept after the window has gone, when it serves only as a key to ask viewOf whether a view is
    // left.
    ws::Window window_ = nullptr;
    qtview::ConfigurationView* view_ = nullptr;
};

// Dialog units to pixels, rounded as Windows rounds them.
int toPixels(int units, int base, int divisor) { return (units * base + divisor / 2) / divisor; }

// ---- The window as it opens ----------------------------------------------------

TEST_F(QtWindowTest, OpensWithEveryControlAtItsPlace) {
    // Walks the dialog template and checks each widget against two sources: the template for
    // place, class and fixed captions, the model for whatever can change at run time.
    open();
    EXPECT_TRUE(view_->isVisible());
    EXPECT_EQ(view_->windowTitle(), QStringLiteral("TONALITH - Orvandel"));
    const Qt::WindowFlags flags = view_->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    // Without this hint Qt adds its default title-bar buttons, and the absence of the close button
    // and system menu could not be relied on.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_EQ(view_->style()->name(), QStringLiteral("windows"));
    EXPECT_EQ(view_->font().pointSize(), 8);

    // The dialog base units of the window's font, measured here the way
    // Windows measures them.
    const QFontMetrics metrics(view_->font());
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Average letter width, rounded to the nearest pixel: 52 letters that measure 312 pixels give
    // 312 / 26 = 12 and (12 + 1) / 2 = 6.
    const int baseX = (alphabet / 26 + 1) / 2;
    const int baseY = metrics.height();
    // A horizontal unit is a quarter of baseX and a vertical one an eighth of baseY. With bases 6
    // and 13 the window is (320 * 6 + 2) / 4 = 480 by (409 * 13 + 4) / 8 = 665 pixels.
    EXPECT_EQ(view_->size(), QSize(toPixels(320, baseX, 4), toPixels(409, baseY, 8)));

    std::vector<QWidget*> tabStops;
    for (std::size_t i = 0; i < ui::kDialogControlCount; ++i) {
        const ui::ControlTemplate& layout = ui::kDialogControls[i];
        SCOPED_TRACE("template index " + std::to_string(i) + ", id " + std::to_string(layout.id));
        QWidget* w = view_->widgetAt(i);
        ASSERT_NE(w, nullptr);
        // Snapshots are taken by index, which requires the model to list its controls in template
        // order.
        const model::ControlSnapshot state = model::controlSnapshots(window_).at(i);
        // Position and size are rounded separately, so the right edge can differ by a pixel from
        // the rounded sum of x and width.
        QRect expected(toPixels(layout.x, baseX, 4), toPixels(layout.y, baseY, 8),
                       toPixels(layout.width, baseX, 4), toPixels(layout.height, baseY, 8));
        EXPECT_EQ(w->style(), view_->style()) << "every control in the classic style";
        EXPECT_EQ(w->isVisible(), layout.id != 1074) << "only the hidden static is hidden";
        if (ui::hasTabStop(layout.kind)) tabStops.push_back(w);

        switch (layout.kind) {
            case ui::ControlKind::SliderHorizontal:
            case ui::ControlKind::SliderVertical: {
                auto* slider = qobject_cast<QSlider*>(w);
                ASSERT_NE(slider, nullptr);
                const bool vertical = layout.kind == ui::ControlKind::SliderVertical;
                EXPECT_EQ(slider->orientation(), vertical ? Qt::Vertical : Qt::Horizontal);
                // Qt puts the maximum of a vertical slider at the top by default; the inversion
                // puts the minimum there. Position 0 at the top goes with the largest parameter
                // value.
                EXPECT_EQ(slider->invertedAppearance(), vertical) << "position 0 at the top";
                EXPECT_EQ(slider->tickPosition(), QSlider::TicksBothSides);
                EXPECT_EQ(slider->tickInterval(), state.tickFrequency);
                EXPECT_EQ(slider->minimum(), state.rangeMin);
                EXPECT_EQ(slider->maximum(), state.rangeMax);
                EXPECT_EQ(slider->value(), state.position);
                break;
            }
            case ui::ControlKind::MeterHorizontal:
            case ui::ControlKind::MeterVertical: {
                auto* meter = qobject_cast<QProgressBar*>(w);
                ASSERT_NE(meter, nullptr);
                EXPECT_EQ(meter->orientation(), layout.kind == ui::ControlKind::MeterVertical
                                                    ? Qt::Vertical
                                                    : Qt::Horizontal);
                EXPECT_FALSE(meter->isTextVisible());
                break;
            }
            case ui::ControlKind::CheckBox: {
                auto* box = qobject_cast<QCheckBox*>(w);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->text().toStdString(), layout.text);
                EXPECT_EQ(box->isChecked(), state.checkState == 1);
                break;
            }
            case ui::ControlKind::PushButton: {
                auto* button = qobject_cast<QPushButton*>(w);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->text().toStdString(), layout.text);
                break;
            }
            case ui::ControlKind::GroupBox: {
                auto* box = qobject_cast<QGroupBox*>(w);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->title().toStdString(), layout.text);
                break;
            }
            // The remaining kinds are all texts. They are compared with the model instead of the
            // template because the dialog procedure rewrites some of them, such as the readouts
            // beside the sliders.
            default: {
                auto* label = qobject_cast<QLabel*>(w);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->text().toStdString(), state.text);
                EXPECT_EQ(label->isEnabled(), state.enabled) << "captions are drawn grey";
                const Qt::Alignment horizontal = label->alignment() & Qt::AlignHorizontal_Mask;
                // A text too wide for its rectangle in this font grows it
                // away from the edge it is aligned to.
                const int extra = metrics.horizontalAdvance(label->text()) - expected.width();
                // For a centred text the odd pixel goes to the right: 53 pixels of text in a
                // rectangle of 50 give extra = 3, so the left edge moves out by 1 and the right
                // edge by 2.
                switch (ui::textAlignment(layout.kind)) {
                    case ui::TextAlignment::Left:
                        EXPECT_EQ(horizontal, Qt::AlignLeft);
                        if (extra > 0) expected.setRight(expected.right() + extra);
                        break;
                    case ui::TextAlignment::Centre:
                        EXPECT_EQ(horizontal, Qt::AlignHCenter);
                        if (extra > 0) expected.adjust(-extra / 2, 0, extra - extra / 2, 0);
                        break;
                    case ui::TextAlignment::Right:
                        EXPECT_EQ(horizontal, Qt::AlignRight);
                        if (extra > 0) expected.setLeft(expected.left() - extra);
                        break;
                }
                break;
            }
        }
        // Compared only after the switch, because a wide label changes the expected rectangle
        // there.
        EXPECT_EQ(w->geometry(), expected);
    }

    // Drawing order is template order, and so is the tab order.
    std::vector<QWidget*> children;
    // Qt keeps child widgets in stacking order, later ones on top. The count must match exactly,
    // so a helper widget placed directly in the view would fail here.
    for (QObject* child : view_->children())
        if (auto* w = qobject_cast<QWidget*>(child)) children.push_back(w);
    ASSERT_EQ(children.size(), ui::kDialogControlCount);
    for (std::size_t i = 0; i < children.size(); ++i) EXPECT_EQ(children[i], view_->widgetAt(i));
    std::vector<QWidget*> chain;
    // The focus chain is a ring that also holds widgets the Tab key skips. The walk therefore ends
    // on coming back to the view, and the policy filters out the rest.
    for (QWidget* w = view_->nextInFocusChain(); w != view_; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) chain.push_back(w);
    EXPECT_EQ(chain, tabStops);
}

// ---- The user's mouse and keys ----------------------------------------------------

TEST_F(QtWindowTest, SlidersHaveTheirLargestValueAtTheTopOrTheRight) {
    open();
    using Read = double (*)();
    // Lambdas without captures convert to plain function pointers, which lets the table below name
    // the parameter each case reads.
    const Read singleMaximumVolume = [] { return playerChain().settings().singleMaximumVolume.get(); };
    const Read preAmplifier = [] { return playerChain().settings().preAmplifier.get(); };
    const Read cpuUsage = [] { return playerChain().settings().cpuUsage.get(); };
    enum Input { ClickNearTop, ClickNearBottom, ClickNearLeft, ClickNearRight, KeyUp, KeyDown,
                 KeyRight, KeyHome };
    // The direction in rises is that of the parameter, not of the slider position: on a vertical
    // slider, moving up lowers the position and raises the value.
    struct Case {
        const char* name;
        int id;
        Input input;
        Read parameter;
        bool rises;
    };
    const Case cases[] = {
        {"vertical, click above the thumb", 1033, ClickNearTop, singleMaximumVolume, true},
        {"vertical, click below the thumb", 1033, ClickNearBottom, singleMaximumVolume, false},
        {"vertical, arrow up", 1033, KeyUp, singleMaximumVolume, true},
        {"vertical, arrow down", 1033, KeyDown, singleMaximumVolume, false},
        {"vertical, Home goes to the top", 1033, KeyHome, singleMaximumVolume, true},
        {"horizontal, click right of the thumb", 1010, ClickNearRight, preAmplifier, true},
        {"horizontal, click left of the thumb", 1010, ClickNearLeft, preAmplifier, false},
        {"horizontal, arrow right", 1010, KeyRight, preAmplifier, true},
        {"CPU, arrow down goes towards LOW", 1110, KeyDown, cpuUsage, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* slider = widget<QSlider>(c.id);
        ASSERT_NE(slider, nullptr);
        // From the middle of the range, so every move has room.
        model::moveSlider(window_, c.id, (slider->minimum() + slider->maximum()) / 2);
        // The move above went through the model, so the widget must catch up first; otherwise the
        // click or key would start from the old thumb position.
        view_->refresh();
        const double before = c.parameter();
        const QRect r = slider->rect();
        // Each point lies two pixels inside the edge: the last row is height - 1, so height - 3
        // leaves two rows beyond it.
        const QPoint nearTop(r.center().x(), 2), nearBottom(r.center().x(), r.height() - 3);
        const QPoint nearLeft(2, r.center().y()), nearRight(r.width() - 3, r.center().y());
        switch (c.input) {
            case ClickNearTop: QTest::mouseClick(slider, Qt::LeftButton, {}, nearTop); break;
            case ClickNearBottom: QTest::mouseClick(slider, Qt::LeftButton, {}, nearBottom); break;
            case ClickNearLeft: QTest::mouseClick(slider, Qt::LeftButton, {}, nearLeft); break;
            case ClickNearRight: QTest::mouseClick(slider, Qt::LeftButton, {}, nearRight); break;
            case KeyUp: QTest::keyClick(slider, Qt::Key_Up); break;
            case KeyDown: QTest::keyClick(slider, Qt::Key_Down); break;
            case KeyRight: QTest::keyClick(slider, Qt::Key_Right); break;
            case KeyHome: QTest::keyClick(slider, Qt::Key_Home); break;
        }
        // Read with no event loop in between, so the input has to reach the settings before the
        // mouse or key call returns.
        const double after = c.parameter();
        if (c.rises) {
            EXPECT_GT(after, before);
        } else {
            EXPECT_LT(after, before);
        }
        EXPECT_EQ(slider->value(), control(c.id).position) << "the view shows the model";
    }
    // Valid after the loop because Home is the last case for 1033 and the later cases move other
    // sliders. Position 0 corresponds to the largest value, 10.
    EXPECT_EQ(control(1033).position, 0) << "Home took the slider to the top";
    EXPECT_EQ(playerChain().settings().singleMaximumVolume.get(), 10.0);
}

TEST_F(QtWindowTest, DraggedSlidersChangeTheLiveSettingsAndTheSettingsFile) {
    open();
    auto* preAmp = widget<QSlider>(1010);
    ASSERT_NE(preAmp, nullptr);
    // While the slider counts as held down, setSliderPosition acts like a drag of the thumb, so
    // the test goes through the same signals as a user's drag.
    preAmp->setSliderDown(true);
    for (int p : {120, 180, 250}) preAmp->setSliderPosition(p);
    // The position counts hundredths: 250 gives 2.5. It is checked before release, so an update
    // that came only on letting go would fail.
    EXPECT_EQ(playerChain().settings().preAmplifier.get(), 2.5) << "every drag step is a scroll message";
    preAmp->setSliderDown(false);
    EXPECT_EQ(playerChain().settings().preAmplifier.get(), 2.5);
    EXPECT_EQ(control(1010).position, 250);
    EXPECT_EQ(widget<QLabel>(1061)->text(), QStringLiteral("2.50"));
    // The newline in the searched text keeps a longer number such as 2.55 from matching.
    EXPECT_NE(settingsText().find("Pre amplifier=2.5\n"), std::string::npos) << settingsText();

    // The procedure moves a slider that the user drags past its last value;
    // the view shows its answer at once.
    auto* band1 = widget<QSlider>(1001);
    ASSERT_NE(band1, nullptr);
    band1->setSliderDown(true);
    band1->setSliderPosition(1000);
    band1->setSliderDown(false);
    // The drag asks for 1000 and the slider ends at 999, while the setting is 10 and the label
    // reads 0.01; a change to any one of these conversions shows here.
    EXPECT_EQ(playerChain().settings().bandMaximumVolume[1].get(), 10.0);
    EXPECT_EQ(band1->value(), 999);
    EXPECT_EQ(widget<QLabel>(1022)->text(), QStringLiteral("0.01"));
    EXPECT_NE(settingsText().find("Maximum volume - Band 1=10\n"), std::string::npos);
}

TEST_F(QtWindowTest, CheckBoxesToggleThroughTheModel) {
    open();
    auto* difference = widget<QCheckBox>(1070);  // stereo "DIFF"
    ASSERT_NE(difference, nullptr);
    ASSERT_FALSE(difference->isChecked());
    // Taken before the click, so the later comparison proves that toggling leaves the file
    // untouched.
    const std::string before = settingsText();

    QTest::mouseClick(difference, Qt::LeftButton);
    EXPECT_TRUE(difference->isChecked());
    EXPECT_EQ(control(1070).checkState, 1);
    // The click changes only the control. The setting keeps its old value until a block passes
    // through modifySamples, which is why a short one is sent by hand here.
    EXPECT_EQ(playerChain().settings().stereoDifference.get(), 0) << "the pipeline reads it at its next block";
    // Eight silent stereo frames; the content does not matter, only that a block is processed.
    std::vector<std::int16_t> block(2 * 8, 0);
    modifySamples(&pluginModules[0], block.data(), 8, 16, 2, 44100);
    EXPECT_EQ(playerChain().settings().stereoDifference.get(), 1);
    EXPECT_EQ(settingsText(), before) << "a click alone saves nothing";

    QTest::keyClick(difference, Qt::Key_Space);
    EXPECT_FALSE(difference->isChecked());
    EXPECT_EQ(control(1070).checkState, 0);
    modifySamples(&pluginModules[0], block.data(), 8, 16, 2, 44100);
    EXPECT_EQ(playerChain().settings().stereoDifference.get(), 0);
}

TEST_F(QtWindowTest, TheUserCannotCloseTheWindow) {
    open();
    const std::string before = settingsText();
    // Escape and Return are the keys that usually dismiss a dialog, so both are tried besides an
    // outright close().
    QTest::keyClick(view_, Qt::Key_Escape);
    QTest::keyClick(view_, Qt::Key_Return);
    // close() returns false when the widget refuses the close event.
    EXPECT_FALSE(view_->close());
    QTest::mouseClick(widget<QPushButton>(1020), Qt::LeftButton);  // "LOAD..."
    QTest::mouseClick(widget<QPushButton>(1021), Qt::LeftButton);  // "SAVE..."
    // A file dialog might appear only once events run, so it gets time to show before the windows
    // are counted.
    pumpEvents(100ms);
    EXPECT_TRUE(view_->isVisible());
    EXPECT_EQ(model::openWindows(), std::vector<ws::Window>{window_});
    EXPECT_EQ(visibleTopLevelWidgets(), std::vector<QWidget*>{view_}) << "no file dialog";
    EXPECT_EQ(settingsText(), before);
}

// ---- With the playback thread ----------------------------------------------------------

TEST_F(QtWindowTest, MetersFollowTheMusicPlayedOnAnotherThread) {
    open();
    auto* inputPeak = widget<QProgressBar>(1038);
    auto* singleGain = widget<QProgressBar>(1019);
    ASSERT_NE(inputPeak, nullptr);
    // A set keeps each distinct value once, so its size tells how often the bar really changed and
    // its last element is the highest peak.
    std::set<int> peaksShown;
    {
        // The inner scope ends and joins the thread before the bars are compared; with music still
        // playing, model and widget could change between the two reads.
        PlaybackThread playback(/*realTime=*/true, /*seconds=*/1.5);
        ASSERT_TRUE(pumpUntil([&] {
            // The condition doubles as a sampler: it runs on each round of the event loop and
            // notes what the bar shows at that moment.
            peaksShown.insert(inputPeak->value());
            return playback.finished();
        }));
    }
    EXPECT_GE(peaksShown.size(), 4u) << "the input peak meter moved with the music";
    EXPECT_GT(*peaksShown.rbegin(), 100) << "a loud passage shows";

    // After the last refresh every bar shows what the meter was sent.
    view_->refresh();
    for (int id : {1038, 1076, 1039, 1077, 1048, 1067, 1068, 1069, 1019, 1008, 1045, 1018, 1058}) {
        SCOPED_TRACE(id);
        const model::ControlSnapshot state = control(id);
        auto* meter = widget<QProgressBar>(id);
        EXPECT_EQ(meter->maximum(), state.rangeMax);
        EXPECT_EQ(meter->value(), state.position);
    }
    EXPECT_EQ(singleGain->maximum(), 200) << "range bar(singleMaximumVolume x 100)";
}

TEST_F(QtWindowTest, QuitWhilePlayingIsCleanAndTheWindowCanComeBack) {
    open();
    // Running without pauses keeps the thread inside modifySamples nearly all the time, so the
    // quit is very likely to fall in the middle of a block.
    PlaybackThread playback(/*realTime=*/false);
    // Waits for real progress, as otherwise the quit could come before the thread has started to
    // play.
    ASSERT_TRUE(pumpUntil([&] { return playback.blocks() > 20; }));

    quitWithWindow(&pluginModules[0]);
    deleteClosedWindows();
    EXPECT_EQ(qtview::viewOf(window_), nullptr);
    EXPECT_TRUE(visibleTopLevelWidgets().empty());
    // The margin of 20 rules out that a block already under way at the quit passes for continued
    // playback.
    const long long atQuit = playback.blocks();
    EXPECT_TRUE(pumpUntil([&] { return playback.blocks() > atQuit + 20; }))
        << "playback goes on after the window has gone";

    // A new init while the music plays opens a new window with its own view.
    open();
    EXPECT_TRUE(view_->isVisible());
    // The value itself is unknown, since music is already playing; any change from it shows that
    // the new view is being fed.
    const int firstPosition = widget<QProgressBar>(1038)->value();
    EXPECT_TRUE(pumpUntil([&] { return widget<QProgressBar>(1038)->value() != firstPosition; }))
        << "the new window's meters move";
    // Quits a second time while music plays, and only then stops the thread.
    quitWithWindow(&pluginModules[0]);
    playback.stop();
    deleteClosedWindows();
    EXPECT_TRUE(visibleTopLevelWidgets().empty());
}

// A host that starts and quits the module on a thread of its own still gets
// the window on screen: the view is built, and later dropped, on the GUI
// thread, which that thread never waits for.
TEST_F(QtWindowTest, AModuleStartedOnAnotherThreadIsDrawnByTheGuiThread) {
    // The join blocks this thread without running events, so an init that waited for the GUI
    // thread would hang here for good.
    std::thread([] { initWithWindow(&pluginModules[0]); }).join();
    window_ = configurationWindow.load();
    ASSERT_NE(window_, nullptr);
    // Until events run here no view needs to exist: the window is already in the model, and its
    // view follows from the event loop.
    ASSERT_TRUE(pumpUntil([&] { return qtview::viewOf(window_) != nullptr; }));
    view_ = qtview::viewOf(window_);
    EXPECT_TRUE(view_->isVisible());
    // Qt widgets may be used only on the GUI thread, so the view must belong to it although
    // another thread asked for the window.
    EXPECT_EQ(view_->thread(), QApplication::instance()->thread());
    EXPECT_EQ(widget<QSlider>(1010)->value(), control(1010).position);

    // The same holds for quitting: the call returns without help from this thread, and the view
    // disappears once events run again.
    std::thread([] { quitWithWindow(&pluginModules[0]); }).join();
    EXPECT_TRUE(pumpUntil([] { return visibleTopLevelWidgets().empty(); }));
    deleteClosedWindows();
    EXPECT_EQ(qtview::viewOf(window_), nullptr);
}

TEST_F(QtWindowTest, UserAndPlaybackThreadMeetWithoutWaitingOnEachOther) {
    open();
    PlaybackThread playback(/*realTime=*/false);
    auto* preAmp = widget<QSlider>(1010);
    auto* cpu = widget<QSlider>(1110);
    auto* stereoOn = widget<QCheckBox>(1036);
    // The inputs are uneven on purpose of the checks: 50 steps left and 100 right move the
    // pre-amplifier, 75 each way leave the CPU slider near its start, and the 6 clicks on the
    // check box cancel out.
    for (int i = 0; i < 150; ++i) {
        QTest::keyClick(preAmp, i % 3 == 0 ? Qt::Key_Left : Qt::Key_Right);
        QTest::keyClick(cpu, i % 2 == 0 ? Qt::Key_Down : Qt::Key_Up);
        if (i % 25 == 0) QTest::mouseClick(stereoOn, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Counted only after all the input, so further blocks show that neither side has locked the
    // other out.
    const long long blocks = playback.blocks();
    EXPECT_TRUE(pumpUntil([&] { return playback.blocks() > blocks + 5; }));
    playback.stop();
    // The comparison is exact, so the expected value has to come from the same arithmetic as the
    // setting; dividing by 100 could differ in the last bit.
    EXPECT_EQ(playerChain().settings().preAmplifier.get(), control(1010).position * 0.01);
    // The CPU scale runs the other way round: position 30 means (100 - 30) * 0.01 = 0.7.
    EXPECT_EQ(playerChain().settings().cpuUsage.get(), (100 - control(1110).position) * 0.01);
    EXPECT_EQ(preAmp->value(), control(1010).position);
}

}  // namespace
}  // namespace aurelune
