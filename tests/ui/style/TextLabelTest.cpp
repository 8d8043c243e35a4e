// A label that remembers its measures answers exactly what Qt's own label answers, after every change
// that alters them.
#include "ui/style/TextLabel.h"

#include "ui/panel/WrappingCheckBox.h"

#include <QLabel>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Puts a TextLabel and a plain QLabel through the same changes and expects equal measures after
// each one. The changes add up, so later steps also test combinations such as a margin on wrapped
// bold text. A second test checks that WrappingCheckBox follows its text and font and returns to
// its first height.
const QString shortText = QStringLiteral("Erst einen Ordner analysieren.");
const QString longText = QStringLiteral(
    "Hat eine Datei keine der gewählten Sprachen, bleiben alle ihre Tonspuren erhalten. Sichtbar "
    "weicher, Details und Körnung gehen verloren.");

void expectSameMeasures(const QLabel& mine, const QLabel& qts, const char* step) {
    EXPECT_EQ(mine.sizeHint(), qts.sizeHint()) << step;
    EXPECT_EQ(mine.minimumSizeHint(), qts.minimumSizeHint()) << step;
    for (int width : {60, 180, 292, 520}) {
        EXPECT_EQ(mine.heightForWidth(width), qts.heightForWidth(width)) << step << " at " << width;
        // Asked twice on purpose: the repeated question may be answered from memory and must give
        // the same height.
        EXPECT_EQ(mine.heightForWidth(width), qts.heightForWidth(width)) << step << " again at " << width;
    }
}

TEST(TextLabelTest, MeasuresAsQtsLabelDoesAfterEveryChange) {
    TextLabel mine;
    QLabel qts;
    // Each change goes through a QLabel reference. Setters such as setText() are not virtual, so
    // TextLabel has to notice the change without a setter of its own being called.
    const std::pair<const char*, std::function<void(QLabel&)>> steps[] = {
        {"short text", [](QLabel& l) { l.setText(shortText); }},
        {"wrapped", [](QLabel& l) { l.setWordWrap(true); }},
        {"longer text", [](QLabel& l) { l.setText(longText); }},
        {"larger font",
         [](QLabel& l) {
             QFont f = l.font();
             // Scales the label's current size, so 10 points become 16. Both labels start alike
             // and stay alike.
             f.setPointSizeF(f.pointSizeF() * 1.6);
             l.setFont(f);
         }},
        {"bold",
         [](QLabel& l) {
             QFont f = l.font();
             f.setWeight(QFont::DemiBold);
             l.setFont(f);
         }},
        {"contents margins", [](QLabel& l) { l.setContentsMargins(22, 0, 0, 0); }},
        {"margin", [](QLabel& l) { l.setMargin(5); }},
        {"indent", [](QLabel& l) { l.setIndent(12); }},
        {"centred", [](QLabel& l) { l.setAlignment(Qt::AlignHCenter); }},
        {"least width", [](QLabel& l) { l.setMinimumWidth(240); }},
        {"most width", [](QLabel& l) { l.setMaximumWidth(300); }},
        {"framed",
         [](QLabel& l) {
             l.setFrameShape(QFrame::Box);
             l.setLineWidth(3);
         }},
        {"selectable", [](QLabel& l) { l.setTextInteractionFlags(Qt::TextSelectableByMouse); }},
        {"short text again", [](QLabel& l) { l.setText(shortText); }},
        {"unwrapped", [](QLabel& l) { l.setWordWrap(false); }},
    };
    for (const auto& [step, change] : steps) {
        change(mine);
        change(qts);
        expectSameMeasures(mine, qts, step);
    }
}

TEST(TextLabelTest, WrappingCheckBoxFollowsItsTextAndFont) {
    WrappingCheckBox box(shortText);
    const int oneLine = box.heightForWidth(200);
    // The same question again, as a remembered height must equal the measured one.
    EXPECT_EQ(box.heightForWidth(200), oneLine);
    box.setText(longText);
    const int wrapped = box.heightForWidth(200);
    EXPECT_GT(wrapped, oneLine);
    EXPECT_GT(box.minimumSizeHint().width(), 0);
    QFont larger = box.font();
    larger.setPointSizeF(larger.pointSizeF() * 1.6);
    box.setFont(larger);
    EXPECT_GT(box.heightForWidth(200), wrapped);
    box.setText(shortText);
    // A QFont with nothing set drops the enlargement and lets the inherited font through.
    box.setFont(QFont());
    // Back at the first height, which shows that no measure of the long text or the larger font
    // was kept.
    EXPECT_EQ(box.heightForWidth(200), oneLine);
}

} // namespace
