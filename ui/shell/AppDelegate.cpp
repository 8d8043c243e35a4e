/*
 * Turns a quit request into a call of the leave callback, at once or by timer after the model has
 * been told to stop. The two flags span the question and the delay, so repeated requests in either
 * stretch are dropped.
 */
#include "ui/shell/AppDelegate.h"

#include "model/AppModel.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr int quitDelayMs = 1500;
}

AppDelegate::AppDelegate(Leave leave, QObject* parent) : QObject(parent), leave_(std::move(leave)) {}

void AppDelegate::requestQuit(QWidget* parent) {
    if (asking_ || quitting_) {
        return; // one question at a time; a confirmed quit is already on its way
    }
    if (model_ == nullptr || !model_->isBusy()) {
        leave_();
        return;
    }
    asking_ = true;
    // The message box runs its own event loop, so another request can arrive before this returns.
    const bool stopAndQuit = confirm_(parent);
    asking_ = false;
    if (!stopAndQuit) {
        return;
    }
    quitting_ = true;
    model_->stop();
    QTimer::singleShot(quitDelayMs, this, [this] { leave_(); });
}

// Looks at neither flag: it leaves at once even while the question is open or the delay runs.
void AppDelegate::quitWithoutAsking() {
    if (model_ != nullptr) {
        model_->stop();
    }
    leave_();
}

bool AppDelegate::askBeforeQuitting(QWidget* parent) {
    QMessageBox alert(parent);
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowTitle(QStringLiteral("Quorrin"));
    alert.setText(QStringLiteral("Quorrin arbeitet noch"));
    alert.setInformativeText(QStringLiteral("Laufende Konvertierungen werden abgebrochen. Bereits fertige Dateien "
                                            "bleiben erhalten, die gerade bearbeitete Datei bleibt unverändert."));
    QPushButton* quit = alert.addButton(QStringLiteral("Abbrechen und beenden"), QMessageBox::AcceptRole);
    QPushButton* keep = alert.addButton(QStringLiteral("Weiterlaufen lassen"), QMessageBox::RejectRole);
    alert.setDefaultButton(quit);
    // Escape and closing the box count as this button, so the result is false.
    alert.setEscapeButton(keep);
    alert.exec();
    return alert.clickedButton() == quit;
}
