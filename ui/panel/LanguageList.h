#pragma once

#include "model/AppModel.h"

#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

// The audio languages found in the folder, one checkbox each with its file count. Ticking writes the
// whole new set at once; selected codes without a row stay selected, unseen. While the languages stay
// the same, only the counts that changed are written: a scan changes them on every update.
class LanguageList final : public QWidget {
    Q_OBJECT
public:
    // The selection is read at each click, so that quick clicks never work on an old set.
    using Read = std::function<std::set<std::string>()>;
    using Write = std::function<void(std::set<std::string>)>;
    LanguageList(QString empty, Read read, Write write, QWidget* parent = nullptr);

    void present(const std::vector<AppModel::LanguageCount>& counts, const std::set<std::string>& selection);

private:
    void rebuild(const std::vector<AppModel::LanguageCount>& counts);
    static QString filesText(int files);

    QString empty_;
    Read read_;
    Write write_;
    QVBoxLayout* rows_;
    QLabel* emptyLabel_;
    std::vector<AppModel::LanguageCount> shown_;
    std::vector<QLabel*> fileLabels_; // one per row of shown_
};
