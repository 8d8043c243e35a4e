/*
 * Postpones making an icon by giving QIcon an engine that holds a function instead of a picture.
 * Painting, pixmaps and size questions go through made(), which calls the function once and keeps
 * the result; the null check is answered without it.
 */
#include "ui/style/DeferredIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <memory>
#include <optional>
#include <utility>

namespace {

class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return made().pixmap(size, 1.0, mode, state);
    }
    // At scale 2 a request for 48x48 device pixels becomes 24x24 at ratio 2. Passing 48x48 on
    // unchanged would count the scale twice.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // `size` is in device pixels; the made icon is asked in its own terms.
        return made().pixmap(scale > 1.0 ? size / scale : size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return made().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return made().availableSizes(mode, state);
    }
    // Asked by every button before it lays out: answered without making the icon.
    bool isNull() override { return false; }
    // Copies the function and any icon already made. A clone taken before the first use makes its
    // own icon later.
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    // The optional records that the function has run, so even a null icon is kept and not asked
    // for again. The function must not be empty, since calling it would throw.
    const QIcon& made() {
        if (!made_) {
            made_ = make_();
        }
        return *made_;
    }

    std::function<QIcon()> make_;
    std::optional<QIcon> made_;
};

} // namespace

QIcon deferredIcon(std::function<QIcon()> make) {
    // QIcon takes ownership of the engine.
    return QIcon(new DeferredIconEngine(std::move(make)));
}
