#pragma once

#include "ui/shell/ModelObserver.h"

#include <QSplitter>

class QLabel;
class QStackedWidget;
class EmptyStateView;
class SettingsPanel;
class SummaryView;

// The main window's content: the main area (the ffmpeg-missing notice, the empty state, or the work
// area with the summary above the file table) beside the settings panel.
class ContentView final : public QSplitter {
    Q_OBJECT
public:
    enum class Display { toolsMissing, empty, work };

    explicit ContentView(ModelObserver& observer, QWidget* parent = nullptr);

    Display display() const;
    // Where the file table goes: an empty widget until the table view is placed in it.
    QWidget* tableArea() const { return tableArea_; }
    SummaryView* summary() const { return summary_; }
    SettingsPanel* settingsPanel() const { return panel_; }

    void refresh();

private:
    AppModel& model_;
    QStackedWidget* main_;
    QWidget* missing_;
    QLabel* missingText_;
    EmptyStateView* empty_;
    QWidget* work_;
    SummaryView* summary_;
    QWidget* tableArea_;
    SettingsPanel* panel_;
};
