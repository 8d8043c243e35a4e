// Qt's own dialogs speak German like the rest of the program, and the folder dialog starts at home.
#include "ui/shell/QtFolderPicker.h"
#include "ui/shell/QtGermanTexts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Finds the button boxes at any depth and strips the "&" that marks a keyboard shortcut, so a
// button labelled "&Ja" is compared as "Ja".
QStringList buttonTexts(const QWidget& dialog) {
    QStringList texts;
    for (const auto* box : dialog.findChildren<QDialogButtonBox*>()) {
        for (const auto* button : box->buttons()) {
            texts << button->text().remove(QLatin1Char('&'));
        }
    }
    return texts;
}

// The same for plain labels, which the button boxes do not cover.
QStringList labelTexts(const QWidget& dialog) {
    QStringList texts;
    for (const auto* label : dialog.findChildren<QLabel*>()) {
        texts << label->text().remove(QLatin1Char('&'));
    }
    return texts;
}

} // namespace

TEST(GermanTexts, TheFolderDialogAndAMessageBoxReadGerman) {
    // Created before the dialogs, because Qt looks up their texts while building them.
    QtGermanTexts german(*QApplication::instance());
    ASSERT_TRUE(german.loaded()) << "Qt's German translation (qt6-translations-l10n) is missing";

    QFileDialog dialog;
    // A native dialog would have no Qt buttons or labels to read.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    EXPECT_TRUE(buttonTexts(dialog).contains(QStringLiteral("Abbrechen"))) << buttonTexts(dialog).join(u'|').toStdString();
    const QStringList labels = labelTexts(dialog);
    EXPECT_TRUE(labels.contains(QStringLiteral("Suchen in:"))) << labels.join(u'|').toStdString();
    EXPECT_FALSE(labels.contains(QStringLiteral("Look in:")));

    QMessageBox box(QMessageBox::Question, QStringLiteral("Quorrin"), QStringLiteral("Frage"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    const QStringList buttons = buttonTexts(box);
    for (const char* german : {"OK", "Abbrechen", "Ja", "Nein"}) {
        EXPECT_TRUE(buttons.contains(QString::fromUtf8(german))) << german << " in " << buttons.join(u'|').toStdString();
    }
}

TEST(GermanTexts, TheFolderDialogStartsAtHomeWithoutALastFolder) {
    QtFolderPicker picker;
    QString shownFolder;
    // chooseFolder() returns only when its dialog closes, so the timer is set first and fires
    // inside the dialog's own event loop. It notes the folder shown and then cancels.
    QTimer::singleShot(0, [&shownFolder] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shownFolder = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    // An empty request names no last folder, and the cancelled dialog must give no result.
    EXPECT_FALSE(picker.chooseFolder(FolderPicker::Request{}).has_value());
    EXPECT_EQ(shownFolder, QDir::homePath());
    // Qt's file dialog falls back to the current directory when given none; this tells the two
    // apart, so the test must run from somewhere other than home.
    EXPECT_NE(shownFolder, QDir::currentPath());
}
