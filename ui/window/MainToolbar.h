#pragma once

#include "ui/shell/ModelObserver.h"

#include <QToolBar>

#include <functional>

class QToolButton;

// The window's toolbar: folder, rescan and settings at the leading end; the three work controls
// (sampling, probe clip, conversion) at the trailing end, each turning into its stop control while
// its own kind of work runs. Everything it shows is derived from the model at each update.
class MainToolbar final : public QToolBar {
    Q_OBJECT
public:
    MainToolbar(ModelObserver& observer, std::function<void()> openSettings, QWidget* parent = nullptr);

    void refresh();

private:
    // The bundled symbols in the colour of the current palette, again after a switch.
    void retintIcons();
    QToolButton* addButton(const char* name, QWidget* parent);
    void showFace(QToolButton* button, bool shown);

    AppModel& model_;
    std::function<void()> openSettings_;
    QToolButton* chooseFolder_;
    QToolButton* rescan_;
    QToolButton* settings_;
    QToolButton* sampling_;
    QToolButton* stopSampling_;
    QToolButton* probeClip_;
    QToolButton* convert_;
    QToolButton* pause_;
    QToolButton* stop_;
    bool shownScanning_ = false; // the last refresh showed a running scan
};
