/*
 * Puts a header row with symbol and title above a framed box and keeps the box's inner layout for
 * callers to fill through content().
 */
#include "ui/panel/PanelSection.h"

#include "ui/style/Symbols.h"
#include "ui/style/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PanelSection::PanelSection(const QString& title, const char* systemImage, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("sectionIcon"));
    Symbols::setTinted(icon, systemImage, 16, Tints::text);
    header->addWidget(icon);
    header->addWidget(Text::label(title, Text::Style::headline, false, this));
    // Takes the spare width, so that symbol and title stay at the left.
    header->addStretch(1);
    column->addLayout(header);

    auto* box = new QFrame(this);
    box->setFrameShape(QFrame::StyledPanel);
    // Widgets added to this layout become children of the box, which the section owns.
    content_ = new QVBoxLayout(box);
    content_->setContentsMargins(4, 4, 4, 4);
    content_->setSpacing(8);
    column->addWidget(box);
}
