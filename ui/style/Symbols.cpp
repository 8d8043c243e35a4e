#include "ui/style/Symbols.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <memory>
#include <utility>
#include <vector>

// Outside any namespace, as Qt requires.
static void initBundledSymbols() {
    Q_INIT_RESOURCE(quorrin);
}

namespace Symbols {
namespace {

struct Entry {
    std::string_view symbol;
    std::string_view theme;
};

// The symbols the window uses and the freedesktop names that mean the same. An empty theme name:
// the standard theme has nothing that fits, the bundled drawing is used everywhere.
constexpr Entry table[] = {
    {"exclamationmark.triangle", "dialog-warning"},
    {"film.stack", "folder-videos"},
    {"film", "video-x-generic"},
    {"folder", "folder"},
    {"folder.badge.plus", "folder-open"},
    {"arrow.clockwise", "view-refresh"},
    {"gearshape", "preferences-system"},
    {"stop.circle", "process-stop"},
    {"gauge.with.dots.needle.67percent", "utilities-system-monitor"},
    {"xmark.circle", "dialog-cancel"},
    {"xmark", "window-close"},
    {"pause.fill", "media-playback-pause"},
    {"play.fill", "media-playback-start"},
    {"stop.fill", "media-playback-stop"},
    {"network", "network-server"},
    {"externaldrive", "drive-removable-media"},
    {"internaldrive", "drive-harddisk"},
    {"display", "computer"},
    {"arrow.down.right.and.arrow.up.left", "view-restore"},
    {"arrow.down.circle", "go-down"},
    {"clock", "appointment-soon"},
    {"clock.arrow.circlepath", "document-open-recent"},
    {"info.circle", "dialog-information"},
    {"checkmark.circle", "emblem-default"},
    {"speaker.wave.2", "audio-volume-high"},
    {"sparkles", "starred"},
    {"square.and.arrow.down", "document-save"},
    {"largecircle.fill.circle", ""},
    {"circle", ""},
    // The file table and the detail sheet.
    {"checkmark.circle.fill", "emblem-default"},
    {"arrow.uturn.backward.circle", "edit-undo"},
    {"xmark.octagon.fill", "dialog-error"},
    {"xmark.octagon", "dialog-error"},
    {"folder.fill", "folder"},
};

QString bundledPath(std::string_view symbol) {
    static const bool loaded = (initBundledSymbols(), true);
    (void)loaded;
    return QStringLiteral(":/symbols/") + QString::fromUtf8(symbol.data(), qsizetype(symbol.size())) +
           QStringLiteral(".svg");
}

// The bundled drawing in proportion within `size` (device pixels when `scale` is above 1, as
// QIcon asks), for a screen of `scale`. Each file is read and parsed once, not once per size.
QPixmap drawn(const QString& path, const QSize& size, qreal scale) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    std::shared_ptr<QSvgRenderer>& renderer = renderers[path];
    if (!renderer) {
        renderer = std::make_shared<QSvgRenderer>(path);
    }
    if (!renderer->isValid() || size.isEmpty()) {
        return {};
    }
    const QSize target = scale > 1.0 ? size * scale : size;
    QSize pixels = renderer->defaultSize();
    if (pixels.isEmpty()) {
        pixels = target;
    } else {
        pixels.scale(target, Qt::KeepAspectRatio);
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer->render(&painter);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(scale > 1.0 ? scale : 1.0);
    return pixmap;
}

// A bundled drawing as an icon, drawn when first shown at a size: the window's icon costs nothing
// until a window manager asks for it.
class BundledIconEngine final : public QIconEngine {
public:
    explicit BundledIconEngine(QString path) : path_(std::move(path)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal) override {
        return drawn(path_, size, 1.0);
    }
    bool isNull() override { return !QFile::exists(path_); }
    QIconEngine* clone() const override { return new BundledIconEngine(path_); }

private:
    QString path_;
};

// The drawing's shape in one colour.
QPixmap filled(QPixmap pixmap, const QColor& color) {
    if (!pixmap.isNull()) {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
    }
    return pixmap;
}

// The bundled drawing, filled with one colour at whatever size it is asked for.
class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(QString path, QColor color) : path_(std::move(path)), color_(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // A toolbar asks on every paint: each size and look is drawn once.
        const QString key =
            QStringLiteral("%1x%2@%3/%4").arg(size.width()).arg(size.height()).arg(scale).arg(int(mode));
        if (const auto found = drawn_.constFind(key); found != drawn_.constEnd()) {
            return *found;
        }
        QPixmap drawn = tinted(size, scale);
        if (!drawn.isNull() && mode != QIcon::Normal) {
            // Disabled and selected looks as the style makes them for any other icon.
            QStyleOption option;
            option.palette = QApplication::palette();
            drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
        }
        drawn_.insert(key, drawn);
        return drawn;
    }
    QIconEngine* clone() const override { return new TintedIconEngine(path_, color_); }

private:
    // `size` is in device pixels already (QIcon multiplies before it asks).
    QPixmap tinted(const QSize& size, qreal scale) const {
        QPixmap pixmap = filled(drawn(path_, size, 1.0), color_);
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QString path_;
    QColor color_;
    QHash<QString, QPixmap> drawn_;
};

} // namespace

std::string_view themeName(std::string_view symbol) {
    for (const Entry& entry : table) {
        if (entry.symbol == symbol) {
            return entry.theme;
        }
    }
    return {};
}

const std::vector<std::string_view>& names() {
    static const std::vector<std::string_view> all = [] {
        std::vector<std::string_view> list;
        for (const Entry& entry : table) {
            list.push_back(entry.symbol);
        }
        return list;
    }();
    return all;
}

QIcon appIcon() {
    bundledPath("");
    return QIcon::fromTheme(QStringLiteral("org.quorrin.Quorrin"),
                            QIcon(new BundledIconEngine(QStringLiteral(":/app/quorrin.svg"))));
}

QIcon icon(std::string_view symbol) {
    // Looked up in the theme once per symbol: the lookup reads index files and stats folders.
    static QHash<QString, QIcon> icons;
    const QString key = QString::fromUtf8(symbol.data(), qsizetype(symbol.size()));
    if (const auto found = icons.constFind(key); found != icons.constEnd()) {
        return *found;
    }
    const QIcon bundled(bundledPath(symbol));
    const std::string_view theme = themeName(symbol);
    const QIcon chosen =
        theme.empty() ? bundled
                      : QIcon::fromTheme(QString::fromUtf8(theme.data(), qsizetype(theme.size())), bundled);
    icons.insert(key, chosen);
    return chosen;
}

QIcon icon(std::string_view symbol, const QPalette& palette) {
    const std::string_view theme = themeName(symbol);
    if (!theme.empty() && QIcon::hasThemeIcon(QString::fromUtf8(theme.data(), qsizetype(theme.size())))) {
        return icon(symbol);
    }
    return QIcon(new TintedIconEngine(bundledPath(symbol), Tints::secondary(palette)));
}

QPixmap tinted(std::string_view symbol, int size, const QColor& color, qreal devicePixelRatio) {
    // Rendering an SVG costs far more than a lookup; the window asks for few distinct tints.
    static QHash<QString, QPixmap> pixmaps;
    const QString key = QString::fromUtf8(symbol.data(), qsizetype(symbol.size())) + QLatin1Char('/') +
                        QString::number(size) + QLatin1Char('/') + color.name(QColor::HexArgb) +
                        QLatin1Char('/') + QString::number(devicePixelRatio);
    if (const auto found = pixmaps.constFind(key); found != pixmaps.constEnd()) {
        return *found;
    }
    const QPixmap pixmap = filled(drawn(bundledPath(symbol), QSize(size, size), devicePixelRatio), color);
    pixmaps.insert(key, pixmap);
    return pixmap;
}

void setTinted(QLabel* label, std::string_view symbol, int size, Tints::Tint tint) {
    Tints::follow(label, [label, symbol, size, tint] {
        label->setPixmap(tinted(symbol, size, tint(Tints::inherited(label)), label->devicePixelRatioF()));
    });
}

} // namespace Symbols
