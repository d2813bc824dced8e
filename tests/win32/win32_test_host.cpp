// A player of our own for the real plug-in DLL under Windows (or Wine).
//
//   win32_test_host.exe DLL [--input IN.wav --reference REF.wav [--meters FILE]]
//                           [--screenshot OUT.bmp]
//   win32_test_host.exe DLL --speed SECONDS
//   win32_test_host.exe DLL --process IN.wav OUT.wav
//   win32_test_host.exe DLL --hold RELEASE-FILE
//   win32_test_host.exe --installer-version SETUP.exe
//
// It loads the DLL as a media player does (LoadLibrary, winampDSPGetHeader2,
// getModule), fills parentWindow and instance, calls init on a thread that
// dispatches messages, and calls modifySamples from a second thread while the
// configuration window is open. Then it looks at the window from outside and
// drives it with the messages a user's actions produce: trackbar moves
// followed by the scroll notification, check-box clicks, the about box's OK.
//
// Audio is compared with a reference rendering of the same input (REF.wav,
// made by an independent implementation of the chain with the built-in
// defaults, 576-frame blocks, its dither drawn from a model of the Windows
// C runtime's rand()). Every value may be one step of the 16-bit scale
// away, never more, and only rarely one step (the math libraries may differ
// in a last bit).
// --meters names a file of "id position range" lines: the meter positions
// the reference had after its last block.
//
// --speed runs nothing else: "DISPLAY OFF" at the built-in defaults, SECONDS
// of music-like programme through modifySamples in 576-frame blocks, timed
// inside the calls (best of five runs), and prints the real-time factor. It
// is a figure for the record, never a pass or fail.
//
// --process and --hold are for an installed plug-in (installed_plugin_run.h):
// IN.wav through "DISPLAY OFF" with C:\tonalith.ini as it is, into OUT.wav;
// or the DLL kept loaded until RELEASE-FILE exists. --installer-version
// checks the version resource of the installer instead of a DLL.
//
// Every check prints a PASS or FAIL line; the exit code is the number of
// failures (capped at 100), 0 when all passed. The user's C:\tonalith.ini,
// if there is one, is put back afterwards.

#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "audio_run.h"
#include "dialog_resource.h"
#include "expected_window.h"
#include "installed_plugin_run.h"
#include "player_host.h"
#include "tests/speed/programme_speed.h"
#include "screenshot.h"
#include "test_report.h"
#include "ui/dialog_template.h"
#include "version_resource.h"
#include "wav_file.h"
#include "window_probe.h"

namespace {

using namespace aurelune::win32test;
namespace ui = aurelune::ui;

// The plug-in writes this file when its window opens and again on slider messages. The checks read
// it back after each action, so a run works on the real path and the user's own copy has to be out
// of the way first.
constexpr const char* kSettingsPath = "C:\\tonalith.ini";
// Caption and class together pick out the plug-in's window from outside. The same pair is searched
// again near the end of main, to show that the second module opened no window.
constexpr const char* kWindowCaption = "TONALITH - Orvandel";
// Windows gives this class to dialogs and to message boxes alike, so openWindow and checkAboutBox
// both search for it and tell the two apart by caption.
constexpr const char* kDialogClass = "#32770";
// Has to stay equal to the block size REF.wav was rendered with, since the meters are compared as
// the last block left them. testBlock fills exactly one block of this length.
constexpr int kBlockFrames = 576;
// Milliseconds. Used for windows to appear, for configure to return and for single-block runs. It
// stays far below the watchdog's 240000, so a single missed wait is reported by its own check
// first.
constexpr DWORD kWait = 10000;
// The control id under which a Windows message box keeps its text. checkAboutBox has a second way
// to find the text when this lookup yields nothing.
constexpr int kMessageBoxTextId = 0xFFFF;

struct Options {
    std::string dll;
    std::string input;
    std::string reference;
    std::string meters;
    std::string screenshot;
    double speedSeconds = 0.0;
    std::string processInput;
    std::string processOutput;
    std::string hold;
    std::string installer;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--input" && hasValue) {
            options.input = toWindowsPath(argv[++i]);
        } else if (argument == "--reference" && hasValue) {
            options.reference = toWindowsPath(argv[++i]);
        } else if (argument == "--meters" && hasValue) {
            options.meters = toWindowsPath(argv[++i]);
        } else if (argument == "--screenshot" && hasValue) {
            options.screenshot = toWindowsPath(argv[++i]);
        } else if (argument == "--speed" && hasValue) {
            options.speedSeconds = std::atof(argv[++i]);
            if (!(options.speedSeconds > 0)) return false;
        } else if (argument == "--process" && i + 2 < argc) {
            options.processInput = toWindowsPath(argv[++i]);
            options.processOutput = toWindowsPath(argv[++i]);
        } else if (argument == "--hold" && hasValue) {
            options.hold = toWindowsPath(argv[++i]);
        } else if (argument == "--installer-version" && hasValue) {
            options.installer = toWindowsPath(argv[++i]);
        } else if (argument.rfind("--", 0) == 0 || !options.dll.empty()) {
            return false;
        } else {
            options.dll = toWindowsPath(argument);
        }
    }
    if (!options.installer.empty()) return options.dll.empty();
    return !options.dll.empty() && options.input.empty() == options.reference.empty();
}

// A hung window thread or plug-in must fail the run, not stall it.
DWORD WINAPI watchdog(void* limit) {
    // The limit in milliseconds travels inside the pointer value itself, so there is no memory to
    // share with main or to free.
    Sleep(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(limit)));
    std::printf("FAIL watchdog: the run did not finish in time\n");
    // Flushed by hand because ExitProcess does not return through main; with output going to a
    // file or pipe, the FAIL line could otherwise be left in the buffer.
    std::fflush(stdout);
    ExitProcess(100);
}

// Takes the user's settings file out of the way for the run (the window
// variant must start from the built-in defaults) and puts it back when the
// program exits, also after a fatal failure.
bool userHadSettingsFile = false;
std::string userSettingsFile;

// Runs through atexit. The delete comes first so that a user who had no settings file is not left
// with the one the plug-in wrote during the run.
void restoreUserSettingsFile() {
    DeleteFileA(kSettingsPath);
    if (!userHadSettingsFile) return;
    // Binary mode, because text mode would turn each "\n" of the saved bytes into "\r\n" and the
    // file would come back changed.
    if (std::FILE* file = std::fopen(kSettingsPath, "wb")) {
        std::fwrite(userSettingsFile.data(), 1, userSettingsFile.size(), file);
        std::fclose(file);
    }
}

// Has to run before the first init of either module, and reads the file before deleting it. The
// restore is registered here and not earlier, so a run that ends before this point leaves the
// user's file untouched.
void setUserSettingsFileAside() {
    userHadSettingsFile = readWholeFile(kSettingsPath, userSettingsFile);
    DeleteFileA(kSettingsPath);
    std::atexit(restoreUserSettingsFile);
}

std::string settingsFile() {
    std::string text;
    // A marker instead of an empty string: a missing file then fails the text comparisons, and the
    // failure's detail shows why.
    if (!readWholeFile(kSettingsPath, text)) return "(no file)";
    return text;
}

// Where two texts first differ, line by line, for a failure's detail.
std::string firstDifference(const std::string& actual, const std::string& expected) {
    // getline drops the "\n" but keeps a "\r", so a line that ends in a bare line feed where
    // "\r\n" is expected is still found as a difference.
    std::istringstream a(actual), e(expected);
    std::string lineA, lineE;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreE = static_cast<bool>(std::getline(e, lineE));
        // Both texts ran out after equal lines, so what is left is the one thing getline hides, a
        // final line feed: "a\n" against "a". Equal texts end here too, because main works out the
        // detail before check sees the result.
        if (!moreA && !moreE) return "texts differ only in the last line end";
        // The two flags matter when one text ends where the other has an empty line: for "a\n"
        // against "a\n\n" both strings are empty in round two, and just the flags differ. The
        // message then reads "(end)" for the shorter text.
        if (lineA != lineE || moreA != moreE) {
            return format("line %d is \"%s\", expected \"%s\"", line, moreA ? lineA.c_str() : "(end)",
                          moreE ? lineE.c_str() : "(end)");
        }
    }
}

// The search text starts with the previous line's "\n" and ends with "\r\n", so a whole line must
// match: "x=5" does not touch "x=57". The first line of the text cannot match, and the first match
// alone is replaced. If nothing matches, the text comes back unchanged and main's comparison with
// the saved file shows it.
std::string replaceLine(std::string text, const char* before, const char* after) {
    const std::string from = std::string("\n") + before + "\r\n";
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), std::string("\n") + after + "\r\n");
    return text;
}

// The text must begin at a line start, either after a "\n" or at the very start of the file. The
// end is left to the caller, so pass "\r\n" with it: without that, "Maximum value=0" would also be
// found in "Maximum value=0.5".
bool fileHasLines(const std::string& text, const std::string& lines) {
    return text.find("\n" + lines) != std::string::npos || text.rfind(lines, 0) == 0;
}

// --- the records -------------------------------------------------------------

void checkRecords(PlayerHost& host) {
    PluginHeader* header = host.header();
    check(header != nullptr, "winampDSPGetHeader2 returns a header");
    // Stops here instead of counting a failure and going on, because the checks below read through
    // this pointer.
    if (header == nullptr) fatal("header", "nothing to test without it");
    check(header->version == 0x20, "header version is 0x20", format("it is 0x%x", header->version));
    check(header->description != nullptr && std::strcmp(header->description, "Aurelune by Orvandel") == 0,
          "header description is \"Aurelune by Orvandel\"");
    check(header->getModule != nullptr, "header has getModule");
    if (header->getModule == nullptr) fatal("getModule", "missing");
    check(host.headerAgain() == header, "winampDSPGetHeader2 returns the same header on every call");

    PluginModule* on = header->getModule(0);
    PluginModule* off = header->getModule(1);
    check(on != nullptr && on->description != nullptr && std::strcmp(on->description, "DISPLAY ON") == 0,
          "module 0 is \"DISPLAY ON\"");
    check(off != nullptr && off->description != nullptr && std::strcmp(off->description, "DISPLAY OFF") == 0,
          "module 1 is \"DISPLAY OFF\"");
    // These are the nearest indices on either side of the valid 0 and 1. A player lists the
    // modules by counting up until it gets null, so an answer for 2 would show up as a third
    // module.
    check(header->getModule(2) == nullptr && header->getModule(-1) == nullptr,
          "getModule(2) and getModule(-1) are null");
    check(header->getModule(0) == on && header->getModule(1) == off && on != off,
          "getModule returns the same two records on every call");
    if (on == nullptr || off == nullptr) fatal("modules", "missing");
    // Has to run before openWindow, which fills parentWindow and instance of module 0; after that
    // the null test could no longer hold.
    for (PluginModule* module : {on, off}) {
        check(module->parentWindow == nullptr && module->instance == nullptr && module->userData == nullptr &&
                  module->configure != nullptr && module->init != nullptr &&
                  module->modifySamples != nullptr && module->quit != nullptr,
              format("module \"%s\" starts with null handles and all four entries", module->description));
    }
}

// --- opening the window ------------------------------------------------------

HWND openWindow(PlayerHost& host, PluginModule* module) {
    // Starts at a value other than the expected 0, so an init that was never reached cannot be
    // mistaken for one that succeeded.
    std::int32_t result = -1;
    const bool returned = host.run([&] {
        module->parentWindow = host.hostWindow();
        module->instance = host.library();
        result = module->init(module);
    });
    // The lambda writes to result on this stack frame, so the function must not go on and return
    // while the call is still running.
    if (!returned) fatal("init of \"DISPLAY ON\"", "did not return");
    check(result == 0, "init of \"DISPLAY ON\" returns 0", format("it returned %d", result));

    HWND dialog = waitForWindow(kDialogClass, kWindowCaption, kWait);
    if (dialog == nullptr) fatal("the window \"TONALITH - Orvandel\"", "no such window after init");
    check(true, "init opens the window \"TONALITH - Orvandel\"");
    // Windows delivers a window's messages to the thread that created it. A window made on some
    // other thread would not be served by the player's message loop.
    check(GetWindowThreadProcessId(dialog, nullptr) == host.interfaceThreadId(),
          "the window belongs to the thread that called init");
    check(GetWindow(dialog, GW_OWNER) == host.hostWindow(), "the window is owned by parentWindow");
    check(IsWindowVisible(dialog) != FALSE, "the window is shown");
    return dialog;
}

void checkFrame(HWND dialog, HWND owner) {
    const LONG style = GetWindowLongA(dialog, GWL_STYLE);
    const LONG extended = GetWindowLongA(dialog, GWL_EXSTYLE);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so it needs the comparison; a plain bit
    // test would accept a border alone. The rest is tested bit by bit, since Windows adds bits of
    // its own to a live window. The exact value is compared in checkDialogResource.
    check((style & WS_POPUP) && (style & WS_CAPTION) == WS_CAPTION && (style & WS_MINIMIZEBOX) &&
              !(style & WS_SYSMENU) && !(style & WS_CHILD),
          "frame: pop-up with caption and minimize box, no system menu (no close button)",
          format("style 0x%08lx", static_cast<unsigned long>(style)));
    check((extended & WS_EX_TOOLWINDOW) != 0, "frame: tool window",
          format("extended style 0x%08lx", static_cast<unsigned long>(extended)));

    HDC context = GetDC(dialog);
    // A fresh device context holds the system font, so the dialog's own font is selected to learn
    // which face Windows really chose for it. The previous font goes back in before the context is
    // released.
    HGDIOBJ previous = SelectObject(context, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    char face[LF_FACESIZE] = {};
    GetTextFaceA(context, sizeof face, face);
    SelectObject(context, previous);
    ReleaseDC(dialog, context);
    // MapDialogRect multiplies x by the horizontal base unit and divides by 4, and y by the
    // vertical one and divides by 8. A rectangle of 4 x 8 therefore comes out as the base units
    // themselves.
    RECT baseUnits{0, 0, 4, 8};
    MapDialogRect(dialog, &baseUnits);
    note(format("dialog font \"%s\", base units %ld x %ld pixels", face, baseUnits.right, baseUnits.bottom));

    // The template size is converted with the live dialog's own font, so the check holds for
    // whatever face was substituted. With base units of 6 x 13, for example, 320 x 409 becomes 480
    // x 665 pixels (409 * 13 / 8 = 664.6, rounded).
    RECT expected{0, 0, ui::kDialogFrame.width, ui::kDialogFrame.height};
    MapDialogRect(dialog, &expected);
    RECT client;
    GetClientRect(dialog, &client);
    check(client.right == expected.right && client.bottom == expected.bottom,
          "frame: client area is 320 x 409 dialog units",
          format("%ld x %ld pixels, expected %ld x %ld", client.right, client.bottom, expected.right,
                 expected.bottom));

    // A dialog template places the client area; the frame goes around it.
    POINT clientOrigin{0, 0};
    ClientToScreen(dialog, &clientOrigin);
    POINT ownerOrigin{0, 0};
    ClientToScreen(owner, &ownerOrigin);
    check(clientOrigin.x == ownerOrigin.x && clientOrigin.y == ownerOrigin.y,
          "frame: placed at 0, 0 of the owner's client area",
          format("client area at %ld, %ld; owner's client area at %ld, %ld", clientOrigin.x, clientOrigin.y,
                 ownerOrigin.x, ownerOrigin.y));
}

// --- the dialog template in the DLL's resources ------------------------------

const char* className(ui::ControlClass kind) {
    // There is no default case, so compilers that warn about unhandled enumerators can point to a
    // kind added without a class. Such a kind would get the empty string below, which matches no
    // window class and so fails the class checks.
    switch (kind) {
        case ui::ControlClass::Trackbar: return "msctls_trackbar32";
        case ui::ControlClass::ProgressBar: return "msctls_progress32";
        case ui::ControlClass::Button: return "Button";
        case ui::ControlClass::Static: return "Static";
    }
    return "";
}

// Window class names do not depend on case in Windows, so "BUTTON" and "Button" are the same class
// and must compare equal here.
bool sameClass(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

// The style bits of a control kind in the template, written out here on
// their own rather than taken from the resource script.
DWORD templateStyle(ui::ControlKind kind) {
    // checkDialogResource compares these values for equality, so each case has to name the full
    // set of bits, including the WS_GROUP that resource compilers give to static texts by default.
    const DWORD child = WS_CHILD | WS_VISIBLE;
    switch (kind) {
        case ui::ControlKind::SliderHorizontal: return child | WS_TABSTOP | TBS_AUTOTICKS | TBS_BOTH | TBS_HORZ;
        case ui::ControlKind::SliderVertical: return child | WS_TABSTOP | TBS_AUTOTICKS | TBS_BOTH | TBS_VERT;
        case ui::ControlKind::MeterHorizontal: return child | WS_BORDER | PBS_SMOOTH;
        case ui::ControlKind::MeterVertical: return child | WS_BORDER | PBS_SMOOTH | PBS_VERTICAL;
        case ui::ControlKind::CheckBox: return child | WS_TABSTOP | BS_AUTOCHECKBOX;
        case ui::ControlKind::PushButton: return child | WS_TABSTOP | BS_PUSHBUTTON;
        case ui::ControlKind::GroupBox: return child | BS_GROUPBOX;
        case ui::ControlKind::ValueLabel: return child | WS_GROUP | SS_CENTER;
        case ui::ControlKind::CaptionText: return child | WS_GROUP | WS_DISABLED | SS_RIGHT;
        case ui::ControlKind::StaticLeft: return child | WS_GROUP | SS_LEFT;
        case ui::ControlKind::StaticCentre: return child | WS_GROUP | SS_CENTER;
        // Spelled out from WS_CHILD instead of using child, because this kind must lack
        // WS_VISIBLE.
        case ui::ControlKind::HiddenStatic: return WS_CHILD | WS_GROUP | WS_DISABLED | SS_LEFT;
    }
    return 0;
}

// Works on the resource as stored in the loaded DLL, before a window exists. A fault in the
// template is thus reported apart from one that arises when the window is built, which
// checkControls looks at.
void checkDialogResource(HMODULE library) {
    DialogResource dialog;
    std::string error;
    if (!check(readDialogResource(library, ui::kConfigurationDialogId, dialog, error),
               "template: dialog 101 is an extended dialog in the DLL's resources", error)) {
        return;
    }
    // DS_SETFONT is the bit that tells Windows the template carries font fields; the font check
    // further down reads those fields.
    const DWORD frameStyle = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_MINIMIZEBOX;
    check(dialog.style == frameStyle && dialog.extendedStyle == WS_EX_TOOLWINDOW,
          "template: frame styles (pop-up, caption, modal frame, minimize box, font; tool window)",
          format("style 0x%08lx, extended 0x%08lx", dialog.style, dialog.extendedStyle));
    check(dialog.x == 0 && dialog.y == 0 && dialog.width == 320 && dialog.height == 409 && !dialog.hasMenu &&
              !dialog.hasClass,
          "template: 320 x 409 dialog units at 0, 0, no menu, the dialog class",
          format("%d, %d, %d x %d", dialog.x, dialog.y, dialog.width, dialog.height));
    check(dialog.caption == "TONALITH - Orvandel", "template: caption \"TONALITH - Orvandel\"", dialog.caption);
    check(dialog.fontName == "MS Sans Serif" && dialog.fontPoints == 8 && !dialog.fontItalic &&
              dialog.fontCharset == DEFAULT_CHARSET,
          "template: font \"MS Sans Serif\", 8 points, default character set",
          format("\"%s\" %d, charset %d", dialog.fontName.c_str(), dialog.fontPoints, dialog.fontCharset));
    // The loop below pairs dialog.items[i] with kDialogControls[i], so it may run only when both
    // have the same length.
    if (!check(dialog.items.size() == ui::kDialogControlCount, "template: 132 controls",
               format("%zu", dialog.items.size()))) {
        return;
    }
    // Each string keeps the first mismatch of its kind, and an empty one means that kind passed.
    // One shifted control therefore gives a handful of readable failures and not a line for each
    // control after it.
    std::string styles, places, ids, classes, texts;
    for (std::size_t i = 0; i < ui::kDialogControlCount; ++i) {
        const ui::ControlTemplate& control = ui::kDialogControls[i];
        const DialogItemResource& item = dialog.items[i];
        const DWORD extended = control.transparent ? WS_EX_TRANSPARENT : 0;
        if ((item.style != templateStyle(control.kind) || item.extendedStyle != extended) && styles.empty()) {
            styles = format("control %zu (id %d): style 0x%08lx, extended 0x%08lx; expected 0x%08lx, 0x%08lx",
                            i + 1, control.id, item.style, item.extendedStyle, templateStyle(control.kind),
                            extended);
        }
        if ((item.x != control.x || item.y != control.y || item.width != control.width ||
             item.height != control.height) && places.empty()) {
            places = format("control %zu (id %d) at %d, %d, %d x %d", i + 1, control.id, item.x, item.y,
                            item.width, item.height);
        }
        // A control without an id of its own can be stored as -1 in 32 bits or in 16, so both
        // forms are accepted. Every other id must match exactly.
        const bool idMatches = control.id == ui::kNoControlId ? (item.id == 0xFFFFFFFFu || item.id == 0xFFFFu)
                                                              : item.id == static_cast<DWORD>(control.id);
        if (!idMatches && ids.empty()) ids = format("control %zu has id %lu", i + 1, item.id);
        if (!sameClass(item.className, className(ui::controlClass(control.kind))) && classes.empty()) {
            classes = format("control %zu (id %d) is of class %s", i + 1, control.id, item.className.c_str());
        }
        if (item.text != control.text && texts.empty()) {
            texts = format("control %zu (id %d) has text \"%s\"", i + 1, control.id, item.text.c_str());
        }
    }
    check(styles.empty(), "template: style bits of every control", styles);
    check(places.empty(), "template: rectangle of every control", places);
    check(ids.empty(), "template: id of every control, in template order", ids);
    check(classes.empty(), "template: class of every control", classes);
    check(texts.empty(), "template: text of every control", texts);
}

// --- the 132 controls --------------------------------------------------------


// The style bits a control of this kind must carry, and the mask they are
// compared under.
bool styleMatches(const ui::ControlTemplate& control, LONG style, LONG extended) {
    // Unlike templateStyle, this looks just at bits that must survive the creation of the control,
    // because the control classes and Windows may add or change others on a live window.
    const bool tabStop = (style & WS_TABSTOP) != 0;
    const bool transparent = (extended & WS_EX_TRANSPARENT) != 0;
    if (transparent != control.transparent) return false;
    switch (control.kind) {
        case ui::ControlKind::SliderHorizontal:
        case ui::ControlKind::SliderVertical:
            // TBS_HORZ is 0 and cannot be tested for, so the direction is read from TBS_VERT
            // alone: it must be set for vertical sliders and clear for horizontal ones.
            return tabStop && (style & TBS_AUTOTICKS) && (style & TBS_BOTH) &&
                   ((style & TBS_VERT) != 0) == ui::isVertical(control.kind);
        case ui::ControlKind::MeterHorizontal:
        case ui::ControlKind::MeterVertical:
            // (The border is in the template; a progress bar may trade it
            // for an edge style of its own when it is created.)
            return (style & PBS_SMOOTH) && ((style & PBS_VERTICAL) != 0) == ui::isVertical(control.kind);
        // Button types are numbers in the low bits, not separate flags, so they are masked and
        // compared. BS_PUSHBUTTON is 0, which a bit test could not find; the same goes for SS_LEFT
        // among the static types below.
        case ui::ControlKind::CheckBox: return tabStop && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX;
        case ui::ControlKind::PushButton: return tabStop && (style & BS_TYPEMASK) == BS_PUSHBUTTON;
        case ui::ControlKind::GroupBox: return (style & BS_TYPEMASK) == BS_GROUPBOX;
        case ui::ControlKind::ValueLabel:
        case ui::ControlKind::StaticCentre: return (style & SS_TYPEMASK) == SS_CENTER;
        case ui::ControlKind::CaptionText: return (style & SS_TYPEMASK) == SS_RIGHT;
        case ui::ControlKind::StaticLeft:
        case ui::ControlKind::HiddenStatic: return (style & SS_TYPEMASK) == SS_LEFT;
    }
    return false;
}

void checkControls(HWND dialog) {
    const std::vector<HWND> children = childWindows(dialog);
    check(children.size() == ui::kDialogControlCount && allChildWindows(dialog).size() == ui::kDialogControlCount,
          "the window has all 132 controls", format("it has %zu", children.size()));
    // From here children[i] is compared with kDialogControls[i]. With a different count the loop
    // could read past the end of children, and each comparison after a gap would be against the
    // wrong control.
    if (children.size() != ui::kDialogControlCount) return;

    std::string order, classes, rectangles, styles, visibility, texts;
    int trackbars = 0, progressBars = 0, buttons = 0, statics = 0;
    for (std::size_t i = 0; i < ui::kDialogControlCount; ++i) {
        const ui::ControlTemplate& control = ui::kDialogControls[i];
        HWND child = children[i];
        const int id = GetDlgCtrlID(child);
        const bool idMatches = control.id == ui::kNoControlId ? (id == -1 || id == 0xFFFF) : id == control.id;
        if (!idMatches && order.empty()) {
            order = format("control %zu has id %d, expected %d", i + 1, id, control.id);
        }

        const std::string actualClass = windowClass(child);
        const char* expectedClass = className(ui::controlClass(control.kind));
        if (!sameClass(actualClass, expectedClass) && classes.empty()) {
            classes = format("control %zu (id %d) is a %s, expected %s", i + 1, control.id, actualClass.c_str(),
                             expectedClass);
        }
        if (sameClass(actualClass, "msctls_trackbar32")) ++trackbars;
        if (sameClass(actualClass, "msctls_progress32")) ++progressBars;
        if (sameClass(actualClass, "Button")) ++buttons;
        if (sameClass(actualClass, "Static")) ++statics;

        // The dialog manager converts the origin and the size separately.
        RECT units{control.x, control.y, control.width, control.height};
        MapDialogRect(dialog, &units);
        // After the mapping, units.right and units.bottom hold a width and a height. Converting
        // edges instead could be a pixel off: with a base unit of 6, x 7 and width 3 give 11 + 5 =
        // 16, while the edge at 10 gives 15.
        const RECT expected{units.left, units.top, units.left + units.right, units.top + units.bottom};
        RECT actual;
        GetWindowRect(child, &actual);
        // GetWindowRect answers in screen coordinates; a null source window means the screen. The
        // RECT is passed as its two corner points so both move into the dialog's client
        // coordinates.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
        if (!EqualRect(&expected, &actual) && rectangles.empty()) {
            rectangles = format("control %zu (id %d) at %ld,%ld-%ld,%ld, expected %ld,%ld-%ld,%ld", i + 1,
                                control.id, actual.left, actual.top, actual.right, actual.bottom,
                                expected.left, expected.top, expected.right, expected.bottom);
        }

        const LONG style = GetWindowLongA(child, GWL_STYLE);
        const LONG extended = GetWindowLongA(child, GWL_EXSTYLE);
        if (!styleMatches(control, style, extended) && styles.empty()) {
            styles = format("control %zu (id %d) has style 0x%08lx, extended 0x%08lx", i + 1, control.id,
                            static_cast<unsigned long>(style), static_cast<unsigned long>(extended));
        }
        // Read from the control's own style bit, not from IsWindowVisible, which would also depend
        // on whether the dialog itself is shown.
        const bool visible = (style & WS_VISIBLE) != 0;
        const bool enabled = (style & WS_DISABLED) == 0;
        if ((visible != control.visible || enabled != control.enabled) && visibility.empty()) {
            visibility = format("control %zu (id %d) is %s and %s", i + 1, control.id,
                                visible ? "visible" : "hidden", enabled ? "enabled" : "disabled");
        }
        // Value labels are rewritten when the window opens; every other text
        // is the template's.
        if (control.kind != ui::ControlKind::ValueLabel && windowText(child) != control.text && texts.empty()) {
            texts = format("control %zu (id %d) reads \"%s\", expected \"%s\"", i + 1, control.id,
                           windowText(child).c_str(), control.text);
        }
    }
    check(order.empty(), "controls: ids in template order", order);
    check(classes.empty(), "controls: window class of every control", classes);
    // Counted from the classes the live windows report, not from the table. The four numbers add
    // up to the 132 controls: 35 + 25 + 17 + 55.
    check(trackbars == 35 && progressBars == 25 && buttons == kButtonCount && statics == kStaticCount,
          "controls: 35 trackbars, 25 progress bars, 17 buttons, 55 statics",
          format("%d, %d, %d, %d", trackbars, progressBars, buttons, statics));
    check(rectangles.empty(), "controls: rectangles of the template", rectangles);
    check(styles.empty(), "controls: styles of their kinds", styles);
    check(visibility.empty(), "controls: visible and enabled as in the template", visibility);
    check(texts.empty(), "controls: captions and fixed texts", texts);

    // The same from the control lists, by id, without the template table.
    std::string byId;
    // A buttonType of -1 skips the type test. The sliders and meters need that, because the same
    // low style bits have other meanings in their classes.
    const auto expectClass = [&](const int* ids, std::size_t count, const char* expected, LONG buttonType) {
        for (std::size_t i = 0; i < count; ++i) {
            HWND item = GetDlgItem(dialog, ids[i]);
            const bool typeOk = buttonType < 0 || (GetWindowLongA(item, GWL_STYLE) & BS_TYPEMASK) == buttonType;
            if ((item == nullptr || !sameClass(windowClass(item), expected) || !typeOk) && byId.empty()) {
                byId = format("id %d is not a %s", ids[i], expected);
            }
        }
    };
    expectClass(kTrackbarIds, std::size(kTrackbarIds), "msctls_trackbar32", -1);
    expectClass(kProgressIds, std::size(kProgressIds), "msctls_progress32", -1);
    expectClass(kCheckBoxIds, std::size(kCheckBoxIds), "Button", BS_AUTOCHECKBOX);
    expectClass(kPushButtonIds, std::size(kPushButtonIds), "Button", BS_PUSHBUTTON);
    check(byId.empty(), "controls: sliders, meters, check boxes and push buttons by id", byId);

    HWND hidden = GetDlgItem(dialog, 1074);
    check(hidden != nullptr && !IsWindowVisible(hidden), "control 1074 exists and is not visible");
}

// --- sliders, labels and check boxes ----------------------------------------

const char* expectedLabel(int id, const ExpectedLabel* changes, std::size_t changeCount) {
    // Entries in changes take precedence over the texts at opening, so a stage has to list just
    // the labels that differ. changes may be null when changeCount is 0.
    for (std::size_t i = 0; i < changeCount; ++i) {
        if (changes[i].id == id) return changes[i].text;
    }
    for (const ExpectedLabel& label : kLabelsAtOpen) {
        if (label.id == id) return label.text;
    }
    // Not reached from checkWindowState, which passes ids taken from kLabelsAtOpen itself. A
    // caller with other ids has to test for null before comparing the result with a string.
    return nullptr;
}

// Only the label texts can vary with the stage. Slider ranges, positions, ticks and check boxes
// are compared with their state at opening each time, so the second call also proves that one
// scroll message moved none of them.
void checkWindowState(HWND dialog, const char* stage, const ExpectedLabel* changes, std::size_t changeCount) {
    std::string ranges, positions, ticks;
    for (const ExpectedSlider& slider : kSlidersAtOpen) {
        const SliderReading r = readSlider(dialog, slider.id);
        // The length test keeps a failure readable when many sliders are wrong: entries are added
        // until the text has reached 300 characters, then the rest are left out.
        if ((r.rangeMin != 0 || r.rangeMax != slider.rangeMax) && ranges.size() < 300) {
            ranges += format(" %d: %d..%d (expected 0..%d);", slider.id, r.rangeMin, r.rangeMax, slider.rangeMax);
        }
        if (r.position != slider.position && positions.size() < 300) {
            positions += format(" %d at %d (expected %d);", slider.id, r.position, slider.position);
        }
        // Ticks are counted at both ends of the scale: a range of 100 with a spacing of 10 gives
        // 100 / 10 + 1 = 11. The spacing must not be 0 in the table.
        const int tickCount = slider.rangeMax / slider.tickFrequency + 1;
        if (r.tickCount != tickCount && ticks.size() < 300) {
            ticks += format(" %d has %d ticks (expected %d);", slider.id, r.tickCount, tickCount);
        }
    }
    check(ranges.empty(), format("%s: ranges of the 35 sliders", stage), ranges);
    check(positions.empty(), format("%s: positions of the 35 sliders", stage), positions);
    check(ticks.empty(), format("%s: tick spacing of the 35 sliders", stage), ticks);

    std::string labels;
    for (const ExpectedLabel& label : kLabelsAtOpen) {
        const char* expected = expectedLabel(label.id, changes, changeCount);
        const std::string actual = itemText(dialog, label.id);
        if (actual != expected && labels.size() < 400) {
            labels += format(" %d reads \"%s\" (expected \"%s\");", label.id, actual.c_str(), expected);
        }
    }
    check(labels.empty(), format("%s: texts of the 34 value labels", stage), labels);

    std::string boxes;
    for (const ExpectedBox& box : kBoxesAtOpen) {
        if (isChecked(dialog, box.id) != box.checked) boxes += format(" %d;", box.id);
    }
    check(boxes.empty(), format("%s: the eight check boxes", stage), "wrong state:" + boxes);
}

// --- audio -------------------------------------------------------------------

struct ExpectedMeter {
    int id;
    // May lie outside 0 to range. checkAudio limits it before comparing, so a reference position
    // of 120 with range 100 is expected to show as 100, and -5 as 0.
    int position;
    int range;
};

bool readMeterFile(const std::string& path, std::vector<ExpectedMeter>& meters) {
    std::string text;
    if (!readWholeFile(path, text)) return false;
    std::istringstream lines(text);
    // The loop below reads id, position and range in that order and stops at the first group that
    // does not parse, so stray text cuts the list short. checkAudio notices this by asking for
    // exactly 25 entries.
    ExpectedMeter meter{};
    while (lines >> meter.id >> meter.position >> meter.range) meters.push_back(meter);
    return !meters.empty();
}

void checkAudio(PluginModule* module, HWND dialog, const Options& options) {
    PcmAudio input, reference;
    std::string error;
    if (!readWav(options.input, input, error) || !readWav(options.reference, reference, error)) {
        check(false, "audio: input and reference are readable", error);
        return;
    }
    // The comparison goes value by value at the same index, so a different channel count or length
    // would make each result meaningless.
    if (!check(input.channels == reference.channels && input.values.size() == reference.values.size(),
               "audio: reference has the input's shape")) {
        return;
    }
    note(format("processing %zu frames, %d channel(s), in blocks of %d on a playback thread",
                input.frames(), input.channels, kBlockFrames));
    // main calls this before a slider or box has been touched, since the reference was made with
    // the built-in defaults. The limit of 120000 milliseconds is half the watchdog's, so a stuck
    // playback thread is noticed here first.
    const AudioRunResult run = runOnPlaybackThread(module, input.values, input.channels, kBlockFrames, 120000);
    check(run.countsReturned, "audio: modifySamples returns the frame count of every block");
    check(run.guardsIntact, "audio: nothing is written outside the blocks");

    // Each value falls into one of three groups: equal, one step off, or worse. firstWorse is the
    // index of the first value in the last group and has a meaning only while worse is not 0.
    std::size_t equal = 0, oneOff = 0, worse = 0, firstWorse = 0;
    int largest = 0;
    for (std::size_t i = 0; i < run.output.size(); ++i) {
        // The samples are widened to int before the subtraction, so even -32768 against 32767
        // gives 65535 without overflow.
        const int difference = std::abs(run.output[i] - reference.values[i]);
        if (difference == 0) ++equal;
        else if (difference == 1) ++oneOff;
        else if (worse++ == 0) firstWorse = i;
        if (difference > largest) largest = difference;
    }
    note(format("%zu values equal the reference, %zu are one step off, %zu further", equal, oneOff, worse));
    // The detail is built only when a value was really too far off. Otherwise firstWorse is still
    // 0 and would index a value that has nothing to report, or none at all in an empty output.
    check(worse == 0, "audio: output equals the reference within one step of the 16-bit scale",
          worse == 0 ? "" : format("largest difference %d, first at value %zu (%d, expected %d)", largest,
                                   firstWorse, run.output[firstWorse], reference.values[firstWorse]));
    // With the reference's dither drawn like the DLL's, a value one step
    // off can only come from a last-bit difference of the math library.
    check(oneOff * 1000 <= run.output.size(),
          "audio: the dither follows the C runtime's rand (at most 1 in 1000 values one step off)",
          format("%zu of %zu values are one step off", oneOff, run.output.size()));
    std::size_t silent = 0;
    for (std::int16_t v : run.output) silent += v == 0;
    // Needed besides the comparison, because a silent output would match a silent reference. An
    // empty output fails too, since 0 < 0 is false.
    check(silent < run.output.size() / 2, "audio: the output is not silence");

    if (options.meters.empty()) return;
    std::vector<ExpectedMeter> meters;
    if (!check(readMeterFile(options.meters, meters) && meters.size() == 25,
               "meters: reference positions readable")) {
        return;
    }
    std::string wrong;
    for (const ExpectedMeter& meter : meters) {
        const MeterReading reading = readMeter(dialog, meter.id);
        // A progress bar keeps its position inside its range.
        const int shown = meter.position < 0 ? 0 : (meter.position > meter.range ? meter.range : meter.position);
        if ((reading.rangeMax != meter.range || reading.position != shown) && wrong.size() < 400) {
            wrong += format(" %d at %d of %d (expected %d of %d);", meter.id, reading.position, reading.rangeMax,
                            shown, meter.range);
        }
    }
    check(wrong.empty(), "meters: the 25 meters show the reference's last refresh", wrong);
}

// A loud two-tone block, the same every time.
std::vector<std::int16_t> testBlock() {
    // Interleaved stereo, 1152 values. At 44.1 kHz, 0.1424759 radians a frame is a 1000 Hz tone on
    // the left, and 0.0712379 is 500 Hz on the right. The peaks of 12000 and 9000 keep the casts
    // well inside the 16-bit range.
    std::vector<std::int16_t> block(2 * kBlockFrames);
    for (int i = 0; i < kBlockFrames; ++i) {
        block[2 * i] = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(i * 0.1424759)));
        block[2 * i + 1] = static_cast<std::int16_t>(std::lround(9000.0 * std::sin(i * 0.0712379 + 1.0)));
    }
    return block;
}

// Largest |a - scale * b| over the block; dither and rounding together
// keep a pass-through within 1.0 of its input.
double largestDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b,
                         double scale = 1.0) {
    // Blocks of different length start at a huge difference, so they cannot pass a test for at
    // most one step, although the loop compares just the part they share.
    double largest = a.size() == b.size() ? 0.0 : 1e9;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        largest = std::fmax(largest, std::fabs(a[i] - scale * b[i]));
    }
    return largest;
}

// The small extra absorbs floating-point error in scale * b. With scale 0.29, b 100 and a 30 the
// true difference is 1, but 0.29 * 100 comes out just under 29, so the result lands a hair above
// 1.0.
constexpr double kOneStep = 1.0 + 1e-9;

// --- the about box -----------------------------------------------------------

void checkAboutBox(PlayerHost& host, PluginModule* module) {
    // Started without waiting, unlike the calls made through host.run: a message box keeps
    // configure from returning until it is closed, and this thread has to find the box and click
    // OK in the meantime. The handle is closed on both ways out.
    HANDLE done = host.start([module] { module->configure(module); });
    HWND box = waitForWindow(kDialogClass, "Configuration", kWait);
    if (!check(box != nullptr, "about box: configure shows a message box captioned \"Configuration\"")) {
        CloseHandle(done);
        return;
    }
    check(GetWindow(box, GW_OWNER) == host.hostWindow(), "about box: owned by parentWindow");

    std::string text = itemText(box, kMessageBoxTextId);
    if (text.empty()) {
        // Not every window system numbers the message text the same way:
        // take the longest static text.
        for (HWND child : allChildWindows(box)) {
            if (sameClass(windowClass(child), "Static") && windowText(child).size() > text.size()) {
                text = windowText(child);
            }
        }
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Cuts the text at each "\n" and drops a "\r" before it. Whatever follows the last line feed
    // is kept in rest: "a\r\nb" gives the line "a" and the rest "b", which fails the check below
    // because its last line is not ended.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    const std::string rest = text.substr(start);
    check(lines.size() == kAboutLineCount && rest.empty(), "about box: eleven lines, each ended by a line feed",
          format("%zu lines, \"%s\" after the last line feed", lines.size(), rest.c_str()));
    std::string wrong;
    for (std::size_t i = 0; i < std::size(kAboutFixedLines); ++i) {
        if (i + 2 >= lines.size() || lines[i + 2] != kAboutFixedLines[i]) wrong += format(" line %zu;", i + 3);
    }
    check(wrong.empty(), "about box: lines 3 to 10 (separators and the Tessaphon text)", wrong);
    // The count is tested first, and && stops there if it is wrong, so lines[10] is not touched in
    // a shorter text. These three lines are required to hold something, but their wording is not
    // compared.
    check(lines.size() == kAboutLineCount && !lines[0].empty() && !lines[1].empty() && !lines[10].empty(),
          "about box: lines 1, 2 and 11 are not empty");

    int buttons = 0;
    for (HWND child : allChildWindows(box)) buttons += sameClass(windowClass(child), "Button");
    check(buttons == 1 && GetDlgItem(box, IDOK) != nullptr, "about box: one button, OK");

    clickButton(box, IDOK);
    // The handle is signalled when the call on the interface thread has finished, so this proves
    // that configure returned and not just that the box vanished.
    check(WaitForSingleObject(done, kWait) == WAIT_OBJECT_0, "about box: OK closes it and configure returns");
    CloseHandle(done);
}

// --- slider moves ------------------------------------------------------------

struct SliderMove {
    int slider;
    int position;       // where the user drags it
    int shownPosition;  // where the window then shows it
    int label;          // label to read, or 0
    const char* labelText;
    const char* savedLine;  // a line of the settings file after the move
};

// Edge cases of the scales: positions round, labels truncate, limits hold.
constexpr SliderMove kMoves[] = {
    {1010, 29, 29, 1061, "0.28", "Pre amplifier=0.29"},
    {1001, 1000, 999, 1022, "0.01", "Maximum volume - Band 1=10"},
    {1042, 44, 43, 1066, " 57%", "Decay speed=57"},
    {1093, 100, 99, 1094, " 1%", "Decay speed - Band 1=1"},
    {1041, 50, 100, 1065, ".999999", "Attack speed=0.999999"},
    {1075, 0, 100, 1085, ".99999", "Attack speed - Band 1=0.999999"},
    {1040, 10000, 10000, 1063, "0.00", "Maximum value=0"},
    {1037, 0, 0, 1113, "-180", "Extra phase shift=-1"},
    {1037, 100, 100, 1113, "0  ", "Extra phase shift=0"},
    {1071, 200, 200, 1119, "100", "Mono or stereo only=1"},
};

// Runs after checkBoxClicks and leaves its marks on purpose. The first row sets the pre-amplifier
// to 0.29 and no later row moves slider 1010 again; the "DISPLAY OFF" check at the end of main
// expects exactly that value in the file.
void checkMoves(HWND dialog) {
    for (const SliderMove& move : kMoves) {
        dragSlider(dialog, move.slider, move.position);
        const int position = readSlider(dialog, move.slider).position;
        const std::string label = itemText(dialog, move.label);
        // The closing "\r\n" makes the whole value count: "Decay speed=57" must not be satisfied
        // by a longer number that begins the same way.
        const bool saved = fileHasLines(settingsFile(), std::string(move.savedLine) + "\r\n");
        check(position == move.shownPosition && label == move.labelText && saved,
              format("drag %d to %d: shown at %d, label \"%s\", saved \"%s\"", move.slider, move.position,
                     move.shownPosition, move.labelText, move.savedLine),
              format("at %d, label \"%s\", %s", position, label.c_str(), saved ? "saved" : "not saved"));
    }
}

// --- check boxes -------------------------------------------------------------

constexpr int kStageBoxes[] = {1036, 1044, 1034, 1046, 1035};  // every ON and ALWAYS DELAY

void checkBoxClicks(HWND dialog, PluginModule* module) {
    const std::vector<std::int16_t> block = testBlock();
    // Shows first that the block is changed while the stages are on. Without this, a plug-in that
    // never processes anything would pass the pass-through check below.
    const AudioRunResult processed = runOnPlaybackThread(module, block, 2, kBlockFrames, kWait);
    check(largestDifference(processed.output, block) > kOneStep,
          "check boxes: with the stages on a block is processed");

    const std::string before = settingsFile();
    // A click toggles an automatic check box, so these five must still be checked at this point. A
    // box that was already off would be turned on and reported as still checked.
    for (int id : kStageBoxes) clickButton(dialog, id);
    std::string stillChecked;
    for (int id : kStageBoxes) {
        if (isChecked(dialog, id)) stillChecked += format(" %d", id);
    }
    check(stillChecked.empty(), "check boxes: a click unchecks ON and ALWAYS DELAY of all three stages",
          "still checked:" + stillChecked);

    const AudioRunResult passed = runOnPlaybackThread(module, block, 2, kBlockFrames, kWait);
    check(largestDifference(passed.output, block) <= kOneStep,
          "check boxes: the next block passes through with every stage off",
          format("largest difference %g", largestDifference(passed.output, block)));
    // The block above already passed through unprocessed, so the clicks do act on the sound at
    // once; only the file has to stay as it was.
    check(settingsFile() == before, "check boxes: a click alone does not save");

    // The next scroll message reads the boxes and saves them.
    dragSlider(dialog, 1110, 0);
    const std::string after = settingsFile();
    // The section heading is part of the text searched for, because "Enabled=0" stands in more
    // than one section and would prove nothing by itself. The keys must follow the heading
    // directly and in this order.
    check(fileHasLines(after, "[Singleband Compressor]\r\nEnabled=0\r\n") &&
              fileHasLines(after, "[Multiband Compressor]\r\nEnabled=0\r\nDifference=0\r\nDelay enabled=0\r\n") &&
              fileHasLines(after, "[Stereo]\r\nEnabled=0\r\nDelay enabled=0\r\n"),
          "check boxes: the next slider movement saves them");
}

void checkWindowStays(HWND dialog) {
    // Counted beforehand so that a file dialog opened by one of the two buttons shows up as an
    // extra window of the process.
    const std::size_t windows = processWindows().size();
    const std::string file = settingsFile();
    // Enter and Escape reach a dialog as these two commands.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    check(IsWindow(dialog) && IsWindowVisible(dialog), "Enter and Escape do not close the window");
    clickButton(dialog, 1020);
    clickButton(dialog, 1021);
    // Leaves time for a window to appear. Counting straight after the clicks could miss one that
    // is still being created.
    Sleep(200);
    check(IsWindow(dialog) && processWindows().size() == windows && settingsFile() == file,
          "\"LOAD...\" and \"SAVE...\" do nothing");
}

void takeScreenshot(PlayerHost& host, HWND dialog, const std::string& path) {
    SetForegroundWindow(dialog);
    // Marks the window, its frame and its controls for redrawing. Painting is done by the
    // interface thread, and Windows hands out paint messages after other waiting ones; hence the
    // pause between two empty tasks, each of which waits until that thread has taken its turn.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    host.run([] {});
    Sleep(500);
    host.run([] {});
    std::string error;
    check(saveWindowPicture(dialog, path, error), "screenshot of the window saved to " + path, error);
}

// --- kernel level ------------------------------------------------------------

// The kernel level a run may force (AURELUNE_KERNELS, under Wine taken from
// the Linux environment) as the Windows environment holds it; empty when
// unset. The plug-in reads it through the C runtime, msvcrt's getenv.
std::string kernelsVariable() {
    char value[64] = "";
    const DWORD length = GetEnvironmentVariableA("AURELUNE_KERNELS", value, sizeof value);
    // The call returns 0 for an unset variable and, for a value that does not fit, the size it
    // would need. Only a length below the buffer size means the text was copied, so a value of 64
    // characters or more counts as unset.
    return length > 0 && length < sizeof value ? value : "";
}

void checkKernelsVariable() {
    const std::string value = kernelsVariable();
    if (value.empty()) {
        note("AURELUNE_KERNELS is not set: the plug-in takes the fastest kernels this processor runs");
        return;
    }
    // The process environment and the C runtime's copy of it are two separate things. Comparing
    // them shows that a forced level has reached the copy as well.
    const char* seen = std::getenv("AURELUNE_KERNELS");
    check(seen != nullptr && value == seen,
          "AURELUNE_KERNELS=" + value + " reaches the C runtime the plug-in reads it through",
          format("msvcrt's getenv gives %s", seen ? seen : "nothing"));
}

// --- speed -------------------------------------------------------------------

int measureSpeed(PlayerHost& host, double seconds) {
    // Comes before init so that the module starts from the built-in defaults and not from the
    // user's settings. The file is put back when main returns.
    setUserSettingsFileAside();
    PluginModule* module = host.header()->getModule(1);
    // parentWindow stays null here: the windowless module is used, and no interface thread or
    // player window has been started.
    module->instance = host.library();
    module->init(module);
    const aurelune::speed::SpeedResult r = aurelune::speed::timeModifySamples(module, seconds, 5);
    module->quit(module);
    const std::string kernels = kernelsVariable();
    std::printf("speed (kernels %s): %.1f s of stereo programme, %.3f s inside modifySamples: "
                "real-time factor %.1fx\n",
                kernels.empty() ? "auto" : kernels.c_str(), r.audioSeconds, r.secondsInside, r.realTimeFactor());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: win32_test_host DLL [--input IN.wav --reference REF.wav [--meters FILE]]\n"
                     "                           [--screenshot OUT.bmp]\n"
                     "       win32_test_host DLL --speed SECONDS\n"
                     "       win32_test_host DLL --process IN.wav OUT.wav\n"
                     "       win32_test_host DLL --hold RELEASE-FILE\n"
                     "       win32_test_host --installer-version SETUP.exe\n");
        return 2;
    }
    CreateThread(nullptr, 0, watchdog, reinterpret_cast<void*>(static_cast<std::uintptr_t>(240000)), 0, nullptr);

    if (!options.installer.empty()) {
        checkInstallerVersionResource(options.installer);
        std::printf("%d passed, %d failed\n", passCount(), failureCount());
        return failureCount();
    }
    PlayerHost host;
    std::string error;
    if (!host.load(options.dll, error)) fatal("load " + options.dll, error);
    if (options.speedSeconds > 0) return measureSpeed(host, options.speedSeconds);
    if (!options.processInput.empty()) return processWithSettingsFile(host, options.processInput, options.processOutput);
    if (!options.hold.empty()) return holdLoaded(host, options.hold);
    check(true, "LoadLibrary and GetProcAddress(\"winampDSPGetHeader2\")");
    checkKernelsVariable();
    checkRecords(host);
    checkVersionResource(options.dll);
    checkDialogResource(host.library());
    PluginModule* windowModule = host.header()->getModule(0);
    PluginModule* plainModule = host.header()->getModule(1);

    setUserSettingsFileAside();
    if (!host.startInterfaceThread()) fatal("player window", "could not be created");

    HWND dialog = openWindow(host, windowModule);
    checkFrame(dialog, host.hostWindow());
    checkControls(dialog);
    checkWindowState(dialog, "at opening", nullptr, 0);
    const std::string atOpen = settingsFile();
    check(atOpen == kSettingsFileAtOpen, "settings file written at opening: the 43 keys, exact text",
          firstDifference(atOpen, kSettingsFileAtOpen));

    if (!options.input.empty()) checkAudio(windowModule, dialog, options);
    if (!options.screenshot.empty()) takeScreenshot(host, dialog, options.screenshot);
    checkAboutBox(host, windowModule);

    // One scroll message, as the first step of a drag on the soft-limit
    // slider sends it, without moving it.
    dragSlider(dialog, 1040, 2370);
    checkWindowState(dialog, "after one scroll message", kLabelChangesAfterOneScroll,
                     std::size(kLabelChangesAfterOneScroll));
    std::string afterScroll = kSettingsFileAtOpen;
    for (const ExpectedKey& key : kSettingsChangesAfterOneScroll) {
        afterScroll = replaceLine(afterScroll, key.before, key.after);
    }
    const std::string saved = settingsFile();
    check(saved == afterScroll, "settings file after one scroll message", firstDifference(saved, afterScroll));

    checkBoxClicks(dialog, windowModule);
    checkMoves(dialog);
    checkWindowStays(dialog);

    const bool quitReturned = host.run([windowModule] { windowModule->quit(windowModule); });
    check(quitReturned && !IsWindow(dialog), "quit of \"DISPLAY ON\" destroys the window");
    const AudioRunResult afterQuit = runOnPlaybackThread(windowModule, testBlock(), 2, kBlockFrames, kWait);
    check(afterQuit.countsReturned && afterQuit.guardsIntact, "blocks after quit are still processed");

    // The windowless variant loads the file the window saved: all stages off
    // and the pre-amplifier at 0.29, so a block comes out scaled by 0.29.
    std::int32_t initResult = -1;
    host.run([&] {
        plainModule->parentWindow = host.hostWindow();
        plainModule->instance = host.library();
        initResult = plainModule->init(plainModule);
    });
    check(initResult == 0 && waitForWindow(kDialogClass, kWindowCaption, 300) == nullptr,
          "init of \"DISPLAY OFF\" returns 0 and opens no window");
    const std::vector<std::int16_t> block = testBlock();
    const AudioRunResult scaled = runOnPlaybackThread(plainModule, block, 2, kBlockFrames, kWait);
    check(largestDifference(scaled.output, block, 0.29) <= kOneStep,
          "\"DISPLAY OFF\" reads C:\\tonalith.ini through the profile functions",
          format("largest difference from 0.29 x input: %g", largestDifference(scaled.output, block, 0.29)));
    host.run([plainModule] { plainModule->quit(plainModule); });

    host.stopInterfaceThread();
    host.unload();

    std::printf("%d passed, %d failed\n", passCount(), failureCount());
    return failureCount() > 100 ? 100 : failureCount();
}
