/*
 * Turns widgets into PNG files and adjusts the application's windows for demonstrations. Views
 * built by the two stored factories go through renderOffscreen(), while windows already open are
 * chosen by measuring the frames of the visible top-level ones. Both paths end in writePng(). The
 * window pointers are borrowed and may be null when nothing is visible, so each caller checks
 * before using them.
 */
#include "ui/demo/QtDemoScreens.h"

#include "ui/style/ReadableIndicatorStyle.h"

#include <QApplication>
#include <QPixmap>
#include <QStyleFactory>
#include <QWindow>

#include <map>
#include <vector>

namespace {

void writePng(const QPixmap& image, const std::string& path) {
    if (image.isNull()) {
        return;
    }
    // Always PNG, whatever the name ends in; a path that cannot be written is skipped.
    image.save(QString::fromStdString(path), "PNG");
}

// The visible top-level windows in the order they were made: the application's window list.
// (QApplication::topLevelWidgets() comes in no particular order.)
std::vector<QWidget*> visibleWindows() {
    // One list knows the widgets, the other the order: the map joins them by window handle. A
    // window that belongs to no collected widget finds no entry and drops out.
    std::map<QWindow*, QWidget*> widgets;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A widget has no handle until its native window exists; without the check such widgets
        // would share the null key.
        if (widget->isWindow() && widget->isVisible() && widget->windowHandle() != nullptr) {
            widgets[widget->windowHandle()] = widget;
        }
    }
    std::vector<QWidget*> ordered;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto found = widgets.find(window); found != widgets.end()) {
            ordered.push_back(found->second);
        }
    }
    return ordered;
}

// The earliest visible top-level window with the greatest value of `measure`.
template <typename Measure> QWidget* visibleWindowWithMost(Measure measure) {
    QWidget* best = nullptr;
    // Starting below zero lets even a window of measure 0 win over none. The strict comparison
    // keeps the earlier of equals: with areas 480000 and 480000 the second does not replace the
    // first.
    long long bestValue = -1;
    for (QWidget* window : visibleWindows()) {
        const long long value = measure(window->frameGeometry());
        if (value > bestValue) {
            best = window;
            bestValue = value;
        }
    }
    return best;
}

} // namespace

QWidget* QtDemoScreens::largestWindow() {
    // Widened before multiplying: 50000 × 50000 is 2,500,000,000, more than a 32-bit int holds.
    return visibleWindowWithMost([](const QRect& frame) { return static_cast<long long>(frame.width()) * frame.height(); });
}

QWidget* QtDemoScreens::widestWindow() {
    return visibleWindowWithMost([](const QRect& frame) { return static_cast<long long>(frame.width()); });
}

void QtDemoScreens::renderOffscreen(QWidget& view, const std::string& path) {
    // Has to be set before show(), which would otherwise put the window on the screen. Polishing
    // comes before adjustSize() so that the size hint is taken with the final style and font.
    view.setAttribute(Qt::WA_DontShowOnScreen, true);
    view.ensurePolished();
    view.adjustSize();
    view.show(); // lays the view out without putting it on a screen
    writePng(view.grab(), path);
    view.hide();
}

void QtDemoScreens::renderSettings(AppModel& model, const std::string& path) {
    // Calling an empty std::function throws, so a missing factory counts as no view. The
    // unique_ptr destroys the view at the end of the if, after the picture is written.
    if (auto view = settings_ ? settings_(model) : nullptr) {
        renderOffscreen(*view, path);
    }
}

void QtDemoScreens::renderDetails(AppModel& model, const FileItemPtr& item, const std::string& path) {
    if (auto view = details_ ? details_(model, item) : nullptr) {
        renderOffscreen(*view, path);
    }
}

void QtDemoScreens::captureLargestWindow(const std::string& path) {
    if (QWidget* window = largestWindow()) {
        writePng(window->grab(), path);
    }
}

void QtDemoScreens::resizeWidestWindow(double width, double height) {
    QWidget* window = widestWindow();
    // The negated comparisons also turn away NaN, for which every ordered comparison is false. The
    // upper bound keeps the casts below within int; fractions are cut off, so 800.9 becomes 800.
    if (window == nullptr || !(width >= 1) || !(height >= 1) || width > 1e5 || height > 1e5) {
        return;
    }
    // resize() sets the size without the frame: the content size.
    window->resize(static_cast<int>(width), static_cast<int>(height));
}

QPalette QtDemoScreens::darkPalette() {
    QPalette dark;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor text(235, 235, 235);
    const QColor disabled(128, 128, 128);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, QColor(40, 40, 43));
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, disabled);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(58, 58, 62));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, QColor(255, 90, 90));
    dark.setColor(QPalette::Light, QColor(80, 80, 85));
    dark.setColor(QPalette::Midlight, QColor(66, 66, 70));
    dark.setColor(QPalette::Mid, QColor(50, 50, 54));
    dark.setColor(QPalette::Dark, QColor(25, 25, 27));
    dark.setColor(QPalette::Shadow, QColor(0, 0, 0));
    dark.setColor(QPalette::Highlight, QColor(10, 132, 255));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(64, 156, 255));
    dark.setColor(QPalette::LinkVisited, QColor(160, 130, 255));
    // setColor() without a group fills all colour groups, so the disabled text colours must be set
    // after the general ones or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(QPalette::Disabled, role, disabled);
    }
    return dark;
}

void QtDemoScreens::useDarkAppearance() {
    // create() returns null for a style it does not know; the current style then stays and only
    // the palette changes. The application takes ownership of the style it is given.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(new ReadableIndicatorStyle(fusion));
    }
    QApplication::setPalette(darkPalette());
}

void QtDemoScreens::activateWidestWindow() {
    if (QWidget* window = widestWindow()) {
        // raise() only changes the stacking order; the keyboard focus has to be requested
        // separately.
        window->raise();
        window->activateWindow();
    }
}
