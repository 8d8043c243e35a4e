/*
 * Shows an icon, a value and a caption, and works out how wide the tile could become. set() stores
 * symbol and tint, which applyTints() turns into colours, both then and when the palette changes.
 * reserve() keeps the longest expected texts for claimedWidth(), which a layout can use in place
 * of the size hint.
 */
#include "ui/window/StatTile.h"

#include "ui/style/Symbols.h"
#include "ui/style/Text.h"
#include "ui/style/Tints.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

StatTile::StatTile(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    icon_ = new QLabel(this);
    icon_->setFixedSize(34, 34);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    value_ = Text::label(QString(), Text::Style::body, false, this);
    QFont valueFont = font();
    valueFont.setPointSizeF(valueFont.pointSizeF() * 1.6);
    valueFont.setWeight(QFont::DemiBold);
    value_->setFont(Text::digits(valueFont));
    caption_ = Text::label(QString(), Text::Style::caption, false, this);
    Text::setTint(caption_, Tints::secondary);
    texts->addWidget(value_);
    texts->addWidget(caption_);
    row->addLayout(texts);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Tints::follow(this, [this] { applyTints(); });
}

void StatTile::applyTints() {
    const QColor accent = Tints::accent(palette());
    // HexArgb keeps the alpha in the colour's name; the default format would drop it and give an
    // opaque square.
    const QString sheet = QStringLiteral("background-color: %1; border-radius: 8px;")
                              .arg(Tints::withAlpha(accent, 0.12).name(QColor::HexArgb));
    // A new style sheet makes Qt restyle the label, so an equal one is not set again.
    if (icon_->styleSheet() != sheet) {
        icon_->setStyleSheet(sheet);
    }
    // The symbol is empty until the first set(), while the tints can be applied earlier.
    if (!symbol_.isEmpty()) {
        const QByteArray name = symbol_.toLatin1();
        icon_->setPixmap(Symbols::tinted(std::string_view(name.constData(), std::size_t(name.size())), 20, accent,
                                         devicePixelRatioF()));
    }
    Text::setColor(value_, valueTint_.isValid() ? valueTint_ : palette().color(QPalette::WindowText));
}

void StatTile::set(const char* icon, const QString& value, const QString& caption, const QColor& valueTint) {
    // Compared before symbol_ is overwritten, as the test below needs the old symbol.
    const bool symbolChanged = symbol_ != QLatin1String(icon);
    symbol_ = QLatin1String(icon);
    value_->setText(value);
    caption_->setText(caption);
    if (symbolChanged || valueTint != valueTint_) {
        valueTint_ = valueTint;
        applyTints();
    }
}

void StatTile::reserve(const QString& value, const QString& caption) {
    widestValue_ = value;
    widestCaption_ = caption;
    updateGeometry();
}

int StatTile::claimedWidth() const {
    const auto wider = [](const QLabel* label, const QString& text) {
        // Only the extra width of the reserved text is measured, since the label's size hint
        // already covers its present text and margins. A reserved text that is shorter adds 0.
        return std::max(0, label->fontMetrics().horizontalAdvance(text) - label->fontMetrics().horizontalAdvance(label->text()));
    };
    const int texts = std::max(value_->sizeHint().width() + wider(value_, widestValue_),
                               caption_->sizeHint().width() + wider(caption_, widestCaption_));
    const int shown = std::max(value_->sizeHint().width(), caption_->sizeHint().width());
    // Example: the value's hint is 64 with 30 extra, the caption's 80 with none. texts is 94,
    // shown is 80, and the tile claims its own hint plus 14.
    return sizeHint().width() + std::max(0, texts - shown);
}

QString StatTile::value() const {
    return value_->text();
}

QString StatTile::caption() const {
    return caption_->text();
}
