#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

// One statistic of the summary: a symbol on a tinted square, a large value and a caption below.
class StatTile final : public QWidget {
    Q_OBJECT
public:
    explicit StatTile(QWidget* parent = nullptr);

    // The tile's content; the value colour defaults to the text colour.
    void set(const char* icon, const QString& value, const QString& caption,
             const QColor& valueTint = QColor());
    QString value() const;
    QString caption() const;
    // The longest value and caption the tile may come to show; its claimed width holds them.
    void reserve(const QString& value, const QString& caption);
    // The width the tile takes with the longer of its present and its reserved texts.
    int claimedWidth() const;

private:
    // The colours from the current palette: again after a switch between light and dark.
    void applyTints();

    QLabel* icon_;
    QLabel* value_;
    QLabel* caption_;
    QString symbol_;
    QColor valueTint_;
    QString widestValue_;
    QString widestCaption_;
};
