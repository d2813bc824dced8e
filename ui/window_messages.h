#pragma once
// Message numbers of the controls the window uses. These are the values the
// window system defines for trackbars, progress bars, buttons and dialogs;
// the portable code speaks only these numbers.

namespace aurelune::msg {

constexpr unsigned kNull = 0;           // WM_NULL
constexpr unsigned kInitDialog = 272;   // WM_INITDIALOG
constexpr unsigned kHScroll = 276;      // WM_HSCROLL
constexpr unsigned kVScroll = 277;      // WM_VSCROLL
constexpr unsigned kDestroy = 2;        // WM_DESTROY: the window is going away
constexpr unsigned kSetText = 12;       // WM_SETTEXT: what setting an item's text sends
constexpr unsigned kCommand = 273;      // WM_COMMAND: a button was clicked, or Enter / Escape

constexpr unsigned kButtonGetCheck = 240;   // BM_GETCHECK
constexpr unsigned kButtonSetCheck = 241;   // BM_SETCHECK

constexpr unsigned kTrackbarGetPos = 1024;       // TBM_GETPOS
constexpr unsigned kTrackbarSetPos = 1029;       // TBM_SETPOS
constexpr unsigned kTrackbarSetRangeMin = 1031;  // TBM_SETRANGEMIN
constexpr unsigned kTrackbarSetRangeMax = 1032;  // TBM_SETRANGEMAX
constexpr unsigned kTrackbarSetTicFreq = 1044;   // TBM_SETTICFREQ

constexpr unsigned kProgressSetPos = 1026;       // PBM_SETPOS
constexpr unsigned kProgressSetRange32 = 1030;   // PBM_SETRANGE32

}  // namespace aurelune::msg
