#include "cli/picture/gain_plot.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace aurelune::cli {
namespace {

struct Colour {
    double r, g, b;
};

constexpr Colour kInk{0.13, 0.13, 0.15};
constexpr Colour kMuted{0.42, 0.42, 0.46};
constexpr Colour kGrid{0.87, 0.87, 0.89};
constexpr Colour kInputColour{0.22, 0.45, 0.75};   // blue
constexpr Colour kOutputColour{0.90, 0.42, 0.08};  // orange
constexpr Colour kFullScaleColour{0.85, 0.05, 0.10};
constexpr Colour kNoData{0.88, 0.88, 0.88};
const char* const kFont = "DejaVu Sans";

// Heat map: 0 dB (nothing taken) pale, down to kDeepestDb and beyond dark.
constexpr double kDeepestDb = -12.0;
constexpr Colour kRamp[] = {
    {0.97, 0.97, 0.93}, {1.00, 0.86, 0.40}, {0.97, 0.56, 0.16}, {0.80, 0.16, 0.14}, {0.36, 0.05, 0.33},
};

Colour heat(double db) {
    if (std::isnan(db)) return kNoData;
    const double t = std::clamp(db / kDeepestDb, 0.0, 1.0) * (std::size(kRamp) - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(t), std::size(kRamp) - 2);
    const double f = t - static_cast<double>(i);
    const Colour& a = kRamp[i];
    const Colour& b = kRamp[i + 1];
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

struct Box {
    double x, y, w, h;
    double right() const { return x + w; }
    double bottom() const { return y + h; }
};

// Page layout, top to bottom.
constexpr double kLeft = 130, kRight = 1020;  // plotting area; legends right of it
constexpr Box kLoudnessBox{kLeft, 96, kRight - kLeft, 220};
constexpr Box kFullScaleBox{kLeft, 322, kRight - kLeft, 14};
constexpr Box kGainBox{kLeft, 372, kRight - kLeft, 276};
constexpr Box kCorrelationBox{kLeft, 684, kRight - kLeft, 150};
constexpr double kLegendX = kRight + 18;
// A little beyond -1 and +1, so that a curve along either end stays in sight.
constexpr double kCorrelationLow = -1.1, kCorrelationHigh = 1.1;

class Page {
public:
    Page(cairo_t* cairo, const GainPicture& picture) : c_(cairo), p_(picture) {}

    void draw() {
        fill({0, 0, kPictureWidth, kPictureHeight}, {1, 1, 1});
        drawTitle();
        drawLoudness();
        drawFullScale();
        drawGains();
        drawCorrelation();
        drawTimeAxis();
    }

private:
    // --- primitives
    void colour(const Colour& k) { cairo_set_source_rgb(c_, k.r, k.g, k.b); }
    void fill(const Box& b, const Colour& k) {
        colour(k);
        cairo_rectangle(c_, b.x, b.y, b.w, b.h);
        cairo_fill(c_);
    }
    void line(double x0, double y0, double x1, double y1, const Colour& k, double width) {
        colour(k);
        cairo_set_line_width(c_, width);
        cairo_move_to(c_, x0, y0);
        cairo_line_to(c_, x1, y1);
        cairo_stroke(c_);
    }
    enum class Align { left, centre, right };
    void text(const std::string& s, double x, double y, double size, const Colour& k,
              Align align = Align::left, bool bold = false) {
        cairo_select_font_face(c_, kFont, CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(c_, size);
        cairo_text_extents_t extents;
        cairo_text_extents(c_, s.c_str(), &extents);
        double left = x;
        if (align == Align::centre) left = x - extents.x_advance / 2;
        if (align == Align::right) left = x - extents.x_advance;
        colour(k);
        cairo_move_to(c_, left, y);
        cairo_show_text(c_, s.c_str());
    }
    // Text turned a quarter to the left, centred on (x, y).
    void upright(const std::string& s, double x, double y, double size, const Colour& k) {
        cairo_save(c_);
        cairo_translate(c_, x, y);
        cairo_rotate(c_, -M_PI / 2);
        text(s, 0, 0, size, k, Align::centre);
        cairo_restore(c_);
    }
    void frame(const Box& b) {
        colour(kMuted);
        cairo_set_line_width(c_, 1);
        cairo_rectangle(c_, b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1);
        cairo_stroke(c_);
    }
    void panelTitle(const Box& b, const std::string& s) { text(s, b.x, b.y - 8, 14, kInk, Align::left, true); }
    void swatch(double y, const Colour& k, const std::string& label) {
        line(kLegendX, y - 4, kLegendX + 22, y - 4, k, 3);
        text(label, kLegendX + 28, y, 12, kInk);
    }

    // --- time
    std::size_t points() const { return p_.inputShortTermLufs.size(); }
    double seconds() const { return std::max(p_.seconds, 1e-3); }
    double timeX(double t) const { return kLeft + t / seconds() * (kRight - kLeft); }
    double pointX(std::size_t i) const { return timeX(static_cast<double>(i) * p_.secondsPerPoint); }

    // A curve over the points, broken where a value is NaN; values beyond
    // the range are drawn at its edge.
    void curve(const std::vector<double>& values, const Box& b, double low, double high,
               const Colour& k) {
        cairo_save(c_);
        cairo_rectangle(c_, b.x, b.y, b.w, b.h);
        cairo_clip(c_);
        colour(k);
        cairo_set_line_width(c_, 1.8);
        cairo_set_line_join(c_, CAIRO_LINE_JOIN_ROUND);
        bool drawing = false;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double v = values[i];
            if (std::isnan(v)) {
                drawing = false;
                continue;
            }
            const double clamped = std::clamp(v, low, high);
            // Each value holds for its point's span: the middle of it.
            const double x = std::min(pointX(i) + 0.5 * (pointX(i + 1) - pointX(i)), b.right());
            const double y = b.bottom() - (clamped - low) / (high - low) * b.h;
            if (drawing)
                cairo_line_to(c_, x, y);
            else
                cairo_move_to(c_, x, y);
            drawing = true;
        }
        cairo_stroke(c_);
        cairo_restore(c_);
    }

    // A level line across the box at `value` of the range low ... high,
    // labelled on the left.
    void gridLine(const Box& b, double value, double low, double high, const char* label,
                  const Colour& k) {
        const double y = std::round(b.bottom() - (value - low) / (high - low) * b.h) + 0.5;
        line(b.x, y, b.right(), y, k, 1);
        text(label, b.x - 8, y + 4, 12, kMuted, Align::right);
    }

    // The two curves of a panel, its frame, its axis title and its legend.
    void inputAndOutput(const Box& b, const std::vector<double>& input,
                        const std::vector<double>& output, double low, double high,
                        const char* axis) {
        curve(input, b, low, high, kInputColour);
        curve(output, b, low, high, kOutputColour);
        frame(b);
        upright(axis, b.x - 48, b.y + b.h / 2, 13, kInk);
        swatch(b.y + 16, kInputColour, "input");
        swatch(b.y + 36, kOutputColour, "output");
    }

    void verticalGrid(const Box& b) {
        for (const double t : timeTicks()) line(timeX(t) + 0.5, b.y, timeX(t) + 0.5, b.bottom(), kGrid, 1);
    }

    std::vector<double> timeTicks() const {
        static const double kSteps[] = {0.1, 0.2, 0.5, 1,   2,   5,    10,   15,   30,   60,
                                        120, 300, 600, 900, 1800, 3600, 7200, 14400, 36000};
        double step = kSteps[std::size(kSteps) - 1];
        for (const double s : kSteps)
            if (seconds() / s <= 12) {
                step = s;
                break;
            }
        std::vector<double> ticks;
        for (int i = 0; i * step <= seconds() + 1e-9; ++i) ticks.push_back(i * step);
        return ticks;
    }

    std::string timeLabel(double t, bool minutes) const {
        char s[32];
        const long long whole = std::llround(t * 10);  // tenths
        if (!minutes) {
            std::snprintf(s, sizeof s, whole % 10 ? "%.1f s" : "%.0f s", t);
        } else if (seconds() < 3600) {
            std::snprintf(s, sizeof s, "%lld:%02lld", whole / 600, (whole / 10) % 60);
        } else {
            std::snprintf(s, sizeof s, "%lld:%02lld:%02lld", whole / 36000, (whole / 600) % 60,
                          (whole / 10) % 60);
        }
        return s;
    }

    // --- panels
    void drawTitle() {
        text(p_.title, kLeft, 30, 19, kInk, Align::left, true);
        text(p_.subtitle, kLeft, 54, 13, kMuted);
        if (p_.hasGains && !p_.gainNote.empty()) text(p_.gainNote, kLeft, 72, 12, kFullScaleColour);
    }

    void drawLoudness() {
        const Box& b = kLoudnessBox;
        panelTitle(b, "Loudness, short-term (3 s window)");
        double top = -60, bottom = 0;
        bool any = false;
        for (const auto* series : {&p_.inputShortTermLufs, &p_.outputShortTermLufs})
            for (const double v : *series)
                if (std::isfinite(v)) {
                    top = any ? std::max(top, v) : v;
                    bottom = any ? std::min(bottom, v) : v;
                    any = true;
                }
        double high = any ? std::ceil((top + 1) / 5) * 5 : 0;
        high = std::min(high, 10.0);
        const double low = std::clamp(std::floor((bottom - 1) / 5) * 5, high - 60, high - 20);
        const double step = high - low > 30 ? 10 : 5;
        verticalGrid(b);
        for (double v = low; v <= high + 1e-9; v += step) {
            char label[16];
            std::snprintf(label, sizeof label, "%.0f", v);
            gridLine(b, v, low, high, label, kGrid);
        }
        inputAndOutput(b, p_.inputShortTermLufs, p_.outputShortTermLufs, low, high, "LUFS");
        if (!any)
            text("no loudness: silence, or too short", b.x + b.w / 2, b.y + b.h / 2, 14, kMuted,
                 Align::centre);
    }

    void drawFullScale() {
        const Box& b = kFullScaleBox;
        fill(b, {0.97, 0.97, 0.97});
        long long total = 0;
        cairo_save(c_);
        cairo_rectangle(c_, b.x, b.y, b.w, b.h);
        cairo_clip(c_);
        for (std::size_t i = 0; i < p_.outputFullScale.size(); ++i) {
            if (p_.outputFullScale[i] <= 0) continue;
            total += p_.outputFullScale[i];
            // At least two pixels, so that a single value is seen.
            const double x0 = pointX(i);
            const double w = std::max(2.0, pointX(i + 1) - x0);
            fill({x0, b.y, w, b.h}, kFullScaleColour);
        }
        cairo_restore(c_);
        frame(b);
        text("full scale", b.x - 8, b.y + 11, 11, kFullScaleColour, Align::right);
        fill({kLegendX, b.y + 1, 22, b.h - 2}, kFullScaleColour);
        char label[64];
        std::snprintf(label, sizeof label, "%lld at full scale", total);
        text(label, kLegendX + 28, b.y + 11, 11, kInk);
    }

    void drawGains() {
        const Box& b = kGainBox;
        panelTitle(b, p_.hasLimiter ? "Gain of each band, of the wide-band stage (below its resting "
                                      "gain) and of the true-peak limiter"
                                    : "Gain of each band and of the wide-band stage (below its resting gain)");
        // Eight band rows, highest band on top, then a gap, the wide band and
        // (when it ran) the delivery limiter.
        const double gap = 10;
        const int lastRow = kPictureBands + (p_.hasLimiter ? 1 : 0);
        const double rowHeight = (b.h - gap) / (lastRow + 1);
        const auto rowTop = [&](int row) { return b.y + row * rowHeight + (row >= kPictureBands ? gap : 0); };
        cairo_save(c_);
        cairo_rectangle(c_, b.x, b.y, b.w, b.h);
        cairo_clip(c_);
        cairo_set_antialias(c_, CAIRO_ANTIALIAS_NONE);
        const std::size_t n = p_.wideBandGainDb.size();
        for (int row = 0; row <= lastRow; ++row) {
            const double y = rowTop(row);
            for (std::size_t i = 0; i < n; ++i) {
                const double x0 = std::floor(pointX(i));
                const double x1 = std::max(x0 + 1, std::floor(pointX(i + 1)));
                if (row > kPictureBands) {
                    const double g = i < p_.limiterGainDb.size() ? p_.limiterGainDb[i] : 0.0;
                    fill({x0, y, x1 - x0, rowHeight}, heat(std::isnan(g) ? 0.0 : g));
                } else if (row == kPictureBands) {
                    fill({x0, y, x1 - x0, rowHeight}, heat(p_.wideBandGainDb[i]));
                } else {
                    const int band = kPictureBands - 1 - row;
                    const double half = rowHeight / 2;
                    fill({x0, y, x1 - x0, half}, heat(p_.bandGainDb[band][0][i]));
                    fill({x0, y + half, x1 - x0, rowHeight - half}, heat(p_.bandGainDb[band][1][i]));
                }
            }
            if (n == 0 || !p_.hasGains) fill({b.x, y, b.w, rowHeight}, kNoData);
            // Row edges
            line(b.x, std::round(y) + 0.5, b.right(), std::round(y) + 0.5, {1, 1, 1}, 1);
        }
        cairo_restore(c_);
        for (int row = 0; row <= lastRow; ++row) {
            const double y = rowTop(row);
            const std::string label = row > kPictureBands    ? "limiter"
                                      : row == kPictureBands ? "wide band"
                                          : p_.bandLabels[static_cast<std::size_t>(kPictureBands - 1 - row)];
            text(label, b.x - 8, y + rowHeight / 2 + 4, 12, kInk, Align::right);
        }
        frame({b.x, b.y, b.w, rowTop(kPictureBands) - gap - b.y});
        frame({b.x, rowTop(kPictureBands), b.w, rowHeight * (lastRow - kPictureBands + 1)});
        if (!p_.hasGains)
            text(p_.gainNote.empty() ? "no gains from the chain" : p_.gainNote, b.x + b.w / 2,
                 b.y + b.h / 2, 14, kMuted, Align::centre);
        drawColourBar();
    }

    void drawColourBar() {
        const Box& b = kGainBox;
        const Box bar{kLegendX, b.y + 26, 22, 160};
        text("gain, dB", kLegendX, b.y + 14, 12, kInk, Align::left, true);
        cairo_save(c_);
        cairo_set_antialias(c_, CAIRO_ANTIALIAS_NONE);
        for (int i = 0; i < static_cast<int>(bar.h); ++i)
            fill({bar.x, bar.y + i, bar.w, 1}, heat(kDeepestDb * (i + 0.5) / bar.h));
        cairo_restore(c_);
        frame(bar);
        for (int db = 0; db >= static_cast<int>(kDeepestDb); db -= 3) {
            const double y = bar.y + (db / kDeepestDb) * bar.h;
            line(bar.right(), y, bar.right() + 4, y, kMuted, 1);
            const std::string label = db == 0 ? "0 (at rest)"
                                              : std::to_string(db) + (db == kDeepestDb ? " or less" : "");
            text(label, bar.right() + 8, y + 4, 11, kInk);
        }
        text("band rows: left", kLegendX, bar.bottom() + 24, 11, kMuted);
        text("channel above,", kLegendX, bar.bottom() + 38, 11, kMuted);
        text("right below", kLegendX, bar.bottom() + 52, 11, kMuted);
        fill({kLegendX, bar.bottom() + 62, 22, 10}, kNoData);
        text("no value", kLegendX + 28, bar.bottom() + 71, 11, kMuted);
    }

    void drawCorrelation() {
        const Box& b = kCorrelationBox;
        panelTitle(b, "Stereo correlation (+1 mono, 0 unrelated, -1 opposite)");
        verticalGrid(b);
        for (const double v : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
            char label[16];
            std::snprintf(label, sizeof label, v > 0 ? "+%.1f" : "%.1f", v);
            gridLine(b, v, kCorrelationLow, kCorrelationHigh, label, v == 0.0 ? kMuted : kGrid);
        }
        inputAndOutput(b, p_.inputCorrelation, p_.outputCorrelation, kCorrelationLow,
                       kCorrelationHigh, "correlation");
        text("a gap: a silent", kLegendX, b.y + 64, 11, kMuted);
        text("channel, no value", kLegendX, b.y + 78, 11, kMuted);
    }

    void drawTimeAxis() {
        const Box& b = kCorrelationBox;
        const bool minutes = seconds() >= 120;
        for (const double t : timeTicks()) {
            const double x = timeX(t);
            line(x, b.bottom(), x, b.bottom() + 5, kMuted, 1);
            text(timeLabel(t, minutes), x, b.bottom() + 20, 12, kMuted, Align::centre);
        }
        const char* unit = !minutes ? "time of the input (seconds)"
                           : seconds() < 3600 ? "time of the input (minutes:seconds)"
                                              : "time of the input (hours:minutes:seconds)";
        text(unit, b.x + b.w / 2, b.bottom() + 42, 13, kInk, Align::centre);
        char step[96];
        std::snprintf(step, sizeof step, "one value per %.1f s", p_.secondsPerPoint);
        text(step, b.right(), b.bottom() + 42, 11, kMuted, Align::right);
    }

    cairo_t* c_;
    const GainPicture& p_;
};

cairo_status_t writeToDescriptor(void* closure, const unsigned char* data, unsigned int length) {
    const int descriptor = *static_cast<int*>(closure);
    while (length > 0) {
        const ssize_t written = ::write(descriptor, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return CAIRO_STATUS_WRITE_ERROR;
        data += written;
        length -= static_cast<unsigned int>(written);
    }
    return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status, const char* what) {
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("cannot ") + what + " the picture: " +
                                 cairo_status_to_string(status));
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

}  // namespace

void drawGainPicture(const GainPicture& picture, PictureFormat format, int descriptor) {
    int fd = descriptor;
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface;
    switch (format) {
        case PictureFormat::png:
            surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPictureWidth, kPictureHeight));
            break;
        case PictureFormat::svg:
            surface.reset(cairo_svg_surface_create_for_stream(writeToDescriptor, &fd, kPictureWidth,
                                                              kPictureHeight));
            break;
        case PictureFormat::pdf:
            surface.reset(cairo_pdf_surface_create_for_stream(writeToDescriptor, &fd, kPictureWidth,
                                                              kPictureHeight));
            // A document's properties say what it shows.
            cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, picture.title.c_str());
            cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT, picture.subtitle.c_str());
            break;
    }
    check(cairo_surface_status(surface.get()), "make");
    {
        std::unique_ptr<cairo_t, ContextDeleter> cairo(cairo_create(surface.get()));
        Page(cairo.get(), picture).draw();
        check(cairo_status(cairo.get()), "draw");
    }
    if (format == PictureFormat::png) {
        check(cairo_surface_write_to_png_stream(surface.get(), writeToDescriptor, &fd), "write");
    } else {
        cairo_surface_finish(surface.get());
        check(cairo_surface_status(surface.get()), "write");
    }
}

}  // namespace aurelune::cli
