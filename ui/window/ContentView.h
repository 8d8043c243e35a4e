#pragma once

#include "ui/shell/ModelObserver.h"

#include <QSplitter>

#include <functional>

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

    // Makes the file table in the given parent.
    using TableFactory = std::function<QWidget*(QWidget* parent)>;

    // The notice and the work area are built when first shown: most starts show the empty state.
    explicit ContentView(ModelObserver& observer, TableFactory makeTable = {}, QWidget* parent = nullptr);

    Display display() const;
    // Where the file table lies: none before the work area is first shown.
    QWidget* tableArea() const { return tableArea_; }
    SummaryView* summary() const { return summary_; }
    SettingsPanel* settingsPanel() const { return panel_; }

    void refresh();

private:
    void buildMissingPage();
    void buildWorkArea();

    ModelObserver& observer_;
    TableFactory makeTable_;
    AppModel& model_;
    QStackedWidget* main_;
    QWidget* missing_ = nullptr;
    QLabel* missingText_ = nullptr;
    EmptyStateView* empty_;
    QWidget* work_ = nullptr;
    SummaryView* summary_ = nullptr;
    QWidget* tableArea_ = nullptr;
    SettingsPanel* panel_;
};
