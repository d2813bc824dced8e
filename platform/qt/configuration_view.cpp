#include "platform/qt/configuration_view.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "platform/model/control_model.h"

namespace aurelune::qtview {

namespace {

// About as often as a screen shows a meter move; the model's state is a
// copy of 132 small records, so a read costs next to nothing.
constexpr int kRefreshIntervalMs = 33;

QString controlText(const std::string& text) {
    // The plug-in speaks 8-bit strings of the Windows code page; its texts are ASCII.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

Qt::Alignment alignmentOf(ui::ControlKind kind) {
    // Statics draw their text from the top of their rectangle.
    switch (ui::textAlignment(kind)) {
        case ui::TextAlignment::Centre: return Qt::AlignHCenter | Qt::AlignTop;
        case ui::TextAlignment::Right: return Qt::AlignRight | Qt::AlignTop;
        case ui::TextAlignment::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

// A trackbar's page: a fifth of its range, as a Windows trackbar starts with.
int pageStepOf(int rangeMin, int rangeMax) { return std::max(1, (rangeMax - rangeMin) / 5); }

void applySlider(QSlider& slider, const model::ControlSnapshot& state) {
    const QSignalBlocker quiet(&slider);
    if (slider.minimum() != state.rangeMin || slider.maximum() != state.rangeMax) {
        slider.setRange(state.rangeMin, state.rangeMax);
        slider.setPageStep(pageStepOf(state.rangeMin, state.rangeMax));
    }
    // Each of these repaints the slider, so only what changed is set.
    const int tickInterval = std::max(1, state.tickFrequency);
    if (slider.tickInterval() != tickInterval) slider.setTickInterval(tickInterval);
    if (slider.value() != state.position) slider.setValue(state.position);
}

// A smooth progress bar with a thin border, as the template's meters are:
// one continuous bar where the style would draw chunks.
class SmoothMeter : public QProgressBar {
public:
    explicit SmoothMeter(QWidget* parent) : QProgressBar(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        painter.setBrush(palette().brush(QPalette::Base));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        const QRect inside = rect().adjusted(1, 1, -1, -1);
        const int span = maximum() - minimum();
        if (span <= 0 || inside.isEmpty()) return;
        const double fraction =
            std::clamp(static_cast<double>(value() - minimum()) / span, 0.0, 1.0);
        QRect bar = inside;
        if (orientation() == Qt::Vertical) {
            // Filled from the bottom up.
            bar.setTop(inside.bottom() + 1 - static_cast<int>(inside.height() * fraction + 0.5));
        } else {
            bar.setWidth(static_cast<int>(inside.width() * fraction + 0.5));
        }
        if (!bar.isEmpty()) painter.fillRect(bar, palette().brush(QPalette::Highlight));
    }
};

void applyMeter(QProgressBar& meter, const model::ControlSnapshot& state) {
    // An empty range would turn a QProgressBar into a busy indicator; a
    // Windows progress bar just stays empty.
    const bool empty = state.rangeMax <= state.rangeMin;
    const int rangeMin = empty ? 0 : state.rangeMin;
    const int rangeMax = empty ? 1 : state.rangeMax;
    const int position = empty ? 0 : state.position;
    if (meter.minimum() == rangeMin && meter.maximum() == rangeMax && meter.value() == position)
        return;
    meter.setRange(rangeMin, rangeMax);
    // The model keeps the position inside the range, so a bar sent past its
    // end is at its maximum: full.
    meter.setValue(position);
    // QProgressBar repaints only when its style's chunks change; this bar
    // has none.
    meter.update();
}

// A static whose text is wider than its rectangle in this font grows, away
// from the edge its text is aligned to, until the text fits: "soft limit"
// then still ends where it ends on Windows instead of losing its first
// letter. Everything else about the rectangle stays as the template says.
void fitStaticText(QLabel& label, const model::ControlSnapshot& state, ui::DialogBaseUnits base) {
    const ui::PixelRect home = ui::controlRectInPixels(*state.layout, base);
    QRect rect(home.x, home.y, home.width, home.height);
    const int extra = label.fontMetrics().horizontalAdvance(label.text()) - home.width;
    if (extra > 0) {
        switch (ui::textAlignment(state.layout->kind)) {
            case ui::TextAlignment::Right: rect.setLeft(rect.left() - extra); break;
            case ui::TextAlignment::Centre: rect.adjust(-extra / 2, 0, extra - extra / 2, 0); break;
            case ui::TextAlignment::Left: rect.setRight(rect.right() + extra); break;
        }
    }
    if (label.geometry() != rect) label.setGeometry(rect);
}

void applyState(QWidget& widget, const model::ControlSnapshot& state, ui::DialogBaseUnits base) {
    switch (state.layout->kind) {
        case ui::ControlKind::SliderHorizontal:
        case ui::ControlKind::SliderVertical:
            applySlider(static_cast<QSlider&>(widget), state);
            break;
        case ui::ControlKind::MeterHorizontal:
        case ui::ControlKind::MeterVertical:
            applyMeter(static_cast<QProgressBar&>(widget), state);
            break;
        case ui::ControlKind::CheckBox: {
            auto& box = static_cast<QCheckBox&>(widget);
            const QSignalBlocker quiet(&box);
            box.setText(controlText(state.text));
            box.setChecked(state.checkState == 1);
            break;
        }
        case ui::ControlKind::PushButton:
            static_cast<QPushButton&>(widget).setText(controlText(state.text));
            break;
        case ui::ControlKind::GroupBox:
            static_cast<QGroupBox&>(widget).setTitle(controlText(state.text));
            break;
        default: {
            auto& label = static_cast<QLabel&>(widget);
            const QString text = controlText(state.text);
            if (label.text() != text) {
                label.setText(text);
                fitStaticText(label, state, base);
            }
            break;
        }
    }
    if (widget.isEnabled() != state.enabled) widget.setEnabled(state.enabled);
    // isHidden: explicitly hidden, whether or not the window is on screen yet.
    if (widget.isHidden() == state.visible) widget.setVisible(state.visible);
}

model::ScrollCode scrollCodeOf(int action, bool* known) {
    *known = true;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: return model::ScrollCode::LineDown;
        case QAbstractSlider::SliderSingleStepSub: return model::ScrollCode::LineUp;
        case QAbstractSlider::SliderPageStepAdd: return model::ScrollCode::PageDown;
        case QAbstractSlider::SliderPageStepSub: return model::ScrollCode::PageUp;
        case QAbstractSlider::SliderToMinimum: return model::ScrollCode::Top;
        case QAbstractSlider::SliderToMaximum: return model::ScrollCode::Bottom;
        case QAbstractSlider::SliderMove: return model::ScrollCode::ThumbTrack;
        default: break;
    }
    *known = false;
    return model::ScrollCode::EndTrack;
}

}  // namespace

QFont dialogFont() {
    QFont font;
    // At 8 points on a 96 dpi screen DejaVu Sans Condensed has the template
    // font's dialog base units (6 x 13 pixels), so the window comes out at
    // the size it has on Windows; Liberation Sans is close, and DejaVu Sans
    // is on nearly every desktop.
    font.setFamilies({QString::fromLatin1(ui::kDialogFrame.fontName),
                      QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(ui::kDialogFrame.fontPoints);
    return font;
}

ui::DialogBaseUnits dialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return ui::DialogBaseUnits{ui::dialogBaseUnitX(alphabet), metrics.ascent() + metrics.descent()};
}

ConfigurationView::ConfigurationView(ws::Window window)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      window_(window) {
    // The window's own template: the configuration window's, or one a host
    // registered (its frame and, through the control states, its controls).
    const std::optional<model::WindowSnapshot> shown = model::windowSnapshot(window);
    const ui::DialogFrame& frame = shown && shown->frame != nullptr ? *shown->frame : ui::kDialogFrame;
    setWindowTitle(QString::fromLatin1(frame.caption));
    setFont(dialogFont());
    baseUnits_ = dialogBaseUnits(font());

    // The classic look for this window only. Without the style (a Qt built
    // without it) the window keeps the application's style.
    classicStyle_ = QStyleFactory::create(QStringLiteral("Windows"));
    if (classicStyle_ != nullptr) {
        setStyle(classicStyle_);
        setPalette(classicStyle_->standardPalette());
    }

    const ui::PixelRect area =
        ui::dialogRectToPixels(frame.x, frame.y, frame.width, frame.height, baseUnits_);
    setFixedSize(area.width, area.height);
    // The template places the dialog at 0, 0 of its owner's client area; this
    // host gives it no owner, so it goes to the top left of the screen.
    move(area.x, area.y);

    const std::vector<model::ControlSnapshot> states = model::controlSnapshots(window);
    widgets_.reserve(states.size());
    ids_.reserve(states.size());
    for (const model::ControlSnapshot& state : states) {
        const ui::ControlTemplate& control = *state.layout;
        QWidget* widget = createControl(control);
        ids_.push_back(control.id);
        const ui::PixelRect rect = ui::controlRectInPixels(control, baseUnits_);
        widget->setGeometry(rect.x, rect.y, rect.width, rect.height);
        // A widget's style does not pass to its children: set it on each one.
        if (classicStyle_ != nullptr) widget->setStyle(classicStyle_);
        widgets_.push_back(widget);
    }
    // The style goes with the window, after the controls that use it (a
    // widget deletes its children in the order they were added).
    if (classicStyle_ != nullptr) classicStyle_->setParent(this);

    refresh();
    refreshTimer_ = new QTimer(this);
    connect(refreshTimer_, &QTimer::timeout, this, [this] { refresh(); });
    refreshTimer_->start(kRefreshIntervalMs);
}

ConfigurationView::~ConfigurationView() = default;

QWidget* ConfigurationView::createControl(const ui::ControlTemplate& control) {
    const int id = control.id;
    switch (control.kind) {
        case ui::ControlKind::SliderHorizontal:
        case ui::ControlKind::SliderVertical: {
            const bool vertical = control.kind == ui::ControlKind::SliderVertical;
            auto* slider = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, this);
            slider->setTickPosition(QSlider::TicksBothSides);
            slider->setSingleStep(1);
            if (vertical) {
                // Position 0 at the top, and the arrow keys move the thumb
                // the way they point.
                slider->setInvertedAppearance(true);
                slider->setInvertedControls(true);
            }
            slider->setFocusPolicy(Qt::StrongFocus);
            connect(slider, &QAbstractSlider::actionTriggered, this,
                    [this, id](int action) { sliderAction(id, action); });
            connect(slider, &QAbstractSlider::sliderReleased, this,
                    [this, id] { sliderReleased(id); });
            return slider;
        }
        case ui::ControlKind::MeterHorizontal:
        case ui::ControlKind::MeterVertical: {
            auto* meter = new SmoothMeter(this);
            meter->setOrientation(control.kind == ui::ControlKind::MeterVertical ? Qt::Vertical
                                                                                 : Qt::Horizontal);
            meter->setTextVisible(false);
            meter->setRange(0, 100);
            meter->setValue(0);
            meter->setFocusPolicy(Qt::NoFocus);
            return meter;
        }
        case ui::ControlKind::CheckBox: {
            auto* box = new QCheckBox(this);
            box->setFocusPolicy(Qt::StrongFocus);
            connect(box, &QCheckBox::clicked, this, [this, id] {
                model::clickCheckBox(window_, id);
                refresh();
            });
            return box;
        }
        case ui::ControlKind::PushButton: {
            auto* button = new QPushButton(this);
            button->setAutoDefault(false);
            button->setFocusPolicy(Qt::StrongFocus);
            connect(button, &QPushButton::clicked, this, [this, id] {
                model::clickPushButton(window_, id);
                refresh();
            });
            return button;
        }
        case ui::ControlKind::GroupBox: {
            auto* box = new QGroupBox(this);
            // Frames and texts lie over the controls they label; clicks go
            // through them, as they do through Windows statics and group boxes.
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            box->setFocusPolicy(Qt::NoFocus);
            return box;
        }
        default: {
            auto* label = new QLabel(this);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(alignmentOf(control.kind));
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            return label;
        }
    }
}

QWidget* ConfigurationView::widgetAt(std::size_t templateIndex) const {
    return templateIndex < widgets_.size() ? widgets_[templateIndex] : nullptr;
}

QWidget* ConfigurationView::controlWidget(int id) const {
    if (id == ui::kNoControlId) return nullptr;
    for (std::size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id) return widgets_[i];
    return nullptr;
}

void ConfigurationView::refresh() {
    if (gone_) return;
    const std::vector<model::ControlSnapshot> states = model::controlSnapshots(window_);
    if (states.size() != widgets_.size()) {
        // The model's window has been destroyed.
        goAway();
        return;
    }
    for (std::size_t i = 0; i < states.size(); ++i)
        applyState(*widgets_[i], states[i], baseUnits_);
}

void ConfigurationView::setRefreshRate(double perSecond) {
    if (!(perSecond > 0.0) || refreshTimer_ == nullptr) return;
    refreshTimer_->setInterval(std::clamp(static_cast<int>(1000.0 / perSecond + 0.5), 1, 1000));
}

void ConfigurationView::sliderAction(int id, int action) {
    bool known = false;
    const model::ScrollCode code = scrollCodeOf(action, &known);
    if (!known) return;
    auto* slider = static_cast<QSlider*>(controlWidget(id));
    // The slider already stands at the new position; the value follows after
    // this signal. The model takes the position and tells the procedure.
    model::moveSlider(window_, id, slider->sliderPosition(), code);
    // A step by key or click ends at once; a drag ends when the mouse lets go.
    if (code != model::ScrollCode::ThumbTrack)
        model::scrollSlider(window_, id, model::ScrollCode::EndTrack);
    refresh();
}

void ConfigurationView::sliderReleased(int id) {
    auto* slider = static_cast<QSlider*>(controlWidget(id));
    model::moveSlider(window_, id, slider->sliderPosition(), model::ScrollCode::ThumbPosition);
    model::scrollSlider(window_, id, model::ScrollCode::EndTrack);
    refresh();
}

void ConfigurationView::closeEvent(QCloseEvent* event) { event->ignore(); }

void ConfigurationView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            model::pressKey(window_, model::DialogKey::Enter);
            refresh();
            return;
        case Qt::Key_Escape:
            model::pressKey(window_, model::DialogKey::Escape);
            refresh();
            return;
        default: QWidget::keyPressEvent(event); return;
    }
}

void ConfigurationView::goAway() {
    if (gone_) return;
    gone_ = true;
    if (refreshTimer_ != nullptr) refreshTimer_->stop();
    hide();
    // Later, not now: this may run inside one of the view's own handlers.
    deleteLater();
}

}  // namespace aurelune::qtview
