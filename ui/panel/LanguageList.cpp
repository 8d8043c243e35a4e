/*
 * Keeps a column of checkboxes in step with the counts handed to present(). Layout index 0 holds
 * the label for the empty list, and the languages follow from index 1 in the order of shown_ and
 * fileLabels_. present() calls rebuild() only when the codes differ. Clicks go the other way,
 * through read_ and write_, and leave shown_ alone.
 */
#include "ui/panel/LanguageList.h"

#include "engine/media/Language.h"
#include "ui/style/Text.h"
#include "ui/style/Tints.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

LanguageList::LanguageList(QString empty, Read read, Write write, QWidget* parent)
    : QWidget(parent), empty_(std::move(empty)), read_(std::move(read)), write_(std::move(write)) {
    setObjectName(QStringLiteral("languageList"));
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(2);
    emptyLabel_ = Text::label(empty_, Text::Style::callout, true, this);
    Text::setTint(emptyLabel_, Tints::secondary);
    rows_->addWidget(emptyLabel_);
}

// Only 1 takes the singular: "1 Datei", but "0 Dateien".
QString LanguageList::filesText(int files) {
    return Text::q(fmt::format("{} {}", files, files == 1 ? "Datei" : "Dateien"));
}

void LanguageList::rebuild(const std::vector<AppModel::LanguageCount>& counts) {
    // Removes everything after the empty label. takeAt() hands over the item but not its widget's
    // deletion, so both are deleted; the count labels die with their rows, and their pointers are
    // cleared next.
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(1);
        delete item->widget();
        delete item;
    }
    fileLabels_.clear();
    for (const AppModel::LanguageCount& count : counts) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* box = new QCheckBox(Text::q(Language::name(count.code)), row);
        box->setObjectName(QStringLiteral("language-") + Text::q(count.code));
        // clicked() comes from the user and not from setChecked(), so present() can set the boxes
        // without writing the selection back. The code is copied because `counts` may be gone by
        // the time of a click.
        connect(box, &QCheckBox::clicked, this, [this, code = count.code](bool on) {
            std::set<std::string> changed = read_();
            if (on) {
                changed.insert(code);
            } else {
                changed.erase(code);
            }
            write_(std::move(changed));
        });
        QLabel* files = Text::label(filesText(count.files), Text::Style::caption, false, row);
        files->setFont(Text::digits(files->font()));
        Text::setTint(files, Tints::secondary);
        line->addWidget(box);
        line->addStretch(1);
        line->addWidget(files);
        rows_->addWidget(row);
        fileLabels_.push_back(files);
    }
}

void LanguageList::present(const std::vector<AppModel::LanguageCount>& counts,
                           const std::set<std::string>& selection) {
    // Length and order count too: the same codes in another order cause a rebuild.
    const bool sameCodes = std::equal(counts.begin(), counts.end(), shown_.begin(), shown_.end(),
                                      [](const auto& a, const auto& b) { return a.code == b.code; });
    if (!sameCodes) {
        rebuild(counts);
    } else {
        for (std::size_t i = 0; i < counts.size(); ++i) {
            if (counts[i].files != shown_[i].files) {
                fileLabels_[i]->setText(filesText(counts[i].files));
            }
        }
    }
    // Comes after the comparison with the old counts and before the loop below, which finds the
    // code for layout index 1 in shown_[0].
    shown_ = counts;
    emptyLabel_->setVisible(counts.empty());
    for (int i = 1; i < rows_->count(); ++i) {
        auto* box = rows_->itemAt(i)->widget()->findChild<QCheckBox*>();
        const std::string& code = shown_[static_cast<std::size_t>(i - 1)].code;
        box->setChecked(selection.contains(code));
    }
}
