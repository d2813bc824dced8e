// The in-memory control model: creating and destroying the window, what each
// kind of control does with its messages, the user's actions reaching the
// dialog procedure, the message log, and requests from another thread.

#include "platform/model/control_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/dialog_template.h"
#include "ui/window_messages.h"
#include "ui/window_system.h"

namespace aurelune::model {
namespace {

// ---- A dialog procedure that records what reaches it --------------------------

struct Delivered {
    ws::Window window;
    unsigned message;
    std::uintptr_t first;
    std::intptr_t second;
    // The thread the procedure ran on, so a test can check who delivered the message.
    std::thread::id thread;
};

// One record serves every window of these tests, because the procedure is a plain function without
// state of its own. The lock guards both the list and the reaction, since messages may be
// delivered on different threads.
struct ProcedureRecord {
    std::mutex lock;
    std::vector<Delivered> delivered;
    // Runs inside the procedure, on whichever thread delivered the message.
    std::function<std::intptr_t(const Delivered&)> reaction;
};

// Created at the first use and kept until the program ends, so entries outlive a test unless SetUp
// clears them.
ProcedureRecord& record() {
    static ProcedureRecord instance;
    return instance;
}

// Files the message first and then answers with the reaction's result, or 0 when none is set.
std::intptr_t recordingProcedure(ws::Window window, unsigned message, std::uintptr_t first,
                                 std::intptr_t second) {
    Delivered d{window, message, first, second, std::this_thread::get_id()};
    // A copy, so that the reaction can run after the lock is released. Reactions send requests
    // themselves, and one that led back into this procedure would otherwise lock the same
    // non-recursive mutex twice. The copy also stays valid if react() replaces the original
    // meanwhile.
    std::function<std::intptr_t(const Delivered&)> reaction;
    {
        std::lock_guard<std::mutex> guard(record().lock);
        record().delivered.push_back(d);
        reaction = record().reaction;
    }
    return reaction ? reaction(d) : 0;
}

// Returns a copy taken under the lock, so the caller can walk through it while further messages
// arrive.
std::vector<Delivered> delivered() {
    std::lock_guard<std::mutex> guard(record().lock);
    return record().delivered;
}

// Keeps the order of arrival, which lets tests index the first, second and later message of one
// kind.
std::vector<Delivered> deliveredOf(unsigned message) {
    std::vector<Delivered> out;
    for (const Delivered& d : delivered()) {
        if (d.message == message) out.push_back(d);
    }
    return out;
}

// Forgets the messages but leaves the reaction in place. Tests call it after create() to drop the
// init message from their counts.
void clearDelivered() {
    std::lock_guard<std::mutex> guard(record().lock);
    record().delivered.clear();
}

// Replaces the reaction for all later messages; nullptr gives an empty function, and the procedure
// then answers 0. A reaction that captures locals by reference must be replaced before those
// locals go out of scope.
void react(std::function<std::intptr_t(const Delivered&)> reaction) {
    std::lock_guard<std::mutex> guard(record().lock);
    record().reaction = std::move(reaction);
}

// Asks through the same message the dialog code would use, not through a snapshot. A dead window
// also answers 0, so a 0 alone does not prove that the slider exists.
int sliderPosition(ws::Window window, int id) {
    return static_cast<int>(ws::sendItemMessage(window, id, msg::kTrackbarGetPos, 0, 0));
}

// These split a message argument into its two 16-bit halves: 0x03E80005 has the low word 5 and the
// high word 0x03E8, which is 1000.
std::uintptr_t lowWord(std::uintptr_t value) { return value & 0xFFFFu; }
std::uintptr_t highWord(std::uintptr_t value) { return (value >> 16) & 0xFFFFu; }

// Gives each test an empty record, no reaction and no open window, and removes whatever windows
// the test leaves behind. Tests therefore need not destroy their windows themselves.
class ControlModel : public ::testing::Test {
protected:
    void SetUp() override {
        clearDelivered();
        react(nullptr);
        // A fatal failure here keeps the test body from running, so its counts of windows and
        // messages are not mixed with leftovers.
        ASSERT_TRUE(openWindows().empty()) << "a window of an earlier test is still open";
    }
    void TearDown() override {
        // The reaction goes first, because destroying a window delivers a message to the
        // procedure, and a reaction may still refer to locals of the test body that has already
        // ended.
        react(nullptr);
        for (ws::Window window : openWindows()) ws::destroyWindow(window);
    }

    // Opens the configuration dialog with the recording procedure; the parameter comes back as the
    // second argument of the init message. By the time this returns, one message is already on
    // record.
    ws::Window create(std::intptr_t parameter = 0) {
        return ws::createDialog(nullptr, ui::kConfigurationDialogId, owner_, recordingProcedure,
                                parameter);
    }

    // An arbitrary non-null value that stands for no real window. It is only passed in and
    // compared with what the snapshot reports.
    ws::Window owner_ = reinterpret_cast<ws::Window>(std::uintptr_t{0x4242});
};

// ---- Creating, showing, destroying ----------------------------------------------

TEST_F(ControlModel, CreateDeliversInitDialogBeforeReturningAndHoldsEveryControl) {
    // The 77 has no meaning of its own; it must turn up both in the init message and in the
    // window's snapshot.
    ws::Window window = create(77);
    ASSERT_NE(window, nullptr);

    std::vector<Delivered> all = delivered();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].message, msg::kInitDialog);
    EXPECT_EQ(all[0].window, window);
    EXPECT_EQ(all[0].second, 77);
    // The first argument of the init message is the handle of the control that is to receive the
    // focus.
    EXPECT_EQ(static_cast<std::intptr_t>(all[0].first), itemHandle(window, 1001))
        << "the first tab stop takes the focus";

    std::optional<WindowSnapshot> info = windowSnapshot(window);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->templateId, 101);
    EXPECT_EQ(info->owner, owner_);
    EXPECT_EQ(info->parameter, 77);
    EXPECT_FALSE(info->visible);
    EXPECT_EQ(info->thread, std::this_thread::get_id());
    EXPECT_EQ(openWindows(), std::vector<ws::Window>{window});

    // Controls come back in the order of the layout table, which is what allows the comparison by
    // index below.
    std::vector<ControlSnapshot> controls = controlSnapshots(window);
    ASSERT_EQ(controls.size(), ui::kDialogControlCount);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlSnapshot& control = controls[i];
        SCOPED_TRACE(control.layout->id);
        // Compares addresses: the snapshot points at the table entry itself, not at an equal copy.
        EXPECT_EQ(control.layout, &ui::kDialogControls[i]);
        EXPECT_EQ(control.text, control.layout->text);
        EXPECT_EQ(control.visible, control.layout->visible);
        EXPECT_EQ(control.enabled, control.layout->enabled);
        EXPECT_EQ(control.rangeMin, 0);
        EXPECT_EQ(control.rangeMax, 100);
        EXPECT_EQ(control.position, 0);
        EXPECT_EQ(control.checkState, 0);
    }
    // The loop only compares with the table; this pins down one control that has to start hidden.
    EXPECT_FALSE(controlSnapshot(window, 1074)->visible);

    ws::showWindow(window);
    EXPECT_TRUE(windowSnapshot(window)->visible);
}

// The handle must already work while create() is still running, since a dialog fills in its
// controls during the init message.
TEST_F(ControlModel, ProcedureCanDriveItsOwnWindowDuringInit) {
    react([](const Delivered& d) -> std::intptr_t {
        // The reaction also sees other messages, such as the one for destruction, and must not set
        // up the controls again then.
        if (d.message != msg::kInitDialog) return 0;
        ws::sendItemMessage(d.window, 1010, msg::kTrackbarSetRangeMin, 0, 0);
        // The maximum has to be raised before the position is set: with the initial range of 0 to
        // 100, the 500 would be cut to 100.
        ws::sendItemMessage(d.window, 1010, msg::kTrackbarSetRangeMax, 0, 1000);
        ws::sendItemMessage(d.window, 1010, msg::kTrackbarSetTicFreq, 100, 0);
        ws::sendItemMessage(d.window, 1010, msg::kTrackbarSetPos, 1, 500);
        ws::setItemText(d.window, 1061, "5.00");
        ws::sendItemMessage(d.window, 1036, msg::kButtonSetCheck, 1, 0);
        return 0;
    });
    ws::Window window = create();
    // The window was set up before this line is reached, so the values read below all come from
    // the init message.
    ASSERT_NE(window, nullptr);
    std::optional<ControlSnapshot> slider = controlSnapshot(window, 1010);
    EXPECT_EQ(slider->rangeMax, 1000);
    EXPECT_EQ(slider->tickFrequency, 100);
    EXPECT_EQ(slider->position, 500);
    EXPECT_EQ(controlSnapshot(window, 1061)->text, "5.00");
    EXPECT_EQ(controlSnapshot(window, 1036)->checkState, 1);
}

// A refused template leaves no trace: the handle is null, the procedure is not called and no
// window is listed.
TEST_F(ControlModel, OnlyTemplate101CanBeCreated) {
    EXPECT_EQ(ws::createDialog(nullptr, 102, nullptr, recordingProcedure, 0), nullptr);
    EXPECT_TRUE(delivered().empty());
    EXPECT_TRUE(openWindows().empty());
}

TEST_F(ControlModel, DestroyedWindowIsGoneAndItsHandleStaysDead) {
    ws::Window window = create();
    ASSERT_NE(window, nullptr);
    // Moves the slider off 0 while the window lives, so that the 0 read after destruction cannot
    // be the old position.
    ws::sendItemMessage(window, 1010, msg::kTrackbarSetPos, 1, 40);
    ws::destroyWindow(window);

    // Everything from here to the second destroy uses the dead handle. Requests must be ignored,
    // snapshots must be empty, and the count of destroy messages must stay at 1.
    ASSERT_EQ(deliveredOf(msg::kDestroy).size(), 1u);
    EXPECT_TRUE(openWindows().empty());
    EXPECT_FALSE(windowSnapshot(window));
    EXPECT_FALSE(controlSnapshot(window, 1010));
    EXPECT_EQ(sliderPosition(window, 1010), 0);
    ws::setItemText(window, 1061, "x");
    ws::showWindow(window);
    EXPECT_FALSE(moveSlider(window, 1010, 5));
    EXPECT_EQ(sendMessage(window, msg::kNull, 0, 0), 0);
    ws::destroyWindow(window);  // a second time: nothing
    EXPECT_EQ(deliveredOf(msg::kDestroy).size(), 1u);

    // A window opened right after a destruction is where a reused handle value would show up.
    ws::Window next = create();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, window);
    EXPECT_FALSE(windowSnapshot(window)) << "the old handle must not reach the new window";
}

TEST_F(ControlModel, RequestsToNoWindowOrNoControlDoNothingAndAnswerZero) {
    ws::Window window = create();
    ASSERT_NE(window, nullptr);
    // A marker: every case below tries to clear a check box, and this one must still be checked at
    // the end.
    ws::sendItemMessage(window, 1036, msg::kButtonSetCheck, 1, 0);

    struct Case {
        const char* what;
        ws::Window window;
        int id;
    };
    const Case cases[] = {
        {"null window", nullptr, 1036},
        {"unknown handle", reinterpret_cast<ws::Window>(std::uintptr_t{0x7}), 1036},
        {"unknown id", window, 999},
        {"no-id control", window, ui::kNoControlId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The real box reads 1, so an answer of 0 shows that the request did not land on it by
        // mistake.
        EXPECT_EQ(ws::sendItemMessage(c.window, c.id, msg::kButtonGetCheck, 0, 0), 0);
        EXPECT_EQ(ws::sendItemMessage(c.window, c.id, msg::kButtonSetCheck, 0, 0), 0);
        ws::setItemText(c.window, c.id, "changed");
        // The last two cases name the real window with a bad id. They are left out here because
        // the destroy call would take away the window that the final checks need.
        if (c.window != window) {  // window-wide requests to a window that is not there
            ws::showWindow(c.window);
            ws::destroyWindow(c.window);
        }
    }
    EXPECT_EQ(ws::sendItemMessage(window, 1036, msg::kButtonGetCheck, 0, 0), 1);
    EXPECT_EQ(openWindows().size(), 1u);
    // Compares every control with its template text, so a "changed" that reached the wrong control
    // is found wherever it landed.
    for (const ControlSnapshot& control : controlSnapshots(window)) {
        EXPECT_EQ(control.text, control.layout->text) << control.layout->id;
    }
}

// ---- What the controls do with their messages --------------------------------

struct Request {
    // One message to a control, with its two arguments in the order sendItemMessage takes them.
    unsigned message;
    std::uintptr_t first;
    std::intptr_t second;
};

// The requests are sent in the order listed; the last three fields are the state expected after
// the final one.
struct RangeCase {
    const char* what;
    int id;
    std::vector<Request> requests;
    int rangeMin, rangeMax, position;
};

TEST_F(ControlModel, PositionsStayInsideTheRange) {
    using namespace msg;
    // The position is fitted to the range when the range changes as well as when it is set: 999 in
    // 0 ... 1000 becomes 200 once the maximum falls to 200. With crossed ends, a minimum of 80
    // lifts the position from 0 to 80, and the later maximum of 30 is stored but does not pull it
    // down.
    const RangeCase cases[] = {
        {"trackbar starts at 0 ... 100", 1010, {}, 0, 100, 0},
        {"trackbar position above the range", 1010, {{kTrackbarSetPos, 1, 150}}, 0, 100, 100},
        {"trackbar position below the range", 1010, {{kTrackbarSetPos, 1, -5}}, 0, 100, 0},
        {"trackbar range widened first",
         1001,
         {{kTrackbarSetRangeMin, 0, 0}, {kTrackbarSetRangeMax, 0, 1000}, {kTrackbarSetPos, 1, 999}},
         0,
         1000,
         999},
        {"lower maximum pulls the position down",
         1001,
         {{kTrackbarSetRangeMax, 0, 1000},
          {kTrackbarSetPos, 1, 999},
          {kTrackbarSetRangeMax, 0, 200}},
         0,
         200,
         200},
        {"higher minimum pulls the position up",
         1001,
         {{kTrackbarSetPos, 1, 20}, {kTrackbarSetRangeMin, 0, 50}},
         50,
         100,
         50},
        {"crossed ends: the minimum wins",
         1001,
         {{kTrackbarSetRangeMin, 0, 80}, {kTrackbarSetRangeMax, 0, 30}},
         80,
         30,
         80},
        {"meter above its range shows full",
         1038,
         {{kProgressSetRange32, 0, 327}, {kProgressSetPos, 328, 0}},
         0,
         327,
         327},
        {"meter range shrinks under the position",
         1019,
         {{kProgressSetPos, 90, 0}, {kProgressSetRange32, 0, 60}},
         0,
         60,
         60},
        {"meter below its range", 1019, {{kProgressSetRange32, 10, 60}}, 10, 60, 10},
    };
    // This first window is replaced at once by the loop, which destroys the current window before
    // opening the next.
    ws::Window window = create();
    ASSERT_NE(window, nullptr);
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on a fresh window, so earlier cases leave nothing behind.
        ws::destroyWindow(window);
        window = create();
        for (const Request& r : c.requests)
            ws::sendItemMessage(window, c.id, r.message, r.first, r.second);
        std::optional<ControlSnapshot> control = controlSnapshot(window, c.id);
        ASSERT_TRUE(control);
        EXPECT_EQ(control->rangeMin, c.rangeMin);
        EXPECT_EQ(control->rangeMax, c.rangeMax);
        EXPECT_EQ(control->position, c.position);
        // Only a trackbar is asked for its position by message; a meter is checked through the
        // snapshot alone.
        if (ui::controlClass(control->layout->kind) == ui::ControlClass::Trackbar) {
            EXPECT_EQ(sliderPosition(window, c.id), c.position);
        }
    }
}

// The second slider shows the initial frequency of 1, and that the setting of one slider does not
// spread to another.
TEST_F(ControlModel, TrackbarKeepsItsTickFrequency) {
    ws::Window window = create();
    ws::sendItemMessage(window, 1041, msg::kTrackbarSetTicFreq, 1000, 0);
    EXPECT_EQ(controlSnapshot(window, 1041)->tickFrequency, 1000);
    EXPECT_EQ(controlSnapshot(window, 1042)->tickFrequency, 1);
}

// Setting a position or a range answers with the value it replaces: 0, then 40 for the position; 0
// to 100, then 0 to 327 for the range.
TEST_F(ControlModel, ProgressBarAnswersWithWhatItHadBefore) {
    ws::Window window = create();
    // The first answer is the position of a new meter, which is 0.
    EXPECT_EQ(ws::sendItemMessage(window, 1048, msg::kProgressSetPos, 40, 0), 0);
    EXPECT_EQ(ws::sendItemMessage(window, 1048, msg::kProgressSetPos, 70, 0), 40);
    // The previous range, 16-bit minimum and maximum in the low and high word.
    EXPECT_EQ(ws::sendItemMessage(window, 1048, msg::kProgressSetRange32, 0, 327), 100 << 16);
    EXPECT_EQ(ws::sendItemMessage(window, 1048, msg::kProgressSetRange32, 5, 200),
              std::intptr_t{327} << 16);
}

TEST_F(ControlModel, CheckBoxesHoldTwoStatesAndOtherButtonsNone) {
    ws::Window window = create();
    struct Case {
        int id;
        std::uintptr_t set;
        std::intptr_t read;
    };
    // All cases share one window, so the second one clears the check that the first one has set.
    const Case cases[] = {
        {1036, 1, 1},
        {1036, 0, 0},
        {1070, 2, 1},  // no third state in a two-state box
        {1020, 1, 0},  // a push button has no check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " set " + std::to_string(c.set));
        ws::sendItemMessage(window, c.id, msg::kButtonSetCheck, c.set, 0);
        EXPECT_EQ(ws::sendItemMessage(window, c.id, msg::kButtonGetCheck, 0, 0), c.read);
    }
    EXPECT_EQ(ws::sendItemMessage(window, 1044, msg::kButtonGetCheck, 0, 0), 0);
}

// Text is kept exactly as given, including the trailing space in "50 ", and a null pointer is
// stored as empty text.
TEST_F(ControlModel, TextIsStoredOnAnyControl) {
    ws::Window window = create();
    ws::setItemText(window, 1113, "-90");
    ws::setItemText(window, 1119, "50 ");
    ws::setItemText(window, 1043, nullptr);
    EXPECT_EQ(controlSnapshot(window, 1113)->text, "-90");
    EXPECT_EQ(controlSnapshot(window, 1119)->text, "50 ");
    EXPECT_EQ(controlSnapshot(window, 1043)->text, "");
    // Nothing was written to this control: the four letters NULL are its own template text and
    // have nothing to do with the null pointer above.
    EXPECT_EQ(controlSnapshot(window, 1074)->text, "NULL");
}

// ---- The user's actions --------------------------------------------------------

TEST_F(ControlModel, MovedSliderSendsTheScrollMessageOfItsOrientation) {
    struct Case {
        int id;
        unsigned message;
        int rangeMax, moveTo, expected;
    };
    // Targets outside the range are part of the table: 500 in a range up to 200 must arrive as
    // 200, and -3 as 0.
    const Case cases[] = {
        {1010, msg::kHScroll, 1000, 29, 29},   // pre-amplifier, horizontal
        {1037, msg::kHScroll, 200, 500, 200},  // limited to the range
        {1001, msg::kVScroll, 1000, 1000, 1000}, {1041, msg::kVScroll, 10000, -3, 0},
        {1110, msg::kVScroll, 100, 37, 37},
    };
    ws::Window window = create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Without this the range would still end at 100, and a move to 1000 would stop there.
        ws::sendItemMessage(window, c.id, msg::kTrackbarSetRangeMax, 0, c.rangeMax);
        // The procedure reads the slider back while handling the message.
        std::atomic<int> positionSeen{-1};
        // The -1 set above is no valid position here, so a procedure that was not called cannot
        // pass for one that read 0.
        react([&positionSeen, id = c.id](const Delivered& d) -> std::intptr_t {
            positionSeen = sliderPosition(d.window, id);
            return 0;
        });
        // Drops the init message, or the messages of the previous case, so that exactly one
        // delivery is expected.
        clearDelivered();
        ASSERT_TRUE(moveSlider(window, c.id, c.moveTo));
        std::vector<Delivered> all = delivered();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].message, c.message);
        EXPECT_EQ(lowWord(all[0].first), static_cast<std::uintptr_t>(ScrollCode::ThumbTrack));
        // The message carries the limited position, not the requested one. It has only 16 bits for
        // it, which is enough for the largest value used here, 1000.
        EXPECT_EQ(highWord(all[0].first), static_cast<std::uintptr_t>(c.expected));
        EXPECT_EQ(all[0].second, itemHandle(window, c.id));
        // The procedure already read the new position, so the model has to store it before it
        // sends the message.
        EXPECT_EQ(positionSeen.load(), c.expected);
        EXPECT_EQ(controlSnapshot(window, c.id)->position, c.expected);
        // The reaction refers to positionSeen, which ends with this pass of the loop.
        react(nullptr);
    }
}

TEST_F(ControlModel, EndOfDragIsAScrollMessageWithoutAMove) {
    ws::Window window = create();
    moveSlider(window, 1011, 60);
    ASSERT_TRUE(scrollSlider(window, 1011, ScrollCode::EndTrack));
    std::vector<Delivered> scrolls = deliveredOf(msg::kHScroll);
    ASSERT_EQ(scrolls.size(), 2u);
    // Compares the whole argument, not just the low word: the end of a drag carries no position,
    // so the high word must be 0 although the slider stands at 60.
    EXPECT_EQ(scrolls[1].first, static_cast<std::uintptr_t>(ScrollCode::EndTrack));
    EXPECT_EQ(controlSnapshot(window, 1011)->position, 60);
}

// A refused action answers false, changes nothing and sends nothing.
TEST_F(ControlModel, UserActionsNeedAControlOfTheirKindThatCanBeReached) {
    ws::Window window = create();
    // Removes the init message; otherwise the check for an empty record below could not hold.
    clearDelivered();
    EXPECT_FALSE(moveSlider(window, 1038, 5)) << "a meter is no slider";
    EXPECT_FALSE(moveSlider(window, 1061, 5)) << "a label is no slider";
    EXPECT_FALSE(clickCheckBox(window, 1020)) << "a push button is no check box";
    EXPECT_FALSE(clickPushButton(window, 1036)) << "a check box is no push button";
    EXPECT_FALSE(clickCheckBox(window, 999));
    EXPECT_FALSE(moveSlider(nullptr, 1010, 5));
    EXPECT_TRUE(delivered().empty());
    EXPECT_EQ(controlSnapshot(window, 1038)->position, 0);
}

TEST_F(ControlModel, ClickedCheckBoxTogglesItselfAndTellsTheProcedure) {
    ws::Window window = create();
    clearDelivered();
    // The user's click changes the state without any help from the procedure, which has no
    // reaction set here: 0 becomes 1, and the second click makes it 0 again.
    ASSERT_TRUE(clickCheckBox(window, 1070));
    EXPECT_EQ(ws::sendItemMessage(window, 1070, msg::kButtonGetCheck, 0, 0), 1);
    ASSERT_TRUE(clickCheckBox(window, 1070));
    EXPECT_EQ(ws::sendItemMessage(window, 1070, msg::kButtonGetCheck, 0, 0), 0);

    std::vector<Delivered> commands = deliveredOf(msg::kCommand);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(lowWord(commands[0].first), 1070u);
    EXPECT_EQ(highWord(commands[0].first), 0u);  // clicked
    EXPECT_EQ(commands[0].second, itemHandle(window, 1070));
}

// Keys arrive as the same command message as buttons and differ only in the id, so four actions
// give four commands in the order they were made.
TEST_F(ControlModel, PushButtonsAndKeysOnlyTellTheProcedure) {
    ws::Window window = create();
    clearDelivered();
    ASSERT_TRUE(clickPushButton(window, 1020));
    ASSERT_TRUE(clickPushButton(window, 1021));
    ASSERT_TRUE(pressKey(window, DialogKey::Enter));
    ASSERT_TRUE(pressKey(window, DialogKey::Escape));

    std::vector<Delivered> commands = deliveredOf(msg::kCommand);
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(lowWord(commands[0].first), 1020u);
    EXPECT_EQ(lowWord(commands[1].first), 1021u);
    EXPECT_EQ(lowWord(commands[2].first), 1u);  // OK
    EXPECT_EQ(lowWord(commands[3].first), 2u);  // Cancel
    EXPECT_EQ(openWindows(), std::vector<ws::Window>{window}) << "a dialog closes only itself";
}

// Whatever the procedure returns must come back unchanged from sendMessage; 5 is chosen because it
// differs from the default answer 0.
TEST_F(ControlModel, AnyMessageReachesTheProcedureWithItsAnswer) {
    ws::Window window = create();
    react([](const Delivered& d) -> std::intptr_t { return d.message == msg::kNull ? 5 : 0; });
    EXPECT_EQ(sendMessage(window, msg::kNull, 0, 0), 5);
    EXPECT_EQ(deliveredOf(msg::kNull).size(), 1u);
}

// ---- Message log -------------------------------------------------------------------

TEST_F(ControlModel, LogShowsEachControlItsOwnRequestsInOrder) {
    ws::Window window = create();
    ws::sendItemMessage(window, 1019, msg::kProgressSetRange32, 0, 200);
    ws::sendItemMessage(window, 1019, msg::kProgressSetPos, 200, 0);
    ws::setItemText(window, 1060, "2.00");
    // A request to an unknown id must neither fail nor slip into the log of another meter.
    ws::sendItemMessage(window, 1999, msg::kProgressSetPos, 1, 0);  // no such control

    std::vector<LoggedMessage> meter = messageLog(window, 1019);
    ASSERT_EQ(meter.size(), 2u);
    EXPECT_EQ(meter[0].message, msg::kProgressSetRange32);
    EXPECT_EQ(meter[0].first, 0u);
    EXPECT_EQ(meter[0].second, 200);
    EXPECT_EQ(meter[1].message, msg::kProgressSetPos);
    EXPECT_EQ(meter[1].first, 200u);

    std::vector<LoggedMessage> label = messageLog(window, 1060);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].message, msg::kSetText);
    EXPECT_EQ(label[0].text, "2.00");
    // This meter was sent nothing, so its log shows that requests are filed per control.
    EXPECT_TRUE(messageLog(window, 1038).empty());

    // Clearing one control's log must leave the label's entry alone, while the call for the whole
    // window further down removes that one too.
    clearMessageLog(window, 1019);
    EXPECT_TRUE(messageLog(window, 1019).empty());
    EXPECT_EQ(messageLog(window, 1060).size(), 1u);
    clearMessageLogs(window);
    EXPECT_TRUE(messageLog(window, 1060).empty());
}

TEST_F(ControlModel, LogKeepsTheNewestRequests) {
    ws::Window window = create();
    // Nine more than fit: the requests numbered 0 to 8 must drop out, which leaves 9 as the oldest
    // and sent - 1 as the newest.
    const int sent = static_cast<int>(kMessageLogCapacity) + 9;
    for (int i = 0; i < sent; ++i) {
        // The log keeps the argument as it was sent, so i identifies each entry.
        ws::sendItemMessage(window, 1048, msg::kProgressSetPos, static_cast<std::uintptr_t>(i), 0);
    }
    std::vector<LoggedMessage> log = messageLog(window, 1048);
    ASSERT_EQ(log.size(), kMessageLogCapacity);
    EXPECT_EQ(log.front().first, 9u);
    EXPECT_EQ(log.back().first, static_cast<std::uintptr_t>(sent - 1));
}

// ---- Threads ---------------------------------------------------------------------

TEST_F(ControlModel, RequestFromAnotherThreadWaitsForTheProcedureToFinish) {
    ws::Window window = create();
    std::atomic<bool> procedureStarted{false};
    std::atomic<bool> procedureDone{false};
    react([&](const Delivered& d) -> std::intptr_t {
        // Only the message sent by this test may start the sequence; others pass through without
        // effect.
        if (d.message != msg::kNull) return 0;
        // The slider stands at 10 for the whole pause, so a request served too early would read 10
        // and not the final 20.
        ws::sendItemMessage(d.window, 1010, msg::kTrackbarSetPos, 1, 10);
        procedureStarted = true;
        // Long enough for the other thread's request to arrive meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ws::sendItemMessage(d.window, 1010, msg::kTrackbarSetPos, 1, 20);
        procedureDone = true;
        return 0;
    });

    int positionRead = -1;
    bool doneWhenAnswered = false;
    std::thread playback([&] {
        while (!procedureStarted) std::this_thread::yield();
        // Runs once the procedure is known to be inside its handler. The call has to block until
        // the handler returns, and only then is the done flag read.
        positionRead = sliderPosition(window, 1010);
        doneWhenAnswered = procedureDone;
    });
    sendMessage(window, msg::kNull, 0, 0);  // the window's own thread at work
    // The two results are plain variables; joining the thread first makes them safe to read here.
    playback.join();

    EXPECT_EQ(positionRead, 20) << "the request was served in the middle of the procedure";
    EXPECT_TRUE(doneWhenAnswered);
}

TEST_F(ControlModel, RequestsFromAnotherThreadCompleteWhileTheWindowThreadWaits) {
    ws::Window window = create();
    // Set before the thread starts and not touched again, so each of the 500 reads must find 1.
    ws::sendItemMessage(window, 1046, msg::kButtonSetCheck, 1, 0);
    int checkedReads = 0;
    std::thread playback([&] {
        for (int i = 1; i <= 500; ++i) {
            ws::sendItemMessage(window, 1015, msg::kProgressSetRange32, 0, 100);
            ws::sendItemMessage(window, 1015, msg::kProgressSetPos,
                                static_cast<std::uintptr_t>(i % 101), 0);
            if (ws::sendItemMessage(window, 1046, msg::kButtonGetCheck, 0, 0) == 1) ++checkedReads;
        }
    });
    // If a request needed the window's own thread to handle messages, the playback thread would
    // never finish and this join would hang.
    playback.join();  // the window thread takes no messages meanwhile
    EXPECT_EQ(checkedReads, 500);
    // 500 is 4 times 101 plus 96, so the last position sent is 96, which lies inside the range.
    EXPECT_EQ(controlSnapshot(window, 1015)->position, 500 % 101);
}

TEST_F(ControlModel, UserAndPlaybackThreadsShareTheWindowSafely) {
    ws::Window window = create();
    // The slider is to travel up to 1000, beyond the initial maximum of 100.
    ws::sendItemMessage(window, 1010, msg::kTrackbarSetRangeMax, 0, 1000);
    // The procedure rereads the check boxes and sliders at every scroll, as
    // the configuration window does, while meters change underneath.
    react([](const Delivered& d) -> std::intptr_t {
        // Clicks on the check box also reach the procedure, as commands, and fall through to the
        // plain 0.
        if (d.message == msg::kHScroll) {
            sliderPosition(d.window, 1010);
            ws::sendItemMessage(d.window, 1036, msg::kButtonGetCheck, 0, 0);
            ws::setItemText(d.window, 1061, "x");
        }
        return 0;
    });
    std::atomic<bool> stop{false};
    std::thread playback([&] {
        // Runs without a fixed count until the user's side has finished, so both threads stay busy
        // over the whole drag.
        for (int i = 0; !stop; ++i) {
            ws::sendItemMessage(window, 1038, msg::kProgressSetPos,
                                static_cast<std::uintptr_t>(i % 300), 0);
            ws::sendItemMessage(window, 1036, msg::kButtonGetCheck, 0, 0);
        }
    });
    for (int i = 0; i <= 1000; i += 5) {
        moveSlider(window, 1010, i);
        if (i % 100 == 0) clickCheckBox(window, 1036);
    }
    stop = true;
    playback.join();
    EXPECT_EQ(controlSnapshot(window, 1010)->position, 1000);
    // From 0 to 1000 in steps of 5 makes 1000 / 5 + 1 = 201 moves. The first one goes to 0, where
    // the slider already stands, and still sends its message.
    EXPECT_EQ(deliveredOf(msg::kHScroll).size(), 201u);
    // Clicks fall on 0, 100 and so on up to 1000; an odd number of them leaves the box checked.
    EXPECT_EQ(controlSnapshot(window, 1036)->checkState, 1);  // 11 clicks
}

TEST_F(ControlModel, WindowBelongsToTheThreadThatCreatedIt) {
    ws::Window window = nullptr;
    std::thread::id creator;
    std::thread owner([&] {
        creator = std::this_thread::get_id();
        window = create();
    });
    // The creating thread has ended by now, yet the window stays open and keeps that thread's id.
    owner.join();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(windowSnapshot(window)->thread, creator);
    // Indexing with at() throws if no init message was recorded, where a plain index would read
    // past the end.
    EXPECT_EQ(deliveredOf(msg::kInitDialog).at(0).thread, creator);
}

// ---- Watching windows ------------------------------------------------------------

// What an observer saw of the window at each callback, read back through the
// model from inside the callback (which deadlocks if the model still held the
// window's lock against another thread, and fails if it held it at all on
// this one and the read had to wait).
struct Observed {
    char event;  // 's' shown, 'd' destroyed
    ws::Window window;
    // Read only for a show; noteDestroyed always stores false here.
    bool visibleThen;
    // Whether the handle still gave a snapshot at the moment of the callback.
    bool openThen;
};
// Has no lock, as entries are added only by the thread that runs the callback. The helper thread
// in noteShown reads the model and leaves this list alone.
std::vector<Observed>& observed() {
    static std::vector<Observed> instance;
    return instance;
}
// Takes its two readings from different threads: visibility from a helper thread, existence from
// the thread of the callback itself.
void noteShown(ws::Window window) {
    // From another thread: the lock must be free, not merely re-entrant.
    bool visible = false;
    std::thread([&] { visible = windowSnapshot(window).value_or(WindowSnapshot{}).visible; })
        .join();
    observed().push_back({'s', window, visible, windowSnapshot(window).has_value()});
}
// Asks for the window by its old handle; the answer is expected to be empty, because the model has
// already dropped it.
void noteDestroyed(ws::Window window) {
    observed().push_back({'d', window, false, windowSnapshot(window).has_value()});
}
// The model is handed a pointer to this object, so it lives at namespace scope and not inside a
// test.
const WindowObserver kRecordingObserver{noteShown, noteDestroyed};

TEST_F(ControlModel, ObserverHearsOfShowAndDestroyAfterTheModelLetsGo) {
    // The list is static and would keep entries from an earlier run of the test.
    observed().clear();
    setWindowObserver(&kRecordingObserver);
    const ws::Window window = create();
    EXPECT_TRUE(observed().empty()) << "creating alone shows nothing";
    ws::showWindow(window);
    // Showing a window that is already visible is announced again, which accounts for the second
    // 's' entry.
    ws::showWindow(window);
    ws::destroyWindow(window);
    ws::destroyWindow(window);  // already gone: not announced again
    ws::showWindow(window);     // a dead handle: nothing
    // Taken out before the first assertion that can end the test early, so no later test or
    // TearDown reports to this observer.
    setWindowObserver(nullptr);

    // Two shows and one destruction; the creation and the two calls on the dead handle add
    // nothing.
    ASSERT_EQ(observed().size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(observed()[i].event, 's');
        EXPECT_EQ(observed()[i].window, window);
        EXPECT_TRUE(observed()[i].visibleThen);
        EXPECT_TRUE(observed()[i].openThen);
    }
    EXPECT_EQ(observed()[2].event, 'd');
    EXPECT_EQ(observed()[2].window, window);
    EXPECT_FALSE(observed()[2].openThen) << "the handle is dead when the observer hears of it";
}

// ---- The about box ---------------------------------------------------------------

TEST(ModelMessageBox, PrintsCaptionBlankLineAndText) {
    ::testing::internal::CaptureStdout();
    // The line break inside the text is printed as it stands, and nothing follows the last line,
    // not even a newline.
    ws::messageBox(nullptr, "line one\nline two", "Configuration");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Configuration\n\nline one\nline two");
}

}  // namespace
}  // namespace aurelune::model
