#pragma once

#include <QTranslator>

class QCoreApplication;

// Qt's own texts (the folder dialog, standard buttons, the context menus of text fields) in German,
// whatever the session's locale: the program speaks German throughout.
class QtGermanTexts {
public:
    explicit QtGermanTexts(QCoreApplication& application);
    bool loaded() const { return loaded_; }

private:
    QTranslator translator_;
    bool loaded_ = false;
};
