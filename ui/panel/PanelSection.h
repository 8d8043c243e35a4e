#pragma once

#include <QFrame>

class QVBoxLayout;

// A titled group of the settings panel: the symbol and title above a framed box.
class PanelSection final : public QWidget {
    Q_OBJECT
public:
    PanelSection(const QString& title, const char* systemImage, QWidget* parent = nullptr);
    // Where the section's controls go.
    QVBoxLayout* content() const { return content_; }

private:
    QVBoxLayout* content_;
};
