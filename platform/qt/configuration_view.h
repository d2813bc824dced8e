#pragma once
// The configuration window on a Qt 6 Widgets desktop: a view drawn over one
// window of the in-memory control model (platform/model). The model stays
// the window system the plug-in talks to - every request of the dialog
// procedure and of the playback thread is answered there, under the window's
// lock, whether or not anything is on screen - and this widget shows its
// controls and turns the user's mouse and keys into the model's user actions:
//
//   model control state  --(read ~30 times a second)-->  widgets
//   widget input  --(moveSlider, clickCheckBox, ...)-->  model  -->  dialog procedure
//
// The window's template is the one the model made it from: the configuration
// window's (101) for the player, or one a host registered with the model.
// One widget per control of the dialog template, at the template's rectangle
// converted with the dialog font's metrics as the Windows dialog manager does,
// in template order (which is the drawing and tab order); a static text that
// this font makes too wide for its rectangle grows away from the edge it is
// aligned to. Trackbars become
// QSliders with ticks on both sides at the trackbar's tick frequency; the
// vertical ones are drawn upside down so that position 0, the largest value,
// is at the top, as on a Windows trackbar. Progress bars become QProgressBars
// (a position above the range shows full), check boxes toggle through the
// model so the procedure and the pipeline see the same state, and the hidden
// static is never shown. The frame has a caption and no close button, and the
// widgets use Qt's built-in "Windows" style so the window reads like its
// Windows original; the host application's own style is left alone.
//
// Lives on the GUI thread and is touched only there. Nothing here waits for
// the playback thread: its requests never involve Qt, so closing the window
// or quitting the host while audio runs cannot deadlock.

#include <QWidget>
#include <cstddef>
#include <vector>

#include "ui/dialog_template.h"
#include "ui/window_system.h"

class QFont;
class QStyle;
class QTimer;

namespace aurelune::qtview {

// The template's font ("MS Sans Serif", 8 points) or, where it is missing,
// the closest sans-serif the desktop has.
QFont dialogFont();

// Dialog base units of a font as Windows measures them: the width of the 52
// letters "A" ... "Z", "a" ... "z" halved and rounded per 26, and the text
// height (ascent plus descent).
ui::DialogBaseUnits dialogBaseUnits(const QFont& font);

class ConfigurationView : public QWidget {
public:
    // Builds the widgets of a window the model has open.
    explicit ConfigurationView(ws::Window window);
    ~ConfigurationView() override;

    ws::Window window() const { return window_; }
    ui::DialogBaseUnits baseUnits() const { return baseUnits_; }

    // The widget of the control at this template index, or of this id; null
    // if there is none.
    QWidget* widgetAt(std::size_t templateIndex) const;
    QWidget* controlWidget(int id) const;

    // Brings every widget up to the model's state. Runs on a timer; user
    // actions call it at once so the procedure's answer shows without delay.
    // Once the model's window is gone, the view hides and deletes itself.
    void refresh();
    // How often the timer refreshes, per second (about 30 unless a host
    // paces it; a rate at or below 0 keeps the one in force).
    void setRefreshRate(double perSecond);

protected:
    // The user cannot close the window: it lives until the host quits the
    // module.
    void closeEvent(QCloseEvent* event) override;
    // Enter and Escape reach the procedure as the OK and Cancel commands,
    // which it ignores, so the window stays.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* createControl(const ui::ControlTemplate& control);
    void sliderAction(int id, int action);
    void sliderReleased(int id);
    void goAway();

    ws::Window window_;
    ui::DialogBaseUnits baseUnits_{};
    QStyle* classicStyle_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
    std::vector<QWidget*> widgets_;  // template order
    std::vector<int> ids_;           // the controls' ids, in the same order
    bool gone_ = false;
};

// The view of a model window, or null (GUI thread only).
ConfigurationView* viewOf(ws::Window window);

}  // namespace aurelune::qtview
